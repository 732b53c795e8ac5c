#pragma once

#include "AppUnderTest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace lectoria::test {

// What a Lectoria of this home left on disk beyond its readings (storedReadings): the library, the
// failure log.
namespace storedlibrary {

// The index's last opened reading's id; empty when there is none.
QString lastOpenedID(const AppHome& home);
// The reading text kept for a reading of captured text.
QString text(const AppHome& home, const QJsonObject& reading);
// The failures the application logged for support, oldest first: objects with "domain" and "code".
QJsonArray failures(const AppHome& home);

} // namespace storedlibrary

} // namespace lectoria::test
