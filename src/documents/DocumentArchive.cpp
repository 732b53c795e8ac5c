/*
 * Unpacks and checks zipped documents under a Budget, throwing Refusal once a limit is passed.
 * extractAll writes the entries to a folder and strips remote references from web resources on the
 * way; scanPackage writes nothing, but reads the markup parts and counts their elements,
 * attributes and table cells. Both check an entry's name, count and declared size before reading
 * it, and carry running totals in the same Budget from entry to entry. beginsAsMarkup stands
 * apart: it reads just enough of one entry to see how it starts.
 */
#include "documents/DocumentArchive.h"

#include "base/FileError.h"
#include "base/Unicode.h"
#include "documents/BoundedRegex.h"
#include "documents/xml/XMLDocument.h"
#include "documents/xml/XMLMarkupWork.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

namespace lectoria::DocumentArchive {

namespace {

bool endsWithAny(QStringView path, std::initializer_list<const char16_t*> suffixes)
{
    // Only the path is lowercased, so the suffixes passed in must be in lower case already.
    const QString lower = unicode::lowercased(path);
    for (const char16_t* suffix : suffixes) {
        if (lower.endsWith(QStringView(suffix)))
            return true;
    }
    return false;
}

void createFolder(const QString& path)
{
    std::error_code error;
    // Folders that exist already are no error, which lets several entries share a parent.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileError::fromErrno(error.value(), FileError::Access::write, path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError::fromDevice(file, FileError::Access::write, errno);
    // The flush matters because a buffered write can succeed while the disk is full; the failure
    // would otherwise surface only on closing, where nobody looks.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileError::fromDevice(file, FileError::Access::write, errno);
}

// Counting and the declared-size test shared by extractAll and scanPackage.
void admitEntry(const ZipArchive::Entry& entry, Budget& budget)
{
    // Folders and entries without a usable name count too. The declared size is merely what the
    // archive claims, so this is an early exit; appendWithinBudget measures the real bytes.
    budget.entriesSeen += 1;
    if (budget.entriesSeen > budget.maxEntries)
        throw Refusal(Refusal::Case::tooLarge);
    if (entry.declaredSize > budget.maxEntryBytes)
        throw Refusal(Refusal::Case::tooLarge);
}

// A markup part or web resource: read under the markup limits as well as the archive's.
QByteArray readMarkupEntry(const ZipArchive::Entry& entry, const ZipArchive& archive, Budget& budget)
{
    // The entry limit is narrowed on a copy, so that it holds for this entry alone. The byte total
    // is carried back after the read.
    Budget markup = budget;
    // The smallest of three limits wins. With 50 bytes allowed per entry, 20 per markup entry, and
    // 25 of 30 markup bytes used, this entry may have 5.
    markup.maxEntryBytes = std::min(
        { budget.maxEntryBytes, budget.maxMarkupEntryBytes, budget.maxMarkupBytes - budget.markupBytesSoFar });
    if (entry.declaredSize > markup.maxEntryBytes)
        throw Refusal(Refusal::Case::tooLarge);
    const QByteArray bytes = readEntry(entry, archive, markup);
    budget.bytesSoFar = markup.bytesSoFar;
    budget.markupBytesSoFar += bytes.size();
    return bytes;
}

} // namespace

// The number of the case becomes the error code, so renumbering the cases changes the codes.
Refusal::Refusal(Case errorCase)
    : AppError(domainName, static_cast<int>(errorCase),
        QStringLiteral("The document archive was refused (%1).").arg(caseName(errorCase)))
    , m_case(errorCase)
{
}

QString Refusal::caseName(Case errorCase)
{
    switch (errorCase) {
    case Case::unsafeEntry:
        return QStringLiteral("unsafeEntry");
    case Case::tooLarge:
        return QStringLiteral("tooLarge");
    case Case::declaresEntities:
        return QStringLiteral("declaresEntities");
    case Case::tooDeeplyNested:
        return QStringLiteral("tooDeeplyNested");
    }
    Q_UNREACHABLE();
    return {};
}

// Splits an entry's path into the parts to be joined under the target folder, refusing links,
// absolute paths, backslashes, null characters and dot components. "a//b/" gives a and b, and an
// empty path gives an empty list. Whole components are compared, so a name like "a..b" is
// accepted.
QStringList validatedComponents(const ZipArchive::Entry& entry)
{
    const QString& path = entry.path;
    if (entry.type == ZipArchive::EntryType::symbolicLink || path.startsWith(u'/') || path.contains(u'\\')
        || path.contains(QChar(0)))
        throw Refusal(Refusal::Case::unsafeEntry);
    const QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    for (const QString& component : components) {
        if (component == u"." || component == u"..")
            throw Refusal(Refusal::Case::unsafeEntry);
    }
    return components;
}

bool isMarkupPart(QStringView path)
{
    return endsWithAny(path, { u".xml", u".rels", u".opf", u".xhtml", u".html", u".htm", u".ncx", u".svg" });
}

// Differs from isMarkupPart on purpose in its list: .css is stripped of remote references though
// it is not XML, while .rels, .opf and .ncx are scanned as markup but written unchanged.
bool isSanitizedWebResource(QStringView path)
{
    return endsWithAny(path, { u".xhtml", u".html", u".htm", u".xml", u".css", u".svg" });
}

// Both limits are tested before the piece is stored, so the data held does not grow past them:
// with a limit of 10 and 8 bytes held, a piece of 3 is refused. The flag is raised before throwing
// so that readEntry knows the cause whatever exception reaches it.
void appendWithinBudget(QByteArrayView piece, QByteArray& entryData, Budget& budget, bool& refusedByBudget)
{
    budget.bytesSoFar += piece.size();
    if (budget.bytesSoFar > budget.maxTotalBytes) {
        refusedByBudget = true;
        throw Refusal(Refusal::Case::tooLarge);
    }
    if (entryData.size() + piece.size() > budget.maxEntryBytes) {
        refusedByBudget = true;
        throw Refusal(Refusal::Case::tooLarge);
    }
    entryData.append(piece);
}

QByteArray readEntry(const ZipArchive::Entry& entry, const ZipArchive& archive, Budget& budget)
{
    // Totals are counted on a copy and handed back on success, so a failed read leaves the
    // caller's budget as it was.
    Budget copy = budget;
    QByteArray data;
    bool refusedByBudget = false;
    try {
        archive.extract(entry, [&](QByteArrayView piece) { appendWithinBudget(piece, data, copy, refusedByBudget); });
    } catch (...) {
        // Once the budget has been exceeded, the caller gets a tooLarge refusal even if the
        // archive code replaced the exception; other errors pass through as they are.
        if (refusedByBudget)
            throw Refusal(Refusal::Case::tooLarge);
        throw;
    }
    budget = copy;
    return data;
}

void extractAll(
    const QString& archivePath, const QString& folder, qint64 maxEntries, qint64 maxEntryBytes, qint64 maxTotalBytes)
{
    extractAll(archivePath, folder, Budget { maxEntries, maxEntryBytes, maxTotalBytes, 0, 0 });
}

// The budget is taken by value, so the totals live for this one extraction. Entries are handled
// one at a time, and a refusal part-way leaves those already written in the folder.
void extractAll(const QString& archivePath, const QString& folder, Budget budget)
{
    const ZipArchive archive = ZipArchive::fromFile(archivePath);
    createFolder(folder);
    // A negative limit becomes 0, under which empty entries still fit.
    budget.maxEntryBytes = std::max<qint64>(budget.maxEntryBytes, 0);
    for (const ZipArchive::Entry& entry : archive.entries()) {
        // Must come before the target path is built, since the components are joined to the folder
        // without further tests.
        const QStringList components = validatedComponents(entry);
        admitEntry(entry, budget);
        // An entry with no components names nothing below the folder. It has been counted by now,
        // so such entries still use up the entry limit.
        if (components.isEmpty())
            continue;
        const QString target = folder + u'/' + components.join(u'/');
        switch (entry.type) {
        case ZipArchive::EntryType::directory:
            createFolder(target);
            break;
        case ZipArchive::EntryType::file: {
            // Web resources are read under the markup limits even when they are not markup parts,
            // as with .css.
            const bool isWebResource = isSanitizedWebResource(entry.path);
            QByteArray bytes = isWebResource || isMarkupPart(entry.path) ? readMarkupEntry(entry, archive, budget)
                                                                         : readEntry(entry, archive, budget);
            // An archive may list a file without listing its folder, so the parent is made here.
            // For "a/b.txt" this creates "a" under the folder.
            createFolder(target.left(target.lastIndexOf(u'/')));
            if (isWebResource)
                bytes = stripRemoteReferences(bytes);
            writeFile(target, bytes);
            break;
        }
        // Links were refused by validatedComponents already; the case for other kinds of entry is
        // decided here.
        case ZipArchive::EntryType::symbolicLink:
        case ZipArchive::EntryType::other:
            throw Refusal(Refusal::Case::unsafeEntry);
        }
    }
}

void scanPackage(const QByteArray& data)
{
    scanPackage(data, Budget::standard());
}

namespace {

// The ceiling for cell totals. One addition is at most 2^20 * 2^40 = 2^60, so a saturated total
// plus one more stays at 2^61, within a signed 64-bit integer.
constexpr qint64 cellSaturation = qint64(1) << 60;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Drops a namespace prefix, so "table:table-row" is matched as "table-row" whatever prefix the
// document declares.
QByteArrayView localPart(QByteArrayView name)
{
    const qsizetype colon = name.lastIndexOf(':');
    return colon < 0 ? name : name.sliced(colon + 1);
}

// Text that is not a number, zero and negative values count as 1, and a larger number is cut to
// 2^20: 5000000 becomes 1048576.
qint64 repeatCount(QByteArrayView value)
{
    bool ok = false;
    const qint64 number = value.trimmed().toByteArray().toLongLong(&ok);
    return ok ? std::clamp<qint64>(number, 1, qint64(1) << 20) : 1;
}

// Counts cells in one pass over the bytes without building a tree. Repeated cells and rows are
// multiplied out: a cell repeated 4 times in a row repeated 3 times adds 12, and if that row is
// nested in one repeated twice, it adds 24.
qint64 countUTF8TableCells(QByteArrayView markup)
{
    qint64 cells = 0;
    // The rows-repeated of the open rows, outermost first: a nested table repeats with its row.
    std::vector<qint64> rows;
    qint64 rowFactor = 1;
    // Rebuilt from the stack each time, because the cap at 2^40 loses the true product and
    // dividing by the closed row's repeat would give a wrong factor.
    const auto recomputeFactor = [&] {
        rowFactor = 1;
        for (const qint64 repeat : rows)
            rowFactor = std::min<qint64>(rowFactor * repeat, qint64(1) << 40);
    };
    const char* at = markup.data();
    const char* const end = at + markup.size();
    while (at < end && (at = static_cast<const char*>(std::memchr(at, '<', size_t(end - at))))) {
        ++at;
        // A comment's text holds no tags.
        if (end - at >= 3 && QByteArrayView(at, 3) == "!--") {
            const qsizetype close = QByteArrayView(at, end - at).indexOf("-->");
            // A comment that is never closed ends the scan.
            at = close < 0 ? end : at + close + 3;
            continue;
        }
        const bool closing = at < end && *at == '/';
        if (closing)
            ++at;
        // Declarations and processing instructions are passed over; the search simply goes on to
        // the next less-than sign.
        if (at == end || *at == '!' || *at == '?')
            continue;
        const char* const nameStart = at;
        while (at < end && !isSpace(*at) && *at != '>' && *at != '/')
            ++at;
        const QByteArrayView local = localPart(QByteArrayView(nameStart, at - nameStart));
        const bool row = local == "table-row";
        if (closing) {
            // The test for an empty stack guards against a closing row tag that has no opening
            // one.
            if (row && !rows.empty()) {
                rows.pop_back();
                recomputeFactor();
            }
            continue;
        }
        const bool openDocumentCell = local == "table-cell" || local == "covered-table-cell";
        // The attributes of other elements need no parsing. Well-formed XML has no raw less-than
        // sign in an attribute value, so the search for the next tag can resume inside this one.
        if (!row && !openDocumentCell && local != "tc")
            continue;
        // The attributes, quotes honoured, to the end of the tag.
        qint64 repeat = 1;
        bool selfClosed = false;
        while (at < end) {
            while (at < end && isSpace(*at))
                ++at;
            if (at == end || *at == '>') {
                at += at < end ? 1 : 0;
                break;
            }
            if (*at == '/') {
                selfClosed = true;
                ++at;
                continue;
            }
            // A slash closes the tag only if no attribute follows it, so the mark is withdrawn
            // here.
            selfClosed = false;
            const char* const attributeStart = at;
            while (at < end && !isSpace(*at) && *at != '=' && *at != '>' && *at != '/')
                ++at;
            const QByteArrayView attribute = localPart(QByteArrayView(attributeStart, at - attributeStart));
            while (at < end && isSpace(*at))
                ++at;
            if (at == end || *at != '=') {
                at += at < end && at == attributeStart ? 1 : 0;
                continue;
            }
            ++at;
            while (at < end && isSpace(*at))
                ++at;
            QByteArrayView value;
            // Quoted values are read to the matching quote, so a greater-than sign or slash inside
            // them does not end the tag.
            if (at < end && (*at == '"' || *at == '\'')) {
                const char quote = *at++;
                const char* const valueStart = at;
                while (at < end && *at != quote)
                    ++at;
                value = QByteArrayView(valueStart, at - valueStart);
                at += at < end ? 1 : 0;
            } else {
                const char* const valueStart = at;
                while (at < end && !isSpace(*at) && *at != '>')
                    ++at;
                value = QByteArrayView(valueStart, at - valueStart);
            }
            // Each repeat attribute counts only on its own kind of element. A "tc" cell has
            // neither and keeps a repeat of 1.
            if ((row && attribute == "number-rows-repeated")
                || (openDocumentCell && attribute == "number-columns-repeated"))
                repeat = repeatCount(value);
        }
        if (row) {
            // A self-closed row holds no cells and has no closing tag to remove it again, so
            // pushing it would multiply all later cells.
            if (!selfClosed) {
                rows.push_back(repeat);
                recomputeFactor();
            }
            continue;
        }
        cells = std::min(cellSaturation, cells + repeat * rowFactor);
    }
    return cells;
}

} // namespace

// Picks the encoding, then counts. Without a byte order mark a zero byte decides: the less-than
// sign is 00 3C in big-endian UTF-16 and 3C 00 in little-endian, so a zero first or second byte
// gives the order.
qint64 tableCellCountBound(QByteArrayView markup)
{
    // Markup in UTF-16 is read as UTF-8, so that no cell hides between its zero bytes.
    const bool bigEndian = markup.startsWith("\xFE\xFF") || (markup.size() >= 2 && markup[0] == '\0');
    const bool littleEndian = markup.startsWith("\xFF\xFE") || (markup.size() >= 2 && markup[1] == '\0');
    if (bigEndian || littleEndian) {
        QStringDecoder decoder(bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        const QString text = decoder.decode(markup);
        return countUTF8TableCells(text.toUtf8());
    }
    return countUTF8TableCells(markup);
}

// Works on its own copy of the budget and returns it with the totals added, which lets a caller
// carry them on.
Budget scanPackage(const QByteArray& data, Budget budget)
{
    std::optional<ZipArchive> archive;
    try {
        archive.emplace(ZipArchive::fromData(data));
    } catch (const AppError&) {
        return budget; // nothing to scan; the package's own parsing decides
    }
    for (const ZipArchive::Entry& entry : archive->entries()) {
        // Called for its refusals; the components are not needed, as nothing is written. Entries
        // that are not markup parts are judged by name and declared size and are not read.
        validatedComponents(entry);
        admitEntry(entry, budget);
        if (entry.type == ZipArchive::EntryType::file && isMarkupPart(entry.path))
            scanMarkupPart(entry, *archive, budget);
    }
    return budget;
}

void scanMarkupPart(const ZipArchive::Entry& entry, const ZipArchive& archive, Budget& budget)
{
    const QByteArray bytes = readMarkupEntry(entry, archive, budget);
    // Entity declarations are refused before the markup is counted, since entities can expand to
    // far more than the bytes show.
    if (XMLDocument::declaresEntities(bytes))
        throw Refusal(Refusal::Case::declaresEntities);
    // Markup whose work cannot be counted is taken as beyond every limit.
    const XMLMarkupWork work = XMLMarkupWork::of(bytes);
    if (!work.countable || work.mostAttributesInATag > XMLDocument::maximumAttributesInATag
        || work.mostNamespacesInScope > XMLDocument::maximumNamespacesInScope)
        throw Refusal(Refusal::Case::tooLarge);
    // These totals add up over all scanned parts of the package, while the two limits tested above
    // apply to each part alone.
    budget.elementsSoFar += XMLDocument::elementCountBound(bytes);
    budget.attributesSoFar += work.attributes;
    if (budget.elementsSoFar > budget.maxElements || budget.attributesSoFar > budget.maxAttributes)
        throw Refusal(Refusal::Case::tooLarge);
    // Cell counting costs another pass, so it is skipped when there is no cell limit, or when only
    // root entries matter and this path lies in a folder.
    if (budget.maxTableCells == std::numeric_limits<qint64>::max()
        || (budget.tableCellsOnlyAtRoot && entry.path.contains(u'/')))
        return;
    budget.tableCellsSoFar = std::min(cellSaturation, budget.tableCellsSoFar + tableCellCountBound(bytes));
    if (budget.tableCellsSoFar > budget.maxTableCells)
        throw Refusal(Refusal::Case::tooLarge);
}

// Tells whether the first character after any blanks is a less-than sign. An empty or blank entry
// and one that cannot be read give false; an unrecognized form, or passing maximumBytes before an
// answer, gives true.
bool beginsAsMarkup(const ZipArchive::Entry& entry, const ZipArchive& archive, qint64 maximumBytes)
{
    // Thrown from inside the extraction to stop it as soon as the answer is known, then turned
    // into the return value below.
    struct Decided {
        bool markup;
    };
    QByteArray head; // the first bytes until the form is known, then the odd byte of a split unit
    std::optional<XMLMarkupWork::Start> start;
    qint64 read = 0;
    const auto take = [&](QByteArrayView piece) {
        head.append(piece);
        if (!start) {
            // Four bytes are awaited before the form is judged. An empty piece marks the end of
            // the data and forces the decision with fewer.
            if (head.size() < 4 && !piece.isEmpty())
                return;
            start = XMLMarkupWork::startOf(head);
            if (start->form == XMLMarkupWork::Form::other)
                throw Decided { true };
            // The byte order mark is removed so that it is not taken for the first character.
            head.remove(0, std::min(head.size(), start->markBytes));
        }
        const bool bytes = start->form == XMLMarkupWork::Form::bytes;
        const bool little = start->form == XMLMarkupWork::Form::utf16LittleEndian;
        const qsizetype unit = bytes ? 1 : 2;
        qsizetype at = 0;
        for (; at + unit <= head.size(); at += unit) {
            // Puts one character together from its bytes: 3C 00 in little-endian and 00 3C in
            // big-endian both give 3C. For single-byte text the high half is zero.
            const auto low = uchar(head[little ? at : at + unit - 1]);
            const auto high = bytes ? uchar(0) : uchar(head[little ? at + 1 : at]);
            const char16_t c = char16_t(low | (high << 8));
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                throw Decided { c == u'<' };
        }
        // Keeps a byte that has no partner yet. With 5 bytes of blank UTF-16, 4 are consumed and
        // the last waits for the next piece.
        head.remove(0, at);
    };
    try {
        archive.extract(entry, [&](QByteArrayView piece) {
            read += piece.size();
            // Tested before the piece is looked at, so the piece that crosses the limit settles
            // the answer whatever it contains.
            if (read > maximumBytes)
                throw Decided { true };
            take(piece);
        });
        take({}); // fewer than four bytes in all
    } catch (const Decided& decided) {
        return decided.markup;
    } catch (const AppError&) {
        return false;
    }
    return false;
}

QByteArray stripRemoteReferences(const QByteArray& data)
{
    struct Replacement {
        const char16_t* pattern;
        const char16_t* replacement;
        // Text every match contains (in any letter case): without it the pattern need not run.
        std::initializer_list<const char16_t*> required;
    };
    // The steps run in this order, each on the result of the one before. In "$1$2$2" the first
    // group keeps the attribute name and equals sign, and the quote is written twice, so a remote
    // src value becomes an empty one and the tag stays intact.
    static const Replacement replacements[] = {
        { uR"((\b(?:src|srcset|poster|data|background|xlink:href)\s*=\s*)(["'])\s*(?:https?:)?//[^"']*\2)", u"$1$2$2",
            { u"//" } },
        { uR"((<link\b[^>]*?\bhref\s*=\s*)(["'])\s*(?:https?:)?//[^"']*\2)", u"$1$2$2", { u"<link", u"//" } },
        { uR"(<base\b[^>]*>)", u"", { u"<base" } },
        { uR"(<meta\b[^>]*http-equiv\s*=\s*["']?refresh[^>]*>)", u"", { u"<meta", u"refresh" } },
        { uR"(@import\s+(?:url\()?\s*["']?\s*(?:https?:)?//[^;]*;)", u"", { u"@import", u"//" } },
        { uR"(url\(\s*(["']?)\s*(?:https?:)?//[^)]*?\1\s*\))", u"url()", { u"url(", u"//" } },
    };
    // Latin-1 maps each byte to one character and back, so bytes of another encoding such as UTF-8
    // come through unchanged where no pattern matches.
    QString text = QString::fromLatin1(data);
    for (const Replacement& step : replacements) {
        const bool possible = std::all_of(step.required.begin(), step.required.end(),
            [&](const char16_t* literal) { return text.contains(QStringView(literal), Qt::CaseInsensitive); });
        if (!possible)
            continue;
        // Compiled only after the literal test has passed, so a document without such references
        // pays for plain searches alone.
        const BoundedRegex regex(QString::fromUtf16(step.pattern));
        std::optional<QString> replaced = regex.replaceAll(text, QString::fromUtf16(step.replacement));
        if (!replaced)
            return data;
        text = std::move(*replaced);
    }
    // toLatin1 puts a substitute in place of characters above 0xFF, so their absence is checked
    // before converting back.
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() > 0xFF)
            return data;
    }
    return text.toLatin1();
}

} // namespace lectoria::DocumentArchive
