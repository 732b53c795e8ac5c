// The desktop's accessibility trust on the test session's accessibility bus: turned on only when the
// user says yes to the question, and the question put only while it is off.
#include "TaskRunner.h"
#include "platform/a11y/AccessibilityBus.h"
#include "platform/a11y/AccessibilityStatus.h"
#include "platform/a11y/AccessibilityTrust.h"

#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

// The setting under test belongs to the session bus, not to this process, so each test writes its
// own starting value and the class puts the value it found back at the end.
class AccessibilityTrustTest : public QObject {
    Q_OBJECT

private:
    // Empty until initTestCase has read the setting. If that skips for want of a bus, cleanup has
    // nothing to put back.
    std::optional<bool> m_wasEnabled;

private Q_SLOTS:
    void initTestCase()
    {
        if (run(AccessibilityBus::address(std::chrono::seconds(5))).isEmpty())
            QSKIP("Needs the accessibility bus (run inside scripts/test-session.sh).");
        m_wasEnabled = run(AccessibilityStatus::isEnabled());
    }

    void cleanupTestCase()
    {
        if (m_wasEnabled)
            run(AccessibilityStatus::setEnabled(*m_wasEnabled));
    }

    void turnedOnOnlyWithTheUsersYes_data()
    {
        QTest::addColumn<bool>("enabledBefore");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("trusted");
        // Whether those that show the trust are told that it was just turned on.
        QTest::addColumn<int>("grants");
        QTest::newRow("off, declined") << false << false << 1 << false << 0;
        QTest::newRow("off, agreed") << false << true << 1 << true << 1;
        // The answer is no here, so the trust can only come from the setting that was already on.
        // A question put by mistake would show as 1 instead of 0.
        QTest::newRow("already on: nothing asked") << true << false << 0 << true << 0;
    }

    void turnedOnOnlyWithTheUsersYes()
    {
        QFETCH(bool, enabledBefore);
        QFETCH(bool, answer);
        QFETCH(int, questions);
        QFETCH(bool, trusted);
        QFETCH(int, grants);
        QVERIFY(run(AccessibilityStatus::setEnabled(enabledBefore)));
        QCOMPARE(run(AccessibilityStatus::isEnabled()), enabledBefore);
        int asked = 0;
        DesktopAccessibilityTrust trust([&asked, answer]() -> QCoro::Task<bool> {
            ++asked;
            co_return answer;
        });
        int granted = 0;
        trust.onGranted = [&granted] { ++granted; };
        // Read without running a task: the object must agree with the bus before anything is
        // requested.
        QCOMPARE(trust.isTrusted(), enabledBefore);

        QCOMPARE(run(trust.requestTrust()), trusted);

        QCOMPARE(asked, questions);
        QCOMPARE(granted, grants);
        QCOMPARE(trust.isTrusted(), trusted);
        // Asks the bus itself, so a yes that changed only the object's own state would fail here.
        QCOMPARE(run(AccessibilityStatus::isEnabled()), trusted);
    }

    void withoutAQuestionNothingIsTurnedOn()
    {
        QVERIFY(run(AccessibilityStatus::setEnabled(false)));
        // With no question to put, nobody can have agreed, so the request must come back false and
        // leave the setting off.
        DesktopAccessibilityTrust trust(nullptr);
        QVERIFY(!run(trust.requestTrust()));
        QVERIFY(!run(AccessibilityStatus::isEnabled()));
    }
};

QTEST_GUILESS_MAIN(AccessibilityTrustTest)
#include "tst_accessibilitytrust.moc"
