#pragma once

#include "platform/update/UpdateItem.h"
#include "platform/update/Updater.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// Software updates for the tray menu and the settings screen: configured only when the update feed
// and the signing key are both set (not blank) and the process is not under the test host; then it
// starts the updater and publishes what the updater finds. GUI thread only.
class AppUpdateManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isConfigured READ isConfigured CONSTANT)
    Q_PROPERTY(bool hasUpdateAvailable READ hasUpdateAvailable NOTIFY hasUpdateAvailableChanged)
    Q_PROPERTY(std::optional<QString> availableVersionDisplayString READ availableVersionDisplayString NOTIFY
            availableVersionDisplayStringChanged)
public:
    // The two settings; absent when not set.
    struct Settings {
        std::optional<QString> feedURL;
        std::optional<QString> publicKey;
    };
    // Builds the updater for a configured manager.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(const Settings& settings)>;

    // The build settings, the test-host variable and the feed updater.
    explicit AppUpdateManager(QObject* parent = nullptr);
    AppUpdateManager(Settings settings, bool isRunningTests, UpdaterFactory makeUpdater, QObject* parent = nullptr);
    ~AppUpdateManager() override;

    static Settings buildSettings();
    static bool isConfiguration(const Settings& settings, bool isRunningTests);

    bool isConfigured() const { return m_isConfigured; }
    bool hasUpdateAvailable() const { return m_hasUpdateAvailable; }
    const std::optional<QString>& availableVersionDisplayString() const { return m_availableVersionDisplayString; }
    Updater* updaterController() const { return m_updaterController.get(); }

    // The user's check; nothing when not configured.
    void checkForUpdates();

    void updaterDidFindValidUpdate(const UpdateItem& item);
    void updaterDidNotFindUpdate();

Q_SIGNALS:
    void hasUpdateAvailableChanged();
    void availableVersionDisplayStringChanged();

private:
    void setHasUpdateAvailable(bool value);
    void setAvailableVersionDisplayString(std::optional<QString> value);

    bool m_isConfigured = false;
    bool m_hasUpdateAvailable = false;
    std::optional<QString> m_availableVersionDisplayString;
    std::unique_ptr<Updater> m_updaterController;
};

} // namespace lectoria
