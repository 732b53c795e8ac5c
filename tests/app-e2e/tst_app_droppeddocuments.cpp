#include "LectoriaSession.h"
#include "PointPDFWriter.h"
#include "ReadingWatch.h"
#include "SinkListener.h"
#include "UserInput.h"

#include "DocxBuilder.h"
#include "EPUBBuilder.h"

#include "ui/kit/Palette.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString pdfTitle = QStringLiteral("Harbour Almanac");
const QString runningHeader = QStringLiteral("Harbour Almanac");
constexpr int pdfPages = 3;

const QStringList prose { QStringLiteral("The harbour was quiet that morning and the boats"),
    QStringLiteral("rocked against the pier while the gulls argued over"),
    QStringLiteral("the nets, and the first ferry of the day slid out"),
    QStringLiteral("past the lighthouse towards the islands in the west."),
    QStringLiteral("The keeper wrote the weather into his log as he"),
    QStringLiteral("had done every day for twenty years, and the tide"),
    QStringLiteral("turned slowly under the grey and patient sky.") };

// A book-like PDF at 72 dpi: every page has the running header, prose of its own and a page number
// at its foot; the first page's prose breaks a word at a line end with a hyphen.
bool writePDF(const QString& path)
{
    test::PointPDFWriter writer(path, QSizeF(420, 595));
    QPainter painter(&writer);
    QFont small(QStringLiteral("DejaVu Serif"));
    small.setPointSizeF(9);
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPointSizeF(11);
    for (int page = 0; page < pdfPages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.setFont(small);
        painter.drawText(QPointF(50, 40), runningHeader);
        QStringList lines;
        for (int line = 0; line < prose.size(); ++line)
            lines << prose[(page * 2 + line) % prose.size()];
        if (page == 0)
            lines << QStringLiteral("and the story of the storm was contin-")
                  << QStringLiteral("ued by the old men at the inn.");
        painter.setFont(body);
        for (int line = 0; line < lines.size(); ++line)
            painter.drawText(QPointF(50, 90 + 15 * line), lines[line]);
        painter.setFont(small);
        painter.drawText(QPointF(190, 560), QStringLiteral("Page %1").arg(page + 1));
    }
    return painter.end();
}

bool writeDocx(const QString& path)
{
    DocxBuilder docx;
    QString body;
    for (const QString& line : prose)
        body += QStringLiteral("<w:p><w:r><w:t>%1</w:t></w:r></w:p>").arg(line);
    body += QStringLiteral(
        "<w:p><w:r><w:br w:type=\"page\"/><w:t>Yours, with the tide tables enclosed.</w:t></w:r></w:p>");
    docx.body = body;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(docx.package()) > 0;
}

bool writeEPUB(const QString& folder, const QString& name)
{
    EPUBBuilder book;
    book.setTitle(QStringLiteral("Winter Tales"));
    book.addChapter(QStringLiteral("one"), QStringLiteral("one.xhtml"),
        QStringLiteral("<h1>The Frost</h1><p>%1</p>").arg(prose.mid(0, 4).join(u' ')));
    book.addChapter(QStringLiteral("two"), QStringLiteral("two.xhtml"),
        QStringLiteral("<h1>The Thaw</h1><p>%1</p>").arg(prose.mid(4).join(u' ')));
    return !book.write(folder, name).isEmpty();
}

// The PDF's highlight as it shows on the white page: the soft accent laid over the paper.
QColor litOnPDFPage()
{
    const QColor soft = Palette::accentSoft();
    const auto over
        = [&](int channel) { return int(std::lround(soft.alphaF() * channel + (1 - soft.alphaF()) * 255)); };
    return QColor(over(soft.red()), over(soft.green()), over(soft.blue()));
}

// The details panel's fact row with this label: its value as a screen reader reads it.
std::optional<QString> fact(AppUnderTest& app, const QString& label, const std::function<bool(const QString&)>& accept)
{
    return app.waitForText(byName(label, QStringLiteral("label")), accept);
}

std::optional<int> wordCount(const QString& length)
{
    const auto match = QRegularExpression(QStringLiteral("^([\\d,]+) words?$")).match(length);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).remove(u',').toInt();
}

// The line-end hyphen decisions the import stored with the PDF's layout.
QJsonObject storedHyphenDecisions(const AppHome& home)
{
    const QStringList layouts = QDir(home.libraryFolder() + QStringLiteral("/pdfs"))
                                    .entryList({ QStringLiteral("*.layout.json") }, QDir::Files);
    if (layouts.size() != 1)
        return {};
    QFile file(home.libraryFolder() + QStringLiteral("/pdfs/") + layouts.constFirst());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("lineEndHyphens")).toObject();
}

QJsonObject storedReading(const AppHome& home, const QString& title)
{
    for (const QJsonValue& reading : storedReadings(home)) {
        if (reading.toObject().value(QStringLiteral("title")).toString() == title)
            return reading.toObject();
    }
    return {};
}

} // namespace

// Documents dropped on the main window from another program: a PDF with running headers and a
// word broken at a line end, a Word document and an EPUB book. Each becomes a reading shown as its
// pages, is read aloud with the spoken word lit on the page, and the PDF's headers can be read too
// without losing the place. One user and one start serve every document, as in a real session.
class DroppedDocumentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void readsADroppedDocumentOnItsPages_data();
    void readsADroppedDocumentOnItsPages();
    void readingHeadersKeepsThePlace();
    void selectsAndCopiesAWordOnThePDFPage();

private:
    // Drags the file from another program onto the reading area; returns once the reading is open.
    bool drop(const QString& path, const QString& title);
    // Plays until `count` words have been lit one after another on the pages, then pauses: the
    // word lit when it stopped.
    std::optional<QRect> listenAndPause(SpokenWordWatch& spoken, int count);

    std::unique_ptr<LectoriaSession> m_session;
    std::unique_ptr<SinkListener> m_listener;
    QTemporaryDir m_documents;
};

void DroppedDocumentsTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QVERIFY(m_documents.isValid());
    QVERIFY(writePDF(m_documents.filePath(pdfTitle + QStringLiteral(".pdf"))));
    QVERIFY(writeDocx(m_documents.filePath(QStringLiteral("Letter from the Coast.docx"))));
    QVERIFY(writeEPUB(m_documents.path(), QStringLiteral("Winter Tales.epub")));

    m_session = std::make_unique<LectoriaSession>();
    QVERIFY(m_session->isServing());
    QVERIFY(m_session->start());
    QVERIFY(m_session->waitForMainWindow());
    QVERIFY(m_session->signInFromSignInWindow(QStringLiteral("ada@example.org")));
    m_listener = std::make_unique<SinkListener>();
    QVERIFY(m_listener->start());
}

void DroppedDocumentsTest::cleanupTestCase()
{
    m_listener.reset();
    m_session.reset();
}

bool DroppedDocumentsTest::drop(const QString& path, const QString& title)
{
    AppUnderTest& app = m_session->app();
    const auto target = app.centreOf(byName(QStringLiteral("Reading area")));
    if (!target)
        return false;
    FileDrag drag({ path });
    // The drag's program stays until the reading has its title: the drop asks it for the file.
    return drag.dropAt(*target) && app.waitFor(byName(title, QStringLiteral("label")));
}

std::optional<QRect> DroppedDocumentsTest::listenAndPause(SpokenWordWatch& spoken, int count)
{
    AppUnderTest& app = m_session->app();
    if (!spoken.locate() || !app.activate(byName(QStringLiteral("Play"), QStringLiteral("push button"))))
        return std::nullopt;
    if (!soundIsHeard(*m_listener)) {
        qWarning("nothing was heard");
        return std::nullopt;
    }
    if (!spoken.waitForWords(count))
        return std::nullopt;
    if (!app.activate(byName(QStringLiteral("Pause"), QStringLiteral("push button")))
        || !app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))) || !staysQuiet(*m_listener))
        return std::nullopt;
    return spoken.waitForWord();
}

void DroppedDocumentsTest::readsADroppedDocumentOnItsPages_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pagesView");
    QTest::addColumn<QString>("pages");

    // The PDF goes last: the headers' test goes on with it open.
    QTest::newRow("Word document") << QStringLiteral("Letter from the Coast.docx")
                                   << QStringLiteral("Letter from the Coast") << QStringLiteral("Document pages")
                                   << QStringLiteral("2");
    QTest::newRow("EPUB book") << QStringLiteral("Winter Tales.epub") << QStringLiteral("Winter Tales")
                               << QStringLiteral("Document pages") << QString();
    QTest::newRow("PDF") << pdfTitle + QStringLiteral(".pdf") << pdfTitle << QStringLiteral("PDF pages")
                         << QString::number(pdfPages);
}

void DroppedDocumentsTest::readsADroppedDocumentOnItsPages()
{
    QFETCH(QString, file);
    QFETCH(QString, title);
    QFETCH(QString, pagesView);
    QFETCH(QString, pages);
    AppUnderTest& app = m_session->app();
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();

    QVERIFY(drop(m_documents.filePath(file), title));
    // A new reading of the library, open, shown as its pages with their count in the details.
    QVERIFY(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 1; }));
    QCOMPARE(storedReadings(m_session->home()).at(0).toObject().value(QStringLiteral("title")).toString(), title);
    QVERIFY(app.waitFor(byName(pagesView)));
    QVERIFY(fact(app, QStringLiteral("Pages"),
        [&](const QString& count) { return pages.isEmpty() ? count.toInt() > 0 : count == pages; }));

    // Read aloud with the spoken word lit on the page, word after word.
    SpokenWordWatch spoken(
        app, pagesView, pagesView == QLatin1String("PDF pages") ? litOnPDFPage() : Palette::accent());
    QVERIFY(listenAndPause(spoken, 3));
}

void DroppedDocumentsTest::readingHeadersKeepsThePlace()
{
    AppUnderTest& app = m_session->app();
    const AppHome& home = m_session->home();
    if (!app.find(byName(pdfTitle, QStringLiteral("label"))))
        QVERIFY(drop(m_documents.filePath(pdfTitle + QStringLiteral(".pdf")), pdfTitle));

    // The import found the running lines and joined the broken word.
    QCOMPARE(storedHyphenDecisions(home), QJsonObject({ { QStringLiteral("contin-ued"), true } }));
    QVERIFY(app.waitFor(byName(QStringLiteral("Headers & footers"))));
    QVERIFY(app.waitFor(nameContaining(QStringLiteral("\u201C") + runningHeader)));

    SpokenWordWatch spoken(app, QStringLiteral("PDF pages"), litOnPDFPage());
    const auto pausedAt = listenAndPause(spoken, 2);
    QVERIFY(pausedAt);
    const auto secondsBefore = playedSeconds(app);
    QVERIFY(secondsBefore);
    const auto wordsBefore = wordCount(fact(app, QStringLiteral("Length"), [](const QString& text) {
        return wordCount(text).has_value();
    }).value_or(QString()));
    QVERIFY(wordsBefore);

    // Reading the headers: the text read gains the header of every page, and the place stays.
    QVERIFY(app.click(byName(QStringLiteral("Read headers"), QStringLiteral("check box"))));
    QVERIFY(fact(app, QStringLiteral("Length"), [&](const QString& text) {
        return wordCount(text) == *wordsBefore + pdfPages * int(runningHeader.split(u' ').size());
    }));
    QVERIFY(waitUntil([&] {
        const auto edge = app.find(byName(QStringLiteral("Read headers"), QStringLiteral("check box")));
        return edge && app.accessibility().has(*edge, AccessibilityClient::checked)
            && app.accessibility().has(*edge, AccessibilityClient::enabled);
    }));
    // Kept with the reading (the index is written a moment later).
    const auto storedEdges = [&] {
        return storedReading(home, pdfTitle).value(QStringLiteral("pdf")).toObject().value(QStringLiteral("readEdges"));
    };
    QTRY_COMPARE_WITH_TIMEOUT(storedEdges().toArray(), QJsonArray({ QStringLiteral("header") }), appWaitMs);

    // The text is built anew with the player's place carried over: the time line keeps it, and
    // listening goes on from the word where it stopped, not from the words the headers added before it.
    QVERIFY(playedSeconds(app) >= secondsBefore);
    m_listener->reset();
    QVERIFY(app.activate(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
    // Every word lit from the press on is watched: a start before the paused word would show.
    const auto lit = spoken.wordsLitUntil([&] { return m_listener->loudSeconds() > 0.5; });
    QVERIFY(lit && !lit->isEmpty());
    QVERIFY(SpokenWordWatch::noneBefore(*lit, *pausedAt));

    // Back to the start, the page's header is read aloud before its first line.
    QVERIFY(app.activate(byName(QStringLiteral("Back 10 seconds"), QStringLiteral("push button"))));
    QVERIFY(waitUntil([&] {
        const auto lit = spoken.now();
        return lit && lit->bottom() < pausedAt->top() - 10;
    }));
}

// On the PDF's pages the user selects as in the other readers: a double click selects its word,
// which Ctrl+C copies; a click on the selection only ends it, and the next click offers to start
// from its word.
void DroppedDocumentsTest::selectsAndCopiesAWordOnThePDFPage()
{
    AppUnderTest& app = m_session->app();
    if (!app.find(byName(pdfTitle, QStringLiteral("label"))))
        QVERIFY(drop(m_documents.filePath(pdfTitle + QStringLiteral(".pdf")), pdfTitle));
    // Paused, so that the lit word stays where it is: a word on the page to aim at.
    SpokenWordWatch spoken(app, QStringLiteral("PDF pages"), litOnPDFPage());
    std::optional<QRect> word;
    if (app.find(byName(QStringLiteral("Pause"), QStringLiteral("push button")))) {
        QVERIFY(app.activate(byName(QStringLiteral("Pause"), QStringLiteral("push button"))));
        QVERIFY(app.waitFor(byName(QStringLiteral("Play"), QStringLiteral("push button"))));
        QVERIFY(staysQuiet(*m_listener));
        QVERIFY(spoken.locate());
        word = spoken.waitForWord();
    } else {
        word = listenAndPause(spoken, 2);
    }
    QVERIFY(word);
    // The watch gives the word within the pages' visible part; the hands need it on the display.
    const auto pagesView = app.find(byName(QStringLiteral("PDF pages")));
    QVERIFY(pagesView);
    const auto pagesBox = app.accessibility().extents(*pagesView);
    QVERIFY(pagesBox);
    const QPoint onWord = pagesBox->topLeft() + word->center();

    QVERIFY(userinput::activateWindowOf(app.pid()));
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString before = QStringLiteral("copied before");
    clipboard->setText(before);
    QVERIFY(userinput::doubleClick(onWord));
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+c")));
    QString copied;
    QVERIFY(waitUntil([&] { return (copied = clipboard->text()) != before; }));
    // One word of the page, a word broken at the line end perhaps.
    const QString pageWords = prose.join(u' ') + QStringLiteral(" contin-ued Page ") + runningHeader;
    QVERIFY2(!copied.isEmpty() && !copied.contains(u' ')
            && pageWords.contains(QString(copied).replace(QStringLiteral("-\n"), QStringLiteral("-"))),
        qPrintable(copied));

    const auto startFromHere = byName(QStringLiteral("Start from here"));
    QVERIFY(userinput::click(onWord));
    QVERIFY(!app.waitFor(startFromHere, 1500));
    QVERIFY(userinput::click(onWord));
    QVERIFY(app.waitFor(startFromHere));
}

QTEST_MAIN(DroppedDocumentsTest)
#include "tst_app_droppeddocuments.moc"
