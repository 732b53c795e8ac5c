/*
 * Tests how a word broken at a line end is judged, joined or kept with its hyphen, and how the
 * language behind that judgement is found from a sample of a document's pages. In most tests a
 * `_data` slot fills a table and the slot of the same name fetches one row at a time. A fake
 * checker with a fixed word list records threads, batches and dictionary lookups, so those tests
 * can check the order prepare first, then batched checks. Other tests run Hunspell itself, with
 * installed dictionaries or with a tiny one written to a temporary folder.
 */
#include "TaskRunner.h"
#include "documents/language/HunspellSpellChecker.h"
#include "documents/language/LineEndHyphens.h"
#include "documents/language/TextCatLanguageRecognizer.h"
#include "documents/pdf/PDFImport.h"

#include <QTemporaryDir>
#include <QTest>

#include <numeric>

using namespace lectoria;
using Decisions = std::map<QString, bool>;

// The alias is needed here: the comma in `std::map<QString, bool>` would make the macro see two
// arguments.
Q_DECLARE_METATYPE(Decisions)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Knows a fixed word list and records how its checks fall into GUI-thread jobs: a check after the
// event loop has turned starts a new job.
class FakeSpellChecker : public QObject, public SpellChecker {
public:
    // The order of `languages` counts, since the first regional variant is the one chosen: with
    // en_GB before en_US, "en" resolves to en_GB.
    FakeSpellChecker(QStringList languages, QSet<QString> words)
        : m_languages(std::move(languages))
        , m_words(std::move(words))
    {
    }

    QStringList availableLanguages() const override
    {
        // Counted even though the method is const, so that `nothingToDecide` can show when the
        // list was not asked for at all.
        ++languageLookups;
        return m_languages;
    }

    // Only records the call. `isSpelledCorrectly` answers from `m_words` whether or not a word was
    // prepared, so a forgotten word shows up in `unpreparedChecks` and not as a wrong decision. No
    // lock guards these fields, so the call must have finished before the checks begin.
    void prepare(const QString& language, const QStringList& words) override
    {
        prepared.append(language);
        preparedWords.unite(QSet<QString>(words.begin(), words.end()));
        // `thread()` is the thread the checker was built on, here the test's main thread. Once
        // set, the flag stays set, so a later call from a worker cannot hide an earlier one.
        preparedOnGuiThread = preparedOnGuiThread || QThread::currentThread() == thread();
    }

    bool isSpelledCorrectly(const QString& word, const QString& language) override
    {
        if (QThread::currentThread() != thread())
            offThreadChecks = true;
        // The first check of a job opens a new count and queues the reset. The reset cannot run
        // before control returns to the event loop, so all checks made in one turn share one
        // count. With `this` as its context, the queued call is dropped if the checker is
        // destroyed first.
        if (!m_jobOpen) {
            m_jobOpen = true;
            checksPerJob.push_back(0);
            QMetaObject::invokeMethod(
                this, [this] { m_jobOpen = false; }, Qt::QueuedConnection);
        }
        ++checksPerJob.back();
        languagesUsed.insert(language);
        if (!preparedWords.contains(word))
            unpreparedChecks.append(word);
        // The answer does not depend on `language`; a wrong one is only visible in
        // `languagesUsed`.
        return m_words.contains(word);
    }

    mutable int languageLookups = 0;
    QStringList prepared;
    QSet<QString> preparedWords;
    QStringList unpreparedChecks; // checks of words `prepare` was not given
    bool preparedOnGuiThread = false;
    // One entry per job, holding its number of checks; empty when nothing was checked.
    std::vector<int> checksPerJob;
    QSet<QString> languagesUsed;
    bool offThreadChecks = false;

private:
    QStringList m_languages;
    QSet<QString> m_words;
    bool m_jobOpen = false;
};

// Appends whole sentences until `length` is reached, then cuts the excess, so the result has
// exactly `length` UTF-16 units and rows such as 19,999 against 20,000 hit the limit precisely. An
// empty sentence with a positive length would loop forever.
QString repeated(const QString& sentence, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += sentence;
    text.truncate(length);
    return text;
}

} // namespace

class PDFHyphensTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decisions_data();
    void decisions();
    void batchesOfTwoHundredOnTheGuiThread();
    void spellCheckerLanguage_data();
    void spellCheckerLanguage();
    void nothingToDecide();
    void realDictionary_data();
    void realDictionary();
    void realDictionaryBeforeItsList_data();
    void realDictionaryBeforeItsList();
    void legacyEncodedDictionary();
    void languageSample_data();
    void languageSample();
    void languageSampleInAnyOrder_data();
    void languageSampleInAnyOrder();
    void languageNames_data();
    void languageNames();
};

// In `expected`, true means the hyphen goes and the word is joined, false means the hyphen stays.
void PDFHyphensTest::decisions_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<Decisions>("expected");
    QTest::newRow("joined word known") << QStringList { "contin-ued" } << QStringList { "continued", "contin" }
                                       << Decisions { { "contin-ued", true } };
    // "wellknown" is not in the list while its halves are, so the hyphen belongs to the word.
    QTest::newRow("compound of known halves")
        << QStringList { "well-known" } << QStringList { "well", "known" } << Decisions { { "well-known", false } };
    // One known half, here the second, is enough to keep the hyphen.
    QTest::newRow("only the second half known")
        << QStringList { "xyz-known" } << QStringList { "known" } << Decisions { { "xyz-known", false } };
    // With no evidence either way the word is joined.
    QTest::newRow("neither half known") << QStringList { "qwz-vbn" } << QStringList {}
                                        << Decisions { { "qwz-vbn", true } };
    // An empty first part, an empty second part and no hyphen at all: such keys are absent from
    // the result, not mapped to false.
    QTest::newRow("not two parts") << QStringList { "-ued", "contin-", "plain" } << QStringList { "continued" }
                                   << Decisions {};
}

void PDFHyphensTest::decisions()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, words);
    QFETCH(Decisions, expected);
    FakeSpellChecker checker({ QStringLiteral("en_US") }, QSet<QString>(words.begin(), words.end()));
    const auto result
        = test::run(resolveLineEndHyphens(std::set<QString>(keys.begin(), keys.end()), QStringLiteral("en"), &checker));
    QCOMPARE(result, expected);
    // The checker must be asked under the resolved name en_US, not the bare "en" passed in; where
    // no check was made the set must be empty.
    QCOMPARE(checker.languagesUsed.values(),
        checker.checksPerJob.empty() ? QList<QString> {} : QList { QStringLiteral("en_US") });
    // Every word checked on the GUI thread was readied beforehand.
    QCOMPARE(checker.unpreparedChecks, QStringList());
}

void PDFHyphensTest::batchesOfTwoHundredOnTheGuiThread()
{
    std::set<QString> keys;
    QSet<QString> words;
    for (int i = 0; i < 450; ++i) {
        // For 7 this gives "w007-x". Its joined form "w007x" goes into the word list, so a single
        // check settles each key and the number of checks equals the number of keys: 450 = 200 +
        // 200 + 50.
        const QString key = QStringLiteral("w%1-x").arg(i, 3, 10, QLatin1Char('0'));
        keys.insert(key);
        words.insert(QString(key).remove(u'-'));
    }
    FakeSpellChecker checker({ QStringLiteral("en_GB"), QStringLiteral("en_US") }, words);
    const auto result = test::run(resolveLineEndHyphens(keys, QStringLiteral("en"), &checker));
    QCOMPARE(result.size(), size_t(450));
    QVERIFY(std::all_of(result.begin(), result.end(), [](const auto& entry) { return entry.second; }));
    QCOMPARE(checker.checksPerJob, (std::vector<int> { 200, 200, 50 }));
    QCOMPARE(checker.languagesUsed, QSet<QString> { QStringLiteral("en_GB") });
    QVERIFY(!checker.offThreadChecks);
    // The dictionary is loaded before the first job, and not on the GUI thread.
    QCOMPARE(checker.prepared, QStringList { QStringLiteral("en_GB") });
    QVERIFY(!checker.preparedOnGuiThread);
}

void PDFHyphensTest::spellCheckerLanguage_data()
{
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QString>("language");
    QTest::addColumn<std::optional<QString>>("chosen");
    const QStringList list { "de_CH", "en", "en_US", "pt_PT", "pt_BR" };
    QTest::newRow("exact") << list << "en_US" << std::optional<QString>("en_US");
    QTest::newRow("bare code present") << list << "en" << std::optional<QString>("en");
    // The list's order decides, not the alphabet: pt_PT stands before pt_BR.
    QTest::newRow("first regional variant") << list << "pt" << std::optional<QString>("pt_PT");
    // "pta_XX" begins with "pt" but not with "pt_", so it is another language.
    QTest::newRow("prefix needs the underscore") << QStringList { "pta_XX" } << "pt" << std::optional<QString>();
    QTest::newRow("unknown") << list << "fr" << std::optional<QString>();
}

void PDFHyphensTest::spellCheckerLanguage()
{
    QFETCH(QStringList, available);
    QFETCH(QString, language);
    QFETCH(std::optional<QString>, chosen);
    FakeSpellChecker checker(available, {});
    // The qualifier is needed because the test slot of the same name hides the free function.
    QCOMPARE(lectoria::spellCheckerLanguage(language, checker), chosen);
}

void PDFHyphensTest::nothingToDecide()
{
    FakeSpellChecker checker({ QStringLiteral("en_US") }, { QStringLiteral("continued") });
    QVERIFY(test::run(resolveLineEndHyphens({}, QStringLiteral("en"), &checker)).empty());
    QVERIFY(test::run(resolveLineEndHyphens({ QStringLiteral("contin-ued") }, std::nullopt, &checker)).empty());
    // No keys, or no language, ends the work before the list of dictionaries is even read.
    QCOMPARE(checker.languageLookups, 0);
    QVERIFY(test::run(resolveLineEndHyphens({ QStringLiteral("contin-ued") }, QStringLiteral("fr"), &checker)).empty());
    // The counter runs on over all three calls. "fr" costs one lookup, finds no dictionary, and
    // stops before any preparation or check.
    QCOMPARE(checker.languageLookups, 1);
    QVERIFY(checker.checksPerJob.empty());
    QVERIFY(checker.prepared.isEmpty());
}

void PDFHyphensTest::realDictionary_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Decisions>("expected");
    QTest::addColumn<bool>("wholeDictionary"); // its rules are more than word lists follow
    // The languages of the voice catalogue that have a dictionary: a broken word is joined, a compound
    // of known words keeps its hyphen.
    QTest::newRow("en") << "en" << Decisions { { "contin-ued", true }, { "well-known", false }, { "qzx-vbq", true } }
                        << false;
    // "colour" is the British spelling, so this row also shows that the exact region's dictionary
    // is used.
    QTest::newRow("en_GB") << "en_GB" << Decisions { { "col-our", true }, { "well-known", false } } << false;
    QTest::newRow("es") << "es" << Decisions { { "continua-ción", true }, { "teórico-práctico", false } } << false;
    QTest::newRow("fr") << "fr" << Decisions { { "dévelop-pement", true }, { "franco-allemand", false } } << false;
    QTest::newRow("it") << "it" << Decisions { { "svilup-po", true }, { "italo-francese", false } } << true;
    QTest::newRow("pt") << "pt" << Decisions { { "desenvolvi-mento", true }, { "luso-brasileiro", false } } << false;
}

void PDFHyphensTest::realDictionary()
{
    QFETCH(QString, language);
    QFETCH(Decisions, expected);
    std::set<QString> keys;
    // The keys come from the expected map, so a row states its words only once.
    for (const auto& entry : expected)
        keys.insert(entry.first);
    // Checked first so that a missing dictionary fails with this hint and not as a puzzling empty
    // result.
    QVERIFY2(lectoria::spellCheckerLanguage(language, HunspellSpellChecker::shared()),
        "scripts/install-deps.sh installs a dictionary for every language of the voice catalogue.");
    QCOMPARE(test::run(resolveLineEndHyphens(keys, language)), expected);
}

void PDFHyphensTest::realDictionaryBeforeItsList_data()
{
    // The same rows serve both tests; only this one reads the `wholeDictionary` column.
    realDictionary_data();
}

// A language's first import, with no word list in the cache yet, decides as later ones do, and
// loads the whole dictionary only where later ones do too.
void PDFHyphensTest::realDictionaryBeforeItsList()
{
    QFETCH(QString, language);
    QFETCH(Decisions, expected);
    QFETCH(bool, wholeDictionary);
    std::set<QString> keys;
    for (const auto& entry : expected)
        keys.insert(entry.first);
    // A fresh folder, so no word list of an earlier run is found. Locals are destroyed in reverse
    // order: the checker goes before `running`, and both before the folder is removed.
    QTemporaryDir cache;
    const HunspellSpellChecker::ImportRunning running; // the list waits
    HunspellSpellChecker checker(HunspellSpellChecker::defaultDictionaryFolders(), cache.path());
    QCOMPARE(test::run(resolveLineEndHyphens(keys, language, &checker)), expected);
    const std::optional<QString> name = lectoria::spellCheckerLanguage(language, checker);
    QVERIFY(name);
    QCOMPARE(checker.loadedDictionary(*name), wholeDictionary);
}

// The words are written as raw ISO 8859-1 bytes, E9 for é and EF for ï, which are not valid UTF-8
// here; they match only if the SET line is honoured. The leading 2 is the word count, and the
// language name comes from the file names.
void PDFHyphensTest::legacyEncodedDictionary()
{
    QTemporaryDir folder;
    QFile aff(folder.filePath(QStringLiteral("xx_XX.aff")));
    QVERIFY(aff.open(QIODevice::WriteOnly));
    aff.write("SET ISO8859-1\n");
    aff.close();
    QFile dic(folder.filePath(QStringLiteral("xx_XX.dic")));
    QVERIFY(dic.open(QIODevice::WriteOnly));
    dic.write("2\ncaf\xE9\nna\xEFve\n");
    dic.close();
    HunspellSpellChecker checker({ folder.path() });
    QCOMPARE(checker.availableLanguages(), QStringList { QStringLiteral("xx_XX") });
    QVERIFY(checker.isSpelledCorrectly(QString::fromUtf8("café"), QStringLiteral("xx_XX")));
    QVERIFY(checker.isSpelledCorrectly(QString::fromUtf8("naïve"), QStringLiteral("xx_XX")));
    // ł does not exist in ISO 8859-1, so the word cannot be encoded for this dictionary and must
    // be rejected, not matched through a substitute character.
    QVERIFY(!checker.isSpelledCorrectly(QString::fromUtf8("cafł"), QStringLiteral("xx_XX")));
    // A language without a dictionary in the folder accepts no word.
    QVERIFY(!checker.isSpelledCorrectly(QString::fromUtf8("café"), QStringLiteral("en_US")));
}

void PDFHyphensTest::languageSample_data()
{
    QTest::addColumn<std::vector<qsizetype>>("englishThenGerman");
    QTest::addColumn<std::optional<QString>>("language");
    // Pages of English up to the sample limit, then one long German page.
    QTest::newRow("12,000 + 9,000 fill the sample")
        << std::vector<qsizetype> { 12'000, 9'000 } << std::optional<QString>("en");
    // One unit short of the limit, so the German page is taken whole and its 200,000 units
    // outweigh the English.
    QTest::newRow("19,999 units still take the next page")
        << std::vector<qsizetype> { 19'999 } << std::optional<QString>("de");
    QTest::newRow("20,000 units do not") << std::vector<qsizetype> { 20'000 } << std::optional<QString>("en");
    QTest::newRow("no pages") << std::vector<qsizetype> {} << std::optional<QString>();
}

void PDFHyphensTest::languageSample()
{
    QFETCH(std::vector<qsizetype>, englishThenGerman);
    QFETCH(std::optional<QString>, language);
    std::vector<PDFLayout::Page> pages;
    const QString english = QStringLiteral(
        "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of "
        "foolishness, it was the epoch of belief, it was the epoch of incredulity. ");
    const QString german = QStringLiteral("Das Wetter war schön und die Kinder gingen am Fluss entlang zur Schule. ");
    for (qsizetype length : englishThenGerman)
        pages.push_back({ repeated(english, length), {} });
    // The guard keeps the "no pages" row truly empty, which must give no language.
    if (!pages.empty())
        pages.push_back({ repeated(german, 200'000), {} });
    QCOMPARE(PDFImport::dominantLanguage(pages), language);
}

// `order` lists page numbers as they arrive, `completingAdd` is the position in `order` whose add
// completes the sample, and `pagesTaken` is how many pages from the first on make up its text.
void PDFHyphensTest::languageSampleInAnyOrder_data()
{
    QTest::addColumn<std::vector<qsizetype>>("lengths");
    QTest::addColumn<std::vector<qint64>>("order");
    QTest::addColumn<int>("completingAdd"); // -1: never complete
    QTest::addColumn<qint64>("pagesTaken");
    QTest::newRow("in order, full before the end")
        << std::vector<qsizetype> { 12'000, 9'000, 5'000 } << std::vector<qint64> { 0, 1, 2 } << 1 << qint64(2);
    // Pages 2 and 1 have to wait for page 0. Once it arrives, pages 0 and 1 give 21,000 units,
    // past the 20,000 limit, so page 2 is left out although it came first.
    QTest::newRow("last page first: complete when the first arrives")
        << std::vector<qsizetype> { 12'000, 9'000, 5'000 } << std::vector<qint64> { 2, 1, 0 } << 2 << qint64(2);
    QTest::newRow("a page after the limit is not taken")
        << std::vector<qsizetype> { 20'000, 10 } << std::vector<qint64> { 1, 0 } << 1 << qint64(1);
    // Page 2 alone would fill the sample, but it counts only once the empty pages 0 and 1 have
    // both arrived.
    QTest::newRow("empty pages count as pages")
        << std::vector<qsizetype> { 0, 0, 30'000 } << std::vector<qint64> { 2, 0, 1 } << 2 << qint64(3);
    // 300 units never reach the limit; having all pages of the document completes the sample
    // instead.
    QTest::newRow("a short document is complete with its last page")
        << std::vector<qsizetype> { 100, 200 } << std::vector<qint64> { 1, 0 } << 1 << qint64(2);
    // Becomes 1, 2, … 69, 0: 69 pages wait for the first one, more than are held back. All 70
    // pages together have only 700 units, so every one is needed and a single dropped page keeps
    // the sample incomplete.
    std::vector<qint64> late(70);
    std::iota(late.begin(), late.end(), 1);
    late.back() = 0;
    QTest::newRow("a page beyond the window is not kept") << std::vector<qsizetype>(70, 10) << late << -1 << qint64(0);
}

void PDFHyphensTest::languageSampleInAnyOrder()
{
    QFETCH(std::vector<qsizetype>, lengths);
    QFETCH(std::vector<qint64>, order);
    QFETCH(int, completingAdd);
    QFETCH(qint64, pagesTaken);
    std::vector<QString> texts;
    // Each page repeats its own letter, a for page 0, b for page 1, so a missing or misplaced page
    // shows in the final comparison.
    for (size_t page = 0; page < lengths.size(); ++page)
        texts.push_back(QString(lengths[page], QChar(u'a' + static_cast<char16_t>(page % 26))));
    PDFImport::LanguageSample sample;
    const auto count = static_cast<qint64>(texts.size());
    int completed = -1;
    for (size_t add = 0; add < order.size(); ++add) {
        const bool done = sample.add(order[add], count, texts[static_cast<size_t>(order[add])]);
        // `add` returns true only for the call that completes the sample, while `isComplete` stays
        // true afterwards; `completed` is not yet set during that call, hence both conditions.
        QCOMPARE(sample.isComplete(), done || completed >= 0);
        if (done) {
            QCOMPARE(completed, -1);
            completed = static_cast<int>(add);
        }
    }
    QCOMPARE(completed, completingAdd);
    if (completed < 0)
        return;
    QString expected;
    for (qint64 page = 0; page < pagesTaken; ++page)
        expected += texts[static_cast<size_t>(page)];
    QCOMPARE(sample.take(), expected);
}

void PDFHyphensTest::languageNames_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::newRow("language only") << "en--utf8" << std::optional<QString>("en");
    // The region is joined with an underscore, the form dictionary names use, while a script such
    // as Cyrl is dropped.
    QTest::newRow("with a region") << "zh-TW-utf8" << std::optional<QString>("zh_TW");
    QTest::newRow("with a script") << "uz-Cyrl-utf8" << std::optional<QString>("uz");
    QTest::newRow("short form") << "haw-utf8" << std::optional<QString>("haw");
    QTest::newRow("empty") << "" << std::optional<QString>();
}

void PDFHyphensTest::languageNames()
{
    QFETCH(QString, category);
    QFETCH(std::optional<QString>, name);
    QCOMPARE(TextCatLanguageRecognizer::languageName(category), name);
}

// Runs with a core application only: the event loop that the queued calls need is there, no
// display is, and the main thread stands in for the GUI thread.
QTEST_GUILESS_MAIN(PDFHyphensTest)
#include "tst_pdfhyphens.moc"
