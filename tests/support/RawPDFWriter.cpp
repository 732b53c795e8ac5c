#include "RawPDFWriter.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <QHash>

#include <memory>

namespace lectoria::test {

QByteArray rawPDF(const QList<QByteArray>& objects)
{
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer << /Root 1 0 R /Size " + QByteArray::number(objects.size() + 1) + " >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray pdfStream(const QByteArray& dictionaryEntries, const QByteArray& data)
{
    return "<< " + dictionaryEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
        + "\nendstream";
}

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
        const QByteArray resources = last
            ? "/Resources << " + font + " >>"
            : "/Resources << " + font + " /XObject << /X " + QByteArray::number(objects.size() + 2) + " 0 R >> >>";
        objects.append(pdfStream(
            "/Type /XObject /Subtype /Form /BBox [0 0 612 792] " + resources, last ? leaf : QByteArray("/X Do /X Do")));
    }
    return rawPDF(objects);
}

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
            glyphs.append(line.mid(at - 1, 2));
            ++v;
            continue;
        }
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
            if (!codes.contains(glyph))
                codes.insert(glyph, 33 + int(codes.size()) - 1);
            drawn += QByteArray::number(codes.value(glyph), 16).rightJustified(2, '0');
        }
        content += "BT /F1 12 Tf 40 " + QByteArray::number(740 - 30 * l) + " Td <" + drawn + "> Tj ET\n";
    }
    Q_ASSERT(codes.size() <= 224);
    QByteArray map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                     "1 begincodespacerange <00> <FF> endcodespacerange\n";
    map += QByteArray::number(codes.size()) + " beginbfchar\n";
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        map += "<" + QByteArray::number(it.value(), 16).rightJustified(2, '0') + "> <" + utf16Hex(it.key()) + ">\n";
    map += "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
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
