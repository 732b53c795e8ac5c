#include "documents/language/DictionaryWordList.h"
#include "documents/language/HunspellSpellChecker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Words of a real dictionary and forms of them, some the dictionary has and some it has not: every
// `every`th word as it is, in lower case, cut at either end, run together and with `affixes`
// before and after; then `words`.
QStringList askedWords(const QString& base, const QStringList& affixes, const QStringList& words, int every = 97)
{
    QStringList asked = words;
    const QStringList sampled = dictionaryWords(base + QStringLiteral(".dic"), every);
    for (qsizetype i = 0; i < sampled.size(); ++i) {
        const QString word = sampled[i].toLower();
        asked << sampled[i] << word << word.chopped(std::min<qsizetype>(word.size(), 1)) << word.mid(1);
        if (i + 1 < sampled.size())
            asked << word + sampled[i + 1].toLower();
        for (const QString& affix : affixes)
            asked << word + affix << affix + word;
    }
    return asked;
}

// A dictionary of a few words, for lists that take milliseconds to write.
bool writeSmallDictionary(const QString& folder)
{
    return writeFile(folder + QStringLiteral("/xx_XX.aff"), "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n")
        && writeFile(folder + QStringLiteral("/xx_XX.dic"), "2\ncolour/S\nword/S\n");
}

const QStringList smallDictionaryWords { "colour", "colours", "koloure", "kolours", "word", "words", "verb", "verbs",
    "coloured" };

// The bytes this process has read so far, through any call.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// Runs `work` on a thread of its own and waits for it a while. A FIFO's reader that opened it
// blocking is then let go by a writer that opens and closes it, for the test to end either way.
bool finishesWithoutWaiting(const std::function<void()>& work, const QString& fifo)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return true;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
            ::close(fd);
    return false;
}

} // namespace

class DictionaryWordListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersAsHunspell_data();
    void answersAsHunspell();
    void rootsAnswerAsHunspell_data();
    void rootsAnswerAsHunspell();
    void languageWithoutDictionary();
    void damagedListIsNeverTrusted_data();
    void damagedListIsNeverTrusted();
    void listChangedWhileInUse_data();
    void listChangedWhileInUse();
    void listWaitsForTheRunningImports();
    void dictionariesLoadAndCloseOnManyThreads();
    void endingWhileAListIsWritten();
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
    QTest::newRow("es_ES") << "es_ES"
                           << QStringList { "s", "es", "a", "o", "ción", "mente", "ando", "ado", "re", "se", "lo" }
                           << QStringList { "continuación", "teóricopráctico", "teórico", "práctico", "dámelo",
                                  "Ñandú" };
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
    const QStringList asked = askedWords(base, affixes, words);
    QVERIFY(asked.size() > 2000);
    const auto list = DictionaryWordList::answer(listed.wordListPath(language),
        DictionaryWordList::stamp(base + QStringLiteral(".aff"), base + QStringLiteral(".dic")), asked);
    QVERIFY(list);
    QVERIFY(list->any);
    listed.prepare(language, asked);

    qsizetype answeredByList = 0;
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString& word = asked[i];
        const bool expected = hunspell.isSpelledCorrectly(word, language);
        if (const std::optional<bool> known = list->known[static_cast<size_t>(i)]) {
            ++answeredByList;
            QVERIFY2(*known == expected, qPrintable(word));
        }
        QVERIFY2(listed.isSpelledCorrectly(word, language) == expected, qPrintable(word));
    }
    // The list is what answers: Hunspell is left only the words with capitals or punctuation.
    QVERIFY2(answeredByList > asked.size() * 3 / 4, qPrintable(QString::number(answeredByList)));
}

void DictionaryWordListTest::rootsAnswerAsHunspell_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("affixes");
    QTest::addColumn<int>("every"); // the dictionary's words sampled
    QTest::addColumn<bool>("listed"); // false: too many forms for a list
    // Flags of one character, of two (fr) and of a UTF-8 character (pt); affixes that pass flags on
    // (fr), and a dictionary of millions of forms (pt).
    QTest::newRow("en_US") << "en_US" << QStringList { "s", "es", "ed", "ing", "er", "ly", "ness", "un", "re" } << 389
                           << true;
    QTest::newRow("en_GB") << "en_GB" << QStringList { "s", "ed", "ing", "ise", "isation", "ly", "un", "re" } << 389
                           << true;
    QTest::newRow("fr") << "fr" << QStringList { "s", "e", "es", "ment", "ant", "é", "ée", "ation", "re", "dé" } << 389
                        << true;
    QTest::newRow("pt_BR") << "pt_BR"
                           << QStringList { "s", "es", "a", "o", "ção", "mente", "ando", "ado", "re", "des", "lhe" }
                           << 997 << false;
}

// The plain words of an import (a line-end hyphen's halves) are answered as Hunspell does without
// loading the whole dictionary: before the list is written, and for a dictionary too large for one.
void DictionaryWordListTest::rootsAnswerAsHunspell()
{
    QFETCH(QString, language);
    QFETCH(QStringList, affixes);
    QFETCH(int, every);
    QFETCH(bool, listed);
    HunspellSpellChecker hunspell(HunspellSpellChecker::defaultDictionaryFolders(), QString());
    QVERIFY2(hunspell.availableLanguages().contains(language), "scripts/install-deps.sh installs the dictionary.");
    const QString base = HunspellSpellChecker::defaultDictionaryFolders().constFirst() + u'/' + language;
    QStringList asked = askedWords(base, affixes, {}, every);
    asked.removeIf([](const QString& word) { return !DictionaryWordList::isPlain(word); });
    QVERIFY(asked.size() > 2000);

    QTemporaryDir cache;
    const HunspellSpellChecker::ImportRunning running; // the list waits
    HunspellSpellChecker checker(HunspellSpellChecker::defaultDictionaryFolders(), cache.path());
    if (!listed) {
        const QByteArray stamp
            = DictionaryWordList::stamp(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
        QVERIFY(DictionaryWordList::write(
            checker.wordListPath(language), DictionaryWordList::encode(stamp, DictionaryWordList::noAnswers())));
    }
    checker.prepare(language, asked);
    for (const QString& word : std::as_const(asked))
        QVERIFY2(checker.isSpelledCorrectly(word, language) == hunspell.isSpelledCorrectly(word, language),
            qPrintable(word));
    QVERIFY(!checker.loadedDictionary(language));
    QVERIFY(!checker.usesWordList(language));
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
    // Lists whose sum is right but whose words are not a list's.
    QTest::newRow("words out of order") << "unsorted";
    QTest::newRow("a word too long") << "long word";
    // What is no list at all: read nothing of it, and never wait for it.
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a whole list") << "link";
    QTest::newRow("link to a device") << "device";
    QTest::newRow("folder") << "folder";
    QTest::newRow("sparse 4 GiB") << "sparse";
}

// A list that is cut, grown, altered, older than its dictionary, or no regular file of its own is
// not trusted, and is refused before it is read: the checker answers as Hunspell does.
void DictionaryWordListTest::damagedListIsNeverTrusted()
{
    QFETCH(QString, damage);
    QTemporaryDir folder;
    QVERIFY(writeSmallDictionary(folder.path()));
    const QString aff = folder.filePath(QStringLiteral("xx_XX.aff"));
    const QString dic = folder.filePath(QStringLiteral("xx_XX.dic"));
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
    const QByteArray stamp = DictionaryWordList::stamp(aff, dic);
    const auto replaceWith = [&](const std::function<bool()>& make) { return QFile::remove(path) && make(); };
    if (damage == u"truncated")
        bytes.chop(bytes.size() / 3);
    else if (damage == u"longer")
        bytes.append('\0');
    else if (damage == u"word")
        bytes[bytes.indexOf("colours")] = 'k';
    else if (damage == u"empty")
        bytes.clear();
    else if (damage == u"unsorted")
        bytes = DictionaryWordList::encode(stamp, { { "words", "colour", "colours", "word" }, { "-" } });
    else if (damage == u"long word")
        bytes = DictionaryWordList::encode(stamp, { { "colour", "colours", std::string(200, 'w') }, { "-" } });
    if (damage == u"dictionary") {
        QVERIFY(writeFile(dic, "2\ncolour/S\nverb/S\n"));
    } else if (damage == u"affixes") {
        QVERIFY(writeFile(aff, "SET UTF-8\nSFX S Y 1\nSFX S 0 ed .\n"));
    } else if (damage == u"fifo") {
        QVERIFY(replaceWith([&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }));
    } else if (damage == u"link") {
        const QString whole = folder.filePath(QStringLiteral("whole.words"));
        QVERIFY(writeFile(whole, bytes));
        QVERIFY(replaceWith([&] { return QFile::link(whole, path); }));
    } else if (damage == u"device") {
        QVERIFY(replaceWith([&] { return QFile::link(QStringLiteral("/dev/zero"), path); }));
    } else if (damage == u"folder") {
        QVERIFY(replaceWith([&] { return QDir().mkdir(path); }));
    } else if (damage == u"sparse") {
        QVERIFY(replaceWith([&] { return writeFile(path, "") && QFile(path).resize((qint64(1) << 32) - 1); }));
    } else {
        QVERIFY(writeFile(path, bytes));
    }

    bool usesList = false;
    const qint64 readBefore = bytesRead();
    QVERIFY(finishesWithoutWaiting(
        [&] {
            usesList = checker.usesWordList(language);
            checker.prepare(language, smallDictionaryWords);
        },
        path));
    QCOMPARE(usesList, damage.isEmpty());
    QCOMPARE_LT(bytesRead() - readBefore, qint64(1) << 20);
    HunspellSpellChecker hunspell({ folder.path() }, QString());
    for (const QString& word : smallDictionaryWords)
        QVERIFY2(checker.isSpelledCorrectly(word, language) == hunspell.isSpelledCorrectly(word, language),
            qPrintable(word));
}

void DictionaryWordListTest::listChangedWhileInUse_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("cut short") << "cut";
    QTest::newRow("emptied") << "emptied";
    QTest::newRow("rewritten in place") << "rewritten";
    QTest::newRow("replaced by a FIFO") << "fifo";
}

// A list changed in place or replaced after it answered ends nothing: what it answered stands, and
// the words asked next are answered as Hunspell does.
void DictionaryWordListTest::listChangedWhileInUse()
{
    QFETCH(QString, change);
    QTemporaryDir folder;
    QVERIFY(writeSmallDictionary(folder.path()));
    const QString language = QStringLiteral("xx_XX");
    HunspellSpellChecker checker({ folder.path() }, folder.filePath(QStringLiteral("cache")));
    QVERIFY(checker.writeWordList(language));
    const QString path = checker.wordListPath(language);
    const QStringList first { "colour", "colours", "koloure", "word" };
    checker.prepare(language, first);
    QVERIFY(checker.usesWordList(language));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (change == u"cut") {
        QVERIFY(file.resize(file.size() / 2));
    } else if (change == u"emptied") {
        QVERIFY(file.resize(0));
    } else if (change == u"rewritten") {
        const qint64 size = file.size();
        QVERIFY(file.seek(16));
        QCOMPARE(file.write(QByteArray(size - 16, '\xFF')), size - 16);
    } else {
        const QString fifo = folder.filePath(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QVERIFY(::rename(QFile::encodeName(fifo).constData(), QFile::encodeName(path).constData()) == 0);
    }
    file.close();

    HunspellSpellChecker hunspell({ folder.path() }, QString());
    for (const QString& word : first)
        QVERIFY2(checker.isSpelledCorrectly(word, language) == hunspell.isSpelledCorrectly(word, language),
            qPrintable(word));
    QVERIFY(finishesWithoutWaiting([&] { checker.prepare(language, smallDictionaryWords); }, path));
    QVERIFY(!checker.usesWordList(language));
    for (const QString& word : smallDictionaryWords)
        QVERIFY2(checker.isSpelledCorrectly(word, language) == hunspell.isSpelledCorrectly(word, language),
            qPrintable(word));
}

// The first use of a dictionary writes its list only once no import runs: building it beside one
// would take the import's cores and add to its memory.
void DictionaryWordListTest::listWaitsForTheRunningImports()
{
    QTemporaryDir folder;
    QVERIFY(writeSmallDictionary(folder.path()));
    const QString language = QStringLiteral("xx_XX");
    HunspellSpellChecker checker({ folder.path() }, folder.filePath(QStringLiteral("cache")));
    const QString list = checker.wordListPath(language);

    std::optional<HunspellSpellChecker::ImportRunning> first(std::in_place);
    std::optional<HunspellSpellChecker::ImportRunning> second(std::in_place);
    checker.prepare(language, {});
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
    QVERIFY(writeSmallDictionary(folder.path()));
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

// The application ends while word lists are written: the shared checker's, told to stop at the end,
// and one that nothing stops, still reading a long affix file, whose list the exit waits for. Neither
// may use what the exit destroys.
void DictionaryWordListTest::endingWhileAListIsWritten()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("small")));
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("long")));
    QVERIFY(writeSmallDictionary(folder.filePath(QStringLiteral("small"))));
    QByteArray affixes = "SET UTF-8\nSFX S Y 1\nSFX S 0 s .\n";
    while (affixes.size() < 1'000'000)
        affixes += "# a line to read\n";
    QVERIFY(writeFile(folder.filePath(QStringLiteral("long/xx_XX.aff")), affixes));
    QVERIFY(writeFile(folder.filePath(QStringLiteral("long/xx_XX.dic")), "2\ncolour/S\nword/S\n"));

    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LECTORIA_TEST_ENDING_WRITER"), folder.path());
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder.filePath(QStringLiteral("cache-home")));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
        environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    writer.setProcessEnvironment(environment);
    writer.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(writer.waitForFinished(180'000));
    const QByteArray errors = writer.readAllStandardError();
    QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0, errors.constData());
    QVERIFY2(writer.readAllStandardOutput().contains("ending"), errors.constData());
    // The list the exit waited for was written whole.
    QVERIFY(HunspellSpellChecker({ folder.filePath(QStringLiteral("long")) }, folder.filePath(QStringLiteral("cache")))
                .usesWordList(QStringLiteral("xx_XX")));
}

namespace {

// The process of endingWhileAListIsWritten().
const char* unstoppedList = nullptr; // never freed: read at exit

int endWhileWriting(int argc, char** argv, const QString& folder)
{
    // An exit that waits for the unstopped writer's list, as an exit held up by other work would: this
    // runs after the statics made later are destroyed.
    std::atexit([] {
        for (int wait = 0; unstoppedList && ::access(unstoppedList, F_OK) != 0 && wait < 12'000; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    QCoreApplication app(argc, argv);
    // The shared checker writes a real dictionary's list, told to stop when the application ends.
    HunspellSpellChecker& shared = HunspellSpellChecker::shared();
    if (!shared.availableLanguages().contains(QStringLiteral("en_US")))
        return 1;
    shared.prepare(QStringLiteral("en_US"), {});
    const QString language = QStringLiteral("xx_XX");
    const QString cache = folder + QStringLiteral("/cache");
    // A list written whole before, as an earlier import leaves one.
    if (!HunspellSpellChecker({ folder + QStringLiteral("/small") }, cache).writeWordList(language))
        return 2;
    // Never destroyed either, and never stopped: its writer has read the long affix file and goes on
    // with it while the application ends.
    static auto* const unstopped = new HunspellSpellChecker({ folder + QStringLiteral("/long") }, cache);
    unstoppedList = ::strdup(QFile::encodeName(unstopped->wordListPath(language)).constData());
    const qint64 before = bytesRead();
    unstopped->prepare(language, {});
    for (int wait = 0; bytesRead() - before < 1'000'000; ++wait) {
        if (wait == 6000)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::puts("ending");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QString writerFolder = qEnvironmentVariable("LECTORIA_TEST_ENDING_WRITER");
    if (!writerFolder.isEmpty())
        return endWhileWriting(argc, argv, writerFolder);
    QCoreApplication app(argc, argv);
    DictionaryWordListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dictionarywordlist.moc"
