// The other application a user drags files from: a small window in the display's lower right corner
// that starts dragging the files named on its command line as soon as the left button goes down on
// it. Lines on stdout: "ready <x> <y>" (its centre on the display, once it is shown), "dragging",
// "action <copy|move|link|ignore>" whenever the window under the pointer answers, and
// "dropped <action>" when the drag ends. It stays until it is ended, since the window that takes the
// drop asks it for the files afterwards.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString actionName(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction:
        return QStringLiteral("copy");
    case Qt::MoveAction:
        return QStringLiteral("move");
    case Qt::LinkAction:
        return QStringLiteral("link");
    default:
        return QStringLiteral("ignore");
    }
}

class Source final : public QWidget {
public:
    explicit Source(QList<QUrl> urls)
        : m_urls(std::move(urls))
    {
        setWindowTitle(QStringLiteral("Files to drop"));
        setFixedSize(120, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x30, 0x60, 0xa0));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_urls.size()) + QStringLiteral(" files"));
        if (!m_announced) {
            m_announced = true;
            // Once placed by the window manager: report where to press.
            QTimer::singleShot(0, this, [this] {
                const QPoint centre = mapToGlobal(rect().center());
                say(QStringLiteral("ready %1 %2").arg(centre.x()).arg(centre.y()));
            });
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton || m_dragging)
            return;
        m_dragging = true;
        auto* mime = new QMimeData;
        mime->setUrls(m_urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        QObject::connect(drag, &QDrag::actionChanged, this,
            [](Qt::DropAction action) { say(QStringLiteral("action ") + actionName(action)); });
        say(QStringLiteral("dragging"));
        const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        say(QStringLiteral("dropped ") + actionName(result));
    }

private:
    QList<QUrl> m_urls;
    bool m_announced = false;
    bool m_dragging = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString& path : QApplication::arguments().mid(1))
        urls.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    Source source(urls);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    source.move(screen.right() - 180, screen.bottom() - 180);
    source.show();
    return QApplication::exec();
}
