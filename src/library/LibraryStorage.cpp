#include "library/LibraryStorage.h"

#include "base/AppDirectories.h"
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/FileStamp.h"
#include "base/GraphemeBreaks.h"
#include "base/Json.h"
#include "base/RegularFile.h"
#include "base/UUIDText.h"
#include "base/WorkerThreads.h"
#include "capturetypes/TextTooLongError.h"
#include "documents/pdf/PDFLayout.h"
#include "library/LibraryIndexUnreadable.h"
#include "library/LibraryNotSaved.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <iterator>

#include <sys/stat.h>

namespace lectoria {

namespace {

// Enough numbered names for any number of recoveries within one second.
constexpr int maximumNameAttempts = 100;

// Far above what the library writes for itself, so that a file that is not what it claims is refused
// before memory grows: an index of some 200,000 readings, a text of the longest reading in UTF-8 (an
// initial byte-order mark kept), a layout of a PDF of that much text.
constexpr qint64 maximumIndexBytes = qint64(128) * 1024 * 1024;
constexpr qint64 maximumTextBytes = 3 * TextTooLongError::maximumLength + 3;
constexpr qint64 maximumLayoutBytes = qint64(512) * 1024 * 1024;
// A copy of the user's PDF or document.
constexpr qint64 maximumDocumentBytes = qint64(4) * 1024 * 1024 * 1024;
// A set-aside index is only looked through for the readings it names, a piece at a time.
constexpr qint64 maximumSetAsideBytes = qint64(1) * 1024 * 1024 * 1024;
constexpr qsizetype uuidTextLength = 36;

QString numberedName(const QString& stem, int attempt)
{
    return attempt == 1 ? stem + QStringLiteral(".json") : stem + QStringLiteral("-%1.json").arg(attempt);
}

// What the library holds (captured selections, pasted text, the user's documents) is the user's alone.
constexpr QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

[[noreturn]] void throwExists(const QString& path)
{
    throw FileError::fromErrno(EEXIST, FileError::Access::write, path);
}

QString localPath(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

// A legacy entry becomes an item through the item's own decoding of the fields they share, so that
// both files follow one set of rules.
LibraryItem legacyReading(const QJsonValue& value, QString& text)
{
    const QJsonObject entry = json::toObject(value, u"reading");
    text = json::requireString(entry, QStringLiteral("text"));
    const std::optional<qint64> position = json::optionalInt64(entry, QStringLiteral("resumePosition"));

    QJsonObject shared;
    for (const QString& key : { QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("source"),
             QStringLiteral("sourceURL"), QStringLiteral("createdAt") })
        if (entry.contains(key))
            shared.insert(key, entry.value(key));
    // Positions counted characters; offsets count UTF-16 units.
    const qint64 offset = position && *position > 0 ? GraphemeBreaks::prefixLength(text, *position) : 0;
    shared.insert(QStringLiteral("measurements"), TextMeasurements(text).toJson());
    shared.insert(QStringLiteral("resumeOffset"), offset);
    return LibraryItem::fromJson(shared);
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every UUID text (8-4-4-4-12 hexadecimal digits, either case) in `bytes`, in upper case: the ids a
// set-aside index names, however damaged the JSON around them.
void collectUUIDTexts(QByteArrayView bytes, QSet<QString>& ids)
{
    static constexpr qsizetype dashes[] = { 8, 13, 18, 23 };
    for (qsizetype at = 0; at + uuidTextLength <= bytes.size(); ++at) {
        if (bytes[at + 8] != '-')
            continue;
        bool matches = true;
        for (qsizetype i = 0; i < uuidTextLength && matches; ++i) {
            const bool dash = std::find(std::begin(dashes), std::end(dashes), i) != std::end(dashes);
            matches = dash ? bytes[at + i] == '-' : isHexDigit(bytes[at + i]);
        }
        if (!matches)
            continue;
        ids.insert(QString::fromLatin1(bytes.sliced(at, uuidTextLength)).toUpper());
        at += uuidTextLength - 1;
    }
}

struct timespec modificationTime(const struct stat& status)
{
    return status.st_mtim;
}

bool isEarlier(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

} // namespace

LibraryStorage::LibraryStorage(
    std::optional<QString> rootDirectory, std::optional<QString> legacyHistoryPath, std::function<QDateTime()> now)
    : m_now(now ? std::move(now) : [] { return QDateTime::currentDateTimeUtc(); })
{
    // The clock the kernel dates files by, so that a file written after this is never dated before it.
    ::clock_gettime(CLOCK_REALTIME_COARSE, &m_createdAt);
    m_queue.setMaxThreadCount(1);
    m_queue.setObjectName(QLatin1String(BuildConfig::appID) + QStringLiteral(".LibraryStorage"));

    // Private to the user (0700), an older folder narrowed; the files written below are 0600.
    m_rootDirectory = AppDirectories::ensurePrivateDirectory(
        rootDirectory ? *rootDirectory : AppDirectories::applicationSupportDirectory() + QStringLiteral("/Library"));
    m_indexPath = m_rootDirectory + QStringLiteral("/index.json");
    m_textsDirectory = m_rootDirectory + QStringLiteral("/texts");
    m_pdfsDirectory = m_rootDirectory + QStringLiteral("/pdfs");
    m_documentsDirectory = m_rootDirectory + QStringLiteral("/documents");
    m_legacyHistoryPath = legacyHistoryPath
        ? *legacyHistoryPath
        : AppDirectories::applicationSupportDirectory() + QStringLiteral("/reading-history.json");
    for (const QString& folder : { m_textsDirectory, m_pdfsDirectory, m_documentsDirectory })
        AppDirectories::ensurePrivateDirectory(folder);
}

LibraryStorage::~LibraryStorage()
{
    m_queue.waitForDone();
}

QString LibraryStorage::textPath(const QUuid& id) const
{
    return m_textsDirectory + u'/' + uuidText(id) + QStringLiteral(".txt");
}

QString LibraryStorage::pdfPath(const QUuid& id) const
{
    return m_pdfsDirectory + u'/' + uuidText(id) + QStringLiteral(".pdf");
}

QString LibraryStorage::layoutPath(const QUuid& id) const
{
    return m_pdfsDirectory + u'/' + uuidText(id) + QStringLiteral(".layout.json");
}

QUrl LibraryStorage::documentURL(const LibraryItem& item) const
{
    QString path = m_documentsDirectory + u'/' + uuidText(item.id);
    if (item.pagedDocument && !item.pagedDocument->fileExtension.isEmpty())
        path += u'.' + item.pagedDocument->fileExtension;
    return QUrl::fromLocalFile(path);
}

void LibraryStorage::scheduleSave(LibraryIndex index, std::function<void(std::exception_ptr)> onError)
{
    m_queue.start([this, index = std::move(index), onError = std::move(onError)] {
        WorkerThreads::prepareCurrent();
        try {
            saveIndex(index);
        } catch (...) {
            if (onError)
                onError(std::current_exception());
        }
    });
}

void LibraryStorage::saveIndexAndWait(const LibraryIndex& index)
{
    // A promise rather than QFuture::waitForFinished, which may run queued work on this thread out
    // of turn.
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    m_queue.start([this, &index, &done] {
        WorkerThreads::prepareCurrent();
        try {
            saveIndex(index);
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

LibraryIndex LibraryStorage::loadIndex()
{
    m_keptEntries = QJsonArray();
    if (QFileInfo::exists(m_indexPath) || QFileInfo(m_indexPath).isSymLink()) {
        QByteArray bytes;
        QJsonArray undecodable;
        LibraryIndex index;
        struct stat written { };
        try {
            bytes = readWholeFile(m_indexPath, maximumIndexBytes);
            index = LibraryIndex::fromJson(bytes, &undecodable);
            if (::stat(QFile::encodeName(m_indexPath).constData(), &written) != 0)
                throw FileError::fromErrno(errno, FileError::Access::read, m_indexPath);
        } catch (const AppError&) {
            throw LibraryIndexUnreadable(moveIndexAside());
        }
        if (index.unreadableItemCount > 0)
            keepUnreadableItems(bytes, undecodable);
        else
            removeUnindexedFiles(index, modificationTime(written));
        return index;
    }
    if (QFileInfo::exists(m_legacyHistoryPath))
        return migrateLegacyHistory();
    return LibraryIndex {};
}

void LibraryStorage::removeUnindexedFiles(const LibraryIndex& index, const struct timespec& indexWritten)
{
    // A reading a set-aside index names comes back when that index is put back.
    const std::optional<QSet<QString>> setAside = readingsNamedAside();
    if (!setAside)
        return;
    QSet<QString> indexed = *setAside;
    for (const LibraryItem& item : index.items)
        indexed.insert(uuidText(item.id));
    for (const QString& folder : { m_textsDirectory, m_pdfsDirectory, m_documentsDirectory }) {
        const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QFileInfo& file : files) {
            // A reading's files are named after its id; anything else is not ours to remove.
            const QString id = file.fileName().section(u'.', 0, 0);
            if (QUuid::fromString(id).isNull() || id != id.toUpper() || indexed.contains(id))
                continue;
            // Only what the index written last could have named: a file written since (a reading whose
            // saves all failed, one made since this start) is not known to be left over.
            struct stat status { };
            if (::lstat(QFile::encodeName(file.filePath()).constData(), &status) != 0 || !S_ISREG(status.st_mode)
                || !isEarlier(modificationTime(status), indexWritten)
                || !isEarlier(modificationTime(status), m_createdAt))
                continue;
            try {
                removeFileIfPresent(file.filePath());
            } catch (const AppError&) {
                // Tried again at the next start.
            }
        }
    }
}

std::optional<QSet<QString>> LibraryStorage::readingsNamedAside() const
{
    QSet<QString> named;
    const QStringList names = QDir(m_rootDirectory)
                                  .entryList({ QStringLiteral("index.unreadable-*.json"),
                                                 QStringLiteral("index.with-unreadable-items-*.json") },
                                      QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = m_rootDirectory + u'/' + name;
        struct stat status { };
        // A dangling link, a folder or a device holds no index.
        if (::stat(QFile::encodeName(path).constData(), &status) != 0 ? errno == ENOENT : !S_ISREG(status.st_mode))
            continue;
        try {
            RegularFile file(path, maximumSetAsideBytes);
            // A piece at a time, each starting with the end of the one before, where an id may begin.
            QByteArray piece(1 << 20, Qt::Uninitialized);
            qsizetype carried = 0;
            while (const qint64 read = file.read(piece.data() + carried, piece.size() - carried)) {
                const qsizetype length = carried + read;
                collectUUIDTexts(QByteArrayView(piece).first(length), named);
                carried = std::min<qsizetype>(length, uuidTextLength - 1);
                std::memmove(piece.data(), piece.constData() + length - carried, size_t(carried));
            }
        } catch (const AppError&) {
            return std::nullopt; // what it names is not known
        }
    }
    return named;
}

QString LibraryStorage::moveIndexAside()
{
    // Until the file is safely elsewhere, no save may replace it.
    m_indexOnHold = true;
    const QString stem = m_rootDirectory + QStringLiteral("/index.unreadable-") + fileNameStamp(m_now());
    for (int attempt = 1; attempt <= maximumNameAttempts; ++attempt) {
        const QString keptAt = numberedName(stem, attempt);
        if (moveFileWithoutReplacing(m_indexPath, keptAt)) {
            m_indexOnHold = false;
            return keptAt;
        }
    }
    throwExists(numberedName(stem, maximumNameAttempts));
}

void LibraryStorage::keepUnreadableItems(const QByteArray& bytes, const QJsonArray& entries)
{
    const QString stem = m_rootDirectory + QStringLiteral("/index.with-unreadable-items-") + fileNameStamp(m_now());
    for (int attempt = 1; attempt <= maximumNameAttempts; ++attempt) {
        const QString path = numberedName(stem, attempt);
        try {
            if (writeFileWithoutReplacing(path, bytes))
                return;
        } catch (const AppError&) {
            break; // no copy can be written here
        }
        try {
            // A taken name holding these very bytes is this index loaded again within the second.
            if (readWholeFile(path, maximumIndexBytes) == bytes)
                return;
        } catch (const AppError&) {
        }
    }
    // No file holds them: the next saves write them back as they were.
    m_keptEntries = entries;
}

void LibraryStorage::saveIndex(const LibraryIndex& index)
{
    const QByteArray bytes = index.toJson(m_keptEntries);
    if (m_indexOnHold) {
        if (QFileInfo::exists(m_indexPath)) {
            try {
                moveIndexAside();
            } catch (const AppError& error) {
                // Saving anyway would lose those readings; every later save tries the move again.
                throw LibraryNotSaved(error.localizedDescription());
            }
        }
        m_indexOnHold = false;
    }
    writeFileAtomically(m_indexPath, bytes, privateFile);
}

void LibraryStorage::writeText(const QString& text, const QUuid& id)
{
    writeFileAtomically(textPath(id), text.toUtf8(), privateFile);
}

QString LibraryStorage::readText(const QUuid& id)
{
    const QString path = textPath(id);
    const QByteArray bytes = readWholeFile(path, maximumTextBytes);
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FileError(FileError::readUnknown, path, QStringLiteral("The text is not valid UTF-8."));
    if (text.size() > TextTooLongError::maximumLength)
        throw FileError(FileError::readTooLarge, path);
    return text;
}

void LibraryStorage::storePDF(const PDFLayout& layout, const QUrl& sourceURL, const QUuid& id)
{
    storePDF(layout.toJson(), sourceURL, id);
}

void LibraryStorage::storePDF(const QByteArray& layoutJson, const QUrl& sourceURL, const QUuid& id)
{
    copyPDF(sourceURL, id);
    writeLayout(layoutJson, id);
}

void LibraryStorage::copyPDF(const QUrl& sourceURL, const QUuid& id)
{
    const QString pdf = pdfPath(id);
    if (!copyFileWithoutReplacing(localPath(sourceURL), pdf, maximumDocumentBytes))
        throwExists(pdf);
}

void LibraryStorage::writeLayout(const QByteArray& layoutJson, const QUuid& id)
{
    writeFileAtomically(layoutPath(id), layoutJson, privateFile);
}

void LibraryStorage::removePDF(const QUuid& id)
{
    for (const QString& path : { pdfPath(id), layoutPath(id) })
        removeFileIfPresent(path);
}

QByteArray LibraryStorage::readLayout(const QUuid& id)
{
    return readWholeFile(layoutPath(id), maximumLayoutBytes);
}

void LibraryStorage::copyFile(const QUrl& from, const QUrl& to)
{
    const QString destination = localPath(to);
    if (!copyFileWithoutReplacing(localPath(from), destination, maximumDocumentBytes))
        throwExists(destination);
}

void LibraryStorage::removeFiles(const QUuid& id, const QUrl& documentURL)
{
    for (const QString& path : { textPath(id), pdfPath(id), layoutPath(id), localPath(documentURL) })
        removeFileIfPresent(path);
}

LibraryIndex LibraryStorage::migrateLegacyHistory()
{
    // Every reading must decode before anything is written.
    const QJsonArray entries = json::parseArray(readWholeFile(m_legacyHistoryPath));
    LibraryIndex index;
    QStringList texts;
    index.items.reserve(entries.size());
    for (const QJsonValue& entry : entries) {
        QString text;
        index.items.append(legacyReading(entry, text));
        texts.append(std::move(text));
    }
    for (qsizetype i = 0; i < index.items.size(); ++i)
        writeText(texts[i], index.items[i].id);
    if (!index.items.isEmpty())
        index.lastOpenedItemID = index.items.first().id;
    writeFileAtomically(m_indexPath, index.toJson(), privateFile);
    try {
        removeFileIfPresent(m_legacyHistoryPath);
    } catch (const AppError&) {
        // index.json now holds readings the caller will not get: keep it from being overwritten.
        m_indexOnHold = true;
        throw;
    }
    return index;
}

} // namespace lectoria
