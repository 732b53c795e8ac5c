/*
 * Sends captured texts through LibraryStore::addCapture and checks the item returned, the list in
 * memory, the text file and index.json. Each run starts with a new temporary home and a store
 * loaded from it, whose spell checker counts the questions it gets. A refused or failed capture
 * has to leave the list and the index as they were. Files are looked at only after an empty
 * storage job has been waited for. Titles are tested apart from the store, through
 * PreparedReading::makeTitle.
 */
#include "base/AtomicFile.h"
#include "capturetypes/CaptureError.h"
#include "capturetypes/TextTooLongError.h"
#include "documents/language/SpellChecker.h"
#include "library/LibraryIndex.h"
#include "library/LibraryStorage.h"
#include "library/LibraryStore.h"
#include "library/PreparedReading.h"

#include "TaskRunner.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace lectoria;

// Lets addColumn and QFETCH carry this type. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Source = TextCaptureRequest::Source;

// A spell checker that knows the words it is given, and counts what it is asked.
class RecordingSpellChecker : public SpellChecker {
public:
    // A word missing from this list counts as misspelled, so the empty list of a new checker
    // rejects every word. Case matters.
    QStringList known;
    mutable int languageQuestions = 0;
    int wordQuestions = 0;

    QStringList availableLanguages() const override
    {
        ++languageQuestions;
        return { QStringLiteral("en_US"), QStringLiteral("de_DE") };
    }
    // The language asked about is ignored, so the tests can tell that a word was looked up but not
    // in which dictionary.
    bool isSpelledCorrectly(const QString& word, const QString&) override
    {
        ++wordQuestions;
        return known.contains(word);
    }
};

TextCaptureRequest request(const QString& text, std::optional<QString> title = std::nullopt,
    Source source = Source::selectedText, QDateTime createdAt = QDateTime::currentDateTimeUtc())
{
    return TextCaptureRequest { source, std::move(title), std::nullopt, text, createdAt,
        QStringLiteral("org.example.Reader") };
}

// English prose wrapped with a word broken at a line end.
const QString hyphenatedProse = QStringLiteral("We collected a great deal of useful infor-\n"
                                               "mation about the people who live in this area\n"
                                               "and the ways they spend their long evenings together.");

// An item as the index stores it: its date to the whole second.
LibraryItem asStored(LibraryItem item)
{
    // Taking off the millisecond part turns 09:00:05.750 into 09:00:05.000. A date on a whole
    // second stays as it is.
    item.createdAt = item.createdAt.addMSecs(-item.createdAt.time().msec());
    return item;
}

} // namespace

class CapturedTextImportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void makeTitle_data();
    void makeTitle();
    void newReadingGoesFirstAndIsSaved();
    void emptyAfterCleanUpStoresNothing();
    void textBeyondTheLimitStoresNothing_data();
    void textBeyondTheLimitStoresNothing();
    void hyphensAreDecidedForTheTextsLanguage_data();
    void hyphensAreDecidedForTheTextsLanguage();
    void noHyphenAsksNoSpellChecker();
    void failedWriteChangesNothing();

private:
    QString libraryPath(const QString& name = {}) const
    {
        return m_home->dataHome() + QStringLiteral("/LectoriaMac/Library/") + name;
    }
    // Waits for an empty job given to the storage, so that writes handed over before it are
    // finished when a test looks at the disk.
    void drain(LibraryStore& store)
    {
        test::run(store.storage().run([] {}));
    }

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<LibraryStore> m_store;
    RecordingSpellChecker m_checker;
};

void CapturedTextImportTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    m_store = std::make_unique<LibraryStore>();
    // Assigning a new checker clears the known words and both counters of the previous run, while
    // the address given to the store stays the same.
    m_checker = RecordingSpellChecker();
    m_store->spellChecker = &m_checker;
    // Loading an empty library writes no index.json; the tests of refused captures depend on that
    // when they require the file to be absent.
    test::run(m_store->load());
}

void CapturedTextImportTest::cleanup()
{
    // The store goes first, as it must not outlive the folder it works in.
    m_store.reset();
    m_home.reset();
}

void CapturedTextImportTest::makeTitle_data()
{
    QTest::addColumn<std::optional<QString>>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // 18 characters twenty times make 360, or 359 without the last space. That is far beyond the
    // 64 at which a title taken from the text is cut.
    const QString longTitle = QStringLiteral("A very long title ").repeated(20);
    QTest::newRow("request title trimmed") << std::optional<QString>(QStringLiteral(" \t My Title\n ")) << "Body."
                                           << "My Title";
    QTest::newRow("long request title kept whole")
        << std::optional<QString>(longTitle) << "Body." << longTitle.trimmed();
    // Trimming removes the paragraph separator U+2029 as well, so nothing is left of this title
    // and the text supplies one.
    QTest::newRow("blank request title") << std::optional<QString>(QStringLiteral(" \n\u2029 ")) << "Body text."
                                         << "Body text.";
    QTest::newRow("first eight of twelve words")
        << std::optional<QString>() << "one two three four five six seven eight nine ten eleven twelve"
        << "one two three four five six seven eight";
    QTest::newRow("runs of spaces") << std::optional<QString>() << "one   two    three"
                                    << "one two three";
    // A tab and a no-break space do not part words: this text counts as two words, and both
    // characters stay in the title.
    QTest::newRow("split at spaces only") << std::optional<QString>() << "one\ttwo\u00A0three four"
                                          << "one\ttwo\u00A0three four";
    QTest::newRow("first line only") << std::optional<QString>() << "First line\nSecond line"
                                     << "First line";
    QTest::newRow("line separator ends the line") << std::optional<QString>() << "First\u2028Second"
                                                  << "First";
    // The ellipsis is added after the 64 characters that are kept, so the result has 65. The next
    // row fits exactly and gets no ellipsis.
    QTest::newRow("one word of 100 characters")
        << std::optional<QString>() << QString(100, u'x') << QString(QString(64, u'x') + u'\u2026');
    QTest::newRow("exactly 64 characters") << std::optional<QString>() << QString(64, u'y') << QString(64, u'y');
    // Each character is two UTF-16 code units, an e and a combining accent. Of 70 characters (140
    // units) the title keeps 64 (128 units) and adds the ellipsis; a cut by units would keep only
    // 32.
    QTest::newRow("characters, not code units") << std::optional<QString>() << QStringLiteral("e\u0301").repeated(70)
                                                << QString(QStringLiteral("e\u0301").repeated(64) + u'\u2026');
}

void CapturedTextImportTest::makeTitle()
{
    QFETCH(std::optional<QString>, title);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PreparedReading::makeTitle(request(text, title), text), expected);
}

void CapturedTextImportTest::newReadingGoesFirstAndIsSaved()
{
    // Earlier than the first capture's date, so sorting by date would show. It has no
    // milliseconds, so asStored() leaves it unchanged.
    const QDateTime older(QDate(2020, 1, 1), QTime(9, 0), Qt::UTC);
    const LibraryItem first = test::run(m_store->addCapture(request(QStringLiteral("The first text."))));
    const LibraryItem second = test::run(m_store->addCapture(request(
        QStringLiteral("  A second text,\n\n\nwith two paragraphs.  "), std::nullopt, Source::clipboard, older)));

    // Inserted at the front although it is older.
    QCOMPARE(m_store->items().size(), 2);
    QCOMPARE(m_store->items().front(), second);
    QCOMPARE(second.createdAt, older);
    QCOMPARE(second.title, QStringLiteral("A second text,"));
    QCOMPARE(second.source, Source::clipboard);
    QCOMPARE(second.sourceAppBundleID, std::optional<QString>(QStringLiteral("org.example.Reader")));
    QCOMPARE(second.resumeOffset, qint64(0));
    QVERIFY(!second.pdf && !second.pagedDocument);
    // The clean-up drops the outer spaces and reduces three line breaks to the two that part
    // paragraphs. The preview turns that gap into one space.
    const QString cleaned = QStringLiteral("A second text,\n\nwith two paragraphs.");
    QCOMPARE(second.measurements, TextMeasurements(cleaned));
    QCOMPARE(second.textPreview, std::optional<QString>(QStringLiteral("A second text, with two paragraphs.")));

    drain(*m_store);
    QCOMPARE(readWholeFile(m_store->storage().textPath(second.id)), cleaned.toUtf8());
    QCOMPARE(test::run(m_store->loadContent(second)).text, cleaned);
    const LibraryIndex saved = LibraryIndex::fromJson(readWholeFile(libraryPath(QStringLiteral("index.json"))));
    QCOMPARE(saved.items, (QList<LibraryItem> { asStored(second), asStored(first) }));
}

void CapturedTextImportTest::emptyAfterCleanUpStoresNothing()
{
    const auto error = test::errorOf<CaptureError>(m_store->addCapture(request(QStringLiteral(" \n\t\r\n \u2028 "))));
    QVERIFY(error);
    QCOMPARE(error->errorCase(), CaptureError::Case::emptyText);
    drain(*m_store);
    QVERIFY(m_store->items().isEmpty());
    QVERIFY(QDir(libraryPath(QStringLiteral("texts"))).isEmpty());
    QVERIFY(!QFile::exists(libraryPath(QStringLiteral("index.json"))));
}

void CapturedTextImportTest::textBeyondTheLimitStoresNothing_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("clipboard") << Source::clipboard;
    QTest::newRow("pasted") << Source::manualPaste;
    QTest::newRow("selected") << Source::selectedText;
}

// Every road into the library holds the one limit, by length alone and before any work on the text:
// what is cut down to less by the clean-up is refused too.
void CapturedTextImportTest::textBeyondTheLimitStoresNothing()
{
    QFETCH(Source, source);
    // The piece has 14 characters, so dividing, rounding down and adding one always passes the
    // limit: a limit of 100 would give 8 pieces, or 112 characters. With the broken word joined, a
    // piece shrinks to 12.
    const QString text = QStringLiteral("infor-\nmation ").repeated(TextTooLongError::maximumLength / 14 + 1);
    QVERIFY(text.size() > TextTooLongError::maximumLength);
    const auto error = test::errorOf<TextTooLongError>(m_store->addCapture(request(text, std::nullopt, source)));
    QVERIFY(error);
    QCOMPARE(error->userFacingDescription(), TextTooLongError::message(TextTooLongError::maximumLength));
    drain(*m_store);
    // The text is full of broken words, so a single question would show that the clean-up began
    // before the length was checked.
    QCOMPARE(m_checker.wordQuestions, 0);
    QVERIFY(m_store->items().isEmpty());
    QVERIFY(QDir(libraryPath(QStringLiteral("texts"))).isEmpty());
    QVERIFY(!QFile::exists(libraryPath(QStringLiteral("index.json"))));
}

void CapturedTextImportTest::hyphensAreDecidedForTheTextsLanguage_data()
{
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QString>("word");
    QTest::newRow("the joined word is known")
        << QStringList { QStringLiteral("information") } << QStringLiteral("information");
    // The joined word is unknown here, so the hyphen stays and only the line break goes.
    QTest::newRow("only the first half is known")
        << QStringList { QStringLiteral("infor") } << QStringLiteral("infor-mation");
}

void CapturedTextImportTest::hyphensAreDecidedForTheTextsLanguage()
{
    QFETCH(QStringList, known);
    QFETCH(QString, word);
    m_checker.known = known;
    const LibraryItem item = test::run(m_store->addCapture(request(hyphenatedProse)));
    QVERIFY(m_checker.wordQuestions > 0);
    const QString text = test::run(m_store->loadContent(item)).text;
    QCOMPARE(text,
        QStringLiteral("We collected a great deal of useful %1 about the people who live in this area and the ways "
                       "they spend their long evenings together.")
            .arg(word));
}

void CapturedTextImportTest::noHyphenAsksNoSpellChecker()
{
    // Only the hyphen is taken out, so there are still lines to join. Even asking for the list of
    // languages would count as using the checker.
    test::run(m_store->addCapture(request(QString(hyphenatedProse).replace(QStringLiteral("infor-\n"), "infor\n"))));
    QCOMPARE(m_checker.languageQuestions, 0);
    QCOMPARE(m_checker.wordQuestions, 0);
}

void CapturedTextImportTest::failedWriteChangesNothing()
{
    const LibraryItem kept = test::run(m_store->addCapture(request(QStringLiteral("Kept."))));
    drain(*m_store);
    const QByteArray index = readWholeFile(libraryPath(QStringLiteral("index.json")));
    // The texts folder becomes a file: no text can be written under it.
    QVERIFY(QDir(libraryPath(QStringLiteral("texts"))).removeRecursively());
    writeFileAtomically(libraryPath(QStringLiteral("texts")), "in the way");

    // Whatever kind of failure this is, the new item must neither stay in the list nor reach the
    // index.
    QVERIFY(test::failureOf(m_store->addCapture(request(QStringLiteral("Lost.")))));
    drain(*m_store);
    QCOMPARE(m_store->items(), QList<LibraryItem> { kept });
    QCOMPARE(readWholeFile(libraryPath(QStringLiteral("index.json"))), index);
}

QTEST_MAIN(CapturedTextImportTest)
#include "tst_capturedtextimport.moc"
