/*
 * Builds an in-memory list of desktop entries and answers lookups by id or window class from it. A
 * lookup first compares the folders' modification times with those of the last read and, if they
 * differ, rebuilds the list: the folders are walked in order, and the first file to claim an id
 * wins. m_byId maps an id to its position in m_entries, or to -1 for an id that is taken but gives
 * no entry, so the two must be cleared and filled together. Lookups return copies, which outlive
 * the next rebuild.
 */
#include "platform/desktop/DesktopEntryIndex.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace lectoria {

namespace {

// Desktop entries are small; a larger file is not one and is not read.
constexpr qint64 maximumEntrySize = 1024 * 1024;

// Each backslash uses up the character after it, so an escaped backslash before an n gives a
// backslash and an n, not a line break. An unknown escape drops its backslash, and a lone one at
// the end is kept.
QString unescaped(QStringView value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            result.append(c);
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            result.append(u' ');
            break;
        case 'n':
            result.append(u'\n');
            break;
        case 't':
            result.append(u'\t');
            break;
        case 'r':
            result.append(u'\r');
            break;
        default:
            result.append(next);
        }
    }
    return result;
}

// The locale keys to try, best first: "de_AT@euro" gives de_AT@euro, de_AT, de@euro, de.
QStringList localeKeys(const QString& locale)
{
    // A codeset is cut off: "de_AT.UTF-8@euro" leaves "de_AT" in rest and "@euro", sign included,
    // as the modifier.
    QString rest = locale.section(u'.', 0, 0);
    QString modifier;
    if (const qsizetype at = locale.indexOf(u'@'); at >= 0) {
        modifier = locale.mid(at);
        rest = locale.left(at).section(u'.', 0, 0);
    }
    const QString language = rest.section(u'_', 0, 0);
    const bool hasCountry = rest.contains(u'_');
    QStringList keys;
    if (hasCountry && !modifier.isEmpty())
        keys << rest + modifier;
    if (hasCountry)
        keys << rest;
    if (!modifier.isEmpty())
        keys << language + modifier;
    if (!language.isEmpty())
        keys << language;
    return keys;
}

// A missing folder gives an invalid time. Two invalid times compare equal, so it causes no re-read
// until the folder appears.
QDateTime folderStamp(const QString& folder)
{
    const QFileInfo info(folder);
    return info.isDir() ? info.lastModified() : QDateTime();
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationFolders, QString locale)
    : m_folders(std::move(applicationFolders))
    , m_locale(locale.isEmpty() ? QLocale::system().name() : std::move(locale))
{
}

QStringList DesktopEntryIndex::defaultApplicationFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");

    QStringList folders { QDir::cleanPath(dataHome + QStringLiteral("/applications")) };
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        // Cleaned before the comparison, so that "/usr/share" and "/usr/share/" count as one
        // folder.
        const QString folder = QDir::cleanPath(dir + QStringLiteral("/applications"));
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForId(const QString& id)
{
    refreshIfChanged();
    const auto found = m_byId.constFind(id);
    if (found == m_byId.constEnd() || *found < 0)
        return std::nullopt;
    return m_entries[*found];
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForWindowClass(
    const QString& instanceName, const QString& className)
{
    refreshIfChanged();
    for (const QString& name : { className, instanceName }) {
        // Entries without a StartupWMClass hold an empty string there, which an empty name would
        // match.
        if (name.isEmpty())
            continue;
        for (const Entry& entry : m_entries) {
            if (entry.startupWMClass == name)
                return entry;
        }
    }
    for (const QString& name : { className, instanceName }) {
        if (name.isEmpty())
            continue;
        // This may re-read the folders and replace m_entries, so it has to stay outside the loops
        // over that vector.
        if (auto entry = entryForId(name))
            return entry;
        for (const Entry& entry : m_entries) {
            if (entry.id.compare(name, Qt::CaseInsensitive) == 0)
                return entry;
        }
    }
    return std::nullopt;
}

void DesktopEntryIndex::refreshIfChanged()
{
    // The times are taken before reading, so a change made while the folders are read can still
    // show up as a difference at the next lookup.
    std::vector<QDateTime> stamps;
    stamps.reserve(m_folders.size());
    for (const QString& folder : m_folders)
        stamps.push_back(folderStamp(folder));
    if (m_read && stamps == m_stamps)
        return;
    m_stamps = std::move(stamps);
    read();
}

void DesktopEntryIndex::read()
{
    m_entries.clear();
    m_byId.clear();
    for (const QString& folder : m_folders)
        readFolder(folder);
    m_read = true;
}

void DesktopEntryIndex::readFolder(const QString& folder)
{
    const QDir root(folder);
    if (!root.exists())
        return;
    QDirIterator files(folder, { QStringLiteral("*.desktop") }, QDir::Files | QDir::Readable,
        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    QStringList paths;
    while (files.hasNext())
        paths << files.next();
    // The iterator promises no order. Sorting decides which file wins when two in one folder share
    // an id: "kde-konsole.desktop" sorts before "kde/konsole.desktop", and both give
    // "kde-konsole".
    paths.sort();
    for (const QString& path : paths) {
        QString id = root.relativeFilePath(path);
        id.chop(int(qstrlen(".desktop")));
        id.replace(u'/', u'-');
        if (m_byId.contains(id))
            continue; // an earlier folder has it
        if (auto entry = parse(path, id)) {
            // The size before the push is the index the entry is about to get.
            m_byId.insert(id, qsizetype(m_entries.size()));
            m_entries.push_back(std::move(*entry));
        } else {
            // Hidden or not an application: the id stays taken, so a later folder cannot bring it back.
            m_byId.insert(id, -1);
        }
    }
}

// An unreadable file, another Type or Hidden=true all give nothing, and readFolder() then blocks
// the id for later folders.
std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::parse(const QString& path, const QString& id) const
{
    QString text;
    try {
        text = QString::fromUtf8(readWholeFile(path, maximumEntrySize));
    } catch (const AppError&) {
        return std::nullopt;
    }

    QHash<QString, QString> values;
    bool inMainGroup = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed().toString();
        // The first value of a repeated key counts. Trimming comes before unescaping, so a space
        // written as \s at either end survives.
        if (!values.contains(key))
            values.insert(key, unescaped(line.mid(equals + 1).trimmed()));
    }

    if (values.value(QStringLiteral("Type")) != QLatin1String("Application"))
        return std::nullopt;
    if (values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;

    Entry entry;
    entry.id = id;
    entry.name = values.value(QStringLiteral("Name"));
    // Tries the keys best first and passes over empty translations; when none fits, the plain Name
    // stays.
    for (const QString& locale : localeKeys(m_locale)) {
        const QString localized = values.value(QStringLiteral("Name[%1]").arg(locale));
        if (!localized.isEmpty()) {
            entry.name = localized;
            break;
        }
    }
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    return entry;
}

} // namespace lectoria
