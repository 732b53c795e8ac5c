/*
 * Prepares a Word file for import and completes the imported text afterwards. build parses the
 * parts of the package and lets StyleResolver rewrite the main document, keeping a key and a
 * layout for each paragraph it records. After the import, apply computes the same kind of key for
 * each paragraph of the text, pairs the two lists and has applyLayout write the layouts into the
 * paired ranges.
 */
#include "documents/word/StyledWordDocument.h"

#include "documents/AttributedTextBuilder.h"
#include "documents/TextParagraphs.h"
#include "documents/word/KeyAlignment.h"
#include "documents/word/Numbering.h"
#include "documents/word/StyleResolver.h"
#include "documents/word/WordPartXML.h"

#include <QLocale>

namespace lectoria {

using namespace wordxml;

std::optional<StyledWordDocument> StyledWordDocument::build(const QByteArray& data)
{
    std::optional<WordPackage> package = WordPackage::open(data);
    if (!package)
        return std::nullopt;
    XMLDocument document = parsePartXML(package->document);
    const XMLNode root = document.root();
    if (!root || root.namespaceURI().isEmpty() || root.prefix().isEmpty())
        return std::nullopt;
    const WordNames names { root.namespaceURI(), root.prefix() };
    // Runs before the rewriting and the import, since walks such as the importer's readBlocks and
    // readRuns call themselves for nested elements and need a bounded depth.
    if (maximumElementDepth(root) > maximumDepth)
        throw DocumentArchive::Refusal(DocumentArchive::Refusal::Case::tooDeeplyNested);
    // The order matters: the styles are parsed with the theme, and the numbering with both.
    const ThemeFonts theme = package->theme ? ThemeFonts::parse(*package->theme, names) : ThemeFonts();
    const FontTable fontTable = package->fontTable ? FontTable::parse(*package->fontTable, names) : FontTable();
    StyleSheet styles;
    // Covers a package without a styles part; StyleSheet::parse sets the names itself.
    styles.names = names;
    if (package->styles)
        styles = StyleSheet::parse(*package->styles, names, theme);
    Numbering numbering
        = package->numbering ? Numbering::parse(*package->numbering, names, theme, styles) : Numbering(names, styles);
    StyleResolver resolver(names, styles, std::move(numbering), FontSubstitution(fontTable, theme), theme);
    resolver.rewriteContainer(root, std::nullopt);
    return StyledWordDocument { names, std::move(*package), std::move(document), resolver.takeParagraphs() };
}

AttributedText StyledWordDocument::apply(const AttributedText& text) const
{
    if (paragraphs.empty())
        return text;
    std::vector<TextRange> ranges;
    forEachParagraph(text.string(), [&](const TextParagraph& paragraph) {
        ranges.push_back({ paragraph.start, paragraph.end - paragraph.start });
    });
    QStringList importedKeys;
    // Keys are added in the order of the ranges, so an index into one list fits the other.
    // Lower-casing gives "TITLE" from a run that readRun upper-cased the same key as "Title".
    for (const TextRange& range : ranges)
        importedKeys << paragraphKey(text.string().mid(range.location, range.length).toLower());
    QStringList layoutKeys;
    for (const Paragraph& paragraph : paragraphs)
        layoutKeys << paragraph.key;
    const auto pairs = alignKeys(layoutKeys, importedKeys);
    if (!pairs)
        return text; // too different to pair: the imported formatting stays
    AttributedTextBuilder result(text);
    for (const auto& [layoutIndex, importedIndex] : *pairs) {
        const Layout& layout = paragraphs[size_t(layoutIndex)].layout;
        const TextRange range = ranges[size_t(importedIndex)];
        if (!layout.isEmpty() && range.length > 0)
            applyLayout(range, layout, result);
    }
    return std::move(result).build();
}

void StyledWordDocument::applyLayout(TextRange range, const Layout& layout, AttributedTextBuilder& text)
{
    const QString terminators = QLocale().decimalPoint();
    text.modifyAttributes(range, [&](TextAttributes& attributes) {
        // The shared style is const, so a copy is changed and stored; whatever the layout doesn't
        // mention keeps its imported value.
        ParagraphStyle style = attributes.paragraphStyle ? *attributes.paragraphStyle : ParagraphStyle();
        if (layout.lineSpacing) {
            switch (layout.lineSpacing->kind) {
            case LineSpacing::Kind::multiple:
                style.lineHeightMultiple = layout.lineSpacing->value;
                break;
            case LineSpacing::Kind::exactly:
                // An exact height pins both limits, so 12 gives a minimum and maximum of 12, while
                // atLeast sets the minimum and leaves the maximum as imported.
                style.minimumLineHeight = layout.lineSpacing->value;
                style.maximumLineHeight = layout.lineSpacing->value;
                break;
            case LineSpacing::Kind::atLeast:
                style.minimumLineHeight = layout.lineSpacing->value;
                break;
            }
        }
        // The offset is relative to the head indent: an indent of 36 with an offset of -18 starts
        // the first line at 18, and with -50 at 0.
        if (layout.firstLineOffset)
            style.firstLineHeadIndent = std::max(0.0, style.headIndent + *layout.firstLineOffset);
        // Recorded stops replace the imported ones instead of adding to them. Paragraphs inside
        // table cells carry text blocks and keep the stops they have.
        if (!layout.tabStops.empty() && style.textBlocks.isEmpty()) {
            style.tabStops.clear();
            for (const TabStop& stop : layout.tabStops) {
                ParagraphStyle::TabStop tab;
                tab.location = stop.location;
                switch (stop.alignment) {
                case TabStop::Alignment::left:
                    tab.alignment = ParagraphStyle::TabStop::Alignment::left;
                    break;
                case TabStop::Alignment::center:
                    tab.alignment = ParagraphStyle::TabStop::Alignment::center;
                    break;
                case TabStop::Alignment::right:
                    tab.alignment = ParagraphStyle::TabStop::Alignment::right;
                    break;
                case TabStop::Alignment::decimal:
                    // A decimal stop becomes a right-aligned one whose column ends at the default
                    // locale's decimal separator, so that numbers line up there.
                    tab.alignment = ParagraphStyle::TabStop::Alignment::right;
                    tab.columnTerminators = terminators;
                    break;
                }
                style.tabStops.append(tab);
            }
        }
        attributes.paragraphStyle = std::make_shared<const ParagraphStyle>(style);
    });
}

} // namespace lectoria
