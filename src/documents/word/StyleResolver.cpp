/*
 * Flattens the styles of a document into direct formatting, editing the XML in place. Containers
 * are walked in document order; each paragraph gets its resolved pPr, a written-out list label and
 * resolved runs, and text boxes inside it lead back to the container walk. The order matters
 * because list labels are counted as they are requested. Resolved properties and style chains are
 * cached, while a layout and a text key for each paragraph are collected along the way.
 */
#include "documents/word/StyleResolver.h"

#include "documents/word/WordPartXML.h"

namespace lectoria {

using namespace wordxml;

namespace {

// The caches' key: the styles around the properties and the properties' structure. Serialising the
// element as markup cost more than resolving it.
QByteArray keyOf(const StyleResolver::StyleID& tableStyle, const StyleResolver::StyleID& style, XMLNode element)
{
    // The length prefix keeps neighbouring names apart: "ab" and "c" give "2:ab1:c", while "a" and
    // "bc" give "1:a2:bc". An absent style is written as "-", which differs from an empty name,
    // "0:".
    QByteArray key;
    for (const StyleResolver::StyleID* id : { &tableStyle, &style }) {
        if (*id) {
            const QByteArray name = (*id)->toUtf8();
            key += QByteArray::number(name.size());
            key += ':';
            key += name;
        } else {
            key += '-';
        }
    }
    if (element)
        key += element.structureKey();
    return key;
}

QHash<QString, int> indexByName(const QStringList& names)
{
    QHash<QString, int> index;
    for (int i = 0; i < names.size(); ++i)
        index.insert(names[i], i);
    return index;
}

// Ranks for writing the children of pPr, built once on first use. Word's schema defines them as a
// sequence, so their order matters to strict readers.
const QHash<QString, int>& paragraphOrder()
{
    static const QHash<QString, int> order = indexByName({ QStringLiteral("pStyle"), QStringLiteral("keepNext"),
        QStringLiteral("keepLines"), QStringLiteral("pageBreakBefore"), QStringLiteral("framePr"),
        QStringLiteral("widowControl"), QStringLiteral("numPr"), QStringLiteral("suppressLineNumbers"),
        QStringLiteral("pBdr"), QStringLiteral("shd"), QStringLiteral("tabs"), QStringLiteral("suppressAutoHyphens"),
        QStringLiteral("kinsoku"), QStringLiteral("wordWrap"), QStringLiteral("overflowPunct"),
        QStringLiteral("topLinePunct"), QStringLiteral("autoSpaceDE"), QStringLiteral("autoSpaceDN"),
        QStringLiteral("bidi"), QStringLiteral("adjustRightInd"), QStringLiteral("snapToGrid"),
        QStringLiteral("spacing"), QStringLiteral("ind"), QStringLiteral("contextualSpacing"),
        QStringLiteral("mirrorIndents"), QStringLiteral("suppressOverlap"), QStringLiteral("jc"),
        QStringLiteral("textDirection"), QStringLiteral("textAlignment"), QStringLiteral("textboxTightWrap"),
        QStringLiteral("outlineLvl"), QStringLiteral("divId"), QStringLiteral("cnfStyle") });
    return order;
}

// The same kind of ranking for the children of rPr.
const QHash<QString, int>& runOrder()
{
    static const QHash<QString, int> order = indexByName({ QStringLiteral("rStyle"), QStringLiteral("rFonts"),
        QStringLiteral("b"), QStringLiteral("bCs"), QStringLiteral("i"), QStringLiteral("iCs"), QStringLiteral("caps"),
        QStringLiteral("smallCaps"), QStringLiteral("strike"), QStringLiteral("dstrike"), QStringLiteral("outline"),
        QStringLiteral("shadow"), QStringLiteral("emboss"), QStringLiteral("imprint"), QStringLiteral("noProof"),
        QStringLiteral("snapToGrid"), QStringLiteral("vanish"), QStringLiteral("webHidden"), QStringLiteral("color"),
        QStringLiteral("spacing"), QStringLiteral("w"), QStringLiteral("kern"), QStringLiteral("position"),
        QStringLiteral("sz"), QStringLiteral("szCs"), QStringLiteral("highlight"), QStringLiteral("u"),
        QStringLiteral("effect"), QStringLiteral("bdr"), QStringLiteral("shd"), QStringLiteral("fitText"),
        QStringLiteral("vertAlign"), QStringLiteral("rtl"), QStringLiteral("cs"), QStringLiteral("em"),
        QStringLiteral("lang"), QStringLiteral("eastAsianLayout"), QStringLiteral("specVanish"),
        QStringLiteral("oMath") });
    return order;
}

// Children that aren't inheritable paragraph formatting. rewriteParagraph takes them out of the
// old pPr and puts them back itself.
const QSet<QString>& paragraphExclusions()
{
    static const QSet<QString> names { QStringLiteral("pStyle"), QStringLiteral("rPr"), QStringLiteral("sectPr"),
        QStringLiteral("pPrChange") };
    return names;
}

// The character style is resolved as a layer of its own, and writeRunProperties carries both
// elements over unchanged.
const QSet<QString>& runExclusions()
{
    static const QSet<QString> names { QStringLiteral("rStyle"), QStringLiteral("rPrChange") };
    return names;
}

} // namespace

StyleResolver::StyleResolver(
    WordNames names, StyleSheet styles, Numbering numbering, FontSubstitution fonts, ThemeFonts theme)
    : m_names(std::move(names))
    , m_styles(std::move(styles))
    , m_numbering(std::move(numbering))
    , m_fonts(std::move(fonts))
    , m_theme(std::move(theme))
{
}

// Returns the effective style and not the raw pStyle value, so neighbouring paragraphs can be
// compared by the style that really applies.
StyleResolver::StyleID StyleResolver::styleOfParagraph(XMLNode p) const
{
    const QString& ns = m_names.namespaceURI;
    return m_styles.effectiveStyleID(
        attributeValue(firstChild(firstChild(p, u"pPr", ns), u"pStyle", ns), u"val", ns), QStringLiteral("paragraph"));
}

// The table style is passed down through rows, cells and other wrappers until a nested table or a
// text box replaces it.
void StyleResolver::rewriteContainer(XMLNode container, const StyleID& tableStyle)
{
    const QString& ns = m_names.namespaceURI;
    const std::vector<XMLNode> children = childElements(container);
    // Styles are collected beforehand because a paragraph's spacing can depend on the style of the
    // one after it.
    std::vector<StyleID> paragraphStyles;
    for (const XMLNode& child : children)
        if (child.is(u"p", ns))
            paragraphStyles.push_back(styleOfParagraph(child));
    // Counts paragraphs only, so a table between two paragraphs doesn't stop them from being
    // neighbours. Paragraphs inside a nested wrapper are compared just among themselves.
    size_t paragraphIndex = 0;
    for (const XMLNode& child : children) {
        if (child.is(u"p", ns)) {
            const StyleID previous = paragraphIndex > 0 ? paragraphStyles[paragraphIndex - 1] : std::nullopt;
            const StyleID next
                = paragraphIndex + 1 < paragraphStyles.size() ? paragraphStyles[paragraphIndex + 1] : std::nullopt;
            rewriteParagraph(child, paragraphStyles[paragraphIndex], previous, next, tableStyle);
            ++paragraphIndex;
        } else if (child.is(u"tbl", ns)) {
            // A nested table brings its own style and doesn't add to the outer one.
            const StyleID table = m_styles.effectiveStyleID(
                attributeValue(firstChild(firstChild(child, u"tblPr", ns), u"tblStyle", ns), u"val", ns),
                QStringLiteral("table"));
            rewriteContainer(child, table);
        } else if (child.is(u"txbxContent", ns)) {
            rewriteContainer(child, std::nullopt);
        } else if (isAlternateContent(child)) {
            // Processing only the branch that is read keeps list numbers and recorded paragraphs
            // from being counted twice.
            if (const XMLNode branch = readBranch(child))
                rewriteContainer(branch, tableStyle);
        } else {
            rewriteContainer(child, tableStyle);
        }
    }
}

// Everything is resolved from the old pPr before that element is emptied and refilled. The label
// is then inserted, and the runs are rewritten last so that they include it.
void StyleResolver::rewriteParagraph(
    XMLNode p, const StyleID& style, const StyleID& previousStyle, const StyleID& nextStyle, const StyleID& tableStyle)
{
    const QString& ns = m_names.namespaceURI;
    XMLNode pPr = firstChild(p, u"pPr", ns);
    auto [properties, listItem] = resolveParagraphProperties(pPr, style, tableStyle);

    // Neighbours aren't part of the cache key, so this adjustment is made on the local result
    // after the cached lookup. Inside the cached resolver it would leak to paragraphs with other
    // neighbours.
    if (isOnValue(properties[QStringLiteral("contextualSpacing")], ns) && properties.has(QStringLiteral("spacing"))) {
        DetachedXMLNode spacing = properties[QStringLiteral("spacing")].copy();
        // Next to a paragraph of the same style, before="240" becomes before="0". The line-based
        // and automatic variants are removed too, because they take precedence over the plain
        // value.
        if (previousStyle == style) {
            for (const char16_t* name : { u"before", u"beforeLines", u"beforeAutospacing" })
                removeWordAttribute(spacing.node(), name, m_names);
            setWordAttribute(spacing.node(), u"before", QStringLiteral("0"), m_names);
        }
        if (nextStyle == style) {
            for (const char16_t* name : { u"after", u"afterLines", u"afterAutospacing" })
                removeWordAttribute(spacing.node(), name, m_names);
            setWordAttribute(spacing.node(), u"after", QStringLiteral("0"), m_names);
        }
        properties.set(QStringLiteral("spacing"), std::move(spacing));
    }

    // Read while the mark's rPr is still in place, since its rStyle and direct formatting feed the
    // result.
    const XMLNode markRPrNode = firstChild(pPr, u"rPr", ns);
    const Properties markProperties = resolveRunProperties(markRPrNode, style, tableStyle);
    if (!pPr)
        pPr = p.insertChild(0, newElement(u"pPr", m_names));

    // These are detached before the children are removed, or they would be lost with the rest.
    DetachedXMLNode pStyle = firstChild(pPr, u"pStyle", ns).detach();
    DetachedXMLNode sectPr = firstChild(pPr, u"sectPr", ns).detach();
    DetachedXMLNode pPrChange = firstChild(pPr, u"pPrChange", ns).detach();
    DetachedXMLNode markRPr = markRPrNode.detach();
    pPr.removeAllChildren();
    if (!pStyle.isNull())
        pPr.appendChild(std::move(pStyle));
    // The style reference comes first, then the sorted properties, the mark's rPr, sectPr and
    // pPrChange, which is the order the schema expects.
    for (const XMLNode& element : sortedBySchemaOrder(properties, Order::paragraph))
        pPr.appendChild(element.copy());
    // A copy is filled in, so markRPr keeps the mark's original formatting for labelRun below.
    DetachedXMLNode markOut = markRPr.isNull() ? newElement(u"rPr", m_names) : adoptedCopy(markRPr.node(), m_names);
    writeRunProperties(markProperties, markOut.node());
    pPr.appendChild(std::move(markOut));
    if (!sectPr.isNull())
        pPr.appendChild(std::move(sectPr));
    if (!pPrChange.isNull())
        pPr.appendChild(std::move(pPrChange));

    // The label goes directly after pPr, ahead of the text. It holds only mark and level
    // formatting at this point; rewriteRuns later adds the style layers to it as to the other
    // runs.
    if (listItem) {
        if (const auto label = m_numbering.label(listItem->instance, listItem->level))
            p.insertChild(pPr.index() + 1, labelRun(*label, markRPr.node()));
    }
    StyledWordDocument::Layout layout = paragraphLayout(properties, m_names);
    // Rewriting the runs can append paragraphs from text boxes, so the entry is found again by
    // index and not as the last one. Reserving it now also places the paragraph before its text
    // boxes.
    const size_t position = m_paragraphs.size();
    m_paragraphs.push_back({ QString(), layout });
    rewriteRuns(p, style, tableStyle);
    // Computed after the runs are rewritten, so the key includes the list label and leaves out
    // removed hidden runs.
    m_paragraphs[position].key = paragraphKey(paragraphText(p, m_names).toLower());
}

// Works in two passes, because the numbering level must be known before its own formatting can
// take its place among the layers. Later layers win.
StyleResolver::ResolvedParagraph StyleResolver::resolveParagraphProperties(
    XMLNode pPr, const StyleID& style, const StyleID& tableStyle)
{
    const QByteArray key = keyOf(tableStyle, style, pPr);
    if (const auto cached = m_resolvedParagraphs.constFind(key); cached != m_resolvedParagraphs.constEnd())
        return *cached;
    const QString& ns = m_names.namespaceURI;
    const Properties tableChain = paragraphChain(tableStyle);
    const Properties styleChain = paragraphChain(style);
    const Properties direct = Properties::parse(pPr, m_names, m_theme, paragraphExclusions());

    // The first pass merges all layers just to find the numPr that applies, which may come from a
    // style or from the paragraph itself.
    Properties first;
    for (const Properties* layer :
        { static_cast<const Properties*>(&m_styles.defaultParagraph), &tableChain, &styleChain, &direct })
        Properties::merge(*layer, first, false, m_names);
    std::optional<Numbering::Item> listItem = m_numbering.item(first[QStringLiteral("numPr")], style);
    std::optional<Numbering::Level> level;
    if (listItem) {
        const auto instance = m_numbering.instances().constFind(listItem->instance);
        if (instance != m_numbering.instances().constEnd())
            level = m_numbering.levelDefinition(listItem->level, instance->abstractID, instance->levelOverrides);
    }
    // Decides where the level's formatting ranks. If the style has left="1440" and the level
    // left="720", numbering that comes from the style gives 1440, and a numId on the paragraph
    // itself gives 720. Direct indentation overrides both.
    const bool numberedDirectly = !firstChild(direct[QStringLiteral("numPr")], u"numId", ns).isNull();

    Properties result = m_styles.defaultParagraph;
    Properties::merge(tableChain, result, false, m_names);
    if (level && !numberedDirectly)
        Properties::merge(level->paragraph, result, false, m_names);
    Properties::merge(styleChain, result, false, m_names);
    if (level && numberedDirectly)
        Properties::merge(level->paragraph, result, false, m_names);
    Properties::merge(direct, result, false, m_names);
    // The label is written out as text, so live numbering left in the properties could number the
    // paragraph a second time.
    result.remove(QStringLiteral("numPr"));
    // Done after the last merge because the stop depends on the final indentation.
    if (level && level->suffix == QLatin1String("tab"))
        addLabelTabStop(result, m_names);
    ResolvedParagraph resolved { result, listItem };
    m_resolvedParagraphs.insert(key, resolved);
    return resolved;
}

// Layers run from the document defaults through table, paragraph and character style to direct
// formatting. The style layers combine toggles: a bold character style inside a bold paragraph
// style yields text that isn't bold.
Properties StyleResolver::resolveRunProperties(XMLNode rPr, const StyleID& paragraphStyle, const StyleID& tableStyle)
{
    const QByteArray key = keyOf(tableStyle, paragraphStyle, rPr);
    if (const auto cached = m_resolvedRuns.constFind(key); cached != m_resolvedRuns.constEnd())
        return *cached;
    const QString& ns = m_names.namespaceURI;
    const StyleID characterStyle = m_styles.effectiveStyleID(
        attributeValue(firstChild(rPr, u"rStyle", ns), u"val", ns), QStringLiteral("character"));
    Properties result = m_styles.defaultRun;
    Properties::merge(runChain(tableStyle), result, true, m_names);
    Properties::merge(runChain(paragraphStyle), result, true, m_names);
    Properties::merge(runChain(characterStyle), result, true, m_names);
    // Direct formatting is absolute, so toggles are not combined here: b switches bold on whatever
    // the styles say, and b with val="0" switches it off.
    Properties::merge(Properties::parse(rPr, m_names, m_theme, runExclusions()), result, false, m_names);
    // Switched-off toggles are dropped only now, because an explicit off was needed to override
    // the layers below. A toggle without val counts as on and stays.
    for (auto it = result.elements.begin(); it != result.elements.end();) {
        const auto value = Properties::isToggle(it.key()) ? (*it)->node().attribute(u"val", ns) : std::nullopt;
        if (value && isOffValue(*value))
            it = result.elements.erase(it);
        else
            ++it;
    }
    // Substitution waits until the merged fonts are final. It edits a copy, since the element may
    // be shared with a style chain or the defaults.
    if (const XMLNode rFonts = result[QStringLiteral("rFonts")]) {
        DetachedXMLNode copy = rFonts.copy();
        for (const char16_t* attribute : { u"ascii", u"hAnsi", u"eastAsia", u"cs" }) {
            const std::optional<QString> value = copy.node().attribute(attribute, ns);
            if (!value)
                continue;
            const QString substitute = m_fonts.genericFallback(*value);
            if (substitute != *value) {
                removeWordAttribute(copy.node(), attribute, m_names);
                setWordAttribute(copy.node(), attribute, substitute, m_names);
            }
        }
        result.set(QStringLiteral("rFonts"), std::move(copy));
    }
    m_resolvedRuns.insert(key, result);
    return result;
}

// Handles the inline content of one paragraph, going down through wrappers such as hyperlinks to
// reach the runs in them.
void StyleResolver::rewriteRuns(XMLNode node, const StyleID& paragraphStyle, const StyleID& tableStyle)
{
    const QString& ns = m_names.namespaceURI;
    for (const XMLNode& child : childElements(node)) {
        if (child.is(u"pPr", ns) || child.is(u"rPr", ns))
            continue;
        if (child.is(u"r", ns)) {
            XMLNode rPr = firstChild(child, u"rPr", ns);
            const Properties properties = resolveRunProperties(rPr, paragraphStyle, tableStyle);
            // A hidden run is removed with all its content, so a text box inside it is neither
            // numbered nor recorded.
            if (isOnValue(properties[QStringLiteral("vanish")], ns)) {
                child.detach();
                continue;
            }
            if (!rPr)
                rPr = child.insertChild(0, newElement(u"rPr", m_names));
            writeRunProperties(properties, rPr);
            // Runs can hold drawings with text boxes, so their content is searched as well.
            rewriteRuns(child, paragraphStyle, tableStyle);
        } else if (child.is(u"txbxContent", ns)) {
            // Paragraphs in a text box resolve their own styles and inherit neither the
            // surrounding paragraph's style nor the table's.
            rewriteContainer(child, std::nullopt);
        } else if (isAlternateContent(child)) {
            // Only the branch the importer reads: numbering both copies of a text box would skip
            // numbers in the list around it.
            if (const XMLNode branch = readBranch(child))
                rewriteRuns(branch, paragraphStyle, tableStyle);
        } else {
            rewriteRuns(child, paragraphStyle, tableStyle);
        }
    }
}

// Replaces the content of rPr but keeps its character style reference in front and its change
// record at the end.
XMLNode StyleResolver::writeRunProperties(const Properties& properties, XMLNode rPr) const
{
    const QString& ns = m_names.namespaceURI;
    DetachedXMLNode rStyle = firstChild(rPr, u"rStyle", ns).detach();
    DetachedXMLNode rPrChange = firstChild(rPr, u"rPrChange", ns).detach();
    rPr.removeAllChildren();
    if (!rStyle.isNull())
        rPr.appendChild(std::move(rStyle));
    // Skipping rStyle keeps the reference restored above from being joined by a second one.
    for (const XMLNode& element : sortedBySchemaOrder(properties, Order::run))
        if (element.localName() != QLatin1String("rStyle"))
            rPr.appendChild(element.copy());
    if (!rPrChange.isNull())
        rPr.appendChild(std::move(rPrChange));
    return rPr;
}

// Builds the run that shows a list number or bullet, formatted like the paragraph mark with the
// level's own run properties on top. A red mark with a blue level gives a blue label.
DetachedXMLNode StyleResolver::labelRun(const Numbering::Label& label, XMLNode markRPr) const
{
    // Tracked insertions, deletions and moves concern the paragraph mark and must not carry over
    // to the label. The character style is added back separately below.
    static const QSet<QString> excluded { QStringLiteral("rStyle"), QStringLiteral("rPrChange"), QStringLiteral("ins"),
        QStringLiteral("del"), QStringLiteral("moveFrom"), QStringLiteral("moveTo") };
    const QString& ns = m_names.namespaceURI;
    Properties properties = Properties::parse(markRPr, m_names, m_theme, excluded);
    Properties::merge(label.run, properties, false, m_names);
    DetachedXMLNode rPr = newElement(u"rPr", m_names);
    if (const XMLNode rStyle = firstChild(markRPr, u"rStyle", ns))
        rPr.node().appendChild(adoptedCopy(rStyle, m_names));
    for (const XMLNode& element : sortedBySchemaOrder(properties, Order::run))
        rPr.node().appendChild(element.copy());
    DetachedXMLNode run = newElement(u"r", m_names);
    run.node().appendChild(std::move(rPr));
    QString text = label.text;
    // The space becomes part of the text, and the preserve attribute below keeps it from being
    // trimmed by XML readers.
    if (label.suffix == QLatin1String("space"))
        text += QLatin1Char(' ');
    // A level without text gets no t element, though the run can still carry the tab.
    if (!text.isEmpty()) {
        DetachedXMLNode t = newElement(u"t", m_names);
        t.node().setAttribute(QStringLiteral("xml:space"), QStringLiteral("http://www.w3.org/XML/1998/namespace"),
            QStringLiteral("preserve"));
        t.node().setStringValue(text);
        run.node().appendChild(std::move(t));
    }
    if (label.suffix == QLatin1String("tab"))
        run.node().appendChild(newElement(u"tab", m_names));
    return run;
}

Properties StyleResolver::paragraphChain(const StyleID& style)
{
    return cachedChain(m_paragraphChains, style, StyleSheet::Side::paragraph);
}

Properties StyleResolver::runChain(const StyleID& style)
{
    return cachedChain(m_runChains, style, StyleSheet::Side::run);
}

// Paragraph and run sides use separate caches because the key is the style id alone; one shared
// map would return the wrong side. Without a style the chain is empty and nothing is stored.
Properties StyleResolver::cachedChain(QHash<QString, Properties>& cache, const StyleID& style, StyleSheet::Side side)
{
    if (!style)
        return Properties();
    if (const auto cached = cache.constFind(*style); cached != cache.constEnd())
        return *cached;
    Properties chain = m_styles.chainProperties(style, side);
    cache.insert(*style, chain);
    return chain;
}

// With left="720" hanging="360" the label starts at 360, and the added stop at 720 lines up the
// text after the label's tab with the following lines. Without a positive hanging indent nothing
// is added.
void StyleResolver::addLabelTabStop(Properties& properties, const WordNames& names)
{
    const XMLNode ind = properties[QStringLiteral("ind")];
    const auto hanging = parseInteger(ind.attribute(u"hanging", names.namespaceURI));
    if (!ind || !hanging || *hanging <= 0)
        return;
    const qint64 left = parseInteger(ind.attribute(u"left", names.namespaceURI)).value_or(0);
    DetachedXMLNode tabs = newElement(u"tabs", names);
    tabs.node().appendChild(newElement(u"tab", names,
        { { QStringLiteral("pos"), QString::number(left) }, { QStringLiteral("val"), QStringLiteral("left") } }));
    // Going through merge keeps the paragraph's other stops and their order; a stop already at the
    // same position is replaced.
    Properties overlay;
    overlay.set(QStringLiteral("tabs"), std::move(tabs));
    Properties::merge(overlay, properties, false, names);
}

// QHash has no defined order, so sorting also makes the output repeatable. The nodes still belong
// to the elements in the given set, which is why callers append copies.
std::vector<XMLNode> StyleResolver::sortedBySchemaOrder(const Properties& properties, Order order)
{
    const QHash<QString, int>& positions = order == Order::paragraph ? paragraphOrder() : runOrder();
    std::vector<std::pair<QString, XMLNode>> named;
    for (auto it = properties.elements.constBegin(); it != properties.elements.constEnd(); ++it)
        named.emplace_back(it.key(), (*it)->node());
    // Unlisted names share one rank after the listed ones and are ordered alphabetically among
    // themselves.
    const int unlisted = int(positions.size());
    std::sort(named.begin(), named.end(), [&](const auto& a, const auto& b) {
        const int pa = positions.value(a.first, unlisted);
        const int pb = positions.value(b.first, unlisted);
        return pa != pb ? pa < pb : a.first < b.first;
    });
    std::vector<XMLNode> result;
    for (const auto& [name, element] : named)
        result.push_back(element);
    return result;
}

// Converts twentieths of a point to points.
StyledWordDocument::Layout StyleResolver::paragraphLayout(const Properties& properties, const WordNames& names)
{
    const QString& ns = names.namespaceURI;
    StyledWordDocument::Layout layout;
    layout.lineSpacing = parseLineSpacing(properties[QStringLiteral("spacing")], names);
    const XMLNode ind = properties[QStringLiteral("ind")];
    const auto hanging = parseNumber(ind.attribute(u"hanging", ns));
    const auto firstLine = parseNumber(ind.attribute(u"firstLine", ns));
    // A non-zero hanging indent wins and counts as negative: hanging="360" gives -18,
    // firstLine="240" gives 12. A hanging value of 0 lets firstLine apply.
    if (hanging && *hanging != 0)
        layout.firstLineOffset = -*hanging / 20;
    else if (firstLine && *firstLine != 0)
        layout.firstLineOffset = *firstLine / 20;
    for (const XMLNode& tab : properties[QStringLiteral("tabs")].childElements())
        if (const auto stop = parseTabStop(tab, names))
            layout.tabStops.push_back(*stop);
    return layout;
}

std::optional<StyledWordDocument::LineSpacing> StyleResolver::parseLineSpacing(XMLNode spacing, const WordNames& names)
{
    using LineSpacing = StyledWordDocument::LineSpacing;
    const auto line = parseNumber(spacing.attribute(u"line", names.namespaceURI));
    if (!line || *line <= 0)
        return std::nullopt;
    // The rule decides the unit: exact and atLeast measure in twentieths of a point, so 240 is 12
    // points, while other rules count in 240ths of a line, so 360 is 1.5 lines.
    const QString rule = spacing.attribute(u"lineRule", names.namespaceURI).value_or(QStringLiteral("auto"));
    if (rule == QLatin1String("exact"))
        return LineSpacing { LineSpacing::Kind::exactly, *line / 20 };
    if (rule == QLatin1String("atLeast"))
        return LineSpacing { LineSpacing::Kind::atLeast, *line / 20 };
    // Single spacing is reported as no setting. The test comes after the fixed rules because there
    // 240 is a real height.
    if (*line == 240)
        return std::nullopt;
    return LineSpacing { LineSpacing::Kind::multiple, *line / 240 };
}

std::optional<StyledWordDocument::TabStop> StyleResolver::parseTabStop(XMLNode tab, const WordNames& names)
{
    using TabStop = StyledWordDocument::TabStop;
    const auto position = parseNumber(tab.attribute(u"pos", names.namespaceURI));
    if (!position || *position < 0)
        return std::nullopt;
    const std::optional<QString> value = tab.attribute(u"val", names.namespaceURI);
    TabStop::Alignment alignment = TabStop::Alignment::left;
    // Missing or other values keep the left alignment. Bar and clear entries give no stop; a clear
    // entry can still occur here when merge took over a layer's tabs whole because nothing lay
    // beneath it.
    if (value == QLatin1String("center"))
        alignment = TabStop::Alignment::center;
    else if (value == QLatin1String("right") || value == QLatin1String("end"))
        alignment = TabStop::Alignment::right;
    else if (value == QLatin1String("decimal"))
        alignment = TabStop::Alignment::decimal;
    else if (value == QLatin1String("bar") || value == QLatin1String("clear"))
        return std::nullopt;
    return TabStop { *position / 20, alignment };
}

// Joins the t elements in document order without separators, so runs "Ab" and "cd" give "Abcd".
// Tabs and breaks add nothing.
QString StyleResolver::paragraphText(XMLNode node, const WordNames& names)
{
    const QString& ns = names.namespaceURI;
    QString text;
    std::vector<XMLNode> stack { node };
    while (!stack.empty()) {
        const XMLNode current = stack.back();
        stack.pop_back();
        if (current.is(u"t", ns)) {
            text += current.stringValue();
            continue;
        }
        // Text boxes have paragraph entries of their own, so their text stays out of the
        // surrounding paragraph. The start node is exempt.
        if (current != node && current.is(u"txbxContent", ns))
            continue;
        const std::vector<XMLNode> children = current.childElements();
        // Children are pushed in reverse so that the first one is popped first.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return text;
}

} // namespace lectoria
