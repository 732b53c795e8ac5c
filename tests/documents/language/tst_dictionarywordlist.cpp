#include "documents/language/DictionaryWordList.h"
#include "documents/language/HunspellSpellChecker.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <barrier>
#include <optional>
#include <thread>
#include <vector>

using namespace lectoria;

namespace {

QStringList dictionaryWords(const QString& dicPath, int every)
{
    QFile file(dicPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    file.readLine(); // the count
    for (int index = 0; !file.atEnd(); ++index) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (index % every == 0)
            words.append(line.section(u'/', 0, 0).section(u' ', 0, 0).section(u'\t', 0, 0));
    }
    return words;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

class DictionaryWordListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersAsHunspell_data();
    void answersAsHunspell();
    void languageWithoutDictionary();
    void damagedListIsNeverTrusted_data();
    void damagedListIsNeverTrusted();
    void listWaitsForTheRunningImports();
    void dictionariesLoadAndCloseOnManyThreads();
};

void DictionaryWordListTest::answersAsHunspell_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("affixes"); // put before and after sampled words, to ask about forms
    QTest::addColumn<QStringList>("words"); // asked as they are
    // Dictionaries with few affixes and with many, with input conversions and break points (fr), and
    // with flags of one character, of two (fr) and of a UTF-8 character (es).
    QTest::newRow("en_US") << "en_US" << QStringList { "s", "es", "ed", "ing", "er", "ly", "ness", "un", "re", "’s" }
                           << QStringList { "continued", "wellknown", "qzxvbq", "colour", "nonmember", "21st" };
    QTest::newRow("en_GB") << "en_GB" << QStringList { "s", "ed", "ing", "ise", "isation", "ly", "un", "re", "'s" }
                           << QStringList { "colour", "color", "organisation", "o’clock", "Colour", "COLOUR" };
    QTest::newRow("fr") << "fr" << QStringList { "s", "e", "es", "ment", "ant", "é", "ée", "ation", "re", "dé", "l’" }
                        << QStringList { "développement", "francoallemand", "aujourd’hui", "porte-monnaie",
                               QString::fromUtf8("de\xCC\x81veloppement"), QString::fromUtf8("\xEF\xAC\x81n") };
    QTest::newRow("es_ES") << "es_ES" << QStringList { "s", "es", "a", "o", "ción", "mente", "ando", "ado", "re", "se", "lo" }
                        << QStringList { "continuación", "teóricopráctico", "teórico", "práctico", "dámelo", "Ñandú" };
}

// The list built from a real dictionary answers every word it answers as Hunspell does, and the
// checker answers every word as Hunspell does, the list or the dictionary behind it.
void DictionaryWordListTest::answersAsHunspell()
{
    QFETCH(QString, language);
    QFETCH(QStringList, affixes);
    QFETCH(QStringList, words);
    QTemporaryDir cache;
    HunspellSpellChecker hunspell(HunspellSpellChecker::defaultDictionaryFolders(), QString());
    HunspellSpellChecker listed(HunspellSpellChecker::defaultDictionaryFolders(), cache.path());
    QVERIFY2(hunspell.availableLanguages().contains(language), "scripts/install-deps.sh installs the dictionary.");
    QVERIFY(listed.writeWordList(language));
    QVERIFY(listed.usesWordList(language));

    const QString base = HunspellSpellChecker::defaultDictionaryFolders().constFirst() + u'/' + language;
    const auto list = DictionaryWordList::open(listed.wordListPath(language),
        DictionaryWordList::stamp(base + QStringLiteral(".aff"), base + QStringLiteral(".dic")));
    QVERIFY(list);

    QStringList asked = words;
    const QStringList sampled = dictionaryWords(base + QStringLiteral(".dic"), 97);
    QVERIFY(sampled.size() > 500);
    for (qsizetype i = 0; i < sampled.size(); ++i) {
        const QString word = sampled[i].toLower();
        asked << sampled[i] << word << word.chopped(std::min<qsizetype>(word.size(), 1)) << word.mid(1);
        if (i + 1 < sampled.size())
            asked << word + sampled[i + 1].toLower();
        for (const QString& affix : affixes)
            asked << word + affix << affix + word;
    }
    qsizetype answeredByList = 0;
    for (const QString& word : std::as_const(asked)) {
        const bool expected = hunspell.isSpelledCorrectly(word, language);
        if (const std::optional<bool> known = list->contains(word)) {
            ++answeredByList;
            QVERIFY2(*known == expected, qPrintable(word));
        }
        QVERIFY2(listed.isSpelledCorrectly(word, language) == expected, qPrintable(word));
    }
    // The list is what answers: Hunspell is left only the words with capitals or punctuation.
    QVERIFY2(answeredByList > asked.size() * 3 / 4, qPrintable(QString::number(answeredByList)));
}

void DictionaryWordListTest::languageWithoutDictionary()
{
    QTemporaryDir cache;
    HunspellSpellChecker checker(HunspellSpellChecker::defaultDictionaryFolders(), cache.path());
    QVERIFY(!checker.availableLanguages().contains(QStringLiteral("sco")));
    QVERIFY(checker.wordListPath(QStringLiteral("sco")).isEmpty());
    QVERIFY(!checker.writeWordList(QStringLiteral("sco")));
    QVERIFY(!checker.usesWordList(QStringLiteral("sco")));
    QVERIFY(!checker.isSpelledCorrectly(QStringLiteral("bonnie"), QStringLiteral("sco")));
    QVERIFY(QDir(cache.path()).isEmpty());
}

void DictionaryWordListTest::damagedListIsNeverTrusted_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("whole") << "";
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("a byte longer") << "longer";
    QTest::newRow("a word changed") << "word";
    QTest::newRow("empty") << "empty";
    QTest::newRow("dictionary changed") << "dictionary";
    QTest::newRow("affixes changed") << "affixes";
}

// A list that is cut, grown, altered or older than its dictionary is not read: the checker answers
// as Hunspell does.
void DictionaryWordListTest::damagedListIsNeverTrusted()
{
    QFETCH(QString, damage);
    QTemporaryDir folder;
    const QString aff = folder.filePath(QStringLiteral("xx_XX.aff"));
    const QString dic = folder.filePath(QStringLiteral("xx_XX.dic"));
    QVERIFY(writeFile(aff, "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n"));
    QVERIFY(writeFile(dic, "2\ncolour/S\nword/S\n"));
    const QString language = QStringLiteral("xx_XX");
    const QString cache = folder.filePath(QStringLiteral("cache"));
    {
        const HunspellSpellChecker writer({ folder.path() }, cache);
        QVERIFY(writer.writeWordList(language));
    }
    HunspellSpellChecker checker({ folder.path() }, cache);
    const QString path = checker.wordListPath(language);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    if (damage == u"truncated")
        bytes.chop(bytes.size() / 3);
    else if (damage == u"longer")
        bytes.append('\0');
    else if (damage == u"word")
        bytes[bytes.indexOf("colours")] = 'k';
    else if (damage == u"empty")
        bytes.clear();
    if (damage == u"dictionary")
        QVERIFY(writeFile(dic, "2\ncolour/S\nverb/S\n"));
    else if (damage == u"affixes")
        QVERIFY(writeFile(aff, "SET UTF-8\nSFX S Y 1\nSFX S 0 ed .\n"));
    else
        QVERIFY(writeFile(path, bytes));

    QCOMPARE(checker.usesWordList(language), damage.isEmpty());
    const HunspellSpellChecker hunspell({ folder.path() }, QString());
    for (const char* word : { "colour", "colours", "koloure", "kolours", "word", "words", "verb", "verbs", "coloured" })
        QVERIFY2(checker.isSpelledCorrectly(QString::fromLatin1(word), language)
                == const_cast<HunspellSpellChecker&>(hunspell).isSpelledCorrectly(QString::fromLatin1(word), language),
            word);
}

// The first use of a dictionary writes its list only once no import runs: building it beside one
// would take the import's cores and add to its memory.
void DictionaryWordListTest::listWaitsForTheRunningImports()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("xx_XX.aff")), "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("xx_XX.dic")), "2\ncolour/S\nword/S\n"));
    const QString language = QStringLiteral("xx_XX");
    HunspellSpellChecker checker({ folder.path() }, folder.filePath(QStringLiteral("cache")));
    const QString list = checker.wordListPath(language);

    std::optional<HunspellSpellChecker::ImportRunning> first(std::in_place);
    std::optional<HunspellSpellChecker::ImportRunning> second(std::in_place);
    checker.prepare(language);
    // Answered by the dictionary meanwhile.
    QVERIFY(checker.isSpelledCorrectly(QStringLiteral("colours"), language));
    QVERIFY(!checker.usesWordList(language));
    // A list of two words takes milliseconds: a second is ample for one written too early to show.
    QTest::qWait(1000);
    QVERIFY(!QFile::exists(list));
    first.reset();
    QTest::qWait(300);
    QVERIFY(!QFile::exists(list));
    second.reset();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(list), 30'000);
    HunspellSpellChecker later({ folder.path() }, folder.filePath(QStringLiteral("cache")));
    QVERIFY(later.usesWordList(language));
}

// Hunspell keeps one table for every UTF-8 dictionary in the process, counted without a lock:
// dictionaries opened and closed at once on several threads (list writers, imports) must not free it
// twice or read it freed.
void DictionaryWordListTest::dictionariesLoadAndCloseOnManyThreads()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(QStringLiteral("xx_XX.aff")), "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n"));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("xx_XX.dic")), "2\ncolour/S\nword/S\n"));
    const QString language = QStringLiteral("xx_XX");
    const QString dictionaries = folder.path();
    std::atomic<int> wrong { 0 };
    constexpr int threadCount = 8;
    // Each round opens the dictionaries together and closes them together, as a list's judges do.
    std::barrier together(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                {
                    HunspellSpellChecker checker({ dictionaries }, QString());
                    together.arrive_and_wait();
                    if (!checker.isSpelledCorrectly(QStringLiteral("colours"), language)
                        || checker.isSpelledCorrectly(QStringLiteral("kolours"), language))
                        ++wrong;
                    together.arrive_and_wait();
                }
                together.arrive_and_wait();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong.load(), 0);
}

QTEST_GUILESS_MAIN(DictionaryWordListTest)
#include "tst_dictionarywordlist.moc"
