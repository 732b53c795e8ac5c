#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <optional>

namespace lectoria {

class AppError;

// The application's only failure log: the failures shown to the user (date, domain and code; never a
// message text or a file name), the newest crash and hang reports, and the support report joining them.
// All file work runs in order on one worker thread, so a report made after a record includes it.
class Diagnostics {
public:
    // Where the files go; each locator creates its folder and throws FileError when it cannot.
    struct Folders {
        // The application's Application Support folder; "Diagnostics" lives inside it.
        std::function<QString()> applicationSupport;
        // The private folder of the support report.
        std::function<QString()> supportReport;
    };

    // A stored report file as the pruning sees it.
    struct StoredFile {
        QString name;
        std::optional<QDateTime> created;
        std::optional<QDateTime> modified;
        bool operator==(const StoredFile&) const = default;
    };

    // The application's folders: <data home>/LectoriaMac, and <cache home>/LectoriaMac/Support (mode 0700).
    Diagnostics();
    explicit Diagnostics(Folders folders);
    // Finishes the work handed over before.
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    static Diagnostics& shared();

    static constexpr qsizetype maximumFailures = 200;
    static constexpr qsizetype maximumReports = 10;
    static inline const QString folderName = QStringLiteral("Diagnostics");
    static inline const QString failuresFileName = QStringLiteral("failures.json");
    static inline const QString reportFilePrefix = QStringLiteral("report-");
    static inline const QString supportReportFileName = QStringLiteral("Lectoria Diagnostics.json");

    // Logs a failure with the current date; returns at once, never fails visibly. Any thread.
    void record(const AppError& error);
    // Stores delivered crash and hang payloads (JSON each) as report files, then keeps the newest 10.
    void storePayloads(QList<QByteArray> payloads);
    // Stores the reports the crash handler and the hang watchdog left in `pendingFolder`; each pending
    // file is deleted only once its payload is stored. Reports of a running process's unfinished hang wait.
    void storePendingReports(const QString& pendingFolder);
    // Writes the support report (app version, crash and hang reports, failures, operating system) and
    // returns its path. Throws when the folders cannot be had, listed or written.
    QCoro::Task<QString> makeReport();
    // Blocks until the work handed over so far is done.
    void waitForIdle();
    // The same, giving up after `timeout` (at quit, where a stuck disk must not hold the process);
    // false when work was still running.
    bool waitForIdle(std::chrono::milliseconds timeout);

    // Throw FileError when the folder cannot be located or created.
    QString diagnosticsFolder() const;
    QString failuresFileURL() const;
    // Stored report files, oldest first.
    QStringList reportFileURLs() const;
    // Where the crash layer leaves its pending reports, created private to the user (0700): until they
    // are stored, their frames still name folders of the user's.
    QString pendingReportsFolder() const;

    // Oldest first: by creation date, else by modification date (where the file system keeps no
    // creation date), a file with neither first of all; equal dates by modification date, then by name.
    static QList<StoredFile> orderedOldestFirst(QList<StoredFile> files);

private:
    void appendFailure(const QByteArray& failure);
    void storePayloadsNow(const QList<QByteArray>& payloads);
    void pruneReports();
    QByteArray readFailures() const;
    QString writeSupportReport();

    Folders m_folders;
    QThreadPool m_queue;
};

// "1.2 (34)" from a version and a build number, "1.2" without a build number, none without a version.
std::optional<QString> appVersionString(const QString& shortVersion, const QString& buildVersion);
// The same from the build settings.
std::optional<QString> appVersionString();

} // namespace lectoria
