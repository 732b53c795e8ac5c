// Super+E held by a Wayland desktop: the portal's global shortcuts first, GNOME's keyboard settings
// where the portal is missing, fails or binds nothing. Against portals of the test's own on the session
// bus, and GSettings in a key file of a temporary home.
#include "FakeGlobalShortcutsPortal.h"
#include "capture/DesktopGlobalShortcut.h"
#include "platform/desktop/MediaKeysShortcut.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

namespace {

const QString service = QStringLiteral("app.lectoria.tests.ShortcutPortal%1").arg(QCoreApplication::applicationPid());
const QString command = QStringLiteral("/opt/lectoria/lectoria --read-selection");

DesktopGlobalShortcut::Desktop desktop(bool gnome, const QString& portalService = service)
{
    DesktopGlobalShortcut::Desktop result;
    result.portalService = portalService;
    result.isGnome = gnome;
    result.command = command;
    return result;
}

} // namespace

class DesktopGlobalShortcutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Before the first use of GSettings, which picks its store then.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
        if (!MediaKeysShortcut::isAvailable())
            QSKIP("GNOME's keyboard-settings schemas are not installed (gnome-settings-daemon-common)");
    }

    void init()
    {
        MediaKeysShortcut::remove();
        m_portal = std::make_unique<FakeGlobalShortcutsPortal>(service);
        QVERIFY(m_portal->isServing());
    }

    void cleanup()
    {
        m_portal.reset();
        MediaKeysShortcut::remove();
    }

    void firstWayThatHoldsTheKeys_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<FakeGlobalShortcutsPortal::Desktop>("behaviour");
        QTest::addColumn<bool>("gnome");
        QTest::addColumn<DesktopGlobalShortcut::Way>("way");
        QTest::addColumn<DesktopGlobalShortcut::Problem>("problem");
        using Desktop = FakeGlobalShortcutsPortal::Desktop;
        using Way = DesktopGlobalShortcut::Way;
        using Problem = DesktopGlobalShortcut::Problem;
        QTest::newRow("GNOME, a portal that binds")
            << true << Desktop::binds << true << Way::desktopPortal << Problem::none;
        QTest::newRow("GNOME, a portal that binds nothing")
            << true << Desktop::bindsNothing << true << Way::keyboardSettings << Problem::none;
        QTest::newRow("GNOME, a portal whose backend fails")
            << true << Desktop::backendFails << true << Way::keyboardSettings << Problem::none;
        QTest::newRow("GNOME, no portal") << false << Desktop::binds << true << Way::keyboardSettings << Problem::none;
        QTest::newRow("elsewhere, a portal that binds")
            << true << Desktop::binds << false << Way::desktopPortal << Problem::none;
        QTest::newRow("GNOME, a portal that keeps it without keys")
            << true << Desktop::registersWithoutKeys << true << Way::keyboardSettings << Problem::none;
        QTest::newRow("elsewhere, a portal that keeps it without keys")
            << true << Desktop::registersWithoutKeys << false << Way::desktopPortal << Problem::awaitingKeys;
        QTest::newRow("elsewhere, a portal whose backend fails")
            << true << Desktop::backendFails << false << Way::none << Problem::noDesktopWay;
        QTest::newRow("elsewhere, no portal") << false << Desktop::binds << false << Way::none << Problem::noDesktopWay;
    }

    void firstWayThatHoldsTheKeys()
    {
        QFETCH(bool, offered);
        QFETCH(FakeGlobalShortcutsPortal::Desktop, behaviour);
        QFETCH(bool, gnome);
        QFETCH(DesktopGlobalShortcut::Way, way);
        QFETCH(DesktopGlobalShortcut::Problem, problem);
        m_portal->behaveAs(behaviour);

        DesktopGlobalShortcut shortcut(desktop(gnome, offered ? service : service + QStringLiteral(".Nobody")));
        shortcut.setWanted(true);
        QTRY_VERIFY(shortcut.way() != DesktopGlobalShortcut::Way::none
            || shortcut.problem() != DesktopGlobalShortcut::Problem::none);
        QCOMPARE(shortcut.way(), way);
        QCOMPARE(shortcut.problem(), problem);
        // One binding of the keys, never two: the entry exactly while it is the way.
        const bool entry = way == DesktopGlobalShortcut::Way::keyboardSettings;
        QCOMPARE(MediaKeysShortcut::installedCommand(), entry ? std::optional<QString>(command) : std::nullopt);
        QCOMPARE(m_portal->currentBinding().has_value(),
            way == DesktopGlobalShortcut::Way::desktopPortal && problem == DesktopGlobalShortcut::Problem::none);
        // A desktop that keeps it without keys keeps its session, for the keys to come.
        if (problem == DesktopGlobalShortcut::Problem::awaitingKeys)
            QCOMPARE(m_portal->openSessions().size(), 1);
        // No session is left open with the desktop after a failure.
        if (way != DesktopGlobalShortcut::Way::desktopPortal)
            QTRY_VERIFY(m_portal->openSessions().isEmpty());

        // Letting it go takes the entry away.
        shortcut.setWanted(false);
        QCOMPARE(shortcut.way(), DesktopGlobalShortcut::Way::none);
        QCOMPARE(MediaKeysShortcut::installedCommand(), std::nullopt);
    }

    void askedAgainWhenTurnedOnAgain()
    {
        m_portal->behaveAs(FakeGlobalShortcutsPortal::Desktop::bindsNothing);
        DesktopGlobalShortcut shortcut(desktop(true));
        QSignalSpy pressed(&shortcut, &DesktopGlobalShortcut::pressed);
        shortcut.setWanted(true);
        QTRY_COMPARE(shortcut.way(), DesktopGlobalShortcut::Way::keyboardSettings);
        QCOMPARE(shortcut.triggerDescription(), QString());
        // Turned on again, the portal is asked again and the entry comes back.
        shortcut.setWanted(false);
        m_portal->behaveAs(FakeGlobalShortcutsPortal::Desktop::binds);
        shortcut.setWanted(true);
        QTRY_COMPARE(shortcut.way(), DesktopGlobalShortcut::Way::desktopPortal);
        QCOMPARE(MediaKeysShortcut::installedCommand(), std::nullopt);
        m_portal->activate(m_portal->currentBinding()->session, m_portal->currentBinding()->id);
        QTRY_COMPARE(pressed.size(), 1);
    }

    // Other keys the user gives the bound shortcut in the desktop's settings are told like any change.
    void otherKeysTheDesktopGivesLaterAreTold()
    {
        m_portal->describeTriggersAs(QStringLiteral("Meta+E"));
        DesktopGlobalShortcut shortcut(desktop(false));
        shortcut.setWanted(true);
        QTRY_COMPARE(shortcut.way(), DesktopGlobalShortcut::Way::desktopPortal);
        QCOMPARE(shortcut.triggerDescription(), QStringLiteral("Meta+E"));
        QSignalSpy changed(&shortcut, &DesktopGlobalShortcut::changed);
        const auto binding = m_portal->currentBinding();
        QVERIFY(binding);
        m_portal->changeTrigger(binding->session, binding->id, QStringLiteral("Ctrl+Alt+R"));
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(shortcut.triggerDescription(), QStringLiteral("Ctrl+Alt+R"));
        QCOMPARE(shortcut.way(), DesktopGlobalShortcut::Way::desktopPortal);
    }

    // Super+E runs Lectoria's command only while a Lectoria runs to answer it.
    void theEntryLeavesAtTheEndAndReturnsAtTheStart()
    {
        const auto noPortal = desktop(true, service + QStringLiteral(".Nobody"));
        {
            DesktopGlobalShortcut shortcut(noPortal);
            shortcut.setWanted(true);
            QTRY_COMPARE(shortcut.way(), DesktopGlobalShortcut::Way::keyboardSettings);
            QCOMPARE(MediaKeysShortcut::installedCommand(), command);
            shortcut.release();
            QCOMPARE(MediaKeysShortcut::installedCommand(), std::nullopt);
        }
        DesktopGlobalShortcut next(noPortal);
        next.setWanted(true);
        QTRY_COMPARE(next.way(), DesktopGlobalShortcut::Way::keyboardSettings);
        QCOMPARE(MediaKeysShortcut::installedCommand(), command);

        // The portal's binding ends with the run as well.
        DesktopGlobalShortcut withPortal(desktop(true));
        withPortal.setWanted(true);
        QTRY_COMPARE(withPortal.way(), DesktopGlobalShortcut::Way::desktopPortal);
        withPortal.release();
        QTRY_VERIFY(m_portal->openSessions().isEmpty());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<FakeGlobalShortcutsPortal> m_portal;
};

QTEST_GUILESS_MAIN(DesktopGlobalShortcutTest)
#include "tst_desktopglobalshortcut.moc"
