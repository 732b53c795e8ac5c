/*
 * Walks the main document's element tree and produces attributed text plus page settings. The
 * relationships are indexed first, because links and images are looked up by id during the walk.
 * Blocks then split into paragraphs and tables, paragraphs into runs, and runs append their text
 * to one shared builder. Formatting is read from the paragraphs and runs themselves and no style
 * is looked up, so styles must have been written out as direct formatting beforehand. The current
 * paragraph's style, open fields and text boxes are members that readParagraph resets before it
 * reads the runs.
 */
#include "documents/word/WordDocumentImporter.h"

#include "documents/AttributedTextBuilder.h"
#include "documents/PageSetup.h"
#include "documents/word/WordPartXML.h"
#include "documents/xml/XMLDocument.h"

#include <QColor>
#include <QHash>
#include <QImage>

#include <algorithm>

namespace lectoria {

namespace {

using wordxml::parseNumber;

// A twip is a twentieth of a point, so 1440 twips are 72 points, or one inch.
constexpr double pointsPerTwip = 1.0 / 20;
// Drawing sizes are in EMU: 914400 of them make an inch, and 914400 / 12700 = 72 points.
constexpr double emuPerPoint = 12700;

bool isRelationshipsNamespace(const QString& uri)
{
    // Comparing the ending accepts both the transitional and the strict form of the namespace,
    // whose URIs differ in what comes before.
    return uri.endsWith(QLatin1String("/relationships"));
}

std::optional<QString> relationshipAttribute(XMLNode element, QStringView localName)
{
    for (const XMLNode& attribute : element.attributes())
        if (attribute.localName() == localName && isRelationshipsNamespace(attribute.namespaceURI()))
            return attribute.stringValue();
    return std::nullopt;
}

// Searches depth first in document order without recursion and leaves out `node` itself. Children
// are pushed in reverse so that the first child is popped first. Gives a null node when nothing
// matches.
XMLNode firstDescendant(XMLNode node, QStringView localName)
{
    std::vector<XMLNode> stack { node };
    while (!stack.empty()) {
        const XMLNode current = stack.back();
        stack.pop_back();
        if (current != node && current.localName() == localName)
            return current;
        const std::vector<XMLNode> children = current.childElements();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    return XMLNode();
}

class Importer {
public:
    // The package is kept by reference and must outlive the importer, which reads image entries
    // from it during the walk.
    Importer(const WordPackage& package, QString ns)
        : m_package(package)
        , m_ns(std::move(ns))
    {
    }

    WordDocumentImporter::Result run(XMLNode root)
    {
        const XMLNode body = root.firstChildElement(u"body", m_ns);
        readBlocks(body, {});
        // Moves the builder out, so an importer is good for one run.
        WordDocumentImporter::Result result { std::move(m_builder).build(), {} };
        // The last section element directly under the body supplies the page setup of the whole
        // result. Sections that sit in a paragraph's properties are not considered.
        XMLNode section;
        for (const XMLNode& child : body.childElements())
            if (child.is(u"sectPr", m_ns))
                section = child;
        readPageSetup(section, result.documentAttributes);
        return result;
    }

private:
    using Blocks = QList<ParagraphStyle::TextBlock>;

    std::optional<QString> val(XMLNode element, QStringView name = u"val") const
    {
        return element.attribute(name, m_ns);
    }
    XMLNode child(XMLNode element, QStringView name) const { return element.firstChildElement(name, m_ns); }
    bool on(XMLNode element) const { return wordxml::isOnValue(element, m_ns); }

    // Content controls, custom XML and insertions only wrap what they hold.
    bool isWrapper(XMLNode element) const
    {
        return element.is(u"sdt", m_ns) || element.is(u"sdtContent", m_ns) || element.is(u"customXML", m_ns)
            || element.is(u"ins", m_ns);
    }

    // `blocks` lists the table cells around the container, outermost first, and is empty at the
    // top level. Elements that match no branch are skipped together with their content.
    void readBlocks(XMLNode container, const Blocks& blocks)
    {
        for (const XMLNode& element : container.childElements()) {
            if (element.is(u"p", m_ns))
                readParagraph(element, blocks);
            else if (element.is(u"tbl", m_ns))
                readTable(element, blocks);
            else if (isWrapper(element))
                readBlocks(element, blocks);
            else if (wordxml::isAlternateContent(element))
                readBlocks(wordxml::readBranch(element), blocks);
        }
    }

    // The children of `parent` named `localName`, also those inside wrappers, in document order.
    std::vector<XMLNode> wrappedChildren(XMLNode parent, QStringView localName) const
    {
        std::vector<XMLNode> found;
        std::vector<XMLNode> stack;
        const auto pushChildren = [&stack](XMLNode node) {
            const std::vector<XMLNode> children = node.childElements();
            stack.insert(stack.end(), children.rbegin(), children.rend());
        };
        pushChildren(parent);
        while (!stack.empty()) {
            const XMLNode current = stack.back();
            stack.pop_back();
            // A match is not searched further, and neither is anything but a wrapper. Rows of a
            // table nested in a cell therefore don't turn up among the outer table's rows.
            if (current.is(localName, m_ns))
                found.push_back(current);
            else if (isWrapper(current))
                pushChildren(current);
        }
        return found;
    }

    void readTable(XMLNode table, const Blocks& blocks)
    {
        // The number is taken before any cell is read, so an outer table gets 1 and a table nested
        // in it 2, and cells of different tables can't be confused.
        const int tableID = ++m_tables;
        int row = 0;
        for (const XMLNode& tr : wrappedChildren(table, u"tr")) {
            int column = 0;
            for (const XMLNode& tc : wrappedChildren(tr, u"tc")) {
                // A missing span counts as 1 and 0 is raised to 1, so the column always advances.
                // The upper bound keeps the conversion to int in range.
                const int span = int(
                    std::clamp(parseNumber(val(child(child(tc, u"tcPr"), u"gridSpan"))).value_or(1), 1.0, 1000.0));
                // Each cell extends its own copy, so that sibling cells don't inherit one
                // another's block.
                Blocks inner = blocks;
                inner.append({ tableID, row, column, 1, span });
                readBlocks(tc, inner);
                // Columns count grid positions, not cells: after a first cell spanning two
                // columns, the second cell starts at column 2.
                column += span;
            }
            ++row;
        }
    }

    void readParagraph(XMLNode p, const Blocks& blocks)
    {
        const XMLNode pPr = child(p, u"pPr");
        auto style = std::make_shared<ParagraphStyle>();
        // A missing or unknown value leaves the alignment at ParagraphStyle's default.
        const QString jc = val(child(pPr, u"jc")).value_or(QString());
        if (jc == QLatin1String("center"))
            style->alignment = ParagraphStyle::Alignment::center;
        else if (jc == QLatin1String("right") || jc == QLatin1String("end"))
            style->alignment = ParagraphStyle::Alignment::right;
        else if (jc == QLatin1String("both") || jc == QLatin1String("distribute"))
            style->alignment = ParagraphStyle::Alignment::justified;
        else if (jc == QLatin1String("left") || jc == QLatin1String("start"))
            style->alignment = ParagraphStyle::Alignment::left;
        const XMLNode ind = child(pPr, u"ind");
        const double left = parseNumber(val(ind, u"left")).value_or(0) * pointsPerTwip;
        style->headIndent = std::max(0.0, left);
        style->tailIndent = std::max(0.0, parseNumber(val(ind, u"right")).value_or(0) * pointsPerTwip);
        // The first line is computed from the left indent before clamping, and hanging takes
        // precedence over firstLine. With left 720 and hanging 360 the head indent is 36 points
        // and the first line starts at 36 - 18 = 18.
        double firstLine = left;
        if (const auto hanging = parseNumber(val(ind, u"hanging")))
            firstLine -= *hanging * pointsPerTwip;
        else if (const auto first = parseNumber(val(ind, u"firstLine")))
            firstLine += *first * pointsPerTwip;
        style->firstLineHeadIndent = std::max(0.0, firstLine);
        const XMLNode spacing = child(pPr, u"spacing");
        style->paragraphSpacingBefore = std::max(0.0, parseNumber(val(spacing, u"before")).value_or(0) * pointsPerTwip);
        style->paragraphSpacing = std::max(0.0, parseNumber(val(spacing, u"after")).value_or(0) * pointsPerTwip);
        style->textBlocks = blocks;
        // Must be set before readRuns, because readRun attaches this style to the text it appends.
        m_paragraph = style;
        m_textBoxes.clear();
        // Open fields don't carry over from the previous paragraph, so a field code that was never
        // closed can't hide the text that follows.
        m_fields.clear();
        readRuns(p, std::nullopt);
        // The paragraph mark carries the mark's run formatting.
        TextAttributes mark = runAttributes(child(pPr, u"rPr"));
        mark.paragraphStyle = m_paragraph;
        // An empty paragraph gets its newline too, so each p element that is read yields one
        // paragraph of text.
        m_builder.append(u"\n", mark);
        // Moved to a local first, because reading a box calls readParagraph, which clears and
        // refills the member. The boxes are read after the newline, so their content follows as
        // paragraphs of its own within the same table cells.
        const std::vector<XMLNode> boxes = std::move(m_textBoxes);
        for (const XMLNode& box : boxes)
            readBlocks(box, blocks);
    }

    // `link` is the link around `node`, handed down through nested elements until a run takes it.
    void readRuns(XMLNode node, const std::optional<QUrl>& link)
    {
        for (const XMLNode& element : node.childElements()) {
            if (element.namespaceURI() != m_ns) {
                if (wordxml::isAlternateContent(element))
                    readRuns(wordxml::readBranch(element), link);
                else if (element.localName() == QLatin1String("Choice")
                    || element.localName() == QLatin1String("Fallback"))
                    readRuns(element, link);
                continue;
            }
            // Deleted text and the source of a move are left out, and pPr has already been read by
            // readParagraph. Other elements of this namespace are searched for runs, so a wrapper
            // not named here doesn't lose its text.
            const QString name = element.localName();
            if (name == QLatin1String("r"))
                readRun(element, link);
            else if (name == QLatin1String("hyperlink")) {
                const std::optional<QUrl> url = hyperlink(element);
                // A hyperlink without a usable target keeps its text and takes over the
                // surrounding link, if there is one.
                readRuns(element, url ? url : link);
            } else if (name == QLatin1String("del") || name == QLatin1String("moveFrom")
                || name == QLatin1String("pPr"))
                continue;
            else
                readRuns(element, link); // fields, insertions, content controls, smart tags
        }
    }

    // Gives a URL for external http, https and mailto targets. A hyperlink without a relationship
    // id, such as a jump within the document, gives none, as does a scheme like "file".
    std::optional<QUrl> hyperlink(XMLNode element) const
    {
        const std::optional<QString> id = relationshipAttribute(element, u"id");
        if (!id)
            return std::nullopt;
        const auto target = relationshipTarget(*id, true);
        if (!target)
            return std::nullopt;
        const QUrl url(*target);
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            return url;
        return std::nullopt;
    }

    // The first entry with the id decides. If its target mode isn't the one asked for, the result
    // is none, so an image linked from outside the package is not treated as a package entry and a
    // link can't point to an internal part.
    std::optional<QString> relationshipTarget(const QString& id, bool external) const
    {
        // Relationship ids are read from the document's relationships in document order.
        for (const auto& relationship : m_relationshipsByID)
            if (relationship.first == id)
                return external == relationship.second.isExternal ? std::optional<QString>(relationship.second.target)
                                                                  : std::nullopt;
        return std::nullopt;
    }

public:
    // Has to be called before run, since the lookups during the walk see only what is stored here.
    void indexRelationships(const QByteArray& relationshipsXML)
    {
        // Relationship ids are not part of WordPackage::Relationship; read them here once.
        try {
            // An AppError thrown here is swallowed below: the text is still imported, but links
            // and images whose ids weren't indexed are missing.
            const XMLDocument document = XMLDocument::parse(relationshipsXML);
            for (const XMLNode& element : document.root().childElements()) {
                const auto id = element.attribute(u"Id");
                const auto target = element.attribute(u"Target");
                if (id && target)
                    m_relationshipsByID.emplace_back(*id,
                        WordPackage::Relationship { element.attribute(u"Type").value_or(QString()), *target,
                            element.attribute(u"TargetMode") == QLatin1String("External") });
            }
        } catch (const AppError&) {
        }
    }

private:
    // "RRGGBB"; "auto" and anything else is no colour.
    static std::optional<QColor> hexColor(const std::optional<QString>& value)
    {
        // The length is checked because QColor also accepts other digit counts after the "#", such
        // as the three-digit form: "F00" would otherwise pass as red.
        if (!value || value->size() != 6)
            return std::nullopt;
        const QColor parsed(QLatin1Char('#') + *value);
        return parsed.isValid() ? std::optional<QColor>(parsed) : std::nullopt;
    }

    // The sixteen named highlight colours; "none" and unknown names are no highlight.
    static std::optional<QColor> highlightColor(const QString& name)
    {
        static const QHash<QString, QRgb> colors {
            { QStringLiteral("black"), 0x000000 },
            { QStringLiteral("blue"), 0x0000FF },
            { QStringLiteral("cyan"), 0x00FFFF },
            { QStringLiteral("green"), 0x00FF00 },
            { QStringLiteral("magenta"), 0xFF00FF },
            { QStringLiteral("red"), 0xFF0000 },
            { QStringLiteral("yellow"), 0xFFFF00 },
            { QStringLiteral("white"), 0xFFFFFF },
            { QStringLiteral("darkBlue"), 0x000080 },
            { QStringLiteral("darkCyan"), 0x008080 },
            { QStringLiteral("darkGreen"), 0x008000 },
            { QStringLiteral("darkMagenta"), 0x800080 },
            { QStringLiteral("darkRed"), 0x800000 },
            { QStringLiteral("darkYellow"), 0x808000 },
            { QStringLiteral("darkGray"), 0x808080 },
            { QStringLiteral("lightGray"), 0xC0C0C0 },
        };
        const auto found = colors.constFind(name);
        if (found == colors.cend())
            return std::nullopt;
        // The table holds no alpha, and fromRgb ignores that part of the value, so the colours
        // come out opaque.
        return QColor::fromRgb(*found);
    }

    TextAttributes runAttributes(XMLNode rPr) const
    {
        TextAttributes attributes;
        // A run without properties gets the default attributes.
        if (!rPr)
            return attributes;
        const XMLNode fonts = child(rPr, u"rFonts");
        attributes.fontFamily = val(fonts, u"ascii");
        if (!attributes.fontFamily)
            attributes.fontFamily = val(fonts, u"hAnsi");
        // Sizes are given in half-points, so 24 means 12 points. Zero and negative sizes leave the
        // size unset, and large ones are capped at 1638 points.
        if (const auto size = parseNumber(val(child(rPr, u"sz"))); size && *size > 0)
            attributes.fontSize = std::min(*size / 2, 1638.0);
        if (on(child(rPr, u"b")))
            attributes.fontWeight = 700;
        attributes.italic = on(child(rPr, u"i"));
        const XMLNode underline = child(rPr, u"u");
        // Any underline style counts, including an element without a value, because an empty
        // optional also differs from "none".
        attributes.underline = underline && val(underline) != QLatin1String("none");
        attributes.strikethrough = on(child(rPr, u"strike")) || on(child(rPr, u"dstrike"));
        attributes.smallCaps = on(child(rPr, u"smallCaps"));
        attributes.foregroundColor = hexColor(val(child(rPr, u"color")));
        // A highlight is drawn over the run's shading.
        attributes.backgroundColor = highlightColor(val(child(rPr, u"highlight")).value_or(QString()));
        if (!attributes.backgroundColor)
            attributes.backgroundColor = hexColor(val(child(rPr, u"shd"), u"fill"));
        const QString vertical = val(child(rPr, u"vertAlign")).value_or(QString());
        if (vertical == QLatin1String("superscript"))
            attributes.verticalAlignment = TextAttributes::VerticalAlignment::superscript;
        else if (vertical == QLatin1String("subscript"))
            attributes.verticalAlignment = TextAttributes::VerticalAlignment::subscript;
        return attributes;
    }

    void readRun(XMLNode run, const std::optional<QUrl>& link)
    {
        TextAttributes attributes = runAttributes(child(run, u"rPr"));
        attributes.link = link;
        attributes.paragraphStyle = m_paragraph;
        // Built once so that the pieces of the run share one attribute object; symbols and images
        // make changed copies instead.
        const auto shared = std::make_shared<const TextAttributes>(attributes);
        // Small capitals are an attribute, but full capitals have none here, so the text itself is
        // upper-cased when it is appended.
        const bool caps = on(child(child(run, u"rPr"), u"caps"));
        for (const XMLNode& element : run.childElements()) {
            const QString name = element.localName();
            if (element.namespaceURI() != m_ns) {
                if (wordxml::isAlternateContent(element))
                    readRunObjects(wordxml::readBranch(element), attributes);
                continue;
            }
            // Handled before the check for hidden text, because the end of a code has to be
            // noticed while the code is being skipped. "begin" pushes true, "separate" turns it to
            // false so that the result is read, and "end" removes it. With a field inside
            // another's code the list is true, true and then true, false: the inner result stays
            // hidden while the outer code is open.
            if (name == QLatin1String("fldChar")) {
                const QString type = val(element, u"fldCharType").value_or(QString());
                if (type == QLatin1String("begin"))
                    m_fields.push_back(true);
                else if (type == QLatin1String("separate") && !m_fields.empty())
                    m_fields.back() = false;
                else if (type == QLatin1String("end") && !m_fields.empty())
                    m_fields.pop_back();
                continue;
            }
            // A field's code is not its text, nor is anything inside the code of an enclosing field.
            if (std::find(m_fields.begin(), m_fields.end(), true) != m_fields.end())
                continue;
            if (name == QLatin1String("t")) {
                const QString text = element.stringValue();
                m_builder.append(caps ? text.toUpper() : text, shared);
            } else if (name == QLatin1String("tab") || name == QLatin1String("ptab")) {
                m_builder.append(u"\t", shared);
            } else if (name == QLatin1String("br")) {
                const QString type = val(element, u"type").value_or(QString());
                // Breaks other than page breaks become a line separator, since a newline would end
                // the paragraph in the text.
                m_builder.append(type == QLatin1String("page") ? u"\f" : u"\u2028", shared);
            } else if (name == QLatin1String("cr")) {
                m_builder.append(u"\u2028", shared);
            } else if (name == QLatin1String("noBreakHyphen")) {
                m_builder.append(u"\u2011", shared);
            } else if (name == QLatin1String("softHyphen")) {
                m_builder.append(u"\u00AD", shared);
            } else if (name == QLatin1String("sym")) {
                bool ok = false;
                const uint code = val(element, u"char").value_or(QString()).toUInt(&ok, 16);
                // The code has to fit one QChar, which rules out zero, surrogates and values above
                // FFFF. A missing or non-hexadecimal code fails the conversion, and the symbol is
                // left out.
                if (ok && code > 0 && code <= 0xFFFF && !QChar::isSurrogate(code)) {
                    TextAttributes symbol = attributes;
                    if (const auto font = val(element, u"font"))
                        symbol.fontFamily = *font;
                    const QString character = QString(QChar(char16_t(code)));
                    m_builder.append(character, symbol);
                }
            } else if (name == QLatin1String("drawing") || name == QLatin1String("pict")
                || name == QLatin1String("object")) {
                readRunObjects(element, attributes);
            }
        }
    }

    // Images and text boxes inside a drawing; a group holds several text boxes.
    void readRunObjects(XMLNode container, const TextAttributes& attributes)
    {
        if (!container)
            return;
        // Text boxes are only collected here; readParagraph reads them once the current paragraph
        // is finished.
        for (const XMLNode& textBox : wordxml::textBoxesIn(container, m_ns))
            m_textBoxes.push_back(textBox);
        // DrawingML names its picture in blip's embed attribute and VML in imagedata's id. The
        // first picture found stands for the whole container.
        const XMLNode blip = firstDescendant(container, u"blip");
        const std::optional<QString> id = blip ? relationshipAttribute(blip, u"embed")
                                               : relationshipAttribute(firstDescendant(container, u"imagedata"), u"id");
        if (!id)
            return;
        const std::optional<QString> target = relationshipTarget(*id, false);
        if (!target)
            return;
        // resolveTarget expects a list of relationships, so the target already found is wrapped as
        // a list of one.
        const std::optional<QString> path = WordPackage::resolveTarget(u"image", m_package.documentPath,
            { WordPackage::Relationship { QStringLiteral("/image"), *target, false } });
        // The pointer is set even when no path resolves; a picture that can't be shown is a null
        // QImage, which the checks below rely on.
        const std::shared_ptr<const QImage> image = path ? imageAt(*path) : std::make_shared<const QImage>();
        QSizeF size;
        const XMLNode extent = firstDescendant(container, u"extent");
        const auto cx = parseNumber(extent.attribute(u"cx"));
        const auto cy = parseNumber(extent.attribute(u"cy"));
        // An extent of 1270000 EMU gives 100 points, capped at 14400. Without a usable extent the
        // pixel size counts at 96 pixels per inch, so 96 pixels become 72 points. If both are
        // missing, the size stays an invalid QSizeF.
        if (cx && cy && *cx > 0 && *cy > 0)
            size = QSizeF(std::min(*cx / emuPerPoint, 14400.0), std::min(*cy / emuPerPoint, 14400.0));
        else if (!image->isNull())
            size = QSizeF(image->width() * 0.75, image->height() * 0.75);
        TextAttributes withImage = attributes;
        withImage.attachment
            = TextAttributes::Attachment { path.value_or(*target), size, image->isNull() ? nullptr : image };
        // The object replacement character holds the attachment's place in the text, also when the
        // picture couldn't be decoded.
        m_builder.append(u"\uFFFC", withImage);
    }

    // An image part is read and decoded once, however often the document shows it: a logo on every
    // page must neither count against the package's budget nor take memory once per use.
    std::shared_ptr<const QImage> imageAt(const QString& path)
    {
        if (const auto found = m_images.constFind(path); found != m_images.constEnd())
            return *found;
        // An entry that is missing or can't be decoded is cached as a null image too, so it isn't
        // tried again on its next use.
        auto image = std::make_shared<QImage>();
        if (const std::optional<QByteArray> bytes = m_package.readEntry(path))
            image->loadFromData(*bytes);
        std::shared_ptr<const QImage> shared = std::move(image);
        m_images.insert(path, shared);
        return shared;
    }

    void readPageSetup(XMLNode section, QVariantMap& attributes) const
    {
        const XMLNode size = child(section, u"pgSz");
        const auto width = parseNumber(val(size, u"w"));
        const auto height = parseNumber(val(size, u"h"));
        // The paper size needs both numbers, while each margin below stands alone; absent values
        // are left out rather than given a default. A page of 12240 by 15840 twips becomes 612 by
        // 792 points.
        if (width && height)
            attributes.insert(PageSetup::paperSizeKey, QSizeF(*width * pointsPerTwip, *height * pointsPerTwip));
        const XMLNode margins = child(section, u"pgMar");
        const std::pair<const char16_t*, QString> keys[]
            = { { u"top", PageSetup::topMarginKey }, { u"left", PageSetup::leftMarginKey },
                  { u"bottom", PageSetup::bottomMarginKey }, { u"right", PageSetup::rightMarginKey } };
        for (const auto& [name, key] : keys)
            if (const auto value = parseNumber(val(margins, name)))
                attributes.insert(key, *value * pointsPerTwip);
    }

    const WordPackage& m_package;
    QString m_ns;
    AttributedTextBuilder m_builder;
    std::shared_ptr<const ParagraphStyle> m_paragraph;
    // Filled by readRunObjects and emptied by readParagraph.
    std::vector<XMLNode> m_textBoxes;
    QHash<QString, std::shared_ptr<const QImage>> m_images;
    std::vector<std::pair<QString, WordPackage::Relationship>> m_relationshipsByID;
    int m_tables = 0;
    // One entry per open complex field: true while its code is being read.
    std::vector<bool> m_fields;
};

} // namespace

WordDocumentImporter::Result WordDocumentImporter::import(XMLNode root, const WordPackage& package)
{
    // Taking the namespace from the root lets the same lookups serve any namespace the document
    // uses for its main elements.
    Importer importer(package, root.namespaceURI());
    // A package without this entry is still imported, but its links and images can't be resolved.
    if (const auto relationships = package.readEntry(WordPackage::relationshipsPath(package.documentPath)))
        importer.indexRelationships(*relationships);
    return importer.run(root);
}

} // namespace lectoria
