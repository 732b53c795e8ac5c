#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace lectoria {

// The installed desktop entries (the .desktop files of the applications folders), looked up by the
// names a window gives of its application. Read at the first lookup and again whenever a folder has
// changed since. GUI thread only.
class DesktopEntryIndex {
public:
    struct Entry {
        // The desktop-file id: the path below the applications folder, "/" turned into "-", without
        // ".desktop" ("org.example.Writer", "kde-konsole").
        QString id;
        // The name in the user's language when the entry has one, else its Name.
        QString name;
        QString startupWMClass;

        bool operator==(const Entry&) const = default;
    };

    // Folders searched in order; an id found in an earlier folder hides the same id further on.
    explicit DesktopEntryIndex(QStringList applicationFolders = defaultApplicationFolders(), QString locale = {});

    // $XDG_DATA_HOME/applications, then each folder of $XDG_DATA_DIRS with /applications, with the
    // specification's defaults for unset variables.
    static QStringList defaultApplicationFolders();

    std::optional<Entry> entryForId(const QString& id);
    // The entry of a window with this WM_CLASS: the entry whose StartupWMClass is the class, else the
    // instance; else the entry whose id is the class or the instance, ignoring case.
    std::optional<Entry> entryForWindowClass(const QString& instanceName, const QString& className);

private:
    void refreshIfChanged();
    void read();
    void readFolder(const QString& folder);
    std::optional<Entry> parse(const QString& path, const QString& id) const;

    QStringList m_folders;
    QString m_locale;
    std::vector<QDateTime> m_stamps;
    bool m_read = false;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_byId;
};

} // namespace lectoria
