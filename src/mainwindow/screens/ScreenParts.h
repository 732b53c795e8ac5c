#pragma once

#include <QString>

class QAbstractButton;
class QColor;
class QFont;
class QLabel;
class QWidget;

namespace lectoria {

class EditorialTextEditor;

// A plain-text label in the given font and colour, wrapping at word ends when asked.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, bool wraps = false);

// A text editor whose frame and editing widget both carry the accessible name, so a screen
// reader names it whichever of the two holds focus.
EditorialTextEditor* namedTextEditor(const QString& placeholder, int minHeight, const QString& accessibleName);

// Ctrl+Return and Ctrl+Enter anywhere inside scope press the button, unless it is disabled
// (a press while earlier work is under way meets the disabled button).
void addSubmitShortcuts(QWidget* scope, QAbstractButton* button);

} // namespace lectoria
