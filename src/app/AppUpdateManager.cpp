/*
 * Connects an updater to two observable values: whether an update is available, and the version
 * text to show for it. The constructor decides once whether the manager is configured; if so, the
 * factory supplies the updater, its two signals are wired to the handlers here, and it is started.
 * From then on each result goes through setters that emit only when a value differs. In an
 * unconfigured manager checkForUpdates() does nothing.
 */
#include "app/AppUpdateManager.h"

#include "base/AppDirectories.h"
#include "platform/PlatformInfo.h"
#include "platform/update/FeedUpdater.h"

#include "BuildConfig.h"

#include <QDir>

namespace lectoria {

namespace {

// Turns an empty build value into an absent one; text of blanks alone passes here and is rejected
// later by isSet().
std::optional<QString> setting(const char* value)
{
    const QString text = QString::fromUtf8(value);
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::unique_ptr<Updater> makeFeedUpdater(const AppUpdateManager::Settings& settings)
{
    FeedUpdater::Options options;
    // The settings keep their raw text, since isSet() trims just for its test, so both values are
    // trimmed again here.
    options.feedURL = QUrl(settings.feedURL.value_or(QString()).trimmed());
    options.publicKey = settings.publicKey.value_or(QString()).trimmed();
    options.currentVersion = QString::fromUtf8(BuildConfig::version);
    options.downloadFolder
        = QDir(AppDirectories::cacheHome())
              .filePath(QStringLiteral("%1/Updates").arg(QString::fromUtf8(AppDirectories::folderName)));
    return std::make_unique<FeedUpdater>(std::move(options));
}

bool isSet(const std::optional<QString>& value)
{
    return value && !value->trimmed().isEmpty();
}

} // namespace

AppUpdateManager::AppUpdateManager(QObject* parent)
    : AppUpdateManager(buildSettings(), PlatformInfo::isRunningTests(), &makeFeedUpdater, parent)
{
}

AppUpdateManager::AppUpdateManager(Settings settings, bool isRunningTests, UpdaterFactory makeUpdater, QObject* parent)
    : QObject(parent)
{
    if (!isConfiguration(settings, isRunningTests) || !makeUpdater)
        return;
    m_updaterController = makeUpdater(settings);
    if (!m_updaterController)
        return;
    // Wired before start(), so a result reported while the updater starts is not lost.
    connect(m_updaterController.get(), &Updater::didFindValidUpdate, this,
        [this](const UpdateItem& item) { updaterDidFindValidUpdate(item); });
    connect(m_updaterController.get(), &Updater::didNotFindUpdate, this, [this] { updaterDidNotFindUpdate(); });
    m_updaterController->start();
    // Set last and not changed afterwards, which the CONSTANT isConfigured property relies on.
    m_isConfigured = true;
}

AppUpdateManager::~AppUpdateManager() = default;

AppUpdateManager::Settings AppUpdateManager::buildSettings()
{
    return Settings { setting(BuildConfig::updateFeedURL), setting(BuildConfig::updatePublicKey) };
}

bool AppUpdateManager::isConfiguration(const Settings& settings, bool isRunningTests)
{
    return isSet(settings.feedURL) && isSet(settings.publicKey) && !isRunningTests;
}

void AppUpdateManager::checkForUpdates()
{
    if (m_isConfigured && m_updaterController)
        m_updaterController->checkForUpdates();
}

void AppUpdateManager::updaterDidFindValidUpdate(const UpdateItem& item)
{
    // The flag's signal goes out first, so a slot called directly by it still reads the earlier
    // version text.
    setHasUpdateAvailable(true);
    setAvailableVersionDisplayString(item.displayVersionString);
}

void AppUpdateManager::updaterDidNotFindUpdate()
{
    setHasUpdateAvailable(false);
    setAvailableVersionDisplayString(std::nullopt);
}

void AppUpdateManager::setHasUpdateAvailable(bool value)
{
    if (value == m_hasUpdateAvailable)
        return;
    m_hasUpdateAvailable = value;
    Q_EMIT hasUpdateAvailableChanged();
}

void AppUpdateManager::setAvailableVersionDisplayString(std::optional<QString> value)
{
    if (value == m_availableVersionDisplayString)
        return;
    m_availableVersionDisplayString = std::move(value);
    Q_EMIT availableVersionDisplayStringChanged();
}

} // namespace lectoria
