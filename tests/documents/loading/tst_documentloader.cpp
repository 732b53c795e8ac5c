/*
 * Checks which kind of loading a path asks for, what readText() returns or throws, and how a load
 * ends when a small file unpacks to a huge document or the temporary folder is full. The last two
 * cases run in a child program, so that the peak memory and the temporary folder belong to one
 * load alone. The child prints its outcome on the first line and its peak in KiB on the second,
 * and the tests read them in that order. The mount namespace that the full-folder test needs is
 * entered while statics are set up; when that fails, the test is skipped.
 */
#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "OpenDocumentBuilder.h"
#include "RawZipWriter.h"
#include "SmallFileSystem.h"

#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "documents/loading/DocumentLoader.h"
#include "documents/text/DocumentCaptureError.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;

namespace {

// Before main() starts a thread.
const bool ownMounts = test::SmallFileSystem::enterOwnMountNamespace();

// Loads one file in the hostile-load child with `environment`: its outcome line and its peak in KiB.
QStringList loadInChild(const QString& path, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(HOSTILE_LOAD_CHILD_PATH), { path });
    // False means that the child did not start or did not end within 240 seconds, and the caller
    // gets an empty list. A child that ends without printing gives one empty string instead, which
    // then fails the caller's comparison of the first entry.
    if (!child.waitForFinished(240'000))
        return {};
    return QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
}

} // namespace

class DocumentLoaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void kindOf_data();
    void kindOf();
    void readText_data();
    void readText();
    void refusesFilesThatInflateFarWithLittleMemory_data();
    void refusesFilesThatInflateFarWithLittleMemory();
    void fullTemporaryFolderIsToldAsSuch_data();
    void fullTemporaryFolderIsToldAsSuch();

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
    // None of these files is created, so the path alone decides. Only the last extension counts,
    // and its case does not matter.
    QTest::newRow("PDF, two dots in the name") << "/books/Report.final.pdf" << DocumentLoader::Kind::pdf;
    QTest::newRow("PDF in capitals") << "/books/SCAN.PDF" << DocumentLoader::Kind::pdf;
    QTest::newRow("docx in capitals") << "/books/Letter.DOCX" << DocumentLoader::Kind::paged;
    QTest::newRow("doc") << "/books/old.doc" << DocumentLoader::Kind::paged;
    QTest::newRow("odt") << "/books/notes.odt" << DocumentLoader::Kind::paged;
    QTest::newRow("epub") << "/books/novel.epub" << DocumentLoader::Kind::paged;
    QTest::newRow("Markdown") << "/books/read me.md" << DocumentLoader::Kind::text;
    QTest::newRow("RTF") << "/books/letter.rtf" << DocumentLoader::Kind::text;
    // A name without an extension is taken as text here; readText() then tells words from binary
    // data by the content, as its README and blob rows show.
    QTest::newRow("no extension") << "/books/README" << DocumentLoader::Kind::text;
    // Only the file's own name is searched for an extension, so a dot in a folder name has no
    // effect.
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
    // The length is given because the data contains zero bytes; without it the array would end at
    // the first one.
    const QByteArray png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xDE", 33);
    // The encoder writes no byte order mark unless told to, so the mark is put in front by hand.
    const QByteArray utf16 = QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(u"Hello there");
    QTest::newRow("UTF-16 text file") << "notes.txt" << utf16 << "Hello there";
    QTest::newRow("Markdown as plain text") << "read me.md" << QByteArray("# Title\n\n*Body*") << "# Title\n\n*Body*";
    QTest::newRow("no extension, text inside") << "README" << QByteArray("Plain words.") << "Plain words.";
    // With no extension to name, the message says ".unknown"; in the next row it gives the real
    // extension in lower case.
    QTest::newRow("no extension, binary inside")
        << "blob" << png + QByteArray(64, '\0') << "Lectoria cannot read .unknown files yet.";
    QTest::newRow("upper-case foreign extension") << "picture.PNG" << png << "Lectoria cannot read .png files yet.";
    // A UTF-8 byte order mark followed by bytes that can never occur in UTF-8, so the text
    // contradicts its own mark.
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
    // Rows that expect an error need no flag: a text returned by mistake would differ from the
    // expected message. Both descriptions of the error must match, and a missing user-facing one
    // counts as empty and fails.
    try {
        QCOMPARE(DocumentLoader::readText(path), expected);
    } catch (const DocumentCaptureError& error) {
        QCOMPARE(error.localizedDescription(), expected);
        QCOMPARE(error.userFacingDescription().value_or(QString()), expected);
    }
}

void DocumentLoaderTest::refusesFilesThatInflateFarWithLittleMemory_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    const QByteArray prose
        = "<p>The river ran quietly past the old mill, and the children counted the boats. <i>Yes.</i></p>\n";
    // The prose is 96 bytes long, so the division gives 2,604,166 repeats, or 249,999,936 bytes.
    const qint64 proseFor250MB = 250'000'000 / prose.size();
    test::EPUBBuilder bigChapter;
    bigChapter.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), prose, proseFor250MB);
    QTest::newRow("a 250 MB chapter") << "big.epub" << bigChapter.build();
    test::EPUBBuilder hiddenChapter;
    // The same chapter, but with a stated size of 1,000 bytes, so a check of the stated size alone
    // would let it through.
    hiddenChapter.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), prose, proseFor250MB, 1'000);
    QTest::newRow("a 250 MB chapter that claims 1 KB") << "hidden.epub" << hiddenChapter.build();
    // Eight bytes repeated 600,000 times are only 4.8 MB of markup; here the number of elements is
    // the burden, not the size.
    test::EPUBBuilder denseChapter;
    denseChapter.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<b>a</b>", 600'000);
    QTest::newRow("a chapter of 600,000 elements") << "dense.epub" << denseChapter.build();
    test::EPUBBuilder manyElements;
    manyElements.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<b>a</b>", 250'000);
    QTest::newRow("a chapter of 250,000 elements") << "elements.epub" << manyElements.build();
    test::EPUBBuilder manyCells;
    // One table is a single row of 700 cells, and 700 such tables make 490,000 cells.
    manyCells.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"),
        "<table><tr>" + QByteArray("<td>a</td>").repeated(700) + "</tr></table>", 700);
    QTest::newRow("tables of 490,000 cells") << "cells.epub" << manyCells.build();
    test::RawZipWriter repeatedCells;
    repeatedCells.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    // The repeat attributes turn one written cell into 1,000 × 1,000. The file stays tiny even
    // when unpacked, so its unpacked size gives no hint of the table's.
    repeatedCells.addFile("content.xml",
        R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
        R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
        R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2">)"
        R"(<office:body><office:text><table:table><table:table-row table:number-rows-repeated="1000">)"
        R"(<table:table-cell table:number-columns-repeated="1000"><text:p>a</text:p></table:table-cell>)"
        R"(</table:table-row></table:table></office:text></office:body></office:document-content>)");
    QTest::newRow("an OpenDocument table of a million cells") << "cells.odt" << repeatedCells.finish();
    test::DocxBuilder binary;
    // Both names change together, so the main part is found under a name that does not end in
    // .xml. The limits have to hold for it as they do under the usual name.
    binary.documentPath = binary.documentTarget = QStringLiteral("word/document.bin");
    QTest::newRow("a Word document of 2 million paragraphs named document.bin")
        << "dense-bin.docx" << binary.packageRepeating(QStringLiteral("<w:p><w:r><w:t>a</w:t></w:r></w:p>"), 2'000'000);
    // Each table has 50 cells, and 6,000 tables make the 300,000.
    QTest::newRow("a Word document of 300,000 table cells named document.bin")
        << "cells-bin.docx"
        << binary.packageRepeating(QStringLiteral("<w:tbl><w:tr>")
                   + QStringLiteral("<w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc>").repeated(50)
                   + QStringLiteral("</w:tr></w:tbl>"),
               6'000);
    const test::DocxBuilder docx;
    QTest::newRow("a Word document of 2 million paragraphs")
        << "dense.docx" << docx.packageRepeating(QStringLiteral("<w:p><w:r><w:t>a</w:t></w:r></w:p>"), 2'000'000);
    // 3,500 letters in each of 20,000 paragraphs: far fewer paragraphs than in the row above, but
    // much more text.
    QTest::newRow("a Word document of 70 million characters")
        << "long.docx"
        << docx.packageRepeating(
               QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(QString(3'500, u'a')), 20'000);
}

// Each file is under 1 MB and once took gigabytes; now each is refused as unreadable before its memory
// grows. The load runs in a child process that reports its peak resident size (a limit on its address
// space would not mix with the address sanitizer's shadow memory).
void DocumentLoaderTest::refusesFilesThatInflateFarWithLittleMemory()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    // Keeps the premise of the test true: the file must be small for its unpacked size to come as
    // a surprise.
    QVERIFY(file.size() < 1'000'000);
    const QString path = write(name, file);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Under the address sanitizer freed blocks wait in a quarantine of up to 256 MB that would count
    // as resident; without it the peak is what the loader holds. Ignored in other builds.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The option is appended after a colon, so options already set by whoever runs the tests are
    // kept.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(HOSTILE_LOAD_CHILD_PATH), { path });
    QVERIFY(child.waitForFinished(120'000));
    const QStringList report = QString::fromLocal8Bit(child.readAllStandardOutput()).split(u'\n');
    QVERIFY2(report.size() >= 2, qPrintable(report.join(u'|')));
    // The expected line is put together just as the child prints it: domain, a space, then the
    // code.
    const DocumentCaptureError unreadable = DocumentCaptureError::unreadableDocument();
    QCOMPARE(report[0], unreadable.domain() + u' ' + QString::number(unreadable.code()));
    const qint64 peakMiB = report[1].toLongLong() / 1024;
    // The bound is tight enough to notice a document held whole: 250 million characters as UTF-16
    // would take 500 MB, about 477 MiB, on their own.
    QVERIFY2(peakMiB < 400, qPrintable(QStringLiteral("peak %1 MiB").arg(peakMiB)));
}

void DocumentLoaderTest::fullTemporaryFolderIsToldAsSuch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loadsWithRoom"); // a conversion needs more room than the small file system has
    test::EPUBBuilder book;
    // 26 characters repeated 4,000 times are 104,000, so the unpacked chapter cannot fit into the
    // 16 KB left later, while 4 MB hold it with ease.
    book.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"),
        QStringLiteral("<p>%1</p>").arg(QStringLiteral("A chapter of some length. ").repeated(4'000)));
    QTest::newRow("an EPUB book") << "book.epub" << book.build() << true;
    QTest::newRow("an OpenDocument text")
        << "text.odt" << test::openDocumentText({ QStringLiteral("Hello.") }) << false;
}

// A book is unpacked and a document converted in the temporary folder: when it is full, the user is told
// of the disk, not of a damaged document. The load runs in a child of its own, whose temporary folder is a
// small file system left with 16 KB.
void DocumentLoaderTest::fullTemporaryFolderIsToldAsSuch()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(bool, loadsWithRoom);
    if (!ownMounts)
        QSKIP(qPrintable(test::SmallFileSystem::unavailableReason()));
    // The OpenDocument row is converted by LibreOffice; without it the load would fail for a
    // reason that has nothing to do with the disk.
    if (name.endsWith(u".odt") && QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: odt files cannot be read here.");
    // The input file stays in the ordinary folder, so filling the small file system affects only
    // what the child writes to its temporary folder.
    const QString path = write(name, file);
    test::SmallFileSystem small(4 * 1024 * 1024);
    QVERIFY(small.isMounted());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // On Unix, Qt takes its temporary folder from TMPDIR, so setting it for the child redirects
    // that load and leaves this process alone.
    environment.insert(QStringLiteral("TMPDIR"), small.path());
    // Loading once before the disk is filled shows that the file itself is good, so the later
    // failure can only come from the lack of room.
    if (loadsWithRoom) {
        const QStringList report = loadInChild(path, environment);
        QVERIFY2(!report.isEmpty(), "the child did not report");
        QCOMPARE(report[0], QStringLiteral("loaded"));
    }
    QVERIFY(small.fillLeaving(16 * 1024));
    const QStringList report = loadInChild(path, environment);
    QVERIFY2(!report.isEmpty(), "the child did not report");
    // The outcome must carry the file error's domain; an error in the document domain would tell
    // the user that the document is at fault.
    QCOMPARE(report[0], FileError::domainName + QStringLiteral(" 640"));
}

// The class with Q_OBJECT is declared in a source file, so the moc output has to be included after
// it.
QTEST_MAIN(DocumentLoaderTest)
#include "tst_documentloader.moc"
