#pragma once

// A small PDF whose words stand at known places, and its reading text and map as the import makes
// them, for the PDF reader's tests.
#include "PointPDFWriter.h"
#include "documents/pdf/PDFImport.h"
#include "documents/pdf/PDFReadingTextBuilder.h"
#include "library/ReadingContent.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>

#include <memory>
#include <vector>

namespace lectoria::test {

struct PlacedWord {
    QString text;
    double x = 60;
    double baseline = 0; // from the top of the page, in points
};

struct FixturePage {
    FixturePage(std::vector<PlacedWord> words, QString linkText = {}, double linkTop = 0)
        : words(std::move(words))
        , linkText(std::move(linkText))
        , linkTop(linkTop)
    {
    }

    std::vector<PlacedWord> words;
    // A link drawn at (60, linkTop) holding this text, when not empty.
    QString linkText;
    double linkTop = 0;
};

constexpr double kPageWidth = 420;
constexpr double kPageHeight = 595;
constexpr double kFontSize = 12;

// Sized in pixels, so a painter at 72 dpi draws it at kFontSize points and QFontMetricsF measures
// it in points on any screen.
inline QFont fixtureFont()
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(int(kFontSize));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Writes the pages at 72 dpi, so painter units are PDF points.
inline void writeFixturePDF(const QString& path, const std::vector<FixturePage>& pages)
{
    PointPDFWriter writer(path, QSizeF(kPageWidth, kPageHeight));
    QPainter painter(&writer);
    painter.setFont(fixtureFont());
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            writer.newPage();
        for (const PlacedWord& word : pages[p].words)
            painter.drawText(QPointF(word.x, word.baseline), word.text);
        if (!pages[p].linkText.isEmpty()) {
            // A document's anchors become link areas when drawn into a PDF.
            QTextDocument link;
            link.setDefaultFont(fixtureFont());
            link.setDocumentMargin(0);
            link.setHtml(QStringLiteral("<a href=\"https://lectoria.invalid/notes\">%1</a>").arg(pages[p].linkText));
            painter.save();
            painter.translate(60, pages[p].linkTop);
            QAbstractTextDocumentLayout::PaintContext context;
            link.documentLayout()->draw(&painter, context);
            painter.restore();
        }
    }
}

// Fills pages with lines of prose from `firstBaseline` down, 20 points apart.
inline std::vector<PlacedWord> proseLines(int count, double firstBaseline = 60, int seed = 0)
{
    static const QStringList lines {
        QStringLiteral("The river was wide and slow where it passed the mill,"),
        QStringLiteral("and in the evenings the light lay on it like brass."),
        QStringLiteral("Anna walked along the towpath every day after school,"),
        QStringLiteral("counting the barges that carried coal and timber."),
    };
    std::vector<PlacedWord> words;
    for (int i = 0; i < count; ++i)
        words.push_back({ lines[(i + seed) % lines.size()], 60, firstBaseline + 20 * i });
    return words;
}

struct FixtureReading {
    QString path;
    PDFReadingText reading;
    std::shared_ptr<const ReadingContent::PDFSource> source;
};

// Imports the file as the library does (line-end hyphens joined as given) and makes its source.
inline FixtureReading importFixture(const QString& path, const std::map<QString, bool>& hyphens = {})
{
    FixtureReading result;
    result.path = path;
    const PDFImport::Analysis analysis = PDFImport::analyze(QUrl::fromLocalFile(path));
    result.reading = PDFReadingTextBuilder::build(analysis.layout.pages, analysis.layout.runningLines, hyphens, {});
    auto source = std::make_shared<ReadingContent::PDFSource>();
    source->id = QUuid::createUuid();
    source->fileURL = QUrl::fromLocalFile(path);
    source->map = result.reading.map;
    result.source = source;
    return result;
}

} // namespace lectoria::test
