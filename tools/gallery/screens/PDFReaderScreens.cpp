// The PDF reader: a book page with the spoken word highlighted, as the document pane shows it, and
// the "Start from here" popover on another word; the same page with a selection made by a
// double-clicked word stretched with Shift+click; and a page that could not be drawn within its bounds.
#include "Gallery.h"

#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "ui/kit/Palette.h"
#include "ui/readers/PDFReaderController.h"
#include "ui/readers/ReaderPDFView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace lectoria::gallery {

namespace {

// The screens find their words by searching for "towpath", "barges", "Some carried" and "geese".
// If one of these goes missing from the text, indexOf gives -1 and the range built from it no
// longer points at a word.
const QStringList kParagraphs {
    QStringLiteral("The river was wide and slow where it passed the mill, and in the evenings the light lay on it "
                   "like a sheet of brass. Anna walked along the towpath every day after school, counting the "
                   "barges."),
    QStringLiteral("Some carried coal, some timber, and once a whole deck of crated geese that complained the "
                   "length of the lock. She learned the names painted on their bows and the dogs that rode on "
                   "their roofs."),
    QStringLiteral("By the summer she knew which lock-keeper whistled and which one swore, and she knew that the "
                   "water, for all its patience, was always on its way somewhere else."),
    QStringLiteral("In the autumn the barges came less often, and the mill wheel turned for no one but the ducks. "
                   "She wrote their names in a notebook with a green cover, one line for each, and the date."),
};

// A small book: a chapter title, paragraphs set in a serif face, a page number.
QString writeBook()
{
    // The directory is static, so the file outlasts this call and the returned path stays usable
    // until the program ends.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("the-mill.pdf"));
    // Both screens that show this book share one file: the first call draws it and later calls
    // return here.
    if (QFile::exists(path))
        return path;
    QPdfWriter writer(path);
    // At 72 dots per inch one painter unit is one point, so the coordinates below can be read
    // directly against the 420 by 595 page.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(420, 595), QPageSize::Point));
    // With no margins the painter's origin is the corner of the sheet. Text at x 48 and 324 wide
    // then leaves 420 - 48 - 324 = 48 on the right as well.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The painter is declared after the writer, so it is destroyed first and ends the document
    // while the writer still exists. The caller therefore gets the path of a finished file.
    QPainter painter(&writer);
    painter.setPen(QColor(25, 25, 25));
    for (int page = 0; page < 3; ++page) {
        // The writer begins with a page already open, so only the second and third pages have to
        // be asked for.
        if (page > 0)
            writer.newPage();
        double y = 64;
        if (page == 0) {
            QFont title(QStringLiteral("DejaVu Serif"));
            title.setPointSizeF(20);
            painter.setFont(title);
            painter.drawText(QRectF(48, y, 324, 40), Qt::AlignLeft, QStringLiteral("I. The Mill"));
            y += 56;
        }
        QFont body(QStringLiteral("DejaVu Serif"));
        body.setPointSizeF(11);
        painter.setFont(body);
        for (int i = 0; i < 6; ++i) {
            // Each page starts one paragraph further on. Page 0 takes 0, 1, 2, 3, 0, 1 and page 1
            // takes 1, 2, 3, 0, 1, 2, as far as the space allows.
            const QString& paragraph = kParagraphs[(i + page) % kParagraphs.size()];
            // The paragraph is measured with the same font and flags it is drawn with. The 400 is
            // only room to wrap in; the returned box has the height really used, and the next
            // paragraph's position comes from its bottom.
            const QRectF box = painter.boundingRect(QRectF(48, y, 324, 400), Qt::TextWordWrap, paragraph);
            // The test comes before drawing, so a paragraph that would pass 540 is left out whole
            // and the page number at 556 keeps its space.
            if (box.bottom() > 540)
                break;
            painter.drawText(box, Qt::TextWordWrap, paragraph);
            y = box.bottom() + 10;
        }
        QFont folio(QStringLiteral("DejaVu Serif"));
        folio.setPointSizeF(9);
        painter.setFont(folio);
        painter.drawText(QRectF(0, 556, 420, 16), Qt::AlignHCenter, QString::number(page + 1));
    }
    return path;
}

// Two short pages: the first a passage, the second the same passage under patterns that fill their
// cells with the next, 30 deep, which no page's bounds allow drawing.
QString writeCostlyBook()
{
    // As with the other book, the file is written once and kept until the program ends.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("the-lock.pdf"));
    if (QFile::exists(path))
        return path;
    // Both pages begin with this same content; the second one adds the pattern fill after it.
    QByteArray text = "BT /F1 20 Tf 48 230 Td (II. The Lock) Tj ET\n";
    const QStringList lines { QStringLiteral("By the summer she knew which lock-keeper whistled"),
        QStringLiteral("and which one swore, and she knew that the water,"),
        QStringLiteral("for all its patience, was always on its way somewhere else.") };
    // The baselines fall at 190, 174 and 158, since PDF heights are measured from the bottom of
    // the page. The lines go between parentheses unescaped, so they must not contain a backslash
    // or an unbalanced parenthesis.
    for (int i = 0; i < lines.size(); ++i)
        text += "BT /F1 11 Tf 48 " + QByteArray::number(190 - 16 * i) + " Td (" + lines[i].toLatin1() + ") Tj ET\n";
    // The length counts only the bytes of data. The newline before endstream is not part of it, so
    // data must be complete before it is wrapped here.
    const auto stream = [](const QByteArray& entries, const QByteArray& data) {
        return "<< " + entries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // 1 catalog, 2 pages, 3 font, 4 and 5 the pages, 6 and 7 their contents, 8… the patterns.
    QList<QByteArray> objects { "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 /MediaBox [0 0 420 280] >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> /Pattern << /P 8 0 R >> >> "
        "/Contents 7 0 R >>",
        stream({}, text), stream({}, text + "/Pattern cs /P scn 0 0 420 280 re f") };
    // Level n becomes object 8 + n and names object 9 + n as its pattern: object 8 fills with 9,
    // and so on up to object 37. Each cell fills two squares with the next level, so drawing them
    // all one by one would double the work at each step, towards 2 to the power 30.
    for (int level = 0; level < 30; ++level) {
        // The last level has no pattern to name, so it gets empty resources and paints a plain
        // grey square, which ends the chain.
        const QByteArray next = level + 1 < 30 ? "/Pattern << /P " + QByteArray::number(9 + level) + " 0 R >>" : "";
        objects.append(stream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
                              "/XStep 100 /YStep 100 /Resources << "
                + next + " >>",
            level + 1 < 30 ? "/Pattern cs /P scn 0 0 50 50 re f 50 0 50 50 re f" : "0.8 g 0 0 50 50 re f"));
    }
    QByteArray pdf = "%PDF-1.4\n";
    QByteArray table;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The size is read before the object is appended, so it is the byte offset where that
        // object starts. The header takes 9 bytes, which makes the first entry 0000000009. Each
        // entry must come to exactly 20 bytes, hence the padding and the space before the newline.
        table += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The table also has an entry for object 0, the head of the free list, so 37 objects give a
    // count of 38.
    const QByteArray count = QByteArray::number(objects.size() + 1);
    // The right-hand side is worked out before anything is appended, so pdf.size() is still the
    // offset at which "xref" will begin, as startxref requires.
    pdf += "xref\n0 " + count + "\n0000000000 65535 f \n" + table + "trailer << /Root 1 0 R /Size " + count
        + " >>\nstartxref\n" + QByteArray::number(pdf.size()) + "\n%%EOF\n";
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pdf);
    return path;
}

// The second page's drawing went past its bounds: its sheet says so below the first page's picture.
QWidget* pdfReaderUndrawable(const Scene& scene, QSize size)
{
    auto* host = new QWidget;
    host->setPalette(Palette::qtPalette(scene.scheme));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Bounds of a tenth of the standard, which the page is far past too: the picture is made sooner.
    auto* pages = new ReaderPDFView(host, PDFWorkLimits::divided(10));
    pages->setBackgroundColor(Palette::paper());
    layout->addWidget(pages);
    host->resize(size);
    host->show();
    pages->setDocument(writeCostlyBook());
    // The wait has a limit, so a page that never reaches the expected state delays the picture but
    // cannot hang the gallery.
    QDeadlineTimer deadline(60000);
    // Pages are counted from 0: the second must have been given up on and the first must have an
    // up-to-date picture. Events are processed meanwhile so that the view can take in results as
    // they arrive.
    while (!(pages->isUndrawable(1) && pages->renderCache().isCurrent(0)) && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return host;
}

// Chooses what pdfReader stages once the pages are drawn; the steps before that are the same for
// both.
enum class Shown { popover, selection };

// The book is analysed and turned into reading text, and the controller gets the file together
// with the map built along with that text. The spoken word, the clicked word and the selection are
// all offsets into reading.text, not into kParagraphs. Staging waits until the visible pages are
// drawn, because it needs the positions of words on them.
QWidget* pdfReader(const Scene& scene, QSize size, Shown shown)
{
    const QString path = writeBook();
    const PDFImport::Analysis analysis = PDFImport::analyze(QUrl::fromLocalFile(path));
    const PDFReadingText reading = PDFReadingTextBuilder::build(analysis.layout, {});
    auto source = std::make_shared<ReadingContent::PDFSource>();
    source->id = QUuid::createUuid();
    source->fileURL = QUrl::fromLocalFile(path);
    source->map = reading.map;

    auto* host = new QWidget;
    host->setPalette(Palette::qtPalette(scene.scheme));
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new PDFReaderController(BootClock::shared(), host);
    controller->setColorScheme(scene.scheme);
    layout->addWidget(controller->view());
    // The host gets its size and is shown before the document arrives, since the height of the
    // view decides which pages count as visible in the wait below.
    host->resize(size);
    host->show();

    PDFReaderView view;
    view.source = source;
    view.highlightColor = Palette::accentSoft();
    view.backgroundColor = Palette::paper();
    // The passage recurs on later pages; indexOf takes the first occurrence. The range is
    // half-open, so the 7 letters of "towpath" end at spoken + 7.
    const qint64 spoken = reading.text.indexOf(QStringLiteral("towpath"));
    view.spokenRange = OffsetRange { spoken, spoken + 7 };
    controller->update(view);

    // The pages are opened and drawn on the reader's own thread: wait for the visible ones.
    ReaderPDFView* pages = controller->view();
    // Ready means laid out, with a rectangle for the spoken word, and with an up-to-date picture
    // and details for each visible page. Layout is tested first because the page range is taken
    // from the page stack. The range stops before last.
    const auto drawn = [pages] {
        if (!pages->isLaidOut() || pages->spokenRects().empty())
            return false;
        const auto [first, last]
            = pages->pageStack().pagesBetween(pages->scrollY(), pages->scrollY() + pages->clipHeight());
        for (qint64 page = first; page < last; ++page)
            if (!pages->renderCache().isCurrent(page) || !pages->details(page))
                return false;
        return true;
    };
    // After 20 seconds the staging goes ahead anyway; the checks on the optional rectangles below
    // cover words that have no position.
    QDeadlineTimer deadline(20000);
    while (!drawn() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 20);

    if (shown == Shown::popover) {
        const qint64 clicked = reading.text.indexOf(QStringLiteral("barges"));
        // The rectangle is in document coordinates, while the popover is placed in those of the
        // viewport, so it is converted before its centre is taken.
        if (const auto rect = controller->documentRect({ clicked, clicked + 6 }))
            controller->showStartPopover(pages->documentToViewport(*rect).center());
    } else {
        // "Some carried coal, … geese" selected, as a double click and a Shift+click leave it.
        const qint64 from = reading.text.indexOf(QStringLiteral("Some carried"));
        // The search starts at the beginning of the passage, so it finds the "geese" that follows
        // it. Adding 5 puts the end just after the word.
        const qint64 to = reading.text.indexOf(QStringLiteral("geese"), from) + 5;
        // One-character ranges give the boxes of the first and last letters. A rectangle for the
        // whole passage would not tell where on its first and last lines the text starts and ends.
        const auto first = controller->documentRect({ from, from + 1 });
        const auto last = controller->documentRect({ to - 1, to });
        if (first && last) {
            QWidget* viewport = pages->viewport();
            const QPoint start = pages->documentToViewport(*first).center().toPoint();
            // The right edge of the last letter is used so that the selection reaches past it, and
            // 2 pixels down brings the point inside the line instead of on its upper edge.
            const QPoint end = pages->documentToViewport(*last).topRight().toPoint() + QPoint(0, 2);
            QMouseEvent press(QEvent::MouseButtonPress, start, viewport->mapToGlobal(start), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
            QMouseEvent twice(QEvent::MouseButtonDblClick, start, viewport->mapToGlobal(start), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
            // The second button argument is the state after the event, so it is NoButton for a
            // release and LeftButton for a press.
            QMouseEvent release(QEvent::MouseButtonRelease, start, viewport->mapToGlobal(start), Qt::LeftButton,
                Qt::NoButton, Qt::NoModifier);
            QMouseEvent extend(QEvent::MouseButtonPress, end, viewport->mapToGlobal(end), Qt::LeftButton,
                Qt::LeftButton, Qt::ShiftModifier);
            QMouseEvent extended(QEvent::MouseButtonRelease, end, viewport->mapToGlobal(end), Qt::LeftButton,
                Qt::NoButton, Qt::ShiftModifier);
            // This is the order Qt delivers for a double click: press, release, double click,
            // release. The Shift press must come last, as it extends the word already selected.
            // sendEvent handles each event before returning and does not take ownership, so events
            // on the stack will do and the same release can be sent twice.
            for (QMouseEvent* event : { &press, &release, &twice, &release, &extend, &extended })
                QApplication::sendEvent(viewport, event);
        }
    }
    QApplication::processEvents();
    return host;
}

// The size is given twice, to the builder for the host and to the registration, and the two should
// be changed together.
const Registration pdfScreen(
    "reader-pdf", [](const Scene& scene) { return pdfReader(scene, QSize(560, 520), Shown::popover); },
    { ColorScheme::light }, QSize(560, 520));

const Registration pdfSelectionScreen(
    "reader-pdf-selection", [](const Scene& scene) { return pdfReader(scene, QSize(560, 520), Shown::selection); },
    { ColorScheme::light }, QSize(560, 520));

// The height leaves room for both pages: at the full width of 560, a 420 by 280 page is about 373
// high, so two take about 747 of the 820.
const Registration pdfUndrawableScreen(
    "reader-pdf-undrawable-page", [](const Scene& scene) { return pdfReaderUndrawable(scene, QSize(560, 820)); },
    { ColorScheme::light }, QSize(560, 820));

} // namespace

} // namespace lectoria::gallery
