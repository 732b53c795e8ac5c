/*
 * Reads and writes JSON through Qt's classes while refusing the silent defaults Qt gives for a
 * wrong type. Bytes are parsed into an object or array, then the `require*` and `optional*`
 * functions look up a key and pass its value to the matching `to*` converter, which checks the
 * type before reading. Failures of syntax, presence or type are all thrown as DecodingError. Byte
 * order marks are escaped on the way in and on the way out, so that text survives a round trip.
 */
#include "base/Json.h"

#include "base/AppError.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace lectoria::json {

namespace {

// Never returns, so the converters can read the value right after their check. `what` names the
// offending value in the message, usually its key.
[[noreturn]] void typeMismatch(QStringView what, const char* expected)
{
    throw DecodingError(QStringLiteral("Expected %1 for “%2”.").arg(QLatin1String(expected), what.toString()));
}

// An explicit null counts as present here, so a required key holding null fails later in the
// converter, with a type message rather than a missing-key one.
QJsonValue present(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw DecodingError(QStringLiteral("No value for key “%1”.").arg(key));
    return it.value();
}

// Only an absent or null value gives none; a value of the wrong type still throws from `convert`.
// T is named by the caller because it cannot be deduced from the arguments.
template <typename T, typename Convert>
std::optional<T> optionalValue(const QJsonObject& object, const QString& key, Convert convert)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it.value().isNull())
        return std::nullopt;
    return convert(it.value(), key);
}

const QByteArray rawByteOrderMark("\xEF\xBB\xBF");
// Six ASCII characters, a backslash and "ufeff", not the mark itself.
const QByteArray escapedByteOrderMark("\\ufeff");

// Each U+FEFF inside a string as its escape, which Qt reads back; one before the document is left
// to the parser.
QByteArray escapeByteOrderMarksInStrings(const QByteArray& data)
{
    // Most of the work is avoided when the mark does not occur: the data is returned without being
    // scanned for strings.
    if (!data.contains(rawByteOrderMark))
        return data;
    QByteArray escaped;
    escaped.reserve(data.size() + 16);
    bool inString = false;
    for (qsizetype at = 0; at < data.size(); ++at) {
        const char c = data[at];
        // A backslash and the byte after it are copied together, so an escaped quote does not end
        // the string and the second of two backslashes does not start another escape.
        if (inString && c == '\\' && at + 1 < data.size()) {
            escaped += c;
            escaped += data[++at];
            continue;
        }
        if (c == '"')
            inString = !inString;
        // The lead byte EF also begins other characters, so all three bytes are compared.
        if (inString && c == '\xEF' && QByteArrayView(data).sliced(at).startsWith(rawByteOrderMark)) {
            escaped += escapedByteOrderMark;
            // Skips two bytes here and the third in the loop's own step.
            at += rawByteOrderMark.size() - 1;
            continue;
        }
        escaped += c;
    }
    return escaped;
}

// Serialised JSON holds raw non-ASCII bytes only inside strings.
QByteArray escapeByteOrderMarks(QByteArray serialised)
{
    // The parameter is the function's own copy, so replacing in place leaves the caller's bytes
    // alone. No tracking of strings is needed, unlike for input.
    return serialised.replace(rawByteOrderMark, escapedByteOrderMark);
}

QJsonDocument parseDocument(const QByteArray& data)
{
    QJsonParseError error {};
    QJsonDocument document = QJsonDocument::fromJson(escapeByteOrderMarksInStrings(data), &error);
    // Empty input also ends here, since it is not a JSON document.
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("Invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    return document;
}

} // namespace

QJsonObject parseObject(const QByteArray& data)
{
    const QJsonDocument document = parseDocument(data);
    // Valid JSON of another kind, such as "[]", parses but is refused here; parseArray does the
    // reverse.
    if (!document.isObject())
        throw DecodingError(QStringLiteral("Expected a JSON object."));
    return document.object();
}

QJsonArray parseArray(const QByteArray& data)
{
    const QJsonDocument document = parseDocument(data);
    if (!document.isArray())
        throw DecodingError(QStringLiteral("Expected a JSON array."));
    return document.array();
}

qint64 toInt64(const QJsonValue& value, QStringView what)
{
    if (!value.isDouble())
        typeMismatch(what, "an integer");
    // Integers parse as exact 64-bit values; a number with a fraction or out of range is not one.
    const QVariant variant = value.toVariant();
    // Taken before any conversion to double, which would round integers beyond 2^53:
    // 9007199254740993 would become 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // A double of 1000.0 passes and 1.5 does not. The limits are -2^63, which fits, and 2^63,
    // which does not; casting a value outside them would be undefined behaviour.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18
        || number >= 9.2233720368547758e18)
        typeMismatch(what, "an integer");
    return static_cast<qint64>(number);
}

double toDouble(const QJsonValue& value, QStringView what)
{
    // Qt reports integers as doubles too, so 3 is accepted as well as 3.5.
    if (!value.isDouble())
        typeMismatch(what, "a number");
    return value.toDouble();
}

QString toString(const QJsonValue& value, QStringView what)
{
    if (!value.isString())
        typeMismatch(what, "a string");
    return value.toString();
}

bool toBool(const QJsonValue& value, QStringView what)
{
    // Numbers are not taken for Booleans: 0 and 1 throw.
    if (!value.isBool())
        typeMismatch(what, "a Boolean");
    return value.toBool();
}

QJsonObject toObject(const QJsonValue& value, QStringView what)
{
    if (!value.isObject())
        typeMismatch(what, "an object");
    return value.toObject();
}

QJsonArray toArray(const QJsonValue& value, QStringView what)
{
    if (!value.isArray())
        typeMismatch(what, "an array");
    return value.toArray();
}

qint64 requireInt64(const QJsonObject& object, const QString& key)
{
    return toInt64(present(object, key), key);
}
double requireDouble(const QJsonObject& object, const QString& key)
{
    return toDouble(present(object, key), key);
}
QString requireString(const QJsonObject& object, const QString& key)
{
    return toString(present(object, key), key);
}
bool requireBool(const QJsonObject& object, const QString& key)
{
    return toBool(present(object, key), key);
}
QJsonObject requireObject(const QJsonObject& object, const QString& key)
{
    return toObject(present(object, key), key);
}
QJsonArray requireArray(const QJsonObject& object, const QString& key)
{
    return toArray(present(object, key), key);
}

std::optional<qint64> optionalInt64(const QJsonObject& object, const QString& key)
{
    return optionalValue<qint64>(object, key, toInt64);
}
std::optional<double> optionalDouble(const QJsonObject& object, const QString& key)
{
    return optionalValue<double>(object, key, toDouble);
}
std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    return optionalValue<QString>(object, key, toString);
}
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key)
{
    return optionalValue<bool>(object, key, toBool);
}
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key)
{
    return optionalValue<QJsonObject>(object, key, toObject);
}
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key)
{
    return optionalValue<QJsonArray>(object, key, toArray);
}

QByteArray prettySortedBytes(const QJsonValue& value)
{
    // QJsonObject keeps its keys sorted, so the indented form is already in key order.
    if (value.isObject())
        return escapeByteOrderMarks(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
    // Indentation means nothing for a string, number, Boolean or null, so those take the compact
    // form.
    if (value.isArray())
        return escapeByteOrderMarks(QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented));
    return compactBytes(value);
}

QByteArray compactBytes(const QJsonValue& value)
{
    if (value.isObject())
        return escapeByteOrderMarks(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    if (value.isArray())
        return escapeByteOrderMarks(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an object or an array, so a single value is wrapped in an array and
    // the brackets are cut off: 5 is written as "[5]" and returned as "5".
    return escapeByteOrderMarks(QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact).mid(1).chopped(1));
}

} // namespace lectoria::json
