#pragma once

// What the application benchmarks share: each round runs the application in a fresh process (the
// benchmark program again, in a child mode), which reports what it measured as "name value" lines on
// its standard output; the parent keeps its event loop running meanwhile, for the services it hosts.
#include "shell/ApplicationWindows.h"
#include "shell/LectoriaApp.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <ctime>
#include <functional>

#include <sys/resource.h>

namespace lectoria::bench {

inline qint64 monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM"); -1 when missing.
inline qint64 statusKilobytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// User and system time of the whole process, every thread, in seconds.
inline double processCPUSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `milliseconds`, with no other wake-up of its own.
inline void idleFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `condition` holds, looking every millisecond; false on timeout.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMilliseconds = 60'000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
    poll.start(1);
    loop.exec();
    return condition();
}

// A child's line for the parent.
inline void report(const char* name, double value)
{
    std::printf("%s %.6f\n", name, value);
    std::fflush(stdout);
}
inline void report(const char* name, qint64 value)
{
    std::printf("%s %lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}

// The application as the lectoria program starts it: named, kept running without windows, launched
// with the dark appearance (the process's QApplication must exist).
inline void launch(LectoriaApp& lectoria)
{
    QApplication::setApplicationName(QStringLiteral("Lectoria"));
    QApplication::setQuitOnLastWindowClosed(false);
    AppDelegate::LaunchSteps steps;
    steps.applyAppearance = &LectoriaApp::applyDarkAppearance;
    lectoria.finishLaunching(steps);
}

inline bool isMainWindowShown(LectoriaApp& lectoria)
{
    QWidget* main = lectoria.windows().window(LectoriaApp::mainWindowID);
    return main && main->isVisible() && main->windowHandle() && main->windowHandle()->isExposed();
}

// A home of its own for the application under measurement, in `home`.
inline QProcessEnvironment applicationEnvironment(const QTemporaryDir& home)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    if (!environment.contains(QStringLiteral("DISPLAY")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// Whether the session has the display and the sound server's null sink (scripts/test-session.sh).
inline bool hasDesktopSession()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsEmpty("PULSE_SINK");
}

// One child run: this program again with `arguments`, its report lines collected by name; each line
// is also handed to `onLine` as it arrives (with the moment it arrived). False when the child failed.
class ChildRun {
public:
    using LineHandler = std::function<void(const QByteArray& name, const QByteArray& value)>;

    bool run(const QProcessEnvironment& environment, const QStringList& arguments, LineHandler onLine = {},
        int timeoutMilliseconds = 180'000)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&child, &QProcess::readyReadStandardOutput, &loop, [&] {
            while (child.canReadLine()) {
                const QByteArray line = child.readLine().trimmed();
                const qsizetype space = line.indexOf(' ');
                if (space <= 0)
                    continue;
                const QByteArray name = line.left(space);
                const QByteArray value = line.mid(space + 1);
                values.insert(name, value);
                if (onLine)
                    onLine(name, value);
            }
        });
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMilliseconds, &loop, &QEventLoop::quit);
        startedAt = monotonicNanoseconds();
        child.start(QCoreApplication::applicationFilePath(), arguments);
        loop.exec();
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            return false;
        }
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    }

    double number(const QByteArray& name) const { return values.value(name).toDouble(); }

    QHash<QByteArray, QByteArray> values;
    qint64 startedAt = 0;
};

} // namespace lectoria::bench
