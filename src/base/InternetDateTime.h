#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace lectoria {

// Dates as the library stores them: "2025-03-14T09:26:53Z", in UTC, the sub-second part dropped.
// An invalid date or a year outside 1 to 9999 is written as the epoch, which every reader takes.
QString internetDateTimeText(const QDateTime& date);

// Reads exactly "YYYY-MM-DDTHH:MM:SS" followed by "Z" or "+HH:MM"/"-HH:MM", and nothing else: no
// fractions, no missing zone, no date alone (all of which QDateTime's ISO reader would take).
// The result is in UTC; none for any other text or an impossible date or time.
std::optional<QDateTime> internetDateTimeFromText(QStringView text);

} // namespace lectoria
