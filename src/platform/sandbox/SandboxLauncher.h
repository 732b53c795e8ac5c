#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QProcess;

namespace lectoria {

// Starts a program inside a bubblewrap sandbox: namespaces of its own for the network (so it reaches
// no host, not even this machine's loopback), processes, IPC and host name; no capabilities; the
// system's programs and libraries read-only, a private /tmp, and of the user's files only the
// folders it is given, each at a fixed path inside. The same launcher starts a one-shot run and a
// long-lived program alike; two programs started by equal launchers see the same folders at the
// same paths, so a later one can hand work to an earlier one through them.
//
// A sandboxed program is killed when the thread that started it ends (bubblewrap ties it to its
// parent): start long-lived ones from a thread that lives as long as they should.
class SandboxLauncher {
public:
    enum class Access { readOnly, readWrite };

    // Shows the host folder or file `hostPath` at `sandboxPath`; later ones may lie inside earlier ones.
    // A folder shown at "/tmp" replaces the private one.
    SandboxLauncher& addFolder(const QString& hostPath, const QString& sandboxPath, Access access);
    // Shows a system path the program needs beyond the standard ones, read-only at the same path,
    // when it exists.
    SandboxLauncher& addSystemPath(const QString& path);
    // The program's environment holds only PATH, LANG, TMPDIR, HOME (set to `home`, a sandbox path)
    // and what is set here.
    SandboxLauncher& setHome(const QString& home);
    SandboxLauncher& setEnvironment(const QString& name, const QString& value);

    // The bubblewrap program, or empty when it is not installed.
    static QString bubblewrapProgram();

    // The arguments of bubblewrap that run `program` (a path inside) with `arguments`.
    QStringList commandLine(const QString& program, const QStringList& arguments) const;
    // Starts `program` in the sandbox through `process` and waits until it runs; false when bubblewrap
    // is missing or could not be started. Whether the sandbox itself could be set up shows in the
    // process's exit: bubblewrap ends with status 1 and a message on standard error when it cannot.
    bool start(QProcess& process, const QString& program, const QStringList& arguments) const;

private:
    struct Folder {
        QString hostPath;
        QString sandboxPath;
        Access access;
    };

    QList<Folder> m_folders;
    QStringList m_systemPaths;
    QString m_home = QStringLiteral("/tmp");
    QList<QPair<QString, QString>> m_environment;
};

} // namespace lectoria
