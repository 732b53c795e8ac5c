#include "documents/language/DictionaryWordList.h"

#include <QFile>

#include <hunspell.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria::DictionaryWordList {

namespace {

constexpr char magic[8] = { 'L', 'X', 'W', 'O', 'R', 'D', 'S', '2' };
// Hunspell refuses words of this many bytes and more.
constexpr qsizetype longestWord = 99;
// Past this many forms (a dictionary of many millions, as Brazilian Portuguese's) the list would
// cost more to build and keep than the dictionary itself.
constexpr size_t maxCandidates = 2'000'000;
// Far above the largest list and dictionary files (a few megabytes): what is larger is no such file.
constexpr off_t maxListBytes = off_t(64) << 20;
constexpr off_t maxAffixBytes = off_t(16) << 20;
constexpr off_t maxDictionaryBytes = off_t(64) << 20;

using Flag = uint32_t;
using Flags = std::vector<Flag>;

enum class FlagMode { single, longPairs, numbers, utf8 };

// Closes a file descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A regular file of at most `limit` bytes, opened without blocking (a FIFO or a device in its place
// is refused, not waited on) and, with `followLinks` false, without following a link.
int openRegularFile(const QString& path, off_t limit, bool followLinks, off_t& size)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        ::close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

bool readAt(int fd, char* out, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, out, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        out += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// A dictionary file's bytes (links followed: the regional names link to one dictionary); none when it
// is no regular file of at most `limit` bytes or changes size while it is read.
std::optional<std::string> readFile(const QString& path, off_t limit)
{
    off_t size = 0;
    const Descriptor file(openRegularFile(path, limit, true, size));
    if (file.get() < 0)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    char more = 0;
    if (!readAt(file.get(), bytes.data(), bytes.size(), 0) || ::pread(file.get(), &more, 1, size) != 0)
        return std::nullopt;
    return bytes;
}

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

// Appends the flags of `text` to `flags`.
void parseFlags(std::string_view text, FlagMode mode, Flags& flags)
{
    switch (mode) {
    case FlagMode::single:
        for (const char c : text)
            flags.push_back(static_cast<unsigned char>(c));
        break;
    case FlagMode::longPairs:
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            flags.push_back(
                static_cast<Flag>(static_cast<unsigned char>(text[i])) << 8 | static_cast<unsigned char>(text[i + 1]));
        break;
    case FlagMode::numbers: {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(',', start);
            if (end == std::string_view::npos)
                end = text.size();
            flags.push_back(
                static_cast<Flag>(std::strtoul(std::string(text.substr(start, end - start)).c_str(), nullptr, 10)));
            start = end + 1;
        }
        break;
    }
    case FlagMode::utf8:
        for (const char32_t c : decode(text))
            flags.push_back(c);
        break;
    }
}

Flags parseFlags(std::string_view text, FlagMode mode)
{
    Flags flags;
    parseFlags(text, mode, flags);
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

    // Whether the word meets the affix's condition. A word shorter than the condition passes: a form
    // too many is only judged and dropped, a form too few would be a wrong answer.
    bool takenBy(const std::u32string& word) const
    {
        const size_t n = condition.size();
        for (size_t i = 0; i < n && i < word.size(); ++i)
            if (!(prefix ? condition[i].matches(word[i]) : condition[n - 1 - i].matches(word[word.size() - 1 - i])))
                return false;
        return true;
    }

    // The word with this affix, when the word takes it.
    std::optional<std::u32string> apply(const std::u32string& word) const
    {
        if (!takenBy(word) || strip.size() > word.size())
            return std::nullopt;
        if (prefix)
            return word.compare(0, strip.size(), strip) == 0 ? std::optional(add + word.substr(strip.size()))
                                                             : std::nullopt;
        return word.compare(word.size() - strip.size(), strip.size(), strip) == 0
            ? std::optional(word.substr(0, word.size() - strip.size()) + add)
            : std::nullopt;
    }
};

struct AffixRules {
    FlagMode mode = FlagMode::single;
    std::map<Flag, std::vector<Affix>> suffixes;
    std::map<Flag, std::vector<Affix>> prefixes;
    std::vector<std::string> patterns;
    std::vector<std::vector<std::pair<Flag, bool>>> compoundRules; // flag, may be left out
};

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
    // Without it Hunspell reads the files as ISO 8859-1, and would judge the UTF-8 forms otherwise.
    bool utf8 = false;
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
        if (f.size() >= 2 && f[0] == "SET") {
            if (f[1] != "UTF-8")
                return std::nullopt;
            utf8 = true;
        }
    }
    if (!utf8)
        return std::nullopt;
    for (size_t index = 0; index < all.size(); ++index) {
        const auto f = fields(all[index]);
        if (f.empty())
            continue;
        const std::string_view key = f[0];
        // Constant data, not a set built once: a list still being written at exit must not read what the
        // exit destroys.
        static constexpr std::array<std::string_view, 9> refused { "AF", "IGNORE", "COMPLEXPREFIXES", "COMPOUNDFLAG",
            "COMPOUNDBEGIN", "COMPOUNDMIDDLE", "COMPOUNDEND", "COMPOUNDLAST", "CHECKSHARPS" };
        if (std::find(refused.begin(), refused.end(), key) != refused.end())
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

// Calls `root` with each line of a dictionary file that holds a root, the root's word and its flags.
// Calls `line` with each line of the regular file at `path` (at most `limit` bytes), without its
// end, reading it a piece at a time; false when it cannot be read whole.
template <typename Line> bool forEachLine(const QString& path, off_t limit, Line&& line)
{
    // Far longer than any line of a dictionary.
    constexpr size_t longestLine = size_t(64) * 1024;
    off_t size = 0;
    const Descriptor file(openRegularFile(path, limit, true, size));
    if (file.get() < 0)
        return false;
    std::vector<char> buffer(longestLine);
    std::string carried; // a line begun in an earlier piece
    for (off_t offset = 0; offset < size;) {
        ssize_t got = 0;
        do
            got = ::pread(
                file.get(), buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(size - offset)), offset);
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false;
        offset += got;
        const std::string_view piece(buffer.data(), static_cast<size_t>(got));
        for (size_t start = 0;;) {
            const size_t end = piece.find('\n', start);
            if (end == std::string_view::npos) {
                carried.append(piece.substr(start));
                if (carried.size() > longestLine)
                    return false;
                break;
            }
            if (carried.empty()) {
                line(piece.substr(start, end - start));
            } else {
                carried.append(piece.substr(start, end - start));
                line(std::string_view(carried));
                carried.clear();
            }
            start = end + 1;
        }
    }
    if (!carried.empty())
        line(std::string_view(carried));
    char more = 0;
    return ::pread(file.get(), &more, 1, size) == 0; // not one that grew while it was read
}

// Calls `root` with each line of a dictionary file that holds a root, the root's word and its
// flags; false when the file cannot be read whole.
template <typename Root> bool forEachRoot(const QString& path, Root&& root)
{
    std::string unescaped;
    bool first = true; // the count
    return forEachLine(path, maxDictionaryBytes, [&](std::string_view line) {
        if (std::exchange(first, false))
            return;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '\t')
            return;
        // The word runs to an unescaped slash or a blank; the flags from the slash to a blank.
        size_t i = 0;
        while (i < line.size() && line[i] != '/' && line[i] != ' ' && line[i] != '\t' && line[i] != '\\')
            ++i;
        std::string_view word = line.substr(0, i);
        if (i < line.size() && line[i] == '\\') {
            unescaped.assign(word);
            for (; i < line.size(); ++i) {
                const char c = line[i];
                if (c == '\\' && i + 1 < line.size() && line[i + 1] == '/') {
                    unescaped.push_back('/');
                    ++i;
                    continue;
                }
                if (c == '/' || c == ' ' || c == '\t')
                    break;
                unescaped.push_back(c);
            }
            word = unescaped;
        }
        std::string_view flags;
        if (i < line.size() && line[i] == '/') {
            size_t flagsEnd = i + 1;
            while (flagsEnd < line.size() && line[flagsEnd] != ' ' && line[flagsEnd] != '\t')
                ++flagsEnd;
            flags = line.substr(i + 1, flagsEnd - i - 1);
        }
        if (!word.empty())
            root(line, word, flags);
    });
}

bool hasLetter(const std::u32string& word)
{
    return std::any_of(word.begin(), word.end(), [](char32_t c) { return QChar::isLetter(c); });
}

// The flags the compound rules cannot leave out.
std::set<Flag> requiredCompoundFlags(const AffixRules& rules)
{
    std::set<Flag> flags;
    for (const auto& rule : rules.compoundRules)
        for (const auto& [flag, optional] : rule)
            if (!optional)
                flags.insert(flag);
    return flags;
}

// Whether a compound by every rule holds a root without letters (the numbers of "21st"), so that no
// compound is a plain word; `lettered` holds the required flags that a root with letters carries.
bool compoundsNeedNonLetters(const AffixRules& rules, const std::set<Flag>& lettered)
{
    return std::all_of(rules.compoundRules.begin(), rules.compoundRules.end(), [&](const auto& rule) {
        return std::any_of(rule.begin(), rule.end(),
            [&](const std::pair<Flag, bool>& element) { return !element.second && !lettered.contains(element.first); });
    });
}

bool containsPattern(std::string_view word, const std::vector<std::string>& patterns)
{
    return std::any_of(patterns.begin(), patterns.end(),
        [word](const std::string& pattern) { return word.find(pattern) != std::string_view::npos; });
}

void appendU32(QByteArray& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

QByteArray fileStamp(const QByteArray& path)
{
    char* const canonical = ::realpath(path.constData(), nullptr);
    if (!canonical)
        return {};
    const QByteArray name(canonical);
    std::free(canonical);
    struct stat info { };
    if (::stat(name.constData(), &info) != 0)
        return {};
    return name + '\n' + QByteArray::number(static_cast<qint64>(info.st_size)) + ' '
        + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_nsec)) + '\n';
}

// Makes the folder and its missing parents.
bool makeFolders(const QByteArray& folder)
{
    // Each parent, then the folder itself.
    for (qsizetype slash = folder.indexOf('/', 1);; slash = folder.indexOf('/', slash + 1)) {
        const QByteArray part = slash == -1 ? folder : folder.left(slash);
        struct stat info { };
        if (::mkdir(part.constData(), 0755) != 0
            && (errno != EEXIST || ::stat(part.constData(), &info) != 0 || !S_ISDIR(info.st_mode)))
            return false;
        if (slash == -1)
            return true;
    }
}

// Reads a list's bytes in order, once, summing them as it goes: what is checked is what is read.
class ListReader {
public:
    ListReader(int fd, size_t end)
        : m_fd(fd)
        , m_end(end)
        , m_sum(crc32(0, nullptr, 0))
    {
    }

    bool read(char* out, size_t size)
    {
        while (size > 0) {
            if (m_at == m_filled && !fill())
                return false;
            const size_t take = std::min(size, m_filled - m_at);
            std::memcpy(out, m_buffer.data() + m_at, take);
            m_at += take;
            out += take;
            size -= take;
        }
        return true;
    }

    bool readU32(uint32_t& value) { return read(reinterpret_cast<char*>(&value), sizeof value); }

    // The bytes up to the next newline, which is passed over; false beyond `limit` bytes.
    bool readLine(std::string& line, size_t limit)
    {
        line.clear();
        while (true) {
            if (m_at == m_filled && !fill())
                return false;
            const char* const start = m_buffer.data() + m_at;
            const auto* const newline = static_cast<const char*>(std::memchr(start, '\n', m_filled - m_at));
            const size_t take = newline ? static_cast<size_t>(newline - start) : m_filled - m_at;
            if (line.size() + take > limit)
                return false;
            line.append(start, take);
            m_at += take;
            if (newline) {
                ++m_at;
                return true;
            }
        }
    }

    // Whether every byte was read, and summed.
    bool atEnd() const { return m_offset == m_end && m_at == m_filled; }
    uint32_t sum() const { return static_cast<uint32_t>(m_sum); }

private:
    bool fill()
    {
        if (m_offset >= m_end)
            return false;
        const size_t want = std::min(m_buffer.size(), m_end - m_offset);
        ssize_t got = 0;
        do
            got = ::pread(m_fd, m_buffer.data(), want, static_cast<off_t>(m_offset));
        while (got < 0 && errno == EINTR);
        if (got <= 0)
            return false; // cut while it is read
        m_sum = crc32(m_sum, reinterpret_cast<const Bytef*>(m_buffer.data()), static_cast<uInt>(got));
        m_offset += static_cast<size_t>(got);
        m_filled = static_cast<size_t>(got);
        m_at = 0;
        return true;
    }

    int m_fd;
    size_t m_end;
    uLong m_sum;
    size_t m_offset = 0;
    std::vector<char> m_buffer = std::vector<char>(size_t(64) * 1024);
    size_t m_filled = 0;
    size_t m_at = 0;
};

// The plain words of `words` without a pattern, in UTF-8, sorted, with their places.
std::vector<std::pair<std::string, size_t>> answerable(
    const QStringList& words, const std::vector<std::string>& patterns)
{
    std::vector<std::pair<std::string, size_t>> result;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (!isPlain(words[i]))
            continue;
        std::string utf8 = words[i].toStdString();
        if (!containsPattern(utf8, patterns))
            result.emplace_back(std::move(utf8), static_cast<size_t>(i));
    }
    std::sort(result.begin(), result.end());
    return result;
}

} // namespace

QByteArray stamp(const QString& affPath, const QString& dicPath)
{
    // The library that judged the words: another Hunspell may judge them otherwise.
    Dl_info library {};
    if (::dladdr(reinterpret_cast<void*>(&Hunspell_create), &library) == 0 || !library.dli_fname)
        return {};
    const QByteArray aff = fileStamp(QFile::encodeName(affPath));
    const QByteArray dic = fileStamp(QFile::encodeName(dicPath));
    const QByteArray hunspell = fileStamp(QByteArray(library.dli_fname));
    if (aff.isEmpty() || dic.isEmpty() || hunspell.isEmpty())
        return {};
    return aff + dic + hunspell;
}

bool isPlain(QStringView word)
{
    return word.size() <= longestWord && plainCodes(word.toUcs4());
}

std::optional<Contents> expand(const QString& affPath, const QString& dicPath, const std::function<Judge()>& makeJudge,
    int threads, const std::atomic<bool>* stop)
{
    const std::optional<std::string> affText = readFile(affPath, maxAffixBytes);
    if (!affText)
        return std::nullopt;
    std::optional<AffixRules> rules = parseAffixes(*affText);
    if (!rules)
        return std::nullopt;
    struct Root {
        std::u32string word;
        Flags flags;
    };
    std::vector<Root> roots;
    const std::set<Flag> compoundFlags = requiredCompoundFlags(*rules);
    std::set<Flag> lettered;
    const bool read = forEachRoot(dicPath, [&](std::string_view, std::string_view word, std::string_view flagText) {
        Root root { decode(word), parseFlags(flagText, rules->mode) };
        for (const Flag flag : root.flags)
            if (compoundFlags.contains(flag) && hasLetter(root.word))
                lettered.insert(flag);
        roots.push_back(std::move(root));
    });
    if (!read || !compoundsNeedNonLetters(*rules, lettered))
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
                        grown.suffixes.insert(
                            grown.suffixes.end(), affix.continuation.begin(), affix.continuation.end());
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
                        pending.push_back({ std::move(*next), form.inner, affix.continuation, form.suffixes,
                            form.suffixCount, true });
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

QByteArray encode(const QByteArray& stamp, const Contents& contents)
{
    QByteArray out(magic, sizeof magic);
    appendU32(out, static_cast<uint32_t>(stamp.size()));
    out += stamp;
    appendU32(out, static_cast<uint32_t>(contents.patterns.size()));
    for (const std::string& pattern : contents.patterns) {
        appendU32(out, static_cast<uint32_t>(pattern.size()));
        out.append(pattern.data(), static_cast<qsizetype>(pattern.size()));
    }
    appendU32(out, static_cast<uint32_t>(contents.words.size()));
    for (const std::string& word : contents.words) {
        out.append(word.data(), static_cast<qsizetype>(word.size()));
        out.append('\n');
    }
    appendU32(out,
        static_cast<uint32_t>(crc32(
            crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(out.constData()), static_cast<uInt>(out.size()))));
    return out;
}

bool write(const QString& path, const QByteArray& bytes)
{
    const QByteArray file = QFile::encodeName(path);
    const qsizetype slash = file.lastIndexOf('/');
    if (slash <= 0 || !makeFolders(file.left(slash)))
        return false;
    QByteArray temporary = file + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = true;
    for (qsizetype done = 0; written && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        done += put > 0 ? put : 0;
    }
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.constData(), file.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

std::optional<Answers> answer(const QString& path, const QByteArray& stamp, const QStringList& words)
{
    if (stamp.isEmpty())
        return std::nullopt;
    off_t size = 0;
    // The list is the application's own file: a link in its place is no list.
    const Descriptor file(openRegularFile(path, maxListBytes, false, size));
    if (file.get() < 0 || size < static_cast<off_t>(sizeof magic + 16))
        return std::nullopt;
    const auto fileSize = static_cast<size_t>(size);
    // Every length is checked against the file's size before it is followed.
    ListReader reader(file.get(), fileSize - 4);
    char header[sizeof magic];
    uint32_t length = 0;
    if (!reader.read(header, sizeof header) || std::memcmp(header, magic, sizeof magic) != 0 || !reader.readU32(length)
        || length != static_cast<uint32_t>(stamp.size()))
        return std::nullopt;
    QByteArray stored(length, Qt::Uninitialized);
    uint32_t patternCount = 0;
    if (!reader.read(stored.data(), length) || stored != stamp || !reader.readU32(patternCount)
        || patternCount > fileSize)
        return std::nullopt;
    std::vector<std::string> patterns;
    for (uint32_t i = 0; i < patternCount; ++i) {
        if (!reader.readU32(length) || length > longestWord)
            return std::nullopt;
        std::string pattern(length, '\0');
        if (!reader.read(pattern.data(), length))
            return std::nullopt;
        patterns.push_back(std::move(pattern));
    }
    uint32_t count = 0;
    if (!reader.readU32(count) || count > fileSize)
        return std::nullopt;

    // The words asked and the list, both sorted, are walked together once.
    Answers answers;
    answers.known.resize(static_cast<size_t>(words.size()));
    answers.any = std::none_of(patterns.begin(), patterns.end(), [](const std::string& p) { return p.empty(); });
    const auto asked = answerable(words, patterns);
    size_t next = 0;
    std::string word;
    std::string previous;
    for (uint32_t i = 0; i < count; ++i) {
        if (!reader.readLine(word, longestWord) || word.empty() || (i > 0 && previous >= word))
            return std::nullopt;
        for (; next < asked.size() && asked[next].first <= word; ++next)
            answers.known[asked[next].second] = asked[next].first == word;
        previous.swap(word);
    }
    for (; next < asked.size(); ++next)
        answers.known[asked[next].second] = false;
    uint32_t sum = 0;
    if (!reader.atEnd() || !readAt(file.get(), reinterpret_cast<char*>(&sum), sizeof sum, size - 4)
        || sum != reader.sum())
        return std::nullopt;
    return answers;
}

bool followsAffixes(const QString& affPath)
{
    const std::optional<std::string> affText = readFile(affPath, maxAffixBytes);
    return affText && parseAffixes(*affText);
}

std::optional<Roots> rootsOf(const QString& affPath, const QString& dicPath, const QStringList& words)
{
    const std::optional<std::string> affText = readFile(affPath, maxAffixBytes);
    if (!affText)
        return std::nullopt;
    const std::optional<AffixRules> rules = parseAffixes(*affText);
    if (!rules)
        return std::nullopt;

    // The affixes by what they add, and the flags that affixes pass on: a suffix is taken after
    // another only on such a flag.
    struct Taken {
        const Affix* affix;
        bool passedOn;
    };
    std::set<Flag> passedOn;
    for (const auto* table : { &rules->suffixes, &rules->prefixes })
        for (const auto& [flag, affixes] : *table)
            for (const Affix& affix : affixes)
                passedOn.insert(affix.continuation.begin(), affix.continuation.end());
    // Keyed by views of the rules' own strings, to look up views of the forms without copies.
    std::unordered_map<std::u32string_view, std::vector<Taken>> suffixes;
    std::unordered_map<std::u32string_view, std::vector<Taken>> prefixes;
    size_t longestAdd = 0;
    for (const auto& [flag, affixes] : rules->suffixes)
        for (const Affix& affix : affixes) {
            suffixes[affix.add].push_back({ &affix, passedOn.contains(flag) });
            longestAdd = std::max(longestAdd, affix.add.size());
        }
    for (const auto& [flag, affixes] : rules->prefixes)
        for (const Affix& affix : affixes) {
            prefixes[affix.add].push_back({ &affix, passedOn.contains(flag) });
            longestAdd = std::max(longestAdd, affix.add.size());
        }

    // Each word's roots, affixes taken off as expand() puts them on: up to two suffixes, the outer one
    // on a flag passed on, and one prefix, in either order. A root is one when the affix's condition
    // holds for it; a root found here that cannot form the word only costs a line.
    Roots roots;
    roots.answered.resize(static_cast<size_t>(words.size()));
    std::unordered_set<std::string> candidates;
    struct Form {
        std::u32string word;
        int suffixes = 0;
        bool outerPassedOn = false;
        bool prefixed = false;
    };
    std::vector<Form> pending;
    for (const auto& [utf8, index] : answerable(words, rules->patterns)) {
        roots.answered[index] = true;
        pending.push_back({ decode(utf8) });
        while (!pending.empty()) {
            const Form form = std::move(pending.back());
            pending.pop_back();
            candidates.insert(encodeUtf8(form.word));
            const std::u32string_view word = form.word;
            const size_t length = word.size();
            for (size_t added = 0; added <= std::min(length, longestAdd); ++added) {
                if (form.suffixes < 2 && (form.suffixes == 0 || form.outerPassedOn))
                    if (const auto found = suffixes.find(word.substr(length - added)); found != suffixes.end())
                        for (const Taken& taken : found->second) {
                            std::u32string root = form.word.substr(0, length - added) + taken.affix->strip;
                            if (!root.empty() && taken.affix->takenBy(root))
                                pending.push_back({ std::move(root), form.suffixes + 1,
                                    form.suffixes == 0 ? taken.passedOn : form.outerPassedOn, form.prefixed });
                        }
                if (!form.prefixed)
                    if (const auto found = prefixes.find(word.substr(0, added)); found != prefixes.end())
                        for (const Taken& taken : found->second) {
                            std::u32string root = taken.affix->strip + form.word.substr(added);
                            if (!root.empty() && taken.affix->takenBy(root))
                                pending.push_back({ std::move(root), form.suffixes, form.outerPassedOn, true });
                        }
            }
        }
    }

    const std::set<Flag> compoundFlags = requiredCompoundFlags(*rules);
    std::set<Flag> lettered;
    QByteArray lines;
    qsizetype count = 0;
    // Looked up as they are in the file, without a copy.
    const std::unordered_set<std::string_view> wanted(candidates.begin(), candidates.end());
    Flags flags;
    const bool read
        = forEachRoot(dicPath, [&](std::string_view line, std::string_view word, std::string_view flagText) {
              if (!compoundFlags.empty() && !flagText.empty()) {
                  flags.clear();
                  parseFlags(flagText, rules->mode, flags);
                  for (const Flag flag : flags)
                      if (compoundFlags.contains(flag) && !lettered.contains(flag) && hasLetter(decode(word)))
                          lettered.insert(flag);
              }
              if (wanted.contains(word)) {
                  lines.append(line.data(), static_cast<qsizetype>(line.size()));
                  lines.append('\n');
                  ++count;
              }
          });
    if (!read || !compoundsNeedNonLetters(*rules, lettered))
        return std::nullopt;
    roots.dictionary = QByteArray::number(std::max<qsizetype>(count, 1)) + '\n' + lines;
    return roots;
}

} // namespace lectoria::DictionaryWordList
