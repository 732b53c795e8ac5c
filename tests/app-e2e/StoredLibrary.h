#pragma once

#include "AppUnderTest.h"

#include <QJsonObject>
#include <QString>

namespace lectoria::test {

// The library as a Lectoria of this home left it on disk, beyond its readings (storedReadings).
namespace storedlibrary {

// The index's last opened reading's id; empty when there is none.
QString lastOpenedID(const AppHome& home);
// The reading text kept for a reading of captured text.
QString text(const AppHome& home, const QJsonObject& reading);

} // namespace storedlibrary

} // namespace lectoria::test
