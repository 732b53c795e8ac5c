#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace lectoria {

// One stored view preference: its key in the user's settings and its value when none is stored.
template <typename T> struct PreferenceKey {
    const char* name;
    T defaultValue;
};

// The interface choices that survive a relaunch (QSettings keys). One object serves every view, so
// views that read one key see one value; each change is signalled with its key.
class Preferences : public QObject {
    Q_OBJECT
public:
    static constexpr PreferenceKey<bool> libraryListIsCollapsed { "libraryListIsCollapsed", false };
    static constexpr PreferenceKey<bool> libraryShowsDetails { "libraryShowsDetails", true };
    static constexpr PreferenceKey<double> libraryListWidth { "libraryListWidth", 270.0 };
    static constexpr PreferenceKey<double> detailsPanelWidth { "detailsPanelWidth", 250.0 };
    static constexpr PreferenceKey<bool> readerShowsPages { "readerShowsPages", true };
    static constexpr PreferenceKey<bool> supportIncludesDiagnostics { "supportIncludesDiagnostics", true };

    // The user's settings file (~/.config/Lectoria/Lectoria.conf).
    explicit Preferences(QObject* parent = nullptr);
    // Another settings store; tests pass one in a temporary folder.
    explicit Preferences(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~Preferences() override;

    // The stored value, or the key's default when none is stored or the stored text is not one.
    bool value(const PreferenceKey<bool>& key) const;
    double value(const PreferenceKey<double>& key) const;

    // Stores and signals a change of the value `value(key)` gives; setting the same value again does nothing.
    template <typename T> void setValue(const PreferenceKey<T>& key, T newValue)
    {
        if (value(key) == newValue)
            return;
        store(QString::fromLatin1(key.name), QVariant::fromValue(newValue));
    }

    // Writes pending changes to disk now (they are written on destruction and by QSettings anyway).
    void sync();

    // Before anything opens the user's settings file (`path`, by default that of the first
    // constructor): one that is not a regular file, which QSettings would wait on or read without
    // end, or is far larger than settings are, is moved aside as "<name>.unreadable-<stamp>.conf"
    // and the settings start anew.
    static void keepUnreadableFileAside(QString path = {});

Q_SIGNALS:
    // A key's value changed through this object; not emitted when it was set to the value it had.
    void changed(const QString& key);

private:
    QVariant storedValue(const QString& key) const;
    void store(const QString& key, const QVariant& value);

    std::unique_ptr<QSettings> m_settings;
    mutable QHash<QString, QVariant> m_cache;
};

} // namespace lectoria
