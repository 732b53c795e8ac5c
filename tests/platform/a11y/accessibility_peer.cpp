// An application of the accessibility bus as the workspace monitor hears of it: it joins the bus
// given as its first argument, tells of a window of its own that was activated, and leaves the bus
// when its input ends ("stay") or as soon as anyone asks it about that window ("leave-when-asked").
// Started by tst_accessibilityworkspacemonitor.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// Its accessible root, which ends the process, unanswered, when asked for its name.
class LeavingRoot final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.atspi.Accessible")
    Q_PROPERTY(QString Name READ name)
public:
    QString name() const { ::_exit(0); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 3)
        return 2;
    const QString address = QString::fromLocal8Bit(argv[1]);
    const bool leavesWhenAsked = qstrcmp(argv[2], "leave-when-asked") == 0;

    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("peer"));
    if (!bus.isConnected())
        return 3;
    LeavingRoot root;
    if (leavesWhenAsked && !bus.registerObject(rootPath, &root, QDBusConnection::ExportAllProperties))
        return 4;
    QDBusMessage activated = QDBusMessage::createSignal(
        rootPath, QStringLiteral("org.a11y.atspi.Event.Window"), QStringLiteral("Activate"));
    activated << QString() << 0 << 0 << QVariant::fromValue(QDBusVariant(0));
    if (!bus.send(activated))
        return 5;
    std::printf("%s\n", qPrintable(bus.baseService()));
    std::fflush(stdout);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&application] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            application.quit();
    });
    return application.exec();
}

#include "accessibility_peer.moc"
