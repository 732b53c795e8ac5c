#include "ui/readers/ReaderUserInput.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>

namespace lectoria {

namespace {

constexpr Qt::KeyboardModifiers kCommandModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Sees a wheel turned over the bar before the bar moves.
class WheelOverBar final : public QObject {
public:
    WheelOverBar(QScrollBar* bar, std::function<void()> report)
        : QObject(bar)
        , m_report(std::move(report))
    {
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel)
            m_report();
        return false;
    }

private:
    std::function<void()> m_report;
};

} // namespace

bool isBareSpace(const QKeyEvent* event)
{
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

void reportUserScrolls(QScrollBar* bar, std::function<void()> report)
{
    QObject::connect(bar, &QScrollBar::sliderPressed, bar, report);
    QObject::connect(bar, &QScrollBar::actionTriggered, bar, [report](int action) {
        if (action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove)
            report();
    });
    new WheelOverBar(bar, std::move(report));
}

} // namespace lectoria
