/*
 * Builds labels and text editors without a parent, for the caller to place in a layout, and ties
 * keyboard shortcuts to a button.
 */
#include "mainwindow/screens/ScreenParts.h"

#include "ui/kit/EditorialTextEditor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QShortcut>

namespace lectoria {

QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, bool wraps)
{
    auto* label = new QLabel(text);
    // Shows markup characters literally instead of letting QLabel detect rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

EditorialTextEditor* namedTextEditor(const QString& placeholder, int minHeight, const QString& accessibleName)
{
    auto* editor = new EditorialTextEditor(placeholder, minHeight);
    editor->setAccessibleName(accessibleName);
    // The inner editor is a widget of its own and needs the name too.
    editor->editor()->setAccessibleName(accessibleName);
    return editor;
}

void addSubmitShortcuts(QWidget* scope, QAbstractButton* button)
{
    // Qt reports the main Return key and the keypad's Enter as different keys.
    for (const QKeySequence& keys :
        { QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter) }) {
        auto* shortcut = new QShortcut(keys, scope);
        // Active only while the focus is in scope or a widget inside it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
}

} // namespace lectoria
