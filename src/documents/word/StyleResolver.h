/*
 * Declares the pass that StyledWordDocument::build runs between parsing a package's parts and
 * returning the main document for import. The caller constructs it from the parsed styles,
 * numbering and fonts, calls rewriteContainer on the root with no table style, and then takes the
 * collected paragraphs. build moves the same XMLDocument into its result afterwards, so the
 * rewriting happens in place. The hash members last as long as the resolver, which ties one
 * instance to one set of styles.
 */
#pragma once

#include "documents/word/FontSubstitution.h"
#include "documents/word/Numbering.h"
#include "documents/word/StyledWordDocument.h"

#include <optional>

namespace lectoria {

// One style pass over a main document: writes every paragraph's and run's resolved formatting as
// direct formatting, writes list labels as literal runs, removes hidden runs and records each
// paragraph's key and layout.
class StyleResolver {
public:
    using StyleID = std::optional<QString>;
    struct ResolvedParagraph {
        Properties properties;
        std::optional<Numbering::Item> listItem;
    };

    // Everything comes in by value, so the resolver works on its own copies. build moves the
    // numbering in because nothing there reads it afterwards.
    StyleResolver(WordNames names, StyleSheet styles, Numbering numbering, FontSubstitution fonts, ThemeFonts theme);

    void rewriteContainer(XMLNode container, const StyleID& tableStyle);
    void rewriteParagraph(XMLNode paragraph, const StyleID& style, const StyleID& previousStyle,
        const StyleID& nextStyle, const StyleID& tableStyle);
    ResolvedParagraph resolveParagraphProperties(XMLNode pPr, const StyleID& style, const StyleID& tableStyle);
    Properties resolveRunProperties(XMLNode rPr, const StyleID& paragraphStyle, const StyleID& tableStyle);
    void rewriteRuns(XMLNode node, const StyleID& paragraphStyle, const StyleID& tableStyle);
    XMLNode writeRunProperties(const Properties& properties, XMLNode rPr) const;
    DetachedXMLNode labelRun(const Numbering::Label& label, XMLNode markRPr) const;
    Properties paragraphChain(const StyleID& style);
    Properties runChain(const StyleID& style);

    // Refers to the resolver's own vector, so the reference must not outlive the resolver.
    const std::vector<StyledWordDocument::Paragraph>& paragraphs() const { return m_paragraphs; }
    // Moves the vector out, so call it once and after the rewriting; paragraphs() then refers to a
    // moved-from vector.
    std::vector<StyledWordDocument::Paragraph> takeParagraphs() { return std::move(m_paragraphs); }

    static StyledWordDocument::Layout paragraphLayout(const Properties& properties, const WordNames& names);
    static std::optional<StyledWordDocument::LineSpacing> parseLineSpacing(XMLNode spacing, const WordNames& names);
    static std::optional<StyledWordDocument::TabStop> parseTabStop(XMLNode tab, const WordNames& names);
    static QString paragraphText(XMLNode node, const WordNames& names);
    static void addLabelTabStop(Properties& properties, const WordNames& names);
    enum class Order { paragraph, run };
    static std::vector<XMLNode> sortedBySchemaOrder(const Properties& properties, Order order);

private:
    StyleID styleOfParagraph(XMLNode p) const;
    Properties cachedChain(QHash<QString, Properties>& cache, const StyleID& style, StyleSheet::Side side);

    WordNames m_names;
    StyleSheet m_styles;
    Numbering m_numbering;
    FontSubstitution m_fonts;
    ThemeFonts m_theme;
    QHash<QString, Properties> m_paragraphChains;
    QHash<QString, Properties> m_runChains;
    QHash<QByteArray, ResolvedParagraph> m_resolvedParagraphs;
    QHash<QByteArray, Properties> m_resolvedRuns;
    std::vector<StyledWordDocument::Paragraph> m_paragraphs;
};

} // namespace lectoria
