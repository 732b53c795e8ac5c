#pragma once

#include "AppUnderTest.h"

#include <QString>

namespace lectoria::test {

// The desktop's Read Selected Text entry used on text selected in some other application: the text
// goes to the running Lectoria of this home through its entry on the session bus. The entry's exit
// status (0 when Lectoria took the text), -1 when it crashed or hung.
int readWithLectoria(const AppHome& home, const QString& text);

} // namespace lectoria::test
