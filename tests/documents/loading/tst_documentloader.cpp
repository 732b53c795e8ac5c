#include "base/AtomicFile.h"
#include "documents/loading/DocumentLoader.h"
#include "documents/text/DocumentCaptureError.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using namespace lectoria;

class DocumentLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void kindOf_data();
    void kindOf();
    void readText_data();
    void readText();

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

void DocumentLoaderTest::kindOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<DocumentLoader::Kind>("kind");
    QTest::newRow("PDF, two dots in the name") << "/books/Report.final.pdf" << DocumentLoader::Kind::pdf;
    QTest::newRow("PDF in capitals") << "/books/SCAN.PDF" << DocumentLoader::Kind::pdf;
    QTest::newRow("docx in capitals") << "/books/Letter.DOCX" << DocumentLoader::Kind::paged;
    QTest::newRow("doc") << "/books/old.doc" << DocumentLoader::Kind::paged;
    QTest::newRow("odt") << "/books/notes.odt" << DocumentLoader::Kind::paged;
    QTest::newRow("epub") << "/books/novel.epub" << DocumentLoader::Kind::paged;
    QTest::newRow("Markdown") << "/books/read me.md" << DocumentLoader::Kind::text;
    QTest::newRow("RTF") << "/books/letter.rtf" << DocumentLoader::Kind::text;
    QTest::newRow("no extension") << "/books/README" << DocumentLoader::Kind::text;
    QTest::newRow("pdf as a folder name only") << "/books.pdf/notes" << DocumentLoader::Kind::text;
}

void DocumentLoaderTest::kindOf()
{
    QFETCH(QString, path);
    QFETCH(DocumentLoader::Kind, kind);
    QCOMPARE(DocumentLoader::kindOf(path), kind);
}

void DocumentLoaderTest::readText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected"); // or the error's text
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xDE", 33);
    const QByteArray utf16 = QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(u"Hello there");
    QTest::newRow("UTF-16 text file") << "notes.txt" << utf16 << "Hello there";
    QTest::newRow("Markdown as plain text") << "read me.md" << QByteArray("# Title\n\n*Body*") << "# Title\n\n*Body*";
    QTest::newRow("no extension, text inside") << "README" << QByteArray("Plain words.") << "Plain words.";
    QTest::newRow("no extension, binary inside")
        << "blob" << png + QByteArray(64, '\0') << "Lectoria cannot read .unknown files yet.";
    QTest::newRow("upper-case foreign extension") << "picture.PNG" << png << "Lectoria cannot read .png files yet.";
    QTest::newRow("undecodable text") << "broken.txt" << QByteArray("\xEF\xBB\xBF\xFF\xFE\xFD")
                                      << "The document text encoding is not supported.";
    QTest::newRow("RTF by extension") << "letter.rtf" << QByteArray("{\\rtf1\\ansi Dear\\par friend}")
                                      << "Dear\n\nfriend";
    QTest::newRow("HTML by extension") << "page.html" << QByteArray("<p>One</p><p>Two</p>") << "One\n\nTwo";
}

void DocumentLoaderTest::readText()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    const QString path = write(name, bytes);
    try {
        QCOMPARE(DocumentLoader::readText(path), expected);
    } catch (const DocumentCaptureError& error) {
        QCOMPARE(error.localizedDescription(), expected);
        QCOMPARE(error.userFacingDescription().value_or(QString()), expected);
    }
}

QTEST_MAIN(DocumentLoaderTest)
#include "tst_documentloader.moc"
