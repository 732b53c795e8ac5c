#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// Strict, typed reading of JSON: every accessor throws DecodingError when the key is missing (for
// `require*`) or its value has the wrong type. Absent and null count alike for `optional*`.
//
// Qt's reader drops a raw U+FEFF that opens a string without escapes, taking it for a byte order
// mark; so the writers here escape it, and the parsers keep it however it was written.
namespace lectoria::json {

QJsonObject parseObject(const QByteArray& data);
QJsonArray parseArray(const QByteArray& data);

qint64 toInt64(const QJsonValue& value, QStringView what);
double toDouble(const QJsonValue& value, QStringView what);
QString toString(const QJsonValue& value, QStringView what);
bool toBool(const QJsonValue& value, QStringView what);
QJsonObject toObject(const QJsonValue& value, QStringView what);
QJsonArray toArray(const QJsonValue& value, QStringView what);

qint64 requireInt64(const QJsonObject& object, const QString& key);
double requireDouble(const QJsonObject& object, const QString& key);
QString requireString(const QJsonObject& object, const QString& key);
bool requireBool(const QJsonObject& object, const QString& key);
QJsonObject requireObject(const QJsonObject& object, const QString& key);
QJsonArray requireArray(const QJsonObject& object, const QString& key);

std::optional<qint64> optionalInt64(const QJsonObject& object, const QString& key);
std::optional<double> optionalDouble(const QJsonObject& object, const QString& key);
std::optional<QString> optionalString(const QJsonObject& object, const QString& key);
std::optional<bool> optionalBool(const QJsonObject& object, const QString& key);
std::optional<QJsonObject> optionalObject(const QJsonObject& object, const QString& key);
std::optional<QJsonArray> optionalArray(const QJsonObject& object, const QString& key);

// Serialises indented with keys sorted, for files a person may read.
QByteArray prettySortedBytes(const QJsonValue& value);
// Serialises without white space.
QByteArray compactBytes(const QJsonValue& value);

} // namespace lectoria::json
