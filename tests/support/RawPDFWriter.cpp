#include "RawPDFWriter.h"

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

} // namespace lectoria::test
