/*
 * Checks the small pictures drawn for PDF, EPUB, office and text files by making such files in a
 * temporary folder and looking at size and pixels of the result. Each source function in
 * ThumbnailSources is tested alone, then FileThumbnailRenderer, which picks one by the file's
 * extension and may be given a function that draws the first page of Word files. Sizes follow one
 * rule: the page or picture is fitted into the frame with its proportions kept, and a small
 * preview is not enlarged. Input that cannot be shown gives an empty optional, not a blank image.
 */
#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "RawPDFWriter.h"
#include "RawZipWriter.h"
#include "documents/thumbnails/FileThumbnailRenderer.h"
#include "documents/thumbnails/ThumbnailSources.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// The frame is 3 to 4. A4 and letter paper have other proportions, so each fills it in one
// direction only, and the sizes show whether proportions were kept.
const QSize kPixels(60, 80);

QByteArray png(QSize size, const QColor& color)
{
    // A new QImage holds undefined pixels until it is filled. PNG loses no colour, so the tests
    // can compare exact values after decoding.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString writeFile(const QTemporaryDir& folder, const QString& name, const QByteArray& data)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    // Fails on a short write too and returns an empty path. The file is closed when the function
    // returns, so its data is on disk before a test reads it.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return path;
}

// An A4 PDF whose first page is black in its top half.
QString writePDF(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("document.pdf"));
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's viewport is the whole sheet, so the black half reaches the
    // edges and its border lies at mid-height.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QRect page = painter.viewport();
    painter.fillRect(QRect(page.left(), page.top(), page.width(), page.height() / 2), Qt::black);
    writer.newPage();
    // The second page is red so that drawing the wrong page shows: red has a lightness of 127,
    // which is neither dark nor white in the checks.
    painter.fillRect(page, Qt::red);
    // Ending the painter completes the PDF, which has to happen before anyone opens the path.
    painter.end();
    return path;
}

// Both arguments go into the XML as they are, so they must be well-formed elements. The chapter's
// item is always added, as the spine refers to it.
QByteArray packageDocument(const QString& manifest, const QString& metadata = {})
{
    return (QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                           "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title>")
        + metadata + QStringLiteral("</metadata><manifest>") + manifest
        + QStringLiteral("<item id=\"c1\" href=\"c1.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                         "<spine><itemref idref=\"c1\"/></spine></package>"))
        .toUtf8();
}

bool isDark(const QColor& color)
{
    // Leaves some room above pure black for smoothing when the page is scaled down.
    return color.lightness() < 60;
}

} // namespace

class ThumbnailSourcesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pdfFirstPageFitsTheFrame();
    void epubCover_data();
    void epubCover();
    void embeddedPreviews_data();
    void embeddedPreviews();
    void textFirstPage();
    void wordFirstLaidOutPage_data();
    void wordFirstLaidOutPage();
    void rendererChoosesByExtension();
    void unreadableFilesHaveNone_data();
    void unreadableFilesHaveNone();

private:
    // All tests write into this one folder, which is deleted with the test object. Files of the
    // same name replace each other, so rows that need their own file need their own name.
    QTemporaryDir m_folder;
};

void ThumbnailSourcesTest::pdfFirstPageFitsTheFrame()
{
    const std::optional<QImage> image = ThumbnailSources::pdfFirstPage(writePDF(m_folder), kPixels);
    QVERIFY(image);
    // A4 fitted into 60 × 80: as high as the frame, narrower than it.
    QCOMPARE(image->height(), 80);
    // A4 is 210 by 297, so a height of 80 gives a width of 56.6. One pixel either way allows for
    // rounding.
    QVERIFY2(qAbs(image->width() - 57) <= 1, qPrintable(QString::number(image->width())));
    // The first page: black above, white below.
    QVERIFY(isDark(image->pixelColor(image->width() / 2, 20)));
    // Nothing is painted in the lower half, so white here means that the page was laid on white
    // paper.
    QCOMPARE(image->pixelColor(image->width() / 2, 60).lightness(), 255);
}

void ThumbnailSourcesTest::epubCover_data()
{
    QTest::addColumn<QByteArray>("opf");
    QTest::addColumn<bool>("found");
    // The address is percent-encoded, while epubCover() stores the file as "cover art.png". The
    // picture is found only if the address is decoded first.
    const QString image = QStringLiteral(
        "<item id=\"art\" href=\"images/cover%20art.png\" media-type=\"image/png\" properties=\"cover-image\"/>");
    QTest::newRow("cover-image property") << packageDocument(image) << true;
    // In this older form the metadata names the id of a manifest item, not a path, so the lookup
    // takes two steps.
    QTest::newRow("cover metadata (older books)") << packageDocument(
        QStringLiteral("<item id=\"art\" href=\"images/cover%20art.png\" media-type=\"image/png\"/>"),
        QStringLiteral("<meta name=\"cover\" content=\"art\"/>"))
                                                  << true;
    // The same picture is in the book but nothing calls it the cover, and it must not be guessed
    // from its name.
    QTest::newRow("no cover named") << packageDocument(
        QStringLiteral("<item id=\"art\" href=\"images/cover%20art.png\" media-type=\"image/png\"/>"))
                                    << false;
    // The path climbs out of the book. A red cover.png does lie in the archive, so a lookup that
    // merely dropped the extra steps could come back with a picture.
    QTest::newRow("cover outside the book")
        << packageDocument(QStringLiteral("<item id=\"art\" href=\"../../cover.png\" media-type=\"image/png\" "
                                          "properties=\"cover-image\"/>"))
        << false;
    QTest::newRow("cover named but missing")
        << packageDocument(QStringLiteral("<item id=\"art\" href=\"images/none.png\" media-type=\"image/png\" "
                                          "properties=\"cover-image\"/>"))
        << false;
}

void ThumbnailSourcesTest::epubCover()
{
    QFETCH(QByteArray, opf);
    QFETCH(bool, found);
    EPUBBuilder book;
    book.addChapter(QStringLiteral("c1"), QStringLiteral("c1.xhtml"), QStringLiteral("<p>Hello</p>"));
    book.addPackageFile(QStringLiteral("images/cover art.png"), png(QSize(300, 400), Qt::blue));
    book.addRawFile(QStringLiteral("cover.png"), png(QSize(300, 400), Qt::red));
    book.setPackageDocument(opf);
    // Each row is written under its own tag, so no row reads the book of another.
    const QString path = book.write(m_folder.path(), QString::fromLatin1(QTest::currentDataTag()) + ".epub");

    const std::optional<QImage> image = ThumbnailSources::epubCover(path, kPixels);
    QCOMPARE(image.has_value(), found);
    if (found) {
        // Scaled down to the frame, never larger.
        QCOMPARE(image->size(), QSize(60, 80));
        // Blue is the picture in the images folder; red would mean that the other cover.png was
        // used.
        QCOMPARE(image->pixelColor(30, 40).rgb(), QColor(Qt::blue).rgb());
    }
}

void ThumbnailSourcesTest::embeddedPreviews_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<bool>("found");

    // In this format the preview is found through the package's relationships: the second one has
    // the thumbnail type and points to the picture.
    RawZipWriter docx;
    docx.addFile("_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "thumbnail\" Target=\"docProps/thumbnail.png\"/></Relationships>");
    docx.addFile("word/document.xml", "<w:document xmlns:w=\"x\"/>");
    docx.addFile("docProps/thumbnail.png", png(QSize(40, 50), Qt::green));
    QTest::newRow("docx thumbnail relationship") << "with.docx" << docx.finish() << true;

    RawZipWriter bare;
    bare.addFile("_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    bare.addFile("word/document.xml", "<w:document xmlns:w=\"x\"/>");
    QTest::newRow("docx without one") << "without.docx" << bare.finish() << false;

    // An OpenDocument file has no such list; its preview lies under a fixed name in the archive.
    RawZipWriter odt;
    odt.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    odt.addFile("content.xml", "<office:document-content xmlns:office=\"x\"/>");
    odt.addFile("Thumbnails/thumbnail.png", png(QSize(40, 50), Qt::green));
    QTest::newRow("OpenDocument thumbnail") << "with.odt" << odt.finish() << true;

    RawZipWriter linked;
    // The entry's content is the target of a link and not a picture, so there is nothing to show
    // and the target is not opened.
    linked.add(RawZipWriter::entry("Thumbnails/thumbnail.png", "/etc/passwd", RawZipWriter::Kind::symbolicLink));
    QTest::newRow("a linked preview is not followed") << "linked.odt" << linked.finish() << false;
}

void ThumbnailSourcesTest::embeddedPreviews()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, package);
    QFETCH(bool, found);
    const std::optional<QImage> image
        = ThumbnailSources::officeEmbeddedThumbnail(writeFile(m_folder, name, package), kPixels);
    QCOMPARE(image.has_value(), found);
    if (found) {
        // Smaller than the frame: kept at its own size.
        QCOMPARE(image->size(), QSize(40, 50));
        // Had it been enlarged to the frame, the picture would be 60 by 75.
        QCOMPARE(image->pixelColor(20, 25).rgb(), QColor(Qt::green).rgb());
    }
}

void ThumbnailSourcesTest::textFirstPage()
{
    // The first letter is outside ASCII, so the file is UTF-8 with a two-byte character at its
    // very start.
    QString text = QStringLiteral("Über den Wolken\n\n");
    for (int line = 0; line < 400; ++line)
        text += QStringLiteral("Line %1 of a long text file that runs well past one page.\n").arg(line);
    const QString path = writeFile(m_folder, QStringLiteral("text.txt"), text.toUtf8());
    const std::optional<QImage> image = ThumbnailSources::textFirstPage(path, kPixels);
    QVERIFY(image);
    // A letter page, 8.5 × 11, fitted into the frame.
    QCOMPARE(image->width(), 60);
    // 60 pixels for 8.5 inches give 77.6 for 11, rounded to 78.
    QCOMPARE(image->height(), 78);
    // White margins, grey text lines inside them.
    QCOMPARE(image->pixelColor(1, 1).rgb(), QColor(Qt::white).rgb());
    int inked = 0;
    // Leaves out a border of 6 pixels, just under the one-inch margin of about 7, and counts what
    // is left, 48 by 66 pixels.
    for (int y = 6; y < image->height() - 6; ++y) {
        for (int x = 6; x < image->width() - 6; ++x)
            inked += image->pixelColor(x, y).lightness() < 240 ? 1 : 0;
    }
    // Letters this small are blurred to grey, so the limit of 240 counts faint marks as well, and
    // 100 of 3168 pixels is enough to show that text was drawn.
    QVERIFY2(inked > 100, qPrintable(QString::number(inked)));
    // The text stops at the bottom margin.
    for (int x = 0; x < image->width(); ++x)
        QCOMPARE(image->pixelColor(x, image->height() - 2).rgb(), QColor(Qt::white).rgb());
}

void ThumbnailSourcesTest::wordFirstLaidOutPage_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("margin"); // white pixels on every side
    // A letter page with inch margins fitted into 60 × 80.
    QTest::newRow("the default page") << QString() << QSize(60, 78) << 6;
    // The document's own paper: A4 with two-inch margins.
    QTest::newRow("the document's paper")
        << QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"2880\" "
                          "w:bottom=\"2880\" w:left=\"2880\" w:right=\"2880\"/></w:sectPr>")
        << QSize(57, 80) << 12;
}

void ThumbnailSourcesTest::wordFirstLaidOutPage()
{
    QFETCH(QString, section);
    QFETCH(QSize, size);
    QFETCH(int, margin);
    // Three paragraphs, a page break, then far more text than a page holds.
    const QString words = QStringLiteral("The harbour was quiet and the boats rocked on the grey water all morning. ");
    QString body;
    for (int paragraph = 0; paragraph < 3; ++paragraph)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(words.repeated(3));
    // Everything after this break belongs to later pages. The three paragraphs before it end above
    // the middle of the page, which the check of the lower half relies on.
    body += QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
    for (int paragraph = 0; paragraph < 400; ++paragraph)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(words.repeated(3));
    DocxBuilder builder;
    // The section's properties have to come last in the body, where they apply to the text before
    // them.
    builder.body = body + section;
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QString path = writeFile(m_folder, name + QStringLiteral(".docx"), builder.package());

    const std::optional<QImage> image = ThumbnailSources::firstLaidOutPage(path, kPixels);
    QVERIFY(image);
    QCOMPARE(image->size(), size);
    // Counts the rows from top up to, but not including, bottom that hold at least one pixel
    // darker than near white.
    auto inkedRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom; ++y) {
            bool inked = false;
            for (int x = 0; x < image->width(); ++x)
                inked = inked || image->pixelColor(x, y).lightness() < 240;
            rows += inked ? 1 : 0;
        }
        return rows;
    };
    // Ink in the text band only, and only as far as the page break: the rest is on later pages.
    QVERIFY(inkedRows(margin, margin + 6) > 0);
    QCOMPARE(inkedRows(0, margin - 1), 0);
    // If the page break were ignored, the 400 paragraphs after it would fill this half.
    QCOMPARE(inkedRows(image->height() / 2, image->height()), 0);
    for (int y = 0; y < image->height(); ++y) {
        // One column inside each side margin is followed down the whole page: 4 and 55 on the
        // letter page, 10 and 46 on A4.
        QCOMPARE(image->pixelColor(margin - 2, y).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(image->pixelColor(image->width() - margin + 1, y).rgb(), QColor(Qt::white).rgb());
    }

    // Nothing for a file that is no document.
    QVERIFY(!ThumbnailSources::firstLaidOutPage(writeFile(m_folder, QStringLiteral("none.docx"), "nothing"), kPixels));
    // The document is the one that was just drawn, so the missing picture can only come from the
    // frame's zero width.
    QVERIFY(!ThumbnailSources::firstLaidOutPage(path, QSize(0, 80)));
}

void ThumbnailSourcesTest::rendererChoosesByExtension()
{
    // The function below keeps a reference to this list, so it is declared first and outlives the
    // renderer.
    QStringList pagesAskedFor;
    const FileThumbnailRenderer renderer([&](const QString& path, QSize pixels) -> std::optional<QImage> {
        pagesAskedFor.append(QFileInfo(path).fileName());
        QImage page(pixels, QImage::Format_RGB32);
        page.fill(Qt::white);
        return page;
    });
    QVERIFY(renderer.render(writePDF(m_folder), kPixels));
    // The extension is matched whatever its case.
    QVERIFY(renderer.render(writeFile(m_folder, QStringLiteral("Notes.TXT"), "Hello"), kPixels));
    // A Word file without a preview of its own, and an old Word file, show their first laid-out page.
    RawZipWriter bare;
    // This package has neither relationships nor a preview, so the renderer has to turn to the
    // page function.
    bare.addFile("word/document.xml", "<w:document xmlns:w=\"x\"/>");
    QVERIFY(renderer.render(writeFile(m_folder, QStringLiteral("plain.docx"), bare.finish()), kPixels));
    // The content is no Word document, yet the file still goes to the page function: the extension
    // decides.
    QVERIFY(renderer.render(writeFile(m_folder, QStringLiteral("old.doc"), "not really"), kPixels));
    // The PDF and the text file are not in the list, so they were drawn without the page function.
    QCOMPARE(pagesAskedFor, (QStringList { QStringLiteral("plain.docx"), QStringLiteral("old.doc") }));
    // Anything else has none.
    QVERIFY(!renderer.render(writeFile(m_folder, QStringLiteral("sound.mp3"), "ID3"), kPixels));
    // Without a page renderer the Word file has none either.
    QVERIFY(!FileThumbnailRenderer().render(m_folder.filePath(QStringLiteral("plain.docx")), kPixels));
}

void ThumbnailSourcesTest::unreadableFilesHaveNone_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("PDF that is none") << "broken.pdf" << QByteArray("%PDF-1.7 but nothing else");
    // First pages past what drawing a page may take: they end, without a picture.
    QTest::newRow("PDF of patterns filling their cells with the next")
        << "patterns.pdf" << test::costlyPages::patternFanOut(30);
    QTest::newRow("PDF of a pattern of 0.001-point cells") << "cells.pdf" << test::costlyPages::patternCells(0.001);
    QTest::newRow("EPUB that is no archive") << "broken.epub" << QByteArray("PK but not a zip");
    QTest::newRow("docx that is no archive") << "broken.docx" << QByteArray("nothing");
    // An empty name is a sign for the test to use a path where no file was written.
    QTest::newRow("missing file") << "" << QByteArray();
}

void ThumbnailSourcesTest::unreadableFilesHaveNone()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    const QString path
        = name.isEmpty() ? m_folder.filePath(QStringLiteral("gone.pdf")) : writeFile(m_folder, name, data);
    // A renderer made without a page function cannot fall back on one, so the broken docx has no
    // second way to a picture.
    QVERIFY(!FileThumbnailRenderer().render(path, kPixels));
    // An empty frame gives none whatever the file.
    QVERIFY(!ThumbnailSources::textFirstPage(writeFile(m_folder, QStringLiteral("a.txt"), "Hello"), QSize(0, 80)));
}

// Drawing text and writing PDFs need fonts, and Qt provides those only once an application object
// exists, so the main function has to create one.
QTEST_MAIN(ThumbnailSourcesTest)
#include "tst_thumbnailsources.moc"
