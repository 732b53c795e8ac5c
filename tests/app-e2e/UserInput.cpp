#include "UserInput.h"

#include "AppUnderTest.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace lectoria::test {

namespace userinput {

namespace {

struct Result {
    bool ok = false;
    QString output;
};

Result xdotool(const QStringList& arguments, int limitMs = 30000)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(limitMs))
        return {};
    // Waits with the event loop running: the test's own windows and clipboard keep answering.
    if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, limitMs)) {
        process.kill();
        process.waitForFinished(5000);
        qWarning("xdotool %s did not finish", qPrintable(arguments.join(u' ')));
        return {};
    }
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok)
        qWarning("xdotool %s: %s", qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
    return { ok, QString::fromUtf8(process.readAllStandardOutput()) };
}

QStringList windowsOf(qint64 pid)
{
    const Result found = xdotool(
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid) });
    return found.output.split(u'\n', Qt::SkipEmptyParts);
}

std::optional<QPoint> pointer()
{
    const Result where = xdotool({ QStringLiteral("getmouselocation"), QStringLiteral("--shell") });
    if (!where.ok)
        return std::nullopt;
    std::optional<int> x;
    std::optional<int> y;
    for (const QString& line : where.output.split(u'\n')) {
        bool number = false;
        if (const int value = line.sliced(std::min<qsizetype>(2, line.size())).toInt(&number); number) {
            if (line.startsWith(QStringLiteral("X=")))
                x = value;
            else if (line.startsWith(QStringLiteral("Y=")))
                y = value;
        }
    }
    if (!x || !y)
        return std::nullopt;
    return QPoint(*x, *y);
}

bool moveTo(QPoint point)
{
    // --sync waits until the pointer has moved, which it never does when it is there already: a
    // second click at one place would wait out xdotool's 15 s.
    if (pointer() == point)
        return true;
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(point.x()),
                       QString::number(point.y()) })
        .ok;
}

} // namespace

bool isAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

bool pressKeys(const QString& keys)
{
    return xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys }).ok;
}

bool typeText(const QString& text)
{
    return xdotool(
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("8"), QStringLiteral("--"), text })
        .ok;
}

bool click(QPoint point)
{
    return moveTo(point) && xdotool({ QStringLiteral("click"), QStringLiteral("1") }).ok;
}

bool doubleClick(QPoint point)
{
    return moveTo(point)
        && xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                       QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1") })
               .ok;
}

bool drag(QPoint from, QPoint to)
{
    // Through a point between, so that the press and the release are not one click.
    return moveTo(from) && xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }).ok && moveTo((from + to) / 2)
        && moveTo(to) && xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }).ok;
}

bool rightClick(QPoint point)
{
    // Held as a hand holds it: the menu opens on the press and is there when the button comes up.
    if (!moveTo(point) || !xdotool({ QStringLiteral("mousedown"), QStringLiteral("3") }).ok)
        return false;
    QTest::qWait(150);
    return xdotool({ QStringLiteral("mouseup"), QStringLiteral("3") }).ok;
}

bool scroll(QPoint point, int steps)
{
    if (steps == 0)
        return true;
    // Buttons 4 and 5 are the wheel's notches up and down.
    return moveTo(point)
        && xdotool({ QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(std::abs(steps)),
                       QStringLiteral("--delay"), QStringLiteral("30"),
                       steps > 0 ? QStringLiteral("5") : QStringLiteral("4") })
               .ok;
}

bool activateWindowOf(qint64 pid)
{
    QStringList windows;
    if (!waitUntil([&] { return !(windows = windowsOf(pid)).isEmpty(); }))
        return false;
    // The last one found is the newest; the window manager may refuse a first request while the
    // window is still being mapped, so ask until it holds.
    return waitUntil([&] {
        xdotool({ QStringLiteral("windowactivate"), windows.constLast() });
        return hasFocus(pid);
    });
}

bool hasFocus(qint64 pid)
{
    const Result focused = xdotool({ QStringLiteral("getwindowfocus"), QStringLiteral("getwindowpid") });
    return focused.ok && focused.output.trimmed().toLongLong() == pid;
}

} // namespace userinput

// The drag source: a small window of its own process that drags the files it was given as soon
// as the button goes down on it, and reports on stdout what happens.
class FileDrag::Source {
public:
    ~Source()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool start(const QStringList& paths)
    {
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(DROP_SOURCE_PATH), paths);
        return m_process.waitForStarted(appWaitMs) && waitForLine(QStringLiteral("ready "));
    }
    QPoint centre() const
    {
        const QStringList parts = lineStarting(QStringLiteral("ready ")).split(u' ');
        return parts.size() == 3 ? QPoint(parts.at(1).toInt(), parts.at(2).toInt()) : QPoint();
    }
    bool waitForLine(const QString& prefix, int limitMs = appWaitMs)
    {
        return waitUntil([&] { return !lineStarting(prefix).isNull(); }, limitMs);
    }
    QString lineStarting(const QString& prefix) const
    {
        for (auto line = m_lines.crbegin(); line != m_lines.crend(); ++line) {
            if (line->startsWith(prefix))
                return *line;
        }
        return {};
    }
    bool accepted() const
    {
        const QString action = lineStarting(QStringLiteral("action "));
        return !action.isNull() && action != QLatin1String("action ignore");
    }

private:
    void read()
    {
        m_pending.append(m_process.readAllStandardOutput());
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            m_lines.append(QString::fromUtf8(m_pending.left(end)));
            m_pending.remove(0, end + 1);
        }
    }

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};

FileDrag::FileDrag(QStringList paths)
    : m_paths(std::move(paths))
{
}

FileDrag::~FileDrag() = default;

bool FileDrag::dropAt(QPoint target)
{
    m_source = std::make_unique<Source>();
    Source& source = *m_source;
    if (!source.start(m_paths))
        return false;
    const QPoint from = source.centre();
    if (!userinput::moveTo(from) || !userinput::xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }).ok)
        return false;
    if (!source.waitForLine(QStringLiteral("dragging"))) {
        userinput::xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
        return false;
    }
    // Across the screen in steps, as a hand moves, then small moves over the target until it
    // answers: the target learns where the pointer is only when the pointer moves.
    constexpr int steps = 6;
    for (int step = 1; step <= steps; ++step)
        userinput::moveTo(from + (target - from) * step / steps);
    int wiggle = 0;
    const bool accepted = waitUntil([&] {
        if (source.accepted())
            return true;
        userinput::moveTo(target + QPoint((++wiggle % 2) ? 1 : 0, 0));
        return source.accepted();
    });
    userinput::xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") });
    if (!accepted) {
        qWarning("the drop target never accepted the files");
        return false;
    }
    return source.waitForLine(QStringLiteral("dropped "))
        && source.lineStarting(QStringLiteral("dropped ")) != QLatin1String("dropped ignore");
}

} // namespace lectoria::test
