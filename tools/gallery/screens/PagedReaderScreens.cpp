// The paged reader: a word-processor document laid out on its sheets, scaled to the width, with a
// spoken word highlighted.
#include "Gallery.h"

#include "documents/AttributedTextBuilder.h"
#include "documents/ParagraphStyle.h"
#include "ui/kit/Palette.h"
#include "ui/readers/DocumentPagesController.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QVBoxLayout>

namespace lectoria::gallery {

namespace {

// Each call makes a new paragraph style, but copies of the returned attributes point to the same
// one. In report() the body, separator and page break therefore share a style, while the heading
// has its own.
TextAttributes bodyAttributes()
{
    TextAttributes attributes;
    attributes.fontFamily = QStringLiteral("DejaVu Serif");
    attributes.fontSize = 12;
    auto style = std::make_shared<ParagraphStyle>();
    style->alignment = ParagraphStyle::Alignment::justified;
    style->paragraphSpacing = 8;
    style->lineHeightMultiple = 1.15;
    attributes.paragraphStyle = style;
    return attributes;
}

// A short report as a document reader hands it over: a heading, body paragraphs joined by the
// reading separators, and a page break before the second section.
std::shared_ptr<const AttributedText> report()
{
    AttributedTextBuilder builder;
    TextAttributes heading = bodyAttributes();
    heading.fontFamily = QStringLiteral("DejaVu Sans");
    heading.fontSize = 20;
    heading.fontWeight = 700;
    TextAttributes body = bodyAttributes();
    TextAttributes separator = body;
    separator.readingParagraphSeparator = true;
    // The page break is also marked as a reading separator, so it does the work of an ordinary
    // separator and starts a new sheet besides.
    TextAttributes pageBreak = body;
    pageBreak.pageBreak = true;
    pageBreak.readingParagraphSeparator = true;

    const QStringList paragraphs = {
        QStringLiteral("The river was wide and slow where it passed the mill, and in the evenings the light lay on it "
                       "like a sheet of brass. Anna walked along the towpath every day after school, counting the "
                       "barges as they came down from the hills with the current behind them."),
        QStringLiteral("Some carried coal, some timber, and once a whole deck of crated geese that complained the "
                       "length of the lock. She learned the names painted on their bows and the dogs that rode on "
                       "their roofs, and by the end of the first spring she could tell a loaded hull from an empty "
                       "one by the sound it made against the lock gates."),
        QStringLiteral("By the summer she knew which lock-keeper whistled and which one swore, and she knew that the "
                       "water, for all its patience, was always on its way somewhere else."),
        QStringLiteral("In the autumn the barges came less often, and the mill wheel turned for no one but the ducks. "
                       "The towpath filled with leaves, and the lamps along the far bank were lit a little earlier "
                       "every week."),
    };
    // The heading brings its own newline, and the separator's newline follows as a run of its own,
    // the same pattern as for the paragraphs below.
    builder.append(u"The Mill Reach\n", heading);
    builder.append(u"\n", separator);
    // Three rounds of four paragraphs make twelve. The break after the fourth leaves four in the
    // first section and eight in the second, enough text to run over several sheets.
    for (int round = 0; round < 3; ++round) {
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            builder.append(paragraphs[i], body);
            // This newline ends the paragraph in the body's attributes. The next one carries the
            // separator or page break flag alone, so the flag never covers any of the paragraph's
            // words.
            builder.append(u"\n", body);
            const bool lastOfSection = i + 1 == paragraphs.size();
            // Only the end of the first round gets the page break: i is 3 and round is 0. The ends
            // of the later rounds get a plain separator.
            builder.append(u"\n", lastOfSection && round == 0 ? pageBreak : separator);
        }
    }
    // Building from the moved builder uses it up, so nothing may be appended after this.
    return std::make_shared<const AttributedText>(std::move(builder).build());
}

const Registration pagedScreen(
    "reader-paged",
    [](const Scene& scene) -> QWidget* {
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        // The host is the controller's parent, so the controller lives as long as the returned
        // widget and is deleted with it.
        auto* controller = new DocumentPagesController(BootClock::shared(), host);
        controller->setColorScheme(scene.scheme);
        layout->addWidget(controller->scrollView());
        host->resize(560, 640);
        // Showing the host and handling its events first gives the scroll view its real size
        // before the pages are scaled to the width.
        host->show();
        QApplication::processEvents();

        DocumentPagesView view;
        view.source = { QUuid::createUuid(), report(), PageSetup {} };
        view.highlightColor = Palette::accent();
        view.backgroundColor = scene.scheme == ColorScheme::dark ? QColor(30, 30, 32) : QColor(228, 226, 222);
        // The offset is looked up in the very string given to the controller, heading and
        // separators included. The word comes up again later in the text, and the first occurrence
        // is the one highlighted.
        const qint64 spoken = view.source.text->string().indexOf(QStringLiteral("towpath"));
        view.spokenRange = OffsetRange { spoken, spoken + 7 };
        controller->update(view);
        // The layout runs on a pool thread; the picture is of the laid-out pages.
        const QDeadlineTimer deadline(10000);
        // pages() stays null until the layout has been handed over, which needs this thread to
        // keep processing events. After 10 seconds the host is returned as it is.
        while (!controller->pages() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // One more pass handles the events that the arrival of the pages has left in the queue.
        QApplication::processEvents();
        return host;
    },
    { ColorScheme::light, ColorScheme::dark }, QSize(560, 640));

} // namespace

} // namespace lectoria::gallery
