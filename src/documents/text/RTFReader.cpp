/*
 * Turns RTF bytes into attributed text in one forward pass. The parser keeps a stack of group
 * states: an opening brace copies the current one and a closing brace drops it, so formatting ends
 * with its group. Literal bytes gather in m_bytes until a brace or another control sequence, then
 * flushBytes decodes them and emitDecoded adds them to m_pending, a run with one attribute set
 * that flushText hands to the builder. The group's destination decides whether text reaches the
 * document, fills a font name, a colour entry or a field instruction, or is dropped.
 */
#include "documents/text/RTFReader.h"

#include "documents/AttributedTextBuilder.h"
#include "documents/text/PlainTextDecoding.h"

#include <QHash>
#include <QList>

#include <memory>

namespace lectoria {

namespace {

// Where a group's text goes. Inner groups inherit it with the copied state, so they are skipped
// inside a skipped group unless they name a destination of their own.
enum class Destination { text, skip, fontTable, colorTable, fieldInstruction };

// What a brace saves and restores. The starting size of 24 half-points is 12 points, and a font of
// -1 stands for the document's default font, looked up when the attributes are made.
struct GroupState {
    Destination destination = Destination::text;
    int font = -1;
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool smallCaps = false;
    int colour = 0;
    int highlight = 0; // colour table index; 0 is none
    TextAttributes::VerticalAlignment verticalAlignment = TextAttributes::VerticalAlignment::baseline;
    std::optional<QUrl> link;
    int unicodeSkip = 1;
    ParagraphStyle paragraph;
    SharedTextAttributes cached; // the attribute set for the state above, made on first use
};

// A codePage of 0 means none is known and the document's applies; -1 marks a symbol font.
struct FontDefinition {
    QString family;
    int codePage = 0;
};

// Code page of a font's \fcharset.
int codePageForCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252;
    case 2:
        return -1; // symbol fonts: bytes stand for the font's own glyphs
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    // A charset without an entry, such as 1, gives 0, and currentCodePage then uses the document's
    // code page.
    default:
        return 0;
    }
}

// Decodes a whole run at once, so that multi-byte characters stay together. Code page 932 becomes
// the converter name cp932. If that converter is unknown, the bytes are read as Windows-1252
// instead.
QString decodeBytes(const QByteArray& bytes, int codePage)
{
    // A symbol byte keeps its value in the private use area: 0xB7 becomes U+F0B7. The cast to
    // uchar keeps bytes from 0x80 up from counting as negative.
    if (codePage == -1) {
        QString text;
        for (const char byte : bytes)
            text.append(QChar(char16_t(0xF000 + static_cast<uchar>(byte))));
        return text;
    }
    const QByteArray name = codePage == 10000 ? QByteArray("macintosh") : "cp" + QByteArray::number(codePage);
    return decodeWithSubstitution(bytes, name.constData())
        .value_or(decodeWithSubstitution(bytes, "windows-1252").value_or(QString::fromLatin1(bytes)));
}

// Destinations whose text is never part of the document.
bool isSkippedDestination(QByteArrayView word)
{
    // The match is exact, so each variant of header and footer needs its own entry. The views
    // point at string literals, which outlive the static list.
    static const QList<QByteArrayView> words { "stylesheet", "info", "pict", "object", "header", "headerl", "headerr",
        "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid", "atnauthor", "xe",
        "tc", "txe", "rxe", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "themedata",
        "colorschememapping", "datastore", "latentstyles", "pgdsctbl", "filetbl", "bkmkstart", "bkmkend", "nonshppict",
        "shp", "shpinst", "template", "xmlnstbl", "mmathPr", "userprops", "docvar", "fldtype" };
    return words.contains(word);
}

// Holds only a view of the bytes, which must outlive the parser, and serves a single parse,
// because parse() moves the builder out.
class RTFParser {
public:
    explicit RTFParser(QByteArrayView data)
        : m_data(data)
    {
    }

    AttributedText parse()
    {
        // This base state lies below the file's own groups and closeGroup keeps it, so state()
        // stays valid when there are too many closing braces.
        m_stack.append(GroupState());
        while (m_at < m_data.size()) {
            const char c = m_data[m_at++];
            switch (c) {
            case '{':
                openGroup();
                break;
            case '}':
                closeGroup();
                break;
            case '\\':
                controlSequence();
                break;
            // Line ends in the source are layout, not text. They leave m_groupStart alone, so a
            // destination word may stand on the line after its brace.
            case '\r':
            case '\n':
                break;
            default:
                textByte(c);
                break;
            }
        }
        // The last bytes must be decoded first, since they add to the pending run that flushText
        // then hands over.
        flushBytes();
        flushText();
        return std::move(m_builder).build();
    }

private:
    // Bounds the memory that nested braces can take. With the base state on the stack, 4,095
    // nested groups get a state of their own.
    static constexpr int maximumDepth = 4096;

    GroupState& state() { return m_stack.last(); }

    // Must follow each change to a field that currentAttributes reads. The link is the exception,
    // as it is compared there.
    void changed() { state().cached.reset(); }

    void openGroup()
    {
        // The bytes gathered so far belong to the outer group and are decoded before the new state
        // covers it.
        flushBytes();
        m_skip = 0;
        if (m_stack.size() >= maximumDepth) {
            ++m_flatDepth; // deeper groups share their parent's state
            return;
        }
        // The copy includes the cached attributes, so a group without formatting of its own
        // continues the pending run.
        GroupState copy = state();
        m_stack.append(std::move(copy));
        m_groupStart = true;
    }

    void closeGroup()
    {
        // Decoded while the closing group is still on top, because its font and destination apply
        // to these bytes.
        flushBytes();
        m_skip = 0;
        m_groupStart = false;
        // The groups without a state are the innermost ones, so closing braces use up their count
        // before the stack shrinks.
        if (m_flatDepth > 0) {
            --m_flatDepth;
            return;
        }
        if (m_stack.size() <= 1)
            return;
        const GroupState closed = m_stack.takeLast();
        // A font entry may end with its group instead of a semicolon, so the name gathered so far
        // is stored here.
        if (closed.destination == Destination::fontTable && m_currentFontDefinition >= 0)
            finishFontName();
        // Only the outermost instruction group completes the link. In {\field{\*\fldinst{HYPERLINK
        // "a"}}{\fldrslt b}} the first closing brace leaves the instruction open and the second
        // sets the link on the field's group. The result group copies it from there, and the link
        // ends with the field.
        if (closed.destination == Destination::fieldInstruction
            && state().destination != Destination::fieldInstruction) {
            state().link = linkFromInstruction(m_fieldInstruction);
            m_fieldInstruction.clear();
        }
    }

    // The target is what stands between the first two quotes, or else the first word after the
    // nine letters of HYPERLINK. HYPERLINK "page.html" gives page.html; an empty or invalid target
    // gives no link.
    static std::optional<QUrl> linkFromInstruction(const QString& instruction)
    {
        const QString trimmed = instruction.trimmed();
        if (!trimmed.startsWith(QStringLiteral("HYPERLINK"), Qt::CaseInsensitive))
            return std::nullopt;
        const qsizetype open = trimmed.indexOf(u'"');
        const qsizetype close = open < 0 ? -1 : trimmed.indexOf(u'"', open + 1);
        const QString target
            = close > open ? trimmed.mid(open + 1, close - open - 1) : trimmed.mid(9).trimmed().section(u' ', 0, 0);
        const QUrl url(target);
        return url.isValid() && !target.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
    }

    // Starts just behind the backslash. Letters form a control word with an optional number, while
    // any other character is a symbol by itself. A backslash that ends the data is dropped.
    void controlSequence()
    {
        if (m_at >= m_data.size())
            return;
        const char c = m_data[m_at];
        if (c != '\'') // consecutive \'hh bytes may form one multi-byte character
            flushBytes();
        if (!isLetter(c)) {
            ++m_at;
            controlSymbol(c);
            m_groupStart = false;
            return;
        }
        const qsizetype wordStart = m_at;
        while (m_at < m_data.size() && isLetter(m_data[m_at]) && m_at - wordStart < 32)
            ++m_at;
        const QByteArrayView word = m_data.sliced(wordStart, m_at - wordStart);
        std::optional<int> parameter;
        if (m_at < m_data.size() && (m_data[m_at] == '-' || isDigit(m_data[m_at]))) {
            const bool negative = m_data[m_at] == '-';
            if (negative)
                ++m_at;
            // Only the first ten digits count, at most 9,999,999,999, so the value cannot overflow
            // however long the number is. The remaining digits are still consumed, and the clamp
            // makes the result fit an int.
            qint64 value = 0;
            const qsizetype digitsStart = m_at;
            while (m_at < m_data.size() && isDigit(m_data[m_at])) {
                if (m_at - digitsStart < 10)
                    value = value * 10 + (m_data[m_at] - '0');
                ++m_at;
            }
            value = std::clamp<qint64>(negative ? -value : value, INT32_MIN, INT32_MAX);
            parameter = static_cast<int>(value);
        }
        // One space after a word belongs to the word; a second one is text.
        if (m_at < m_data.size() && m_data[m_at] == ' ')
            ++m_at;
        // Kept for controlWord, as a destination is recognised only in the first word of a group
        // or after \*.
        const bool atGroupStart = m_groupStart;
        m_groupStart = false;
        controlWord(word, parameter, atGroupStart);
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void controlSymbol(char c)
    {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            textByte(c);
            break;
        case '~':
            emitText(u"\u00A0");
            break;
        case '_':
            emitText(u"\u2011");
            break;
        case '-':
            break; // optional hyphen
        case '*':
            // Returns early so that the mark is still set when the next control word arrives; the
            // other symbols clear it.
            m_ignorable = true;
            return;
        case '\'':
            hexByte();
            break;
        // An escaped line end means the same as \par.
        case '\r':
        case '\n':
            paragraphBreak();
            break;
        default:
            break;
        }
        m_ignorable = false;
    }

    // The byte takes the same way as a literal one, so \'83\'65 in a Shift JIS font reaches the
    // decoder as one two-byte character. Two characters that are no hex number are consumed
    // without adding text.
    void hexByte()
    {
        if (m_at + 2 > m_data.size())
            return;
        bool ok = false;
        const int value = QByteArray(m_data.sliced(m_at, 2).data(), 2).toInt(&ok, 16);
        m_at += 2;
        if (ok)
            textByte(static_cast<char>(value));
    }

    void controlWord(QByteArrayView word, std::optional<int> parameter, bool atGroupStart)
    {
        // The mark of \* applies to one word only, so it is taken and cleared at once.
        const bool ignorable = m_ignorable;
        m_ignorable = false;
        GroupState& s = state();
        // A word without a number counts as 1, so \b turns bold on and \b0 turns it off.
        const int value = parameter.value_or(1);

        if (atGroupStart || ignorable) {
            if (word == "fonttbl") {
                s.destination = Destination::fontTable;
                return;
            }
            if (word == "colortbl") {
                s.destination = Destination::colorTable;
                return;
            }
            if (word == "fldinst") {
                s.destination = Destination::fieldInstruction;
                m_fieldInstruction.clear();
                return;
            }
            // These groups hold text to be shown, so they keep the destination they inherited.
            // Testing them before the next condition keeps them even when marked with \*.
            if (word == "fldrslt" || word == "field" || word == "listtext" || word == "pntext") {
                return;
            }
            // A group marked with \* whose word was not handled above is dropped whole, as the
            // mark allows.
            if (ignorable || isSkippedDestination(word)) {
                s.destination = Destination::skip;
                return;
            }
        }
        // The raw bytes that follow may contain braces and backslashes, so they must be stepped
        // over in skipped groups too, hence before the skip test. A negative count moves nothing,
        // and a count that is too large stops at the end of the data.
        if (word == "bin") {
            flushBytes();
            m_at = std::min(m_data.size(), m_at + std::max(0, parameter.value_or(0)));
            return;
        }
        if (s.destination == Destination::skip)
            return;
        if (s.destination == Destination::colorTable) {
            if (word == "red")
                m_colour.setRed(std::clamp(value, 0, 255));
            else if (word == "green")
                m_colour.setGreen(std::clamp(value, 0, 255));
            else if (word == "blue")
                m_colour.setBlue(std::clamp(value, 0, 255));
            // Tells an entry that has parts from an empty one, which textByte stores as no colour.
            m_colourSet = true;
            return;
        }
        if (s.destination == Destination::fontTable) {
            if (word == "f") {
                // A new font number also ends the entry before it, whose name must be stored while
                // its number is still current.
                if (m_currentFontDefinition >= 0)
                    finishFontName();
                m_currentFontDefinition = value;
            } else if (word == "fcharset") {
                m_fonts[m_currentFontDefinition].codePage = codePageForCharset(value);
            } else if (word == "cpg") {
                m_fonts[m_currentFontDefinition].codePage = value;
            } else if (word == "u") {
                m_fontName.append(QChar(char16_t(value < 0 ? value + 65536 : value)));
            }
            return;
        }

        // Document-level settings.
        if (word == "ansicpg") {
            // Applies to bytes decoded from here on; controlSequence has already flushed the
            // earlier ones.
            m_codePage = value;
        } else if (word == "ansi") {
            m_codePage = 1252;
        } else if (word == "mac") {
            m_codePage = 10000;
        } else if (word == "pc") {
            m_codePage = 437;
        } else if (word == "pca") {
            m_codePage = 850;
        } else if (word == "deff") {
            m_defaultFont = value;
        }
        // Characters.
        else if (word == "par" || word == "sect" || word == "cell" || word == "nestcell") {
            paragraphBreak();
        } else if (word == "line") {
            emitText(u"\u2028");
        } else if (word == "page") {
            emitText(u"\u000C");
        } else if (word == "tab") {
            emitText(u"\t");
        } else if (word == "u") {
            emitText(QString(QChar(char16_t(value < 0 ? value + 65536 : value))));
            m_skip = s.unicodeSkip;
        } else if (word == "uc") {
            s.unicodeSkip = std::max(0, value);
        } else if (word == "emdash") {
            emitText(u"\u2014");
        } else if (word == "endash") {
            emitText(u"\u2013");
        } else if (word == "emspace") {
            emitText(u"\u2003");
        } else if (word == "enspace") {
            emitText(u"\u2002");
        } else if (word == "qmspace") {
            emitText(u"\u2005");
        } else if (word == "bullet") {
            emitText(u"\u2022");
        } else if (word == "lquote") {
            emitText(u"\u2018");
        } else if (word == "rquote") {
            emitText(u"\u2019");
        } else if (word == "ldblquote") {
            emitText(u"\u201C");
        } else if (word == "rdblquote") {
            emitText(u"\u201D");
        }
        // Character formatting.
        else if (word == "plain") {
            s.font = m_defaultFont;
            s.halfPoints = 24;
            s.bold = s.italic = s.underline = s.strikethrough = s.smallCaps = false;
            s.colour = s.highlight = 0;
            s.verticalAlignment = TextAttributes::VerticalAlignment::baseline;
            changed();
        } else if (word == "f") {
            s.font = value;
            changed();
        } else if (word == "fs") {
            // The bounds keep the size between 0.5 and 1,638 points.
            s.halfPoints = std::clamp(value, 1, 3276);
            changed();
        } else if (word == "b") {
            s.bold = value != 0;
            changed();
        } else if (word == "i") {
            s.italic = value != 0;
            changed();
        } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "uldash"
            || word == "ulwave" || word == "ulth") {
            s.underline = value != 0;
            changed();
        } else if (word == "ulnone") {
            s.underline = false;
            changed();
        } else if (word == "strike" || word == "striked") {
            s.strikethrough = value != 0;
            changed();
        } else if (word == "scaps") {
            s.smallCaps = value != 0;
            changed();
        } else if (word == "cf") {
            s.colour = value;
            changed();
        } else if (word == "highlight" || word == "cb") {
            s.highlight = value;
            changed();
        } else if (word == "super") {
            s.verticalAlignment = TextAttributes::VerticalAlignment::superscript;
            changed();
        } else if (word == "sub") {
            s.verticalAlignment = TextAttributes::VerticalAlignment::subscript;
            changed();
        } else if (word == "nosupersub") {
            s.verticalAlignment = TextAttributes::VerticalAlignment::baseline;
            changed();
        }
        // Paragraph formatting (lengths in twips).
        else if (word == "pard") {
            s.paragraph = ParagraphStyle();
            changed();
        } else if (word == "ql" || word == "qc" || word == "qr" || word == "qj") {
            s.paragraph.alignment = word == "ql" ? ParagraphStyle::Alignment::left
                : word == "qc"                   ? ParagraphStyle::Alignment::center
                : word == "qr"                   ? ParagraphStyle::Alignment::right
                                                 : ParagraphStyle::Alignment::justified;
            changed();
        } else if (word == "li") {
            // firstLineHeadIndent is absolute while \fi is relative to \li, so the distance is
            // carried over. \fi-360 sets the first line to -18, then \li720 sets the indent to 36
            // and the first line to 18; the opposite order gives the same.
            const double firstLineOffset = s.paragraph.firstLineHeadIndent - s.paragraph.headIndent;
            s.paragraph.headIndent = value / 20.0;
            s.paragraph.firstLineHeadIndent = s.paragraph.headIndent + firstLineOffset;
            changed();
        } else if (word == "fi") {
            s.paragraph.firstLineHeadIndent = s.paragraph.headIndent + value / 20.0;
            changed();
        } else if (word == "ri") {
            s.paragraph.tailIndent = value / 20.0;
            changed();
        } else if (word == "sb") {
            s.paragraph.paragraphSpacingBefore = value / 20.0;
            changed();
        } else if (word == "sa") {
            s.paragraph.paragraphSpacing = value / 20.0;
            changed();
        } else if (word == "tx") {
            // Twenty twips make a point, so \tx720 is a stop at 36 points. Stops add up until
            // \pard clears them.
            s.paragraph.tabStops.append({ value / 20.0, ParagraphStyle::TabStop::Alignment::left, {} });
            changed();
        }
    }

    void textByte(char byte)
    {
        m_groupStart = false;
        GroupState& s = state();
        if (s.destination == Destination::skip)
            return;
        // A fallback byte counts the same whether it is literal or written as \'hh.
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        if (s.destination == Destination::colorTable) {
            // A semicolon closes an entry. In {\colortbl;\red255;} the first one stores no colour
            // as entry 0 and the second stores red as entry 1, which \cf1 then selects.
            if (byte == ';') {
                m_colours.append(m_colourSet ? std::optional<QColor>(m_colour) : std::nullopt);
                m_colour = QColor(0, 0, 0);
                m_colourSet = false;
            }
            return;
        }
        m_bytes.append(byte);
    }

    // The font's code page goes before the document's. Within the font table the font being
    // defined counts, since its name is written in its own charset.
    int currentCodePage() const
    {
        const GroupState& s = m_stack.last();
        const int fontNumber = s.destination == Destination::fontTable ? m_currentFontDefinition
                                                                       : (s.font >= 0 ? s.font : m_defaultFont);
        const auto font = m_fonts.constFind(fontNumber);
        // A symbol font's own name is written in the document's code page.
        if (font != m_fonts.cend() && font->codePage != 0
            && !(font->codePage == -1 && s.destination == Destination::fontTable))
            return font->codePage;
        return m_codePage;
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        const QByteArray bytes = std::exchange(m_bytes, QByteArray());
        // Plain ASCII needs no converter, except in a symbol font, where these bytes stand for
        // glyphs as well.
        bool ascii = true;
        for (const char byte : bytes)
            ascii = ascii && static_cast<uchar>(byte) < 0x80;
        const int codePage = currentCodePage();
        const QString text = ascii && codePage != -1 ? QString::fromLatin1(bytes) : decodeBytes(bytes, codePage);
        if (state().destination == Destination::fontTable) {
            // A semicolon ends a name, and one run of bytes may hold the end of one name and the
            // start of another.
            for (const QChar c : text) {
                if (c == u';')
                    finishFontName();
                else
                    m_fontName.append(c);
            }
            return;
        }
        emitDecoded(text);
    }

    void finishFontName()
    {
        // At a closing brace the name is often already stored and the buffer empty; the test keeps
        // that from erasing the family.
        if (m_currentFontDefinition >= 0 && !m_fontName.trimmed().isEmpty())
            m_fonts[m_currentFontDefinition].family = m_fontName.trimmed();
        m_fontName.clear();
    }

    // Takes characters that come from control words and are already Unicode. The bytes before them
    // go out first, which keeps the text in order.
    void emitText(QStringView text)
    {
        flushBytes();
        if (state().destination == Destination::skip)
            return;
        if (m_skip > 0) {
            --m_skip; // a control word counts as one skipped character
            return;
        }
        emitDecoded(text.toString());
    }

    void emitDecoded(const QString& text)
    {
        GroupState& s = state();
        if (s.destination == Destination::fieldInstruction) {
            m_fieldInstruction.append(text);
            return;
        }
        if (s.destination != Destination::text)
            return;
        const SharedTextAttributes attributes = currentAttributes();
        // Text with other attributes starts a new run, so the old one goes to the builder before
        // its attributes are replaced.
        if (attributes != m_pendingAttributes)
            flushText();
        m_pendingAttributes = attributes;
        m_pending.append(text);
    }

    // A break goes the way of other text, so it adds nothing within a skipped group or a table
    // definition.
    void paragraphBreak() { emitText(u"\n"); }

    void flushText()
    {
        if (!m_pending.isEmpty())
            m_builder.append(m_pending, m_pendingAttributes);
        m_pending.clear();
    }

    SharedTextAttributes currentAttributes()
    {
        GroupState& s = state();
        // closeGroup sets a link without calling changed(), so the cached set is reused only while
        // its link still matches.
        if (s.cached && s.cached->link == s.link)
            return s.cached;
        TextAttributes attributes;
        const auto font = m_fonts.constFind(s.font >= 0 ? s.font : m_defaultFont);
        if (font != m_fonts.cend() && !font->family.isEmpty())
            attributes.fontFamily = font->family;
        attributes.fontSize = s.halfPoints / 2.0;
        if (s.bold)
            attributes.fontWeight = 700;
        attributes.italic = s.italic;
        attributes.underline = s.underline;
        attributes.strikethrough = s.strikethrough;
        attributes.smallCaps = s.smallCaps;
        // Colour 0 and numbers beyond the table leave the colour unset, as an empty entry does.
        if (s.colour > 0 && s.colour < m_colours.size())
            attributes.foregroundColor = m_colours[s.colour];
        if (s.highlight > 0 && s.highlight < m_colours.size())
            attributes.backgroundColor = m_colours[s.highlight];
        attributes.verticalAlignment = s.verticalAlignment;
        attributes.link = s.link;
        // The default style stays unset, which spares an allocation for plain paragraphs.
        if (s.paragraph != ParagraphStyle())
            attributes.paragraphStyle = std::make_shared<const ParagraphStyle>(s.paragraph);
        s.cached = std::make_shared<const TextAttributes>(std::move(attributes));
        return s.cached;
    }

    QByteArrayView m_data;
    qsizetype m_at = 0;
    QList<GroupState> m_stack;
    // Open groups beyond maximumDepth, which have no entry on the stack.
    int m_flatDepth = 0;
    bool m_groupStart = false;
    bool m_ignorable = false;
    int m_skip = 0;
    int m_codePage = 1252;
    int m_defaultFont = 0;
    QHash<int, FontDefinition> m_fonts;
    int m_currentFontDefinition = -1;
    QString m_fontName;
    // In the order of the table, so that the position is the number \cf and \highlight use.
    QList<std::optional<QColor>> m_colours;
    QColor m_colour { 0, 0, 0 };
    bool m_colourSet = false;
    QString m_fieldInstruction;
    // Undecoded bytes that share one font and destination; they must be flushed before either
    // changes.
    QByteArray m_bytes;
    QString m_pending;
    SharedTextAttributes m_pendingAttributes;
    AttributedTextBuilder m_builder;
};

} // namespace

// The opening mark is the only condition. Past it, whatever text parse() finds is returned, even
// when the data breaks off inside a group.
std::optional<AttributedText> parseRTF(QByteArrayView data)
{
    if (!data.startsWith("{\\rtf"))
        return std::nullopt;
    return RTFParser(data).parse();
}

} // namespace lectoria
