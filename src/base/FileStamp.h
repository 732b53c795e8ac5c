#pragma once

#include <QDateTime>
#include <QString>

namespace lectoria {

// A moment as it appears in the names of files kept aside: ISO-8601 in UTC to the whole second with
// every ":" made "-", so that the name is valid everywhere ("2025-03-14T09-26-53Z").
QString fileNameStamp(const QDateTime& moment = QDateTime::currentDateTimeUtc());

} // namespace lectoria
