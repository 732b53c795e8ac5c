/*
 * Sounds the alert through Qt, which uses the platform's own beep.
 */
#include "windows/DesktopSystemSound.h"

#include <QApplication>

namespace lectoria {

void DesktopSystemSound::beep()
{
    QApplication::beep();
}

} // namespace lectoria
