#include "documents/MarkupNesting.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace lectoria {

namespace {

bool isNameStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isNameCharacter(QChar c)
{
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u':' || c == u'-' || c == u'_' || c == u'.';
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

// Elements whose content is text up to their own end tag, never markup.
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

class Flattener {
public:
    Flattener(const QString& markup, int maximumDepth, qsizetype* elementCount)
        : m_markup(markup)
        , m_maximumDepth(std::max(0, maximumDepth))
        , m_elementCount(elementCount)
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
        if (m_elementCount)
            *m_elementCount = m_elements;
        if (!m_changed)
            return m_markup;
        m_result.append(QStringView(m_markup).sliced(m_copied));
        return m_result;
    }

private:
    // The offset after the next `end` from `from`, the end of the markup when there is none.
    qsizetype after(QStringView end, qsizetype from) const
    {
        const qsizetype found = m_markup.indexOf(end, from);
        return found < 0 ? m_markup.size() : found + end.size();
    }

    // The lower-case name starting at `from`, and the offset after it.
    std::pair<QString, qsizetype> name(qsizetype from) const
    {
        qsizetype end = from;
        while (end < m_markup.size() && isNameCharacter(m_markup[end]))
            ++end;
        return { m_markup.mid(from, end - from).toLower(), end };
    }

    // The offset after the tag's ">", skipping quoted attribute values.
    qsizetype tagEnd(qsizetype from) const
    {
        for (qsizetype at = from; at < m_markup.size(); ++at) {
            const QChar c = m_markup[at];
            if (c == u'>')
                return at + 1;
            if (c == u'"' || c == u'\'') {
                const qsizetype close = m_markup.indexOf(c, at + 1);
                if (close < 0)
                    return m_markup.size();
                at = close;
            }
        }
        return m_markup.size();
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

    const QString& top() const { return m_dropped.empty() ? m_kept.back() : m_dropped.back(); }
    bool isEmpty() const { return m_kept.empty() && m_dropped.empty(); }

    void pop()
    {
        if (m_dropped.empty()) {
            m_kept.pop_back();
            return;
        }
        --m_droppedCounts[m_dropped.back()];
        m_dropped.pop_back();
    }

    qsizetype startTag(qsizetype at)
    {
        const auto [tagName, nameEnd] = name(at + 1);
        const qsizetype end = tagEnd(nameEnd);
        const bool selfClosed = end - 2 > at && m_markup[end - 2] == u'/' && m_markup[end - 1] == u'>';
        ++m_elements;
        if (isVoid(tagName) || selfClosed)
            return end;
        while (!isEmpty() && impliesEnd(tagName, top()))
            pop();
        const bool keep = m_dropped.empty() && qsizetype(m_kept.size()) < m_maximumDepth;
        if (isRawText(tagName)) {
            // Its content runs to its own end tag; nothing inside opens an element.
            const qsizetype close = m_markup.indexOf(QStringLiteral("</") + tagName, end, Qt::CaseInsensitive);
            const qsizetype next = close < 0 ? m_markup.size() : tagEnd(close + 2 + tagName.size());
            if (!keep)
                leaveOut(at, next);
            return next;
        }
        if (keep) {
            m_kept.push_back(tagName);
        } else {
            ++m_droppedCounts[tagName];
            m_dropped.push_back(tagName);
            leaveOut(at, end);
        }
        return end;
    }

    qsizetype endTag(qsizetype at)
    {
        const auto [tagName, nameEnd] = name(at + 2);
        const qsizetype end = tagEnd(nameEnd);
        if (m_droppedCounts.value(tagName) > 0) {
            while (m_dropped.back() != tagName)
                pop();
            pop();
            leaveOut(at, end);
            return end;
        }
        for (auto open = m_kept.rbegin(); open != m_kept.rend(); ++open) {
            if (*open != tagName)
                continue;
            // Ends every element opened inside it, left out or not.
            m_dropped.clear();
            m_droppedCounts.clear();
            m_kept.erase(std::prev(open.base()), m_kept.end());
            break;
        }
        return end;
    }

    const QString& m_markup;
    const int m_maximumDepth;
    qsizetype* const m_elementCount;
    qsizetype m_elements = 0;
    std::vector<QString> m_kept;
    std::vector<QString> m_dropped;
    QHash<QString, qsizetype> m_droppedCounts;
    QString m_result;
    qsizetype m_copied = 0;
    bool m_changed = false;
};

} // namespace

QString flattenedMarkup(const QString& markup, int maximumDepth, qsizetype* elements)
{
    return Flattener(markup, maximumDepth, elements).run();
}

} // namespace lectoria
