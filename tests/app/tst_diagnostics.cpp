/*
 * Tests the log of failures, the stored crash and hang reports, and the support report that joins
 * them. Diagnostics does its work in the background in the order it was handed over, so makeReport
 * includes earlier records without a wait, while tests that read the files directly call
 * waitForIdle first. The helpers at the top write and read those files from outside, under a
 * TempHome made before the Diagnostics object. Many rows hold unusable input, and the common rule
 * is that one bad file is left out and the rest still goes into the report.
 */
#include "app/Diagnostics.h"
#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"
#include "platform/PlatformInfo.h"
#include "platform/crash/PendingReport.h"

#include "FilesNotWhatTheyClaim.h"
#include "TaskRunner.h"
#include "TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace lectoria;

namespace {

// Spelled out here and not taken from Diagnostics, so tests that use it also check where the files
// are kept.
QString diagnosticsFolder(const test::TempHome& home)
{
    return home.dataHome() + QStringLiteral("/LectoriaMac/Diagnostics");
}

// A file that does not hold a JSON array gives an empty array, which the size checks then catch.
QJsonArray storedFailures(const test::TempHome& home)
{
    return QJsonDocument::fromJson(readWholeFile(diagnosticsFolder(home) + "/failures.json")).array();
}

// The codes run from 0 to count - 1 and so serve as positions: after the list has been cut, the
// code of an entry tells where it stood.
QJsonArray failuresOf(int count, const QString& domain)
{
    QJsonArray array;
    for (int index = 0; index < count; ++index)
        array.append(QJsonObject { { "date", "2025-01-01T00:00:00Z" }, { "domain", domain }, { "code", index } });
    return array;
}

QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readWholeFile(path)).object();
}

// The date is set after the writing, which would otherwise replace it with the present time. A
// failed QVERIFY leaves just this helper but still fails the running test.
void writeReportFile(const QString& path, const QByteArray& content, const QDateTime& modified)
{
    writeFileAtomically(path, content);
    QFile file(path);
    // The file has to be open for setFileTime; ReadWrite keeps the content that was just written.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

// Uses the app's own encoder, so the tests need not repeat the format of pending files.
QString pendingReportText(crash::PendingReport::Kind kind, qint64 pid, bool ended, const QString& frame)
{
    crash::PendingReport report;
    report.kind = kind;
    report.pid = pid;
    report.ended = ended;
    report.time = QDateTime::currentDateTimeUtc();
    report.frames = QStringList { frame };
    return QString::fromUtf8(report.encoded());
}

// A process id no process has: above the kernel's largest.
constexpr qint64 deadPid = 0x7ffffff0;

} // namespace

// Each test makes its own Diagnostics, and those that touch files their own TempHome, so no test
// depends on what an earlier one stored.
class DiagnosticsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordsInOrderAndReportIncludesThem();
    void failureListIsCapped_data();
    void failureListIsCapped();
    void emptyReportShape();
    void reportJoinsStoredReportsOldestFirst();
    void storingPrunesToTheNewestTen();
    void orderedOldestFirst_data();
    void orderedOldestFirst();
    void pendingReportsAreStoredThenDeleted();
    void filesNotWhatTheyClaimAreLeftOut_data();
    void filesNotWhatTheyClaimAreLeftOut();
    void reportFailsWithoutAFolder();
    void versionString_data();
    void versionString();
};

void DiagnosticsTest::recordsInOrderAndReportIncludesThem()
{
    test::TempHome home;
    Diagnostics diagnostics;
    // Cut down to the whole second, because a failure at 10:00:00.7 that is stored as 10:00:00
    // would otherwise seem to come before the start of the test.
    const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    // The path and the message are bait: the domain, the code and the date may be stored, and the
    // checks on the raw text below look for the rest.
    diagnostics.record(FileError(FileError::readNoSuchFile, "/home/someone/Secret Plans.pdf"));
    diagnostics.record(AppError("SomeDomain", 5, "A message that must not be logged."));
    diagnostics.record(DecodingError("detail"));
    // No wait: the report is made after the records handed over before it.
    const QString reportPath = test::run(diagnostics.makeReport());
    const QDateTime after = QDateTime::currentDateTimeUtc();

    const QJsonArray failures = readObject(reportPath).value("failures").toArray();
    QCOMPARE(failures.size(), 3);
    const QList<std::pair<QString, int>> expected { { FileError::domainName, 260 }, { "SomeDomain", 5 },
        { DecodingError::domainName, 4864 } };
    for (int index = 0; index < 3; ++index) {
        const QJsonObject failure = failures.at(index).toObject();
        // Comparing the full list of keys also catches an added field that might carry a message
        // or a path.
        QCOMPARE(failure.keys(), (QStringList { "code", "date", "domain" }));
        QCOMPARE(failure.value("domain").toString(), expected.at(index).first);
        QCOMPARE(failure.value("code").toInt(), expected.at(index).second);
        const QDateTime date = QDateTime::fromString(failure.value("date").toString(), Qt::ISODate);
        QVERIFY(date >= before && date <= after);
        // The Z shows that the time is stored in UTC, whatever the time zone of the machine.
        QVERIFY(failure.value("date").toString().endsWith(u'Z'));
    }
    const QByteArray stored = readWholeFile(diagnosticsFolder(home) + "/failures.json");
    // The support report has to carry the same entries as the log file, in the same order.
    QCOMPARE(QJsonDocument::fromJson(stored).array(), failures);
    QVERIFY(!stored.contains('\n'));
    QVERIFY(!stored.contains("Secret"));
    QVERIFY(!stored.contains("must not"));
}

void DiagnosticsTest::failureListIsCapped_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("keptFromStored"); // the stored entries that remain, counted from the end
    QTest::newRow("no file") << QByteArray() << 0;
    // The limit is 200 with the new entry counted in. 199 stored entries all stay, 200 lose the
    // oldest, and 250 lose the oldest 51.
    QTest::newRow("199 entries") << QJsonDocument(failuresOf(199, "Old")).toJson() << 199;
    QTest::newRow("200 entries") << QJsonDocument(failuresOf(200, "Old")).toJson() << 199;
    QTest::newRow("250 entries") << QJsonDocument(failuresOf(250, "Old")).toJson() << 199;
    QTest::newRow("not JSON") << QByteArray("not a list") << 0;
    QTest::newRow("an object") << QByteArray(R"({"failures": []})") << 0;
    // One entry with a date that is no date makes the whole list unusable, so the three good ones
    // go too and the log starts again with the new failure.
    QJsonArray oneBad = failuresOf(3, "Old");
    oneBad.append(QJsonObject { { "date", "yesterday" }, { "domain", "Old" }, { "code", 1 } });
    QTest::newRow("one entry that does not decode") << QJsonDocument(oneBad).toJson() << 0;
}

void DiagnosticsTest::failureListIsCapped()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, keptFromStored);
    test::TempHome home;
    Diagnostics diagnostics;
    // A null array stands for no file at all, which differs from an empty file.
    if (!stored.isNull())
        writeFileAtomically(diagnostics.failuresFileURL(), stored);
    diagnostics.record(AppError("New", 1, "new"));
    // The file is read directly below, so the record has to be written first.
    diagnostics.waitForIdle();

    const QJsonArray failures = storedFailures(home);
    QCOMPARE(failures.size(), keptFromStored + 1);
    QCOMPARE(failures.last().toObject().value("domain").toString(), QStringLiteral("New"));
    if (keptFromStored > 0) {
        // The original list is needed to work out which code should now come first: with 250
        // entries and 199 kept it is 250 - 199 = 51.
        const QJsonArray original = QJsonDocument::fromJson(stored).array();
        // The oldest fall away; the rest keep their order.
        QCOMPARE(failures.first().toObject().value("code").toInt(), original.size() - keptFromStored);
        // The last kept entry stands just before the new one. For 250 entries that is index 198
        // with code 249.
        QCOMPARE(failures.at(keptFromStored - 1).toObject().value("code").toInt(), original.size() - 1);
    }
}

void DiagnosticsTest::emptyReportShape()
{
    test::TempHome home;
    Diagnostics diagnostics;
    // makeReport gives a task and not the path itself; test::run carries it through to its result.
    const QString path = test::run(diagnostics.makeReport());
    const QString folder = home.cacheHome() + "/LectoriaMac/Support";
    QCOMPARE(path, folder + "/Lectoria Diagnostics.json");
    // A private folder of the user's, not the shared temporary folder.
    struct stat info { };
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // The mask takes away the bits for the file type, leaving the permissions: everything for the
    // owner and nothing for others.
    QCOMPARE(info.st_mode & 0777, 0700u);

    // Qt reports the rights of the owner and those of the current user separately. Here they are
    // the same person, so both pairs appear.
    QCOMPARE(QFile::permissions(path),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QByteArray text = readWholeFile(path);
    // Four spaces after the line break show indented JSON, meant to be readable, unlike the
    // failure log on its single line.
    QVERIFY(text.contains("\n    \""));
    const QJsonObject report = QJsonDocument::fromJson(text).object();
    QCOMPARE(report.keys(), (QStringList { "app", "crashAndHangReports", "failures", "macOS" }));
    QCOMPARE(report.value("app").toString(), appVersionString().value_or("Unknown"));
    QCOMPARE(report.value("crashAndHangReports").toArray(), QJsonArray());
    QCOMPARE(report.value("failures").toArray(), QJsonArray());
    QCOMPARE(report.value("macOS").toString(), PlatformInfo::operatingSystemVersionString());
    // Checked on the text, since a parsed object returns its keys sorted in any case.
    QVERIFY(text.indexOf("\"app\"") < text.indexOf("\"crashAndHangReports\""));
    QVERIFY(text.indexOf("\"failures\"") < text.indexOf("\"macOS\""));

    // A folder left open by anything else is made private again; the report is replaced.
    QFile::setPermissions(folder,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    diagnostics.record(AppError("Later", 2, "later"));
    QCOMPARE(test::run(diagnostics.makeReport()), path);
    QCOMPARE(readObject(path).value("failures").toArray().size(), 1);
    // Asks for the permissions again, as info still holds those from before the folder was opened
    // up.
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, 0700u);
    // The second report took the place of the first under the same name, so the folder does not
    // fill up with old reports.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList { "Lectoria Diagnostics.json" });
}

void DiagnosticsTest::reportJoinsStoredReportsOldestFirst()
{
    test::TempHome home;
    Diagnostics diagnostics;
    const QString folder = diagnostics.diagnosticsFolder();
    // Lies in the past so that the files written by hand are older than the payload stored through
    // Diagnostics below.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-100);
    writeReportFile(folder + "/report-B.json", R"({"n": 1})", start);
    // The start of the name makes a file a report, not its extension: this one is joined, while
    // notes.json is left out. The content may also be an array.
    writeReportFile(folder + "/report-notes.txt", R"([2])", start.addSecs(1));
    // A report that does not parse is skipped, and the ones after it still follow.
    writeReportFile(folder + "/report-broken.json", "{not json", start.addSecs(2));
    writeReportFile(folder + "/notes.json", R"({"n": "not a report"})", start.addSecs(3));
    diagnostics.storePayloads({ R"({"n": 3})" });
    const QJsonObject report = readObject(test::run(diagnostics.makeReport()));
    // Broken and foreign files leave no gap or placeholder: the list holds the content of the
    // three readable reports, from the oldest to the newest.
    QCOMPARE(report.value("crashAndHangReports").toArray(),
        (QJsonArray { QJsonObject { { "n", 1 } }, QJsonArray { 2 }, QJsonObject { { "n", 3 } } }));
}

void DiagnosticsTest::storingPrunesToTheNewestTen()
{
    test::TempHome home;
    Diagnostics diagnostics;
    const QString folder = diagnostics.diagnosticsFolder();
    // Made oldest first, with modification dates in the same order, whichever date the file system keeps.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-1000);
    // The names run against the age: index 0 is report-l and index 11 is report-a. Pruning by name
    // would therefore remove the wrong files and be noticed.
    for (int index = 0; index < 12; ++index)
        writeReportFile(folder + QStringLiteral("/report-%1.json").arg(QChar(u'a' + (11 - index))),
            QByteArray::number(index), start.addSecs(index));
    diagnostics.storePayloads({ R"({"new": true})" });
    diagnostics.waitForIdle();

    const QStringList remaining = diagnostics.reportFileURLs();
    // Twelve old reports and the new one make 13, so three have to go.
    QCOMPARE(remaining.size(), 10);
    // The three oldest (made first: report-l, -k and -j) are gone; the new one is the newest.
    for (const char* gone : { "report-l.json", "report-k.json", "report-j.json" })
        QVERIFY2(!QFileInfo::exists(folder + u'/' + QLatin1String(gone)), gone);
    // The fourth file made, with index 3 and the letter a + 8 = i, is now the oldest.
    QCOMPARE(QFileInfo(remaining.first()).fileName(), QStringLiteral("report-i.json"));
    QCOMPARE(readObject(remaining.last()), (QJsonObject { { "new", true } }));
    // A stored report is named report- followed by a UUID in upper case, so reports stored at the
    // same moment do not collide.
    const QRegularExpression storedName(QStringLiteral(R"(^report-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\.json$)"));
    QVERIFY2(storedName.match(QFileInfo(remaining.last()).fileName()).hasMatch(), qPrintable(remaining.last()));
}

void DiagnosticsTest::orderedOldestFirst_data()
{
    using File = Diagnostics::StoredFile;
    QTest::addColumn<QList<File>>("files");
    QTest::addColumn<QStringList>("expected");
    const QDateTime t0 = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
    // A file is given as name, creation date and modification date. Here report-c was modified
    // last but still comes second, because the creation date decides.
    QTest::newRow("by creation") << QList<File> { { "report-a", t0.addSecs(3), t0 }, { "report-b", t0.addSecs(1), t0 },
        { "report-c", t0.addSecs(2), t0.addSecs(9) } }
                                 << QStringList { "report-b", "report-c", "report-a" };
    // Some file systems keep no creation date; the modification date then takes its place.
    QTest::newRow("no creation dates: by modification") << QList<File> { { "report-a", std::nullopt, t0.addSecs(2) },
        { "report-b", std::nullopt, t0.addSecs(1) } } << QStringList { "report-b", "report-a" };
    // The name as the last resort gives a fixed order, so which report is pruned first does not
    // depend on how the folder was listed.
    QTest::newRow("equal dates: by name") << QList<File> { { "report-c", std::nullopt, t0 },
        { "report-a", std::nullopt, t0 }, { "report-b", std::nullopt, t0 } }
                                          << QStringList { "report-a", "report-b", "report-c" };
    QTest::newRow("equal creation dates: by modification") << QList<File> { { "report-a", t0, t0.addSecs(5) },
        { "report-b", t0, t0.addSecs(4) } } << QStringList { "report-b", "report-a" };
    // A file without dates counts as the oldest even though its name would sort last, so it is
    // also the first to be pruned.
    QTest::newRow("no date at all: first")
        << QList<File> { { "report-a", t0, t0 }, { "report-z", std::nullopt, std::nullopt } }
        << QStringList { "report-z", "report-a" };
}

void DiagnosticsTest::orderedOldestFirst()
{
    QFETCH(QList<Diagnostics::StoredFile>, files);
    QFETCH(QStringList, expected);
    QStringList names;
    for (const Diagnostics::StoredFile& file : Diagnostics::orderedOldestFirst(files))
        names.append(file.name);
    QCOMPARE(names, expected);
}

void DiagnosticsTest::pendingReportsAreStoredThenDeleted()
{
    using Kind = crash::PendingReport::Kind;
    test::TempHome home;
    Diagnostics diagnostics;
    const QString pending = diagnostics.pendingReportsFolder();
    // Until stored, the frames name the user's folders: for the user's eyes only.
    struct stat info { };
    QCOMPARE(::stat(QFile::encodeName(pending).constData(), &info), 0);
    // The folder is private as soon as its path has been asked for, before anything is put into
    // it.
    QCOMPARE(info.st_mode & 0777, 0700u);
    // The test's own process is certainly running, so it stands for an app that is still alive.
    const qint64 ownPid = ::getpid();
    // A crash or an ended hang is stored. A hang that has not ended is stored if its process is
    // gone, as in hang-1-2, and stays if the process still runs, as in hang-1-4, because that
    // report may yet change. Text that does not decode and files without the .pending extension
    // stay where they are.
    const std::pair<QString, QString> files[] = {
        { "crash-1-1.pending", pendingReportText(Kind::crash, deadPid, true, "/home/a/lectoria(+0x1)[0x2]") },
        { "hang-1-2.pending", pendingReportText(Kind::hang, deadPid, false, "died-hanging(+0x1)[0x2]") },
        { "hang-1-3.pending", pendingReportText(Kind::hang, ownPid, true, "ended-hang(+0x1)[0x2]") },
        { "hang-1-4.pending", pendingReportText(Kind::hang, ownPid, false, "ongoing-hang(+0x1)[0x2]") },
        { "garbage.pending", "not a report" },
        { "notes.txt", pendingReportText(Kind::crash, deadPid, true, "not-pending(+0x1)[0x2]") },
    };
    for (const auto& [name, text] : files)
        writeFileAtomically(pending + u'/' + name, text.toUtf8());

    diagnostics.storePendingReports(pending);
    diagnostics.storePendingReports(pending); // a second pass stores nothing twice
    // Both passes have to be finished before the folders are compared.
    diagnostics.waitForIdle();

    QStringList frames;
    for (const QString& path : diagnostics.reportFileURLs())
        frames.append(readObject(path).value("callStack").toArray().first().toString());
    // The three were stored in quick succession, so their order is left open and the frames are
    // sorted for the comparison.
    frames.sort();
    // The crash frame went in with /home/a/ in front of the program's name and comes out without
    // it.
    QCOMPARE(frames, (QStringList { "died-hanging(+0x1)[0x2]", "ended-hang(+0x1)[0x2]", "lectoria(+0x1)[0x2]" }));
    QCOMPARE(QDir(pending).entryList(QDir::Files, QDir::Name),
        (QStringList { "garbage.pending", "hang-1-4.pending", "notes.txt" }));
}

// Needed by the test column of this type, at global scope and before its first use there.
Q_DECLARE_METATYPE(test::NotWhatItClaims)

void DiagnosticsTest::filesNotWhatTheyClaimAreLeftOut_data()
{
    QTest::addColumn<test::NotWhatItClaims>("shape");
    QTest::newRow("a link to /dev/zero") << test::NotWhatItClaims::linkToDevZero;
    QTest::newRow("a FIFO") << test::NotWhatItClaims::fifo;
}

// The failure log, a stored report or a pending one replaced by what it is not is left out at once:
// the support report is still made of the rest.
void DiagnosticsTest::filesNotWhatTheyClaimAreLeftOut()
{
    QFETCH(test::NotWhatItClaims, shape);
    test::TempHome home;
    Diagnostics diagnostics;
    const QString folder = diagnostics.diagnosticsFolder();
    // Puts the same shape in three places at once, each of which is read on a different way to the
    // support report.
    for (const QString& path : { folder + "/failures.json", folder + "/report-a.json",
             diagnostics.pendingReportsFolder() + "/crash-1-1.pending" })
        QVERIFY(test::makeNotWhatItClaims(path, shape));
    // One ordinary report among the others shows that the reading goes on after the bad ones.
    writeReportFile(folder + "/report-b.json", R"({"n": 1})", QDateTime::currentDateTimeUtc());
    // Reading a FIFO or /dev/zero could go on for ever, so the watchdog has to exist before the
    // first call that reads them.
    const test::Watchdog watchdog("reading diagnostics that are not what they claim");

    diagnostics.storePendingReports(diagnostics.pendingReportsFolder());
    const QJsonObject report = readObject(test::run(diagnostics.makeReport()));
    // The pending file adds no report and the unreadable log gives an empty list, yet the keys are
    // there as usual.
    QCOMPARE(report.value("crashAndHangReports").toArray(), (QJsonArray { QJsonObject { { "n", 1 } } }));
    QCOMPARE(report.value("failures").toArray(), QJsonArray());
}

void DiagnosticsTest::reportFailsWithoutAFolder()
{
    test::TempHome home;
    // The first function, for the folder of the stored data, throws when called; the second gives
    // a folder that exists. The failure thus comes from the data alone.
    Diagnostics diagnostics(Diagnostics::Folders {
        []() -> QString { throw FileError(FileError::writeNoPermission, "/nowhere"); },
        [&home] { return home.path(); },
    });
    diagnostics.record(AppError("X", 1, "x")); // silently lost
    // Like record, this returns normally although nothing can be stored: a failing log must not
    // disturb its caller.
    diagnostics.storePayloads({ "{}" });
    // Asking for the report is different, since somebody waits for the result: the FileError from
    // the folder function comes out through the task.
    QVERIFY(test::errorOf<FileError>(diagnostics.makeReport()));
    QVERIFY(!QFileInfo::exists(home.path() + "/Lectoria Diagnostics.json"));
}

void DiagnosticsTest::versionString_data()
{
    QTest::addColumn<QString>("shortVersion");
    QTest::addColumn<QString>("build");
    QTest::addColumn<std::optional<QString>>("expected");
    // The build number goes in brackets after the version, and without a build the brackets go
    // too.
    QTest::newRow("both") << "2.0"
                          << "7" << std::optional<QString>("2.0 (7)");
    QTest::newRow("no build") << "2.0"
                              << "" << std::optional<QString>("2.0");
    // A build number without a version gives no string at all. The reports then say Unknown, as
    // the value_or in emptyReportShape shows.
    QTest::newRow("build alone") << ""
                                 << "7" << std::optional<QString>();
    QTest::newRow("neither") << ""
                             << "" << std::optional<QString>();
}

void DiagnosticsTest::versionString()
{
    QFETCH(QString, shortVersion);
    QFETCH(QString, build);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(appVersionString(shortVersion, build), expected);
}

QTEST_GUILESS_MAIN(DiagnosticsTest)
#include "tst_diagnostics.moc"
