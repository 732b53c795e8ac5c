#include "LectoriaSession.h"
#include "RawPDFWriter.h"
#include "ReadSelectedTextEntry.h"
#include "ReadingWatch.h"
#include "StoredLibrary.h"
#include "UserInput.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria::test;

namespace {

const QString title = QStringLiteral("Endless Patterns");
const QString passage = QStringLiteral(
    "The lamps along the quay came on one by one, and the ferry's wake spread slowly to the harbour wall.");
// Far more than a quit takes, which waits only so long for work still running; far less than a quit
// that waits for a drawing that never ends.
constexpr qint64 quitWithinMs = 20000;

AccessibleQuery anywhere(AccessibleQuery query)
{
    query.showingOnly = false;
    return query;
}

// The window answers: a control found over the accessibility bus, after a pause longer than the
// watchdog's, which would have noted a GUI thread that does not run.
bool answers(LectoriaSession& session)
{
    AppUnderTest& app = session.app();
    if (!app.isRunning())
        return false;
    QTest::qWait(2500);
    return app.waitFor(anywhere(byName(QStringLiteral("Settings"), QStringLiteral("push button"))), 10000).has_value();
}

} // namespace

// A PDF whose page is far past what drawing a page may take (patterns that fill their cells with the
// next, 30 deep) is dropped on the window: the page says it cannot be drawn, the program quits within seconds on the
// session's signal and on its own command, starts again with the reading open, and takes another
// reading meanwhile.
class CostlyPDFPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void quitsAndStartsAgainWithTheReadingOpen();
};

void CostlyPDFPageTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
}

void CostlyPDFPageTest::quitsAndStartsAgainWithTheReadingOpen()
{
    QTemporaryDir documents;
    QVERIFY(documents.isValid());
    const QString path = documents.filePath(title + QStringLiteral(".pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(costlyPages::patternFanOut(30));
    file.close();

    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.signInFromSignInWindow(QStringLiteral("grace@example.org")));

    // Dropped on the reading area from another program: read, and its page shown.
    const auto target = session.app().centreOf(byName(QStringLiteral("Reading area")));
    QVERIFY(target);
    FileDrag drag({ path });
    // The drag's program stays until the reading has its title: the drop asks it for the file.
    QVERIFY(drag.dropAt(*target));
    QVERIFY(session.app().waitFor(byName(title, QStringLiteral("label"))));
    QVERIFY(session.app().waitFor(byName(QStringLiteral("PDF pages"))));
    QVERIFY(answers(session));
    QCOMPARE(storedReadings(session.home()).size(), 1);
    const QString id = storedReadings(session.home()).first().toObject().value(QStringLiteral("id")).toString();
    QCOMPARE(storedlibrary::lastOpenedID(session.home()), id);

    // The session's signal ends it within seconds.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(session.app().terminate());
    QVERIFY2(timer.elapsed() < quitWithinMs, qPrintable(QString::number(timer.elapsed())));

    // Started again, with the reading open, it answers; another reading comes in and it still does.
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    QVERIFY(session.app().waitFor(byName(title, QStringLiteral("label"))));
    QVERIFY(session.app().waitFor(byName(QStringLiteral("PDF pages"))));
    QVERIFY(answers(session));
    QCOMPARE(readWithLectoria(session.home(), passage), 0);
    QVERIFY(waitUntil([&] { return storedReadings(session.home()).size() == 2; }));
    QVERIFY(answers(session));

    // Its own command ends it within seconds too.
    QVERIFY(session.app().activateWindow());
    timer.restart();
    QVERIFY(userinput::pressKeys(QStringLiteral("ctrl+q")));
    QVERIFY(session.app().waitForExit());
    QVERIFY2(timer.elapsed() < quitWithinMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(session.app().exitCode(), 0);
    // The drawings had stopped: no thread was left running at either quit.
    const QJsonArray failures = storedlibrary::failures(session.home());
    for (const QJsonValue& failure : failures)
        QVERIFY2(failure.toObject().value(QStringLiteral("domain")).toString() != QStringLiteral("StuckThreadError"),
            QJsonDocument(failures).toJson().constData());
}

QTEST_MAIN(CostlyPDFPageTest)
#include "tst_app_costlypdfpage.moc"
