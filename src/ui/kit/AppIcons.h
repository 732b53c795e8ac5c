#pragma once

#include <QHash>
#include <QIcon>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lectoria {

// The icons of other installed applications, for readings captured from them. An application is
// known by its desktop-entry id; each id is looked up once per run, hits and misses alike, and the
// answers are kept for the whole run. GUI thread only.
class AppIcons {
public:
    // Finds the icon of the application with a desktop-entry id; none when there is no such
    // application or it names no icon that can be found.
    using Lookup = std::function<std::optional<QIcon>(const QString& appID)>;

    explicit AppIcons(Lookup lookup = desktopEntryLookup());

    // The one instance the views use, created on first use.
    static AppIcons& shared();

    // None for no id or an empty one (without looking), or for an id already found missing.
    std::optional<QIcon> applicationIcon(const std::optional<QString>& appID);

    // The desktop's own lookup: the entry `<id>.desktop` in the XDG applications folders, its
    // `Icon=` key through the icon theme, or as a file when it is a path.
    static Lookup desktopEntryLookup();
    static std::optional<QIcon> desktopEntryIcon(const QString& appID, const QStringList& applicationFolders);

private:
    Lookup m_lookup;
    QHash<QString, QIcon> m_icons;
    QSet<QString> m_missing;
};

} // namespace lectoria
