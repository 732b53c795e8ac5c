/*
 * Builds sample documents on disk and turns floating widgets into children of a page, so that one
 * grab of the page shows them. Pictures are drawn with QPainter, encoded to PNG in memory and
 * packed by the archive builders; the writers then return the path they wrote to. The helpers
 * after them work on live widgets and need a running QApplication, because they run the event loop
 * or depend on window state. Thumbnails are waited for by counting signals, and popups are either
 * reparented into the page or replaced by a still picture.
 */
#include "GalleryFixtures.h"

#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "RawZipWriter.h"
#include "ui/artwork/DocumentThumbnail.h"
#include "ui/kit/Popover.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <QTimer>

namespace lectoria::gallery {

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates missing parent folders first, since QFile does not. True means the file opened and took
// every byte; a short write gives false.
bool writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// A page picture as a word processor stores it: white, a heading bar and grey lines.
QImage pagePreview(const QColor& accent)
{
    QImage image(180, 240, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(18, 20, 110, 14), accent);
    // Every fourth line is 90 wide instead of 144, like the end of a paragraph. The last line
    // starts at 52 + 13 * 12 = 208 and ends at 213, inside the 240 high page.
    for (int line = 0; line < 14; ++line)
        painter.fillRect(QRect(18, 52 + line * 12, line % 4 == 3 ? 90 : 144, 5), QColor(180, 180, 180));
    return image;
}

} // namespace

namespace fixtures {

QString writePDF(const QString& path, const QString& title, const QColor& accent)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one unit is one point, so the pixel sizes and coordinates below are
    // points on the A4 page. Page size, resolution and margins are set before the painter begins,
    // so that they hold for the first page and its viewport covers the whole sheet.
    writer.setResolution(72);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    const QRectF page = painter.viewport();
    painter.fillRect(QRectF(0, 0, page.width(), 150), accent);
    QFont heading;
    heading.setPixelSize(34);
    heading.setBold(true);
    painter.setFont(heading);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(48, 40, page.width() - 96, 90), Qt::AlignLeft | Qt::AlignVCenter, title);
    QFont body;
    body.setPixelSize(11);
    painter.setFont(body);
    painter.setPen(QColor(60, 60, 60));
    const QString paragraph = QStringLiteral(
        "Revenue grew in every region this year, led by the northern markets, while costs stayed level. "
        "The board proposes a higher dividend and a new investment programme for the coming three years.");
    qreal y = 190;
    for (int block = 0; block < 6; ++block) {
        QRectF used;
        painter.drawText(QRectF(48, y, page.width() - 96, 200), Qt::TextWordWrap, paragraph, &used);
        // Advances by the height the wrapped text really took, so the gap stays 14 however many
        // lines the font needs.
        y += used.height() + 14;
    }
    // The three bars stand on one baseline, y + 170: 10 + 160, 60 + 110 and 100 + 70.
    painter.fillRect(QRectF(48, y + 10, 140, 160), accent.lighter(150));
    painter.fillRect(QRectF(210, y + 60, 140, 110), accent);
    painter.fillRect(QRectF(372, y + 100, 140, 70), accent.darker(130));
    painter.end();
    return path;
}

QString writeEPUB(const QString& folder, const QString& title, const QColor& background)
{
    QImage cover(600, 900, QImage::Format_RGB32);
    cover.fill(background);
    {
        // The painter lives only in this block, so drawing on the cover has ended before it is
        // encoded below.
        QPainter painter(&cover);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::white);
        QFont font;
        font.setPixelSize(64);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRect(50, 120, 500, 400), Qt::AlignLeft | Qt::TextWordWrap, title);
        painter.setBrush(QColor(255, 255, 255, 60));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(420, 700), 170, 170);
    }
    test::EPUBBuilder book;
    book.addChapter(QStringLiteral("c1"), QStringLiteral("c1.xhtml"), QStringLiteral("<p>Chapter one.</p>"));
    book.addPackageFile(QStringLiteral("images/cover.png"), pngOf(cover));
    // The cover-image property is what marks the picture as the cover in EPUB 3. The title is
    // escaped because it lands inside XML, where a bare ampersand would make the package document
    // malformed.
    book.setPackageDocument(
        QStringLiteral("<?xml version=\"1.0\"?><package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                       "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>%1</dc:title></metadata>"
                       "<manifest><item id=\"cover\" href=\"images/cover.png\" media-type=\"image/png\" "
                       "properties=\"cover-image\"/><item id=\"c1\" href=\"c1.xhtml\" "
                       "media-type=\"application/xhtml+xml\"/></manifest><spine><itemref idref=\"c1\"/></spine>"
                       "</package>")
            .arg(title.toHtmlEscaped())
            .toUtf8());
    return book.write(folder, QStringLiteral("book.epub"));
}

QString writeDocxWithPreview(const QString& folder, const QColor& accent)
{
    test::RawZipWriter zip;
    // The second relationship leads to the stored preview. The document part has no content, so
    // the accent colour can come only from that picture.
    zip.addFile("_rels/.rels",
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
        "thumbnail\" Target=\"docProps/thumbnail.png\"/></Relationships>");
    zip.addFile(
        "word/document.xml", "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>");
    zip.addFile("docProps/thumbnail.png", pngOf(pagePreview(accent)));
    // The name is fixed, so a second call with the same folder overwrites the first file.
    const QString path = QDir(folder).filePath(QStringLiteral("with-preview.docx"));
    writeBytes(path, zip.finish());
    return path;
}

QString writeDocxWithoutPreview(const QString& folder)
{
    // A heading and a few paragraphs, drawn as the reader lays them out.
    test::DocxBuilder builder;
    // Word sizes are in half-points: 56 gives a 28 point heading, and 28 below gives 14 point
    // text.
    builder.body = QStringLiteral("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:rPr><w:b/><w:sz w:val=\"56\"/>"
                                  "</w:rPr><w:t>Meeting Notes</w:t></w:r></w:p>");
    for (int paragraph = 0; paragraph < 14; ++paragraph)
        builder.body += QStringLiteral("<w:p><w:r><w:rPr><w:sz w:val=\"28\"/></w:rPr><w:t>We agreed on the "
                                       "schedule for the spring, the budget for the new boat and who keeps "
                                       "the minutes of the next meeting.</w:t></w:r></w:p>");
    const QString path = QDir(folder).filePath(QStringLiteral("without-preview.docx"));
    writeBytes(path, builder.package());
    return path;
}

QString writeODTWithPreview(const QString& folder, const QColor& accent)
{
    test::RawZipWriter zip;
    // OpenDocument expects the mimetype entry first in the archive. The preview needs no
    // relationship here, as it is found by its fixed path.
    zip.addFile("mimetype", "application/vnd.oasis.opendocument.text");
    zip.addFile(
        "content.xml", "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>");
    zip.addFile("Thumbnails/thumbnail.png", pngOf(pagePreview(accent)));
    const QString path = QDir(folder).filePath(QStringLiteral("document.odt"));
    writeBytes(path, zip.finish());
    return path;
}

QString writeText(const QString& path, const QString& text)
{
    writeBytes(path, text.toUtf8());
    return path;
}

} // namespace fixtures

// The signals are connected before the widget is shown, so answers to loads that showing starts
// are counted. With no thumbnails inside, the condition holds at once, 0 >= 0, and nothing is
// waited for.
void waitForThumbnails(QWidget* widget)
{
    const QList<DocumentThumbnail*> views = widget->findChildren<DocumentThumbnail*>();
    int answered = 0;
    QList<QMetaObject::Connection> connections;
    for (DocumentThumbnail* view : views)
        connections.append(
            QObject::connect(view, &DocumentThumbnail::imageLoaded, widget, [&answered] { ++answered; }));
    widget->show();
    // Pictures are drawn whatever came: a missing thumbnail shows its placeholder.
    (void)QTest::qWaitFor([&] { return answered >= views.size(); }, 10000);
    // The lambdas refer to the local counter, and the widget outlives this call; a later signal
    // would write to a dead variable.
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
}

// The widget must really be a Popover, as the cast is unchecked. It is first shown as a popover so
// that its own placement code picks the position, in page coordinates because the anchor and
// bounds are given in them. Changing flags and parent hides the widget and resets its place, hence
// the saved position and the second show.
void embedPopoverAbove(QWidget* popoverWidget, QWidget* anchor, QWidget* page)
{
    auto* popover = static_cast<Popover*>(popoverWidget);
    const QRect anchorRect(anchor->mapTo(page, QPoint(0, 0)), anchor->size());
    popover->showAt(anchorRect, Popover::Side::top, page->rect());
    const QPoint position = popover->pos();
    popover->setWindowFlags(Qt::Widget);
    popover->setParent(page);
    popover->move(position);
    popover->show();
    popover->raise();
}

bool embedOpenedPopup(QWidget* page, const std::function<void()>& open)
{
    QPixmap picture;
    QPoint position;
    const auto take = [&] {
        QWidget* popup = QApplication::activePopupWidget();
        // Whichever take finds the popup first wins; later ones leave the picture alone.
        if (!popup || !picture.isNull())
            return;
        picture = popup->grab();
        position = page->mapFromGlobal(popup->pos());
        // Closing the popup also ends a menu's exec(), which lets open() return.
        popup->close();
    };
    // A menu's exec() runs its own loop: the popup is taken from inside it.
    QTimer::singleShot(0, page, take);
    open();
    // Covers a popup that open() leaves showing without a loop of its own, when the timer has not
    // fired yet.
    take();
    // Gives a still queued take its turn while the locals it captured by reference exist.
    QApplication::processEvents();
    if (picture.isNull())
        return false;
    auto* shown = new QLabel(page);
    shown->setPixmap(picture);
    // Uses logical size: a 400 by 300 pixel grab at ratio 2 needs a 200 by 150 label.
    shown->resize(picture.deviceIndependentSize().toSize());
    shown->move(position);
    shown->show();
    shown->raise();
    return true;
}

} // namespace lectoria::gallery
