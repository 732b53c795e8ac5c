/*
 * Checks that network errors and errno values turn into fixed numeric codes, and that the error
 * objects report the domain and code they were built with. Each function ending in _data fills a
 * table, and QTest runs the test of the same name once for every row. QFETCH finds a column by its
 * name and type, so both must match the addColumn call.
 */
#include "base/FileError.h"
#include "base/URLError.h"

#include <QTest>

#include <cerrno>

using namespace lectoria;

class ErrorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void networkCodes_data();
    void networkCodes();
    void fileCodes_data();
    void fileCodes();
    void errorCarriesDomainAndCode();
};

void ErrorsTest::networkCodes_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << -1003;
    QTest::newRow("connection refused") << int(QNetworkReply::ConnectionRefusedError) << -1004;
    QTest::newRow("remote closed") << int(QNetworkReply::RemoteHostClosedError) << -1005;
    QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << -1001;
    QTest::newRow("cancelled") << int(QNetworkReply::OperationCanceledError) << -999;
    QTest::newRow("TLS handshake") << int(QNetworkReply::SslHandshakeFailedError) << -1202;
    // This row and the next share -1009: several network errors may map to one code, so a code
    // cannot be turned back into its error.
    QTest::newRow("network down") << int(QNetworkReply::UnknownNetworkError) << -1009;
    QTest::newRow("temporary failure") << int(QNetworkReply::TemporaryNetworkFailureError) << -1009;
    QTest::newRow("insecure redirect") << int(QNetworkReply::InsecureRedirectError) << -1200;
}

void ErrorsTest::networkCodes()
{
    QFETCH(int, error);
    QFETCH(int, code);
    // The enum value travels through the table as an int and is cast back here.
    QCOMPARE(URLError::codeFor(QNetworkReply::NetworkError(error)), code);
    const URLError made(code);
    QCOMPARE(made.domain(), URLError::domainName);
    QCOMPARE(made.code(), code);
}

void ErrorsTest::fileCodes_data()
{
    QTest::addColumn<int>("errnoValue");
    // Chooses the family of codes: EACCES gives 257 when reading but 513 when writing.
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("code");
    QTest::newRow("read: no permission") << EACCES << false << 257;
    QTest::newRow("read: no such file") << ENOENT << false << 260;
    // EIO stands for an errno without a code of its own, which falls back to 256 for reads and 512
    // for writes.
    QTest::newRow("read: other") << EIO << false << 256;
    QTest::newRow("write: no permission") << EACCES << true << 513;
    QTest::newRow("write: read-only file system") << EROFS << true << 513;
    QTest::newRow("write: out of space") << ENOSPC << true << 640;
    QTest::newRow("write: other") << EIO << true << 512;
}

void ErrorsTest::fileCodes()
{
    QFETCH(int, errnoValue);
    QFETCH(bool, write);
    QFETCH(int, code);
    const auto access = write ? FileError::Access::write : FileError::Access::read;
    QCOMPARE(FileError::codeForErrno(errnoValue, access), code);
    const FileError error = FileError::fromErrno(errnoValue, access, QStringLiteral("/home/someone/notes.txt"));
    QCOMPARE(error.domain(), FileError::domainName);
    QCOMPARE(error.code(), code);
    // The sentence names the file, not the folders it lies in.
    QVERIFY2(error.localizedDescription().startsWith(QStringLiteral("The file “notes.txt” couldn’t be ")),
        qPrintable(error.localizedDescription()));
}

void ErrorsTest::errorCarriesDomainAndCode()
{
    try {
        throw AppError(QStringLiteral("Test"), 7, QStringLiteral("detail"), QStringLiteral("For the user."));
    } catch (const AppError& error) {
        QCOMPARE(error.userFacingDescription(), std::optional<QString>(QStringLiteral("For the user.")));
        // The text for logs joins domain and code with a space, apart from the sentence meant for
        // the user.
        QVERIFY(QByteArray(error.what()).contains("Test 7"));
    }
}

QTEST_GUILESS_MAIN(ErrorsTest)
#include "tst_errors.moc"
