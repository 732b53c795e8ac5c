/*
 * Tests the update path from feed to verified file: version order, which URLs may be fetched, the
 * text a signature covers, feed parsing, and whole checks against local HTTP servers. A whole
 * check makes a key, serves a feed whose items are signed with it, runs FeedUpdater on a temporary
 * folder and then looks at the result, the files left and the number of requests. Server handlers
 * capture local variables by reference, so those must outlive the requests. StreamingServer runs
 * on its own thread, because one test blocks the GUI thread while data is being sent.
 */
#include "platform/update/Ed25519Signature.h"
#include "platform/update/FeedUpdater.h"
#include "platform/update/UpdateError.h"
#include "platform/update/UpdateFeed.h"

#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lectoria;
using test::ScriptedHTTPServer;

namespace {

// A signing key made for the test.
class SigningKey {
public:
    // Generating the key allocates it into m_key, which has to be null beforehand. The context is
    // needed only for this step, while the key itself lives until the destructor frees it.
    SigningKey()
    {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &m_key);
        EVP_PKEY_CTX_free(context);
    }
    ~SigningKey() { EVP_PKEY_free(m_key); }

    QByteArray publicKey() const
    {
        // A raw Ed25519 public key is 32 bytes long. The length goes in as the room available and
        // comes back as the bytes written.
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(m_key, reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }

    QByteArray sign(const QByteArray& message) const
    {
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest argument stays null because Ed25519 does its own hashing. For the same reason
        // the message is signed in one call rather than fed in pieces. The signature takes 64
        // bytes.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
            reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()));
        EVP_MD_CTX_free(context);
        return signature;
    }

    // The signature of a feed item: its versions with the download's digest.
    QByteArray signItem(const QByteArray& version, const QByteArray& shortVersion, const QByteArray& download) const
    {
        // Without a shown version the version stands in for it, so signItem("2.0", {}, archive)
        // signs "2.0" on both version lines. This matches a feed item that has no
        // shortVersionString.
        return sign(FeedUpdater::signedMessage(QString::fromUtf8(version),
            QString::fromUtf8(shortVersion.isEmpty() ? version : shortVersion),
            QCryptographicHash::hash(download, QCryptographicHash::Sha256)));
    }

private:
    EVP_PKEY* m_key = nullptr;
};

// Puts each enclosure into an item of its own, in the order given. The text goes in unescaped,
// which lets a test place character references or incomplete enclosures in the feed.
QByteArray feed(const QList<QByteArray>& enclosures)
{
    QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:lectoria="urn:lectoria:update"><channel><title>Lectoria</title>)";
    for (const QByteArray& enclosure : enclosures)
        xml += "<item><title>Update</title>" + enclosure + "</item>";
    return xml + "</channel></rss>";
}

// A relative path is resolved against the feed's URL by the parser. An empty short version and a
// missing length leave their attributes out altogether, which is different from writing them
// empty.
QByteArray enclosure(const QByteArray& version, const QByteArray& path, const QByteArray& signature,
    std::optional<qint64> length, const QByteArray& shortVersion = QByteArray())
{
    QByteArray text = "<enclosure url=\"" + path + "\" lectoria:version=\"" + version + "\" lectoria:edSignature=\""
        + signature.toBase64() + "\"";
    if (!shortVersion.isEmpty())
        text += " lectoria:shortVersionString=\"" + shortVersion + "\"";
    if (length)
        text += " length=\"" + QByteArray::number(*length) + "\"";
    return text + " type=\"application/octet-stream\"/>";
}

// Serves the feed, and a download with no length as fast as the other end takes it, on a thread of its
// own: it goes on sending while the client's GUI thread is busy, and counts what the other end has taken.
class StreamingServer {
public:
    StreamingServer(QByteArray feed, QByteArray download)
        : m_feed(std::move(feed))
        , m_download(std::move(download))
    {
        // The address below leaves the port at 0, so the system picks a free one and getsockname
        // reads it back. Listening on loopback keeps the server reachable from this machine only.
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Comes last, when the socket is listening and the port is known, since serve() uses the
        // members from its first step.
        m_thread = std::thread([this] { serve(); });
    }
    ~StreamingServer()
    {
        // The order matters: the flag stops a send loop between chunks, shutting the listener down
        // wakes a blocked accept4, and the descriptor is closed only after the join, when the
        // thread can no longer use it.
        m_stopping = true;
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
    }

    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path)); }
    // Read on the GUI thread while the server thread is still adding to it, hence the atomic
    // counter.
    qint64 downloadSent() const { return m_sent; }

private:
    // Handles one connection at a time. That is enough here, because the feed's connection is
    // finished before the download is asked for.
    void serve()
    {
        while (!m_stopping) {
            // Shutting down the listener makes this fail, which is the normal way for the thread
            // to end.
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            QByteArray request;
            char buffer[4096];
            // Reads up to the blank line that ends the request headers, or until the client closes
            // or an error occurs. The headers may arrive in several pieces, so the whole request
            // collected so far is searched each time.
            for (ssize_t got; !request.contains("\r\n\r\n") && (got = ::read(connection, buffer, sizeof buffer)) > 0;)
                request.append(buffer, got);
            if (request.startsWith("GET /appcast.xml ")) {
                sendAll(connection,
                    "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + QByteArray::number(m_feed.size())
                        + "\r\n\r\n" + m_feed,
                    nullptr);
            } else {
                // A small send buffer, so that what is counted is what the other end's socket took.
                const int size = 64 * 1024;
                ::setsockopt(connection, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
                // With no Content-Length, the closing of the connection marks the end of the body.
                // The headers are sent without a counter, so downloadSent() covers the archive's
                // bytes alone.
                sendAll(connection, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", nullptr);
                sendAll(connection, m_download, &m_sent);
            }
            ::close(connection);
        }
    }
    // Sends at most 64 KiB at a time, so that stopping is noticed between chunks and the counter
    // advances steadily. A send may take fewer bytes than offered, and the offset moves on by what
    // was really taken.
    void sendAll(int connection, const QByteArray& bytes, std::atomic<qint64>* counter)
    {
        for (qsizetype offset = 0; offset < bytes.size() && !m_stopping;) {
            // MSG_NOSIGNAL turns a connection closed by the other end into an error result.
            // Without it the signal would end the whole test process.
            const ssize_t done = ::send(connection, bytes.constData() + offset,
                size_t(std::min<qsizetype>(bytes.size() - offset, 64 * 1024)), MSG_NOSIGNAL);
            if (done <= 0)
                return;
            offset += done;
            if (counter)
                *counter += done;
        }
    }

    QByteArray m_feed;
    QByteArray m_download;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping = false;
    std::atomic<qint64> m_sent = 0;
    std::thread m_thread;
};

} // namespace

class FeedUpdaterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compareVersions_data();
    void compareVersions();
    void allowedURLs_data();
    void allowedURLs();
    void allowedDownloadURLs_data();
    void allowedDownloadURLs();
    void signedMessageNamesTheVersions();
    void feedParsing();
    void feedWithEntitiesIsRefused();
    void newerVersionIsDownloadedAndVerified();
    void sameVersionIsNoUpdate();
    void badSignatureIsRefusedAndTheDownloadDeleted_data();
    void badSignatureIsRefusedAndTheDownloadDeleted();
    void downloadLongerThanDeclaredIsRefused();
    void downloadWithoutALengthIsReadThroughABoundedBuffer();
    void downloadFromElsewhereIsRefused_data();
    void downloadFromElsewhereIsRefused();
    void signalsTellWhoAsked();
    void userAskingDuringABackgroundCheckIsAnswered();

private:
    // Sets 1.2.0 as the running version, so feed items above it count as updates. The key is
    // handed over as base64 text, not as raw bytes.
    FeedUpdater::Options options(const ScriptedHTTPServer& server, const SigningKey& key, const QString& folder) const
    {
        FeedUpdater::Options options;
        options.feedURL = server.url(QStringLiteral("appcast.xml"));
        options.publicKey = QString::fromLatin1(key.publicKey().toBase64());
        options.currentVersion = QStringLiteral("1.2.0");
        options.downloadFolder = folder;
        return options;
    }
};

void FeedUpdaterTest::compareVersions_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("expected");
    QTest::newRow("equal") << "1.2.0"
                           << "1.2.0" << 0;
    QTest::newRow("missing part is 0") << "1.2"
                                       << "1.2.0" << 0;
    QTest::newRow("numbers, not text") << "1.10"
                                       << "1.9" << 1;
    QTest::newRow("older") << "0.9.9"
                           << "1.0" << -1;
    QTest::newRow("longer is newer") << "1.2.0.1"
                                     << "1.2" << 1;
}

void FeedUpdaterTest::compareVersions()
{
    QFETCH(QString, left);
    QFETCH(QString, right);
    QFETCH(int, expected);
    QCOMPARE(UpdateFeed::compareVersions(left, right), expected);
    // Swapping the sides must negate the answer. Each row therefore covers both directions, and
    // the result has to be exactly -1, 0 or 1.
    QCOMPARE(UpdateFeed::compareVersions(right, left), -expected);
}

void FeedUpdaterTest::allowedURLs_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://updates.example.org/appcast.xml" << true;
    // Plain http is accepted for loopback addresses only, which is also what lets the tests here
    // use local servers.
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/appcast.xml" << true;
    QTest::newRow("http localhost") << "http://localhost/appcast.xml" << true;
    QTest::newRow("http IPv6 loopback") << "http://[::1]/appcast.xml" << true;
    QTest::newRow("http elsewhere") << "http://updates.example.org/appcast.xml" << false;
    QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
    QTest::newRow("ftp") << "ftp://updates.example.org/appcast.xml" << false;
}

void FeedUpdaterTest::allowedURLs()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(FeedUpdater::isAllowedURL(QUrl(url)), allowed);
}

void FeedUpdaterTest::allowedDownloadURLs_data()
{
    QTest::addColumn<QString>("feed");
    QTest::addColumn<QString>("download");
    QTest::addColumn<bool>("allowed");
    // A download must match the feed in scheme, host and port together. The rows below mostly
    // change one of these at a time.
    const QString feed = QStringLiteral("https://updates.example.org/appcast.xml");
    QTest::newRow("https, the feed's host") << feed << "https://updates.example.org/files/Lectoria-2.0.tar.gz" << true;
    QTest::newRow("host in capitals") << feed << "https://UPDATES.example.org/Lectoria-2.0.tar.gz" << true;
    QTest::newRow("plain http on the feed's host") << feed << "http://updates.example.org/Lectoria-2.0.tar.gz" << false;
    QTest::newRow("another host") << feed << "https://cdn.example.net/Lectoria-2.0.tar.gz" << false;
    QTest::newRow("a subdomain") << feed << "https://evil.updates.example.org/Lectoria-2.0.tar.gz" << false;
    QTest::newRow("another port") << feed << "https://updates.example.org:8443/Lectoria-2.0.tar.gz" << false;
    // Port 443 is the default for https, so naming it leaves the origin the same. A comparison of
    // the URLs' text would wrongly refuse this row.
    QTest::newRow("the default port named") << feed << "https://updates.example.org:443/Lectoria-2.0.tar.gz" << true;
    // Loopback is allowed for a feed over plain http, but that exception does not let an https
    // feed send the download there.
    QTest::newRow("http to a local port") << feed << "http://127.0.0.1:8080/Lectoria-2.0.tar.gz" << false;
    QTest::newRow("a loopback feed's own origin") << "http://127.0.0.1:8080/appcast.xml"
                                                  << "http://127.0.0.1:8080/Lectoria-2.0.tar.gz" << true;
    QTest::newRow("a loopback feed, another local port") << "http://127.0.0.1:8080/appcast.xml"
                                                         << "http://127.0.0.1:9090/Lectoria-2.0.tar.gz" << false;
    // The same origin is not enough: the feed's own URL has to pass isAllowedURL's rule as well.
    QTest::newRow("a feed that is not allowed itself") << "http://updates.example.org/appcast.xml"
                                                       << "http://updates.example.org/Lectoria-2.0.tar.gz" << false;
}

void FeedUpdaterTest::allowedDownloadURLs()
{
    QFETCH(QString, feed);
    QFETCH(QString, download);
    QFETCH(bool, allowed);
    // The download comes first and the feed second, the reverse of the columns' order.
    QCOMPARE(FeedUpdater::isAllowedDownloadURL(QUrl(download), QUrl(feed)), allowed);
}

void FeedUpdaterTest::signedMessageNamesTheVersions()
{
    const QByteArray digest = QCryptographicHash::hash("archive", QCryptographicHash::Sha256);
    // Signatures cover exactly this text, with each field on a line of its own and the digest in
    // hex. Any change to the layout, even to the last line break, makes signatures over the former
    // text fail.
    QCOMPARE(FeedUpdater::signedMessage(QStringLiteral("1.3.0"), QStringLiteral("1.3"), digest),
        "lectoria-update\nversion=1.3.0\nshortVersionString=1.3\nsha256=" + digest.toHex() + "\n");
    // A version cannot pass for another: no line of one can be made to look like the next.
    const QByteArray feedWithSmuggledLine = feed({ "<enclosure url=\"a.tar.gz\" lectoria:version=\"9.0&#10;sha256=00\" "
                                                   "lectoria:edSignature=\"c2ln\"/>",
        "<enclosure url=\"b.tar.gz\" lectoria:version=\"2.0\" lectoria:shortVersionString=\"2.0&#13;x\" "
        "lectoria:edSignature=\"c2ln\"/>",
        "<enclosure url=\"c.tar.gz\" lectoria:version=\"" + QByteArray(65, '1')
            + "\" lectoria:edSignature=\"c2ln\"/>" });
    // The items are dropped without an exception: the first has a line feed in its version, the
    // second a carriage return in its shown version, and the third a version of 65 characters.
    QCOMPARE(UpdateFeed::parse(feedWithSmuggledLine, QUrl(QStringLiteral("https://a.example/"))).items.size(), 0);
}

void FeedUpdaterTest::feedParsing()
{
    // Filler of the right size. Parsing has no key and checks no signature, so it only has to come
    // back unchanged from base64.
    const QByteArray signature(64, 's');
    const UpdateFeed parsed = UpdateFeed::parse(
        feed({ enclosure("1.3.0", "files/Lectoria-1.3.0.tar.gz", signature, 10, "1.3"),
            enclosure("1.10.0", "https://cdn.example.org/Lectoria-1.10.tar.gz", signature, std::nullopt),
            // skipped: no signature, no version
            "<enclosure url=\"x\" lectoria:version=\"9.0\"/>",
            "<enclosure url=\"y\" lectoria:edSignature=\"c2ln\"/>" }),
        QUrl(QStringLiteral("https://updates.example.org/feeds/appcast.xml")));
    // Incomplete items are skipped one by one and do not make the feed fail. The item on another
    // host is kept, because the origin rule is not applied while parsing.
    QCOMPARE(parsed.items.size(), 2);
    // The relative path replaces the feed's file name, so it lands below /feeds/.
    QCOMPARE(
        parsed.items[0].url, QUrl(QStringLiteral("https://updates.example.org/feeds/files/Lectoria-1.3.0.tar.gz")));
    QCOMPARE(parsed.items[0].displayVersionString, QStringLiteral("1.3"));
    QCOMPARE(parsed.items[0].length, std::optional<qint64>(10));
    QCOMPARE(parsed.items[1].displayVersionString, QStringLiteral("1.10.0"));
    QCOMPARE(parsed.items[1].signature, signature);
    // Items compare by number, so 1.10.0 is above 1.3.0 although text order would put it below.
    QCOMPARE(parsed.newestAbove(QStringLiteral("1.2"))->version, QStringLiteral("1.10.0"));
    // 1.10 equals 1.10.0 because a missing part counts as 0, so nothing is newer.
    QCOMPARE(parsed.newestAbove(QStringLiteral("1.10")), std::nullopt);
}

void FeedUpdaterTest::feedWithEntitiesIsRefused()
{
    const QByteArray withEntity = R"(<?xml version="1.0"?>
<!DOCTYPE rss [<!ENTITY big "aaaaaaaaaaaaaaaaaaaa">]>
<rss version="2.0"><channel><title>&big;</title></channel></rss>)";
    // Three ways for a feed to be refused as a whole: a declared entity, a document that breaks
    // off, and a root element other than rss. Unlike an incomplete item, each of these throws.
    QVERIFY_THROWS_EXCEPTION(UpdateError, UpdateFeed::parse(withEntity, QUrl(QStringLiteral("https://a.example/"))));
    QVERIFY_THROWS_EXCEPTION(
        UpdateError, UpdateFeed::parse("<rss><channel>", QUrl(QStringLiteral("https://a.example/"))));
    QVERIFY_THROWS_EXCEPTION(
        UpdateError, UpdateFeed::parse("<html></html>", QUrl(QStringLiteral("https://a.example/"))));
}

void FeedUpdaterTest::newerVersionIsDownloadedAndVerified()
{
    SigningKey key;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    const QByteArray archive = QByteArray("Lectoria 1.3 archive ").repeated(1000);
    server.setHandler([&](const ScriptedHTTPServer::Request& request) {
        ScriptedHTTPServer::Response response;
        // Both items are newer than 1.2.0, so the check has to pick the newest rather than the
        // first. Other paths get a 404.
        if (request.path == "/appcast.xml")
            response.body = feed({ enclosure("1.2.5", "old.tar.gz", key.signItem("1.2.5", {}, "old"), 3),
                enclosure(
                    "1.3.0", "Lectoria-1.3.0.tar.gz", key.signItem("1.3.0", "1.3", archive), archive.size(), "1.3") });
        else if (request.path == "/Lectoria-1.3.0.tar.gz")
            response.body = archive;
        else
            response.status = 404;
        return response;
    });

    FeedUpdater updater(options(server, key, folder.path()));
    const std::optional<UpdateItem> found = test::run(updater.check());
    QVERIFY(found);
    QCOMPARE(found->version, QStringLiteral("1.3.0"));
    QCOMPARE(found->displayVersionString, QStringLiteral("1.3"));
    // The saved file takes its name from the last part of the download's URL.
    QCOMPARE(found->filePath, QDir(folder.path()).filePath(QStringLiteral("Lectoria-1.3.0.tar.gz")));
    QFile file(found->filePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), archive);
    // Only the verified download is left; the older item was never fetched.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "Lectoria-1.3.0.tar.gz" });
    // One request for the feed and one for the 1.3.0 archive.
    QCOMPARE(server.requestCount(), 2);
}

void FeedUpdaterTest::sameVersionIsNoUpdate()
{
    SigningKey key;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    server.setHandler([&](const ScriptedHTTPServer::Request&) {
        ScriptedHTTPServer::Response response;
        // One item equals the running version and the other is older. Their signatures do not
        // cover a proper item message, which makes no difference, since nothing is downloaded to
        // be verified.
        response.body = feed({ enclosure("1.2.0", "Lectoria-1.2.0.tar.gz", key.sign("x"), 1),
            enclosure("1.1", "Lectoria-1.1.tar.gz", key.sign("y"), 1) });
        return response;
    });
    FeedUpdater updater(options(server, key, folder.path()));
    QCOMPARE(test::run(updater.check()), std::nullopt);
    // The handler answers every path with the feed, so an attempted download would show up as a
    // second request.
    QCOMPARE(server.requestCount(), 1);
    QVERIFY(QDir(folder.path()).isEmpty());
}

void FeedUpdaterTest::badSignatureIsRefusedAndTheDownloadDeleted_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("signed by another key") << 0;
    QTest::newRow("signature of other bytes") << 1;
    QTest::newRow("signature cut short") << 2;
    // An old signed build offered as a newer one.
    QTest::newRow("signed for another version") << 3;
    QTest::newRow("signed for another shown version") << 4;
    // The old form: the download's bytes alone.
    QTest::newRow("signature of the download alone") << 5;
}

void FeedUpdaterTest::badSignatureIsRefusedAndTheDownloadDeleted()
{
    QFETCH(int, kind);
    SigningKey key;
    SigningKey otherKey;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    const QByteArray archive = QByteArray("tampered archive ").repeated(500);
    QByteArray signature;
    // The feed offers version 2.0 without a shown version, so a valid signature names 2.0 on both
    // version lines along with this archive's digest. Each case departs from that in one respect.
    switch (kind) {
    case 0:
        signature = otherKey.signItem("2.0", {}, archive);
        break;
    case 1:
        signature = key.signItem("2.0", {}, archive + "!");
        break;
    case 2:
        // Keeps 40 of the 64 bytes. The item still gets through parsing, and the refusal comes
        // from the verification.
        signature = key.signItem("2.0", {}, archive).left(40);
        break;
    case 3:
        signature = key.signItem("1.1.0", {}, archive);
        break;
    case 4:
        // Here the version and the digest are right, but the signed shown version is 1.1 while the
        // feed's item shows 2.0.
        signature = key.signItem("2.0", "1.1", archive);
        break;
    case 5:
        signature = key.sign(archive);
        break;
    }
    server.setHandler([&](const ScriptedHTTPServer::Request& request) {
        ScriptedHTTPServer::Response response;
        if (request.path == "/appcast.xml")
            response.body = feed({ enclosure("2.0", "Lectoria-2.0.tar.gz", signature, archive.size()) });
        else
            response.body = archive;
        return response;
    });
    FeedUpdater updater(options(server, key, folder.path()));
    // Caught by hand instead of with the exception macro, because the code matters: a network or
    // length error must not pass for a refused signature.
    try {
        test::run(updater.check());
        QFAIL("a bad signature was accepted");
    } catch (const UpdateError& error) {
        QCOMPARE(error.updateCode(), UpdateError::Code::badSignature);
    }
    // The signed message contains the archive's digest, so the archive has to be fetched before
    // the signature can be judged.
    QCOMPARE(server.requestCount(), 2);
    // Hidden and system entries are listed too, so that a partial download left under a dot name
    // would be noticed.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void FeedUpdaterTest::downloadLongerThanDeclaredIsRefused()
{
    SigningKey key;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    // The archive has 4096 bytes while the feed declares 100. The signature is valid for the full
    // archive, which leaves the length as the reason to refuse it.
    const QByteArray archive = QByteArray(4096, 'a');
    server.setHandler([&](const ScriptedHTTPServer::Request& request) {
        ScriptedHTTPServer::Response response;
        response.body = request.path == "/appcast.xml"
            ? feed({ enclosure("2.0", "Lectoria-2.0.tar.gz", key.signItem("2.0", {}, archive), 100) })
            : archive;
        return response;
    });
    FeedUpdater updater(options(server, key, folder.path()));
    QVERIFY_THROWS_EXCEPTION(UpdateError, test::run(updater.check()));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// A download without a length from a server faster than the application: while the GUI thread is
// busy, the network reads no further ahead than its buffer, so the rest waits at the server instead of
// in memory; the download then completes and is verified.
void FeedUpdaterTest::downloadWithoutALengthIsReadThroughABoundedBuffer()
{
    SigningKey key;
    QTemporaryDir folder;
    // The text is 21 bytes long, so this gives 4,793,490 copies or 100,663,290 bytes, just under
    // 96 MiB. It has to be well above the limit checked below, or the test could not tell a
    // bounded buffer from an unbounded one.
    const QByteArray archive = QByteArray("Lectoria 1.3 archive ").repeated(96 * 1024 * 1024 / 21);
    StreamingServer server(
        feed({ enclosure("1.3.0", "Lectoria-1.3.0.tar.gz", key.signItem("1.3.0", {}, archive), std::nullopt) }),
        archive);
    FeedUpdater::Options options;
    options.feedURL = server.url(QStringLiteral("appcast.xml"));
    options.publicKey = QString::fromLatin1(key.publicKey().toBase64());
    options.currentVersion = QStringLiteral("1.2.0");
    options.downloadFolder = folder.path();
    FeedUpdater updater(options);

    // Once the download has begun, the GUI thread is held for three seconds.
    qint64 sentWhileBusy = -1;
    QTimer watch;
    // Runs on the GUI thread from within the event loop that the check uses. The first tick after
    // some of the download was sent does the waiting. From then on sentWhileBusy is no longer
    // negative and later ticks return at once.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (sentWhileBusy >= 0 || server.downloadSent() == 0)
            return;
        // Blocking the event loop keeps the application from taking data out of the reply, so what
        // the server manages to send meanwhile is what the buffers in between can hold.
        QThread::msleep(3000);
        sentWhileBusy = server.downloadSent();
    });
    // Started before the check, since test::run returns only when the check is over.
    watch.start(1);
    const std::optional<UpdateItem> found = test::run(updater.check());
    QVERIFY(found);
    // Shows that the pause really took place. The initial -1 would otherwise satisfy the upper
    // limit.
    QVERIFY(sentWhileBusy > 0);
    // The buffer and what the sockets hold on the way; an unbounded reply takes nearly all of it.
    QVERIFY2(sentWhileBusy < 32 * 1024 * 1024, qPrintable(QString::number(sentWhileBusy)));
    // Holding the thread must only delay the download, not cut it short.
    QCOMPARE(QFileInfo(found->filePath).size(), archive.size());
}

void FeedUpdaterTest::downloadFromElsewhereIsRefused_data()
{
    QTest::addColumn<bool>("sameHostOtherPort");
    QTest::newRow("another local server") << true;
    QTest::newRow("another host") << false;
}

// A feed that points the download anywhere but its own origin gets nothing fetched from there, even
// with a valid signature.
void FeedUpdaterTest::downloadFromElsewhereIsRefused()
{
    QFETCH(bool, sameHostOtherPort);
    SigningKey key;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    ScriptedHTTPServer elsewhere;
    const QByteArray archive = QByteArray("Lectoria 2.0 ").repeated(100);
    elsewhere.setHandler([&](const ScriptedHTTPServer::Request&) {
        ScriptedHTTPServer::Response response;
        response.body = archive;
        return response;
    });
    // The first case points to the second server's port. The other keeps the feed server's port
    // but names the host localhost, so hosts have to be compared as written and not by the address
    // they resolve to.
    const QByteArray url = sameHostOtherPort
        ? elsewhere.url(QStringLiteral("Lectoria-2.0.tar.gz")).toEncoded()
        : QByteArray("http://localhost:%1/Lectoria-2.0.tar.gz").replace("%1", QByteArray::number(server.port()));
    server.setHandler([&](const ScriptedHTTPServer::Request&) {
        ScriptedHTTPServer::Response response;
        response.body = feed({ enclosure("2.0", url, key.signItem("2.0", {}, archive), archive.size()) });
        return response;
    });
    FeedUpdater updater(options(server, key, folder.path()));
    try {
        test::run(updater.check());
        QFAIL("a download from elsewhere was accepted");
    } catch (const UpdateError& error) {
        QCOMPARE(error.updateCode(), UpdateError::Code::insecureURL);
    }
    // Each case has its own counter: a fetch in the first would reach the second server, while one
    // in the localhost case would reach the feed's server and raise its count to 2.
    QCOMPARE(elsewhere.requestCount(), 0);
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

void FeedUpdaterTest::signalsTellWhoAsked()
{
    SigningKey key;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    server.setHandler([&](const ScriptedHTTPServer::Request&) {
        ScriptedHTTPServer::Response response;
        response.body = feed({});
        return response;
    });
    FeedUpdater updater(options(server, key, folder.path()));
    // The spies are connected before start(), so no outcome can be missed. The signal's argument
    // tells whether the user asked.
    QSignalSpy notFound(&updater, &Updater::didNotFindUpdate);
    QSignalSpy failed(&updater, &Updater::didFail);
    updater.start();
    // The background check has to finish first. A request made while it runs would join it instead
    // of starting a second check.
    QTRY_COMPARE(notFound.size(), 1);
    QCOMPARE(notFound.first().first().toBool(), false);
    updater.checkForUpdates();
    QTRY_COMPARE(notFound.size(), 2);
    QCOMPARE(notFound.last().first().toBool(), true);

    // From here on the feed request itself fails with status 500, which must be reported as a
    // failure and not as "no update".
    server.setHandler([](const ScriptedHTTPServer::Request&) { return ScriptedHTTPServer::Response::json(500, "{}"); });
    updater.checkForUpdates();
    QTRY_COMPARE(failed.size(), 1);
    // The failure signal carries the text for the user first and the flag for who asked second.
    QCOMPARE(failed.first().at(0).toString(), UpdateError(UpdateError::Code::feedUnavailable).localizedDescription());
    QCOMPARE(failed.first().at(1).toBool(), true);
}

// "Check for Updates…" while the background check waits for the feed: that check's outcome answers
// the user, and no second check starts.
void FeedUpdaterTest::userAskingDuringABackgroundCheckIsAnswered()
{
    SigningKey key;
    QTemporaryDir folder;
    ScriptedHTTPServer server;
    server.setHandler([&](const ScriptedHTTPServer::Request&) {
        ScriptedHTTPServer::Response response;
        response.body = feed({});
        // The server keeps the answer back until release(), which holds the check open at a known
        // point.
        response.hold = true;
        return response;
    });
    FeedUpdater updater(options(server, key, folder.path()));
    QSignalSpy notFound(&updater, &Updater::didNotFindUpdate);
    updater.start();
    // Waits until the background request has reached the server. Only then is it certain that the
    // user's request falls into a running check.
    QTRY_COMPARE(server.heldCount(), 1);
    updater.checkForUpdates();
    server.release();
    QTRY_COMPARE(notFound.size(), 1);
    // The check began in the background, yet its outcome is reported as asked for by the user.
    QCOMPARE(notFound.first().first().toBool(), true);
    QCOMPARE(server.requestCount(), 1);
}

QTEST_GUILESS_MAIN(FeedUpdaterTest)
#include "tst_feedupdater.moc"
