/*
 * Edits the runs and the string of an AttributedText together, keeping runs sorted, non-empty and
 * unequal to their neighbours. Appending extends the last run or adds one. Edits in the middle
 * first cut runs at the range's edges with splitAt, then change whole runs, and finally call
 * mergeRuns to join neighbours that have become equal. Between those steps the runs may break the
 * rule, so each edit has to finish with the merge.
 */
#include "documents/AttributedTextBuilder.h"

#include <algorithm>

namespace lectoria {

AttributedTextBuilder::AttributedTextBuilder(AttributedText text)
    : m_text(std::move(text))
{
}

// Must run before the new characters are added, because the callers pass the string's current
// length as the start. When the last run has equal attributes nothing is added: that run reaches
// to the end of the string and grows with it.
void AttributedTextBuilder::appendRun(qsizetype start, const SharedTextAttributes& attributes)
{
    auto& runs = m_text.m_runs;
    if (runs.isEmpty() || !sameAttributes(runs.last().attributes, attributes))
        runs.append({ start, attributes ? attributes : AttributedText::defaultAttributes() });
}

void AttributedTextBuilder::append(QStringView text, const TextAttributes& attributes)
{
    // The test comes first so that an empty piece does not cost an allocated attribute set.
    if (!text.isEmpty())
        append(text, std::make_shared<const TextAttributes>(attributes));
}

void AttributedTextBuilder::append(QStringView text, SharedTextAttributes attributes)
{
    if (text.isEmpty())
        return;
    appendRun(m_text.m_string.size(), attributes);
    m_text.m_string.append(text);
}

void AttributedTextBuilder::append(const AttributedText& text)
{
    append(text, { 0, text.length() });
}

void AttributedTextBuilder::append(const AttributedText& text, TextRange range)
{
    const QString& source = text.string();
    text.enumerateRuns(range, [&](TextRange run, const TextAttributes&) {
        appendRun(m_text.m_string.size(), text.sharedAttributesAt(run.location));
        m_text.m_string.append(QStringView(source).sliced(run.location, run.length));
    });
}

// Makes sure a run starts at the offset and returns its index. With runs at 0 and 10, offset 4
// inserts a run at 4 and returns 1, while offset 10 inserts nothing and returns 1. At or past the
// end it returns the number of runs, which serves as an exclusive upper bound.
qsizetype AttributedTextBuilder::splitAt(qsizetype offset)
{
    auto& runs = m_text.m_runs;
    if (offset >= m_text.length())
        return runs.size();
    const qsizetype index = m_text.runIndexAt(offset);
    if (runs[index].start == offset)
        return index;
    runs.insert(index + 1, { offset, runs[index].attributes });
    return index + 1;
}

// Drops each run in from..to that equals the last run kept before it, moving the others down in
// place. For sets A, A, B with from 1 and to 2, run 1 is dropped, B moves to index 1 and one slot
// is removed. Starts need no change, since the kept run now reaches to the next start.
void AttributedTextBuilder::mergeRuns(qsizetype from, qsizetype to)
{
    auto& runs = m_text.m_runs;
    // Run 0 has no left neighbour to compare with.
    from = std::max<qsizetype>(from, 1);
    to = std::min(to, runs.size() - 1);
    if (from > to)
        return;
    qsizetype write = from;
    for (qsizetype read = from; read <= to; ++read) {
        if (sameAttributes(runs[write - 1].attributes, runs[read].attributes))
            continue;
        runs[write++] = runs[read];
    }
    runs.remove(write, to + 1 - write);
}

void AttributedTextBuilder::replace(TextRange range, QStringView text)
{
    QString& string = m_text.m_string;
    range.location = std::clamp<qsizetype>(range.location, 0, string.size());
    range.length = std::clamp<qsizetype>(range.length, 0, string.size() - range.location);

    // Chosen before any run is cut or removed, and held by its own shared pointer, so the set
    // outlives the runs it came from.
    SharedTextAttributes attributes = AttributedText::defaultAttributes();
    if (range.length > 0)
        attributes = m_text.sharedAttributesAt(range.location);
    else if (range.location > 0)
        attributes = m_text.sharedAttributesAt(range.location - 1);
    else if (!string.isEmpty())
        attributes = m_text.sharedAttributesAt(0);

    auto& runs = m_text.m_runs;
    // The left edge is cut first: a cut at the right edge inserts behind it and leaves this index
    // valid, whereas the other order could make the right index stale. An empty range gives the
    // same index twice, so no run is removed.
    const qsizetype first = splitAt(range.location);
    const qsizetype last = splitAt(range.end());
    runs.remove(first, last - first);
    // Replacing 5 characters by 2 gives -3, and the runs behind the range move left by 3.
    const qsizetype delta = text.size() - range.length;
    for (qsizetype index = first; index < runs.size(); ++index)
        runs[index].start += delta;
    if (!text.isEmpty())
        runs.insert(first, { range.location, attributes });
    // The string changes after the cuts, because splitAt measures offsets against the old length.
    string.replace(range.location, range.length, text.toString());
    // Two comparisons cover both edges of the inserted run. After a plain deletion the first one
    // joins the runs that now meet.
    mergeRuns(first, first + 1);
}

void AttributedTextBuilder::modifyAttributes(TextRange range, const std::function<void(TextAttributes&)>& change)
{
    const qsizetype start = std::max<qsizetype>(range.location, 0);
    const qsizetype end = std::min(range.end(), m_text.length());
    if (start >= end)
        return;
    auto& runs = m_text.m_runs;
    const qsizetype first = splitAt(start);
    const qsizetype last = splitAt(end);
    SharedTextAttributes previousOld;
    SharedTextAttributes previousNew;
    for (qsizetype index = first; index < last; ++index) {
        // The changed set is reused while the pointer stays the same, so the callback is not
        // called again for it.
        if (runs[index].attributes != previousOld) {
            previousOld = runs[index].attributes;
            // Sets are const and may be shared with other texts, so the change is made on a copy.
            TextAttributes copy = *previousOld;
            change(copy);
            previousNew = std::make_shared<const TextAttributes>(std::move(copy));
        }
        runs[index].attributes = previousNew;
    }
    // The index last is included because the run just behind the range may now equal the last
    // changed one.
    mergeRuns(first, last);
}

} // namespace lectoria
