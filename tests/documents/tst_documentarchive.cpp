/*
 * Checks what a document archive may contain before and while it is read or unpacked. Archives are
 * built in memory with chosen names, kinds, sizes and checksums, then passed to the scan, the
 * entry reader or the extractor, and the outcome is reduced to one number: a refusal case or a
 * pass. Budgets carry both the limits and the running totals, so several cases look at the budget
 * after the call as well as at the result. Other cases cover recognising markup by its bytes,
 * bounding table cells, removing remote references and a round trip through the archive writer.
 */
#include "DocxBuilder.h"
#include "RawZipWriter.h"
#include "ZipArchiveWriter.h"
#include "documents/DocumentArchive.h"
#include "documents/ZipError.h"
#include "documents/xml/XMLDocument.h"

#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;
using Refusal = DocumentArchive::Refusal;
using Budget = DocumentArchive::Budget;

// Lets a Budget travel through the test data table as a column value. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Budget)

namespace {

// Stands for "no refusal" beside the refusal cases cast to int, so it must stay different from all
// of them.
constexpr int passes = -1;

// Adds the entries as given and in order, with no check of its own, so malformed names and sizes
// reach the code under test.
QByteArray archiveOf(const QList<RawZipWriter::Entry>& entries)
{
    RawZipWriter writer;
    for (const RawZipWriter::Entry& entry : entries)
        writer.add(entry);
    return writer.finish();
}

QByteArray manyEntries(int count)
{
    RawZipWriter writer;
    for (int index = 0; index < count; ++index)
        writer.addFile("media/" + QByteArray::number(index) + ".bin", "x");
    return writer.finish();
}

// Makes a compressed entry whose header states a size unrelated to its data, so a case can tell a
// check of the declared size from a count of the bytes that really come out.
RawZipWriter::Entry lying(const QByteArray& name, const QByteArray& data, quint32 declaredSize)
{
    RawZipWriter::Entry entry = RawZipWriter::entry(name, data);
    entry.deflate = true;
    entry.declaredSize = declaredSize;
    return entry;
}

// Writes each UTF-16 unit as two bytes in the chosen order and adds no byte-order mark. A case
// that needs the mark puts it in front itself.
QByteArray utf16(const QString& text, QSysInfo::Endian endian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (endian == QSysInfo::LittleEndian)
            out.append(low).append(high);
        else
            out.append(high).append(low);
    }
    return out;
}

// Turns a call into a comparable number. Only a Refusal is caught, so any other exception, such as
// a ZipError, leaves this function instead of being counted as a refusal or a pass.
int refusalOf(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Refusal& refusal) {
        return int(refusal.errorCase());
    }
    return passes;
}

// `count` attributes written " <name><index>="u"".
QByteArray attributes(qint64 count, const QByteArray& name)
{
    QByteArray list;
    // The index keeps the names distinct, as XML forbids the same attribute twice in a tag, and
    // the leading space lets the list follow a tag name directly. With "xmlns:n" as the name, each
    // one declares another namespace prefix.
    for (qint64 index = 0; index < count; ++index)
        list += " " + name + QByteArray::number(index) + "=\"u\"";
    return list;
}

// A file that cannot be opened reads as empty, so a missing file still fails a comparison with
// non-empty contents.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data fills the table of
// rows for the slot of the same name without that ending.
class DocumentArchiveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void scanRefusals_data();
    void scanRefusals();
    void componentsOfAcceptedPaths();
    void findsMarkupHoweverItBegins_data();
    void findsMarkupHoweverItBegins();
    void tableCellsCountedFromTheBytes_data();
    void tableCellsCountedFromTheBytes();
    void totalIsCountedBeforeTheEntryLimit();
    void readEntryUpdatesTheBudgetOnlyOnSuccess();
    void deflateBombStopsAtTheBudget();
    void extractAllWritesSafeEntriesAndStripsWebResources();
    void extractAllRefuses_data();
    void extractAllRefuses();
    void stripRemoteReferences_data();
    void stripRemoteReferences();
    void stripRemoteReferencesGivesUpOnRunawayPatterns();
    void writerRoundTrip();
};

void DocumentArchiveTest::scanRefusals_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<Budget>("budget");
    QTest::addColumn<int>("expected");

    const Budget standard = Budget::standard();
    // Both limits are 1 MiB, 1,048,576 bytes, so the inflation rows can pass them with little
    // data.
    Budget small = standard;
    small.maxEntryBytes = 1 << 20;
    small.maxTotalBytes = 1 << 20;
    const int unsafe = int(Refusal::Case::unsafeEntry);
    const int tooLarge = int(Refusal::Case::tooLarge);
    const int entities = int(Refusal::Case::declaresEntities);

    // The path itself would be accepted, so the refusal must come from the kind of entry.
    QTest::newRow("symbolic link with a harmless path")
        << archiveOf({ RawZipWriter::entry("word/link.xml", "target.xml", RawZipWriter::Kind::symbolicLink) })
        << standard << unsafe;
    QTest::newRow("leading slash") << archiveOf({ RawZipWriter::entry("/etc/passwd", "x") }) << standard << unsafe;
    QTest::newRow("backslash") << archiveOf({ RawZipWriter::entry("word\\document.xml", "x") }) << standard << unsafe;
    // The length of 11 is given because a plain literal would end at the NUL and leave the
    // acceptable name "word/a".
    QTest::newRow("NUL") << archiveOf({ RawZipWriter::entry(QByteArray("word/a\0.xml", 11), "x") }) << standard
                         << unsafe;
    QTest::newRow("dot component") << archiveOf({ RawZipWriter::entry("word/./document.xml", "x") }) << standard
                                   << unsafe;
    QTest::newRow("dot-dot component") << archiveOf({ RawZipWriter::entry("a/../../evil.bin", "x") }) << standard
                                       << unsafe;
    QTest::newRow("dot-dot at the end") << archiveOf({ RawZipWriter::entry("a/..", "x") }) << standard << unsafe;
    // Empty components from doubled or trailing slashes are tolerated, unlike "." and "..".
    QTest::newRow("doubled and trailing slashes")
        << archiveOf({ RawZipWriter::entry("word//media/", {}, RawZipWriter::Kind::directory),
               RawZipWriter::entry("word//media//a.xml", "<a/>") })
        << standard << passes;
    // Dots are refused only when they make up a whole component, so a name that merely starts with
    // or contains ".." passes.
    QTest::newRow("dots inside names") << archiveOf({ RawZipWriter::entry("..a/b..c/.d.xml", "<a/>") }) << standard
                                       << passes;

    // The entry limit is inclusive: 20,000 entries pass and one more is refused.
    QTest::newRow("20,000 entries") << manyEntries(20'000) << standard << passes;
    QTest::newRow("20,001 entries") << manyEntries(20'001) << standard << tooLarge;

    // The data is four bytes long, so the refusal rests on the declared size alone, and the .bin
    // name shows that this check is not limited to markup.
    QTest::newRow("declares one byte over the entry limit, not markup")
        << archiveOf({ lying("media/big.bin", "tiny", quint32(Budget::standardMaxEntryBytes + 1)) }) << standard
        << tooLarge;
    // The declared 100 bytes fit the limit while the data inflates to 2 MiB, so the scan has to
    // count the bytes as they come out.
    QTest::newRow("inflates past its declared size")
        << archiveOf({ lying("word/document.xml", QByteArray(2 << 20, ' '), 100) }) << small << tooLarge;
    // Each part has 409,600 bytes and fits the entry limit. Two make 819,200, and the third brings
    // the total to 1,228,800, over 1,048,576.
    QTest::newRow("inflated markup over the total")
        << archiveOf({ RawZipWriter::entry("a.xml", QByteArray(400 << 10, ' ')),
               RawZipWriter::entry("b.xml", QByteArray(400 << 10, ' ')),
               RawZipWriter::entry("c.xml", QByteArray(400 << 10, ' ')) })
        << small << tooLarge;
    // The same three sizes under .bin names pass, as the scan does not charge parts outside markup
    // to the total.
    QTest::newRow("the same bytes outside markup")
        << archiveOf({ RawZipWriter::entry("a.bin", QByteArray(400 << 10, ' ')),
               RawZipWriter::entry("b.bin", QByteArray(400 << 10, ' ')),
               RawZipWriter::entry("c.bin", QByteArray(400 << 10, ' ')) })
        << small << passes;

    const QString declaration = QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><x/>");
    QTest::newRow("entity in UTF-8") << archiveOf({ RawZipWriter::entry("word/document.xml", declaration.toUtf8()) })
                                     << standard << entities;
    // Neither UTF-16 row has a byte-order mark, so the declaration must be found from the bytes
    // themselves, in either order.
    QTest::newRow("entity in UTF-16LE") << archiveOf(
        { RawZipWriter::entry("word/styles.xml", utf16(declaration, QSysInfo::LittleEndian)) })
                                        << standard << entities;
    // The name also shows that a .rels part is searched like an .xml one.
    QTest::newRow("entity in UTF-16BE") << archiveOf(
        { RawZipWriter::entry("_rels/.rels", utf16(declaration, QSysInfo::BigEndian)) })
                                        << standard << entities;
    QTest::newRow("entity in an upper-case suffix")
        << archiveOf({ RawZipWriter::entry("OEBPS/Chapter.XHTML", declaration.toUtf8()) }) << standard << entities;
    // XML keywords are case-sensitive, so the lower-case form declares no entity and does not
    // count as one.
    QTest::newRow("lower-case entity passes")
        << archiveOf({ RawZipWriter::entry("word/document.xml", declaration.toLower().toUtf8()) }) << standard
        << passes;
    QTest::newRow("entity outside markup passes")
        << archiveOf({ RawZipWriter::entry("word/media/notes.txt", declaration.toUtf8()) }) << standard << passes;
    // Bytes that are no archive bring neither a refusal nor an exception from the scan. Reporting
    // them is left to whatever opens the archive.
    QTest::newRow("not an archive") << QByteArray("plain words, no archive") << standard << passes;

    // What the markup may bring to a reader, beyond the archive's limits.
    Budget markup = standard;
    // Low limits keep the markup rows small: 1,000 bytes for one part and 10 elements over all
    // parts together.
    markup.maxMarkupEntryBytes = 1000;
    markup.maxElements = 10;
    // The tags add 7 bytes to the 1,000 spaces, so the part has 1,007 bytes, just over the limit.
    QTest::newRow("a markup part over the markup limit")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r>" + QByteArray(1000, ' ') + "</r>") }) << markup
        << tooLarge;
    QTest::newRow("a markup part that inflates past the markup limit")
        << archiveOf({ lying("word/document.xml", "<r>" + QByteArray(2000, ' ') + "</r>", 100) }) << markup << tooLarge;
    QTest::newRow("a larger part outside markup")
        << archiveOf({ RawZipWriter::entry("word/media/a.png", QByteArray(5000, 'p')) }) << markup << passes;
    // The first part has 1 + 5 elements and the second 1 + 4, so 11 are counted against 10
    // although neither part exceeds the limit alone.
    QTest::newRow("elements over the limit across parts")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r>" + QByteArray("<a/>").repeated(5) + "</r>"),
               RawZipWriter::entry("word/styles.xml", "<r>" + QByteArray("<a/>").repeated(4) + "</r>") })
        << markup << tooLarge;
    // Five elements and four make nine. If the XML declaration and the comment both counted as
    // elements, the sum would be 11 and the archive refused.
    QTest::newRow("elements at the limit")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r>" + QByteArray("<a/>").repeated(4) + "</r>"),
               RawZipWriter::entry("word/styles.xml", "<?xml version=\"1.0\"?><!-- no --><r><a/><a/><a/></r>") })
        << markup << passes;

    // Attributes count with the elements, namespace declarations among them.
    Budget attributed = standard;
    attributed.maxAttributes = 10;
    // Six attributes, one default namespace and four prefixed ones make 11 against 10. Without the
    // default declaration the sum would be 10 and pass, as the next row shows.
    QTest::newRow("attributes over the limit across parts")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r" + attributes(6, "a") + "/>"),
               RawZipWriter::entry("word/styles.xml", "<r xmlns=\"u\"" + attributes(4, "xmlns:n") + "/>") })
        << attributed << tooLarge;
    QTest::newRow("attributes at the limit")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r" + attributes(6, "a") + "/>"),
               RawZipWriter::entry("word/styles.xml", "<r" + attributes(4, "xmlns:n") + "/>") })
        << attributed << passes;
    // What the XML parser takes in one tag and in scope, whatever the budget.
    const qint64 inATag = XMLDocument::maximumAttributesInATag;
    // Half of the parser's maximum, so that two nested elements fill the scope and a single
    // further declaration goes over it.
    const QByteArray half = attributes(XMLDocument::maximumNamespacesInScope / 2, "xmlns:n");
    QTest::newRow("a tag of more attributes than the parser takes")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r><p" + attributes(inATag + 1, "a") + "/></r>") })
        << standard << tooLarge;
    QTest::newRow("a tag of as many attributes as the parser takes")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<r><p" + attributes(inATag, "a") + "/></r>") })
        << standard << passes;
    // The declarations of r and s are still open at t, so its one declaration is the first too
    // many.
    QTest::newRow("more namespace declarations in scope than the parser takes")
        << archiveOf({ RawZipWriter::entry("content.xml", "<r" + half + "><s" + half + "><t xmlns:x=\"u\"/></s></r>") })
        << standard << tooLarge;
    // The first s closes before the second opens. Three halves are declared in all, but no more
    // than two are in scope at once, so the count has to fall again at an end tag.
    QTest::newRow("declarations closed before others open")
        << archiveOf({ RawZipWriter::entry("content.xml", "<r" + half + "><s" + half + "/><s" + half + "/></r>") })
        << standard << passes;
    // The end tag in the comment must not close s. If it did, half of the declarations would leave
    // the scope and the one on t would fit.
    QTest::newRow("declarations behind an end tag in a comment") << archiveOf(
        { RawZipWriter::entry("content.xml", "<r" + half + "><s" + half + "><!-- </s> --><t xmlns:x=\"u\"/>") })
                                                                 << standard << tooLarge;
    // Markup whose work the scan cannot count goes no further.
    QTest::newRow("markup in EBCDIC") << archiveOf({ RawZipWriter::entry(
        "word/document.xml", test::DocxBuilder::inEBCDIC("<?xml version=\"1.0\" encoding=\"IBM037\"?><r/>")) })
                                      << standard << tooLarge;
    // The bytes are plain ASCII, so the refusal comes from the encoding that the declaration
    // names.
    QTest::newRow("markup declaring UTF-7")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r/>") })
        << standard << tooLarge;
    // An attribute list with a default value gives every r an attribute that its tag does not
    // show, so counting the tags would fall short. The refusal is tooLarge, not the one for
    // entities.
    QTest::newRow("markup declaring attribute lists")
        << archiveOf({ RawZipWriter::entry("word/document.xml", "<!DOCTYPE r [<!ATTLIST r a CDATA \"1\">]><r/>") })
        << standard << tooLarge;
    // The first part starts with the UTF-16 little-endian mark. The second holds the byte E9, a
    // letter in Windows-1252 but broken UTF-8 on its own, so the declared encoding has to be
    // honoured.
    QTest::newRow("markup in UTF-16 and Windows-1252")
        << archiveOf({ RawZipWriter::entry("word/document.xml",
                           QByteArray("\xFF\xFE", 2) + utf16(QStringLiteral("<r a=\"1\"/>"), QSysInfo::LittleEndian)),
               RawZipWriter::entry(
                   "word/styles.xml", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><r a=\"\xe9\"/>") })
        << standard << passes;
}

void DocumentArchiveTest::scanRefusals()
{
    QFETCH(QByteArray, archive);
    QFETCH(Budget, budget);
    QFETCH(int, expected);
    QCOMPARE(refusalOf([&] { DocumentArchive::scanPackage(archive, budget); }), expected);
    // Rows with the standard budget also run without one, which ties the default of scanPackage to
    // Budget::standard().
    if (budget == Budget::standard())
        QCOMPARE(refusalOf([&] { DocumentArchive::scanPackage(archive); }), expected);
}

void DocumentArchiveTest::tableCellsCountedFromTheBytes_data()
{
    QTest::addColumn<QByteArray>("markup");
    QTest::addColumn<qint64>("cells");
    const QByteArray odfCell = "<table:table-cell><text:p>a</text:p></table:table-cell>";
    QTest::newRow("Word cells") << QByteArray("<w:tbl><w:tr><w:tc><w:p/></w:tc><w:tc/></w:tr></w:tbl>") << qint64(2);
    // The prefix does not matter, but the local name must match in full: tcPr and tcW begin with
    // "tc" and are not cells.
    QTest::newRow("another prefix, no prefix")
        << QByteArray("<x:tbl><x:tr><x:tc/><tc xmlns='urn:x'/></x:tr></x:tbl><w:tcPr/><w:tcW/>") << qint64(2);
    QTest::newRow("OpenDocument cells, covered ones too")
        << "<table:table-row>" + odfCell + "<table:covered-table-cell/></table:table-row>" << qint64(2);
    QTest::newRow("columns repeated") << QByteArray(
        "<table:table-row><table:table-cell table:number-columns-repeated=\"1000\"/></table:table-row>")
                                      << qint64(1000);
    // The first row holds 20 + 1 = 21 cells and is repeated 300 times, the second adds one, so
    // 6,301 in all. Single quotes and spaces around the equals sign must be read too.
    QTest::newRow("rows and columns repeated") << QByteArray(
                                                      "<table:table-row table:number-rows-repeated='300'>"
                                                      "<table:table-cell table:number-columns-repeated = \"20\"/>"
                                                      "<table:table-cell/></table:table-row><table:table-row>")
            + odfCell + "</table:table-row>" << qint64(300 * 21 + 1);
    // The outer cell counts 10 times. The nested row has no repeat of its own, yet lies in the
    // repeated row, so its cell counts 10 times as well. After the nested row ends the factor must
    // be 10 again, which makes the last cell 5 x 10 = 50, and 70 in all.
    QTest::newRow("a repeated row around a nested table") << QByteArray(
        "<t:table-row t:number-rows-repeated=\"10\"><t:table-cell><t:table><t:table-row>"
        "<t:table-cell/></t:table-row></t:table><t:table-cell t:number-columns-repeated=\"5\"/>"
        "</t:table-cell></t:table-row>") << qint64(10 + 10 + 50);
    // The > inside the quotes does not end the tag. A scan that stopped there would miss the
    // repeat and count one cell.
    QTest::newRow("a quoted > before the repeat")
        << QByteArray("<table:table-cell text:x=\"a>b\" table:number-columns-repeated=\"77\"/>") << qint64(77);
    // The plain product, about 10 to the power of 22, does not fit in a qint64, so the count is
    // held at 2 to the power of 40 instead of overflowing.
    QTest::newRow("repeats far beyond any table")
        << QByteArray("<table:table-row table:number-rows-repeated=\"99999999999\"><table:table-cell "
                      "table:number-columns-repeated=\"99999999999\"/></table:table-row>")
        << (qint64(1) << 40);
    // This local string hides the helper of the same name, so the loop below writes the bytes. A
    // zero high byte is right here because the text is all ASCII.
    QString utf16 = QStringLiteral("<table:table-row><table:table-cell table:number-columns-repeated=\"9\"/>"
                                   "</table:table-row>");
    QByteArray littleEndian("\xFF\xFE", 2);
    for (const QChar c : utf16)
        littleEndian.append(char(c.unicode() & 0xFF)).append('\0');
    QTest::newRow("UTF-16") << littleEndian << qint64(9);
    // Cell names in running text or inside a comment are not tags and add nothing.
    QTest::newRow("no tables") << QByteArray("<w:p><w:r><w:t>tc table-cell</w:t></w:r></w:p><!-- <w:tc> -->")
                               << qint64(0);
}

void DocumentArchiveTest::tableCellsCountedFromTheBytes()
{
    QFETCH(QByteArray, markup);
    QFETCH(qint64, cells);
    QCOMPARE(DocumentArchive::tableCellCountBound(markup), cells);
}

void DocumentArchiveTest::componentsOfAcceptedPaths()
{
    // Only the path is set, as the split into components is what is compared. Empty pieces vanish,
    // so a doubled slash, a trailing slash and an empty path all give a plain list and no refusal.
    ZipArchive::Entry entry;
    entry.path = QStringLiteral("OEBPS//Text/chapter 1.xhtml");
    QCOMPARE(DocumentArchive::validatedComponents(entry), QStringList({ "OEBPS", "Text", "chapter 1.xhtml" }));
    entry.path = QStringLiteral("images/");
    QCOMPARE(DocumentArchive::validatedComponents(entry), QStringList({ "images" }));
    entry.path.clear();
    QCOMPARE(DocumentArchive::validatedComponents(entry), QStringList());
}

void DocumentArchiveTest::findsMarkupHoweverItBegins_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("markup");
    const QByteArray document = "<w:document><w:body/></w:document>";
    // The helper adds no byte-order mark, so the rows that use this text decide for themselves
    // whether one comes first.
    const QByteArray utf16Document = utf16(QString::fromLatin1(document), QSysInfo::LittleEndian);
    QTest::newRow("markup") << document << true;
    QTest::newRow("after 2,048 spaces") << QByteArray(2'048, ' ') + document << true;
    QTest::newRow("after a byte-order mark and 3,000 newlines")
        << "\xEF\xBB\xBF" + QByteArray(3'000, '\n') + document << true;
    // The tabs take 40,000 bytes, still within the 65,536 that the test function allows, so the
    // "<" after them is found.
    QTest::newRow("after white space beyond a piece, in UTF-16")
        << QByteArray("\xFF\xFE", 2) + utf16(QString(20'000, u'\t'), QSysInfo::LittleEndian) + utf16Document << true;
    QTest::newRow("in EBCDIC") << test::DocxBuilder::inEBCDIC("<?xml version=\"1.0\" encoding=\"IBM037\"?>" + document)
                               << true;
    // Little-endian units of four bytes. The length is given because the literal contains NULs.
    QTest::newRow("in UCS-4") << QByteArray("<\0\0\0w\0\0\0", 8) << true;
    // The spaces go on past the 65,536 bytes looked at, so what follows them stays unknown and the
    // answer is yes. The row of 3,000 spaces ends within the bound and gives no.
    QTest::newRow("white space beyond the bound") << QByteArray(100'000, ' ') << true;
    // The first byte that is not white space decides, so the many "<a" after the picture's
    // signature do not count.
    QTest::newRow("a picture") << "\x89PNG\r\n\x1a\n" + QByteArray("<a").repeated(400) << false;
    QTest::newRow("text before markup") << "notes " + document << false;
    // The parser finds no UTF-16 before a "<" and reads the zero bytes as broken UTF-8.
    QTest::newRow("UTF-16 without its mark, after a space")
        << utf16(QStringLiteral(" "), QSysInfo::LittleEndian) + utf16Document << false;
    QTest::newRow("white space only") << QByteArray(3'000, ' ') << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void DocumentArchiveTest::findsMarkupHoweverItBegins()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, markup);
    // The .bin suffix does not suggest markup, so the answer has to come from the bytes.
    RawZipWriter::Entry part = RawZipWriter::entry("word/document.bin", bytes);
    part.deflate = true;
    const ZipArchive archive = ZipArchive::fromData(archiveOf({ part }));
    QCOMPARE(DocumentArchive::beginsAsMarkup(archive.entries()[0], archive, 65'536), markup);
}

void DocumentArchiveTest::totalIsCountedBeforeTheEntryLimit()
{
    // Both limits are exceeded: the piece still counts towards the total before the refusal.
    Budget budget { 10, 10, 15, 0, 10 };
    // The entry would grow to 3 + 20 = 23 bytes against a limit of 10, and the total to 10 + 20 =
    // 30 against 15.
    QByteArray entryData("abc");
    bool refused = false;
    QVERIFY_THROWS_EXCEPTION(
        Refusal, DocumentArchive::appendWithinBudget(QByteArray(20, 'x'), entryData, budget, refused));
    QVERIFY(refused);
    // The total keeps the 20 refused bytes, while the entry's data below stays as it was.
    QCOMPARE(budget.bytesSoFar, 30);
    QCOMPARE(entryData, QByteArray("abc"));

    // Only the entry limit is exceeded.
    budget = { 10, 10, 1000, 0, 0 };
    // The entry would reach 3 + 8 = 11 bytes against 10, while the total of 8 stays far below
    // 1,000.
    refused = false;
    QVERIFY_THROWS_EXCEPTION(
        Refusal, DocumentArchive::appendWithinBudget(QByteArray(8, 'x'), entryData, budget, refused));
    QVERIFY(refused);

    budget = { 10, 10, 1000, 0, 0 };
    refused = false;
    // 3 + 7 is exactly 10, and a limit that is met but not passed is accepted. The three bytes are
    // still those from the start, as both refused calls left them alone.
    DocumentArchive::appendWithinBudget(QByteArray(7, 'x'), entryData, budget, refused);
    QCOMPARE(entryData.size(), 10);
    QCOMPARE(budget.bytesSoFar, 7);
    QVERIFY(!refused);
}

void DocumentArchiveTest::readEntryUpdatesTheBudgetOnlyOnSuccess()
{
    const ZipArchive archive = ZipArchive::fromData(archiveOf({ RawZipWriter::entry("a.xml", QByteArray(40'000, 'a')),
        RawZipWriter::entry("b.xml", QByteArray(40'000, 'b')) }));
    // One entry of 40,000 bytes fits both limits. The second also fits the entry limit of 50,000
    // but would bring the total to 80,000, over 70,000.
    Budget budget { 10, 50'000, 70'000, 0, 0 };
    QCOMPARE(DocumentArchive::readEntry(archive.entries()[0], archive, budget), QByteArray(40'000, 'a'));
    QCOMPARE(budget.bytesSoFar, 40'000);
    const Budget before = budget;
    QCOMPARE(refusalOf([&] { DocumentArchive::readEntry(archive.entries()[1], archive, budget); }),
        int(Refusal::Case::tooLarge));
    // appendWithinBudget charges a piece before it refuses it, so readEntry has to keep that
    // charge away from the caller's budget until the whole entry has been read.
    QCOMPARE(budget, before);

    // Damaged data is the reader's error, not a refusal.
    RawZipWriter::Entry damaged = RawZipWriter::entry("c.xml", "checked");
    // The stored checksum does not match the data, so the entry fails on reading although its size
    // is well within the budget.
    damaged.crc = 12345;
    const ZipArchive broken = ZipArchive::fromData(archiveOf({ damaged }));
    QVERIFY_THROWS_EXCEPTION(ZipError, DocumentArchive::readEntry(broken.entries()[0], broken, budget));
    QCOMPARE(budget, before);
}

void DocumentArchiveTest::deflateBombStopsAtTheBudget()
{
    // 64 MiB of zeros that claim to be one kilobyte, against a budget of 1 MiB.
    RawZipWriter writer;
    // The declared 1,024 bytes fit the limits, so nothing short of counting the inflated bytes can
    // stop this entry.
    writer.addZeros("OEBPS/bomb.xhtml", 64 << 20, 1024);
    QTemporaryDir folder;
    const QString path = folder.filePath("bomb.epub");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(writer.finish());
    // Closing writes out buffered bytes, which must be on disk before the archive is opened again
    // by its path.
    file.close();

    const ZipArchive archive = ZipArchive::fromFile(path);
    Budget budget { 10, 1 << 20, 1 << 20, 0, 0 };
    qint64 inflated = 0;
    QCOMPARE(refusalOf([&] {
        archive.extract(archive.entries()[0], [&](QByteArrayView piece) {
            // The piece is counted before the check, so the sum includes the one that is refused.
            // The exception thrown in the callback ends the inflation.
            inflated += piece.size();
            QByteArray scratch;
            bool refused = false;
            Budget running = budget;
            // Each call gets a fresh copy of the budget, set to the bytes before this piece, and
            // an empty scratch array. The running total therefore stops the inflation, not the
            // size of the entry.
            running.bytesSoFar = inflated - piece.size();
            DocumentArchive::appendWithinBudget(piece, scratch, running, refused);
        });
    }),
        int(Refusal::Case::tooLarge));
    // At most the one piece that crosses the limit may come out beyond it, far below the 64 MiB in
    // the entry.
    QVERIFY(inflated <= (1 << 20) + ZipArchive::pieceSize);

    const QString target = folder.filePath("book");
    QCOMPARE(refusalOf([&] { DocumentArchive::extractAll(path, target, 10, 1 << 20, 1 << 20); }),
        int(Refusal::Case::tooLarge));
    // A refused entry must not leave a partly written file under its final name.
    QVERIFY(!QFile::exists(target + "/OEBPS/bomb.xhtml"));
}

void DocumentArchiveTest::extractAllWritesSafeEntriesAndStripsWebResources()
{
    const QByteArray chapter = "<html><body>Ünïcode <img src=\"https://example.com/a.png\"/>"
                               "<img src='images/b.png'/></body></html>";
    // The image holds a web address as well, so comparing its bytes below shows that reference
    // stripping leaves files other than markup alone.
    const QByteArray image("\x89PNG https://example.com/x", 26);
    QTemporaryDir folder;
    const QString path = folder.filePath("book.epub");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // No entry exists for the images folder, and its path has a doubled slash, so the extractor
    // must create the folder itself and write to the cleaned path.
    file.write(archiveOf({ RawZipWriter::entry("mimetype", "application/epub+zip"),
        RawZipWriter::entry("OEBPS/", {}, RawZipWriter::Kind::directory),
        RawZipWriter::entry("OEBPS/c1.xhtml", chapter), RawZipWriter::entry("OEBPS//images/b.png", image) }));
    file.close();

    // Neither out nor nested exists yet, so both levels have to be created.
    const QString target = folder.filePath("out/nested");
    DocumentArchive::extractAll(path, target, 20'000, Budget::standardMaxEntryBytes, Budget::standardMaxTotalBytes);
    QCOMPARE(readFile(target + "/mimetype"), QByteArray("application/epub+zip"));
    QCOMPARE(readFile(target + "/OEBPS/c1.xhtml"),
        QByteArray("<html><body>Ünïcode <img src=\"\"/><img src='images/b.png'/></body></html>"));
    QCOMPARE(readFile(target + "/OEBPS/images/b.png"), image);

    // A second pass into the same folder replaces the files.
    DocumentArchive::extractAll(path, target, 20'000, Budget::standardMaxEntryBytes, Budget::standardMaxTotalBytes);
    QCOMPARE(readFile(target + "/mimetype"), QByteArray("application/epub+zip"));
}

void DocumentArchiveTest::extractAllRefuses_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("expected");
    // The harmless entry comes first, so the bad path must be found even when it is not the first
    // entry.
    QTest::newRow("parent component") << archiveOf(
        { RawZipWriter::entry("ok.txt", "x"), RawZipWriter::entry("../escape.txt", "x") })
                                      << int(Refusal::Case::unsafeEntry);
    QTest::newRow("symbolic link") << archiveOf(
        { RawZipWriter::entry("link", "/etc", RawZipWriter::Kind::symbolicLink) })
                                   << int(Refusal::Case::unsafeEntry);
    QTest::newRow("three entries against two") << manyEntries(3) << int(Refusal::Case::tooLarge);
    // The declared 2,000 bytes exceed the entry limit of 1,000 set in the test function, although
    // the data is a single byte.
    QTest::newRow("declared size over the entry limit")
        << archiveOf({ lying("big.bin", "x", 2000) }) << int(Refusal::Case::tooLarge);
    // Markup and web resources are held whole while their remote references go: 500 bytes here.
    QTest::newRow("a chapter over the markup limit")
        << archiveOf({ RawZipWriter::entry("OEBPS/c.xhtml", QByteArray(600, ' ')) }) << int(Refusal::Case::tooLarge);
    // The declared 10 bytes would pass, so the 600 must be counted while inflating. The row also
    // shows that style sheets fall under the markup limit.
    QTest::newRow("a style sheet inflating past the markup limit")
        << archiveOf({ lying("OEBPS/s.css", QByteArray(600, ' '), 10) }) << int(Refusal::Case::tooLarge);
    // 900 bytes exceed the markup limit of 500 but not the general limit of 1,000, and an image
    // answers to the latter.
    QTest::newRow("an image over the markup limit")
        << archiveOf({ RawZipWriter::entry("OEBPS/i.png", QByteArray(900, 'p')) }) << passes;
    // And 800 bytes for all of them together.
    QTest::newRow("two chapters over the markup total")
        << archiveOf({ RawZipWriter::entry("OEBPS/a.xhtml", QByteArray(450, ' ')),
               RawZipWriter::entry("OEBPS/b.html", QByteArray(450, ' ')) })
        << int(Refusal::Case::tooLarge);
    // Only the chapter's 450 bytes count towards the markup total of 800. With the image included
    // it would be 900 and refused.
    QTest::newRow("a chapter and an image within the markup total")
        << archiveOf({ RawZipWriter::entry("OEBPS/a.xhtml", QByteArray(450, ' ')),
               RawZipWriter::entry("OEBPS/i.png", QByteArray(450, 'p')) })
        << passes;
}

void DocumentArchiveTest::extractAllRefuses()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, expected);
    QTemporaryDir folder;
    const QString path = folder.filePath("archive.zip");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(archive);
    file.close();
    // Two entries, 1,000 bytes for each and 10,000 in all. The rows above are sized against these
    // numbers and the two markup limits below, so they have to change together.
    Budget budget { 2, 1000, 10'000, 0, 0 };
    budget.maxMarkupEntryBytes = 500;
    budget.maxMarkupBytes = 800;
    QCOMPARE(refusalOf([&] { DocumentArchive::extractAll(path, folder.filePath("out"), budget); }), expected);
    // An entry named "../escape.txt" would land here, beside the target folder, if its path were
    // followed.
    QVERIFY(!QFile::exists(folder.filePath("escape.txt")));
}

void DocumentArchiveTest::stripRemoteReferences_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // The value is emptied but the attribute stays, so the tag keeps its form and its other
    // attributes.
    QTest::newRow("absolute image source")
        << QByteArray("<img src=\"https://x.org/a.png\" alt=\"a\">") << QByteArray("<img src=\"\" alt=\"a\">");
    QTest::newRow("relative source kept")
        << QByteArray("<img src=\"img/a.png\">") << QByteArray("<img src=\"img/a.png\">");
    QTest::newRow("other scheme kept") << QByteArray("<a href=\"mailto:a@b.c\">")
                                       << QByteArray("<a href=\"mailto:a@b.c\">");
    // An address that starts with "//" has no scheme but still leads to another host. The whole
    // value goes, the "2x" included, while the spacing, the case and the kind of quote are kept.
    QTest::newRow("protocol-relative srcset, any case")
        << QByteArray("<IMG SRCSET = '//cdn.x/a.png 2x'>") << QByteArray("<IMG SRCSET = ''>");
    QTest::newRow("link href") << QByteArray("<link rel=\"stylesheet\" href=\"http://x.org/s.css\"/>")
                               << QByteArray("<link rel=\"stylesheet\" href=\"\"/>");
    // Unlike a link element, an anchor loads nothing until the reader follows it, so its address
    // stays.
    QTest::newRow("anchor href kept") << QByteArray("<a href=\"https://x.org/\">x</a>")
                                      << QByteArray("<a href=\"https://x.org/\">x</a>");
    // A base element changes what every relative address in the page refers to, so the whole tag
    // is removed instead of just its value.
    QTest::newRow("base removed") << QByteArray("<head><base href=\"https://x.org/\"/></head>")
                                  << QByteArray("<head></head>");
    QTest::newRow("refresh meta removed")
        << QByteArray("<meta http-equiv=\"refresh\" content=\"0;url=https://x.org\"><p>") << QByteArray("<p>");
    // The rule goes up to and including its semicolon. The line break after it stays.
    QTest::newRow("remote import removed")
        << QByteArray("@import url(\"https://x.org/a.css\");\nbody{}") << QByteArray("\nbody{}");
    // The quotes and spaces inside the parentheses go with the address, leaving an empty url().
    QTest::newRow("protocol-relative url function")
        << QByteArray("body{background:url( '//x.org/b.png' )}") << QByteArray("body{background:url()}");
    QTest::newRow("relative url function kept")
        << QByteArray("body{background:url(b.png)}") << QByteArray("body{background:url(b.png)}");
    // Text outside a match must come back byte for byte, whatever its script.
    QTest::newRow("UTF-8 bytes untouched")
        << QByteArray("<p>日本語 – ü</p><img src='https://x/a'>") << QByteArray("<p>日本語 – ü</p><img src=''>");
}

void DocumentArchiveTest::stripRemoteReferences()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(DocumentArchive::stripRemoteReferences(input), expected);
}

void DocumentArchiveTest::stripRemoteReferencesGivesUpOnRunawayPatterns()
{
    // Unclosed meta tags make the refresh pattern scan to the end from every one of them.
    QByteArray hostile = "<base href=\"https://x.org/\">";
    // The tags come to 1,200,000 bytes without a single ">", so each attempt to match one runs on
    // through all that follow.
    for (int index = 0; index < 200'000; ++index)
        hostile += "<meta ";
    // The word the refresh pattern needs, so that it runs (and runs away) rather than being skipped.
    hostile += "refresh";
    // The input comes back whole, even the base tag that would otherwise be removed: when one
    // pattern gives up, the edits of the others are dropped too.
    QCOMPARE(DocumentArchive::stripRemoteReferences(hostile), hostile);
}

void DocumentArchiveTest::writerRoundTrip()
{
    ZipArchiveWriter writer;
    writer.add("[Content_Types].xml", ZipArchive::EntryType::file, "<Types/>");
    writer.add("word/", ZipArchive::EntryType::directory, {});
    writer.add("word/document.xml", ZipArchive::EntryType::file, QByteArray(50'000, 'w'));
    // A symbolic link carries its target as its contents, so the writer takes "document.xml" as
    // plain data.
    writer.add("word/link", ZipArchive::EntryType::symbolicLink, "document.xml");
    const ZipArchive archive = ZipArchive::fromData(writer.finish());
    QCOMPARE(archive.entries().size(), 4);
    QCOMPARE(archive.entries()[0].path, QStringLiteral("[Content_Types].xml"));
    QCOMPARE(archive.entries()[1].type, ZipArchive::EntryType::directory);
    // The writer has to record the true size, as the reader's checks compare this field with the
    // limits.
    QCOMPARE(archive.entries()[2].declaredSize, 50'000);
    QCOMPARE(archive.entries()[3].type, ZipArchive::EntryType::symbolicLink);
    Budget budget = Budget::standard();
    QCOMPARE(DocumentArchive::readEntry(*archive.entry("word/document.xml"), archive, budget), QByteArray(50'000, 'w'));
    // Looking up a path that is not in the archive gives an empty result, so callers must test it
    // before dereferencing as above.
    QVERIFY(!archive.entry("missing.xml"));
}

// Runs the tests with a core application and no GUI. The .moc file is included at the end because
// the test class is declared in a source file, not in a header.
QTEST_GUILESS_MAIN(DocumentArchiveTest)
#include "tst_documentarchive.moc"
