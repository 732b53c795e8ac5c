/*
 * Turns collected folders, system paths and variables into a bubblewrap command line and starts it
 * through a QProcess. The setters only gather values and return the launcher for chaining;
 * commandLine() does the real work and start() hands its result over. Bubblewrap applies its
 * mounts in the order given, so the order in which the line is built is part of the behaviour: the
 * system first, then /dev, /proc and /tmp, then the caller's folders on top.
 */
#include "platform/sandbox/SandboxLauncher.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lectoria {

namespace {

// Top-level folders of the system that merged-/usr systems keep as links into /usr.
const char* const rootFolders[] = { "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32" };

// What programs commonly read of /etc: the loader's cache, fonts, the time zone and the user and
// group names. Nothing else of /etc is shown.
const char* const standardSystemPaths[]
    = { "/opt", "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d", "/etc/alternatives", "/etc/fonts",
          "/etc/localtime", "/etc/passwd", "/etc/group", "/etc/nsswitch.conf", "/var/cache/fontconfig" };

} // namespace

SandboxLauncher& SandboxLauncher::addFolder(const QString& hostPath, const QString& sandboxPath, Access access)
{
    m_folders.append({ hostPath, sandboxPath, access });
    return *this;
}

SandboxLauncher& SandboxLauncher::addSystemPath(const QString& path)
{
    m_systemPaths.append(path);
    return *this;
}

SandboxLauncher& SandboxLauncher::setHome(const QString& home)
{
    m_home = home;
    return *this;
}

SandboxLauncher& SandboxLauncher::setEnvironment(const QString& name, const QString& value)
{
    m_environment.append({ name, value });
    return *this;
}

QString SandboxLauncher::bubblewrapProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("bwrap"));
}

QStringList SandboxLauncher::commandLine(const QString& program, const QStringList& arguments) const
{
    QStringList line {
        // Every namespace bubblewrap can make (the user namespace where the system allows one), no
        // capabilities left, a session of its own (no typing into the caller's terminal), and the
        // whole sandbox gone with its starter.
        QStringLiteral("--unshare-all"),
        QStringLiteral("--cap-drop"),
        QStringLiteral("ALL"),
        QStringLiteral("--die-with-parent"),
        QStringLiteral("--new-session"),
        QStringLiteral("--clearenv"),
        QStringLiteral("--ro-bind"),
        QStringLiteral("/usr"),
        QStringLiteral("/usr"),
    };
    // Copies the host's layout: where /bin is a link to usr/bin, Qt gives the target as the
    // absolute /usr/bin and the sandbox gets "--symlink /usr/bin /bin"; a real folder is bound
    // read-only. A folder the host lacks is left out, since --ro-bind fails on a missing source.
    for (const char* folder : rootFolders) {
        const QFileInfo info(QString::fromLatin1(folder));
        if (info.isSymLink())
            line << QStringLiteral("--symlink") << info.symLinkTarget() << info.filePath();
        else if (info.isDir())
            line << QStringLiteral("--ro-bind") << info.filePath() << info.filePath();
    }
    QStringList system;
    for (const char* path : standardSystemPaths)
        system.append(QString::fromLatin1(path));
    system += m_systemPaths;
    // The "try" form skips paths that do not exist, so one list serves systems that lack some of
    // them.
    for (const QString& path : std::as_const(system))
        line << QStringLiteral("--ro-bind-try") << path << path;
    line << QStringLiteral("--dev") << QStringLiteral("/dev") << QStringLiteral("--proc") << QStringLiteral("/proc");
    // Only the exact path "/tmp" counts. A folder at "/tmp/work" keeps the private /tmp and is
    // mounted inside it, which is why the tmpfs has to come before the folders.
    const bool ownTemporaryFolder = std::any_of(
        m_folders.begin(), m_folders.end(), [](const Folder& folder) { return folder.sandboxPath == u"/tmp"; });
    if (!ownTemporaryFolder)
        line << QStringLiteral("--tmpfs") << QStringLiteral("/tmp");
    // Kept in the order of the addFolder() calls: a folder inside another must be added after it,
    // or the outer mount hides it.
    for (const Folder& folder : m_folders)
        line << (folder.access == Access::readOnly ? QStringLiteral("--ro-bind") : QStringLiteral("--bind"))
             << folder.hostPath << folder.sandboxPath;
    line << QStringLiteral("--setenv") << QStringLiteral("PATH") << QStringLiteral("/usr/local/bin:/usr/bin:/bin")
         << QStringLiteral("--setenv") << QStringLiteral("LANG") << QStringLiteral("C.UTF-8")
         << QStringLiteral("--setenv") << QStringLiteral("TMPDIR") << QStringLiteral("/tmp")
         << QStringLiteral("--setenv") << QStringLiteral("HOME") << m_home;
    // Comes after the fixed variables, so a caller's value for the same name, PATH for example,
    // replaces the one above.
    for (const auto& [name, value] : m_environment)
        line << QStringLiteral("--setenv") << name << value;
    // The home folder must exist inside the sandbox, as the program starts in it. The "--" ends
    // bubblewrap's own options, so nothing in the program's arguments is read as one.
    line << QStringLiteral("--chdir") << m_home << QStringLiteral("--") << program;
    line += arguments;
    return line;
}

bool SandboxLauncher::start(QProcess& process, const QString& program, const QStringList& arguments) const
{
    const QString bubblewrap = bubblewrapProgram();
    if (bubblewrap.isEmpty())
        return false;
    process.start(bubblewrap, commandLine(program, arguments));
    // Blocks the calling thread for at most ten seconds; running out of time also gives false.
    return process.waitForStarted(10'000);
}

} // namespace lectoria
