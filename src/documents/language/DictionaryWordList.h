#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lectoria {

// A Hunspell dictionary's answer to the one question the line-end hyphens ask ("is this lower-case
// word a word of the language"), kept as a sorted list of every such word the dictionary accepts, in
// a file that is mapped rather than parsed: opening it takes a millisecond where loading the
// dictionary takes a good tenth of a second and ten megabytes. Words the list cannot answer for
// (capitals, digits, punctuation, the dictionary's input conversions and break points) are left to
// Hunspell.
class DictionaryWordList {
public:
    ~DictionaryWordList();
    DictionaryWordList(const DictionaryWordList&) = delete;
    DictionaryWordList& operator=(const DictionaryWordList&) = delete;

    // What the list was made from: the canonical paths, sizes and modification times of the two
    // dictionary files and of the Hunspell library that judged the words. Empty when a file is missing.
    static QByteArray stamp(const QString& affPath, const QString& dicPath);

    // Every plain word the dictionary accepts, asking a judge (Hunspell's own check) about each word
    // its affixes can form, on `threads` threads with a judge made for each; with the patterns of the
    // words to leave to Hunspell. None for a dictionary
    // whose rules can form words this does not follow (compounds, alias flags, ignored characters,
    // legacy encodings) or too many of them: those keep the full dictionary.
    struct Contents {
        std::vector<std::string> words; // UTF-8, sorted, unique
        std::vector<std::string> patterns; // UTF-8 substrings that send a word to Hunspell
    };
    // Setting `stop` ends it early, with none.
    using Judge = std::function<bool(const std::string&)>;
    static std::optional<Contents> expand(const QString& affPath, const QString& dicPath,
        const std::function<Judge()>& makeJudge, int threads, const std::atomic<bool>* stop = nullptr);

    // The file's bytes for `contents` made under `stamp`.
    static QByteArray encode(const QByteArray& stamp, const Contents& contents);

    // The list in `path`, when it is whole and was made under `stamp`; else none (a missing, stale,
    // cut or damaged file is never read further).
    static std::unique_ptr<DictionaryWordList> open(const QString& path, const QByteArray& stamp);

    // Whether the dictionary accepts `word`, when the list can tell; none when Hunspell has to.
    std::optional<bool> contains(const QString& word) const;
    // False for the list that stands for a dictionary it cannot follow, so that it is not expanded
    // again on every start: Hunspell answers everything.
    bool answersAny() const;
    static Contents noAnswers() { return { {}, { std::string() } }; }

    // Whether `word` is one the list answers for, the patterns aside: letters and marks, no capitals,
    // shorter than Hunspell's longest word.
    static bool isPlain(QStringView word);

private:
    DictionaryWordList() = default;

    const char* m_map = nullptr;
    size_t m_size = 0;
    const uint32_t* m_offsets = nullptr; // m_count + 1 offsets into m_text
    uint32_t m_count = 0;
    const char* m_text = nullptr;
    std::vector<std::string> m_patterns;
};

} // namespace lectoria
