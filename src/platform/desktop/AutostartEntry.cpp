/*
 * Writes, removes and reads back the desktop entry that starts the program at login. Path and text
 * are both derived from the folder, ID and command fixed at construction, and no result is kept,
 * so the file on disk is the only changing state. Registering puts the built text at the path, and
 * the status check reads that same path back, so it also takes in edits made by others.
 */
#include "platform/desktop/AutostartEntry.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace lectoria {

namespace {

// An entry is a few lines: a larger file is not one, and is not read.
constexpr qint64 maximumAutostartEntryBytes = 1024 * 1024;

} // namespace

// An empty command becomes the running executable, so m_command has at least one element from here
// on; status() relies on that when it takes the first.
AutostartEntry::AutostartEntry(QString folder, QString desktopID, QStringList command)
    : m_folder(folder.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart")
            : std::move(folder))
    , m_desktopID(std::move(desktopID))
    , m_command(command.isEmpty() ? QStringList { QCoreApplication::applicationFilePath() } : std::move(command))
{
}

QString AutostartEntry::path() const
{
    return m_folder + u'/' + m_desktopID + QStringLiteral(".desktop");
}

// Works in two layers that must keep their order: quoting for the command line first, then string
// escapes over the result. The argument $5 is first quoted to "\$5" and then, with its backslash
// doubled, comes out as "\\$5".
QString AutostartEntry::execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument has to be quoted too, or it would vanish between the spaces that join the
    // arguments.
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString quoted;
    if (needsQuotes) {
        quoted += u'"';
        for (QChar c : argument) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    } else {
        quoted = argument;
    }
    quoted.replace(u'%', QStringLiteral("%%"));
    // The value is a string too: its own escapes come on top.
    QString escaped;
    for (QChar c : quoted) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QByteArray AutostartEntry::contents() const
{
    QStringList exec;
    for (const QString& argument : m_command)
        exec.append(execArgument(argument));
    // The command goes in through a single arg() call, which does not scan the inserted text
    // again, so a percent sign in an argument stays as execArgument() wrote it.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Lectoria\n"
                                        "Exec=%1\n"
                                        "Icon=lectoria\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(exec.join(u' '));
    return text.toUtf8();
}

LoginItemStatus AutostartEntry::status() const
{
    QByteArray entry;
    try {
        entry = readWholeFile(path(), maximumAutostartEntryBytes);
    } catch (const AppError&) {
        // A read that ends in an AppError counts as no entry, so the caller gets a status and not
        // an exception.
        return LoginItemStatus::notRegistered;
    }
    bool inMainGroup = false;
    // One disabling line is enough: nothing below sets this back to true, whatever order the keys
    // come in.
    bool enabled = true;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            enabled = false;
    }
    if (!enabled)
        return LoginItemStatus::notRegistered;
    return QFileInfo(m_command.first()).isExecutable() ? LoginItemStatus::enabled : LoginItemStatus::notFound;
}

void AutostartEntry::registerEntry() const
{
    // mkpath also succeeds when the folder is already there, so registering again just replaces
    // the entry.
    if (!QDir().mkpath(m_folder))
        throw FileError::fromErrno(errno ? errno : EACCES, FileError::Access::write, m_folder);
    writeFileAtomically(path(), contents());
}

void AutostartEntry::unregisterEntry() const
{
    removeFileIfPresent(path());
}

} // namespace lectoria
