#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace lectoria::test {

// An xterm running a job that notes every interrupt (SIGINT) it gets and otherwise keeps running,
// as a build or `tail -f` would. xterm is outside accessibility, as many terminals are. Its first
// line shows `word`. The terminal is closed when the object goes.
class TerminalWithJob {
public:
    static inline const QString word = QStringLiteral("LectoriaTerminalWord");

    TerminalWithJob();
    ~TerminalWithJob();
    TerminalWithJob(const TerminalWithJob&) = delete;
    TerminalWithJob& operator=(const TerminalWithJob&) = delete;

    // Whether xterm and xdotool are installed.
    static bool isAvailable();
    // Starts it and waits until the job runs and the terminal has the keyboard focus.
    bool start();
    qint64 pid() const { return m_process.processId(); }

    // The interrupts the job got so far.
    int interrupts() const;
    // Whether the job still runs: it notes a tick now and then, and a new one comes.
    bool keepsRunning() const;
    // Double-clicks the word, which the terminal then owns as the PRIMARY selection.
    bool selectWord();
    // The user presses Ctrl+C in it; true once the job noted the interrupt.
    bool interrupt();

private:
    QStringList logLines() const;
    QString window() const;
    bool xdotool(const QStringList& arguments) const;

    QTemporaryDir m_dir;
    QProcess m_process;
};

} // namespace lectoria::test
