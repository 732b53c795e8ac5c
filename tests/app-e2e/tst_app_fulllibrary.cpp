#include "LectoriaSession.h"
#include "ReadSelectedTextEntry.h"
#include "ReadingWatch.h"
#include "UserInput.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// What the hang watchdog and the crash handler leave behind: reports still pending and reports kept
// for support.
QStringList diagnosticReports(const AppHome& home)
{
    const QDir folder(home.applicationSupport() + QStringLiteral("/Diagnostics"));
    QStringList found;
    for (const QString& name : QDir(folder.filePath(QStringLiteral("Pending"))).entryList(QDir::Files | QDir::Hidden))
        found << QStringLiteral("Pending/") + name;
    found << folder.entryList({ QStringLiteral("report-*.json") }, QDir::Files);
    return found;
}

AccessibleQuery anywhere(AccessibleQuery query)
{
    query.showingOnly = false;
    return query;
}

// Lectoria still runs, answers a screen reader at once, and its hang watchdog (which notes a GUI
// thread busy for two seconds) and crash handler have written nothing.
bool staysResponsive(LectoriaSession& session)
{
    AppUnderTest& app = session.app();
    if (!app.isRunning()) {
        qWarning("Lectoria is no longer running");
        return false;
    }
    // Longer than the watchdog waits: a GUI thread that spins has been noted by now.
    QTest::qWait(2500);
    if (!app.waitFor(anywhere(byName(QStringLiteral("Settings"), QStringLiteral("push button"))), 5000)) {
        qWarning("Lectoria did not answer");
        return false;
    }
    if (const QStringList reports = diagnosticReports(session.home()); !reports.isEmpty()) {
        qWarning("diagnostic reports: %s", qPrintable(reports.join(u' ')));
        for (const QString& report : reports) {
            QFile file(session.home().applicationSupport() + QStringLiteral("/Diagnostics/") + report);
            if (file.open(QIODevice::ReadOnly))
                qWarning("%s", file.read(6000).constData());
        }
        return false;
    }
    return true;
}

bool writeNote(const QString& path, int number)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(QStringLiteral("Note %1 from the harbour log: the tide came in slowly and the boats waited.")
                          .arg(number)
                          .toUtf8())
        > 0;
}

// The rows a list shows now, by their names.
QStringList rowNames(AppUnderTest& app)
{
    const auto list = app.find(byName(QString(), QStringLiteral("list")));
    if (!list)
        return {};
    QStringList names;
    for (const AccessibleObject& row : app.accessibility().children(*list))
        names << app.accessibility().name(row);
    return names;
}

// The row of the shown list whose description (its lines as the row shows them) holds `part`.
std::optional<AccessibleObject> rowShowing(AppUnderTest& app, const QString& part)
{
    const auto list = app.find(byName(QString(), QStringLiteral("list")));
    if (!list)
        return std::nullopt;
    for (const AccessibleObject& row : app.accessibility().children(*list)) {
        if (app.accessibility().description(row).contains(part))
            return row;
    }
    return std::nullopt;
}

bool isShowing(AppUnderTest& app, const std::optional<AccessibleObject>& row)
{
    return row && app.accessibility().has(*row, AccessibilityClient::showing);
}

} // namespace

// A library that outgrows the window: documents dropped on it and text captured from other
// applications fill both tabs past one screen; the list scrolls, a reading is deleted, the section
// changes while the clipboard is read, Ctrl+Q quits, and the next start opens on the full list.
// Lectoria answers throughout and its hang watchdog notes nothing.
class FullLibraryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void staysResponsiveAsTheLibraryFillsUp();
};

void FullLibraryTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void FullLibraryTest::staysResponsiveAsTheLibraryFillsUp()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(QStringLiteral("ada@example.org")));
    AppUnderTest& app = session.app();
    QVERIFY(app.activateWindow());

    // Ten notes dropped at once, then four more: at the window's first size the Documents list passes
    // the point where its rows fill the view but not the room kept below them, then one screen.
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    QStringList firstDrop;
    QStringList secondDrop;
    for (int number = 1; number <= 14; ++number) {
        const QString path
            = documents.filePath(QStringLiteral("Harbour note %1.txt").arg(number, 2, 10, QLatin1Char('0')));
        QVERIFY(writeNote(path, number));
        (number <= 10 ? firstDrop : secondDrop) << path;
    }
    for (const QStringList& paths : { firstDrop, secondDrop }) {
        const auto target = app.centreOf(byName(QStringLiteral("Reading area")));
        QVERIFY(target);
        FileDrag drag(paths);
        QVERIFY(drag.dropAt(*target));
        const qsizetype expected = paths == firstDrop ? 10 : 14;
        QVERIFY2(waitUntil([&] { return storedReadings(session.home()).size() == expected; }),
            qPrintable(QString::number(storedReadings(session.home()).size())));
        QVERIFY(staysResponsive(session));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(app).size(), 14, appWaitMs);

    // Twelve passages captured from other applications fill the History tab.
    for (int number = 1; number <= 12; ++number) {
        QCOMPARE(readWithLectoria(session.home(),
                     QStringLiteral("Capture %1 of the day: gulls over the nets and a ferry leaving the pier.")
                         .arg(number, 2, 10, QLatin1Char('0'))),
            0);
        QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 14 + number; }));
    }
    QVERIFY(staysResponsive(session));
    QVERIFY(app.activateWindow());
    QVERIFY(app.click(byName(QStringLiteral("History"), QStringLiteral("push button"))));
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(app).size(), 12, appWaitMs);

    // The wheel scrolls the list to its oldest capture.
    const QString oldest = QStringLiteral("Capture 01");
    QVERIFY(rowShowing(app, oldest));
    QVERIFY(!isShowing(app, rowShowing(app, oldest)));
    const auto listCentre = app.centreOf(byName(QString(), QStringLiteral("list")));
    QVERIFY(listCentre);
    QVERIFY(userinput::scroll(*listCentre, 15));
    QVERIFY(waitUntil([&] { return isShowing(app, rowShowing(app, oldest)); }));
    QVERIFY(staysResponsive(session));

    // One reading deleted from its row's menu, after the question.
    const QString doomed = QStringLiteral("Capture 03");
    const auto row = rowShowing(app, doomed);
    QVERIFY(isShowing(app, row));
    const auto extents = app.accessibility().extents(*row);
    QVERIFY(extents);
    QVERIFY(userinput::rightClick(extents->center()));
    // A context menu is a popup, which the accessibility bus does not list: chosen with the keys.
    QTest::qWait(500);
    QVERIFY(userinput::pressKeys(QStringLiteral("Down")));
    QVERIFY(userinput::pressKeys(QStringLiteral("Return")));
    QVERIFY(app.activate(byName(QStringLiteral("Delete"), QStringLiteral("push button"))));
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 25; }));
    QVERIFY(waitUntil([&] { return !rowShowing(app, doomed); }));
    QVERIFY(staysResponsive(session));

    // The clipboard read from the add screen, and Settings chosen while it is read: the add screen
    // goes, the reading still arrives.
    QGuiApplication::clipboard()->setText(
        QStringLiteral("Copied at the quay: the evening lamps came on one by one along the water."));
    QVERIFY(app.click(byName(QStringLiteral("Add to library"), QStringLiteral("push button"))));
    const auto readClipboard = app.centreOf(byName(QStringLiteral("Read clipboard"), QStringLiteral("push button")));
    const auto settings = app.centreOf(byName(QStringLiteral("Settings"), QStringLiteral("push button")));
    QVERIFY(readClipboard && settings);
    QVERIFY(userinput::click(*readClipboard));
    QVERIFY(userinput::click(*settings));
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 26; }));
    QVERIFY(staysResponsive(session));

    // Ctrl+Q quits at once.
    QVERIFY(app.activateWindow());
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY(app.waitForExit());
    QCOMPARE(app.exitCode(), 0);
    QCOMPARE(storedReadings(session.home()).size(), 26);

    // Started again, it opens on the tab of the last reading (the clipboard's, in History) with every
    // capture, and the Documents tab holds every document; it answers on both.
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(staysResponsive(session));
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(session.app()).size(), 12, appWaitMs);
    QVERIFY(session.app().click(byName(QStringLiteral("Documents"), QStringLiteral("push button"))));
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(session.app()).size(), 14, appWaitMs);
    QVERIFY(staysResponsive(session));
    QVERIFY(session.app().terminate());
}

QTEST_MAIN(FullLibraryTest)
#include "tst_app_fulllibrary.moc"
