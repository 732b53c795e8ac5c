#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace lectoria::test {

// One running capture_target: started with a mode, its log lines collected as they come, commands
// sent to it on stdin. The process is ended when the object goes.
class CaptureTargetProcess {
public:
    CaptureTargetProcess();
    ~CaptureTargetProcess();
    CaptureTargetProcess(const CaptureTargetProcess&) = delete;
    CaptureTargetProcess& operator=(const CaptureTargetProcess&) = delete;

    // Starts it and waits until its window is active and it is on the accessibility bus.
    bool start(const QString& mode, const QString& selection = QStringLiteral("  The selected words  "));
    // Starts it off the accessibility bus and waits until its window is active.
    bool startInvisible(const QString& mode, const QString& selection = QStringLiteral("  The selected words  "));
    qint64 pid() const { return m_process.processId(); }
    // Another X display than the session's (XWayland's), for the starts that follow.
    void useDisplay(const QString& display, const QString& authority)
    {
        m_display = display;
        m_authority = authority;
    }

    void send(const QByteArray& command);
    // Waits until it has handled everything that reached it before now.
    bool settle();

    QStringList lines() const { return m_lines; }
    QStringList linesStartingWith(const QString& prefix) const;
    QStringList keyPresses() const { return linesStartingWith(QStringLiteral("key-press ")); }

    // The path of the program, set by the build.
    static QString program();

private:
    bool launch(const QString& mode, const QString& selection, const QStringList& options);
    void readLines();

    QProcess m_process;
    QString m_display;
    QString m_authority;
    QByteArray m_pending;
    QStringList m_lines;
    int m_pings = 0;
};

// Whether an application of this process is registered on the accessibility bus.
bool isOnAccessibilityBus(qint64 pid);

} // namespace lectoria::test
