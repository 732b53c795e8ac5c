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
// takes the newest version above the running one, downloads it into its folder and verifies its
// Ed25519 signature with the build's public key. A download that fails verification is deleted; a
// verified one stays in the folder for the user. It never replaces the installed program.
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

    explicit FeedUpdater(Options options, QObject* parent = nullptr);
    ~FeedUpdater() override;

    void start() override;
    void checkForUpdates() override;

    // One check: the found and verified update, or none when the feed offers nothing newer. Throws
    // UpdateError.
    QCoro::Task<std::optional<UpdateItem>> check();

    // Whether the updater may fetch `url`: https, or http to the loopback interface.
    static bool isAllowedURL(const QUrl& url);

private:
    QCoro::Task<void> runCheck(bool userInitiated);
    QCoro::Task<void> runSchedule();
    QCoro::Task<QByteArray> fetchFeed();
    QCoro::Task<QString> download(const UpdateFeed::Item& item);

    Options m_options;
    QNetworkAccessManager* m_network;
    bool m_started = false;
    bool m_checking = false;
};

} // namespace lectoria
