/*
 * Looks up, walks, cuts and compares a string whose attributes are stored as runs sorted by start.
 * Lookups by offset go through runIndexAt, a binary search, and a run's end is the next run's
 * start or the end of the string. An empty string has no runs, so callers must rule out an empty
 * range before they look up an offset.
 */
#include "documents/AttributedText.h"

#include <algorithm>

namespace lectoria {

AttributedText::AttributedText(QString string, const TextAttributes& attributes)
    : AttributedText(std::move(string), std::make_shared<const TextAttributes>(attributes))
{
}

AttributedText::AttributedText(QString string, SharedTextAttributes attributes)
    : m_string(std::move(string))
{
    // An empty string gets no run, since a run must cover at least one character. A null set is
    // replaced by the shared empty one, because attributesAt dereferences the pointer without a
    // test.
    if (!m_string.isEmpty())
        m_runs.append(Run { 0, attributes ? std::move(attributes) : defaultAttributes() });
}

const SharedTextAttributes& AttributedText::defaultAttributes()
{
    static const SharedTextAttributes empty = std::make_shared<const TextAttributes>();
    return empty;
}

qsizetype AttributedText::runIndexAt(qsizetype offset) const
{
    Q_ASSERT(offset >= 0 && offset < m_string.size());
    // Finds the first run that starts after the offset; the one before it holds the character.
    // With runs at 0, 5 and 9, offset 6 stops at index 2 and gives 1. The first run starts at 0,
    // so the result is not negative.
    const auto after = std::upper_bound(
        m_runs.cbegin(), m_runs.cend(), offset, [](qsizetype value, const Run& run) { return value < run.start; });
    return (after - m_runs.cbegin()) - 1;
}

const SharedTextAttributes& AttributedText::sharedAttributesAt(qsizetype offset, TextRange* effectiveRange) const
{
    const qsizetype index = runIndexAt(offset);
    if (effectiveRange)
        *effectiveRange = runRange(index);
    return m_runs[index].attributes;
}

const TextAttributes& AttributedText::attributesAt(qsizetype offset, TextRange* effectiveRange) const
{
    return *sharedAttributesAt(offset, effectiveRange);
}

void AttributedText::enumerateRuns(
    TextRange range, const std::function<void(TextRange, const TextAttributes&)>& body) const
{
    // The range is cut to the string, and an empty remainder returns before runIndexAt, which
    // asserts that its offset lies inside the string.
    const qsizetype start = std::max<qsizetype>(range.location, 0);
    const qsizetype end = std::min(range.end(), m_string.size());
    if (start >= end)
        return;
    for (qsizetype index = runIndexAt(start); index < m_runs.size() && m_runs[index].start < end; ++index) {
        const qsizetype runStart = std::max(m_runs[index].start, start);
        const qsizetype runStop = std::min(runEnd(index), end);
        body({ runStart, runStop - runStart }, *m_runs[index].attributes);
    }
}

AttributedText AttributedText::substring(TextRange range) const
{
    // The runs clipped to the range: neighbours stay unequal, as they are here.
    AttributedText part;
    enumerateRuns(range, [&](TextRange run, const TextAttributes&) {
        // The run goes in before the string grows, so the length so far is its start in the new
        // text. The attribute set is shared with this text, not copied.
        part.m_runs.append({ part.m_string.size(), sharedAttributesAt(run.location) });
        part.m_string.append(QStringView(m_string).sliced(run.location, run.length));
    });
    return part;
}

bool AttributedText::operator==(const AttributedText& other) const
{
    if (m_string != other.m_string || m_runs.size() != other.m_runs.size())
        return false;
    // Comparing run by run is enough because neighbouring runs are unequal: equal texts therefore
    // split at the same offsets.
    for (qsizetype index = 0; index < m_runs.size(); ++index) {
        if (m_runs[index].start != other.m_runs[index].start
            || !sameAttributes(m_runs[index].attributes, other.m_runs[index].attributes))
            return false;
    }
    return true;
}

} // namespace lectoria
