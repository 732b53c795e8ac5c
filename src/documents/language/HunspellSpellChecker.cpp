#include "documents/language/HunspellSpellChecker.h"

#include "base/AppDirectories.h"
#include "base/FreedMemory.h"
#include "documents/language/DictionaryWordList.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <hunspell.hxx>
#include <unicode/ucnv.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lectoria {

namespace {

struct CloseHunspell {
    void operator()(Hunspell* hunspell) const;
};
using HunspellPointer = std::unique_ptr<Hunspell, CloseHunspell>;

// Hunspell shares one character table among its UTF-8 dictionaries and counts its users without a
// lock: dictionaries are opened and closed one at a time, whichever thread does it. Never destroyed,
// as a word list may still be written while the application ends.
std::mutex& hunspellLifetimes()
{
    static auto* const mutex = new std::mutex;
    return *mutex;
}

void CloseHunspell::operator()(Hunspell* hunspell) const
{
    const std::lock_guard lock(hunspellLifetimes());
    delete hunspell;
}

HunspellPointer loadHunspell(const QByteArray& aff, const QByteArray& dic)
{
    const std::lock_guard lock(hunspellLifetimes());
    return HunspellPointer(new Hunspell(aff.constData(), dic.constData()));
}

// Writes the word list of the dictionary at `base` (path without the extension) to `path`; true
// when written. A dictionary the list cannot follow gets the list that answers nothing.
bool writeList(const QString& base, const QString& path, int threads, const std::atomic<bool>* stop)
{
    const QString aff = base + QStringLiteral(".aff");
    const QString dic = base + QStringLiteral(".dic");
    const QByteArray stamp = DictionaryWordList::stamp(aff, dic);
    if (stamp.isEmpty())
        return false;
    const auto judge = [aff = QFile::encodeName(aff), dic = QFile::encodeName(dic)]() -> DictionaryWordList::Judge {
        std::shared_ptr<Hunspell> hunspell = loadHunspell(aff, dic);
        return [hunspell](const std::string& word) { return hunspell->spell(word); };
    };
    std::optional<DictionaryWordList::Contents> contents = DictionaryWordList::expand(aff, dic, judge, threads, stop);
    if (stop && stop->load())
        return false;
    if (!contents)
        contents = DictionaryWordList::noAnswers();
    const bool written = DictionaryWordList::write(path, DictionaryWordList::encode(stamp, *contents));
    contents.reset();
    // The forms of a large dictionary took tens of megabytes on these threads.
    releaseFreedMemory();
    return written;
}

// The imports running now, which word lists wait for. Never destroyed, as a list may still wait
// while the application ends.
struct RunningImports {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningImports& runningImports()
{
    static auto* const imports = new RunningImports;
    return *imports;
}

// Returns once no import runs or `stop` is set.
void waitForRunningImports(const std::atomic<bool>& stop)
{
    RunningImports& imports = runningImports();
    std::unique_lock lock(imports.mutex);
    while (imports.count > 0 && !stop.load())
        imports.ended.wait_for(lock, std::chrono::milliseconds(100));
}

// Hunspell loaded with a dictionary held in memory rather than in a file of its own.
HunspellPointer loadHunspellWith(const QByteArray& aff, const QByteArray& dictionary)
{
    const int fd = ::memfd_create("lectoria-roots", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    bool written = true;
    for (qsizetype done = 0; written && done < dictionary.size();) {
        const ssize_t put = ::write(fd, dictionary.constData() + done, static_cast<size_t>(dictionary.size() - done));
        written = put > 0 || (put < 0 && errno == EINTR);
        done += std::max<ssize_t>(put, 0);
    }
    HunspellPointer hunspell = written ? loadHunspell(aff, "/proc/self/fd/" + QByteArray::number(fd)) : nullptr;
    ::close(fd);
    return hunspell;
}

} // namespace

HunspellSpellChecker::ImportRunning::ImportRunning()
{
    const std::lock_guard lock(runningImports().mutex);
    ++runningImports().count;
}

HunspellSpellChecker::ImportRunning::~ImportRunning()
{
    {
        const std::lock_guard lock(runningImports().mutex);
        --runningImports().count;
    }
    runningImports().ended.notify_all();
}

// The word lists being written beside the work, stopped unwritten when the checker goes or, for the
// shared one, when the application ends.
class HunspellSpellChecker::Writers {
public:
    ~Writers() { stop(true); }

    void start(const QString& path, std::function<void(const std::atomic<bool>&)> write)
    {
        const std::lock_guard lock(m_mutex);
        if (m_stop || !m_paths.insert(path).second)
            return;
        m_threads.emplace_back([this, write = std::move(write)] {
            // The list serves later imports: it must not slow this one.
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
            waitForRunningImports(m_stop);
            if (!m_stop)
                write(m_stop);
        });
    }

    // Without `wait` the writers are left to stop on their own: at low priority on a busy machine,
    // one still loading its dictionary would hold the application's exit for seconds. They touch
    // nothing the exit destroys: the system's calls, the heap and Hunspell (which has no statics of
    // its own), and the objects above, which are never destroyed.
    void stop(bool wait)
    {
        std::vector<std::thread> threads;
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
            threads.swap(m_threads);
        }
        for (std::thread& thread : threads)
            wait ? thread.join() : thread.detach();
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_stop { false };
    std::set<QString> m_paths;
    std::vector<std::thread> m_threads;
};

struct HunspellSpellChecker::Dictionary {
    QString base;

    std::mutex answering; // guards `answers`
    // What the list or the roots told of the words prepared.
    QHash<QString, bool> answers;

    std::mutex loading; // guards the members below
    bool loaded = false;
    HunspellPointer hunspell;
    UConverter* converter = nullptr; // null for UTF-8 dictionaries

    QString aff() const { return base + QStringLiteral(".aff"); }
    QString dic() const { return base + QStringLiteral(".dic"); }

    std::optional<bool> answer(const QString& word)
    {
        const std::lock_guard lock(answering);
        if (const auto found = answers.constFind(word); found != answers.cend())
            return *found;
        return std::nullopt;
    }

    // Keeps the answers known; returns the words without one.
    QStringList remember(const QStringList& words, const std::vector<std::optional<bool>>& known)
    {
        // Words of earlier imports are dropped now and then, for the answers not to grow without end.
        constexpr qsizetype kept = 200'000;
        QStringList unknown;
        const std::lock_guard lock(answering);
        if (answers.size() > kept)
            answers.clear();
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (known[static_cast<size_t>(i)])
                answers.insert(words[i], *known[static_cast<size_t>(i)]);
            else
                unknown.append(words[i]);
        }
        return unknown;
    }

    // Answers `words` with Hunspell loaded with their roots; returns the words it cannot answer.
    QStringList answerFromRoots(const QStringList& words)
    {
        const std::optional<DictionaryWordList::Roots> roots = DictionaryWordList::rootsOf(aff(), dic(), words);
        const HunspellPointer judge = roots ? loadHunspellWith(QFile::encodeName(aff()), roots->dictionary) : nullptr;
        if (!judge)
            return words;
        std::vector<std::optional<bool>> known(static_cast<size_t>(words.size()));
        for (size_t i = 0; i < known.size(); ++i)
            if (roots->answered[i])
                known[i] = judge->spell(words[static_cast<qsizetype>(i)].toStdString());
        return remember(words, known);
    }

    // Loads Hunspell's dictionary once; false when it cannot be used.
    bool load()
    {
        const std::lock_guard lock(loading);
        if (!loaded) {
            loaded = true;
            hunspell = loadHunspell(QFile::encodeName(aff()), QFile::encodeName(dic()));
            const std::string encoding = hunspell->get_dict_encoding();
            if (QByteArray::fromStdString(encoding).toUpper() != "UTF-8") {
                UErrorCode status = U_ZERO_ERROR;
                converter = ucnv_open(encoding.c_str(), &status);
                if (U_FAILURE(status)) {
                    converter = nullptr;
                    hunspell.reset();
                } else {
                    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
                }
            }
        }
        return hunspell != nullptr;
    }

    bool isLoaded()
    {
        const std::lock_guard lock(loading);
        return hunspell != nullptr;
    }

    ~Dictionary()
    {
        if (converter)
            ucnv_close(converter);
    }

    // The word in the dictionary's encoding; none when it has characters the encoding lacks.
    std::optional<std::string> encode(const QString& word) const
    {
        if (!converter)
            return word.toStdString();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_reset(converter);
        std::string bytes(
            static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(word.size(), ucnv_getMaxCharSize(converter))), '\0');
        const int32_t length = ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
            reinterpret_cast<const UChar*>(word.utf16()), static_cast<int32_t>(word.size()), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        bytes.resize(static_cast<size_t>(length));
        return bytes;
    }
};

HunspellSpellChecker::HunspellSpellChecker(QStringList dictionaryFolders, QString cacheFolder)
    : m_cacheFolder(std::move(cacheFolder))
    , m_writers(std::make_unique<Writers>())
{
    for (const QString& folder : dictionaryFolders) {
        const QDir dir(folder);
        for (const QFileInfo& info : dir.entryInfoList({ QStringLiteral("*.dic") }, QDir::Files | QDir::Readable)) {
            const QString base = info.absolutePath() + u'/' + info.completeBaseName();
            if (QFileInfo::exists(base + QStringLiteral(".aff")))
                m_paths.try_emplace(info.completeBaseName(), base);
        }
    }
}

HunspellSpellChecker::~HunspellSpellChecker()
{
    m_writers->stop(true);
}

HunspellSpellChecker& HunspellSpellChecker::shared()
{
    static HunspellSpellChecker* const checker = [] {
        auto* made = new HunspellSpellChecker(defaultDictionaryFolders(), defaultCacheFolder());
        qAddPostRoutine([] { shared().m_writers->stop(false); });
        return made;
    }();
    return *checker;
}

QStringList HunspellSpellChecker::defaultDictionaryFolders()
{
    return { QStringLiteral("/usr/share/hunspell") };
}

QString HunspellSpellChecker::defaultCacheFolder()
{
    return AppDirectories::cacheHome() + u'/' + QLatin1String(AppDirectories::folderName)
        + QStringLiteral("/Dictionaries");
}

QString HunspellSpellChecker::wordListPath(const QString& language) const
{
    const auto path = m_paths.find(language);
    if (m_cacheFolder.isEmpty() || path == m_paths.end())
        return {};
    // Keyed by the dictionary's real path: the regional names that link to one dictionary share its list.
    const QString dic = QFileInfo(path->second + QStringLiteral(".dic")).canonicalFilePath();
    return m_cacheFolder + u'/'
        + QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(dic), QCryptographicHash::Sha1).toHex())
        + QStringLiteral(".words");
}

bool HunspellSpellChecker::writeWordList(const QString& language) const
{
    const QString path = wordListPath(language);
    // Judging the forms is most of the work: a few cores make it seconds.
    return !path.isEmpty()
        && writeList(m_paths.at(language), path, std::clamp(QThread::idealThreadCount() / 2, 1, 4), nullptr);
}

void HunspellSpellChecker::writeWordListAside(const QString& language)
{
    const QString path = wordListPath(language);
    if (path.isEmpty())
        return;
    // One thread: the list serves later imports, and each thread holds a dictionary of its own.
    m_writers->start(
        path, [base = m_paths.at(language), path](const std::atomic<bool>& stop) { writeList(base, path, 1, &stop); });
}

bool HunspellSpellChecker::usesWordList(const QString& language) const
{
    const QString path = wordListPath(language);
    if (path.isEmpty())
        return false;
    const QString& base = m_paths.at(language);
    const auto answers = DictionaryWordList::answer(
        path, DictionaryWordList::stamp(base + QStringLiteral(".aff"), base + QStringLiteral(".dic")), QStringList());
    return answers && answers->any;
}

bool HunspellSpellChecker::loadedDictionary(const QString& language)
{
    Dictionary* dictionary = this->dictionary(language);
    return dictionary && dictionary->isLoaded();
}

QStringList HunspellSpellChecker::availableLanguages() const
{
    QStringList languages;
    for (const auto& entry : m_paths)
        languages.append(entry.first);
    return languages;
}

void HunspellSpellChecker::prepare(const QString& language, const QStringList& words)
{
    Dictionary* dictionary = this->dictionary(language);
    if (!dictionary)
        return;
    const QString list = wordListPath(language);
    if (list.isEmpty()) {
        dictionary->load();
        return;
    }
    QStringList unknown;
    const auto answers
        = DictionaryWordList::answer(list, DictionaryWordList::stamp(dictionary->aff(), dictionary->dic()), words);
    if (!answers)
        writeWordListAside(language);
    if (answers && answers->any) {
        unknown = dictionary->remember(words, answers->known);
    } else if (!words.isEmpty()) {
        // Until the list is written, and for a dictionary with too many forms for one, the words'
        // roots answer: the whole dictionary adds a tenth of a second and ten megabytes to an import
        // (two seconds and forty for the largest).
        unknown = dictionary->answerFromRoots(words);
    } else if (answers && !DictionaryWordList::followsAffixes(dictionary->aff())) {
        // Hunspell answers everything: loaded before the words are known, beside the work.
        dictionary->load();
    }
    if (!unknown.isEmpty())
        dictionary->load();
}

HunspellSpellChecker::Dictionary* HunspellSpellChecker::dictionary(const QString& language)
{
    const std::lock_guard lock(m_loading);
    if (auto loaded = m_loaded.find(language); loaded != m_loaded.end())
        return loaded->second.get();
    const auto path = m_paths.find(language);
    if (path == m_paths.end())
        return nullptr;
    auto dictionary = std::make_unique<Dictionary>();
    dictionary->base = path->second;
    return m_loaded.emplace(language, std::move(dictionary)).first->second.get();
}

bool HunspellSpellChecker::isSpelledCorrectly(const QString& word, const QString& language)
{
    Dictionary* dictionary = this->dictionary(language);
    if (!dictionary)
        return false;
    if (const std::optional<bool> known = dictionary->answer(word))
        return *known;
    if (!dictionary->load())
        return false;
    const auto encoded = dictionary->encode(word);
    return encoded && dictionary->hunspell->spell(*encoded);
}

} // namespace lectoria
