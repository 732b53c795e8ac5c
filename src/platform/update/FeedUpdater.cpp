/*
 * Finds a newer version in the feed, downloads it and keeps it only when its signature holds. The
 * schedule loop and the user's request both enter runCheck(), which lets one check run at a time
 * and turns its outcome into a single signal. check() does the work in a fixed order: settings,
 * feed, choice of item, download to a part file, signature, final name. The updater can be
 * destroyed while a coroutine is suspended, so those that use members after a co_await hold a
 * QPointer and test it first.
 */
#include "platform/update/FeedUpdater.h"

#include "base/AtomicFile.h"
#include "platform/update/Ed25519Signature.h"
#include "platform/update/UpdateError.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <utility>

namespace lectoria {

namespace {

// Leaves deletion to the event loop, because a coroutine can be resumed from one of the reply's
// own signals and must not destroy the reply while it is still emitting.
struct DeleteLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};
using ReplyPointer = std::unique_ptr<QNetworkReply, DeleteLater>;

QNetworkRequest makeRequest(const QUrl& url, std::chrono::seconds timeout)
{
    QNetworkRequest request(url);
    // Keeps a redirect on the scheme, host and port that were checked before the request; a freer
    // policy would bypass isAllowedDownloadURL().
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Limits the time without any progress, not the whole transfer: with 60 seconds a large
    // download may take far longer as long as bytes keep arriving.
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(timeout).count()));
    return request;
}

// Insists on status 200, so other answers without a network error, such as 204, count as failures
// too.
bool succeeded(const QNetworkReply& reply)
{
    return reply.error() == QNetworkReply::NoError
        && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

// The download's file name from its URL, reduced to characters safe in any folder.
QString downloadName(const UpdateFeed::Item& item)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = QFileInfo(item.url.path()).fileName();
    name.replace(unsafe, QStringLiteral("_"));
    // Without its leading dots a name is neither hidden nor "..", and cannot look like one of the
    // ".download-" part files.
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    // Reached when the URL's path ends in a slash or its last part was only dots. Version "1.2+3"
    // then gives "Lectoria-1.2_3.update".
    if (name.isEmpty()) {
        QString version = item.version;
        name = QStringLiteral("Lectoria-%1.update").arg(version.replace(unsafe, QStringLiteral("_")));
    }
    return name;
}

} // namespace

// m_network reads m_options, so m_options must stay declared before it in the class. A manager
// passed in stays the caller's; one made here is a child of the updater.
FeedUpdater::FeedUpdater(Options options, QObject* parent)
    : Updater(parent)
    , m_options(std::move(options))
    , m_network(m_options.network ? m_options.network : new QNetworkAccessManager(this))
{
    if (!m_options.network) {
        // No cookies are kept at all.
        m_network->setCookieJar(nullptr);
    }
}

FeedUpdater::~FeedUpdater() = default;

// Whoever signs a release must produce exactly these bytes, so any change here invalidates
// existing signatures. UpdateFeed::parse() drops versions with control characters, so a value
// cannot add a line of its own. `sha256` is the raw digest; the hex form is made here.
QByteArray FeedUpdater::signedMessage(
    const QString& version, const QString& displayVersionString, const QByteArray& sha256)
{
    return "lectoria-update\nversion=" + version.toUtf8() + "\nshortVersionString=" + displayVersionString.toUtf8()
        + "\nsha256=" + sha256.toHex() + '\n';
}

bool FeedUpdater::isAllowedDownloadURL(const QUrl& download, const QUrl& feed)
{
    // Where the feed itself is: an HTTPS feed's downloads are HTTPS on its host and port, and the
    // loopback feed of a local test serves its own.
    const int defaultPort = feed.scheme() == u"https" ? 443 : 80;
    return isAllowedURL(download) && isAllowedURL(feed) && download.scheme() == feed.scheme()
        && download.host() == feed.host() && download.port(defaultPort) == feed.port(defaultPort);
}

bool FeedUpdater::isAllowedURL(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    if (url.scheme() != u"http")
        return false;
    const QString host = url.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

void FeedUpdater::start()
{
    // A second call would otherwise run a second schedule loop beside the first.
    if (m_started)
        return;
    m_started = true;
    runSchedule();
}

void FeedUpdater::checkForUpdates()
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    runCheck(true);
}

QCoro::Task<void> FeedUpdater::runSchedule()
{
    const QPointer<FeedUpdater> self(this);
    // Copied into the coroutine so the wait needs nothing from the updater.
    const std::chrono::seconds interval = m_options.checkInterval;
    while (self) {
        co_await self->runCheck(false);
        if (!self)
            co_return;
        // The pause starts when a check has ended, and the first check runs without one. If the
        // updater goes away meanwhile, the loop condition ends the coroutine when the timer fires.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(std::chrono::duration_cast<std::chrono::milliseconds>(interval));
        co_await timer;
    }
}

QCoro::Task<void> FeedUpdater::runCheck(bool userInitiated)
{
    const QPointer<FeedUpdater> self(this);
    // One check at a time; a background check never interrupts the user's. A user who asks while a
    // check runs is answered by that check.
    if (m_checking) {
        // Only ever raises the flag, so a background request cannot take the answer away from a
        // waiting user.
        m_userWaiting = m_userWaiting || userInitiated;
        co_return;
    }
    m_checking = true;
    m_userWaiting = userInitiated;
    std::optional<UpdateItem> found;
    std::optional<QString> failure;
    try {
        auto checking = check();
        found = co_await std::move(checking);
    } catch (const AppError& error) {
        failure = error.userFacingDescription().value_or(error.localizedDescription());
    } catch (...) {
        // Nobody awaits this task with a handler of its own, so every exception ends here and
        // becomes a failure message.
        failure = UpdateError(UpdateError::Code::feedUnavailable).localizedDescription();
    }
    // Must come before any member is touched; a cancelled check also ends here, without a signal.
    if (!self)
        co_return;
    // Both flags are reset before the signals, so a slot that calls checkForUpdates() starts a new
    // check instead of being folded into this finished one.
    m_checking = false;
    const bool answersUser = std::exchange(m_userWaiting, false);
    if (failure)
        Q_EMIT didFail(*failure, answersUser);
    else if (found)
        Q_EMIT didFindValidUpdate(*found, answersUser);
    else
        Q_EMIT didNotFindUpdate(answersUser);
}

QCoro::Task<std::optional<UpdateItem>> FeedUpdater::check()
{
    const QPointer<FeedUpdater> self(this);
    // Text that is not valid base64 decodes to an empty array, which then fails the length test
    // for the key. A bad key or feed address thus stops the check before any request is made.
    const QByteArray publicKey
        = QByteArray::fromBase64(m_options.publicKey.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!Ed25519Signature::isValidPublicKey(publicKey))
        throw UpdateError(UpdateError::Code::invalidKey);
    if (!isAllowedURL(m_options.feedURL))
        throw UpdateError(UpdateError::Code::insecureURL);

    auto fetching = fetchFeed();
    const QByteArray xml = co_await std::move(fetching);
    if (!self)
        throw CancellationError();
    const UpdateFeed feed = UpdateFeed::parse(xml, m_options.feedURL);
    const std::optional<UpdateFeed::Item> newest = feed.newestAbove(m_options.currentVersion);
    if (!newest)
        co_return std::nullopt;
    if (!isAllowedDownloadURL(newest->url, m_options.feedURL))
        throw UpdateError(UpdateError::Code::insecureURL);

    auto downloading = download(*newest);
    const QString partPath = co_await std::move(downloading);
    // The finished part file would stay behind if only the exception were thrown.
    if (!self) {
        removeFileIfPresent(partPath);
        throw CancellationError();
    }

    // The signature covers the item's versions with the download's digest: a signed download cannot
    // be offered as another version than the one it was signed for.
    bool verified = false;
    {
        // The digest is taken from the file as stored, not from the bytes as they arrived, so it
        // also covers what the disk did with them. The enclosing block closes the file before it
        // is removed or renamed below.
        QFile file(partPath);
        QCryptographicHash digest(QCryptographicHash::Sha256);
        if (file.open(QIODevice::ReadOnly) && digest.addData(&file)) {
            const QByteArray message = signedMessage(newest->version, newest->displayVersionString, digest.result());
            verified = Ed25519Signature::verify(publicKey, message, newest->signature);
        }
    }
    if (!verified) {
        removeFileIfPresent(partPath);
        throw UpdateError(UpdateError::Code::badSignature);
    }

    const QString finalPath = QDir(m_options.downloadFolder).filePath(downloadName(*newest));
    // An earlier verified download of the same name is ours to replace.
    removeFileIfPresent(finalPath);
    // QFile::rename() does not overwrite, hence the removal before it. The part file lies in the
    // same folder, and the final name appears only after verification.
    if (!QFile::rename(partPath, finalPath)) {
        removeFileIfPresent(partPath);
        throw UpdateError(UpdateError::Code::downloadFailed);
    }
    co_return UpdateItem { newest->version, newest->displayVersionString, finalPath };
}

QCoro::Task<QByteArray> FeedUpdater::fetchFeed()
{
    ReplyPointer reply(m_network->get(makeRequest(m_options.feedURL, m_options.requestTimeout)));
    reply->setReadBufferSize(downloadBufferSize);
    // Shared with the reply's handler, which may outlive this frame until the reply is deleted.
    auto body = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [raw = reply.get(), body, tooLarge] {
        *body += raw->readAll();
        // Tested as data arrives, so an oversized feed is cut off early. The abort finishes the
        // reply and so resumes the coroutine waiting below.
        if (body->size() > UpdateFeed::maximumSize) {
            *tooLarge = true;
            raw->abort();
        }
    });
    co_await qCoro(reply.get()).waitForFinished();
    *body += reply->readAll();
    // Tested before the reply's status: the abort also leaves a network error, which would
    // otherwise be reported as an unavailable feed.
    if (*tooLarge || body->size() > UpdateFeed::maximumSize)
        throw UpdateError(UpdateError::Code::invalidFeed);
    if (!succeeded(*reply))
        throw UpdateError(UpdateError::Code::feedUnavailable);
    const QByteArray result = *body;
    co_return result;
}

// `item` is a reference into the frame of check(), which stays suspended, and so alive, until this
// task ends. The returned file is complete but not yet verified.
QCoro::Task<QString> FeedUpdater::download(const UpdateFeed::Item& item)
{
    QDir().mkpath(m_options.downloadFolder);
    const QString partPath
        = QDir(m_options.downloadFolder)
              .filePath(QStringLiteral(".download-%1.part").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    auto file = std::make_shared<QFile>(partPath);
    // NewOnly refuses an existing file, so with the random name no other file is ever overwritten.
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UpdateError(UpdateError::Code::downloadFailed);

    // A declared 5,000,000 bytes is the limit itself; without a length, or with one above 1 GiB,
    // the limit is 1 GiB.
    const qint64 limit = std::min(item.length.value_or(maximumDownloadSize), maximumDownloadSize);
    ReplyPointer reply(m_network->get(makeRequest(item.url, m_options.requestTimeout)));
    // The network reads no further ahead than this: what the file has not taken yet waits in the
    // socket, not in memory, however fast the server sends.
    reply->setReadBufferSize(downloadBufferSize);
    auto written = std::make_shared<qint64>(0);
    auto failed = std::make_shared<bool>(false);
    QObject::connect(
        reply.get(), &QNetworkReply::readyRead, reply.get(), [raw = reply.get(), file, written, failed, limit] {
            const QByteArray chunk = raw->readAll();
            *written += chunk.size();
            // The size is counted before writing, so the chunk that crosses the limit does not
            // reach the disk.
            if (*written > limit || file->write(chunk) != chunk.size()) {
                *failed = true;
                raw->abort();
            }
        });
    co_await qCoro(reply.get()).waitForFinished();
    // Takes the bytes that were still buffered when the reply finished, under the same limit as
    // the handler.
    const QByteArray rest = reply->readAll();
    *written += rest.size();
    if (*written > limit || file->write(rest) != rest.size())
        *failed = true;
    // Buffered writes may fail only now, on a full disk for example, so the result counts towards
    // success.
    const bool flushed = file->flush();
    file->close();
    // The declared length, when given, is what must arrive.
    if (*failed || !flushed || !succeeded(*reply) || (item.length && *written != *item.length)) {
        removeFileIfPresent(partPath);
        throw UpdateError(UpdateError::Code::downloadFailed);
    }
    co_return partPath;
}

} // namespace lectoria
