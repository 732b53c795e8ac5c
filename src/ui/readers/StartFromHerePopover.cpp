/*
 * Shows a small bubble with one button under a word and takes it away once it no longer applies.
 * While it is up, an event filter on the whole application watches for presses elsewhere and for
 * the application losing focus, and reposition() asks for the word's rectangle afresh. The popover
 * is held by a QPointer, so each use copes with its having been destroyed already.
 */
#include "ui/readers/StartFromHerePopover.h"

#include "ui/kit/Palette.h"
#include "ui/kit/Popover.h"
#include "ui/readers/StartFromHereButton.h"

#include <QApplication>
#include <QMouseEvent>

namespace lectoria {

StartFromHerePopover::StartFromHerePopover(WordRect wordRect, VisibleArea visibleArea)
    : m_wordRect(std::move(wordRect))
    , m_visibleArea(std::move(visibleArea))
{
}

StartFromHerePopover::~StartFromHerePopover()
{
    close();
    delete m_popover;
}

std::unique_ptr<StartFromHerePopover> StartFromHerePopover::show(
    QWidget* anchor, WordRect wordRect, VisibleArea visibleArea, std::function<void()> action, ColorScheme scheme)
{
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<StartFromHerePopover> result(new StartFromHerePopover(std::move(wordRect), std::move(visibleArea)));
    auto* popover = new Popover(anchor, Popover::Kind::overlay);
    popover->setScheme(scheme);
    auto* button = new StartFromHereButton;
    QPalette colours = button->palette();
    if (scheme == ColorScheme::dark) {
        popover->setBackground(QColor(44, 44, 48));
        colours.setColor(QPalette::ButtonText, QColor(255, 255, 255, 235));
    } else {
        colours.setColor(QPalette::ButtonText, Palette::ink());
    }
    button->setPalette(colours);
    popover->setContent(button);
    // Kept hidden until a word rectangle is known; without one, isShown() stays false and no
    // filter is installed.
    popover->hide();
    result->m_popover = popover;
    QPointer<Popover> guard(popover);
    // The connection captures the guard and the action, not the StartFromHerePopover, so a click
    // does not reach into that object.
    QObject::connect(button, &QAbstractButton::clicked, popover, [guard, action] {
        if (guard)
            guard->close();
        if (action)
            action();
    });
    if (const auto rect = result->m_wordRect()) {
        popover->showInParent(*rect, Popover::Side::bottom);
        qApp->installEventFilter(result.get());
    }
    return result;
}

bool StartFromHerePopover::isShown() const
{
    return m_popover && m_popover->isVisible();
}

QWidget* StartFromHerePopover::button() const
{
    return m_popover ? m_popover->content() : nullptr;
}

void StartFromHerePopover::reposition()
{
    if (!isShown())
        return;
    const std::optional<QRectF> rect = m_wordRect();
    // The whole word must be inside: in an area 300 high, a word spanning 290 to 310 closes the
    // bubble.
    if (rect && m_visibleArea().contains(*rect))
        m_popover->showInParent(*rect, Popover::Side::bottom);
    else
        close();
}

void StartFromHerePopover::close()
{
    // The application object may already be gone when this runs from the destructor during
    // shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
    if (m_popover)
        m_popover->close();
}

bool StartFromHerePopover::eventFilter(QObject* watched, QEvent* event)
{
    // Transient: a press anywhere but on the popover closes it; the press itself goes on.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Presses inside the popover are left alone, or the button would be closed before its
        // click completed. The filter also sees events sent to objects that are not widgets, such
        // as windows; the cast gives null for those and they are skipped.
        if (widget && m_popover && widget != m_popover && !m_popover->isAncestorOf(widget))
            close();
    } else if (type == QEvent::ApplicationDeactivate) {
        close();
    }
    return false;
}

} // namespace lectoria
