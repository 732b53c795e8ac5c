#include "CaptureTargetProcess.h"
#include "LectoriaSession.h"
#include "ReadingWatch.h"
#include "StoredLibrary.h"
#include "TaskRunner.h"
#include "UserInput.h"

#include "capturetypes/CaptureError.h"
#include "platform/a11y/AccessibilityStatus.h"

#include <QTest>

#include <memory>

using namespace lectoria::test;

namespace {

const QString question = QStringLiteral("Turn on assistive technologies?");

bool accessibilityOn()
{
    return run(lectoria::AccessibilityStatus::isEnabled());
}

// How many captures failed for want of accessibility, as the failure log has them.
int permissionFailures(const AppHome& home)
{
    int count = 0;
    for (const QJsonValue& failure : storedlibrary::failures(home)) {
        const QJsonObject object = failure.toObject();
        count += object.value(QStringLiteral("domain")).toString() == lectoria::CaptureError::domainName
            && object.value(QStringLiteral("code")).toInt()
                == int(lectoria::CaptureError::Case::accessibilityPermissionRequired);
    }
    return count;
}

// Super+E over the target, again while the key reached the target itself: Lectoria takes the key
// only once it noticed that another application is active, which may come a moment after that
// application's window. An E typed into the target is undone, its selection made again.
bool pressSuperE(CaptureTargetProcess& target)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        const qsizetype reached = target.keyPresses().filter(QStringLiteral("key-press e ")).size();
        if (!userinput::pressKeys(QStringLiteral("super+e")) || !target.settle())
            return false;
        if (target.keyPresses().filter(QStringLiteral("key-press e ")).size() == reached)
            return true;
        target.send("select");
        QTest::qWait(200);
    }
    return false;
}

} // namespace

// A desktop whose assistive technologies are off: Super+E asks whether to turn them on, the first
// time only, and nothing is turned on until the user says so, here in the settings.
class AccessibilityConsentTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void turnedOnOnlyWhenTheUserSaysSo();
    void theAnswerShowsAtOnce_data();
    void theAnswerShowsAtOnce();
    void cleanupTestCase();

private:
    std::optional<bool> m_accessibilityWasOn;
};

void AccessibilityConsentTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    m_accessibilityWasOn = accessibilityOn();
    QVERIFY(run(lectoria::AccessibilityStatus::setEnabled(false)));
}

void AccessibilityConsentTest::cleanupTestCase()
{
    if (m_accessibilityWasOn)
        run(lectoria::AccessibilityStatus::setEnabled(*m_accessibilityWasOn));
}

void AccessibilityConsentTest::turnedOnOnlyWhenTheUserSaysSo()
{
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest& app = session.app();
    const AppHome& home = session.home();
    CaptureTargetProcess target;
    QVERIFY(target.start(QStringLiteral("accessible"), QStringLiteral("Words worth hearing")));

    // The first Super+E asks, and turns nothing on while the question waits.
    QVERIFY(pressSuperE(target));
    QVERIFY(waitUntil([&] { return permissionFailures(home) == 1; }));
    QVERIFY(app.waitFor(byName(question)));
    QVERIFY(!accessibilityOn());
    QVERIFY(app.activate(byName(QStringLiteral("Not Now"), QStringLiteral("push button"))));
    QVERIFY(app.waitForNo(byName(question)));
    QVERIFY(!accessibilityOn());

    // The next one does not ask again.
    QVERIFY(userinput::activateWindowOf(target.pid()));
    QVERIFY(pressSuperE(target));
    QVERIFY(waitUntil([&] { return permissionFailures(home) == 2; }));
    QVERIFY(!app.find(byName(question)));
    QVERIFY(!accessibilityOn());
    QVERIFY(storedReadings(home).isEmpty());

    // The settings' Accessibility row asks, and the user agrees.
    QVERIFY(app.activate(byName(QStringLiteral("Settings"), QStringLiteral("push button"))));
    QVERIFY(app.activate(byName(QStringLiteral("Turn on…"), QStringLiteral("push button"))));
    QVERIFY(app.activate(byName(QStringLiteral("Turn On"), QStringLiteral("push button"))));
    QVERIFY(waitUntil([] { return accessibilityOn(); }));
    QVERIFY(app.waitForNo(byName(QStringLiteral("Turn on…"), QStringLiteral("push button"))));

    // Now Super+E reads the selection.
    QVERIFY(userinput::activateWindowOf(target.pid()));
    QVERIFY(pressSuperE(target));
    QVERIFY(waitUntil([&] { return storedReadings(home).size() == 1; }));
    QCOMPARE(storedlibrary::text(home, storedReadings(home).first().toObject()), QStringLiteral("Words worth hearing"));
    QCOMPARE(permissionFailures(home), 2);
}

void AccessibilityConsentTest::theAnswerShowsAtOnce_data()
{
    QTest::addColumn<bool>("askedBySettings");
    QTest::newRow("asked by Super+E") << false;
    QTest::newRow("asked by the settings row, Lectoria activated again meanwhile") << true;
}

// The settings stay in view while the question is answered "Turn On": the Accessibility row and the
// line asking for assistive technologies follow at once, without the screen being shown again.
void AccessibilityConsentTest::theAnswerShowsAtOnce()
{
    QFETCH(bool, askedBySettings);
    QVERIFY(run(lectoria::AccessibilityStatus::setEnabled(false)));
    LectoriaSession session;
    QVERIFY(session.isServing());
    QVERIFY(session.start());
    QVERIFY(session.waitForMainWindow());
    AppUnderTest& app = session.app();
    CaptureTargetProcess target;
    QVERIFY(target.start(QStringLiteral("accessible"), QStringLiteral("Words worth hearing")));
    QVERIFY(app.activateWindow());
    QVERIFY(app.activate(byName(QStringLiteral("Settings"), QStringLiteral("push button"))));
    const auto turnOnRow = byName(QStringLiteral("Turn on…"), QStringLiteral("push button"));
    QVERIFY(app.waitFor(turnOnRow));
    const auto askingLine = byName(QStringLiteral("To read selected text, turn on assistive technologies in "
                                                  "Lectoria’s Settings › Read from any app › Accessibility."),
        QStringLiteral("label"));

    if (askedBySettings) {
        QVERIFY(app.activate(turnOnRow));
        QVERIFY(app.waitFor(byName(question)));
        // Another application comes forward, then Lectoria again: the settings read the trust anew.
        QVERIFY(userinput::activateWindowOf(target.pid()));
        QVERIFY(app.activateWindow());
        QTest::qWait(500);
    } else {
        QVERIFY(userinput::activateWindowOf(target.pid()));
        QVERIFY(pressSuperE(target));
        QVERIFY(app.waitFor(byName(question)));
        QVERIFY(app.waitFor(askingLine));
    }
    QVERIFY(app.find(byName(question)));
    QVERIFY(app.activate(byName(QStringLiteral("Turn On"), QStringLiteral("push button"))));
    QVERIFY(waitUntil([] { return accessibilityOn(); }));

    QVERIFY(app.waitForNo(turnOnRow));
    QVERIFY(app.waitFor(byName(QStringLiteral("Lectoria can read the text you select."), QStringLiteral("label"))));
    QVERIFY(app.waitForNo(askingLine));
}

QTEST_MAIN(AccessibilityConsentTest)
#include "tst_app_accessibilityconsent.moc"
