/*
 * Sorts key, shortcut and scroll bar events into what a text reader acts on. The key functions
 * test for a bare Space before anything else, so it is left to the window. They answer twice:
 * through the return value and, for a key the reader does not want, by ignoring the event, which
 * Qt then offers to the parent widget. A ReaderKey from readerKey can go to scrolledTop, which
 * works out the new top edge by arithmetic alone.
 */
#include "ui/readers/ReaderUserInput.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace lectoria {

namespace {

// Keypad and group-switch modifiers are not in the mask, so a Space carrying only one of those
// still counts as bare.
constexpr Qt::KeyboardModifiers kCommandModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Sees a wheel turned over the bar before the bar moves.
class WheelOverBar final : public QObject {
public:
    WheelOverBar(QScrollBar* bar, std::function<void()> report)
        : QObject(bar)
        , m_report(std::move(report))
    {
        // The bar is both the parent and the watched object, so the filter is deleted along with
        // it and needs no other owner.
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            m_report();
        // False passes the wheel on, so the bar still scrolls after the report.
        return false;
    }

private:
    std::function<void()> m_report;
};

} // namespace

bool isBareSpace(const QKeyEvent* event)
{
    // Compares the typed text, not the key code, so any key that produces a single space counts.
    return event->text() == QStringLiteral(" ") && !(event->modifiers() & kCommandModifiers);
}

bool isUserNavigationKey(QKeyEvent* event)
{
    if (isBareSpace(event)) {
        event->ignore();
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
        event->ignore();
        return false;
    default:
        return true;
    }
}

ReaderKey readerKey(QKeyEvent* event)
{
    const ReaderKey key = [event] {
        if (isBareSpace(event))
            return ReaderKey::none;
        if (event->matches(QKeySequence::Copy))
            return ReaderKey::copy;
        if (event->matches(QKeySequence::SelectAll))
            return ReaderKey::selectAll;
        // Tested before the switch, which has no case for Space. The modifiers must be Shift
        // exactly: Ctrl+Shift+Space falls through to none.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::ShiftModifier)
            return ReaderKey::pageUp;
        // Modifiers are not looked at from here on, so Shift+Down is lineDown just as Down is.
        switch (event->key()) {
        case Qt::Key_Up:
            return ReaderKey::lineUp;
        case Qt::Key_Down:
            return ReaderKey::lineDown;
        case Qt::Key_PageUp:
            return ReaderKey::pageUp;
        case Qt::Key_PageDown:
            return ReaderKey::pageDown;
        case Qt::Key_Home:
            return ReaderKey::home;
        case Qt::Key_End:
            return ReaderKey::end;
        case Qt::Key_Left:
            return ReaderKey::left;
        case Qt::Key_Right:
            return ReaderKey::right;
        default:
            return ReaderKey::none;
        }
    }();
    if (key == ReaderKey::none)
        event->ignore();
    return key;
}

double scrolledTop(ReaderKey key, double y, double line, double page, double end)
{
    switch (key) {
    case ReaderKey::lineUp:
        return y - line;
    case ReaderKey::lineDown:
        return y + line;
    case ReaderKey::pageUp:
        return y - page;
    case ReaderKey::pageDown:
        return y + page;
    case ReaderKey::home:
        return 0;
    case ReaderKey::end:
        return end;
    default:
        return y;
    }
}

bool claimsReaderShortcut(QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (isBareSpace(key) || !(key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)))
        return false;
    // Accepting the override makes Qt deliver the key to the focused widget as an ordinary key
    // press instead of firing the window's shortcut.
    event->accept();
    return true;
}

void reportUserScrolls(QScrollBar* bar, std::function<void()> report)
{
    QObject::connect(bar, &QScrollBar::sliderPressed, bar, report);
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [report](int action) {
        // SliderMove comes from a drag, which sliderPressed has already reported, and from a
        // wheel, which the filter below reports.
        if (action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove)
            report();
    });
    // Moved only here, after both connections have taken their own copies.
    new WheelOverBar(bar, std::move(report));
}

} // namespace lectoria
