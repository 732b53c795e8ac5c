#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace lectoria::test {

// Another application's window (x11_test_window) with a given WM_CLASS; the process ends with the
// object.
class X11TestWindow {
public:
    X11TestWindow() = default;
    ~X11TestWindow();
    X11TestWindow(const X11TestWindow&) = delete;
    X11TestWindow& operator=(const X11TestWindow&) = delete;

    // Starts it and waits until its window is mapped.
    bool start(const QString& instanceName, const QString& className);
    qint64 pid() const { return m_process.processId(); }
    unsigned long window() const { return m_window; }

private:
    QProcess m_process;
    unsigned long m_window = 0;
};

// Runs xdotool with the arguments and waits for it; false when it failed or is not installed.
bool xdotool(const QStringList& arguments);
bool hasXdotool();

// What the window manager publishes, read from the display.
namespace X11Probe {
unsigned long activeWindow();
QStringList atomNames(unsigned long window, const char* property);
std::optional<unsigned long> cardinal(unsigned long window, const char* property);
// Bottom to top.
QList<unsigned long> stackingOrder();
// Returns once the window manager has handled every request made before the call: it is asked for
// the frame extents of a new window, which it answers in turn.
bool syncWithWindowManager();
} // namespace X11Probe

} // namespace lectoria::test
