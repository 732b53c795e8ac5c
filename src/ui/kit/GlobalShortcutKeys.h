#pragma once

#include <QString>
#include <QStringList>

namespace lectoria {

// The keys of the global shortcut as every part of the application shows them, one label a key:
// "Super" and "E", or the desktop's own words for the keys it gave the shortcut when it said
// ("Ctrl+Alt+R" shows as "Ctrl", "Alt", "R"; words it does not join with "+" stay one label).
QStringList globalShortcutKeys(const QString& trigger = QString());

} // namespace lectoria
