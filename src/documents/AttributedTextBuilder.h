#pragma once

#include "documents/AttributedText.h"

#include <functional>

namespace lectoria {

// Makes and edits an AttributedText. Neighbouring runs with equal attributes are merged as they
// form, so what `build` returns is always in its canonical shape.
class AttributedTextBuilder {
public:
    AttributedTextBuilder() = default;
    // A mutable copy of `text`.
    explicit AttributedTextBuilder(AttributedText text);

    const QString& string() const { return m_text.m_string; }
    qsizetype length() const { return m_text.length(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const TextAttributes& attributesAt(qsizetype offset, TextRange* effectiveRange = nullptr) const
    {
        return m_text.attributesAt(offset, effectiveRange);
    }
    const SharedTextAttributes& sharedAttributesAt(qsizetype offset) const { return m_text.sharedAttributesAt(offset); }

    void append(QStringView text, const TextAttributes& attributes);
    void append(QStringView text, SharedTextAttributes attributes);
    void append(const AttributedText& text);
    // The characters of `range` with their attributes.
    void append(const AttributedText& text, TextRange range);

    // Replaces `range` by `text`; the new characters take the attributes of the first replaced
    // character (for an empty range: of the character before it, else after it).
    void replace(TextRange range, QStringView text);

    // Applies `change` to a copy of every attribute set within `range`.
    void modifyAttributes(TextRange range, const std::function<void(TextAttributes&)>& change);

    // The text made so far; the builder stays usable.
    const AttributedText& text() const { return m_text; }
    AttributedText build() && { return std::move(m_text); }

private:
    qsizetype splitAt(qsizetype offset);
    void mergeRuns(qsizetype from, qsizetype to);
    void appendRun(qsizetype start, const SharedTextAttributes& attributes);

    AttributedText m_text;
};

} // namespace lectoria
