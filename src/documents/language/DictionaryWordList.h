#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lectoria {

// A Hunspell dictionary's answer to the one question the line-end hyphens ask ("is this lower-case
// word a word of the language"), kept as a sorted list of every such word the dictionary accepts, in
// a file read in one pass for the words of an import: that takes milliseconds where loading the
// dictionary takes a good tenth of a second and ten megabytes. Words the list cannot answer for
// (capitals, digits, punctuation, the dictionary's input conversions and break points) are left to
// Hunspell.
//
// Everything here, the list's writing included, uses the system's calls and the heap alone: a list
// still being written when the application ends must not touch what the exit destroys.
namespace DictionaryWordList {

// What a list is made from: the canonical paths, sizes and modification times of the two dictionary
// files and of the Hunspell library that judged the words. Empty when a file is missing.
QByteArray stamp(const QString& affPath, const QString& dicPath);

// Every plain word the dictionary accepts, asking a judge (Hunspell's own check) about each word its
// affixes can form, on `threads` threads with a judge made for each; with the patterns of the words
// to leave to Hunspell. None for a dictionary whose rules can form words this does not follow
// (compounds, alias flags, ignored characters, legacy encodings) or too many of them: those keep the
// full dictionary.
struct Contents {
    std::vector<std::string> words; // UTF-8, sorted, unique
    std::vector<std::string> patterns; // UTF-8 substrings that send a word to Hunspell
};
// Setting `stop` ends it early, with none.
using Judge = std::function<bool(const std::string&)>;
std::optional<Contents> expand(const QString& affPath, const QString& dicPath, const std::function<Judge()>& makeJudge,
    int threads, const std::atomic<bool>* stop = nullptr);
// The list that stands for a dictionary it cannot follow, so that it is not expanded again on every
// start: Hunspell answers everything.
inline Contents noAnswers()
{
    return { {}, { std::string() } };
}

// The file's bytes for `contents` made under `stamp`.
QByteArray encode(const QByteArray& stamp, const Contents& contents);

// Writes `bytes` to `path` in one step (readers see the old file or the new one), making its folder.
bool write(const QString& path, const QByteArray& bytes);

// What a list tells of some words: for each word asked, in order, whether the dictionary accepts
// it, or none where Hunspell has to tell.
struct Answers {
    std::vector<std::optional<bool>> known;
    bool any = false; // false for the list of a dictionary it cannot follow
};

// The list in `path` answering `words`, when it is a regular file that is whole and was made under
// `stamp`; else none. It is read in one pass and not kept: a list changed, cut or replaced later
// changes nothing, and one that is not a small regular file is refused before it is read.
std::optional<Answers> answer(const QString& path, const QByteArray& stamp, const QStringList& words);

// For a dictionary without a list that answers (not written yet, or too many forms for one): the
// lines of the roots that can form `words`, as a dictionary of their own. Hunspell loaded with it
// and the dictionary's affix file answers the words marked in `answered` as the whole dictionary
// does, at a fraction of the load. None for a dictionary whose rules this does not follow.
struct Roots {
    QByteArray dictionary;
    std::vector<bool> answered; // for each word asked, in order
};
std::optional<Roots> rootsOf(const QString& affPath, const QString& dicPath, const QStringList& words);

// Whether the rules of the affix file are ones expand() and rootsOf() follow (compounds aside).
bool followsAffixes(const QString& affPath);

// Whether `word` is one a list answers for, the patterns aside: letters and marks, no capitals,
// shorter than Hunspell's longest word.
bool isPlain(QStringView word);

} // namespace DictionaryWordList

} // namespace lectoria
