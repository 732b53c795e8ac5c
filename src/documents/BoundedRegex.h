#pragma once

#include <QString>

#include <optional>

struct URegularExpression;

namespace lectoria {

// An ICU regular expression whose every search runs under a time limit that grows with the
// text, so that hostile document bytes cannot make a pattern backtrack for ever. Not shared
// between threads: make one where it is used.
class BoundedRegex {
public:
    struct Match {
        qsizetype start = -1;
        qsizetype end = -1;
    };

    // The pattern is a constant of the caller; an invalid one is a programming error.
    explicit BoundedRegex(const QString& pattern, bool caseInsensitive = true);
    BoundedRegex(const BoundedRegex&) = delete;
    BoundedRegex& operator=(const BoundedRegex&) = delete;
    ~BoundedRegex();

    // Every match replaced ("$n" stands for group n); none when the time limit was reached.
    std::optional<QString> replaceAll(const QString& text, const QString& replacement) const;

    // The first match, an empty optional inside when there is none; none when the time limit was reached.
    std::optional<std::optional<Match>> find(const QString& text) const;

private:
    void prepare(const QString& text) const;

    URegularExpression* m_regex = nullptr;
};

} // namespace lectoria
