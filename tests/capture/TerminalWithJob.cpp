/*
 * Runs a shell job inside an xterm and lets a test select its word or press Ctrl+C in it. Input
 * goes in through xdotool, as if from a user, and effects are read from the job's log file, where
 * ticks show that it lives and other lines count the interrupts. A successful start comes first:
 * it leaves the job running and the window active.
 */
#include "TerminalWithJob.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace lectoria::test {

namespace {

constexpr int limitMs = 30000;

// The condition is tried before the deadline is looked at, so it gets at least one chance.
template <typename Condition> bool waitFor(Condition condition, int waitMs = limitMs)
{
    QDeadlineTimer deadline(waitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The job: its word on the first line, then a tick every tenth of a second, each interrupt noted.
const QString job = QStringLiteral(
    "trap 'echo interrupted >> \"$0\"' INT; echo %1; while :; do echo tick >> \"$0\"; sleep 0.1; done");

} // namespace

TerminalWithJob::TerminalWithJob()
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

TerminalWithJob::~TerminalWithJob()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the terminal to close first and kills it only if it is still there after five seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TerminalWithJob::isAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

// bash -c takes the argument after the script as $0. That is the log's path, which is why the job
// appends to "$0", while %1 in the script becomes the word it prints.
bool TerminalWithJob::start()
{
    if (!m_dir.isValid())
        return false;
    // The stock font, so that the word's place is known: 6 by 13 pixels a character.
    m_process.start(QStringLiteral("xterm"),
        { QStringLiteral("-geometry"), QStringLiteral("80x12+40+40"), QStringLiteral("-fn"), QStringLiteral("fixed"),
            QStringLiteral("-title"), QStringLiteral("Terminal with a job"), QStringLiteral("-e"),
            QStringLiteral("bash"), QStringLiteral("-c"), job.arg(word), m_dir.filePath(QStringLiteral("job.log")) });
    if (!m_process.waitForStarted(limitMs))
        return false;
    // The trap and the word come before the loop, so a first tick proves that both are in place.
    // An interrupt sent before the trap was set would end the job.
    if (!waitFor([this] { return logLines().contains(QStringLiteral("tick")); }))
        return false;
    // Looked up only now, since a job that ticks runs in a terminal that is already up.
    const QString id = window();
    return !id.isEmpty() && xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id })
        && waitFor([this, id] {
               QProcess active;
               active.start(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") });
               return active.waitForFinished(5000) && QString::fromUtf8(active.readAllStandardOutput()).trimmed() == id;
           });
}

int TerminalWithJob::interrupts() const
{
    return int(logLines().count(QStringLiteral("interrupted")));
}

bool TerminalWithJob::keepsRunning() const
{
    // Old ticks prove nothing, so a new one must appear: with 40 in the log, this waits for the
    // 41st.
    const qsizetype ticks = logLines().count(QStringLiteral("tick"));
    return waitFor([&] { return logLines().count(QStringLiteral("tick")) > ticks; });
}

// Characters are 6 pixels wide after the border, so the third covers x from 14 to 19 and 17 is in
// its middle; y 8 lies in the first row, from 2 to 14. Two clicks 80 ms apart count as a double
// click, which selects a word in xterm.
bool TerminalWithJob::selectWord()
{
    const QString id = window();
    // The word's third character on the first row, inside the 2-pixel border.
    return !id.isEmpty()
        && xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"), id,
            QStringLiteral("17"), QStringLiteral("8"), QStringLiteral("click"), QStringLiteral("--repeat"),
            QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") });
}

bool TerminalWithJob::interrupt()
{
    // Counted before the key is pressed, or an interrupt logged at once would already be included
    // and the wait would miss it.
    const int before = interrupts();
    const QString id = window();
    // The key goes to whichever window has the focus, so the terminal is activated first.
    return !id.isEmpty() && xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id })
        && xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+c") })
        && waitFor([&] { return interrupts() > before; });
}

QStringList TerminalWithJob::logLines() const
{
    QFile log(m_dir.filePath(QStringLiteral("job.log")));
    // Before the job's first write there is no file; that reads as an empty log, with zero ticks
    // and interrupts.
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString TerminalWithJob::window() const
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid()) });
    if (!search.waitForFinished(limitMs))
        return {};
    // value(0) gives an empty string when the search finds nothing, which callers check before
    // they use the id.
    return QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
}

bool TerminalWithJob::xdotool(const QStringList& arguments) const
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(limitMs))
        return false;
    // The test's event loop keeps running: its own clipboard keeps answering.
    if (!waitFor([&] { return process.state() == QProcess::NotRunning; })) {
        // The process object is local, so a tool that hangs is killed and waited for before it
        // goes out of scope.
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace lectoria::test
