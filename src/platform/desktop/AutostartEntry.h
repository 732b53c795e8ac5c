#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lectoria {

// What the desktop says about starting the application at login.
enum class LoginItemStatus {
    notRegistered, // no entry, or one the user turned off
    enabled,
    requiresApproval, // not used by XDG autostart; kept so the settings row can show it
    notFound, // the program the entry would start is gone
};

// "Open at login" as an XDG autostart entry (~/.config/autostart/<id>.desktop): registering writes
// the entry atomically, unregistering deletes it, the status is read from the file each time.
class AutostartEntry {
public:
    // `folder` empty: $XDG_CONFIG_HOME/autostart; `command` empty: this executable.
    explicit AutostartEntry(
        QString folder = {}, QString desktopID = QStringLiteral("lectoria"), QStringList command = {});

    QString path() const;
    LoginItemStatus status() const;
    // Throw FileError.
    void registerEntry() const;
    void unregisterEntry() const;

    // The entry's text.
    QByteArray contents() const;
    // One argument of `Exec=` as the desktop-entry rules want it: quoted when it holds a reserved
    // character (with `"`, `` ` ``, `$` and `\` escaped inside), `%` doubled, and the string-value
    // escapes applied on top.
    static QString execArgument(const QString& argument);

private:
    QString m_folder;
    QString m_desktopID;
    QStringList m_command;
};

} // namespace lectoria
