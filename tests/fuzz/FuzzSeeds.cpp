// Writes a small seed corpus for every harness into <folder>/<harness>/: valid inputs made with the
// project's own writers, so the fuzzer starts from the formats' real shapes.
#include "DocxBuilder.h"
#include "EPUBBuilder.h"
#include "FuzzSupport.h"
#include "MP3Fixture.h"
#include "RawPDFWriter.h"
#include "RawZipWriter.h"

#include "documents/ZipArchive.h"
#include "documents/pdf/PDFLayout.h"
#include "speech/WordTiming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace lectoria;

namespace {

// Numbers the seeds of each harness from 1 and ends the program on the first failure, so a corpus
// is never left incomplete behind a success code. The functions below share one writer by
// reference: a copy would count from its own state and overwrite files already written.
class SeedWriter {
public:
    explicit SeedWriter(const QString& root)
        : m_root(root)
    {
    }

    void add(const QString& harness, const QByteArray& bytes)
    {
        // mkpath also succeeds when the folder is already there, so a second run into the same
        // place works.
        QDir folder(m_root);
        if (!folder.mkpath(harness))
            fail(harness);
        // A harness not seen before starts at zero in the hash, so its first file is seed-1. The
        // count goes up before the write, which does no harm because a failed write ends the
        // program.
        const QString path = folder.filePath(harness + QStringLiteral("/seed-") + QString::number(++m_count[harness]));
        QFile file(path);
        // Truncating lets a new run replace a longer file of the same name. A short write counts
        // as a failure, just as a file that will not open does.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fail(path);
    }

private:
    // Marked as not returning, since it ends the process with status 1 after naming the harness or
    // path concerned.
    [[noreturn]] static void fail(const QString& what)
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(what));
        std::exit(1);
    }

    QString m_root;
    QHash<QString, int> m_count;
};

// The speech-marks harness reads two bytes of chunk length and a byte choosing raw or encoded.
QByteArray speechMarksInput(quint16 chunkLength, bool encode, const QByteArray& rest)
{
    QByteArray input;
    // The length goes in with its low byte first, so 12 becomes 0C 00. The next byte is 1 for
    // encode and 0 otherwise, and the rest follows unchanged.
    input.append(char(chunkLength & 0xff)).append(char(chunkLength >> 8)).append(char(encode ? 1 : 0));
    return input + rest;
}

void writeSpeechMarks(SeedWriter& seeds)
{
    // The list is not tidy on purpose of shape: the last word goes back in time, from 0.5 to 0.25,
    // and ends at 40, past the sentence's end at 12.
    const QByteArray marks = R"([{"type":"sentence","time":0,"start":0,"end":12},)"
                             R"({"type":"word","time":0.125,"start":0,"end":5},)"
                             R"({"type":"word","time":0.5,"start":6,"end":11},)"
                             R"({"type":"word","time":0.25,"start":11,"end":40}])";
    // The same marks go in twice, as plain JSON with the flag set and as ready-made Base64 without
    // it. The chunk length of 12 is shorter than any single mark.
    seeds.add(QStringLiteral("fuzz_speech_marks"), speechMarksInput(12, true, marks));
    seeds.add(QStringLiteral("fuzz_speech_marks"), speechMarksInput(12, false, marks.toBase64()));
    const std::vector<WordTiming> timings { { 0.0, { 0, 5 } }, { 0.75, { 6, 11 } } };
    // The third seed has the form the project's own encoder writes for word timings, not the JSON
    // list.
    seeds.add(QStringLiteral("fuzz_speech_marks"), speechMarksInput(12, false, WordTiming::encodeList(timings)));
}

// Collects references to other hosts in the places markup allows them: base, link, a refresh, an
// import, src, srcset and an inline style with a capitalised scheme and spaces inside the
// brackets. The link to chapter2.xhtml is relative, for contrast. The raw strings need their own
// delimiter because the inline style contains a bracket followed by a quote, which would end a
// plain one. Names under .invalid are reserved and never resolve.
const QByteArray chapterMarkup
    = R"html(<html><head><base href="https://example.invalid/"/><link rel="stylesheet" href="//cdn.invalid/a.css"/>)html"
      R"html(<meta http-equiv="refresh" content="0; url=https://example.invalid/"/>)html"
      R"html(<style>@import url(https://example.invalid/b.css);</style></head>)html"
      R"html(<body><img src="http://example.invalid/i.png" srcset="https://example.invalid/2x.png 2x"/>)html"
      R"html(<p style="background: url( 'HTTPS://example.invalid/c.png' )">Text</p><a href="chapter2.xhtml">on</a></body></html>)html";
const QByteArray styleSheet
    = "@import 'https://example.invalid/d.css';\np { background: url(\"//example.invalid/bg.png\") }";

// Builds three archives and gives the same bytes of each to the scanning and the extracting
// harness. The markup and the style sheet also go in on their own, so they can be mutated without
// a container around them.
void writeDocumentArchive(SeedWriter& seeds)
{
    seeds.add(QStringLiteral("fuzz_remote_references"), chapterMarkup);
    seeds.add(QStringLiteral("fuzz_remote_references"), styleSheet);

    // The mimetype entry is added first because an EPUB container has to begin with it. The
    // full-path in container.xml names a package file that is not added to this archive.
    test::RawZipWriter book;
    book.addFile("mimetype", "application/epub+zip");
    book.addDirectory("META-INF/");
    book.addFile("META-INF/container.xml",
        R"(<?xml version="1.0"?><container><rootfiles><rootfile full-path="OEBPS/book.opf"/></rootfiles></container>)");
    // This entry is built separately so that deflate can be switched on for it before it is added.
    test::RawZipWriter::Entry chapter = test::RawZipWriter::entry("OEBPS/chapter.xhtml", chapterMarkup);
    chapter.deflate = true;
    book.add(chapter);
    book.addFile("OEBPS/style.css", styleSheet);
    const QByteArray bookBytes = book.finish();
    seeds.add(QStringLiteral("fuzz_archive_scan"), bookBytes);
    seeds.add(QStringLiteral("fuzz_archive_extract"), bookBytes);

    test::RawZipWriter word;
    word.addFile("[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)");
    // The main document declares an entity and uses it, which gives the corpus a part with a
    // DOCTYPE.
    word.addFile("word/document.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY e \"x\">]><d>&e;</d>");
    word.addZeros("word/media/zeros.bin", 100000, 10);
    const QByteArray wordBytes = word.finish();
    seeds.add(QStringLiteral("fuzz_archive_scan"), wordBytes);
    seeds.add(QStringLiteral("fuzz_archive_extract"), wordBytes);

    // The entry names are the point of this archive: one climbs out of the target folder, one has
    // a dot segment in the middle, and the last is a symbolic link whose contents, the target,
    // lead upwards as well.
    test::RawZipWriter hostile;
    hostile.addFile("../escape.txt", "x");
    hostile.addFile("a/./b.txt", "x");
    hostile.add(test::RawZipWriter::entry("link", "../../etc", test::RawZipWriter::Kind::symbolicLink));
    const QByteArray hostileBytes = hostile.finish();
    seeds.add(QStringLiteral("fuzz_archive_scan"), hostileBytes);
    seeds.add(QStringLiteral("fuzz_archive_extract"), hostileBytes);
}

// Describes a small document whose ranges, lines and flags agree with each other, so that mutation
// starts from a consistent layout.
void writePDFLayout(SeedWriter& seeds)
{
    PDFLayout layout;
    PDFLayout::Page first;
    first.text = QStringLiteral("Running head\nA hyphen-\nated word.");
    // Ranges are offsets into the page text, end excluded, and leave out the line breaks. Running
    // head is 12 characters, 0 to 12; the break is at 12; the next line is 13 to 22, and the last
    // is 23 to 33.
    first.lines = { { { 0, 12 }, QRectF(72, 700, 200, 14) }, { { 13, 22 }, QRectF(72, 680, 180, 14) },
        { { 23, 33 }, QRectF(72, 660, 90, 14) } };
    PDFLayout::Page second;
    second.text = QStringLiteral("Running head\n\u65e5\u672c\u8a9e");
    // The three characters of the second line take one UTF-16 unit each, so the range is 13 to 16.
    second.lines = { { { 0, 12 }, QRectF(72, 700, 200, 14) }, { { 13, 16 }, QRectF(72, 680, 42, 14) } };
    // The third page has neither text nor lines, so the empty case is in the seed too.
    layout.pages = { first, second, PDFLayout::Page {} };
    layout.runningLines[{ 0, 0 }] = PDFPageEdge::header;
    layout.runningLines[{ 1, 0 }] = PDFPageEdge::header;
    // The key joins the end of one line and the start of the next from the first page, with the
    // hyphen kept between them.
    layout.lineEndHyphens[QStringLiteral("hyphen-ated")] = true;
    seeds.add(QStringLiteral("fuzz_pdf_layout"), layout.toJson());
}

// Pages whose drawing is past a page's bounds, in the shapes reported (content that draws content far
// more often or at far greater cost than its bytes suggest), and ordinary ones.
void writePDFPages(SeedWriter& seeds)
{
    const QString harness = QStringLiteral("fuzz_pdf_page");
    // These seeds are whole PDF files and go in as they are, without the leading mode byte that
    // the Word and EPUB seeds carry.
    seeds.add(harness, test::costlyPages::patternFanOut(30));
    seeds.add(harness, test::costlyPages::patternCells(0.001));
    seeds.add(harness, test::costlyPages::patternCells(0.06, true));
    seeds.add(harness, test::costlyPages::functionShading(800));
    seeds.add(harness, test::costlyPages::image(20'000, 20'000));
    seeds.add(harness, test::costlyPages::groupsFanOut(30));
    seeds.add(harness, test::costlyPages::glyphFanOut(30));
    seeds.add(harness, test::nestedFormsPDF(30));
    seeds.add(harness, test::costlyPages::patternCells(10, true));
    seeds.add(harness, test::drawnGlyphsPDF({ { QStringLiteral("A"), QStringLiteral(" "), QStringLiteral("b") } }));
}

// An input that cannot be opened ends the program with status 1, as a failed write does, instead
// of adding an empty seed.
QByteArray sourceFileAt(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    return file.readAll();
}

QByteArray sourceFile(const QString& relativePath)
{
    // LECTORIA_SOURCE_DIR has to be a string literal, because it is joined to the slash at compile
    // time.
    return sourceFileAt(QStringLiteral(LECTORIA_SOURCE_DIR "/") + relativePath);
}

void writeText(SeedWriter& seeds)
{
    const QString rtf = QStringLiteral("fuzz_rtf");
    seeds.add(rtf,
        R"rtf({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Helvetica;}{\f1\fnil\fcharset2 Symbol;})rtf"
        R"rtf({\f2\fnil\fcharset204 Times CYR;}}{\colortbl;\red255\green0\blue0;})rtf"
        R"rtf(\f0\fs24 Hello \b bold\b0  \i italic\i0 \cf1 red\cf0\line next\par)rtf"
        R"rtf(\f1 a\'b3b\f0\par\f2 \'cf\'f0\'e8\par \u8364? \uc2\u8220  x\page)rtf"
        R"rtf({\field{\*\fldinst HYPERLINK "https://example.invalid/"}{\fldrslt link}})rtf"
        R"rtf(\trowd\cellx1000\cellx2000 a\cell b\cell\row {\*\ignored group}\qc centred\par})rtf");
    // A smaller file for the structural cases: picture data, groups within groups, and \bin3,
    // which announces three raw bytes that are not to be read as markup.
    seeds.add(rtf, "{\\rtf1{\\pict\\pngblip 89504e47}{{{{{{nested}}}}}}\\bin3 abc}");

    const QString html = QStringLiteral("fuzz_html");
    seeds.add(html, sourceFile(QStringLiteral("tests/documents/word/data/realistic.html")));
    // Nesting far below any real page (it needs a size option of some 256 KB to arrive whole).
    seeds.add(html, QByteArray("<div>x").repeated(20'000) + QByteArray("</div>").repeated(20'000));
    // The text bytes have a meaning only through the charset named in the head. The image points
    // at a local file, which an imported page has no business reading.
    seeds.add(html,
        "<html><head><meta charset=\"windows-1251\"><style>p{font-weight:bold}</style></head>"
        "<body><p>\xcf\xf0\xe8<br>line<img src=\"file:///etc/passwd\" width=10></p>"
        "<table><tr><td>a</td><td>b</td></tr></table><ul><li>one</li></ul></body></html>");

    // A table of 60 × 60 cells (the reported file had 1,000 × 1,000) and a paragraph of 3,000 attributes.
    seeds.add(html, "<table>" + ("<tr>" + QByteArray("<td>x</td>").repeated(60) + "</tr>").repeated(60) + "</table>");
    // The number in each name keeps all 3,000 distinct. An HTML parser drops repeated attributes,
    // so a single name would shrink to one.
    QByteArray attributes;
    for (int i = 0; i < 3'000; ++i)
        attributes += " a" + QByteArray::number(i) + "=1";
    seeds.add(html, "<p" + attributes + ">text</p>");

    const QString plain = QStringLiteral("fuzz_plain_text");
    seeds.add(plain, "plain ASCII text\n# A heading\n");
    seeds.add(plain, QByteArray("\xef\xbb\xbfUTF-8 with a mark \xe2\x82\xac"));
    const QString utf16 = QStringLiteral("UTF-16 text \u20ac");
    // The bytes come straight from the string's memory, two for each unit, so the little-endian
    // mark in front fits them on a little-endian machine.
    seeds.add(
        plain, QByteArray("\xff\xfe") + QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2));
    // This seed and the next have neither a mark nor valid UTF-8, so the encoding can be found
    // only by looking at the bytes themselves.
    seeds.add(plain, "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0 \xef\xf0\xe8\xe2\xe5\xf2");
    seeds.add(plain, "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x90\xa2\x8a\x45");
}

// The first byte of each seed tells its form: 0 is followed by a whole package, 1 by bare XML
// parts. The bare form lets the fuzzer change markup directly, without having to get through
// compression first.
void writeWord(SeedWriter& seeds)
{
    const QString word = QStringLiteral("fuzz_word_document");
    const QByteArray docx = sourceFile(QStringLiteral("tests/documents/word/data/realistic.docx"));
    seeds.add(word, QByteArray(1, '\0') + docx);

    const ZipArchive archive = ZipArchive::fromData(docx);
    // Extraction delivers the part in pieces, which are joined here. The entry is dereferenced
    // without a check, so the sample package must contain each part asked for below.
    const auto part = [&](const QString& path) {
        QByteArray bytes;
        archive.extract(*archive.entry(path), [&](QByteArrayView piece) { bytes.append(piece); });
        return bytes;
    };
    const QByteArray separator(fuzz::partSeparator);
    // The parts are in a fixed order, main document, styles, numbering, with the separator between
    // them. The seeds further down that have only a main document simply end after the first.
    seeds.add(word,
        QByteArray(1, '\1') + part(QStringLiteral("word/document.xml")) + separator
            + part(QStringLiteral("word/styles.xml")) + separator + part(QStringLiteral("word/numbering.xml")));

    // Deeper than the reader accepts, and a small package whose main document inflates past its limit.
    const test::DocxBuilder builder;
    seeds.add(word, QByteArray(1, '\1') + builder.nestedDocument(300));
    // The repeated paragraph is 34 characters long, so 2,000,000 of them make about 68 million
    // characters of markup in a package that compresses to a small part of that.
    const QByteArray bomb = builder.packageRepeating(QStringLiteral("<w:p><w:r><w:t>a</w:t></w:r></w:p>"), 2'000'000);
    seeds.add(word, QByteArray(1, '\0') + bomb);
    seeds.add(QStringLiteral("fuzz_archive_scan"), bomb);

    // The reported main parts that began with no "<": word/document.bin of 500,000 table cells after
    // 2,048 spaces, after a byte-order mark and 3,000 newlines, and in EBCDIC.
    const QString cells = QStringLiteral("<w:tbl><w:tr>") + QStringLiteral("<w:tc><w:p/></w:tc>").repeated(50)
        + QStringLiteral("</w:tr></w:tbl>");
    // Each round starts from a new builder, so the lead of one shape does not carry over into the
    // next. The markup holds 50 cells and is repeated 10,000 times, which gives the 500,000 cells.
    for (int shape = 0; shape < 3; ++shape) {
        test::DocxBuilder binary;
        // The part's path and the target pointing to it are set together, since the main document
        // has to be found under a name other than the usual one.
        binary.documentPath = binary.documentTarget = QStringLiteral("word/document.bin");
        if (shape == 0)
            binary.documentLead = QByteArray(2'048, ' ');
        else if (shape == 1)
            binary.documentLead = "\xEF\xBB\xBF" + QByteArray(3'000, '\n');
        else
            binary.documentInEBCDIC = true;
        seeds.add(word, QByteArray(1, '\0') + binary.packageRepeating(cells, 10'000));
    }
    // Tags and scopes beyond what the parser takes: a paragraph of 4,000 attributes, a root of 2,000
    // namespace declarations (the reported ones had 500,000 and 200,000), and the same shapes small
    // enough to mutate as parts.
    const auto list = [](int count, const QByteArray& name) {
        QByteArray attributes;
        for (int i = 0; i < count; ++i)
            attributes += " " + name + QByteArray::number(i) + "=\"1\"";
        return attributes;
    };
    // Left without its closing bracket, so that the helper below can add attributes to the root
    // before it closes the tag.
    const QByteArray root = "<w:document xmlns:w=\"" + test::DocxBuilder::wordNamespace.toUtf8() + "\"";
    const auto document = [&](const QByteArray& rootAttributes, const QByteArray& paragraphAttributes) {
        return root + rootAttributes + "><w:body><w:p" + paragraphAttributes
            + "><w:r><w:t>text</w:t></w:r></w:p></w:body></w:document>";
    };
    // The two seeds stress different limits: many attributes on one paragraph, and many
    // declarations on the root, which stay in scope for the whole document.
    const QByteArray attributes = document({}, list(4'000, "w:a"));
    const QByteArray declarations = document(list(2'000, "xmlns:n"), {});
    seeds.add(word, QByteArray(1, '\0') + builder.package(attributes));
    seeds.add(word, QByteArray(1, '\0') + builder.package(declarations));
    seeds.add(QStringLiteral("fuzz_archive_scan"), builder.package(attributes));
    seeds.add(word, QByteArray(1, '\1') + document({}, list(300, "w:a")));
    seeds.add(word, QByteArray(1, '\1') + document(list(300, "xmlns:n"), {}));
    seeds.add(word, QByteArray(1, '\1') + QByteArray(1'100, ' ') + document({}, {}));
    // The XML declaration is encoded together with the document, while the mode byte stays outside
    // the conversion.
    seeds.add(word,
        QByteArray(1, '\1')
            + test::DocxBuilder::inEBCDIC(
                "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + document({}, list(10, "w:a"))));
    // The paragraph is written without attributes; the one it has comes from the declared default,
    // which only a parser that reads the DOCTYPE can see.
    seeds.add(word, QByteArray(1, '\1') + "<!DOCTYPE w:document [<!ATTLIST w:p a CDATA \"1\">]>" + document({}, {}));
}

void writeEPUB(SeedWriter& seeds)
{
    const QString epub = QStringLiteral("fuzz_epub");
    // Has one link into the other chapter, one to the web and one that is a script, and three
    // images: one that is in the package, one outside it and one on the local disk.
    const QString first = QStringLiteral(
        "<h1>Chapter One</h1><p>Text with <b>bold</b>, <i>italic</i> and a "
        "<a href=\"c1.xhtml#x\">link</a>, <a href=\"https://example.invalid/\">another</a>, "
        "<a href=\"javascript:alert(1)\">a script</a>.</p><p><img src=\"image.png\" width=\"936\" height=\"648\"/>"
        "<img src=\"../../outside.png\"/><img src=\"file:///etc/hostname\"/></p>"
        "<table><tr><td>cell</td><td>cell</td></tr></table>");
    // The id x is the target of the first chapter's link. The numeric entity and the line
    // separator are characters that text extraction has to treat as some kind of space or break.
    const QString second = QStringLiteral("<p id=\"x\">Second&#160;chapter\u2028line</p><ul><li>item</li></ul>");

    test::EPUBBuilder book;
    book.addChapter(QStringLiteral("c0"), QStringLiteral("c0.xhtml"), first);
    book.addChapter(QStringLiteral("c1"), QStringLiteral("c1.xhtml"), second);
    book.addManifestItem(
        { QStringLiteral("n"), QStringLiteral("notes.xhtml"), QStringLiteral("text/plain"), QStringLiteral("c1") });
    book.addSpineEntry({ QStringLiteral("n"), QStringLiteral("no") });
    // Stored under the name that the first chapter's image uses, so this reference resolves while
    // the other two do not.
    book.addPackageFile(QStringLiteral("image.png"), QByteArray::fromBase64(fuzz::tinyPNG));
    book.setEncryptionAlgorithms({ QStringLiteral("http://www.idpf.org/2008/embedding") });
    seeds.add(epub, QByteArray(1, '\0') + book.build());

    const QByteArray separator(fuzz::partSeparator);
    // The same two chapters again, without the package around them, after a first byte of 1 as in
    // the Word seeds.
    seeds.add(
        epub, QByteArray(1, '\1') + test::EPUBBuilder::xhtml(first) + separator + test::EPUBBuilder::xhtml(second));

    // The classes the reader bounds: a chapter nested 20,000 deep, one that inflates past the markup
    // limits, one of more elements than a chapter may have, and a spine naming one chapter 20,000 times.
    seeds.add(epub,
        QByteArray(1, '\1')
            + test::EPUBBuilder::xhtml(
                QStringLiteral("<div>x").repeated(20'000) + QStringLiteral("</div>").repeated(20'000)));
    // The repeated line is 27 bytes, so 1,600,000 of them inflate to 43.2 million bytes from a
    // small file. The archive harness gets the same book.
    test::EPUBBuilder bomb;
    bomb.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<p>Words of a chapter.</p>\n", 1'600'000);
    seeds.add(epub, QByteArray(1, '\0') + bomb.build());
    seeds.add(QStringLiteral("fuzz_archive_extract"), bomb.build());
    // The opposite balance: 600,000 elements of 8 bytes each are only 4.8 million bytes, so it is
    // the number of elements and not the size that stands out.
    test::EPUBBuilder dense;
    dense.addRepeatedChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), "<b>a</b>", 600'000);
    seeds.add(epub, QByteArray(1, '\0') + dense.build());
    // A chapter of one paragraph of 3,000 attributes, and a short chapter beside illustrations, which
    // are no text.
    QString attributes;
    for (int i = 0; i < 3'000; ++i)
        attributes += QStringLiteral(" a%1=\"1\"").arg(i);
    // The attribute values are quoted, as XHTML requires, unlike those in the HTML seed of the
    // same shape.
    seeds.add(epub, QByteArray(1, '\1') + test::EPUBBuilder::xhtml(QStringLiteral("<p%1>text</p>").arg(attributes)));
    test::EPUBBuilder illustrated;
    QString pictures;
    // The file name and the image source are built from the same number, so each picture is found.
    // With 200 paths in each, the drawings outweigh the chapter's one word of text many times
    // over.
    for (int i = 0; i < 3; ++i) {
        illustrated.addPackageFile(QStringLiteral("p%1.svg").arg(i),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\">"
                + QByteArray("<path d=\"M0 0 L9 9\" stroke=\"black\"/>").repeated(200) + "</svg>");
        pictures += QStringLiteral("<img src=\"p%1.svg\"/>").arg(i);
    }
    illustrated.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), QStringLiteral("<p>Short</p>") + pictures);
    seeds.add(epub, QByteArray(1, '\0') + illustrated.build());
    test::EPUBBuilder repeated;
    // The chapter is stored once, and the loop only adds references to its id, so the file stays
    // small however often the spine asks for the chapter.
    repeated.addChapter(QStringLiteral("c"), QStringLiteral("c.xhtml"), QStringLiteral("<p>Once</p>"));
    for (int i = 0; i < 20'000; ++i)
        repeated.addSpineEntry({ QStringLiteral("c"), std::nullopt });
    seeds.add(epub, QByteArray(1, '\0') + repeated.build());
}

void writeMP3(SeedWriter& seeds)
{
    QTemporaryDir folder;
    // Both rounds write to the same path, so the mono file has to be read before the stereo one
    // replaces it. The folder is removed when the function returns.
    for (const int channels : { 1, 2 }) {
        const QString path = folder.filePath(QStringLiteral("tone.mp3"));
        if (!test::writeToneMP3(path, 4'410, 440.0, 44'100, channels)) {
            std::fprintf(stderr, "cannot encode a tone\n");
            std::exit(1);
        }
        const QByteArray tone = sourceFileAt(path);
        // The same tone goes in behind two different first bytes, which with two channel counts
        // makes four seeds.
        seeds.add(QStringLiteral("fuzz_mp3_decoder"), QByteArray(1, '\0') + tone);
        seeds.add(QStringLiteral("fuzz_mp3_decoder"), QByteArray(1, '\7') + tone);
    }
}

void writeAccount(SeedWriter& seeds)
{
    const QString account = QStringLiteral("fuzz_account_answers");
    // A token's parts use the URL form of Base64 without padding, so both options are needed; the
    // ordinary form could bring in characters that do not belong there.
    const QByteArray payload = QByteArray(R"({"sub":"u1","exp":1900000000,"iat":1800000000})")
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Three parts joined by dots, of which only the middle one is built here. Its subject u1 is
    // the user id in the first answer below, and its expiry lies after its time of issue.
    const QByteArray jwt = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9." + payload + ".c2lnbmF0dXJl";
    // The quotes around the token belong to the neighbouring literals: one ends with the opening
    // quote, the next begins with the closing one.
    seeds.add(account,
        R"({"user":{"id":"u1","email":"reader@privaterelay.example","name":null,"isVerified":true,)"
        R"("hasAppleId":false,"hasGoogleId":true},"accessToken":")"
            + jwt + R"(","refreshToken":"r1"})");
    // This answer has no user and gives the expiry as a number with a fraction. A bare token and
    // an error answer follow, so the corpus also has input that is not JSON and an answer without
    // tokens.
    seeds.add(account, R"({"accessToken":")" + jwt + R"(","refreshToken":"r2","accessExpiresAt":812345678.5})");
    seeds.add(account, jwt);
    seeds.add(account, R"({"error":"The code has expired."})");
}

void writeSignInCallback(SeedWriter& seeds)
{
    const QString harness = QStringLiteral("fuzz_signin_callback");
    seeds.add(harness, "lectoria://auth/desktop?code=abc&state=xyz");
    // Adds the parts a plain callback lacks: a user, a port, escaped characters and a fragment
    // with a second state. The escapes matter to the order of decoding, as %2B and %3D stand for a
    // plus and an equals sign inside the value.
    seeds.add(harness, "lectoria://me@auth:80/desktop?state=x%20y%C3%A9&code=a%2Bb%3D#state=z");
    // Holds four addresses on separate lines: a trailing slash on the path, an empty code before a
    // filled one together with a state without a value, and two that differ only in their code.
    seeds.add(harness,
        "lectoria://auth/desktop/?code=abc\nlectoria://auth/desktop?code=&code=abc&state\n"
        "lectoria://auth/desktop?code=first\nlectoria://auth/desktop?code=second");
}

} // namespace

// Wrong usage gives status 2, while a failed read, write or encoding gives 1.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    // One writer serves all the calls, so their order fixes the file names. For fuzz_archive_scan,
    // writeDocumentArchive makes seeds 1 to 3 and writeWord continues with 4 and 5.
    SeedWriter seeds(QString::fromLocal8Bit(argv[1]));
    writeSpeechMarks(seeds);
    writeDocumentArchive(seeds);
    writePDFLayout(seeds);
    writePDFPages(seeds);
    writeText(seeds);
    writeWord(seeds);
    writeEPUB(seeds);
    writeMP3(seeds);
    writeAccount(seeds);
    writeSignInCallback(seeds);
    return 0;
}
