#include "base/InternetDateTime.h"

namespace lectoria {

namespace {

// The decimal value of `count` digits at `at`, or -1 when one of them is not an ASCII digit.
int digits(QStringView text, qsizetype at, qsizetype count)
{
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

} // namespace

QString internetDateTimeText(const QDateTime& date)
{
    // Written by hand: the library writes thousands at every save, and format strings are slow.
    const QDateTime utc = date.toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    // Only what the reader takes back: a reading with an unwritable date would be dropped at load.
    if (!utc.isValid() || day.year() < 1 || day.year() > 9999)
        return QStringLiteral("1970-01-01T00:00:00Z");
    const int fields[] = { day.year(), day.month(), day.day(), time.hour(), time.minute(), time.second() };
    char text[] = "0000-00-00T00:00:00Z";
    const int places[] = { 0, 5, 8, 11, 14, 17 };
    for (int i = 0; i < 6; ++i) {
        int value = fields[i];
        const int width = i == 0 ? 4 : 2;
        for (int digit = width - 1; digit >= 0; --digit) {
            text[places[i] + digit] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    }
    return QString::fromLatin1(text, 20);
}

std::optional<QDateTime> internetDateTimeFromText(QStringView text)
{
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4);
    const int month = digits(text, 5, 2);
    const int day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2);
    const int minute = digits(text, 14, 2);
    const int second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const char16_t sign = text[19].unicode();
        const int offsetHours = digits(text, 20, 2);
        const int offsetMinutes = digits(text, 23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || offsetHours < 0 || offsetHours > 23
            || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (sign == u'-' ? -1 : 1);
    }

    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

} // namespace lectoria
