#include "documents/MarkupNesting.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace lectoria {

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isVoid(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("basefont"),
        QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("embed"), QStringLiteral("frame"),
        QStringLiteral("hr"), QStringLiteral("img"), QStringLiteral("input"), QStringLiteral("isindex"),
        QStringLiteral("keygen"), QStringLiteral("link"), QStringLiteral("meta"), QStringLiteral("param"),
        QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr") };
    return names.contains(name);
}

// Elements whose content a browser takes as text up to their own end tag. Qt's importer reads tags
// inside them as elements all the same, so only one beyond the depth is treated as a whole: it goes
// with its content, which would otherwise become text.
bool isRawText(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("title"),
        QStringLiteral("textarea"), QStringLiteral("xmp") };
    return names.contains(name);
}

// Start tags that end an open p.
bool closesParagraph(const QString& name)
{
    static const QSet<QString> names { QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"),
        QStringLiteral("blockquote"), QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("fieldset"),
        QStringLiteral("footer"), QStringLiteral("form"), QStringLiteral("h1"), QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"), QStringLiteral("h6"),
        QStringLiteral("header"), QStringLiteral("hr"), QStringLiteral("main"), QStringLiteral("nav"),
        QStringLiteral("ol"), QStringLiteral("p"), QStringLiteral("pre"), QStringLiteral("section"),
        QStringLiteral("table"), QStringLiteral("ul") };
    return names.contains(name);
}

// Whether a start tag `name` implies the end of the open element `open`.
bool impliesEnd(const QString& name, const QString& open)
{
    if (open == u"p")
        return closesParagraph(name);
    if (open == u"li")
        return name == u"li";
    if (open == u"dt" || open == u"dd")
        return name == u"dt" || name == u"dd";
    if (open == u"td" || open == u"th")
        return name == u"td" || name == u"th" || name == u"tr";
    if (open == u"tr")
        return name == u"tr";
    if (open == u"option")
        return name == u"option" || name == u"optgroup";
    return false;
}

bool isList(const QString& name)
{
    return name == u"ul" || name == u"ol";
}

bool isCell(const QString& name)
{
    return name == u"td" || name == u"th";
}

// The cells Qt's importer makes for a table whose grid has `cells` places although only `tags` rows
// and cells were written: a grid at most some times larger than what was written, or small anyway.
bool gridFits(qint64 cells, qint64 tags)
{
    return cells <= 10'000 + 4 * tags;
}

// A table's grid as Qt's importer makes it: every row as wide as the widest, a row's width the spans
// of its own cells and of the cells above it that reach into it.
class TableGrid {
public:
    explicit TableGrid(qsizetype start)
        : m_start(start)
    {
    }

    qsizetype start() const { return m_start; }

    void beginRow()
    {
        endRow();
        m_inRow = true;
        ++m_tags;
        ++m_rows;
        m_occupied -= m_endingSpans.take(m_rows - 1);
        m_rowWidth = m_occupied;
    }

    void addCell(qint64 columnSpan, qint64 rowSpan)
    {
        if (!m_inRow) {
            beginRow();
            --m_tags; // a row Qt opens by itself, not one the markup wrote
        }
        ++m_tags;
        m_rowWidth += columnSpan;
        if (rowSpan > 1) {
            m_occupied += columnSpan;
            m_endingSpans[m_rows - 1 + rowSpan] += columnSpan;
        }
    }

    // The places of the grid Qt makes, saturating far above any limit.
    qint64 places()
    {
        endRow();
        return std::min<qint64>(m_rows, qint64(1) << 40) * std::min<qint64>(m_width, qint64(1) << 20);
    }

    bool fits()
    {
        endRow();
        // Saturates long before overflow: both factors stay below 2^40.
        return gridFits(std::min<qint64>(m_rows, qint64(1) << 40) * std::min<qint64>(m_width, qint64(1) << 20), m_tags);
    }

private:
    void endRow()
    {
        m_width = std::max(m_width, m_rowWidth);
        m_inRow = false;
    }

    qsizetype m_start;
    qint64 m_rows = 0;
    qint64 m_tags = 0;
    qint64 m_width = 0;
    qint64 m_rowWidth = 0;
    qint64 m_occupied = 0; // columns of the current row taken by cells of earlier rows
    QHash<qint64, qint64> m_endingSpans; // columns freed at the start of a row
    bool m_inRow = false;
};

// How Flattener treats the markup beyond nesting.
struct Bounds {
    int maximumDepth = maximumMarkupDepth;
    qsizetype maximumListItems = 0; // none when 0
    bool measureTables = false; // find the tables whose grids do not fit
    const QSet<qsizetype>* tablesToFlatten = nullptr; // start offsets of tables read as text
};

class Flattener {
public:
    Flattener(const QString& markup, Bounds bounds, qsizetype* elementCount, qint64* attributeCount = nullptr)
        : m_markup(markup)
        , m_bounds(bounds)
        , m_maximumDepth(std::max(0, bounds.maximumDepth))
        , m_elementCount(elementCount)
        , m_attributeCount(attributeCount)
    {
    }

    QString run()
    {
        const qsizetype size = m_markup.size();
        qsizetype at = 0;
        while ((at = m_markup.indexOf(u'<', at)) >= 0 && at + 1 < size) {
            const QStringView rest = QStringView(m_markup).sliced(at);
            if (rest.startsWith(u"<!--"))
                at = after(u"-->", at + 4);
            else if (rest.startsWith(u"<![CDATA["))
                at = after(u"]]>", at + 9);
            else if (rest[1] == u'!' || rest[1] == u'?')
                at = after(u">", at + 2);
            else if (rest[1] == u'/' && rest.size() > 2 && isNameStart(rest[2]))
                at = endTag(at);
            else if (isNameStart(rest[1]))
                at = startTag(at);
            else
                ++at;
        }
        while (!m_kept.empty()) {
            closed(m_kept.back());
            m_kept.pop_back();
        }
        if (m_elementCount)
            *m_elementCount = m_elements;
        if (m_attributeCount)
            *m_attributeCount = m_attributes;
        if (!m_changed)
            return m_markup;
        m_result.append(QStringView(m_markup).sliced(m_copied));
        return m_result;
    }

    // After a run with measureTables: the tables whose grids do not fit.
    const QSet<qsizetype>& oversizedTables() const { return m_oversizedTables; }
    // After a run with measureTables: the places of the grids of the tables that fit.
    qint64 tableCells() const { return m_tableCells; }

private:
    struct Open {
        QString name;
        qsizetype tagStart = 0;
        qsizetype tagEnd = 0;
        qsizetype items = 0; // of a list: its items so far
    };

    // The offset after the next `end` from `from`, the end of the markup when there is none.
    qsizetype after(QStringView end, qsizetype from) const
    {
        const qsizetype found = m_markup.indexOf(end, from);
        return found < 0 ? m_markup.size() : found + end.size();
    }

    // Where a word as Qt's importer reads one ends: at white space, "<", ">", "=" or "/>".
    qsizetype wordEnd(qsizetype from) const
    {
        qsizetype at = from;
        for (; at < m_markup.size(); ++at) {
            const QChar c = m_markup[at];
            if (c.isSpace() || c == u'<' || c == u'>' || c == u'='
                || (c == u'/' && at + 1 < m_markup.size() && m_markup[at + 1] == u'>'))
                break;
        }
        return at;
    }

    qsizetype spaceEnd(qsizetype from) const
    {
        while (from < m_markup.size() && m_markup[from].isSpace())
            ++from;
        return from;
    }

    // The lower-case name starting at `from`, and the offset after it.
    std::pair<QString, qsizetype> name(qsizetype from) const
    {
        const qsizetype end = wordEnd(from);
        return { m_markup.mid(from, end - from).toLower(), end };
    }

    // The offset after a start tag's ">", its attributes read as Qt's importer reads them: a name or
    // value that starts with a quote runs to the same quote, a quote anywhere else is text, and after
    // the last attribute the tag runs to the next ">". Read any other way, a stray quote would hide the
    // rest of the markup from this pass but not from the importer. `visit` sees each attribute's
    // lower-case name and value.
    template <typename Visit> qsizetype tagEnd(qsizetype from, Visit visit) const
    {
        const qsizetype size = m_markup.size();
        // A word and the offset after it; a quoted one without its quotes.
        const auto word = [&](qsizetype at) -> std::pair<QStringView, qsizetype> {
            if (at < size && (m_markup[at] == u'"' || m_markup[at] == u'\'')) {
                const qsizetype close = m_markup.indexOf(m_markup[at], at + 1);
                const qsizetype end = close < 0 ? size : close;
                return { QStringView(m_markup).sliced(at + 1, end - at - 1), std::min(size, end + 1) };
            }
            const qsizetype end = wordEnd(at);
            return { QStringView(m_markup).sliced(at, end - at), end };
        };
        qsizetype at = from;
        while (true) {
            at = spaceEnd(at);
            if (at >= size || m_markup[at] == u'>' || m_markup[at] == u'/')
                break;
            const auto [key, afterKey] = word(at);
            if (key.isEmpty())
                break;
            at = spaceEnd(afterKey);
            QStringView value;
            if (at < size && m_markup[at] == u'=')
                std::tie(value, at) = word(spaceEnd(at + 1));
            visit(key, value);
        }
        const qsizetype close = m_markup.indexOf(u'>', at);
        return close < 0 ? size : close + 1;
    }

    void leaveOut(qsizetype from, qsizetype to)
    {
        if (!m_changed) {
            m_changed = true;
            m_result.reserve(m_markup.size());
        }
        m_result.append(QStringView(m_markup).sliced(m_copied, from - m_copied));
        m_copied = to;
    }

    // Replaces the markup from `from` to `to` with `text`.
    void replace(qsizetype from, qsizetype to, QStringView text)
    {
        leaveOut(from, to);
        m_result.append(text);
    }

    const QString& top() const { return m_dropped.empty() ? m_kept.back().name : m_dropped.back(); }
    bool isEmpty() const { return m_kept.empty() && m_dropped.empty(); }

    void pop()
    {
        if (m_dropped.empty()) {
            closed(m_kept.back());
            m_kept.pop_back();
            return;
        }
        --m_droppedCounts[m_dropped.back()];
        m_dropped.pop_back();
        if (m_dropped.empty())
            m_flatteningTable = false;
    }

    // A kept element leaves the stack.
    void closed(const Open& element)
    {
        if (!m_bounds.measureTables || element.name != u"table" || m_tables.empty())
            return;
        if (!m_tables.back().fits())
            m_oversizedTables.insert(m_tables.back().start());
        else
            m_tableCells = std::min<qint64>(m_tableCells + m_tables.back().places(), qint64(1) << 60);
        m_tables.pop_back();
    }

    // A span attribute as Qt reads it: a whole number of at least 1.
    static qint64 span(QStringView value)
    {
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        return ok ? std::clamp<qint64>(number, 1, qint64(1) << 30) : 1;
    }

    // The table structure a kept start tag adds to the innermost open table.
    void measure(const QString& tagName, qsizetype nameEnd)
    {
        if (tagName == u"table") {
            m_tables.emplace_back(m_kept.back().tagStart);
            return;
        }
        if (m_tables.empty())
            return;
        if (tagName == u"tr") {
            m_tables.back().beginRow();
        } else if (isCell(tagName)) {
            qint64 columns = 1;
            qint64 rows = 1;
            tagEnd(nameEnd, [&](QStringView key, QStringView value) {
                if (key.compare(u"colspan", Qt::CaseInsensitive) == 0)
                    columns = span(value);
                else if (key.compare(u"rowspan", Qt::CaseInsensitive) == 0)
                    rows = span(value);
            });
            m_tables.back().addCell(columns, rows);
        }
    }

    qsizetype startTag(qsizetype at)
    {
        const auto [tagName, nameEnd] = name(at + 1);
        const qsizetype end = tagEnd(nameEnd, [this](QStringView, QStringView) { ++m_attributes; });
        const bool selfClosed = end - 2 > at && m_markup[end - 2] == u'/' && m_markup[end - 1] == u'>';
        ++m_elements;
        if (isVoid(tagName) || selfClosed)
            return end;
        while (!isEmpty() && impliesEnd(tagName, top()))
            pop();
        bool keep = m_dropped.empty() && qsizetype(m_kept.size()) < m_maximumDepth;
        if (isRawText(tagName) && !keep) {
            const qsizetype close = m_markup.indexOf(QStringLiteral("</") + tagName, end, Qt::CaseInsensitive);
            const qsizetype next = close < 0 ? m_markup.size() : after(u">", close + 2 + tagName.size());
            leaveOut(at, next);
            return next;
        }
        // A table whose grid does not fit is read as text: its rows as lines, its cells apart.
        if (keep && tagName == u"table" && m_bounds.tablesToFlatten && m_bounds.tablesToFlatten->contains(at)) {
            keep = false;
            m_flatteningTable = true;
        }
        if (keep) {
            splitLongList(tagName, at);
            m_kept.push_back({ tagName, at, end, 0 });
            if (m_bounds.measureTables)
                measure(tagName, nameEnd);
        } else {
            ++m_droppedCounts[tagName];
            m_dropped.push_back(tagName);
            if (m_flatteningTable && tagName == u"tr")
                replace(at, end, u"<br>");
            else if (m_flatteningTable && isCell(tagName))
                replace(at, end, u" ");
            else
                leaveOut(at, end);
        }
        return end;
    }

    // Before a list item beyond the list's limit: the list ends and a like one begins.
    void splitLongList(const QString& tagName, qsizetype at)
    {
        if (m_bounds.maximumListItems <= 0 || tagName != u"li" || m_kept.empty() || !isList(m_kept.back().name))
            return;
        Open& list = m_kept.back();
        if (++list.items <= m_bounds.maximumListItems)
            return;
        list.items = 1;
        replace(
            at, at, QStringLiteral("</") + list.name + u'>' + m_markup.mid(list.tagStart, list.tagEnd - list.tagStart));
    }

    qsizetype endTag(qsizetype at)
    {
        const auto [tagName, nameEnd] = name(at + 2);
        // An end tag runs to the next ">", quotes or not.
        const qsizetype end = after(u">", nameEnd);
        if (m_droppedCounts.value(tagName) > 0) {
            while (m_dropped.back() != tagName)
                pop();
            pop();
            leaveOut(at, end);
            return end;
        }
        for (auto open = m_kept.rbegin(); open != m_kept.rend(); ++open) {
            if (open->name != tagName)
                continue;
            // Ends every element opened inside it, left out or not.
            m_dropped.clear();
            m_droppedCounts.clear();
            m_flatteningTable = false;
            const auto first = std::prev(open.base());
            while (m_kept.end() != first) {
                closed(m_kept.back());
                m_kept.pop_back();
            }
            break;
        }
        return end;
    }

    const QString& m_markup;
    const Bounds m_bounds;
    const int m_maximumDepth;
    qsizetype* const m_elementCount;
    qint64* const m_attributeCount;
    qsizetype m_elements = 0;
    qint64 m_attributes = 0;
    std::vector<Open> m_kept;
    std::vector<QString> m_dropped;
    QHash<QString, qsizetype> m_droppedCounts;
    bool m_flatteningTable = false; // the bottom of m_dropped is a table read as text
    std::vector<TableGrid> m_tables; // open tables, while measuring
    QSet<qsizetype> m_oversizedTables;
    qint64 m_tableCells = 0;
    QString m_result;
    qsizetype m_copied = 0;
    bool m_changed = false;
};

} // namespace

QString flattenedMarkup(const QString& markup, int maximumDepth, qsizetype* elements)
{
    return Flattener(markup, Bounds { maximumDepth }, elements).run();
}

QString boundedMarkup(const QString& markup, qsizetype* elements, qint64* tableCells, qint64* attributes)
{
    QSet<qsizetype> oversizedTables;
    if (tableCells)
        *tableCells = 0;
    if (markup.contains(u"<table", Qt::CaseInsensitive)) {
        Flattener measuring(markup, Bounds { maximumMarkupDepth, 0, true, nullptr }, nullptr);
        measuring.run();
        oversizedTables = measuring.oversizedTables();
        if (tableCells)
            *tableCells = measuring.tableCells();
    }
    return Flattener(markup,
        Bounds { maximumMarkupDepth, maximumListItems, false, oversizedTables.isEmpty() ? nullptr : &oversizedTables },
        elements, attributes)
        .run();
}

} // namespace lectoria
