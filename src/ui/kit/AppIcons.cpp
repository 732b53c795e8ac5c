/*
 * Finds the icon of an installed application by its desktop-entry id and remembers the answer.
 * applicationIcon() consults the remembered misses and hits before it calls the lookup given at
 * construction. The default lookup finds the entry file, reads its icon value, and resolves that
 * as an absolute path or else through the theme and then the pixmaps folders. A failure at any
 * step gives none, which is remembered too, so an application installed later is not noticed by
 * the same instance.
 */
#include "ui/kit/AppIcons.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lectoria {

namespace {

// The desktop entry for an id: `<folder>/<id>.desktop`, or one in a subfolder whose path with
// "/" read as "-" gives the id (the desktop-entry naming rule).
QString findDesktopEntry(const QString& appID, const QStringList& folders)
{
    QString fileName = appID;
    if (!fileName.endsWith(QLatin1String(".desktop")))
        fileName += QLatin1String(".desktop");
    // The id must be a bare file name: "../x" would step out of the folder. An empty id has become
    // ".desktop" by now and is refused as well.
    if (fileName.contains(QLatin1Char('/')) || fileName.startsWith(QLatin1Char('.')))
        return {};
    // Direct matches are tried in all folders before any subfolder is walked, so a direct entry in
    // a later folder wins over a nested one in an earlier folder.
    for (const QString& folder : folders) {
        const QString direct = QDir(folder).filePath(fileName);
        if (QFileInfo(direct).isFile())
            return direct;
    }
    for (const QString& folder : folders) {
        const QDir root(folder);
        QDirIterator it(folder, { QStringLiteral("*.desktop") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // "office/writer.desktop" reads as "office-writer.desktop" and so answers to the id
            // "office-writer".
            if (root.relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-')) == fileName)
                return path;
        }
    }
    return {};
}

// The unlocalised `Icon=` value of the [Desktop Entry] group.
QString iconKey(const QString& entryPath)
{
    QByteArray entry;
    try {
        // An entry is a few lines: a larger file, or a FIFO in its place, is not read.
        entry = readWholeFile(entryPath, 1024 * 1024);
    } catch (const AppError&) {
        return {};
    }
    bool inEntryGroup = false;
    for (const QByteArray& raw : entry.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Worked out again at each group header, so an icon key in a later group such as
            // "[Desktop Action new]" is passed over.
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntryGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The whole key must match, which skips translated keys such as "Icon[de]" and commented
        // lines. The first match ends the search, even with an empty value.
        if (equals < 0 || line.left(equals).trimmed() != QLatin1String("Icon"))
            continue;
        return line.mid(equals + 1).trimmed();
    }
    return {};
}

} // namespace

AppIcons::AppIcons(Lookup lookup)
    : m_lookup(std::move(lookup))
{
}

AppIcons& AppIcons::shared()
{
    static AppIcons instance;
    return instance;
}

std::optional<QIcon> AppIcons::applicationIcon(const std::optional<QString>& appID)
{
    if (!appID || appID->isEmpty())
        return std::nullopt;
    // An id is in at most one of the two containers, because each lookup result is stored in just
    // one of them.
    if (m_missing.contains(*appID))
        return std::nullopt;
    if (auto it = m_icons.constFind(*appID); it != m_icons.constEnd())
        return *it;
    // Calling an empty std::function would throw, so without a lookup the id counts as missing.
    std::optional<QIcon> icon = m_lookup ? m_lookup(*appID) : std::nullopt;
    // A null icon is treated as a miss, so callers do not get an icon that draws nothing.
    if (!icon || icon->isNull()) {
        m_missing.insert(*appID);
        return std::nullopt;
    }
    m_icons.insert(*appID, *icon);
    return icon;
}

AppIcons::Lookup AppIcons::desktopEntryLookup()
{
    return [](const QString& appID) {
        // The folders come in order of priority, and the search keeps that order.
        return desktopEntryIcon(appID, QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    };
}

std::optional<QIcon> AppIcons::desktopEntryIcon(const QString& appID, const QStringList& applicationFolders)
{
    const QString entry = findDesktopEntry(appID, applicationFolders);
    if (entry.isEmpty())
        return std::nullopt;
    const QString name = iconKey(entry);
    if (name.isEmpty())
        return std::nullopt;
    // An absolute path is final: if the file is not there, neither the theme nor the pixmaps
    // folders are tried.
    if (QDir::isAbsolutePath(name)) {
        if (!QFileInfo(name).isFile())
            return std::nullopt;
        QIcon icon(name);
        return icon.isNull() ? std::nullopt : std::optional<QIcon>(icon);
    }
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    // Entries may name a picture in the legacy pixmaps folders instead of the theme.
    if (name.contains(QLatin1Char('/')))
        return std::nullopt;
    // The folder outranks the suffix: all three suffixes are tried in one data folder before the
    // next folder is looked at.
    for (const QString& dataFolder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        for (const char* suffix : { ".png", ".svg", ".xpm" }) {
            const QString path = dataFolder + QStringLiteral("/pixmaps/") + name + QLatin1String(suffix);
            if (QFileInfo(path).isFile())
                return QIcon(path);
        }
    }
    return std::nullopt;
}

} // namespace lectoria
