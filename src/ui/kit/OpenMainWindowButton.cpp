/*
 * Connects a button's click and a menu action's trigger to one shared routine, so both take the
 * same steps.
 */
#include "ui/kit/OpenMainWindowButton.h"

#include "ui/kit/WindowOpener.h"

#include <QAction>

namespace lectoria {

OpenMainWindowButton::OpenMainWindowButton(
    const QString& title, std::function<void()> selectSection, WindowOpener* opener, QWidget* parent)
    : QPushButton(title, parent)
{
    setAutoDefault(false);
    // The opener is captured as a bare pointer, so unless null it must outlive the button; the
    // same holds for the action below.
    connect(this, &QPushButton::clicked, this,
        [selectSection = std::move(selectSection), opener] { openMainWindow(selectSection, opener); });
}

QAction* OpenMainWindowButton::makeAction(
    const QString& title, std::function<void()> selectSection, WindowOpener* opener, QObject* parent)
{
    auto* action = new QAction(title, parent);
    QObject::connect(action, &QAction::triggered, action,
        [selectSection = std::move(selectSection), opener] { openMainWindow(selectSection, opener); });
    return action;
}

void OpenMainWindowButton::openMainWindow(const std::function<void()>& selectSection, WindowOpener* opener)
{
    if (selectSection)
        selectSection();
    // Without an opener the section is still selected, but no window is opened.
    if (!opener)
        return;
    opener->openWindow(QStringLiteral("main"));
    opener->activateApplication();
}

} // namespace lectoria
