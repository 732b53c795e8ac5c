#pragma once

#include "documents/TextAttributes.h"
#include "documents/TextRange.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace lectoria {

// An immutable UTF-16 string whose characters carry attribute sets, stored as runs: every
// character belongs to exactly one run, and neighbouring runs never hold equal sets. Share it
// between threads as `std::shared_ptr<const AttributedText>`; make and edit one with
// AttributedTextBuilder.
class AttributedText {
public:
    struct Run {
        qsizetype start = 0;
        SharedTextAttributes attributes;
    };

    AttributedText() = default;
    explicit AttributedText(QString string, const TextAttributes& attributes = {});
    AttributedText(QString string, SharedTextAttributes attributes);

    const QString& string() const { return m_string; }
    qsizetype length() const { return m_string.size(); }
    bool isEmpty() const { return m_string.isEmpty(); }

    // The attributes of the character at `offset` (0 <= offset < length()); `effectiveRange`
    // receives the whole run of equal attributes around it.
    const TextAttributes& attributesAt(qsizetype offset, TextRange* effectiveRange = nullptr) const;
    const SharedTextAttributes& sharedAttributesAt(qsizetype offset, TextRange* effectiveRange = nullptr) const;

    // One attribute (`projection` picks it from a set) at `offset`; `longestEffectiveRange`
    // receives the longest range around it where that attribute is equal.
    template <typename Projection>
    auto attributeAt(qsizetype offset, Projection projection, TextRange* longestEffectiveRange = nullptr) const
    {
        TextRange run;
        auto value = projection(attributesAt(offset, &run));
        if (longestEffectiveRange) {
            qsizetype first = runIndexAt(offset);
            qsizetype last = first;
            while (first > 0 && projection(*m_runs[first - 1].attributes) == value)
                --first;
            while (last + 1 < m_runs.size() && projection(*m_runs[last + 1].attributes) == value)
                ++last;
            *longestEffectiveRange = { m_runs[first].start, runEnd(last) - m_runs[first].start };
        }
        return value;
    }

    // Calls `body` for every run that overlaps `range`, in order, with the run clipped to `range`.
    void enumerateRuns(TextRange range, const std::function<void(TextRange, const TextAttributes&)>& body) const;

    // Calls `body(value, range)` for every stretch of `range` over which one attribute is equal.
    template <typename Projection, typename Body>
    void enumerateAttribute(TextRange range, Projection projection, Body body) const
    {
        bool open = false;
        TextRange current;
        decltype(projection(TextAttributes())) value {};
        enumerateRuns(range, [&](TextRange run, const TextAttributes& attributes) {
            auto next = projection(attributes);
            if (open && next == value) {
                current.length += run.length;
                return;
            }
            if (open)
                body(value, current);
            value = std::move(next);
            current = run;
            open = true;
        });
        if (open)
            body(value, current);
    }

    AttributedText substring(TextRange range) const;

    const QList<Run>& runs() const { return m_runs; }
    TextRange runRange(qsizetype runIndex) const
    {
        return { m_runs[runIndex].start, runEnd(runIndex) - m_runs[runIndex].start };
    }

    // Equal strings whose characters carry equal attributes.
    bool operator==(const AttributedText& other) const;

    static const SharedTextAttributes& defaultAttributes();

private:
    friend class AttributedTextBuilder;

    qsizetype runIndexAt(qsizetype offset) const;
    qsizetype runEnd(qsizetype runIndex) const
    {
        return runIndex + 1 < m_runs.size() ? m_runs[runIndex + 1].start : m_string.size();
    }

    QString m_string;
    QList<Run> m_runs;
};

using SharedAttributedText = std::shared_ptr<const AttributedText>;

} // namespace lectoria
