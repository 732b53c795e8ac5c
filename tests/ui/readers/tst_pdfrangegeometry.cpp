#include "PDFReaderFixture.h"
#include "documents/pdf/PopplerPDFDocument.h"
#include "ui/readers/PDFPageDetails.h"
#include "ui/readers/PDFRangeGeometry.h"

#include <QFontMetricsF>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// Page 1 ends on a word broken by a line-end hyphen that page 2 finishes; page 2 has a link, a
// word of stars and a word in brackets.
std::vector<FixturePage> pages()
{
    return {
        { { { QStringLiteral("Morning light"), 60, 100 }, { QStringLiteral("came slowly over the hills"), 60, 130 },
            { QStringLiteral("and the story was contin-"), 60, 560 } } },
        { { { QStringLiteral("ued after a pause."), 60, 100 }, { QStringLiteral("***"), 60, 300 },
              { QStringLiteral("alone"), 200, 300 }, { QStringLiteral("(quoted),"), 60, 340 } },
            QStringLiteral("Linked words here"), 180 },
    };
}

// Whether a box in y-up page points (its y is its lower edge) reaches over the line drawn at
// `baseline` points from the top of the page.
bool spansBaseline(const QRectF& box, double baseline)
{
    const double up = kPageHeight - baseline;
    return box.y() < up && box.y() + box.height() > up;
}

} // namespace

class TestPDFRangeGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("known.pdf"));
        writeFixturePDF(path, pages());
        m_fixture = importFixture(path, { { QStringLiteral("contin-ued"), true } });
        const auto pdf = PopplerPDFDocument::open(path, true);
        QVERIFY(pdf);
        for (qint64 page = 0; page < pdf->pageCount(); ++page) {
            auto details = std::make_shared<PDFPageDetails>();
            details->page = page;
            details->size = pdf->pageSize(page);
            details->text = pdf->pageText(page).value();
            details->links = pdf->linkAreas(page);
            m_details.push_back(details);
        }
        QCOMPARE(m_details.size(), size_t(2));
        QVERIFY2(m_fixture.reading.text.contains(QStringLiteral("the story was continued after a pause.")),
            qPrintable(m_fixture.reading.text));
    }

    // A word of the reading text lands on its page where it was drawn: its left edge where the
    // text before it on its line ends (the glyph's side bearing aside), its box around the baseline.
    void wordOnOnePage_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("before"); // drawn before it on its line, from x = 60
        QTest::addColumn<double>("baseline");
        QTest::newRow("first word") << QStringLiteral("Morning") << QString() << 100.0;
        QTest::newRow("second word of the line") << QStringLiteral("light") << QStringLiteral("Morning ") << 100.0;
        QTest::newRow("first word of the next line") << QStringLiteral("came") << QString() << 130.0;
        QTest::newRow("inside the next line") << QStringLiteral("over") << QStringLiteral("came slowly ") << 130.0;
    }

    void wordOnOnePage()
    {
        QFETCH(QString, word);
        QFETCH(QString, before);
        QFETCH(double, baseline);
        const double x = 60 + QFontMetricsF(fixtureFont()).horizontalAdvance(before);
        const qint64 at = m_fixture.reading.text.indexOf(word);
        QVERIFY(at >= 0);
        const auto rects = PDFRangeGeometry::rects(m_fixture.reading.map, at, at + word.size(), lookup());
        QCOMPARE(rects.size(), size_t(1));
        QCOMPARE(rects[0].page, qint64(0));
        const QRectF box = rects[0].rect;
        QVERIFY2(std::abs(box.left() - x) < 2, qPrintable(QString::number(box.left())));
        const double width = QFontMetricsF(fixtureFont()).horizontalAdvance(word);
        QVERIFY2(std::abs(box.width() - width) < 3, qPrintable(QString::number(box.width())));
        QVERIFY(spansBaseline(box, baseline));
    }

    void partOfAWordCoversOnlyItsCharacters()
    {
        const qint64 at = m_fixture.reading.text.indexOf(QStringLiteral("Morning"));
        const auto whole = PDFRangeGeometry::rects(m_fixture.reading.map, at, at + 7, lookup());
        const auto tail = PDFRangeGeometry::rects(m_fixture.reading.map, at + 4, at + 7, lookup());
        QCOMPARE(tail.size(), size_t(1));
        QVERIFY(tail[0].rect.left() > whole[0].rect.left() + 10);
        QCOMPARE(tail[0].rect.right(), whole[0].rect.right());
    }

    // "contin-" / "ued" is read as one word: one box at the foot of page 1, one at the head of page 2.
    void wordAcrossAPageTurn()
    {
        const qint64 at = m_fixture.reading.text.indexOf(QStringLiteral("continued"));
        QVERIFY(at >= 0);
        const auto rects = PDFRangeGeometry::rects(m_fixture.reading.map, at, at + 9, lookup());
        QCOMPARE(rects.size(), size_t(2));
        QCOMPARE(rects[0].page, qint64(0));
        QCOMPARE(rects[1].page, qint64(1));
        QVERIFY(spansBaseline(rects[0].rect, 560));
        QVERIFY(spansBaseline(rects[1].rect, 100));
        QVERIFY(std::abs(rects[1].rect.left() - 60) < 2);
        // The dropped hyphen is no part of the highlight.
        const double hyphenFree = QFontMetricsF(fixtureFont()).horizontalAdvance(QStringLiteral("contin"));
        QVERIFY(std::abs(rects[0].rect.width() - hyphenFree) < 3);
    }

    void pageWithoutDetailsIsReportedMissing()
    {
        const qint64 at = m_fixture.reading.text.indexOf(QStringLiteral("continued"));
        std::vector<qint64> missing;
        const auto rects = PDFRangeGeometry::rects(
            m_fixture.reading.map, at, at + 9, [this](qint64 page) { return page == 0 ? m_details[0] : nullptr; },
            &missing);
        QCOMPARE(rects.size(), size_t(1));
        QCOMPARE(missing, std::vector<qint64> { 1 });
    }

    // The builder joins lines with a space of its own; an offset on it lands on the next line's start.
    void offsetInAGapSnapsToTheNextPiece()
    {
        const QString& text = m_fixture.reading.text;
        const qint64 came = text.indexOf(QStringLiteral("came"));
        QCOMPARE(text.at(came - 1), QLatin1Char(' '));
        const auto& map = m_fixture.reading.map;
        QCOMPARE(map.segmentIndex(came - 1), map.segmentIndex(came));
        QCOMPARE(PDFRangeGeometry::snappedOffset(map, came - 1), std::optional<qint64>(came));
        QCOMPARE(PDFRangeGeometry::snappedOffset(map, came + 2), std::optional<qint64>(came + 2));
        QCOMPARE(PDFRangeGeometry::snappedOffset(map, text.size()), std::nullopt);
        QCOMPARE(PDFRangeGeometry::snappedOffset(map, 1 << 30), std::nullopt);
        const auto rects = PDFRangeGeometry::rects(map, came, came + 1, lookup());
        QCOMPARE(rects.size(), size_t(1));
        QVERIFY(std::abs(rects[0].rect.left() - 60) < 2);
        QVERIFY(spansBaseline(rects[0].rect, 130));
    }

    void wordHits_data()
    {
        QTest::addColumn<qint64>("page");
        QTest::addColumn<QString>("word"); // the word to aim at
        QTest::addColumn<QPointF>("offset"); // from the word's box: (-1, -1) its left edge, (1, 1) its right
        QTest::addColumn<QString>("expected"); // empty: no hit
        QTest::newRow("middle of a word")
            << qint64(0) << QStringLiteral("light") << QPointF(0, 0) << QStringLiteral("light");
        QTest::newRow("3 points left of a word")
            << qint64(1) << QStringLiteral("alone") << QPointF(-3, 0) << QStringLiteral("alone");
        QTest::newRow("6 points left of it") << qint64(1) << QStringLiteral("alone") << QPointF(-6, 0) << QString();
        QTest::newRow("1.5 points above it")
            << qint64(1) << QStringLiteral("alone") << QPointF(0, 1.5) << QStringLiteral("alone");
        QTest::newRow("3 points above it") << qint64(1) << QStringLiteral("alone") << QPointF(0, 3) << QString();
        QTest::newRow("stars only") << qint64(1) << QStringLiteral("***") << QPointF(0, 0) << QString();
        QTest::newRow("brackets left out")
            << qint64(1) << QStringLiteral("(quoted),") << QPointF(0, 0) << QStringLiteral("quoted");
        QTest::newRow("on a link") << qint64(1) << QStringLiteral("words") << QPointF(0, 0) << QString();
    }

    void wordHits()
    {
        QFETCH(qint64, page);
        QFETCH(QString, word);
        QFETCH(QPointF, offset);
        QFETCH(QString, expected);
        const PDFPageDetails& details = *m_details[static_cast<size_t>(page)];
        const qint64 at = details.text.text.indexOf(word);
        QVERIFY(at >= 0);
        QRectF box;
        for (const QRectF& rect : details.rangeRects(at, word.size()))
            box = box.isNull() ? rect : box.united(rect);
        // Horizontal offsets beyond the left edge, vertical ones beyond the top (y-up).
        QPointF point = box.center();
        if (offset.x() != 0)
            point.setX(box.left() + offset.x());
        if (offset.y() != 0)
            point.setY(box.bottom() + offset.y());
        const auto hit = details.wordAt(point);
        if (expected.isEmpty()) {
            QVERIFY2(!hit, hit ? qPrintable(details.text.text.mid(hit->location, hit->length)) : "");
        } else {
            QVERIFY(hit);
            QCOMPARE(details.text.text.mid(hit->location, hit->length), expected);
        }
    }

    // The link's words are page text like any other: only the link makes the hit go.
    void linkAreaCoversItsText()
    {
        const PDFPageDetails& details = *m_details[1];
        QCOMPARE(details.links.size(), size_t(1));
        const qint64 at = details.text.text.indexOf(QStringLiteral("Linked"));
        QVERIFY(at >= 0);
        const QPointF middle = details.rangeRects(at, 6).front().center();
        QVERIFY(details.isOnLink(middle));
        PDFPageDetails withoutLinks = details;
        withoutLinks.links.clear();
        QVERIFY(withoutLinks.wordAt(middle));
        QVERIFY(!details.wordAt(middle));
    }

    void positionsForSelecting()
    {
        const PDFPageDetails& details = *m_details[0];
        const QString& text = details.text.text;
        const qint64 light = text.indexOf(QStringLiteral("light"));
        const QRectF box = details.rangeRects(light, 5).front();
        QCOMPARE(details.positionAt(QPointF(box.left() + 0.5, box.center().y())), light);
        QCOMPARE(details.positionAt(QPointF(box.right() + 50, box.center().y())), light + 5);
        // Far below every line: the last line.
        QCOMPARE(details.positionAt(QPointF(0, -100)), text.indexOf(QStringLiteral("and the story")));
    }

private:
    PDFRangeGeometry::DetailsLookup lookup()
    {
        return [this](qint64 page) -> std::shared_ptr<const PDFPageDetails> {
            return page < static_cast<qint64>(m_details.size()) ? m_details[static_cast<size_t>(page)] : nullptr;
        };
    }

    QTemporaryDir m_dir;
    FixtureReading m_fixture;
    std::vector<std::shared_ptr<const PDFPageDetails>> m_details;
};

QTEST_MAIN(TestPDFRangeGeometry)
#include "tst_pdfrangegeometry.moc"
