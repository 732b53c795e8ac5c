#include "CaptureTargetProcess.h"
#include "LectoriaSession.h"
#include "MiniPlayerProbe.h"
#include "ReadingWatch.h"
#include "SinkListener.h"
#include "StoredLibrary.h"
#include "TaskRunner.h"
#include "UserInput.h"

#include "platform/a11y/AccessibilityStatus.h"

#include <QtTest>

#include <memory>

using namespace lectoria::test;

namespace {

const QString address = QStringLiteral("grace@example.org");
// What the user copied before, in whatever application: it must still be there for the next paste.
const QString earlierCopy = QStringLiteral("An address copied an hour ago");

} // namespace

// Text selected in another application and read with Super+E: the mini player appears over that
// application without taking its focus and reads the selection aloud, and the user's clipboard holds
// what it held before, however the selection had to be read.
class SelectedTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void superEReadsTheSelection_data();
    void superEReadsTheSelection();
    void cleanup();
    void cleanupTestCase();

private:
    std::unique_ptr<LectoriaSession> m_session;
    std::optional<bool> m_accessibilityWasOn;
};

void SelectedTextTest::initTestCase()
{
    if (const QString reason = LectoriaSession::unavailableReason(); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    // The user's desktop lets assistive programs read other applications (the first capture on a
    // desktop without it only asks for it).
    m_accessibilityWasOn = run(lectoria::AccessibilityStatus::isEnabled());
    QVERIFY(run(lectoria::AccessibilityStatus::setEnabled(true)));
    m_session = std::make_unique<LectoriaSession>();
    QVERIFY(m_session->isServing());
    QVERIFY(m_session->start());
    QVERIFY(m_session->signInFromSignInWindow(address));
    // The user works in other applications: Lectoria's window is closed (the program stays).
    QVERIFY(closeMainWindow(m_session->app()));
    // Nothing has been read yet: no mini player.
    QVERIFY(!MiniPlayerProbe(m_session->app()).panel());
}

void SelectedTextTest::cleanup()
{
    // The program's output so far, for the case that failed.
    if (QTest::currentTestFailed() && m_session)
        qWarning("Output of lectoria:\n%s", m_session->app().output().constData());
}

void SelectedTextTest::cleanupTestCase()
{
    m_session.reset();
    if (m_accessibilityWasOn)
        run(lectoria::AccessibilityStatus::setEnabled(*m_accessibilityWasOn));
}

void SelectedTextTest::superEReadsTheSelection_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("selection");
    // How the selection reaches Lectoria: the accessibility bus, the application's Copy menu item,
    // or a copy key press sent to an application without a menu; the last two go through the clipboard.
    QTest::newRow("accessible text") << QStringLiteral("accessible")
                                     << QStringLiteral("Quiet rivers carry old songs down to the sea.");
    QTest::newRow("Copy menu item") << QStringLiteral("opaque")
                                    << QStringLiteral("The baker left warm bread on every doorstep before dawn.");
    QTest::newRow("copy key") << QStringLiteral("no-menu")
                              << QStringLiteral("Seven lanterns swayed above the harbour in the evening wind.");
}

void SelectedTextTest::superEReadsTheSelection()
{
    QFETCH(QString, mode);
    QFETCH(QString, selection);
    AppUnderTest& app = m_session->app();
    MiniPlayerProbe miniPlayer(app);

    CaptureTargetProcess target;
    QVERIFY(target.start(mode, selection));
    target.send("hold " + earlierCopy.toUtf8());
    QVERIFY(target.settle());
    const qsizetype readingsBefore = storedReadings(m_session->home()).size();
    SinkListener listener;
    QVERIFY(listener.start());

    QVERIFY(userinput::pressKeys(QStringLiteral("super+e")));

    // The selection became the newest reading of the library, and the mini player shows it.
    QVERIFY(waitUntil([&] { return storedReadings(m_session->home()).size() == readingsBefore + 1; }));
    const QJsonObject reading = storedReadings(m_session->home()).first().toObject();
    QCOMPARE(reading.value(QStringLiteral("source")).toString(), QStringLiteral("selectedText"));
    QCOMPARE(storedlibrary::text(m_session->home(), reading), selection);
    QVERIFY(miniPlayer.waitForTitle(reading.value(QStringLiteral("title")).toString()));
    // Shown over the application the user works in, which keeps the focus.
    QVERIFY(userinput::hasFocus(target.pid()));

    // Play in the mini player reads it aloud, and still the focus stays where it was.
    QVERIFY(miniPlayer.press(QStringLiteral("Play")));
    QVERIFY2(waitUntil([&] { return listener.loudSeconds() > 0.5; }), "the selection was never heard");
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Pause")));
    QVERIFY(userinput::hasFocus(target.pid()));
    QVERIFY(miniPlayer.press(QStringLiteral("Pause")));
    QVERIFY(miniPlayer.waitForControl(QStringLiteral("Play")));

    // A paste in the application gets what the user copied before (put back once the copy was read).
    const QString restored = QStringLiteral("clipboard ") + earlierCopy;
    QVERIFY2(waitUntil([&] {
        target.send("show-clipboard");
        return target.settle() && target.linesStartingWith(QStringLiteral("clipboard ")).constLast() == restored;
    }),
        qPrintable(target.linesStartingWith(QStringLiteral("clipboard ")).join(u'\n')));
}

QTEST_MAIN(SelectedTextTest)
#include "tst_app_selectedtext.moc"
