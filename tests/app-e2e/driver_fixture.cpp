// A small window the driver's own test drives in place of the application: a button that counts its
// presses into a label, a text field, a check box, a slider, a drop area that names the files
// dropped on it, and a button that is never shown. SIGTERM ends it normally; "--exit-with N" makes
// it end at once with that code (a second start).

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSocketNotifier>
#include <QVBoxLayout>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2];

class DropArea final : public QLabel {
public:
    DropArea()
        : QLabel(QStringLiteral("Drop files here"))
    {
        setAccessibleName(text());
        setAcceptDrops(true);
        setMinimumSize(240, 120);
        setAlignment(Qt::AlignCenter);
        setFrameShape(QFrame::Box);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        if (event->mimeData()->hasUrls())
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* event) override
    {
        QStringList names;
        for (const QUrl& url : event->mimeData()->urls())
            names.append(QFileInfo(url.toLocalFile()).fileName());
        setText(QStringLiteral("Dropped: ") + names.join(QStringLiteral(", ")));
        setAccessibleName(text());
        event->acceptProposedAction();
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--exit-with"))
        return arguments.at(2).toInt();

    ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe);
    std::signal(SIGTERM, [](int) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
    });
    QSocketNotifier terminated(signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&terminated, &QSocketNotifier::activated, &application, &QApplication::quit);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Driver fixture"));
    auto* layout = new QVBoxLayout(&window);
    auto* count = new QPushButton(QStringLiteral("Count"));
    auto* pressed = new QLabel(QStringLiteral("Pressed 0 times"));
    auto* entry = new QLineEdit;
    entry->setAccessibleName(QStringLiteral("Entry"));
    auto* loud = new QCheckBox(QStringLiteral("Loud"));
    auto* volume = new QSlider(Qt::Horizontal);
    volume->setAccessibleName(QStringLiteral("Volume"));
    volume->setRange(0, 10);
    volume->setValue(3);
    auto* hidden = new QPushButton(QStringLiteral("Hidden"));
    hidden->hide();
    for (QWidget* widget : std::initializer_list<QWidget*> { count, pressed, entry, loud, volume, hidden })
        layout->addWidget(widget);
    layout->addWidget(new DropArea);
    int presses = 0;
    QObject::connect(count, &QPushButton::clicked, pressed,
        [&] { pressed->setText(QStringLiteral("Pressed %1 times").arg(++presses)); });
    window.show();
    return QApplication::exec();
}
