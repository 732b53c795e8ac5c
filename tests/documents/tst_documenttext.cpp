/*
 * Exercises the conversion of plain text, HTML and RTF bytes into reading text, and the repair of
 * text set in the Symbol font. Data rows carry raw bytes or source strings with the exact result
 * expected, and the matching test passes them to the library and compares. Legacy bytes are
 * produced by ICU from known strings, so decoding has to undo the encoding. Rich text is checked
 * at two levels: attributes on the imported text, and the plain reading string made from it. Tests
 * that need a real file write it into one temporary folder shared by the whole run.
 */
#include "base/FileError.h"
#include "documents/AttributedTextBuilder.h"
#include "documents/text/DocumentCaptureError.h"
#include "documents/text/DocumentText.h"
#include "documents/text/PlainTextDecoding.h"
#include "documents/text/RTFReader.h"
#include "documents/text/SymbolFontRepair.h"

#include <QTemporaryDir>
#include <QTest>

#include <unicode/ucnv.h>

using namespace lectoria;

namespace {

// Returns an empty array when ICU reports an error, which callers can tell from real output
// because their texts are not empty. A character the encoding lacks is no error: ICU substitutes
// another by default, so such a text fails later, when the decoded string is compared.
QByteArray encode(const QString& text, const char* encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(encoding, &status);
    // Four bytes for each UTF-16 unit plus eight spare leave room for multi-byte characters and
    // for the escape sequences of stateful encodings. The array is cut to the length ICU reports,
    // so the zero padding never reaches a test.
    QByteArray out(text.size() * 4 + 8, '\0');
    const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &status);
    ucnv_close(converter);
    return U_SUCCESS(status) ? out.left(length) : QByteArray();
}

// Writes the byte order mark, then each UTF-16 unit in the chosen order: ü (U+00FC) becomes FC 00
// in little endian and 00 FC in big endian. A character beyond U+FFFF is already two units in the
// QString, so its surrogates come out one after the other.
QByteArray utf16(const QString& text, bool littleEndian)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out.append(littleEndian ? low : high).append(littleEndian ? high : low);
    }
    return out;
}

// These samples serve several rows: the Russian one is encoded as windows-1251 and KOI8-R, the
// Japanese one as Shift_JIS and EUC-JP. An edit must keep to characters that each of those
// encodings can write, and long enough to leave language statistics something to work on.
const QString russian = QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю. "
                                       "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!");
const QString japanese = QStringLiteral("いろはにほへと ちりぬるを わかよたれそ つねならむ うゐのおくやま けふこえて "
                                        "あさきゆめみし ゑひもせす。日本語の文章を読み上げます。");
const QString chinese = QStringLiteral("我能吞下玻璃而不伤身体。这是一段用于检测编码的中文文字，内容足够长。");

// Sets the family alone and leaves the other attributes at their defaults.
TextAttributes font(const QString& family)
{
    TextAttributes attributes;
    attributes.fontFamily = family;
    return attributes;
}

// Pieces of (font family, text) made into one attributed text.
AttributedText withFonts(const QList<QPair<QString, QString>>& pieces)
{
    AttributedTextBuilder builder;
    // An empty family stands for text with no font attribute, which differs from a font whose name
    // is an empty string.
    for (const auto& [family, text] : pieces)
        builder.append(text, family.isEmpty() ? TextAttributes() : font(family));
    return std::move(builder).build();
}

} // namespace

// Qt Test runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. Renaming one of a pair without the other leaves the test with no
// data to fetch.
class DocumentTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // When this check fails, Qt Test skips the remaining tests, so none of them runs without a
    // folder to write to.
    void initTestCase() { QVERIFY(m_folder.isValid()); }
    void decodePlainText_data();
    void decodePlainText();
    void legacyEncodings_data();
    void legacyEncodings();
    void htmlDecoding_data();
    void htmlDecoding();
    void htmlReadingTextAndAttributes();
    void htmlBoundsWhatAFileBringsIn_data();
    void htmlBoundsWhatAFileBringsIn();
    void rtfReadingText_data();
    void rtfReadingText();
    void rtfAttributes();
    void rtfThatIsNotRTF();
    void symbolRepair_data();
    void symbolRepair();
    void symbolRepairLeavesCleanTextAlone();

private:
    // Returns the full path, or an empty string when the file can't be opened. The QFile is closed
    // as it goes out of scope, so the bytes are on disk before a reader opens the path.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    QTemporaryDir m_folder;
};

void DocumentTextTest::decodePlainText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + "Grüße"
                                     << "Grüße" << true;
    // The mark settles the encoding: FC DF is not valid UTF-8, and the result is a failure, not a
    // second guess at Windows-1252.
    QTest::newRow("mark then invalid UTF-8") << QByteArray("\xEF\xBB\xBFGr\xFC\xDF") << QString() << false;
    QTest::newRow("UTF-16LE with mark") << utf16("Grüße 😀", true) << "Grüße 😀" << true;
    QTest::newRow("UTF-16BE with mark") << utf16("Grüße 😀", false) << "Grüße 😀" << true;
    // Two bytes of mark, four of text and one extra make seven, which can't be split into 16-bit
    // units, so the whole text is refused and "ab" is not returned.
    QTest::newRow("UTF-16 with an odd byte") << utf16("ab", true) + 'x' << QString() << false;
    QTest::newRow("valid UTF-8") << QString("naïve café — ok").toUtf8() << "naïve café — ok" << true;
    // Empty input is a success with an empty string, distinct from the missing value that means
    // failure.
    QTest::newRow("empty") << QByteArray() << QString() << true;
    QTest::newRow("Windows-1251") << encode(russian, "windows-1251") << russian << true;
    QTest::newRow("Shift_JIS") << encode(japanese, "Shift_JIS") << japanese << true;
    QTest::newRow("GB18030") << encode(chinese, "GB18030") << chinese << true;
    QTest::newRow("Windows-1252") << encode("Déjà vu – “smart” quotes, naïve façade, œuvre", "windows-1252")
                                  << "Déjà vu – “smart” quotes, naïve façade, œuvre" << true;
    // Its second byte, 0x90, is undefined in Windows-1252, which ICU ranks first for this mostly English text.
    const QString mostlyEnglish
        = QStringLiteral("槓 is the first word. Please read the documentation before you begin.");
    QTest::newRow("GB18030 beside English") << encode(mostlyEnglish, "GB18030") << mostlyEnglish << true;
    const QString german = QStringLiteral("Grüße aus Köln, a UTF-16 file without a mark.");
    // The ICU converters named UTF-16LE and UTF-16BE write no mark. All characters here lie below
    // U+0100, so every second byte is zero, and only the position of the zeros tells the two
    // orders apart.
    QTest::newRow("UTF-16LE without a mark") << encode(german, "UTF-16LE") << german << true;
    QTest::newRow("UTF-16BE without a mark") << encode(german, "UTF-16BE") << german << true;
    const QString jis = QStringLiteral("メールの本文は日本語です。Mail body in Japanese.");
    // ISO-2022-JP switches character sets with escape sequences and uses only bytes below 0x80.
    // The bytes are therefore valid UTF-8 as well, and a decoder that stopped at that check would
    // return escape codes and stray ASCII.
    QTest::newRow("7-bit ISO-2022-JP") << encode(jis, "ISO-2022-JP") << jis << true;
    const QString french = QStringLiteral("Très français à Noël, ça va très bien. Où est la gare?");
    QTest::newRow("Mac OS Roman") << encode(french, "macintosh") << french << true;
}

void DocumentTextTest::decodePlainText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(bool, decodes);
    // An encode() that failed gives empty bytes, and this reports it here. Only the row that
    // expects an empty string may have none.
    QVERIFY(!bytes.isEmpty() || expected.isEmpty());
    // The qualification is needed: inside this class the bare name finds the test slot of the same
    // name and hides the library function.
    const std::optional<QString> text = lectoria::decodePlainText(bytes);
    // QCOMPARE leaves the function on a mismatch, so the text is dereferenced below only when it
    // holds a value.
    QCOMPARE(text.has_value(), decodes);
    if (decodes)
        QCOMPARE(*text, expected);
}

// Texts in the encodings detection chooses among, long and short: each must come back exactly.
void DocumentTextTest::legacyEncodings_data()
{
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QString>("text");
    // The encoding is part of the row name because the same text can appear under two encodings,
    // as the katakana sample does.
    const auto row = [](const char* encoding, const QString& text) {
        QTest::addRow("%s: %s", encoding, qPrintable(text.left(24))) << QString::fromLatin1(encoding) << text;
    };
    row("windows-1252", QStringLiteral("Größere Übungen für Bäcker – schön heiß!"));
    row("windows-1252", QStringLiteral("¿Dónde está el niño? ¡Mañana será otro día!"));
    row("windows-1252", QStringLiteral("Não há coração que não se emocione com a canção."));
    row("windows-1252", QStringLiteral("naïve café"));
    // The accented letters here have the same bytes in ISO-8859-1 and Windows-1252, so either
    // choice passes: the test compares the text, not the name of the encoding detected.
    row("ISO-8859-1", QStringLiteral("Blåbærsyltetøj på brødet, tak."));
    row("ISO-8859-1", QStringLiteral("Smørrebrød og æbleskiver"));
    row("macintosh", QStringLiteral("Grüße aus Köln und München, wo es schön ist."));
    row("macintosh", QStringLiteral("El niño está aquí, señor. ¿Qué tal?"));
    row("macintosh", QStringLiteral("Très bien, ça fait plaisir."));
    // Short text gives detection little to go on. The bytes for ö, ü and ß are 9A, 9F and A7,
    // which Windows-1252 also defines, so a wrong choice would succeed and yield "Schšne GrŸ§e".
    row("macintosh", QStringLiteral("Schöne Grüße"));
    row("macintosh", QStringLiteral("Un café crème, s'il vous plaît."));
    row("macintosh", QStringLiteral("L'été à Noël"));
    row("windows-1251", QStringLiteral("Щастя — це коли тебе розуміють. Їжак і ґанок."));
    row("windows-1251", QStringLiteral("Всички хора се раждат свободни и равни по достойнство и права."));
    row("windows-1251", QStringLiteral("Привет, как дела?"));
    row("windows-1250", QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy."));
    row("windows-1250", QStringLiteral("Zażółć gęślą jaźń, pchnąć w tę łódź jeża."));
    row("windows-1250", QStringLiteral("Dobrý den, jak se máš?"));
    row("Shift_JIS", QStringLiteral("こんにちは、世界。今日はいい天気ですね。"));
    row("EUC-JP", japanese);
    row("GB18030", QStringLiteral("今天天气很好，我们去公园散步吧。"));
    row("Big5", QStringLiteral("我能吞下玻璃而不傷身體。這是一段用於檢測編碼的中文文字，內容足夠長。"));
    // Japanese changes script inside words (a Latin word then kana, the katakana "ー・"), and its kana
    // read the same in GB18030: the detector's language statistics choose between CJK encodings.
    const QString katakana = QStringLiteral("サーバー・クライアント方式の説明書です。");
    row("EUC-JP", katakana);
    row("Shift_JIS", katakana);
    row("EUC-JP", QStringLiteral("Emacsを使ってUNIXのサーバーを設定します。"));
    row("GB18030", QStringLiteral("用Emacs编辑文件，然后在UNIX系统上运行程序。"));
    row("Big5", QStringLiteral("用Emacs編輯檔案，然後在UNIX系統上執行程式。"));
    // KOI8-R and windows-1251 give Cyrillic letters to the same range of bytes, so a wrong choice
    // still looks like Cyrillic: "Да" is E4 C1 in KOI8-R, which windows-1251 reads as "дБ".
    row("KOI8-R", russian);
    row("KOI8-R", QStringLiteral("Москва - столица России, большой и красивый город."));
    row("EUC-KR", QStringLiteral("다람쥐 헌 쳇바퀴에 타고파. 한국어 문장을 읽어 줍니다."));
}

void DocumentTextTest::legacyEncodings()
{
    QFETCH(QString, encoding);
    QFETCH(QString, text);
    const QByteArray bytes = encode(text, encoding.toLatin1().constData());
    // Stops at a failed encode(), which would otherwise be decoded as empty input and look like a
    // detection error.
    QVERIFY(!bytes.isEmpty());
    const std::optional<QString> decoded = lectoria::decodePlainText(bytes);
    QVERIFY(decoded);
    QCOMPARE(*decoded, text);
}

void DocumentTextTest::htmlDecoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QByteArray cyrillic = encode(QStringLiteral("Привет"), "windows-1251");
    // Long enough to push a declaration placed after it beyond byte 4,096.
    const QByteArray filler(4200, ' ');
    QTest::newRow("meta charset") << "<html><head><meta charset=\"windows-1251\"></head><body>" + cyrillic
                                  << "<html><head><meta charset=\"windows-1251\"></head><body>Привет";
    QTest::newRow("http-equiv content type")
        << "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1251'>" + cyrillic
        << "<META HTTP-EQUIV='Content-Type' CONTENT='text/html; charset=windows-1251'>Привет";
    QTest::newRow("xml declaration") << "<?xml version=\"1.0\" encoding='KOI8-R'?>" + encode("Да", "KOI8-R")
                                     << "<?xml version=\"1.0\" encoding='KOI8-R'?>Да";
    // The late declaration is ignored, and CF F0 E8 E2 E5 F2 comes out as Windows-1252 reads it,
    // "Ïðèâåò". HTML is thus expected to fall back to that encoding and not to guess Cyrillic from
    // the letters.
    QTest::newRow("declaration after byte 4,096")
        << filler + "<meta charset=windows-1251>" + cyrillic << QString(filler) + "<meta charset=windows-1251>Ïðèâåò";
    QTest::newRow("no declaration, valid UTF-8") << QString("<p>Grüße</p>").toUtf8() << "<p>Grüße</p>";
    // The "e" is written as \x65 because a hex escape takes in all hex digits that follow, and
    // "\xDFe" would be one oversized number. Bytes 93 and 94 are curly quotes in Windows-1252 but
    // control codes in ISO-8859-1.
    QTest::newRow("no declaration, not UTF-8") << QByteArray("<p>Gr\xFC\xDF\x65 \x93q\x94</p>") << "<p>Grüße “q”</p>";
    QTest::newRow("unknown declared charset")
        << QString("<meta charset=\"x-nonsense\">Grüße").toUtf8() << "<meta charset=\"x-nonsense\">Grüße";
    // The mark is dropped from the result while the declaration stays in it as text. Obeying the
    // declaration would turn the two UTF-8 bytes of Ж, D0 96, into "Р–".
    QTest::newRow("mark wins over a declaration")
        << QByteArray("\xEF\xBB\xBF<meta charset=windows-1251>Ж") << "<meta charset=windows-1251>Ж";
}

void DocumentTextTest::htmlDecoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(decodeHTML(bytes), expected);
}

void DocumentTextTest::htmlReadingTextAndAttributes()
{
    // One page gathers the cases: small capitals from a style, a line break followed by spaces, a
    // paragraph of white space only, a Symbol font run, an image and a table cell.
    const QByteArray html
        = "<html><body><p>First <b style=\"font-variant: small-caps\">bold</b><br>  second line</p><p> \t </p>"
          "<p><a href=\"https://example.org/\">link</a> <font face=\"Symbol\">abg</font></p>"
          "<img src=\"https://example.org/pixel.png\">"
          "<table><tr><td>cell</td></tr></table></body></html>";
    const AttributedText text = importHTML(html);
    const qsizetype bold = text.string().indexOf(QStringLiteral("bold"));
    QCOMPARE(text.attributesAt(bold).fontWeight, 700);
    QVERIFY(text.attributesAt(bold).smallCaps);
    QVERIFY(!text.attributesAt(0).smallCaps);
    const qsizetype link = text.string().indexOf(QStringLiteral("link"));
    QCOMPARE(text.attributesAt(link).link, QUrl("https://example.org/"));
    const qsizetype cell = text.string().indexOf(QStringLiteral("cell"));
    QVERIFY(text.attributesAt(cell).paragraphStyle);
    QCOMPARE(text.attributesAt(cell).paragraphStyle->textBlocks.size(), 1);

    const QString path = write("page.htm", html);
    // The blank paragraph leaves no gap, the spaces after the line break are gone, "abg" has
    // become Greek, and the image is kept as U+FFFC at the end of the text before it. Blocks are
    // separated by an empty line.
    QCOMPARE(readHTMLText(path), QStringLiteral("First bold\nsecond line\n\nlink αβγ\uFFFC\n\ncell"));
}

void DocumentTextTest::htmlBoundsWhatAFileBringsIn_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("exceeded"); // the one limit the file passes; none when empty
    // Small limits stand for the real ones: 50 elements, 60 attributes, 30 table cells.
    QTest::newRow("within every limit") << QByteArray(
        "<html><head><meta charset=\"utf-8\"></head><body><p class=\"c\">Text <b>bold</b></p>"
        "<table border=\"1\"><tr><td>a</td><td>b</td></tr></table><img src=\"x.png\" width=\"4\"></body>")
                                        << "";
    // Sixty paragraphs pass the limit of 50, with no attributes or cells that could trip another
    // limit first.
    QTest::newRow("elements over the limit") << QByteArray("<p>a</p>").repeated(60) << "elements";
    // Written every way the importer reads them: unquoted, quoted around a ">", a quoted name, no value.
    QTest::newRow("attributes over the limit") << "<p" + QByteArray(" a=1 b=\"x>y\" 'c'=d e").repeated(16) + ">text</p>"
                                               << "attributes";
    // Six rows of six make 36 cells, over the limit of 30, while table, rows and cells together
    // are 43 start tags, still under the 50 elements allowed.
    QTest::newRow("table cells over the limit")
        << "<table>" + ("<tr>" + QByteArray("<td>c</td>").repeated(6) + "</tr>").repeated(6) + "</table>"
        << "table cells";
}

void DocumentTextTest::htmlBoundsWhatAFileBringsIn()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, exceeded);
    HTMLLimits limits;
    limits.maximumElements = 50;
    limits.maximumAttributes = 60;
    limits.maximumTableCells = 30;
    // Counts both an empty result and an unreadableDocument error as a refusal. The limits are
    // captured by reference, so the second call below sees the one that was raised in between.
    const auto refused = [&] {
        try {
            return importHTML(html, limits).isEmpty();
        } catch (const DocumentCaptureError& error) {
            return error.errorCase() == DocumentCaptureError::Case::unreadableDocument;
        }
    };
    QCOMPARE(refused(), !exceeded.isEmpty());
    // With that one limit at its usual value the same file is imported.
    const HTMLLimits usual;
    // Only the limit named by the row is raised and the others stay small, so an import that now
    // works shows that this limit caused the refusal. The row with an empty name changes nothing
    // and is simply imported again.
    if (exceeded == u"elements")
        limits.maximumElements = usual.maximumElements;
    else if (exceeded == u"attributes")
        limits.maximumAttributes = usual.maximumAttributes;
    else if (exceeded == u"table cells")
        limits.maximumTableCells = usual.maximumTableCells;
    QVERIFY(!refused());
    // A file of a table larger than a book's chapter may hold is refused as the chapter is.
    if (exceeded == u"table cells") {
        // 320 rows of 320 cells make 102,400 cells. The call passes no limits of its own, so this
        // tests the refusal a reader of real files meets.
        const QByteArray table
            = "<table>" + ("<tr>" + QByteArray("<td>c</td>").repeated(320) + "</tr>").repeated(320) + "</table>";
        QVERIFY_THROWS_EXCEPTION(DocumentCaptureError, readHTMLText(write("table.html", table)));
    }
}

void DocumentTextTest::rtfReadingText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("expected");
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1\\ansi Hello\\par World}") << "Hello\n\nWorld";
    QTest::newRow("\\u with a fallback") << QByteArray("{\\rtf1\\ansi\\uc1 caf\\u233?\\par}") << "café";
    QTest::newRow("\\u without fallbacks") << QByteArray("{\\rtf1\\uc0 \\u26085\\u26412}") << "日本";
    QTest::newRow("\\u surrogate pair") << QByteArray("{\\rtf1 smile \\u-10179?\\u-8704?}") << "smile 😀";
    QTest::newRow("\\'hh in the document code page")
        << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}") << "Привет";
    // Charset 204 makes \f0 read its bytes as Windows-1251, while \f1 names no charset and falls
    // back to the document's code page, where E9 is é.
    QTest::newRow("\\'hh in the font's charset")
        << QByteArray("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Times;}{\\f1 Arial;}}\\f0 \\'cf\\'f0 \\f1 caf\\'e9}")
        << "Пр café";
    // Each \'hh supplies a single byte, so bytes must be collected until a character is complete:
    // 93 FA is 日 and 96 7B is 本. The 7B is also the code of an opening brace but must not open a
    // group here.
    QTest::newRow("\\'hh double-byte pairs") << QByteArray("{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}") << "日本";
    // The first space after \line only ends the control word. The second is text, and is trimmed
    // at the start of the line.
    QTest::newRow("\\line inside a paragraph")
        << QByteArray("{\\rtf1 one\\line  two \\par three}") << "one\ntwo\n\nthree";
    QTest::newRow("\\page") << QByteArray("{\\rtf1 one\\page two}") << "one\n\ntwo";
    QTest::newRow("form feed text") << QByteArray("{\\rtf1 one\\u12?two}") << "one\n\ntwo";
    QTest::newRow("blank paragraphs vanish") << QByteArray("{\\rtf1 a\\par \\tab  \\par\\par b}") << "a\n\nb";
    QTest::newRow("skipped destinations")
        << QByteArray("{\\rtf1{\\info{\\title Secret}}{\\*\\generator Gen;}{\\stylesheet{\\s0 Normal;}}Body"
                      "{\\*\\unknown hidden}{\\pict\\pngblip 89504e47}}")
        << "Body";
    QTest::newRow("symbols") << QByteArray("{\\rtf1 a\\~b\\emdash c\\{x\\}\\\\ \\ldblquote q\\rdblquote}")
                             << "a\u00A0b—c{x}\\ “q”";
    // \bin4 takes the next four bytes as raw data, so four of the five braces are skipped and the
    // fifth closes the group. Counting them as syntax would end the document before the "b".
    QTest::newRow("binary data skipped") << QByteArray("{\\rtf1 a{\\*\\blob\\bin4 }}}}}b}") << "ab";
    // All three spellings go through the Symbol repair: the letter "a", the byte 61, and 61538,
    // which is F062 and stands for byte 62, the beta.
    QTest::newRow("Symbol font") << QByteArray(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}{\\f1\\fnil\\fcharset2 Symbol;}}"
        "\\f0 x \\f1 a\\'61\\u61538?\\f0  y}")
                                 << "x αα\u03B2 y";
    QTest::newRow("private use in another font")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Wingdings;}}\\f0 \\u61472?ok}") << "ok";
    // At a depth of 100,000, a parser that called itself for each group could exhaust the stack.
    QTest::newRow("deeply nested groups")
        << "{\\rtf1 " + QByteArray(100'000, '{') + "deep" + QByteArray(100'000, '}') + "\\par end}"
        << "deep\n\nend";
    QTest::newRow("unclosed groups") << QByteArray("{\\rtf1 {\\b open") << "open";
    QTest::newRow("hyperlink field") << QByteArray("{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"https://x.org\"}}"
                                                   "{\\fldrslt{site}}} after}")
                                     << "site after";
}

void DocumentTextTest::rtfReadingText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, expected);
    const std::optional<AttributedText> text = parseRTF(rtf);
    QVERIFY(text);
    QCOMPARE(readingTextOfRichText(*text), expected);
}

void DocumentTextTest::rtfAttributes()
{
    // The colour table opens with a bare semicolon, which fills entry 0, so \cf1 and \highlight1
    // both mean the red entry. Formatting set inside braces ends with them, while that set outside
    // runs on.
    const std::optional<AttributedText> text
        = parseRTF("{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}"
                   "\\f0\\fs28 plain {\\b bold}{\\i\\cf1 red}{\\field{\\*\\fldinst HYPERLINK \"https://x.org/\"}"
                   "{\\fldrslt link}} {\\scaps\\highlight1 marked} \\f1\\ul mono\\ulnone\\qc\\li720  end}");
    QVERIFY(text);
    const QString& string = text->string();
    // Looks at the first occurrence of the word, so each word tested must not appear earlier in
    // the text, even inside another word.
    const auto at = [&](const char* word) { return text->attributesAt(string.indexOf(QLatin1String(word))); };
    QCOMPARE(at("plain").fontFamily, QStringLiteral("Helvetica"));
    // \fs counts half points, so 28 gives 14.
    QCOMPARE(at("plain").fontSize, 14.0);
    // Text without \b has no weight at all, as opposed to an explicit normal weight.
    QVERIFY(!at("plain").fontWeight);
    QCOMPARE(at("bold").fontWeight, 700);
    QVERIFY(at("red").italic);
    QCOMPARE(at("red").foregroundColor, QColor(255, 0, 0));
    QCOMPARE(at("link").link, QUrl("https://x.org/"));
    QVERIFY(at("marked").smallCaps);
    QCOMPARE(at("marked").backgroundColor, QColor(255, 0, 0));
    QVERIFY(!at("link").smallCaps && !at("link").backgroundColor);
    QVERIFY(!at("mono").link);
    QCOMPARE(at("mono").fontFamily, QStringLiteral("Courier"));
    QVERIFY(at("mono").underline);
    QVERIFY(at("end").paragraphStyle);
    QCOMPARE(at("end").paragraphStyle->alignment, ParagraphStyle::Alignment::center);
    // \li is in twips, twenty to the point: 720 / 20 = 36.
    QCOMPARE(at("end").paragraphStyle->headIndent, 36.0);
}

void DocumentTextTest::rtfThatIsNotRTF()
{
    const QString path = write("fake.rtf", "Just words pretending.");
    QVERIFY_THROWS_EXCEPTION(FileError, readRTFText(path));
}

void DocumentTextTest::symbolRepair_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("letter in Symbol") << "Symbol"
                                      << "a"
                                      << "α";
    QTest::newRow("private use in Symbol") << "Symbol"
                                           << "\uF061"
                                           << "α";
    QTest::newRow("digits stay") << "Symbol"
                                 << "12"
                                 << "12";
    // Byte F0 maps to a private use character, so the repair would produce what it is meant to
    // remove. The ordinary U+00F0 stays as it is, while U+F0F0 in the next row, private use
    // already, is dropped.
    QTest::newRow("maps to private use: left alone") << "Symbol"
                                                     << "\u00F0"
                                                     << "\u00F0";
    QTest::newRow("maps to private use: removed") << "Symbol"
                                                  << "\uF0F0"
                                                  << "";
    QTest::newRow("sequence with private use") << "Symbol"
                                               << "\u00E2"
                                               << "\u00E2";
    QTest::newRow("undefined byte") << "Symbol"
                                    << "\u007F"
                                    << "\u007F";
    QTest::newRow("outside the byte range") << "Symbol"
                                            << "Ωa"
                                            << "Ωα";
    // The family name is matched by exact case, so "a" is not turned into Greek, yet the private
    // use character is still removed as in any other font.
    QTest::newRow("other case is another family") << "symbol"
                                                  << "a\uF061"
                                                  << "a";
    QTest::newRow("another family") << "Wingdings"
                                    << "a\uF061b"
                                    << "ab";
    // This character takes two UTF-16 units, and both must go, or half a surrogate pair would
    // remain.
    QTest::newRow("supplementary private use") << "Times"
                                               << "a\U000F0001b"
                                               << "ab";
    QTest::newRow("no font") << ""
                             << "x\uE000y"
                             << "xy";
}

void DocumentTextTest::symbolRepair()
{
    QFETCH(QString, family);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The Times brackets on either side show that the repair stays within its own run, and they
    // place the first repaired character at index 1.
    const AttributedText text = withFonts({ { "Times", "<" }, { family, input }, { "Times", ">" } });
    const AttributedText repaired = repairSymbolFontText(text);
    QCOMPARE(repaired.string(), u'<' + expected + u'>');
    // With nothing left between the brackets, index 1 would be the closing one, which is in Times.
    if (!expected.isEmpty())
        QCOMPARE(repaired.attributesAt(1).fontFamily.value_or(QString()), family);
}

void DocumentTextTest::symbolRepairLeavesCleanTextAlone()
{
    const AttributedText text = withFonts({ { "Times", "plain" }, { "Symbol", "123" } });
    const AttributedText repaired = repairSymbolFontText(text);
    // Digits in Symbol map to themselves, so nothing changes and the result must share the
    // original string's buffer, not hold an equal copy.
    QVERIFY(repaired.string().isSharedWith(text.string()));
    QCOMPARE(repaired, text);
    QVERIFY(!containsPrivateUseCharacter(u"abc") && containsPrivateUseCharacter(u"a\U000F0001"));
}

// Supplies main() and runs the slots of the class. The generated moc code is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(DocumentTextTest)
#include "tst_documenttext.moc"
