#include "ui/kit/WindowMove.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace lectoria {

namespace {

// Follows the pointer from the press until the left button goes up; the receiver keeps the
// pointer's implicit grab, so every move reaches its event filter.
class PointerFollowingMove final : public QObject {
public:
    PointerFollowingMove(QWidget& receiver, QWidget& window, QPoint grabOffset)
        : QObject(&receiver)
        , m_window(&window)
        , m_grabOffset(grabOffset)
    {
        setObjectName(objectNameOfMove());
        receiver.installEventFilter(this);
    }

    static QString objectNameOfMove() { return QStringLiteral("lectoria-window-move"); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            if (!(move->buttons() & Qt::LeftButton)) {
                deleteLater();
                return false;
            }
            if (m_window)
                m_window->move(move->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                deleteLater();
            return false;
        case QEvent::Hide:
            deleteLater();
            return false;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_window;
    QPoint m_grabOffset;
};

} // namespace

void startWindowMove(QWidget& receiver, const QMouseEvent& press)
{
    QWidget* window = receiver.window();
    if (!window || press.button() != Qt::LeftButton)
        return;
    if (QGuiApplication::platformName() != QLatin1String("xcb") && window->windowHandle()
        && window->windowHandle()->startSystemMove())
        return;
    // A press that starts a new move ends any earlier one that lost its release.
    const QList<QObject*> earlier
        = receiver.findChildren<QObject*>(PointerFollowingMove::objectNameOfMove(), Qt::FindDirectChildrenOnly);
    qDeleteAll(earlier);
    new PointerFollowingMove(receiver, *window, press.globalPosition().toPoint() - window->frameGeometry().topLeft());
}

} // namespace lectoria
