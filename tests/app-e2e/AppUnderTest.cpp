/*
 * Runs the application as a separate process in a home folder of its own and drives it through the
 * accessibility bus. AppHome lays out the folders, puts recording scripts for xdg-open and
 * xdg-email at the front of PATH and reads back what they recorded. AppUnderTest starts the
 * program with that environment; call start() before looking up objects, since it waits until
 * root() finds the process on the bus. The waiting methods then poll through waitUntil(), and
 * those that look for an object or its text print the tree when they give up.
 */
#include "AppUnderTest.h"

#include "UserInput.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace lectoria::test {

namespace {

const QString urlLogName = QStringLiteral("opened-urls.txt");
const QString mailFolderName = QStringLiteral("mail-calls");

bool writeScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body);
    file.close();
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Quotes text as one shell word. A single quote cannot stand inside single quotes, so it closes
// them, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
QByteArray shellQuoted(const QString& text)
{
    QByteArray quoted = QFile::encodeName(text);
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

} // namespace

// The condition is tried before the deadline is looked at, so it runs at least once, and again
// after the last pause. The call can therefore outlast limitMs by a pause and the time the
// condition takes.
bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Runs the event loop, which lets QProcess notice output and the end of the process; with
        // a plain sleep its state would go stale.
        QTest::qWait(50);
    }
    return true;
}

AppHome::AppHome()
{
    for (const QString& folder : { dataHome(), cacheHome(), configHome(), runtimeDir(), path() + QStringLiteral("/bin"),
             path() + u'/' + mailFolderName })
        QDir().mkpath(folder);
    // The XDG rules ask for a runtime folder that its owner alone can enter.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray urlLog = shellQuoted(path() + u'/' + urlLogName);
    const QByteArray mailFolder = shellQuoted(path() + u'/' + mailFolderName);
    writeScript(path() + QStringLiteral("/bin/xdg-open"), "printf '%s\\n' \"$1\" >> " + urlLog + "\n");
    // One file per call, its arguments separated by NUL; named so that they sort in call order.
    writeScript(
        path() + QStringLiteral("/bin/xdg-email"), "printf '%s\\0' \"$@\" > " + mailFolder + "/call-$(date +%s%N)\n");
}

QList<QUrl> AppHome::openedURLs() const
{
    QFile file(path() + u'/' + urlLogName);
    QList<QUrl> urls;
    if (!file.open(QIODevice::ReadOnly))
        return urls;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            urls.append(QUrl(QString::fromUtf8(line)));
    }
    return urls;
}

QList<QStringList> AppHome::mailCalls() const
{
    QDir folder(path() + u'/' + mailFolderName);
    QList<QStringList> calls;
    // Name order is call order, since the names end in seconds and nanoseconds with the same
    // number of digits.
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringList arguments;
        QList<QByteArray> parts = file.readAll().split('\0');
        // Each argument ends in NUL, so the split leaves one empty piece at the end. Dropping just
        // that one keeps empty arguments: "a\0\0" splits into "a", "" and "", which gives "a" and
        // "".
        if (!parts.isEmpty() && parts.constLast().isEmpty())
            parts.removeLast();
        for (const QByteArray& part : parts)
            arguments.append(QString::fromUtf8(part));
        calls.append(arguments);
    }
    return calls;
}

QProcessEnvironment AppHome::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The session's sound server keeps its socket in the session's runtime folder.
    const QString sessionRuntime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Built from the session's folder, read before XDG_RUNTIME_DIR is replaced below; afterwards
    // the variable names the test's own folder, which has no such socket.
    const QString pulseSocket = sessionRuntime + QStringLiteral("/pulse/native");
    if (!sessionRuntime.isEmpty() && QFileInfo::exists(pulseSocket)
        && !environment.contains(QStringLiteral("PULSE_SERVER")))
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + pulseSocket);
    environment.insert(QStringLiteral("HOME"), path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    environment.insert(QStringLiteral("PATH"),
        path() + QStringLiteral("/bin:") + environment.value(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Makes Qt publish its accessibility tree even when no screen reader is running; without it
    // root() might never find the application.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // A user's session: no test host, so the sign-in offer, the hot key and the Services entry are on.
    environment.remove(QStringLiteral("XCTestConfigurationFilePath"));
    // Applied last, so these variables override the ones above; an entry without a value removes
    // its variable.
    for (const auto& [name, value] : m_variables) {
        if (value)
            environment.insert(name, *value);
        else
            environment.remove(name);
    }
    return environment;
}

AppUnderTest::AppUnderTest(QString program, const AppHome& home)
    : m_program(std::move(program))
    , m_home(home)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readOutput(); });
}

// Asks the process to end, kills it after 20 s and gives the kill 5 s to take effect. The
// collected output is printed only when the current test has failed.
AppUnderTest::~AppUnderTest()
{
    if (isRunning()) {
        m_process.terminate();
        if (!m_process.waitForFinished(20000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    readOutput();
    if (QTest::currentTestFailed() && !m_output.isEmpty())
        qWarning("Output of %s:\n%s", qPrintable(QFileInfo(m_program).fileName()), m_output.constData());
}

void AppUnderTest::readOutput()
{
    m_output.append(m_process.readAllStandardOutput());
}

bool AppUnderTest::start(const QStringList& arguments)
{
    // An object found earlier belongs to the previous process, and root() would keep returning it.
    m_root.reset();
    m_process.setProcessEnvironment(m_home.environment());
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(appWaitMs)) {
        qWarning("%s did not start: %s", qPrintable(m_program), qPrintable(m_process.errorString()));
        return false;
    }
    if (!m_accessibility.isConnected()) {
        qWarning("no accessibility bus in this session");
        return false;
    }
    // Also stops when the process ends, so a crash at startup does not use up the whole wait; the
    // check below tells the two apart.
    const bool onBus = waitUntil([this] { return !isRunning() || root().has_value(); });
    if (!onBus || !isRunning()) {
        qWarning("%s never appeared on the accessibility bus (running: %d)", qPrintable(m_program), isRunning());
        return false;
    }
    return true;
}

// Starts the program a second time with the same home, beside m_process and without touching it,
// and returns the exit code. -1 stands for not started, not ended in time or crashed.
int AppUnderTest::startAgain(const QStringList& arguments)
{
    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.setProcessEnvironment(m_home.environment());
    second.start(m_program, arguments);
    if (!second.waitForStarted(appWaitMs))
        return -1;
    if (!waitUntil([&] { return second.state() == QProcess::NotRunning; })) {
        second.kill();
        second.waitForFinished(5000);
        qWarning("the second start never ended:\n%s", second.readAll().constData());
        return -1;
    }
    if (second.exitStatus() != QProcess::NormalExit) {
        qWarning("the second start crashed:\n%s", second.readAll().constData());
        return -1;
    }
    return second.exitCode();
}

// True takes an orderly exit with code 0. A program that lets SIGTERM kill it counts as CrashExit
// in QProcess and gives false, and so does one that had already ended.
bool AppUnderTest::terminate()
{
    if (!isRunning())
        return false;
    m_process.terminate();
    return waitForExit() && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

bool AppUnderTest::waitForExit(int limitMs)
{
    const bool ended = waitUntil([this] { return !isRunning(); }, limitMs);
    readOutput();
    return ended;
}

// Cached after the first success until start() clears it, so later lookups skip the search by pid,
// and the value can outlive its process.
std::optional<AccessibleObject> AppUnderTest::root()
{
    if (!m_root && isRunning())
        m_root = m_accessibility.applicationOf(pid());
    return m_root;
}

std::optional<AccessibleObject> AppUnderTest::find(const AccessibleQuery& query)
{
    const auto application = root();
    if (!application)
        return std::nullopt;
    return m_accessibility.find(*application, query);
}

std::optional<AccessibleObject> AppUnderTest::waitFor(const AccessibleQuery& query, int limitMs)
{
    std::optional<AccessibleObject> found;
    if (waitUntil([&] { return !isRunning() || (found = find(query)).has_value(); }, limitMs) && found)
        return found;
    qWarning("Waited in vain for %s%s. The application's tree:\n%s", qPrintable(query.describe()),
        isRunning() ? "" : " (the application has ended)", qPrintable(dump()));
    return std::nullopt;
}

// Returns at once when nothing matches yet, so wait for the object first if it has to have been
// there.
bool AppUnderTest::waitForNo(const AccessibleQuery& query, int limitMs)
{
    if (waitUntil([&] { return !find(query).has_value(); }, limitMs))
        return true;
    qWarning("%s is still there. The application's tree:\n%s", qPrintable(query.describe()), qPrintable(dump()));
    return false;
}

// Uses the object's accessibility action, whereas click() needs a place on screen.
bool AppUnderTest::activate(const AccessibleQuery& query, const QString& action)
{
    const auto control = waitFor(query);
    if (!control)
        return false;
    if (m_accessibility.doAction(*control, action))
        return true;
    qWarning("%s did not perform “%s” (it offers: %s)", qPrintable(query.describe()), qPrintable(action),
        qPrintable(m_accessibility.actionNames(*control).join(QStringLiteral(", "))));
    return false;
}

// Judges the first match alone, looked up anew in each round so that a replaced object is no
// problem; waitForText() goes through the other matches too.
std::optional<QString> AppUnderTest::waitForName(
    const AccessibleQuery& query, const std::function<bool(const QString&)>& accept, int limitMs)
{
    QString last;
    const bool seen = waitUntil(
        [&] {
            const auto found = find(query);
            if (!found)
                return false;
            last = m_accessibility.name(*found);
            return accept(last);
        },
        limitMs);
    if (seen)
        return last;
    qWarning("%s never got the expected name (last: “%s”). The application's tree:\n%s", qPrintable(query.describe()),
        qPrintable(last), qPrintable(dump()));
    return std::nullopt;
}

// An object that answers with a text is taken at its word even when that text is empty; the
// description and then the name serve for the rest.
QString AppUnderTest::shownText(const AccessibleObject& object)
{
    if (const auto text = m_accessibility.text(object))
        return *text;
    const QString description = m_accessibility.description(object);
    return description.isEmpty() ? m_accessibility.name(object) : description;
}

std::optional<QString> AppUnderTest::waitForText(
    const AccessibleQuery& query, const std::function<bool(const QString&)>& accept, int limitMs)
{
    QStringList seen;
    std::optional<QString> match;
    const bool found = waitUntil(
        [&] {
            const auto application = root();
            if (!application)
                return false;
            // Cleared in each round, so the failure message lists what the last round saw.
            seen.clear();
            for (const AccessibleObject& object : m_accessibility.findAll(*application, query)) {
                const QString shown = shownText(object);
                seen.append(shown);
                if (accept(shown)) {
                    match = shown;
                    return true;
                }
            }
            return false;
        },
        limitMs);
    if (found)
        return match;
    qWarning("No %s showed the expected text (seen: “%s”). The application's tree:\n%s", qPrintable(query.describe()),
        qPrintable(seen.join(QStringLiteral("”, “"))), qPrintable(dump()));
    return std::nullopt;
}

std::optional<QPoint> AppUnderTest::centreOf(const AccessibleQuery& query)
{
    const auto control = waitFor(query);
    if (!control)
        return std::nullopt;
    const auto box = m_accessibility.extents(*control);
    // An empty box has no usable centre. Otherwise x 10, y 20, width 100 and height 40 give (59,
    // 39), as QRect puts the right and bottom edges at 109 and 59.
    if (!box || box->isEmpty())
        return std::nullopt;
    return box->center();
}

bool AppUnderTest::click(const AccessibleQuery& query)
{
    const auto point = centreOf(query);
    return point && userinput::click(*point);
}

bool AppUnderTest::activateWindow()
{
    return userinput::activateWindowOf(pid());
}

QString AppUnderTest::dump()
{
    const auto application = root();
    return application ? m_accessibility.dump(*application) : QStringLiteral("(not on the bus)");
}

} // namespace lectoria::test
