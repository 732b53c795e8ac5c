#pragma once

#include "platform/update/UpdateFeed.h"
#include "platform/update/Updater.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>

class QNetworkAccessManager;

namespace lectoria {

// Updates from an appcast feed: reads the feed over HTTPS (plain HTTP only on the loopback interface),
// takes the newest version above the running one, downloads it from the feed's own host and port
// over the feed's scheme into its folder and verifies the item's Ed25519 signature with the build's
// public key: it covers the version, the version as shown and the download's SHA-256
// (`signedMessage`). A download that fails verification is deleted; a verified one stays in the
// folder for the user. It never replaces the installed program.
class FeedUpdater final : public Updater {
    Q_OBJECT
public:
    struct Options {
        QUrl feedURL;
        // Base64 of the 32-byte Ed25519 public key, as the build setting holds it.
        QString publicKey;
        QString currentVersion;
        // Where verified downloads are kept.
        QString downloadFolder;
        // Null: a session of the updater's own (no cookies, no cache, same-origin redirects).
        QNetworkAccessManager* network = nullptr;
        std::chrono::seconds checkInterval { 24 * 60 * 60 };
        std::chrono::seconds requestTimeout { 60 };
    };

    static constexpr qint64 maximumDownloadSize = qint64(1) << 30;
    // The most a download holds in memory at once.
    static constexpr qint64 downloadBufferSize = 1024 * 1024;

    explicit FeedUpdater(Options options, QObject* parent = nullptr);
    ~FeedUpdater() override;

    void start() override;
    void checkForUpdates() override;

    // One check: the found and verified update, or none when the feed offers nothing newer. Throws
    // UpdateError.
    QCoro::Task<std::optional<UpdateItem>> check();

    // Whether the updater may fetch `url`: https, or http to the loopback interface.
    static bool isAllowedURL(const QUrl& url);
    // Whether a download may come from `download` for the feed at `feed`: the same scheme, host and
    // port as the feed, which must be allowed itself.
    static bool isAllowedDownloadURL(const QUrl& download, const QUrl& feed);
    // The bytes an item's signature signs: "lectoria-update", then "version=", "shortVersionString="
    // (the version when the feed gives none) and "sha256=" (lower-case hex of the download's digest)
    // with their values, each on a line of its own ending in a line feed.
    static QByteArray signedMessage(
        const QString& version, const QString& displayVersionString, const QByteArray& sha256);

private:
    QCoro::Task<void> runCheck(bool userInitiated);
    QCoro::Task<void> runSchedule();
    QCoro::Task<QByteArray> fetchFeed();
    QCoro::Task<QString> download(const UpdateFeed::Item& item);

    Options m_options;
    QNetworkAccessManager* m_network;
    bool m_started = false;
    bool m_checking = false;
    // The user asked during the running check: it answers them.
    bool m_userWaiting = false;
};

} // namespace lectoria
