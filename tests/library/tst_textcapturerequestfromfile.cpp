/*
 * Writes a small file into a temporary folder and checks, field by field, the request built from
 * its URL, then checks that a file that does not exist is reported as a FileError.
 */
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "library/TextCaptureRequestFromFile.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

class TextCaptureRequestFromFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void requestFromFile();

private:
    // A file of the temporary folder holding `bytes`.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        writeFileAtomically(path, bytes);
        return path;
    }

    QTemporaryDir m_folder;
};

void TextCaptureRequestFromFileTest::requestFromFile()
{
    const QString path = write("Chapter.v2.TXT", "Some text");
    const QDateTime before = QDateTime::currentDateTime();
    const TextCaptureRequest request = textCaptureRequestFromFile(QUrl::fromLocalFile(path));
    QCOMPARE(request.source, TextCaptureRequest::Source::droppedFile);
    // Just the last suffix is dropped, whatever its case: "Chapter.v2.TXT" gives "Chapter.v2".
    QCOMPARE(request.title, QStringLiteral("Chapter.v2"));
    QCOMPARE(request.url, QUrl::fromLocalFile(path));
    QCOMPARE(request.text, QStringLiteral("Some text"));
    // One second of slack allows for a stored time that is coarser than the clock read before the
    // call.
    QVERIFY(request.createdAt >= before.addSecs(-1));
    QVERIFY(!request.sourceAppBundleID);

    try {
        textCaptureRequestFromFile(QUrl::fromLocalFile(m_folder.filePath("missing.txt")));
        // Reached when nothing was thrown; QFAIL records the failure and returns from the test.
        QFAIL("a missing file must fail");
    } catch (const FileError& error) {
        QCOMPARE(error.code(), int(FileError::readNoSuchFile));
    }
}

QTEST_MAIN(TextCaptureRequestFromFileTest)
#include "tst_textcapturerequestfromfile.moc"
