#include "documents/text/PlainTextDecoding.h"

#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace lectoria {

namespace {

// Names as ICU's detector reports them, for the encodings of fallbackTextEncodings that it knows.
const QStringList& detectableNames()
{
    static const QStringList names { QStringLiteral("windows-1252"), QStringLiteral("ISO-8859-1"),
        QStringLiteral("macintosh"), QStringLiteral("windows-1251"), QStringLiteral("windows-1250"),
        QStringLiteral("Shift_JIS"), QStringLiteral("EUC-JP"), QStringLiteral("GB18030"), QStringLiteral("Big5"),
        QStringLiteral("KOI8-R"), QStringLiteral("EUC-KR") };
    return names;
}

std::optional<QString> detectAndDecode(QByteArrayView data)
{
    if (data.size() > INT32_MAX)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status), &ucsdet_close);
    if (U_FAILURE(status))
        return std::nullopt;
    ucsdet_setText(detector.get(), data.data(), static_cast<int32_t>(data.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return std::nullopt;
    for (int32_t index = 0; index < count; ++index) {
        const char* name = ucsdet_getName(matches[index], &status);
        if (U_FAILURE(status))
            return std::nullopt;
        if (!detectableNames().contains(QLatin1String(name)))
            continue;
        if (std::optional<QString> text = decodeStrictly(data, name))
            return text;
    }
    return std::nullopt;
}

} // namespace

const QStringList& fallbackTextEncodings()
{
    return detectableNames();
}

namespace {

std::optional<QString> convert(QByteArrayView data, const char* encoding, bool strict)
{
    if (data.size() > INT32_MAX / 2)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(encoding, &status), &ucnv_close);
    if (U_FAILURE(status))
        return std::nullopt;
    if (strict)
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Room for every byte becoming two units (a substitution next to a character).
    QString text(data.size() * 2 + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
        static_cast<int32_t>(text.size()), data.data(), static_cast<int32_t>(data.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    return text;
}

} // namespace

std::optional<QString> decodeStrictly(QByteArrayView data, const char* encoding)
{
    return convert(data, encoding, true);
}

std::optional<QString> decodeWithSubstitution(QByteArrayView data, const char* encoding)
{
    return convert(data, encoding, false);
}

std::optional<QString> decodeUTF8(QByteArrayView data)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> decodePlainText(QByteArrayView data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        return decodeUTF8(data.sliced(3));
    if (data.startsWith("\xFF\xFE") || data.startsWith("\xFE\xFF")) {
        if (data.size() % 2 != 0)
            return std::nullopt;
        // The mark chooses the byte order and is dropped.
        QStringDecoder decoder(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(data);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    if (std::optional<QString> text = decodeUTF8(data))
        return text;
    if (std::optional<QString> text = detectAndDecode(data))
        return text;
    return decodeStrictly(data, "windows-1252");
}

} // namespace lectoria
