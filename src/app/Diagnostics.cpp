/*
 * Keeps a capped failure log and a capped set of crash and hang reports on disk, and joins both
 * into one support report. Recording and storing hand a task to `m_queue`, whose single thread
 * takes the place of a lock: the read, change and rewrite of the log cannot overlap another
 * task's. Those tasks swallow an AppError, whereas the support report lets folder, listing and
 * write errors reach whoever awaits it. The path getters run on the thread that calls them and
 * create their folders on the way.
 */
#include "app/Diagnostics.h"

#include "BuildConfig.h"
#include "base/AppDirectories.h"
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "base/InternetDateTime.h"
#include "base/Json.h"
#include "base/UUIDText.h"
#include "base/WorkerThreads.h"
#include "base/async/Concurrent.h"
#include "platform/PlatformInfo.h"
#include "platform/crash/PendingReport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace lectoria {

namespace {

// Far above any log or report written here (a few hundred failures, backtraces of a few kilobytes): a
// file larger than this is not one of them, and is not read.
constexpr qint64 maximumReportBytes = 16 * 1024 * 1024;

// One logged failure; the date is ISO-8601 in UTC to the whole second.
struct Failure {
    QDateTime date;
    QString domain;
    qint64 code = 0;

    QJsonObject toJson() const
    {
        return QJsonObject {
            { QStringLiteral("date"), internetDateTimeText(date) },
            { QStringLiteral("domain"), domain },
            { QStringLiteral("code"), code },
        };
    }

    static Failure fromJson(const QJsonValue& value)
    {
        const QJsonObject object = json::toObject(value, u"failure");
        Failure failure;
        const std::optional<QDateTime> date
            = internetDateTimeFromText(json::requireString(object, QStringLiteral("date")));
        if (!date)
            throw DecodingError(QStringLiteral("Invalid failure date."));
        failure.date = *date;
        failure.domain = json::requireString(object, QStringLiteral("domain"));
        failure.code = json::requireInt64(object, QStringLiteral("code"));
        return failure;
    }
};

QByteArray compact(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The stored list, or an empty one when it is missing or does not decode as a whole.
QList<Failure> decodeFailures(const QByteArray& data)
{
    // One bad entry gives up the whole list, not just itself, so the next append writes a log
    // holding only the new failure.
    try {
        QList<Failure> failures;
        for (const QJsonValue& value : json::parseArray(data))
            failures.append(Failure::fromJson(value));
        return failures;
    } catch (const DecodingError&) {
        return {};
    }
}

QJsonArray encodeFailures(const QList<Failure>& failures)
{
    QJsonArray array;
    for (const Failure& failure : failures)
        array.append(failure.toJson());
    return array;
}

// "report-<UUID>.json", the UUID in upper case.
QString newReportFilePath(const QString& folder)
{
    return QDir(folder).filePath(
        Diagnostics::reportFilePrefix + uuidText(QUuid::createUuid()) + QStringLiteral(".json"));
}

bool isAlive(qint64 pid)
{
    // To kill, 0 and negative numbers mean process groups, so kill(0, 0) would succeed and make a
    // meaningless pid look alive.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only tests whether the process exists. EPERM means it exists
    // but may not be signalled by this user, so it counts as alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

} // namespace

// The locators are run at each use, not here, so a folder that cannot be made surfaces as an error
// of the operation that needs it rather than of construction.
Diagnostics::Diagnostics()
    : Diagnostics(Folders {
        [] { return AppDirectories::applicationSupportDirectory(); },
        [] {
            // The report lists failures and crashes: for the user's eyes only.
            return AppDirectories::ensurePrivateDirectory(AppDirectories::cacheHome() + u'/'
                + QLatin1String(AppDirectories::folderName) + QStringLiteral("/Support"));
        },
    })
{
}

Diagnostics::Diagnostics(Folders folders)
    : m_folders(std::move(folders))
{
    // One thread, and equal priorities run in the order they were handed over: a serial queue.
    m_queue.setMaxThreadCount(1);
    m_queue.setExpiryTimeout(-1);
}

Diagnostics::~Diagnostics()
{
    // Queued tasks hold a bare `this`, so the last of them has to finish while the members still
    // exist.
    m_queue.waitForDone();
}

Diagnostics& Diagnostics::shared()
{
    static Diagnostics instance;
    return instance;
}

void Diagnostics::record(const AppError& error)
{
    Failure failure;
    failure.date = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    failure.domain = error.domain();
    failure.code = error.code();
    // The failure is turned into bytes on the calling thread, so the task keeps no reference to
    // `error`, which may be gone by the time it runs.
    const QByteArray encoded = QJsonDocument(failure.toJson()).toJson(QJsonDocument::Compact);
    m_queue.start(WorkerThreads::prepared([this, encoded] { appendFailure(encoded); }));
}

void Diagnostics::appendFailure(const QByteArray& encoded)
{
    try {
        QList<Failure> failures = decodeFailures(readFailures());
        failures.append(Failure::fromJson(QJsonDocument::fromJson(encoded).object()));
        // The oldest entries stand first, so trimming cuts from the front: a list of 201 loses its
        // first entry and 200 stay.
        if (failures.size() > maximumFailures)
            failures.remove(0, failures.size() - maximumFailures);
        writeFileAtomically(failuresFileURL(), compact(encodeFailures(failures)));
    } catch (const AppError&) {
        // The log never reports its own failures.
    }
}

QByteArray Diagnostics::readFailures() const
{
    try {
        const QString path = failuresFileURL();
        return QFileInfo::exists(path) ? readWholeFile(path, maximumReportBytes) : QByteArray();
    } catch (const AppError&) {
        return {};
    }
}

void Diagnostics::storePayloads(QList<QByteArray> payloads)
{
    m_queue.start(WorkerThreads::prepared([this, payloads = std::move(payloads)] { storePayloadsNow(payloads); }));
}

void Diagnostics::storePayloadsNow(const QList<QByteArray>& payloads)
{
    QString folder;
    try {
        folder = diagnosticsFolder();
    } catch (const AppError&) {
        return;
    }
    for (const QByteArray& payload : payloads) {
        try {
            writeFileAtomically(newReportFilePath(folder), payload);
        } catch (const AppError&) {
            return;
        }
    }
    pruneReports();
}

void Diagnostics::storePendingReports(const QString& pendingFolder)
{
    m_queue.start(WorkerThreads::prepared([this, pendingFolder] {
        const QDir pending(pendingFolder);
        const QStringList names = pending.entryList(
            { QStringLiteral("*") + crash::PendingReport::fileSuffix }, QDir::Files | QDir::Hidden, QDir::Name);
        if (names.isEmpty())
            return;
        QString folder;
        try {
            folder = diagnosticsFolder();
        } catch (const AppError&) {
            return;
        }
        // Tells this process's own reports apart: if it is 500, a report of pid 500 waits until
        // `ended` is set, while one of pid 700 waits as long as a process 700 exists.
        const qint64 ownPid = ::getpid();
        for (const QString& name : names) {
            const QString path = pending.filePath(name);
            std::optional<crash::PendingReport> report;
            // A file that cannot be read or parsed stays where it is and does not hold up the
            // others.
            try {
                report = crash::PendingReport::parse(readWholeFile(path, maximumReportBytes));
            } catch (const AppError&) {
                continue;
            }
            if (!report)
                continue;
            // A live process's hang is still being written; a crash's process has ended.
            if (isAlive(report->pid) && !(report->pid == ownPid && report->ended))
                continue;
            // Write first, delete after: an interruption between the two leaves the pending file,
            // which a later pass stores again under a new name, so the outcome is a duplicate
            // rather than a loss.
            try {
                writeFileAtomically(newReportFilePath(folder), report->payload());
            } catch (const AppError&) {
                // The remaining files stay pending for a later call; the reports stored so far are
                // still pruned below.
                break;
            }
            QFile::remove(path);
        }
        pruneReports();
    }));
}

void Diagnostics::pruneReports()
{
    QStringList files;
    try {
        files = reportFileURLs();
    } catch (const AppError&) {
        return;
    }
    // The list is oldest first, so the surplus is at its start: 13 files with a maximum of 10
    // remove indexes 0 to 2. With 8 files the bound is -2, and as qsizetype is signed the loop
    // does not run.
    for (qsizetype index = 0; index < files.size() - maximumReports; ++index)
        QFile::remove(files.at(index));
}

QCoro::Task<QString> Diagnostics::makeReport()
{
    auto write = [this] { return writeSupportReport(); };
    QString path = co_await runConcurrently(std::move(write), &m_queue);
    co_return path;
}

QString Diagnostics::writeSupportReport()
{
    // An unreadable log yields an empty list and the report is still made; a report folder that
    // cannot be listed ends it with an exception.
    const QJsonArray failures = encodeFailures(decodeFailures(readFailures()));
    QJsonArray reports;
    for (const QString& file : reportFileURLs()) {
        try {
            // Bytes that are not JSON give a null document, neither object nor array, and are
            // skipped. An array is added as one nested element.
            const QJsonDocument document = QJsonDocument::fromJson(readWholeFile(file, maximumReportBytes));
            if (document.isObject())
                reports.append(document.object());
            else if (document.isArray())
                reports.append(document.array());
        } catch (const AppError&) {
            // An unreadable report is left out.
        }
    }
    const QJsonObject report {
        { QStringLiteral("app"), appVersionString().value_or(QStringLiteral("Unknown")) },
        { QStringLiteral("crashAndHangReports"), reports },
        { QStringLiteral("failures"), failures },
        { QStringLiteral("macOS"), PlatformInfo::operatingSystemVersionString() },
    };
    const QString path = QDir(m_folders.supportReport()).filePath(supportReportFileName);
    writeFileAtomically(path, json::prettySortedBytes(report), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

void Diagnostics::waitForIdle()
{
    m_queue.waitForDone();
}

bool Diagnostics::waitForIdle(std::chrono::milliseconds timeout)
{
    return m_queue.waitForDone(static_cast<int>(timeout.count()));
}

QString Diagnostics::diagnosticsFolder() const
{
    return AppDirectories::ensureDirectory(QDir(m_folders.applicationSupport()).filePath(folderName));
}

QString Diagnostics::failuresFileURL() const
{
    return QDir(diagnosticsFolder()).filePath(failuresFileName);
}

QString Diagnostics::pendingReportsFolder() const
{
    return AppDirectories::ensurePrivateDirectory(QDir(diagnosticsFolder()).filePath(QStringLiteral("Pending")));
}

QStringList Diagnostics::reportFileURLs() const
{
    const QString folder = diagnosticsFolder();
    // Listing an unreadable folder gives an empty list and no error, which would look like having
    // no reports; the check turns that into an exception.
    if (!QFileInfo(folder).isReadable())
        throw FileError(FileError::readNoPermission, folder);
    QList<StoredFile> files;
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        // The failure log and the Pending folder live in the same folder; the prefix keeps them
        // out of the report list, and so out of pruning.
        if (!entry.fileName().startsWith(reportFilePrefix))
            continue;
        StoredFile file { entry.fileName(), std::nullopt, std::nullopt };
        if (const QDateTime created = entry.birthTime(); created.isValid())
            file.created = created;
        if (const QDateTime modified = entry.lastModified(); modified.isValid())
            file.modified = modified;
        files.append(file);
    }
    QStringList paths;
    for (const StoredFile& file : orderedOldestFirst(files))
        paths.append(QDir(folder).filePath(file.name));
    return paths;
}

QList<Diagnostics::StoredFile> Diagnostics::orderedOldestFirst(QList<StoredFile> files)
{
    // A missing date counts as the most distant past.
    const auto earlier = [](const std::optional<QDateTime>& left, const std::optional<QDateTime>& right) {
        // A missing date comes before a present one, and two missing dates are not earlier than
        // each other, which keeps the ordering strict as std::stable_sort requires.
        if (!left || !right)
            return !left && right;
        return *left < *right;
    };
    std::stable_sort(files.begin(), files.end(), [&](const StoredFile& left, const StoredFile& right) {
        // A file without a creation date, modified at 10:00, sorts by 10:00 and so after one
        // created at 09:00 and modified at 11:00.
        const std::optional<QDateTime> leftDate = left.created ? left.created : left.modified;
        const std::optional<QDateTime> rightDate = right.created ? right.created : right.modified;
        if (leftDate != rightDate)
            return earlier(leftDate, rightDate);
        // Dates are kept to the millisecond: files made in the same one are told apart by their
        // modification, then by name.
        if (left.modified != right.modified)
            return earlier(left.modified, right.modified);
        return left.name < right.name;
    });
    return files;
}

std::optional<QString> appVersionString(const QString& shortVersion, const QString& buildVersion)
{
    // A build number without a version gives nothing, and the support report then shows "Unknown".
    if (shortVersion.isEmpty())
        return std::nullopt;
    if (buildVersion.isEmpty())
        return shortVersion;
    return shortVersion + QStringLiteral(" (") + buildVersion + u')';
}

std::optional<QString> appVersionString()
{
    return appVersionString(QString::fromUtf8(BuildConfig::version), QString::fromUtf8(BuildConfig::buildNumber));
}

} // namespace lectoria
