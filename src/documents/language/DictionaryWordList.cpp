#include "documents/language/DictionaryWordList.h"

#include <QFile>
#include <QFileInfo>

#include <hunspell.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <unordered_set>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria {

namespace {

constexpr char magic[8] = { 'L', 'X', 'W', 'O', 'R', 'D', 'S', '1' };
// Hunspell refuses words of this many bytes and more.
constexpr qsizetype longestWord = 99;
// Past this many forms (a dictionary of many millions, as Brazilian Portuguese's) the list would
// cost more to build and keep than the dictionary itself.
constexpr size_t maxCandidates = 2'000'000;

using Flag = uint32_t;
using Flags = std::vector<Flag>;

enum class FlagMode { single, longPairs, numbers, utf8 };

std::u32string decode(std::string_view utf8)
{
    const QList<uint> codes = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toUcs4();
    return std::u32string(codes.begin(), codes.end());
}

std::string encodeUtf8(const std::u32string& text)
{
    std::string out;
    out.reserve(text.size() + 4);
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Letters and marks only, no capitals, and short enough for Hunspell (in UTF-8 bytes).
template <typename Codes> bool plainCodes(const Codes& codes)
{
    qsizetype bytes = 0;
    for (const char32_t c : codes) {
        if (!QChar::isMark(c) && (!QChar::isLetter(c) || QChar::isUpper(c) || QChar::isTitleCase(c)))
            return false;
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    return bytes > 0 && bytes <= longestWord;
}

Flags parseFlags(std::string_view text, FlagMode mode)
{
    Flags flags;
    switch (mode) {
    case FlagMode::single:
        for (const char c : text)
            flags.push_back(static_cast<unsigned char>(c));
        break;
    case FlagMode::longPairs:
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            flags.push_back(static_cast<Flag>(static_cast<unsigned char>(text[i])) << 8
                | static_cast<unsigned char>(text[i + 1]));
        break;
    case FlagMode::numbers: {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string_view::npos)
                end = text.size();
            flags.push_back(static_cast<Flag>(std::strtoul(std::string(text.substr(start, end - start)).c_str(), nullptr, 10)));
            start = end + 1;
        }
        break;
    }
    case FlagMode::utf8:
        for (const char32_t c : decode(text))
            flags.push_back(c);
        break;
    }
    return flags;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> result;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            result.push_back(line.substr(start, i - start));
    }
    return result;
}

// One element of an affix condition: a character, any character, or a bracketed set.
struct ConditionElement {
    bool any = false;
    bool negated = false;
    std::u32string characters;

    bool matches(char32_t c) const
    {
        if (any)
            return true;
        const bool inSet = characters.find(c) != std::u32string::npos;
        return negated ? !inSet : inSet;
    }
};

std::vector<ConditionElement> parseCondition(std::string_view text)
{
    std::vector<ConditionElement> elements;
    if (text == ".")
        return elements;
    const std::u32string chars = decode(text);
    for (size_t i = 0; i < chars.size(); ++i) {
        ConditionElement element;
        if (chars[i] == U'.') {
            element.any = true;
        } else if (chars[i] == U'[') {
            size_t j = i + 1;
            if (j < chars.size() && chars[j] == U'^') {
                element.negated = true;
                ++j;
            }
            while (j < chars.size() && chars[j] != U']')
                element.characters.push_back(chars[j++]);
            i = j;
        } else {
            element.characters.push_back(chars[i]);
        }
        elements.push_back(std::move(element));
    }
    return elements;
}

struct Affix {
    bool prefix = false;
    std::u32string strip;
    std::u32string add;
    Flags continuation;
    std::vector<ConditionElement> condition;

    // The word with this affix, when the word takes it. A word shorter than the condition passes:
    // a form too many is only judged and dropped, a form too few would be a wrong answer.
    std::optional<std::u32string> apply(const std::u32string& word) const
    {
        const size_t n = condition.size();
        if (prefix) {
            for (size_t i = 0; i < n && i < word.size(); ++i)
                if (!condition[i].matches(word[i]))
                    return std::nullopt;
            if (word.compare(0, strip.size(), strip) != 0 || strip.size() > word.size())
                return std::nullopt;
            return add + word.substr(strip.size());
        }
        for (size_t i = 0; i < n && i < word.size(); ++i)
            if (!condition[n - 1 - i].matches(word[word.size() - 1 - i]))
                return std::nullopt;
        if (strip.size() > word.size() || word.compare(word.size() - strip.size(), strip.size(), strip) != 0)
            return std::nullopt;
        return word.substr(0, word.size() - strip.size()) + add;
    }
};

struct AffixRules {
    FlagMode mode = FlagMode::single;
    std::map<Flag, std::vector<Affix>> suffixes;
    std::map<Flag, std::vector<Affix>> prefixes;
    std::vector<std::string> patterns;
    std::vector<std::vector<std::pair<Flag, bool>>> compoundRules; // flag, may be left out
};

std::optional<std::string> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return bytes.toStdString();
}

std::vector<std::string_view> lines(std::string_view text)
{
    std::vector<std::string_view> result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        result.push_back(line);
        start = end + 1;
    }
    if (!result.empty() && result.front().starts_with("\xEF\xBB\xBF"))
        result.front().remove_prefix(3);
    return result;
}

std::vector<std::pair<Flag, bool>> parseCompoundRule(std::string_view rule, FlagMode mode)
{
    std::vector<std::pair<Flag, bool>> elements;
    size_t i = 0;
    while (i < rule.size()) {
        std::string_view flagText;
        if (rule[i] == '(') {
            const size_t close = rule.find(')', i);
            if (close == std::string_view::npos)
                return {};
            flagText = rule.substr(i + 1, close - i - 1);
            i = close + 1;
        } else {
            size_t length = 1;
            if (mode == FlagMode::utf8)
                while (i + length < rule.size() && (static_cast<unsigned char>(rule[i + length]) & 0xC0) == 0x80)
                    ++length;
            flagText = rule.substr(i, length);
            i += length;
        }
        const Flags flags = parseFlags(flagText, mode);
        if (flags.size() != 1)
            return {};
        bool optional = false;
        if (i < rule.size() && (rule[i] == '*' || rule[i] == '?')) {
            optional = true;
            ++i;
        }
        elements.emplace_back(flags.front(), optional);
    }
    return elements;
}

// The affix file's rules; none when it uses what the expansion does not follow.
std::optional<AffixRules> parseAffixes(std::string_view text)
{
    AffixRules rules;
    const std::vector<std::string_view> all = lines(text);
    bool breaks = false;
    // The mode comes first for the flags of every other line.
    for (const std::string_view line : all) {
        const auto f = fields(line);
        if (f.size() >= 2 && f[0] == "FLAG") {
            if (f[1] == "long")
                rules.mode = FlagMode::longPairs;
            else if (f[1] == "num")
                rules.mode = FlagMode::numbers;
            else if (f[1] == "UTF-8")
                rules.mode = FlagMode::utf8;
        }
        if (f.size() >= 2 && f[0] == "SET" && f[1] != "UTF-8")
            return std::nullopt;
    }
    for (size_t index = 0; index < all.size(); ++index) {
        const auto f = fields(all[index]);
        if (f.empty())
            continue;
        const std::string_view key = f[0];
        static const std::set<std::string_view> refused { "AF", "IGNORE", "COMPLEXPREFIXES", "COMPOUNDFLAG",
            "COMPOUNDBEGIN", "COMPOUNDMIDDLE", "COMPOUNDEND", "COMPOUNDLAST", "CHECKSHARPS" };
        if (refused.contains(key))
            return std::nullopt;
        if ((key == "ICONV" || key == "BREAK") && f.size() >= 2) {
            // A count line, then the patterns. A word holding one is converted or split by Hunspell.
            const size_t count = std::strtoul(std::string(f[1]).c_str(), nullptr, 10);
            breaks = breaks || key == "BREAK";
            for (size_t i = 1; i <= count && index + i < all.size(); ++i) {
                const auto entry = fields(all[index + i]);
                if (entry.size() < 2 || entry[0] != key)
                    return std::nullopt;
                std::string pattern(entry[1]);
                if (key == "BREAK") {
                    if (pattern.starts_with('^'))
                        pattern.erase(0, 1);
                    if (pattern.ends_with('$'))
                        pattern.pop_back();
                }
                if (pattern.empty())
                    return std::nullopt;
                rules.patterns.push_back(pattern);
            }
            index += count;
            continue;
        }
        if (key == "COMPOUNDRULE" && f.size() >= 2) {
            const size_t count = std::strtoul(std::string(f[1]).c_str(), nullptr, 10);
            for (size_t i = 1; i <= count && index + i < all.size(); ++i) {
                const auto entry = fields(all[index + i]);
                if (entry.size() < 2)
                    return std::nullopt;
                auto rule = parseCompoundRule(entry[1], rules.mode);
                if (rule.empty())
                    return std::nullopt;
                rules.compoundRules.push_back(std::move(rule));
            }
            index += count;
            continue;
        }
        if ((key == "PFX" || key == "SFX") && f.size() >= 4) {
            const Flags flag = parseFlags(f[1], rules.mode);
            if (flag.size() != 1)
                return std::nullopt;
            const size_t count = std::strtoul(std::string(f[3]).c_str(), nullptr, 10);
            auto& list = key == "PFX" ? rules.prefixes[flag.front()] : rules.suffixes[flag.front()];
            for (size_t i = 1; i <= count && index + i < all.size(); ++i) {
                const auto entry = fields(all[index + i]);
                if (entry.size() < 4 || entry[0] != key)
                    return std::nullopt;
                Affix affix;
                affix.prefix = key == "PFX";
                if (entry[2] != "0")
                    affix.strip = decode(entry[2]);
                std::string_view add = entry[3];
                if (const size_t slash = add.find('/'); slash != std::string_view::npos) {
                    affix.continuation = parseFlags(add.substr(slash + 1), rules.mode);
                    add = add.substr(0, slash);
                }
                if (add != "0")
                    affix.add = decode(add);
                affix.condition = parseCondition(entry.size() > 4 ? entry[4] : std::string_view("."));
                list.push_back(std::move(affix));
            }
            index += count;
        }
    }
    if (!breaks)
        rules.patterns.emplace_back("-"); // Hunspell's break points when the file names none
    return rules;
}

struct Root {
    std::u32string word;
    Flags flags;
};

std::vector<Root> parseDictionary(std::string_view text, FlagMode mode)
{
    std::vector<Root> roots;
    const std::vector<std::string_view> all = lines(text);
    for (size_t index = 1; index < all.size(); ++index) {
        std::string_view line = all[index];
        if (line.empty() || line.front() == '\t')
            continue;
        // The word runs to an unescaped slash or a blank; the flags from the slash to a blank.
        std::string word;
        size_t i = 0;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
                word.push_back('/');
                ++i;
                continue;
            }
            if (c == '/' || c == ' ' || c == '\t')
                break;
            word.push_back(c);
        }
        Root root;
        if (i < line.size() && line[i] == '/') {
            size_t end = i + 1;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t')
                ++end;
            root.flags = parseFlags(line.substr(i + 1, end - i - 1), mode);
        }
        if (word.empty())
            continue;
        root.word = decode(word);
        roots.push_back(std::move(root));
    }
    return roots;
}

bool hasLetter(const std::u32string& word)
{
    return std::any_of(word.begin(), word.end(), [](char32_t c) { return QChar::isLetter(c); });
}

// Whether a compound by every rule holds a root without letters (the numbers of "21st"), so that no
// compound is a plain word.
bool compoundsNeedNonLetters(const AffixRules& rules, const std::vector<Root>& roots)
{
    for (const auto& rule : rules.compoundRules) {
        bool guarded = false;
        for (const auto& [flag, optional] : rule) {
            if (optional)
                continue;
            bool onlyNonLetters = true;
            for (const Root& root : roots)
                if (std::find(root.flags.begin(), root.flags.end(), flag) != root.flags.end() && hasLetter(root.word)) {
                    onlyNonLetters = false;
                    break;
                }
            if (onlyNonLetters) {
                guarded = true;
                break;
            }
        }
        if (!guarded)
            return false;
    }
    return true;
}

bool containsPattern(std::string_view word, const std::vector<std::string>& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
        [word](const std::string& pattern) { return word.find(pattern) != std::string_view::npos; });
}

bool readWhole(int fd, size_t size, uLong& crc)
{
    char buffer[65536];
    size_t done = 0;
    crc = crc32(0, nullptr, 0);
    while (done < size) {
        const ssize_t got = ::pread(fd, buffer, std::min(sizeof buffer, size - done), static_cast<off_t>(done));
        if (got <= 0)
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
        done += static_cast<size_t>(got);
    }
    return true;
}

void appendU32(QByteArray& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void pad(QByteArray& out)
{
    while (out.size() % 4)
        out.append('\0');
}

QByteArray fileStamp(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    struct stat info { };
    if (canonical.isEmpty() || ::stat(QFile::encodeName(canonical).constData(), &info) != 0)
        return {};
    return QFile::encodeName(canonical) + '\n' + QByteArray::number(static_cast<qint64>(info.st_size)) + ' '
        + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_nsec)) + '\n';
}

} // namespace

DictionaryWordList::~DictionaryWordList()
{
    if (m_map)
        ::munmap(const_cast<char*>(m_map), m_size);
}

QByteArray DictionaryWordList::stamp(const QString& affPath, const QString& dicPath)
{
    // The library that judged the words: another Hunspell may judge them otherwise.
    Dl_info library { };
    if (::dladdr(reinterpret_cast<void*>(&Hunspell_create), &library) == 0 || !library.dli_fname)
        return {};
    const QByteArray aff = fileStamp(affPath);
    const QByteArray dic = fileStamp(dicPath);
    const QByteArray hunspell = fileStamp(QFile::decodeName(library.dli_fname));
    if (aff.isEmpty() || dic.isEmpty() || hunspell.isEmpty())
        return {};
    return aff + dic + hunspell;
}

bool DictionaryWordList::isPlain(QStringView word)
{
    return word.size() <= longestWord && plainCodes(word.toUcs4());
}

std::optional<DictionaryWordList::Contents> DictionaryWordList::expand(const QString& affPath,
    const QString& dicPath, const std::function<Judge()>& makeJudge, int threads, const std::atomic<bool>* stop)
{
    const std::optional<std::string> affText = readFile(affPath);
    const std::optional<std::string> dicText = readFile(dicPath);
    if (!affText || !dicText)
        return std::nullopt;
    std::optional<AffixRules> rules = parseAffixes(*affText);
    if (!rules)
        return std::nullopt;
    const std::vector<Root> roots = parseDictionary(*dicText, rules->mode);
    if (!compoundsNeedNonLetters(*rules, roots))
        return std::nullopt;

    // Every form Hunspell's affix check can reach: up to two suffixes and one prefix, in either order.
    // The inner suffix is taken on a flag of the root or the prefix, the outer one on a flag of the inner
    // suffix or the prefix, the prefix on a flag of the root or a suffix; conditions and cross products
    // are not asked (Hunspell's own check of each form sorts those out).
    std::unordered_set<std::string> candidates;
    struct Form {
        std::u32string word;
        Flags inner; // flags the outer suffix may come from
        Flags prefix; // continuation of the prefix taken
        Flags suffixes; // continuations of the suffixes taken
        int suffixCount = 0;
        bool prefixed = false;
    };
    const auto takeFrom = [](const std::map<Flag, std::vector<Affix>>& table, const Flags& flags, auto&& take) {
        for (const Flag flag : flags)
            if (const auto found = table.find(flag); found != table.end())
                for (const Affix& affix : found->second)
                    take(affix);
    };
    std::vector<Form> pending;
    for (const Root& root : roots) {
        if ((stop && stop->load(std::memory_order_relaxed)) || candidates.size() > maxCandidates)
            return std::nullopt;
        pending.clear();
        pending.push_back({ root.word, {}, {}, {}, 0, false });
        while (!pending.empty()) {
            const Form form = std::move(pending.back());
            pending.pop_back();
            if (plainCodes(form.word))
                if (std::string utf8 = encodeUtf8(form.word); !containsPattern(utf8, rules->patterns))
                    candidates.insert(std::move(utf8));
            if (form.suffixCount < 2) {
                const auto suffix = [&](const Affix& affix) {
                    if (std::optional<std::u32string> next = affix.apply(form.word)) {
                        Form grown { std::move(*next), affix.continuation, form.prefix, form.suffixes,
                            form.suffixCount + 1, form.prefixed };
                        grown.suffixes.insert(grown.suffixes.end(), affix.continuation.begin(), affix.continuation.end());
                        pending.push_back(std::move(grown));
                    }
                };
                takeFrom(rules->suffixes, form.suffixCount == 0 ? root.flags : form.inner, suffix);
                takeFrom(rules->suffixes, form.prefix, suffix);
            }
            if (!form.prefixed) {
                Flags flags = root.flags;
                flags.insert(flags.end(), form.suffixes.begin(), form.suffixes.end());
                std::sort(flags.begin(), flags.end());
                flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
                takeFrom(rules->prefixes, flags, [&](const Affix& affix) {
                    if (std::optional<std::u32string> next = affix.apply(form.word))
                        pending.push_back(
                            { std::move(*next), form.inner, affix.continuation, form.suffixes, form.suffixCount, true });
                });
            }
        }
    }
    Contents contents;
    contents.patterns = std::move(rules->patterns);
    // Judged in parts, each by a judge of its own (Hunspell's check is not safe across threads).
    std::vector<std::string> forms;
    forms.reserve(candidates.size());
    while (!candidates.empty())
        forms.push_back(std::move(candidates.extract(candidates.begin()).value()));
    const size_t parts = static_cast<size_t>(std::max(threads, 1));
    std::vector<std::vector<std::string>> accepted(parts);
    std::vector<std::thread> judges;
    for (size_t part = 0; part < parts; ++part)
        judges.emplace_back([&, part] {
            const Judge accepts = makeJudge();
            for (size_t i = part; i < forms.size(); i += parts) {
                if (stop && stop->load(std::memory_order_relaxed))
                    return;
                if (accepts(forms[i]))
                    accepted[part].push_back(forms[i]);
            }
        });
    for (std::thread& judge : judges)
        judge.join();
    if (stop && stop->load())
        return std::nullopt;
    for (const auto& part : accepted)
        contents.words.insert(contents.words.end(), part.begin(), part.end());
    std::sort(contents.words.begin(), contents.words.end());
    return contents;
}

QByteArray DictionaryWordList::encode(const QByteArray& stamp, const Contents& contents)
{
    QByteArray out(magic, sizeof magic);
    appendU32(out, static_cast<uint32_t>(stamp.size()));
    out += stamp;
    pad(out);
    appendU32(out, static_cast<uint32_t>(contents.patterns.size()));
    for (const std::string& pattern : contents.patterns) {
        appendU32(out, static_cast<uint32_t>(pattern.size()));
        out.append(pattern.data(), static_cast<qsizetype>(pattern.size()));
    }
    pad(out);
    appendU32(out, static_cast<uint32_t>(contents.words.size()));
    uint32_t offset = 0;
    QByteArray offsets;
    appendU32(offsets, 0);
    for (const std::string& word : contents.words) {
        offset += static_cast<uint32_t>(word.size());
        appendU32(offsets, offset);
    }
    out += offsets;
    for (const std::string& word : contents.words)
        out.append(word.data(), static_cast<qsizetype>(word.size()));
    appendU32(out, static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData()),
                       static_cast<uInt>(out.size()))));
    return out;
}

std::unique_ptr<DictionaryWordList> DictionaryWordList::open(const QString& path, const QByteArray& stamp)
{
    if (stamp.isEmpty())
        return nullptr;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info { };
    std::unique_ptr<DictionaryWordList> list;
    // The sum is read with pread, not through the mapping, so that checking it leaves no page resident.
    uLong crc = 0;
    uint32_t stored = 0;
    if (::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof magic + 16)
        && info.st_size < (off_t(1) << 32) && readWhole(fd, static_cast<size_t>(info.st_size) - 4, crc)
        && ::pread(fd, &stored, 4, info.st_size - 4) == 4 && stored == static_cast<uint32_t>(crc)) {
        void* map = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            list.reset(new DictionaryWordList);
            list->m_map = static_cast<const char*>(map);
            list->m_size = static_cast<size_t>(info.st_size);
        }
    }
    ::close(fd);
    if (!list)
        return nullptr;

    // Every length is checked against what is left before it is followed.
    const char* const begin = list->m_map;
    const char* const end = begin + list->m_size - 4;
    const char* at = begin + sizeof magic;
    const auto readU32 = [&](uint32_t& value) {
        if (end - at < 4)
            return false;
        std::memcpy(&value, at, 4);
        at += 4;
        return true;
    };
    const auto align = [&] { at = begin + ((at - begin + 3) / 4) * 4; };
    uint32_t length = 0;
    if (std::memcmp(begin, magic, sizeof magic) != 0 || !readU32(length) || static_cast<size_t>(end - at) < length
        || QByteArrayView(at, length) != stamp)
        return nullptr;
    at += length;
    align();
    uint32_t patterns = 0;
    if (!readU32(patterns))
        return nullptr;
    for (uint32_t i = 0; i < patterns; ++i) {
        if (!readU32(length) || static_cast<size_t>(end - at) < length)
            return nullptr;
        list->m_patterns.emplace_back(at, length);
        at += length;
    }
    align();
    if (at > end || !readU32(list->m_count) || static_cast<size_t>(end - at) / 4 < size_t(list->m_count) + 1)
        return nullptr;
    list->m_offsets = reinterpret_cast<const uint32_t*>(at);
    at += (size_t(list->m_count) + 1) * 4;
    list->m_text = at;
    uint32_t first = 0;
    uint32_t last = 0;
    std::memcpy(&first, list->m_offsets, 4);
    std::memcpy(&last, list->m_offsets + list->m_count, 4);
    if (first != 0 || last != static_cast<size_t>(end - at))
        return nullptr;
    return list;
}

bool DictionaryWordList::answersAny() const
{
    return std::none_of(m_patterns.begin(), m_patterns.end(), [](const std::string& p) { return p.empty(); });
}

std::optional<bool> DictionaryWordList::contains(const QString& word) const
{
    if (!isPlain(word))
        return std::nullopt;
    const QByteArray utf8 = word.toUtf8();
    const std::string_view wanted(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (containsPattern(wanted, m_patterns))
        return std::nullopt;
    const uint32_t textSize = m_offsets[m_count];
    size_t low = 0;
    size_t high = m_count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const uint32_t from = m_offsets[middle];
        const uint32_t to = m_offsets[middle + 1];
        if (from > to || to > textSize)
            return std::nullopt; // damaged beyond what the sum caught: Hunspell answers
        const std::string_view entry(m_text + from, to - from);
        const int order = entry.compare(wanted);
        if (order == 0)
            return true;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

} // namespace lectoria
