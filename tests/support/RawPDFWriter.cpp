/*
 * Builds small PDFs for tests as plain bytes. Builders collect object bodies in a list and pass it
 * to rawPDF, which numbers them from 1 by position, so each reference written into a body depends
 * on the order of the list. The costlyPages builders go through page, which puts five objects
 * first, so their own start at 6. Mixed-direction text takes two steps: drawnGlyphs turns a line
 * into glyphs from left to right, and drawnGlyphsPDF gives those glyphs codes and draws them.
 */
#include "RawPDFWriter.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <QHash>

#include <zlib.h>

#include <algorithm>

#include <memory>

namespace lectoria::test {

QByteArray rawPDF(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's number; after the
        // nine-byte header, object 1 is at offset 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 heads the free list and belongs to no object, so five objects give `0 6` here and a
    // /Size of 6.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Readers compute an entry's place from its number, so each must be exactly 20 bytes, newline
    // included. Offset 9 becomes `0000000009 00000 n `.
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Root 1 0 R /Size " + QByteArray::number(objects.size() + 1) + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdfStream(const QByteArray& dictionaryEntries, const QByteArray& data)
{
    // /Length counts the data alone, not the newline before endstream.
    return "<< " + dictionaryEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
        + "\nendstream";
}

// The page draws form 6 once and each later level doubles the draws, so the leaf runs 2^(depth -
// 1) times: depth 3 makes forms 6, 7 and 8 and runs the leaf four times. `depth` must be at least
// 1, as the page names object 6.
QByteArray nestedFormsPDF(int depth, const QByteArray& leaf)
{
    // 1 catalog, 2 pages, 3 page, 4 font, 5 page content, 6… the forms.
    const QByteArray font = "/Font << /F1 4 0 R >>";
    QList<QByteArray> objects {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " + font
            + " /XObject << /X 6 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdfStream({}, "/X Do"),
    };
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        // The form being built becomes object size + 1, so its successor is size + 2: at level 0
        // the list holds five objects, and form 6 names 7. The last form names no successor, which
        // ends the chain.
        const QByteArray resources = last
            ? "/Resources << " + font + " >>"
            : "/Resources << " + font + " /XObject << /X " + QByteArray::number(objects.size() + 2) + " 0 R >> >>";
        objects.append(pdfStream(
            "/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + resources, last ? leaf : QByteArray("/X Do /X Do")));
    }
    return rawPDF(objects);
}

namespace costlyPages {

namespace {

const QByteArray readableLine = "BT /F1 12 Tf 72 720 Td (Readable text on the page.) Tj ET\n";

// Objects 1 catalog, 2 pages, 3 the page with `resources` besides its fonts, 4 the font, 5 the page's
// content (the readable line, then `content`), 6… `objects`.
QByteArray page(const QByteArray& content, const QByteArray& resources, const QList<QByteArray>& objects = {},
    const QByteArray& fonts = {})
{
    // Callers write 6, 7 or 8 as fixed numbers, so one more object among these five would shift
    // their references.
    QList<QByteArray> all {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R " + fonts + " >> "
            + resources + " >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        pdfStream({}, readableLine + content),
    };
    all.append(objects);
    return rawPDF(all);
}

QByteArray reference(qsizetype object)
{
    return QByteArray::number(object) + " 0 R";
}

// PDF numbers have no exponent form, and the default format would write 0.00001 as 1e-05.
QByteArray number(double value)
{
    return QByteArray::number(value, 'f', 4);
}

// Makes a zlib stream, as /FlateDecode reads it, feeding the same 1 MiB block again and again so
// that the zeros are never held in full. Size 0 still runs one round with Z_FINISH and gives a
// complete, empty stream.
QByteArray deflatedZeros(qint64 size)
{
    z_stream stream {};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    do {
        const qint64 take = std::min<qint64>(left, zeros.size());
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(take);
        left -= take;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer may mean more is waiting, so deflate runs until it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

} // namespace

// Level 0 is object 6, so a level's successor is 6 + level + 1: depth 3 gives 6, 7 and 8, and 8
// paints plain gray.
QByteArray patternFanOut(int depth)
{
    QList<QByteArray> patterns;
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        const QByteArray resources = last ? "<< >>" : "<< /Pattern << /P " + reference(6 + level + 1) + " >> >>";
        const QByteArray content = last ? "0.5 g 0 0 50 50 re f" : "/Pattern cs /P scn 0 0 50 50 re f 50 0 50 50 re f";
        patterns.append(pdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
                                  "/XStep 100 /YStep 100 /Resources "
                + resources,
            content));
    }
    return page("/Pattern cs /P scn 0 0 100 100 re f", "/Pattern << /P 6 0 R >>", patterns);
}

// The cost lies in the number of cells: a `cell` of 1 puts 612 × 792 = 484,704 of them on the
// page.
QByteArray patternCells(double cell, bool text)
{
    const QByteArray size = number(cell);
    const QByteArray content = text ? "BT /F1 " + number(cell * 0.8) + " Tf 0 0 Td (x) Tj ET"
                                    : "0 0 " + number(cell / 2) + " " + number(cell / 2) + " re f";
    return page("/Pattern cs /P scn 0 0 612 792 re f", "/Pattern << /P 6 0 R >>",
        { pdfStream("/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 " + size + " " + size
                + "] /XStep " + size + " /YStep " + size + " /Resources << /Font << /F1 4 0 R >> >>",
            content) });
}

// Each step replaces the top value of the stack and leaves the depth as it was, so `steps` adds
// work without filling the stack. The matrix stretches the unit domain over the page.
QByteArray functionShading(int steps)
{
    const QByteArray program = "{ " + QByteArray("dup mul 0.5 add sin abs ").repeated(steps) + "dup dup }";
    return page("/S sh", "/Shading << /S 6 0 R >>",
        { "<< /ShadingType 1 /ColorSpace /DeviceRGB /Domain [0 1 0 1] /Matrix [612 0 0 792 0 0] /Function 7 0 R >>",
            pdfStream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", program) });
}

QByteArray image(int width, int height)
{
    // Rows are padded to whole bytes, so 10 pixels take 2. The product is made in 64 bits because
    // 200,000 × 200,000 pixels need 5,000,000,000 bytes, more than an int holds.
    const QByteArray data = deflatedZeros(qint64((width + 7) / 8) * height);
    return page("q 612 0 0 792 0 0 cm /I Do Q", "/XObject << /I 6 0 R >>",
        { pdfStream("/Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
                + QByteArray::number(height) + " /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
            data) });
}

// Numbered like patternFanOut; depth 4 fills the last form's rectangle 8 times.
QByteArray groupsFanOut(int depth)
{
    QList<QByteArray> forms;
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        const QByteArray resources = last ? "<< >>" : "<< /XObject << /X " + reference(6 + level + 1) + " >> >>";
        forms.append(pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >> "
                               "/Resources "
                + resources,
            last ? QByteArray("0 0 10 10 re f") : QByteArray("/X Do /X Do")));
    }
    return page("/X Do", "/XObject << /X 6 0 R >>", forms);
}

// The page shows A, code 65, which the encoding maps to /g; that procedure draws form 8, so a
// level's successor is 8 + level + 1. The font matrix makes the 1000-unit glyph 24 points wide at
// size 24.
QByteArray glyphFanOut(int depth)
{
    // 6 the Type 3 font, 7 its glyph procedure, 8… the forms.
    QList<QByteArray> objects {
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        "/CharProcs << /g 7 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> /FirstChar 65 "
        "/LastChar 65 /Widths [1000] /Resources << /XObject << /X 8 0 R >> >> >>",
        pdfStream({}, "1000 0 0 0 1000 1000 d1 /X Do"),
    };
    for (int level = 0; level < depth; ++level) {
        const bool last = level + 1 == depth;
        const QByteArray resources = last ? "<< >>" : "<< /XObject << /X " + reference(8 + level + 1) + " >> >>";
        objects.append(pdfStream("/Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources " + resources,
            last ? QByteArray("0 0 10 10 re f") : QByteArray("/X Do /X Do")));
    }
    return page("BT /G 24 Tf 72 600 Td (A) Tj ET", {}, objects, "/G 6 0 R");
}

} // namespace costlyPages

namespace {

bool isAlef(char16_t unit)
{
    return unit == 0x0622 || unit == 0x0623 || unit == 0x0625 || unit == 0x0627;
}

QByteArray utf16Hex(const QString& text)
{
    QByteArray hex;
    for (const QChar unit : text)
        hex += QByteArray::number(unit.unicode(), 16).rightJustified(4, '0');
    return hex.toUpper();
}

} // namespace

// Walks the visual positions and looks up the logical index of each. ICU calls do nothing once
// `status` holds an error, so one test after both is enough. `line` must stay unchanged while
// `bidi` is used, as ICU keeps a pointer to the text.
QStringList drawnGlyphs(const QString& line, ToUnicodeNames names)
{
    const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
    UErrorCode status = U_ZERO_ERROR;
    const auto length = static_cast<int32_t>(line.size());
    ubidi_setPara(
        bidi.get(), reinterpret_cast<const UChar*>(line.utf16()), length, UBIDI_DEFAULT_LTR, nullptr, &status);
    std::vector<int32_t> logicalOf(static_cast<size_t>(length));
    ubidi_getVisualMap(bidi.get(), logicalOf.data(), &status);
    if (U_FAILURE(status))
        return {};
    QStringList glyphs;
    for (int32_t v = 0; v < length; ++v) {
        const int32_t at = logicalOf[static_cast<size_t>(v)];
        const char16_t unit = line.at(at).unicode();
        // Drawn from the left, a lam-alef shows its alef first; the glyph stands for lam then alef.
        if (isAlef(unit) && v + 1 < length && logicalOf[static_cast<size_t>(v + 1)] == at - 1
            && line.at(at - 1) == QChar(0x0644)) {
            // With lam at 0 and alef at 1 the visual map is 1, 0: the alef comes up first, its
            // right neighbour is index 0, and both units are taken from there in logical order.
            // The extra step passes over the lam.
            glyphs.append(line.mid(at - 1, 2));
            ++v;
            continue;
        }
        // An odd level means right to left, where `(` is drawn as `)`. Characters without a mirror
        // come back unchanged.
        const bool mirrored = names == ToUnicodeNames::visual && (ubidi_getLevelAt(bidi.get(), at) & 1) != 0;
        glyphs.append(QString(QChar(mirrored ? char16_t(u_charMirror(unit)) : unit)));
    }
    return glyphs;
}

QByteArray drawnGlyphsPDF(const QList<QStringList>& lines)
{
    // One byte per glyph: the space is 32, every other glyph takes the next free code from 33.
    QHash<QString, int> codes { { QStringLiteral(" "), 32 } };
    QByteArray content;
    for (qsizetype l = 0; l < lines.size(); ++l) {
        QByteArray drawn;
        for (const QString& glyph : lines[l]) {
            // The space is already in the map, so the first new glyph gets 33 + 1 - 1 = 33 and the
            // next 34; a repeated glyph keeps its code.
            if (!codes.contains(glyph))
                codes.insert(glyph, 33 + int(codes.size()) - 1);
            drawn += QByteArray::number(codes.value(glyph), 16).rightJustified(2, '0');
        }
        content += "BT /F1 12 Tf 40 " + QByteArray::number(740 - 30 * l) + " Td <" + drawn + "> Tj ET\n";
    }
    // One-byte codes from 32 to 255 leave room for 224 different glyphs.
    Q_ASSERT(codes.size() <= 224);
    QByteArray map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                     "1 begincodespacerange <00> <FF> endcodespacerange\n";
    map += QByteArray::number(codes.size()) + " beginbfchar\n";
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        map += "<" + QByteArray::number(it.value(), 16).rightJustified(2, '0') + "> <" + utf16Hex(it.key()) + ">\n";
    map += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
    // Needs one width for each code from /FirstChar to /LastChar. At size 12 the space advances 3
    // points, other glyphs 6.
    QByteArray widths = "250";
    for (int code = 33; code <= 255; ++code)
        widths += " 500";
    return rawPDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> "
        "/Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255 /Widths [" + widths
            + "] /ToUnicode 6 0 R >>",
        pdfStream({}, content),
        pdfStream({}, map),
    });
}

} // namespace lectoria::test
