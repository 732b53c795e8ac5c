// The global shortcut held through the desktop portal, against a portal of the test's own on the
// session bus.
#include "FakeGlobalShortcutsPortal.h"
#include "platform/desktop/GlobalShortcutsPortal.h"

#include <QSignalSpy>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

// Static, so usable before main() makes the application object. The process id keeps two runs on
// one session bus apart: process 4242 claims app.lectoria.tests.Portal4242.
const QString service = QStringLiteral("app.lectoria.tests.Portal%1").arg(QCoreApplication::applicationPid());

// The tests compare what reaches the desktop with these same literals, so a change here has to be
// made there too.
GlobalShortcutsPortal::Shortcut readShortcut()
{
    return { QStringLiteral("read-selected-text"), QStringLiteral("Read Selected Text"), QStringLiteral("LOGO+e") };
}

} // namespace

// Each test points a GlobalShortcutsPortal at a fake desktop under the service name, calls bind()
// and then lets the event loop run, since the answers come back over the bus. That is why states
// are awaited with QTRY_ macros, while things that must not happen get a fixed wait followed by a
// plain comparison.
class GlobalShortcutsPortalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // A new fake for each test and data row, so counts such as sessionsCreated() can be
        // compared with absolute numbers.
        m_desktop = std::make_unique<FakeGlobalShortcutsPortal>(service);
        QVERIFY(m_desktop->isServing());
    }
    // The portals under test are locals of the test functions, so they are gone before their
    // desktop is.
    void cleanup() { m_desktop.reset(); }

    void offeredOnlyWhereAPortalAnswers()
    {
        // Empty means no answer yet, which a plain bool could not tell from an answer of false.
        std::optional<bool> offered;
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        portal.checkOffered([&](bool answer) { offered = answer; });
        QTRY_VERIFY(offered.has_value());
        QVERIFY(*offered);

        std::optional<bool> nobody;
        // Nothing owns this name. The callback must still be called, with false, or a caller would
        // wait forever.
        GlobalShortcutsPortal missing(QDBusConnection::sessionBus(), service + QStringLiteral(".Nobody"));
        missing.checkOffered([&](bool answer) { nobody = answer; });
        QTRY_VERIFY(nobody.has_value());
        QVERIFY(!*nobody);
    }

    void bindsAndReportsItsOwnPresses()
    {
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        QSignalSpy pressed(&portal, &GlobalShortcutsPortal::activated);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        QCOMPARE(m_desktop->sessionsCreated(), 1);
        // Returned as something that can be empty, so it is checked before the first dereference.
        const auto binding = m_desktop->currentBinding();
        QVERIFY(binding);
        QCOMPARE(binding->session, portal.sessionHandle());
        QCOMPARE(binding->id, QStringLiteral("read-selected-text"));
        QCOMPARE(binding->description, QStringLiteral("Read Selected Text"));
        QCOMPARE(binding->preferredTrigger, QStringLiteral("LOGO+e"));
        // This desktop did not say which keys it gave.
        QCOMPARE(portal.triggerDescription(), QString());

        // Another application's shortcut, or one of another session, is not ours.
        m_desktop->activate(binding->session, QStringLiteral("other"));
        // The press before this one has the right session and a wrong id, this one the right id
        // and a wrong session, so each half of the match is tested alone. Only the third press has
        // both.
        m_desktop->activate(QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/other"), binding->id);
        m_desktop->activate(binding->session, binding->id);
        QTRY_COMPARE(pressed.size(), 1);
        // The comparison above returns as soon as the count is 1; the pause lets a press counted
        // by mistake still arrive.
        QTest::qWait(100);
        QCOMPARE(pressed.size(), 1);
        // Binding again while bound changes nothing.
        portal.bind(readShortcut());
        // A second session would be created over the bus, so it needs time to show before the
        // count means anything.
        QTest::qWait(100);
        QCOMPARE(m_desktop->sessionsCreated(), 1);
    }

    void triggerIsTheOneTheDesktopNames()
    {
        // Set before bind(), since the description is expected to be known by the time the state
        // is bound.
        m_desktop->describeTriggersAs(QStringLiteral("Meta+E"));
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        QCOMPARE(portal.triggerDescription(), QStringLiteral("Meta+E"));
    }

    // The user gives the shortcut other keys in the desktop's settings: the desktop's new words are
    // taken, once; words for another shortcut or another session are not.
    void otherKeysTheDesktopGivesLaterAreTaken()
    {
        m_desktop->describeTriggersAs(QStringLiteral("Meta+E"));
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        QSignalSpy changed(&portal, &GlobalShortcutsPortal::triggerChanged);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        const QString session = portal.sessionHandle();
        const QString id = readShortcut().id;

        // The two foreign changes go first and carry words of their own. Were either taken, the
        // count would pass 1.
        m_desktop->changeTrigger(session, QStringLiteral("other"), QStringLiteral("Ctrl+Q"));
        m_desktop->changeTrigger(
            QStringLiteral("/org/freedesktop/portal/desktop/session/1_1/other"), id, QStringLiteral("Ctrl+W"));
        m_desktop->changeTrigger(session, id, QStringLiteral("Ctrl+Alt+R"));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(portal.triggerDescription(), QStringLiteral("Ctrl+Alt+R"));
        // The same words again change nothing.
        m_desktop->changeTrigger(session, id, QStringLiteral("Ctrl+Alt+R"));
        QTest::qWait(100);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
    }

    void boundAgainWhenTheDesktopEndsTheSession()
    {
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        QSignalSpy pressed(&portal, &GlobalShortcutsPortal::activated);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        m_desktop->closeSession(portal.sessionHandle());
        // The count is awaited before the state, because the state may still read bound from the
        // first session until the closing arrives. The binding is awaited as well, since it
        // follows the session's creation and is dereferenced below.
        QTRY_VERIFY(m_desktop->sessionsCreated() == 2 && m_desktop->currentBinding());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        QCOMPARE(portal.sessionHandle(), m_desktop->currentBinding()->session);
        // The new session's presses are ours.
        m_desktop->activate(portal.sessionHandle(), QStringLiteral("read-selected-text"));
        QTRY_COMPARE(pressed.size(), 1);
    }

    // Sessions the desktop keeps closing before they are bound are given up, however long the last
    // bound one lived.
    void sessionsClosedWhileBindingAreGivenUp()
    {
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        // Longer than a session closed at once lives.
        QTest::qWait(5200);
        // Switched on before the bound session is closed; the other way round, its replacement
        // could be bound before the switch took effect.
        m_desktop->closeSessionsWhileBinding(true);
        m_desktop->closeSession(portal.sessionHandle());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::failed);
        const int created = m_desktop->sessionsCreated();
        // The count includes the session that was bound at first, so at most five more may be
        // tried after it.
        QVERIFY2(created <= 6, qPrintable(QString::number(created)));
        QTest::qWait(200);
        // Once failed, the portal must stay quiet: a retry on a timer would raise the count during
        // the wait.
        QCOMPARE(m_desktop->sessionsCreated(), created);
    }

    void refusedBindingFailsAndEndsTheSession_data()
    {
        QTest::addColumn<FakeGlobalShortcutsPortal::Desktop>("desktop");
        // The rows write 1u rather than 1 because QTest checks that each value has exactly its
        // column's type.
        QTest::addColumn<uint>("response");
        using Desktop = FakeGlobalShortcutsPortal::Desktop;
        QTest::newRow("cancelled by the user") << Desktop::binds << 1u;
        QTest::newRow("ended otherwise") << Desktop::binds << 2u;
        // Response 0 is the portal's code for success, so here the failure has to come from the
        // backend's behaviour and not from the code.
        QTest::newRow("the backend fails") << Desktop::backendFails << 0u;
    }

    void refusedBindingFailsAndEndsTheSession()
    {
        QFETCH(FakeGlobalShortcutsPortal::Desktop, desktop);
        QFETCH(uint, response);
        m_desktop->behaveAs(desktop);
        m_desktop->answerBindingsWith(response);
        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::failed);
        // A session exists before anything is bound in it, so a refusal leaves one to close. The
        // closing travels over the bus and is awaited.
        QTRY_VERIFY(m_desktop->openSessions().isEmpty());
        QVERIFY(m_desktop->bindings().isEmpty());
        // Not asked again by itself: the desktop may ask the user each time.
        QTest::qWait(200);
        QCOMPARE(m_desktop->sessionsCreated(), 1);
    }

    // A desktop that keeps the shortcut without keys (KDE Plasma's portal) lists Lectoria in its
    // settings under the session's token: the same token at every start, the session kept, and the
    // keys the user gives there taken.
    void keptWithoutKeysUntilTheUserGivesThem()
    {
        m_desktop->behaveAs(FakeGlobalShortcutsPortal::Desktop::registersWithoutKeys);
        // Each round is one start of the program: the portal goes out of scope at its end and
        // takes its session with it.
        for (int start = 0; start < 2; ++start) {
            GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
            portal.bind(readShortcut());
            QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::awaitingKeys);
            QCOMPARE(portal.triggerDescription(), QString());
            // Exactly one session: one left over from the round before would make the list longer.
            QCOMPARE(m_desktop->openSessions(), QStringList { portal.sessionHandle() });
        }
        QTRY_VERIFY(m_desktop->openSessions().isEmpty());
        QCOMPARE(m_desktop->sessionsCreated(), 2);
        // Two sessions were created but the token is listed once, so the second start did not add
        // another entry.
        QCOMPARE(m_desktop->settingsOpenedFor(), QStringList { GlobalShortcutsPortal::sessionToken });

        GlobalShortcutsPortal portal(QDBusConnection::sessionBus(), service);
        QSignalSpy pressed(&portal, &GlobalShortcutsPortal::activated);
        portal.bind(readShortcut());
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::awaitingKeys);
        // No second bind() follows: the keys given here must by themselves take the same session
        // from awaitingKeys to bound.
        m_desktop->giveKeys(portal.sessionHandle(), QStringLiteral("read-selected-text"), QStringLiteral("Ctrl+Alt+R"));
        QTRY_COMPARE(portal.state(), GlobalShortcutsPortal::State::bound);
        QCOMPARE(portal.triggerDescription(), QStringLiteral("Ctrl+Alt+R"));
        m_desktop->activate(portal.sessionHandle(), QStringLiteral("read-selected-text"));
        QTRY_COMPARE(pressed.size(), 1);
    }

    void closeLetsTheShortcutGo()
    {
        // On the heap, so that the test decides when the object ends.
        auto portal = std::make_unique<GlobalShortcutsPortal>(QDBusConnection::sessionBus(), service);
        portal->bind(readShortcut());
        QTRY_COMPARE(portal->state(), GlobalShortcutsPortal::State::bound);
        portal->close();
        // The state is idle as soon as close() returns, hence no waiting here, while the desktop
        // learns of it later.
        QCOMPARE(portal->state(), GlobalShortcutsPortal::State::idle);
        QTRY_VERIFY(m_desktop->openSessions().isEmpty());
        // Ending with the object too.
        portal->bind(readShortcut());
        QTRY_COMPARE(portal->state(), GlobalShortcutsPortal::State::bound);
        QCOMPARE(m_desktop->openSessions().size(), 1);
        // Ending with the object says nothing to an owner that is going too.
        int changes = 0;
        // Connected only once bound, so the changes made by binding are not counted and any count
        // comes from the destruction.
        connect(portal.get(), &GlobalShortcutsPortal::stateChanged, this, [&] { ++changes; });
        portal.reset();
        QCOMPARE(changes, 0);
        QTRY_VERIFY(m_desktop->openSessions().isEmpty());
        // One session from before close() and one from binding the same object again.
        QCOMPARE(m_desktop->sessionsCreated(), 2);
    }

private:
    std::unique_ptr<FakeGlobalShortcutsPortal> m_desktop;
};

QTEST_GUILESS_MAIN(GlobalShortcutsPortalTest)
#include "tst_globalshortcutsportal.moc"
