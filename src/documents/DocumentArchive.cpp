#include "documents/DocumentArchive.h"

#include "base/FileError.h"
#include "base/Unicode.h"
#include "documents/BoundedRegex.h"
#include "documents/xml/XMLDocument.h"

#include <QFile>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace lectoria::DocumentArchive {

namespace {

bool endsWithAny(QStringView path, std::initializer_list<const char16_t*> suffixes)
{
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
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileError::fromErrno(error.value(), FileError::Access::write, path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError::fromDevice(file, FileError::Access::write, errno);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw FileError::fromDevice(file, FileError::Access::write, errno);
}

// Counting and the declared-size test shared by extractAll and scanPackage.
void admitEntry(const ZipArchive::Entry& entry, Budget& budget)
{
    budget.entriesSeen += 1;
    if (budget.entriesSeen > budget.maxEntries)
        throw Refusal(Refusal::Case::tooLarge);
    if (entry.declaredSize > budget.maxEntryBytes)
        throw Refusal(Refusal::Case::tooLarge);
}

// A markup part or web resource: read under the markup limits as well as the archive's.
QByteArray readMarkupEntry(const ZipArchive::Entry& entry, const ZipArchive& archive, Budget& budget)
{
    Budget markup = budget;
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

bool isSanitizedWebResource(QStringView path)
{
    return endsWithAny(path, { u".xhtml", u".html", u".htm", u".xml", u".css", u".svg" });
}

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
    Budget copy = budget;
    QByteArray data;
    bool refusedByBudget = false;
    try {
        archive.extract(entry, [&](QByteArrayView piece) { appendWithinBudget(piece, data, copy, refusedByBudget); });
    } catch (...) {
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

void extractAll(const QString& archivePath, const QString& folder, Budget budget)
{
    const ZipArchive archive = ZipArchive::fromFile(archivePath);
    createFolder(folder);
    budget.maxEntryBytes = std::max<qint64>(budget.maxEntryBytes, 0);
    for (const ZipArchive::Entry& entry : archive.entries()) {
        const QStringList components = validatedComponents(entry);
        admitEntry(entry, budget);
        if (components.isEmpty())
            continue;
        const QString target = folder + u'/' + components.join(u'/');
        switch (entry.type) {
        case ZipArchive::EntryType::directory:
            createFolder(target);
            break;
        case ZipArchive::EntryType::file: {
            const bool isWebResource = isSanitizedWebResource(entry.path);
            QByteArray bytes = isWebResource || isMarkupPart(entry.path) ? readMarkupEntry(entry, archive, budget)
                                                                         : readEntry(entry, archive, budget);
            createFolder(target.left(target.lastIndexOf(u'/')));
            if (isWebResource)
                bytes = stripRemoteReferences(bytes);
            writeFile(target, bytes);
            break;
        }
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

void scanPackage(const QByteArray& data, Budget budget)
{
    std::optional<ZipArchive> archive;
    try {
        archive.emplace(ZipArchive::fromData(data));
    } catch (const AppError&) {
        return; // nothing to scan; the package's own parsing decides
    }
    for (const ZipArchive::Entry& entry : archive->entries()) {
        validatedComponents(entry);
        admitEntry(entry, budget);
        if (entry.type != ZipArchive::EntryType::file || !isMarkupPart(entry.path))
            continue;
        const QByteArray bytes = readMarkupEntry(entry, *archive, budget);
        if (XMLDocument::declaresEntities(bytes))
            throw Refusal(Refusal::Case::declaresEntities);
        budget.elementsSoFar += XMLDocument::elementCountBound(bytes);
        if (budget.elementsSoFar > budget.maxElements)
            throw Refusal(Refusal::Case::tooLarge);
    }
}

QByteArray stripRemoteReferences(const QByteArray& data)
{
    struct Replacement {
        const char16_t* pattern;
        const char16_t* replacement;
        // Text every match contains (in any letter case): without it the pattern need not run.
        std::initializer_list<const char16_t*> required;
    };
    static const Replacement replacements[] = {
        { uR"((\b(?:src|srcset|poster|data|background|xlink:href)\s*=\s*)(["'])\s*(?:https?:)?//[^"']*\2)", u"$1$2$2",
            { u"//" } },
        { uR"((<link\b[^>]*?\bhref\s*=\s*)(["'])\s*(?:https?:)?//[^"']*\2)", u"$1$2$2", { u"<link", u"//" } },
        { uR"(<base\b[^>]*>)", u"", { u"<base" } },
        { uR"(<meta\b[^>]*http-equiv\s*=\s*["']?refresh[^>]*>)", u"", { u"<meta", u"refresh" } },
        { uR"(@import\s+(?:url\()?\s*["']?\s*(?:https?:)?//[^;]*;)", u"", { u"@import", u"//" } },
        { uR"(url\(\s*(["']?)\s*(?:https?:)?//[^)]*?\1\s*\))", u"url()", { u"url(", u"//" } },
    };
    QString text = QString::fromLatin1(data);
    for (const Replacement& step : replacements) {
        const bool possible = std::all_of(step.required.begin(), step.required.end(),
            [&](const char16_t* literal) { return text.contains(QStringView(literal), Qt::CaseInsensitive); });
        if (!possible)
            continue;
        const BoundedRegex regex(QString::fromUtf16(step.pattern));
        std::optional<QString> replaced = regex.replaceAll(text, QString::fromUtf16(step.replacement));
        if (!replaced)
            return data;
        text = std::move(*replaced);
    }
    for (const QChar c : std::as_const(text)) {
        if (c.unicode() > 0xFF)
            return data;
    }
    return text.toLatin1();
}

} // namespace lectoria::DocumentArchive
