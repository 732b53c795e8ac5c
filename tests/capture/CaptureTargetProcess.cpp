/*
 * Starts a Qt program as a child process and talks with it in lines: commands go to its stdin, and
 * what it prints is collected in m_lines. A start counts as done once the line "ready" has come,
 * and for a visible start once the process is also found on the accessibility bus. The waits poll
 * while the event loop runs, which lets readLines take in the output they are waiting for.
 */
#include "CaptureTargetProcess.h"

#include "TaskRunner.h"
#include "platform/a11y/AccessibilityBus.h"

#include <QDeadlineTimer>
#include <QTest>

namespace lectoria::test {

namespace {

// Long enough for a loaded machine to start a Qt program under the sanitizers.
constexpr int startLimitMs = 30000;

// Sleeping without the event loop would hold back the child's output; qWait handles events between
// two looks at the condition.
template <typename Condition> bool waitFor(Condition condition, int limitMs = startLimitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Asks the bus for the process behind each application and compares ids. An application without a
// known process is passed over, and no bus at all counts as not registered.
QCoro::Task<bool> registered(qint64 pid)
{
    const std::unique_ptr<AccessibilityBus> bus = co_await AccessibilityBus::connect(std::chrono::seconds(5));
    if (!bus)
        co_return false;
    const std::vector<AccessibleObject> applications = co_await bus->applications();
    for (const AccessibleObject& application : applications) {
        const std::optional<qint64> owner = co_await bus->processOf(application.service);
        if (owner && *owner == pid)
            co_return true;
    }
    co_return false;
}

} // namespace

CaptureTargetProcess::CaptureTargetProcess()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    // Errors go straight to the test's own stderr and cannot mix with the lines that readLines
    // takes apart.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

CaptureTargetProcess::~CaptureTargetProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite end first: the program gets five seconds to quit by itself before it is killed.
    send("quit");
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString CaptureTargetProcess::program()
{
    return QStringLiteral(CAPTURE_TARGET_PATH);
}

bool CaptureTargetProcess::start(const QString& mode, const QString& selection)
{
    return launch(mode, selection, {}) && waitFor([this] { return isOnAccessibilityBus(pid()); });
}

bool CaptureTargetProcess::startInvisible(const QString& mode, const QString& selection)
{
    // Absence cannot be waited for, so the bus is looked at once, after the program has reported
    // ready.
    return launch(mode, selection, { QStringLiteral("--invisible") }) && !isOnAccessibilityBus(pid());
}

bool CaptureTargetProcess::launch(const QString& mode, const QString& selection, const QStringList& options)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forces an X11 window, even where the session would have Qt choose Wayland.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!m_display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        environment.insert(QStringLiteral("XAUTHORITY"), m_authority);
    }
    m_process.setProcessEnvironment(environment);
    m_process.start(
        program(), QStringList { QStringLiteral("--mode"), mode, QStringLiteral("--text"), selection } + options);
    if (!m_process.waitForStarted(startLimitMs))
        return false;
    return waitFor([this] { return m_lines.contains(QStringLiteral("ready")); });
}

void CaptureTargetProcess::send(const QByteArray& command)
{
    m_process.write(command + '\n');
    m_process.waitForBytesWritten(5000);
}

bool CaptureTargetProcess::settle()
{
    // A new number each time keeps an earlier answer from passing for this one. The whole line is
    // compared, so "pong 1" is not met by "pong 10".
    const QString word = QString::number(++m_pings);
    send("ping " + word.toUtf8());
    return waitFor([&] { return m_lines.contains(QStringLiteral("pong ") + word); });
}

QStringList CaptureTargetProcess::linesStartingWith(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : m_lines)
        if (line.startsWith(prefix))
            found.append(line);
    return found;
}

void CaptureTargetProcess::readLines()
{
    m_pending.append(m_process.readAllStandardOutput());
    // Output may arrive cut anywhere: from "pong 1\nkey" the first line is taken and "key" waits
    // for its rest. Decoding only whole lines also keeps a multi-byte character from being split.
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

bool isOnAccessibilityBus(qint64 pid)
{
    return run(registered(pid));
}

} // namespace lectoria::test
