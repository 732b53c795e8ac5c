/*
 * Builds small EPUB books, writes them to a folder and reads them back, to check which chapters,
 * links and pictures arrive, which books are refused and that no extraction folder stays behind.
 * Some tests call one step directly, such as resolving a path or reading an unpacked package;
 * others run a whole load through loadEPUB, DocumentLoader or readEPUB. Asynchronous loads return
 * tasks, which test::run waits for and test::errorOf and test::failureOf turn into the exception
 * they ended with. In the loaded text a form feed separates chapters and the character U+FFFC
 * marks a picture.
 */
#include "capturetypes/CaptureError.h"
#include "documents/DocumentArchive.h"
#include "documents/PagedDocument.h"
#include "documents/epub/EPUBLoader.h"
#include "documents/epub/EPUBPackage.h"
#include "documents/loading/DocumentLoader.h"
#include "documents/text/DocumentCaptureError.h"

#include "EPUBBuilder.h"
#include "TaskRunner.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace lectoria;
using test::EPUBBuilder;

namespace {

// Encryption entries with these two algorithms leave a book readable: packageReading lists both
// and expects isEncrypted to be false. One algorithm outside the pair gets the book refused, as
// packageRefusals checks.
const QString idpfFonts = QStringLiteral("http://www.idpf.org/2008/embedding");
const QString adobeFonts = QStringLiteral("http://ns.adobe.com/pdf/enc#RC");

// Encodes a plain red picture in memory. The buffer writes straight into bytes, so bytes must be
// declared before it and outlive it.
QByteArray pngOfSize(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The pixels of a new QImage are undefined until it is filled.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class EPUBTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function, and again for each row of one that has data.
    void init();
    void pathRule_data();
    void pathRule();
    void spineItems();
    void packageReading();
    void packageRefusals_data();
    void packageRefusals();
    void repeatedSpineFilesReadOnce();
    void chaptersAndBreaks();
    void chapterEncodings_data();
    void chapterEncodings();
    void linksAndImages();
    void imageScaling_data();
    void imageScaling();
    void resourcesStayInsideTheBook();
    void failuresRemoveTheFolder_data();
    void failuresRemoveTheFolder();
    void pagedDocumentDispatch();
    void flattensDeeplyNestedChapters();
    void loadsEntirelyOffTheCallingThread();
    void staleFoldersAreRemoved();
    void boundsWhatABookBringsIn_data();
    void boundsWhatABookBringsIn();
    void aSpineOfOneChapterRepeatedReadsItOnce();
    void drawsPicturesWithinTheBooksBudget();

private:
    QStringList bookFolders() const;
    EPUBBook load(const EPUBBuilder& builder);

    // Books are written to m_files, while folders of unpacked books are looked for in m_temp, so a
    // test's own input does not show up in bookFolders.
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<QTemporaryDir> m_files;
};

void EPUBTest::init()
{
    // Each test gets a temporary folder of its own, so leftovers are easy to see.
    m_temp = std::make_unique<QTemporaryDir>();
    m_files = std::make_unique<QTemporaryDir>();
    qputenv("TMPDIR", QFile::encodeName(m_temp->path()));
}

// Lists what is left of unpacked books, by the name prefix their folders carry. An empty list
// after a load means that it cleaned up, whether it succeeded or failed. Hidden folders are
// included so that none is missed.
QStringList EPUBTest::bookFolders() const
{
    return QDir(m_temp->path()).entryList({ QStringLiteral("Lectoria-EPUB-*") }, QDir::Dirs | QDir::Hidden);
}

// Writes the book, runs the whole asynchronous load to its end and returns the result. Tests that
// expect a failure pass the task to test::errorOf or test::failureOf instead.
EPUBBook EPUBTest::load(const EPUBBuilder& builder)
{
    return test::run(loadEPUB(builder.write(m_files->path())));
}

void EPUBTest::pathRule_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // relative to the root; empty: outside
    QTest::newRow("plain") << "ch1.xhtml"
                           << "OEBPS/ch1.xhtml";
    // The fragment is cut off and the escape decoded, so %20 becomes a space in the file name.
    QTest::newRow("percent escape and fragment") << "chapter%201.xhtml#start"
                                                 << "OEBPS/chapter 1.xhtml";
    // Since %zz is no valid escape, neither step is applied, and the # stays part of the file
    // name.
    QTest::newRow("invalid escape keeps the whole value") << "a%zz.xhtml#x"
                                                          << "OEBPS/a%zz.xhtml#x";
    // One step up from /tmp/book/OEBPS is /tmp/book, which is still the root. The next row takes
    // two steps and lands in /tmp, outside it.
    QTest::newRow("up one level stays inside") << "../Text/c.xhtml"
                                               << "Text/c.xhtml";
    QTest::newRow("climbing out") << "../../c.xhtml"
                                  << "";
    // Decoding has to come before the check for climbing: %2E%2E turns into two dots, which a
    // check of the raw text would not see.
    QTest::newRow("encoded climb") << "%2E%2E/%2E%2E/c.xhtml"
                                   << "";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "";
    QTest::newRow("dot segments") << "./a/../b.xhtml"
                                  << "OEBPS/b.xhtml";
}

void EPUBTest::pathRule()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    const QString root = QStringLiteral("/tmp/book");
    // Values are relative to the package's folder, but the boundary is the root above it, so a
    // result may lie outside OEBPS and still be accepted.
    const auto resolved = resolveBookPath(value, root + QStringLiteral("/OEBPS"), root);
    if (expected.isEmpty())
        QCOMPARE(resolved, std::nullopt);
    else
        QCOMPARE(resolved, std::optional<QString>(root + u'/' + expected));
    // A sibling folder whose name starts like the root is outside.
    QCOMPARE(resolveBookPath(QStringLiteral("../book-evil/x"), root, root), std::nullopt);
}

// A manifest entry holds a path, a media type and the id of a fallback. An SVG cannot be a chapter
// here, so the item svg resolves through its fallback to a.xhtml.
void EPUBTest::spineItems()
{
    EPUBManifest manifest;
    manifest.insert("svg", { "a.svg", "image/svg+xml", QStringLiteral("html") });
    manifest.insert("html", { "a.xhtml", "application/xhtml+xml", std::nullopt });
    manifest.insert("x", { "x.svg", "image/svg+xml", QStringLiteral("y") });
    // The items x and y name each other and neither can be read as a chapter, so the search has to
    // end in nullopt instead of going round forever.
    manifest.insert("y", { "y.svg", "image/svg+xml", QStringLiteral("x") });
    manifest.insert("plain", { "p.html", "text/html", std::nullopt });
    // Media types are compared exactly, case included, so Text/HTML does not pass for text/html.
    manifest.insert("upper", { "u.html", "Text/HTML", std::nullopt });
    QCOMPARE(resolveSpineItem("svg", manifest), std::optional<QString>("a.xhtml"));
    QCOMPARE(resolveSpineItem("x", manifest), std::nullopt);
    QCOMPARE(resolveSpineItem("plain", manifest), std::optional<QString>("p.html"));
    QCOMPARE(resolveSpineItem("upper", manifest), std::nullopt);
    QCOMPARE(resolveSpineItem("missing", manifest), std::nullopt);
}

// Reads an unpacked package whose spine has one entry for each rule. Of c1, c2, c3, c4, out and
// unknown, just c1, c3 and c4 remain, in spine order.
void EPUBTest::packageReading()
{
    QTemporaryDir root;
    EPUBBuilder builder;
    // The white space around the title is there to be trimmed.
    builder.setTitle(QStringLiteral("  The Title \n"));
    builder.addChapter("c1", "c1.xhtml", "<p>One</p>");
    builder.addManifestItem({ "c2", "c2.xhtml" });
    // The exact lowercase value no takes an entry out of the reading order; No and yes leave it
    // in.
    builder.addSpineEntry({ "c2", QStringLiteral("no") });
    builder.addManifestItem({ "c3", "c3.xhtml" });
    builder.addSpineEntry({ "c3", QStringLiteral("No") });
    builder.addManifestItem({ "c4", "c4.xhtml" });
    builder.addSpineEntry({ "c4", QStringLiteral("yes") });
    // This path climbs from OEBPS past the root, so the entry is dropped without failing the
    // package. The spine entry unknown, which has no manifest item, is dropped in the same way.
    builder.addManifestItem({ "out", "../../out.xhtml" });
    builder.addSpineEntry({ "out", std::nullopt });
    builder.addSpineEntry({ "unknown", std::nullopt });
    builder.setEncryptionAlgorithms({ idpfFonts, adobeFonts });
    const QString path = builder.write(m_files->path());
    DocumentArchive::extractAll(path, root.path(), 20000, 268435456, 536870912);

    const EPUBPackage package = readEPUBPackage(root.path());
    QCOMPARE(package.title, std::optional<QString>("The Title"));
    // Spine paths come back absolute and cleaned, so the expected folder must be cleaned too
    // before the strings can match.
    const QString folder = QDir::cleanPath(root.path()) + QStringLiteral("/OEBPS/");
    QCOMPARE(package.spine, (QStringList { folder + "c1.xhtml", folder + "c3.xhtml", folder + "c4.xhtml" }));
    QVERIFY(!package.isEncrypted);
}

void EPUBTest::packageRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("third encryption algorithm") << "encrypted";
    QTest::newRow("package outside the book") << "escape";
    QTest::newRow("no rootfile") << "norootfile";
    QTest::newRow("entity in the package") << "entity";
}

// The cases surface in different ways. readEPUBPackage reports encryption as a flag, an entity as
// DocumentArchive::Refusal and a missing rootfile as DocumentCaptureError, while loadEPUB turns
// the flag and the Refusal into one unreadableDocument error.
void EPUBTest::packageRefusals()
{
    QFETCH(QString, what);
    QTemporaryDir root;
    EPUBBuilder builder;
    builder.addChapter("c1", "c1.xhtml", "<p>One</p>");
    // A permitted algorithm stands first, so looking at the first entry alone would miss the one
    // that counts.
    if (what == u"encrypted")
        builder.setEncryptionAlgorithms({ idpfFonts, QStringLiteral("http://www.w3.org/2001/04/xmlenc#aes128-cbc") });
    if (what == u"escape")
        builder.setPackagePath(QStringLiteral("../content.opf"));
    if (what == u"entity")
        builder.setPackageDocument("<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x \"y\">]><package/>");
    QString path = builder.write(m_files->path());
    // An archive whose container lists no rootfile replaces the builder's book at the same path.
    // The file object closes at the end of the block, which puts the data on disk before the
    // archive is opened.
    if (what == u"norootfile") {
        test::RawZipWriter zip;
        zip.addFile("META-INF/container.xml", "<container><rootfiles/></container>");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(zip.finish());
    }
    // The escape case is checked by the whole load further down and not by readEPUBPackage, so
    // root stays empty for it.
    if (what != u"escape")
        DocumentArchive::extractAll(path, root.path(), 20000, 268435456, 536870912);

    if (what == u"encrypted") {
        QVERIFY(readEPUBPackage(root.path()).isEncrypted);
    } else if (what == u"entity") {
        QVERIFY_THROWS_EXCEPTION(DocumentArchive::Refusal, readEPUBPackage(root.path()));
    } else if (what == u"norootfile") {
        QVERIFY_THROWS_EXCEPTION(DocumentCaptureError, readEPUBPackage(root.path()));
    }
    // Whole loads of such books are unreadable, and leave nothing behind.
    if (what != u"norootfile") {
        const auto error = test::errorOf<DocumentCaptureError>(loadEPUB(path));
        QVERIFY(error.has_value());
        QCOMPARE(error->errorCase(), DocumentCaptureError::Case::unreadableDocument);
    }
    QCOMPARE(bookFolders(), QStringList());
}

void EPUBTest::repeatedSpineFilesReadOnce()
{
    // Manuals list one file once per section it holds; the file is read at its first place only.
    EPUBBuilder builder;
    builder.addChapter("a", "a.xhtml", "<p>Alpha</p>");
    builder.addChapter("b", "b.xhtml", "<p>Beta</p>");
    builder.addSpineEntry({ "a", std::nullopt });
    // The file a.xhtml also appears as a.xhtml#part2 and ./a.xhtml. Paths are compared after the
    // fragment is cut and the dots are resolved, so the spine a, b, a, a-part, a-again, b comes
    // down to a.xhtml and b.xhtml.
    builder.addManifestItem({ "a-part", "a.xhtml#part2" });
    builder.addSpineEntry({ "a-part", std::nullopt });
    builder.addManifestItem({ "a-again", "./a.xhtml" });
    builder.addSpineEntry({ "a-again", std::nullopt });
    builder.addSpineEntry({ "b", std::nullopt });

    QTemporaryDir root;
    DocumentArchive::extractAll(builder.write(m_files->path()), root.path(), 20000, 268435456, 536870912);
    const QString folder = QDir::cleanPath(root.path()) + QStringLiteral("/OEBPS/");
    QCOMPARE(readEPUBPackage(root.path()).spine, (QStringList { folder + "a.xhtml", folder + "b.xhtml" }));

    const QString text = load(builder).text.string();
    QCOMPARE(text.count(QStringLiteral("Alpha")), 1);
    QCOMPARE(text.count(QStringLiteral("Beta")), 1);
    // Two chapters have one break between them; a chapter read a second time would add another.
    QCOMPARE(text.count(u'\f'), 1);
}

void EPUBTest::chaptersAndBreaks()
{
    EPUBBuilder builder;
    builder.addChapter("a", "a.xhtml", "<p>Alpha <b>bold</b></p>");
    // An empty chapter adds neither text nor a page break of its own.
    builder.addChapter("b", "b.xhtml", "");
    builder.addChapter("c", "c.xhtml", "<p>Gamma<br/>line</p><p>unclosed <i>tag");
    // Not well-formed and declaring an entity: read as HTML, the entity never expanded.
    builder.addPackageFile("d.xhtml", "<!DOCTYPE html [<!ENTITY e \"EXPANDED\">]><html><body><p>Delta &e;</p>");
    builder.addManifestItem({ "d", "d.xhtml" });
    builder.addSpineEntry({ "d", std::nullopt });
    const EPUBBook book = load(builder);
    const QString text = book.text.string();
    QCOMPARE(book.title, std::optional<QString>("A Test Book"));
    // Chapter A, one page break (B is empty), then C with its line break kept.
    static const QRegularExpression expected(QStringLiteral("^Alpha bold *\n\f\\s*Gamma\\x{2028}line\nunclosed tag"));
    // A failure prints the text percent-encoded, so that form feeds and line separators, invisible
    // otherwise, can be told apart.
    QVERIFY2(expected.match(text).hasMatch(), qPrintable(text.toUtf8().toPercentEncoding(" ")));
    // One break stands between A and C and one between C and D. A break for the empty B would make
    // three.
    QCOMPARE(text.count(u'\f'), 2);
    QVERIFY(text.contains(QStringLiteral("Delta")));
    QVERIFY(!text.contains(QStringLiteral("EXPANDED")));
    const qsizetype bold = text.indexOf(QStringLiteral("bold"));
    // The b element has to arrive as weight 700, read at the first letter of the word.
    QCOMPARE(book.text.attributesAt(bold).fontWeight, std::optional<int>(700));
    QCOMPARE(bookFolders(), QStringList());
}

// The rows hold complete chapter files as raw bytes, because the encoding is what differs between
// them. The same text must come out of each.
void EPUBTest::chapterEncodings_data()
{
    QTest::addColumn<QByteArray>("chapter");
    // A hex escape in a C++ string takes in every hex digit that follows, so it matters that a
    // space or a j comes after each one here. The byte E9 is the same letter in ISO-8859-1 and
    // windows-1252 and is not valid UTF-8 in these places.
    const QByteArray latin1Body = "<body><p>Caf\xE9 d\xE9j\xE0 vu</p></body></html>";
    const QByteArray head = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>c</title>";
    QTest::newRow("XML declaration only")
        << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + head + "</head>" + latin1Body;
    // The XML declaration names no encoding, which for XML alone would mean UTF-8, so the meta
    // element has to decide.
    QTest::newRow("meta element") << "<?xml version=\"1.0\"?>\n" + head
            + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\"/></head>" + latin1Body;
    QTest::newRow("UTF-8 without a declaration")
        << head + "</head>" + QString::fromUtf8("<body><p>Café déjà vu</p></body></html>").toUtf8();
}

void EPUBTest::chapterEncodings()
{
    QFETCH(QByteArray, chapter);
    EPUBBuilder builder;
    // The chapter goes in as a finished file, so it needs its own manifest item and spine entry to
    // be read at all.
    builder.addPackageFile("c.xhtml", chapter);
    builder.addManifestItem({ "c", "c.xhtml" });
    builder.addSpineEntry({ "c", std::nullopt });
    QCOMPARE(load(builder).text.string().trimmed(), QString::fromUtf8("Café déjà vu"));
}

// A web link and a mail link keep their targets, while a link to another chapter and a script link
// become plain text.
void EPUBTest::linksAndImages()
{
    EPUBBuilder builder;
    // This is wider than the 468 allowed, so it must shrink: 468 / 1248 is 0.375, and 864 times
    // 0.375 gives the height of 324 expected below.
    builder.addPackageFile("pic.png", pngOfSize(1248, 864));
    builder.addChapter("a", "a.xhtml",
        "<p><a href=\"b.xhtml#x\">internal</a> <a href=\"https://example.org/\">web</a> "
        "<a href=\"mailto:me@example.org\">mail</a> <a href=\"javascript:alert(1)\">script</a></p>"
        "<p><a href=\"b.xhtml\"><img src=\"pic.png\"/></a></p>");
    builder.addChapter("b", "b.xhtml", "<p id=\"x\">Second</p>");
    const EPUBBook book = load(builder);
    const QString text = book.text.string();
    // Reads the link at the first occurrence of the word, which is why none of the four link texts
    // is part of another.
    auto linkOf = [&](const QString& word) { return book.text.attributesAt(text.indexOf(word)).link; };
    QCOMPARE(linkOf("internal"), std::nullopt);
    QCOMPARE(linkOf("web"), std::optional<QUrl>(QUrl("https://example.org/")));
    QCOMPARE(linkOf("mail"), std::optional<QUrl>(QUrl("mailto:me@example.org")));
    QCOMPARE(linkOf("script"), std::nullopt);

    const qsizetype image = text.indexOf(QChar(0xFFFC));
    QVERIFY(image >= 0);
    const TextAttributes& attributes = book.text.attributesAt(image);
    QVERIFY(attributes.attachment.has_value());
    QCOMPARE(attributes.attachment->size, QSizeF(468, 324));
    // The picture stands inside a link to a chapter, and that link has to vanish from a picture
    // just as it does from words.
    QCOMPARE(attributes.link, std::nullopt);
    // The page break after the chapter carries neither the link nor the image.
    const qsizetype pageBreak = text.indexOf(u'\f');
    QVERIFY(pageBreak > image);
    QVERIFY(!book.text.attributesAt(pageBreak).attachment);
}

void EPUBTest::imageScaling_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSizeF>("expected");
    QTest::newRow("wide") << QSizeF(936, 648) << QSizeF(468, 324);
    QTest::newRow("fits") << QSizeF(400, 300) << QSizeF(400, 300);
    // Both sides shrink by the smaller of 468 / width and 648 / height. Here these are 0.468 and
    // 0.216, so 0.216 applies and the result is 216 by 648.
    QTest::newRow("tall") << QSizeF(1000, 3000) << QSizeF(216, 648);
    QTest::newRow("exact bounds") << QSizeF(468, 648) << QSizeF(468, 648);
    // A width of zero gives no ratio to scale by, so the size is kept even though 3000 is over
    // 648.
    QTest::newRow("zero width") << QSizeF(0, 3000) << QSizeF(0, 3000);
}

void EPUBTest::imageScaling()
{
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, expected);
    // No image is needed, as the size alone is compared.
    const TextAttributes::Attachment attachment { QStringLiteral("x.png"), size, nullptr };
    const auto scaled = scaleAttachmentImage(attachment);
    // No result means that nothing had to change, so the original size is compared instead.
    QCOMPARE(scaled ? scaled->size : size, expected);
}

void EPUBTest::resourcesStayInsideTheBook()
{
    // An image beside the book's file but outside its folder.
    const QString outside = m_files->filePath(QStringLiteral("secret.png"));
    QFile secret(outside);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    // The file is a valid PNG, so reading it would yield an image and fail the test, where a
    // broken file would look the same as one never read.
    secret.write(pngOfSize(10, 10));
    secret.close();
    EPUBBuilder builder;
    // The three sources are a relative path with many steps up, a file URL and a picture compiled
    // into Qt. The outside path fills both %1 places, and its leading slash completes the last
    // step up in the first.
    builder.addChapter("a", "a.xhtml",
        QStringLiteral("<p>Text <img src=\"../../../../../../..%1\"/> <img src=\"file://%1\"/> "
                       "<img src=\"qrc:/qt-project.org/styles/commonstyle/images/up-16.png\"/></p>")
            .arg(outside));
    const EPUBBook book = load(builder);
    QVERIFY(book.text.string().startsWith(QStringLiteral("Text")));
    // The images stay placeholders: nothing outside the book was read.
    const QString text = book.text.string();
    for (qsizetype i = text.indexOf(QChar(0xFFFC)); i >= 0; i = text.indexOf(QChar(0xFFFC), i + 1)) {
        const auto& attachment = book.text.attributesAt(i).attachment;
        QVERIFY(attachment.has_value());
        QVERIFY(!attachment->image);
    }
}

void EPUBTest::failuresRemoveTheFolder_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("not a ZIP") << "garbage";
    QTest::newRow("unsafe entry") << "unsafe";
    QTest::newRow("only white space") << "blank";
}

// The rows fail at different stages: opening the archive, unpacking an entry, and finding no text
// once the chapters are read. The folder must be gone after each of them.
void EPUBTest::failuresRemoveTheFolder()
{
    QFETCH(QString, what);
    QString path = m_files->filePath(QStringLiteral("book.epub"));
    if (what == u"garbage") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is not a book");
    } else if (what == u"unsafe") {
        EPUBBuilder builder;
        builder.addChapter("a", "a.xhtml", "<p>x</p>");
        builder.addRawFile(QStringLiteral("../escape.txt"), "x");
        path = builder.write(m_files->path());
    } else {
        // A no-break space counts as white space too, so neither chapter has text. The file itself
        // is readable, which is why the error is emptyText and not unreadableDocument.
        EPUBBuilder builder;
        builder.addChapter("a", "a.xhtml", "<p> \n </p>");
        builder.addChapter("b", "b.xhtml", "<p>\u00A0</p>");
        path = builder.write(m_files->path());
    }
    // The rows end in two exception types, so the exception itself is fetched and thrown again
    // here. Each handler also checks that its type came from the right row.
    const std::exception_ptr failure = test::failureOf(loadEPUB(path));
    QVERIFY(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureError& error) {
        QCOMPARE(what, QStringLiteral("blank"));
        QCOMPARE(error.errorCase(), CaptureError::Case::emptyText);
    } catch (const DocumentCaptureError& error) {
        QVERIFY(what != u"blank");
        QCOMPARE(error.errorCase(), DocumentCaptureError::Case::unreadableDocument);
    }
    QCOMPARE(bookFolders(), QStringList());
    // From a book folder directly inside m_temp, the entry ../escape.txt would have landed here.
    QVERIFY(!QFileInfo::exists(m_temp->filePath(QStringLiteral("escape.txt"))));
}

void EPUBTest::pagedDocumentDispatch()
{
    EPUBBuilder builder;
    builder.addChapter("a", "a.xhtml", "<p>First</p>");
    builder.addChapter("b", "b.xhtml", "<p>Second</p>");
    // The extension in capitals must still choose the EPUB loader.
    const QString book = builder.write(m_files->path(), QStringLiteral("BOOK.EPUB"));
    const PagedDocument document = test::run(DocumentLoader::loadPaged(book));
    QCOMPARE(document.title, std::optional<QString>("A Test Book"));
    QCOMPARE(document.pageSetup, PageSetup());
    const QString text = document.text->string();
    // Form feeds mark the chapters in an EPUBBook, but a paged document must not contain them: the
    // pageBreak attribute takes over their role.
    QVERIFY(!text.contains(u'\f'));
    // The chapter break became a line feed that ends a page.
    const qsizetype second = text.indexOf(QStringLiteral("Second"));
    // The break may sit on any character before Second, as its exact position is not fixed here.
    bool pageBreakBefore = false;
    for (qsizetype i = 0; i < second; ++i)
        pageBreakBefore = pageBreakBefore || document.text->attributesAt(i).pageBreak;
    QVERIFY(pageBreakBefore);

    // Only the last extension counts: a zipped book goes to the Word loader, which cannot read it.
    QFile::copy(book, m_files->filePath(QStringLiteral("book.epub.zip")));
    const auto error = test::errorOf<DocumentCaptureError>(
        DocumentLoader::loadPaged(m_files->filePath(QStringLiteral("book.epub.zip"))));
    QVERIFY(error.has_value());
    QCOMPARE(error->errorCase(), DocumentCaptureError::Case::unreadableDocument);
    QCOMPARE(bookFolders(), QStringList());
}

void EPUBTest::flattensDeeplyNestedChapters()
{
    // Too deep for the XML parser, so read as HTML; flattened there, so every word arrives.
    EPUBBuilder builder;
    builder.addChapter(
        "deep", "deep.xhtml", QStringLiteral("<div>x").repeated(20'000) + QStringLiteral("</div>").repeated(20'000));
    builder.addChapter("after", "after.xhtml", QStringLiteral("<p>After</p>"));
    const EPUBBook book = load(builder);
    // Each div holds one x and the word After has none, so the count is exact: a single lost level
    // would show.
    QCOMPARE(book.text.string().count(u'x'), 20'000);
    // The chapter behind the deep one must arrive as well, at the end of the text.
    QVERIFY(book.text.string().trimmed().endsWith(QLatin1String("After")));
}

void EPUBTest::loadsEntirelyOffTheCallingThread()
{
    EPUBBuilder builder;
    for (int i = 0; i < 4; ++i)
        builder.addChapter(QStringLiteral("c%1").arg(i), QStringLiteral("c%1.xhtml").arg(i),
            QStringLiteral("<p>Chapter %1 <a href=\"c0.xhtml\">link</a></p>").arg(i));
    const QString path = builder.write(m_files->path());
    std::optional<PagedDocument> loaded;
    // Stores the result once the task is done. The lambda captures nothing and takes both as
    // parameters, because parameters live as long as the coroutine while captures belong to the
    // lambda object. The optional is held by reference and must outlive the coroutine.
    auto observe = [](QCoro::Task<PagedDocument> task, std::optional<PagedDocument>& result) -> QCoro::Task<void> {
        result = co_await std::move(task);
    };
    // A QCoro task starts when it is created, so the load is under way before the wait below. It
    // is kept in a variable so that it is still there when the result arrives.
    QCoro::Task<void> observing = observe(DocumentLoader::loadPaged(path), loaded);
    // The pool does all the work while this thread takes no events; handing the result over is then
    // one turn of the event loop, with no chapter left to render here.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QVERIFY(loaded.has_value());
    QVERIFY(loaded->text->string().contains(QLatin1String("Chapter 3")));
    // Links between chapters are dropped on this route too.
    QVERIFY(!loaded->text->attributesAt(loaded->text->string().indexOf(QLatin1String("link"))).link);
}

void EPUBTest::staleFoldersAreRemoved()
{
    const QDir temporary(m_temp->path());
    // Puts a file inside the folder, so that removal has to delete contents as well and a
    // surviving folder can be checked for its chapter. QVERIFY returns from the lambda when it
    // fails, so the lambda has to return nothing.
    const auto makeFolder = [&](const QString& name) {
        QVERIFY(temporary.mkpath(name + QStringLiteral("/OEBPS")));
        QFile file(temporary.filePath(name + QStringLiteral("/OEBPS/chapter.xhtml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<p>Left behind</p>");
    };
    // The two names have the same form, so the lock alone can be what spares the second.
    const QString stale = QStringLiteral("Lectoria-EPUB-0F8A2C1E-6B3D-4E5F-9A7B-1C2D3E4F5A6B");
    const QString inUse = QStringLiteral("Lectoria-EPUB-7D9E1F2A-3B4C-4D5E-8F6A-7B8C9D0E1F2A");
    makeFolder(stale);
    makeFolder(inUse);
    // Folders without the prefix must stay. This one is also the target of the link made below, so
    // it would lose its chapter if the link were followed.
    makeFolder(QStringLiteral("elsewhere"));
    makeFolder(QStringLiteral("Other-Folder"));
    QVERIFY(QFile::link(
        temporary.filePath(QStringLiteral("elsewhere")), temporary.filePath(QStringLiteral("Lectoria-EPUB-link"))));
    // A load in progress (here or in another process) holds its folder's lock.
    const int lock = ::open(QFile::encodeName(temporary.filePath(inUse)).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(lock >= 0);
    // A flock belongs to the opened file and not to the process, so it also holds against another
    // open of the folder within this test. LOCK_NB makes a failure show at once instead of
    // blocking.
    QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);

    // The lock has to be held throughout this call, since closing the descriptor gives it up.
    removeStaleBookFolders();
    ::close(lock);
    QVERIFY(!temporary.exists(stale));
    QVERIFY(temporary.exists(inUse + QStringLiteral("/OEBPS/chapter.xhtml")));
    QVERIFY(temporary.exists(QStringLiteral("Other-Folder/OEBPS/chapter.xhtml")));
    // A link is neither followed nor taken for a folder.
    QVERIFY(QFileInfo(temporary.filePath(QStringLiteral("Lectoria-EPUB-link"))).isSymLink());
    QVERIFY(temporary.exists(QStringLiteral("elsewhere/OEBPS/chapter.xhtml")));
}

void EPUBTest::boundsWhatABookBringsIn_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("exceeded"); // the one limit the book passes; none when empty
    // Small limits stand for the real ones: 2,000 bytes per file and 5,000 of chapters in all, 50 elements
    // per chapter and 70 per book, 60 attributes per book, 30 table cells, 1,000 characters.
    const QString twentyElements = QStringLiteral("<p>one <b>two</b></p>").repeated(10);
    // Makes the bytes of a book from pairs of chapter name and body. The ten p and ten b elements
    // of twentyElements are what the element rows below multiply.
    const auto book = [](const QList<QPair<QString, QString>>& chapters) {
        EPUBBuilder builder;
        for (const auto& [name, body] : chapters)
            builder.addChapter(name, name + QStringLiteral(".xhtml"), body);
        return builder.build();
    };
    QTest::newRow("within every limit") << book({ { "a", twentyElements }, { "b", QString(500, u'x') } }) << "";
    // Each chapter has 600 characters, within the 1,000, but together they have 1,200, so the text
    // is counted over the whole book.
    QTest::newRow("text over the limit") << book({ { "a", QString(600, u'x') }, { "b", QString(600, u'y') } })
                                         << "text";
    // Three times 20 is 60 elements, over the 50 for a chapter but under the 70 for a book.
    QTest::newRow("elements in one chapter") << book({ { "a", twentyElements.repeated(3) } }) << "chapter elements";
    // Each chapter has 40 elements, within its 50, but together they make 80 and pass the 70.
    QTest::newRow("elements in the book")
        << book({ { "a", twentyElements.repeated(2) }, { "b", twentyElements.repeated(2) } }) << "book elements";
    // 20 and 15 places of table grids, against 30 for the book.
    const auto table = [](int rows, int columns) {
        return QStringLiteral("<table>")
            + (QStringLiteral("<tr>") + QStringLiteral("<td>c</td>").repeated(columns) + QStringLiteral("</tr>"))
                  .repeated(rows)
            + QStringLiteral("</table>");
    };
    // The 35 places pass the limit although each table alone is within it. Elements stay out of
    // the way: the first table has 25 with its rows and cells, the second 19.
    QTest::newRow("table cells in the book") << book({ { "a", table(4, 5) }, { "b", table(3, 5) } }) << "table cells";
    // Large files of little text: a long comment.
    const QString bulky = QStringLiteral("<!--") + QString(3'000, u' ') + QStringLiteral("--><p>x</p>");
    // The comment alone takes 3,000 bytes, over the 2,000 for one file but under the 5,000 for the
    // chapters together.
    QTest::newRow("a chapter file over the limit") << book({ { "a", bulky } }) << "part";
    const QString halfBulky = QStringLiteral("<!--") + QString(1'600, u' ') + QStringLiteral("--><p>x</p>");
    // Each body has 1,615 bytes, so each file stays within 2,000. Three bodies make 4,845, and the
    // markup wrapped around them takes the sum past 5,000.
    QTest::newRow("chapter files over the limit together")
        << book({ { "a", halfBulky }, { "b", halfBulky }, { "c", halfBulky } }) << "markup";
    // Pictures and style sheets are not laid out as text: 5 of 1,900 bytes each beside a short chapter
    // written as a converter of Markdown writes one.
    EPUBBuilder illustrated;
    // Five of these come to about 9,500 bytes, which would pass the 5,000 if pictures were counted
    // with the chapters. Each one alone is under 2,000.
    const QByteArray picture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><!--"
        + QByteArray(1'800, ' ') + "--><rect width=\"8\" height=\"8\"/></svg>";
    QString pictures;
    for (int i = 0; i < 5; ++i) {
        illustrated.addPackageFile(QStringLiteral("p%1.svg").arg(i), picture);
        pictures
            += QStringLiteral("<figure><img src=\"p%1.svg\" alt=\"\"/><figcaption>%1</figcaption></figure>").arg(i);
    }
    illustrated.addPackageFile(QStringLiteral("style.css"), "/*" + QByteArray(1'900, ' ') + "*/ p { margin: 0 }");
    // The body has 18 elements and 16 attributes, well within those limits, so a refusal could
    // come only from counting the other files.
    illustrated.addChapter(QStringLiteral("a"), QStringLiteral("a.xhtml"),
        QStringLiteral("<link rel=\"stylesheet\" href=\"style.css\"/><section id=\"pictures\" class=\"level1\" "
                       "epub:type=\"chapter\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><h1>Pictures</h1>")
            + pictures + QStringLiteral("</section>"));
    QTest::newRow("pictures and a style sheet beyond the markup limit") << illustrated.build() << "";
    // 20 elements of two attributes each in each chapter, with the root's namespace: 41 a chapter.
    const QString attributed = QStringLiteral("<p class=\"c\" id=\"i\">one</p>").repeated(20);
    // The sum of 82 attributes passes the 60 for the book, while its 40 paragraphs stay within the
    // 70 elements.
    QTest::newRow("attributes in the book") << book({ { "a", attributed }, { "b", attributed } }) << "book attributes";
    EPUBBuilder unnamed;
    // The spine makes this file a chapter, so the limit for a chapter file applies although the
    // name ends in .txt.
    unnamed.addManifestItem({ "t", "chapter.txt" });
    unnamed.addSpineEntry({ "t", std::nullopt });
    unnamed.addPackageFile("chapter.txt", EPUBBuilder::xhtml(bulky));
    QTest::newRow("a chapter not named as markup over the limit") << unnamed.build() << "part";
}

// Loads each book twice: first under small limits, where it must be refused exactly when the row
// names a limit, then with that limit raised. The second load has to succeed, which shows that no
// other limit stood in the way.
void EPUBTest::boundsWhatABookBringsIn()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, exceeded);
    const QString path = m_files->filePath(QStringLiteral("book.epub"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(book);
    file.close();
    EPUBLimits limits;
    limits.maximumPartBytes = 2'000;
    limits.maximumMarkupBytes = 5'000;
    limits.maximumChapterElements = 50;
    limits.maximumBookElements = 70;
    limits.maximumBookAttributes = 60;
    limits.maximumTableCells = 30;
    limits.maximumTextLength = 1'000;
    // The limits are captured by reference, so the call at the end sees the value changed in
    // between. An exception of another type is not caught and does not count as a refusal.
    const auto refused = [&] {
        try {
            readEPUB(path, limits);
            return false;
        } catch (const DocumentCaptureError& error) {
            return error.errorCase() == DocumentCaptureError::Case::unreadableDocument;
        }
    };
    QCOMPARE(refused(), !exceeded.isEmpty());
    // No folder may remain after a refusal or after a successful load.
    QCOMPARE(bookFolders(), QStringList());
    // With that one limit at its usual value the same book loads.
    const EPUBLimits usual;
    // A row with an empty name matches no branch, so its book loads again under the small limits.
    if (exceeded == u"part")
        limits.maximumPartBytes = usual.maximumPartBytes;
    else if (exceeded == u"markup")
        limits.maximumMarkupBytes = usual.maximumMarkupBytes;
    else if (exceeded == u"chapter elements")
        limits.maximumChapterElements = usual.maximumChapterElements;
    else if (exceeded == u"book elements")
        limits.maximumBookElements = usual.maximumBookElements;
    else if (exceeded == u"book attributes")
        limits.maximumBookAttributes = usual.maximumBookAttributes;
    else if (exceeded == u"text")
        limits.maximumTextLength = usual.maximumTextLength;
    else if (exceeded == u"table cells")
        limits.maximumTableCells = usual.maximumTableCells;
    QVERIFY(!refused());
}

void EPUBTest::aSpineOfOneChapterRepeatedReadsItOnce()
{
    // A spine that names one chapter 100,000 times (a few kilobytes once compressed).
    QString opf = QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
                                 "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                                 "<spine>");
    // The 100,000 entries of 20 characters each make two million characters of markup, which have
    // to come down to one chapter.
    opf += QStringLiteral("<itemref idref=\"c\"/>").repeated(100'000) + QStringLiteral("</spine></package>");
    EPUBBuilder builder;
    // The package document is written by hand, so the chapter is added as a plain file and gets
    // its manifest and spine entries from that text.
    builder.setPackageDocument(opf.toUtf8());
    builder.addPackageFile(QStringLiteral("c.xhtml"), EPUBBuilder::xhtml(QStringLiteral("<p>Once</p>")));
    const QString path = builder.write(m_files->path());
    const EPUBBook book = test::run(loadEPUB(path));
    QCOMPARE(book.text.string().count(QStringLiteral("Once")), 1);
}

// Drawings take time by their elements whatever their size: a book's share a budget, the same
// drawing shown twice counts once, and raster pictures are not counted.
void EPUBTest::drawsPicturesWithinTheBooksBudget()
{
    // One svg element and 19 rect elements make each drawing cost 20.
    const QByteArray drawing = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
        + QByteArray("<rect width=\"8\" height=\"8\" fill=\"red\"/>").repeated(19) + "</svg>";
    EPUBBuilder builder;
    builder.addPackageFile(QStringLiteral("p0.svg"), drawing);
    // The bytes are the same as in p0.svg, but the drawing is charged again, because repeats are
    // recognised by file and not by content.
    builder.addPackageFile(QStringLiteral("p1.svg"), drawing);
    builder.addPackageFile(QStringLiteral("p.png"), pngOfSize(8, 8));
    builder.addChapter("a", "a.xhtml", "<p>One <img src=\"p0.svg\"/> <img src=\"p0.svg\"/></p>");
    builder.addChapter("b", "b.xhtml", "<p>Two <img src=\"p1.svg\"/> <img src=\"p.png\"/></p>");
    const QString path = builder.write(m_files->path());
    // Tells for each picture, in reading order, whether it has an image. One that was not drawn
    // keeps its U+FFFC in the text, so it gives false instead of dropping out of the list.
    const auto drawn = [&](const EPUBLimits& limits) {
        const EPUBBook book = readEPUB(path, limits);
        QList<bool> pictures;
        const QString text = book.text.string();
        for (qsizetype at = text.indexOf(QChar(0xFFFC)); at >= 0; at = text.indexOf(QChar(0xFFFC), at + 1)) {
            const auto& attachment = book.text.attributesAt(at).attachment;
            pictures.append(attachment && attachment->image && !attachment->image->isNull());
        }
        return pictures;
    };
    EPUBLimits limits;
    limits.maximumDrawingElements = 30;
    // The first p0 takes 20 of the 30 and its repeat nothing. Drawing p1 would bring the sum to
    // 40, so it is left out, while the PNG after it still appears because it costs nothing.
    QCOMPARE(drawn(limits), (QList<bool> { true, true, false, true }));
    // Under the usual limits all four appear, so the gap above came from the budget and not from
    // the file.
    QCOMPARE(drawn(EPUBLimits()), (QList<bool> { true, true, true, true }));
}

// This main function creates the application object whose events processEvents handles when a load
// hands over its result.
QTEST_MAIN(EPUBTest)
#include "tst_epub.moc"
