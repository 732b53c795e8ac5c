// Super+E on the test session's X display: the key events come from XTest as the user's hands would
// make them, while another application's window or our own is active.
#include "X11TestTools.h"
#include "X11TestWindows.h"
#include "capture/GlobalSelectionHotKeyController.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Keyboard.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QRasterWindow>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

using namespace lectoria;
using namespace lectoria::test;

namespace {

bool activate(unsigned long window)
{
    return xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window) });
}

// The X event a native event filter is given; null for any other kind.
const xcb_generic_event_t* xcbEvent(const QByteArray& eventType, void* message)
{
    return eventType == "xcb_generic_event_t" ? static_cast<const xcb_generic_event_t*>(message) : nullptr;
}

uint8_t typeOf(const xcb_generic_event_t* event)
{
    return event ? event->response_type & ~0x80 : 0;
}

// Super+E, pressed and let go; `whileHeld` runs between.
bool pressSuperE(const std::function<bool()>& whileHeld = {})
{
    const bool pressed = setKeyDown("Super_L", true) && setKeyDown("e", true);
    const bool held = !whileHeld || whileHeld();
    return setKeyDown("e", false) && setKeyDown("Super_L", false) && pressed && held;
}

// Counts the key events of one key code the display sends, before any other filter takes them.
class KeyEventCounter final : public QAbstractNativeEventFilter {
public:
    explicit KeyEventCounter(unsigned keyCode)
        : m_keyCode(keyCode)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyEventCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const xcb_generic_event_t* event = xcbEvent(eventType, message);
        const uint8_t type = typeOf(event);
        if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            && reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == m_keyCode)
            ++(type == XCB_KEY_PRESS ? presses : releases);
        return false;
    }

    int presses = 0;
    int releases = 0;

private:
    unsigned m_keyCode;
};

// Another client on the display that may hold Super+E.
class OtherClient {
public:
    OtherClient()
        : m_connection(X11Connection::open())
    {
        if (!m_connection)
            return;
        X11Keyboard keyboard(*m_connection);
        m_keyCode = keyboard.keyCodeOfKeyName("AD03").value_or(0);
        m_super = keyboard.modifierMaskOf(XK_Super_L);
        m_numLock = keyboard.modifierMaskOf(XK_Num_Lock);
    }

    bool isReady() const { return m_connection && m_keyCode != 0 && m_super != 0 && m_numLock != 0; }
    unsigned keyCode() const { return m_keyCode; }
    unsigned numLock() const { return m_numLock; }

    // Whether it could take Super+E with these locks.
    bool grab(unsigned locks)
    {
        X11Connection::ErrorTrap trap(*m_connection);
        XGrabKey(m_connection->display(), int(m_keyCode), m_super | locks, m_connection->root(), False, GrabModeAsync,
            GrabModeAsync);
        return !trap.failed();
    }
    void ungrab(unsigned locks)
    {
        XUngrabKey(m_connection->display(), int(m_keyCode), m_super | locks, m_connection->root());
        XSync(m_connection->display(), False);
    }

    // Sets the E key's symbols to what they are, as a keyboard tool does: every client hears of a
    // new mapping.
    bool remapKeyboard()
    {
        int perKey = 0;
        KeySym* symbols = XGetKeyboardMapping(m_connection->display(), KeyCode(m_keyCode), 1, &perKey);
        if (!symbols)
            return false;
        XChangeKeyboardMapping(m_connection->display(), int(m_keyCode), perKey, symbols, 1);
        XFree(symbols);
        XSync(m_connection->display(), False);
        return true;
    }

    // Writes the window manager's check window anew, as a window manager that starts does.
    bool announceWindowManager()
    {
        Display* display = m_connection->display();
        const Atom check = m_connection->atom("_NET_SUPPORTING_WM_CHECK");
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(
                display, m_connection->root(), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data)
                != Success
            || !data || count != 1) {
            if (data)
                XFree(data);
            return false;
        }
        XChangeProperty(display, m_connection->root(), check, XA_WINDOW, 32, PropModeReplace, data, 1);
        XFree(data);
        XSync(display, False);
        return true;
    }

private:
    std::unique_ptr<X11Connection> m_connection;
    unsigned m_keyCode = 0;
    unsigned m_super = 0;
    unsigned m_numLock = 0;
};

// A client message sent to a window of ours from another connection after the key events: once the
// GUI has handled it, it has handled every key event the server sent before, and the handlers they
// queued have run.
class EventMark final : public QAbstractNativeEventFilter {
public:
    EventMark()
        : m_sender(X11Connection::open())
    {
        m_window.create();
        m_atom = m_sender->atom("LECTORIA_TEST_MARK");
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~EventMark() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool settle()
    {
        ++m_sent;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_window.winId();
        event.xclient.message_type = m_atom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = m_sent;
        XSendEvent(m_sender->display(), m_window.winId(), False, NoEventMask, &event);
        XSync(m_sender->display(), False);
        if (!QTest::qWaitFor([this] { return m_seen == m_sent; }))
            return false;
        QCoreApplication::processEvents();
        return true;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const xcb_generic_event_t* event = xcbEvent(eventType, message);
        if (typeOf(event) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type != m_atom)
            return false;
        m_seen = long(client->data.data32[0]);
        return true;
    }

private:
    std::unique_ptr<X11Connection> m_sender;
    QWindow m_window;
    unsigned long m_atom = 0;
    long m_sent = 0;
    long m_seen = 0;
};

} // namespace

class GlobalSelectionHotKeyTest : public QObject {
    Q_OBJECT

private:
    X11TestWindow m_other;
    QRasterWindow m_ours;
    std::unique_ptr<EventMark> m_mark;
    int m_presses = 0;

    // A window of ours active, and the application with it.
    bool bringLectoriaToFront()
    {
        m_ours.resize(160, 100);
        m_ours.show();
        return QTest::qWaitForWindowExposed(&m_ours) && activate(m_ours.winId())
            && QTest::qWaitFor([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
    }
    // The other application's window active, and every change that brings seen.
    bool bringOtherToFront()
    {
        return activate(m_other.window())
            && QTest::qWaitFor([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; })
            && m_mark->settle();
    }

    // Super+E pressed and every effect of it seen.
    bool pressAndSettle(const std::function<bool()>& whileHeld = {})
    {
        return pressSuperE(whileHeld) && m_mark->settle();
    }

    std::function<void()> counter()
    {
        return [this] { ++m_presses; };
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("Needs an X11 display with a window manager (run inside scripts/test-session.sh).");
        if (!hasXdotool())
            QSKIP("Needs xdotool (scripts/install-deps.sh).");
        QVERIFY(OtherClient().isReady());
        QVERIFY(m_other.start(QStringLiteral("lectoria-test-other"), QStringLiteral("LectoriaTestOther")));
        m_mark = std::make_unique<EventMark>();
    }

    void init()
    {
        m_presses = 0;
        QVERIFY(bringOtherToFront());
    }

    void eachPressCallsBackOnce_data()
    {
        QTest::addColumn<bool>("heldUntilItRepeats");
        QTest::newRow("tapped") << false;
        QTest::newRow("held until the key repeats") << true;
    }

    void eachPressCallsBackOnce()
    {
        QFETCH(bool, heldUntilItRepeats);
        GlobalSelectionHotKeyController controller;
        controller.configure(true, counter());
        QVERIFY(controller.isRegistered());
        QVERIFY(!controller.isUnavailable());
        // Installed last, so it sees the key events first.
        KeyEventCounter keyEvents(OtherClient().keyCode());

        QVERIFY(pressAndSettle([&] {
            // The server's own repeat, once the key has been held long enough.
            return !heldUntilItRepeats || QTest::qWaitFor([&] { return keyEvents.presses >= 3; }, 20000);
        }));
        QCOMPARE(m_presses, 1);
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 2);
    }

    void eNeedsSuper()
    {
        GlobalSelectionHotKeyController controller;
        controller.configure(true, counter());
        QVERIFY(setKeyDown("e", true) && setKeyDown("e", false));
        QVERIFY(setKeyDown("Control_L", true) && setKeyDown("e", true) && setKeyDown("e", false)
            && setKeyDown("Control_L", false));
        QVERIFY(m_mark->settle());
        QCOMPARE(m_presses, 0);
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 1);
    }

    void heldByAnotherClientUntilItLetsGo_data()
    {
        QTest::addColumn<bool>("retryByActivation");
        QTest::newRow("retried by configure") << false;
        QTest::newRow("retried when Lectoria is left") << true;
    }

    void heldByAnotherClientUntilItLetsGo()
    {
        QFETCH(bool, retryByActivation);
        OtherClient other;
        // One of the lock combinations is enough to spoil the whole.
        QVERIFY(other.grab(other.numLock()));

        GlobalSelectionHotKeyController controller;
        QSignalSpy unavailable(&controller, &GlobalSelectionHotKeyController::isUnavailableChanged);
        controller.configure(true, counter());
        QVERIFY(controller.isUnavailable());
        QVERIFY(!controller.isRegistered());
        QCOMPARE(unavailable.count(), 1);
        // None of the other combinations is kept: another client can take the plain one.
        OtherClient third;
        QVERIFY(third.grab(0));
        third.ungrab(0);
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 0);

        other.ungrab(other.numLock());
        if (retryByActivation) {
            QVERIFY(bringLectoriaToFront());
            // Lectoria's window shown: the key could be had, though in front it is left to Lectoria.
            QTRY_VERIFY(!controller.isUnavailable());
            QVERIFY(bringOtherToFront());
            QVERIFY(controller.isRegistered());
        } else {
            controller.configure(true, counter());
            QVERIFY(controller.isRegistered());
        }
        QVERIFY(!controller.isUnavailable());
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 1);
    }

    void triedAgainWhenTheKeyMayBeFree_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the keyboard's mapping changes") << QStringLiteral("mapping");
        QTest::newRow("a window manager starts") << QStringLiteral("window manager");
        QTest::newRow("some seconds pass") << QStringLiteral("time");
    }

    // Another client held the key when Lectoria was left, then let it go: Lectoria takes it without
    // the user turning the switch off and on, or coming back to Lectoria.
    void triedAgainWhenTheKeyMayBeFree()
    {
        QFETCH(QString, change);
        OtherClient other;
        QVERIFY(other.grab(0));
        GlobalSelectionHotKeyController controller;
        controller.setRetryInterval(
            change == QLatin1String("time") ? std::chrono::milliseconds(300) : std::chrono::hours(1));
        controller.configure(true, counter());
        QVERIFY(controller.isUnavailable());

        // A change while the key is still held changes nothing.
        if (change == QLatin1String("mapping"))
            QVERIFY(other.remapKeyboard());
        else if (change == QLatin1String("window manager"))
            QVERIFY(other.announceWindowManager());
        else
            QTest::qWait(1000);
        QVERIFY(m_mark->settle());
        QVERIFY(controller.isUnavailable());
        QVERIFY(!controller.isRegistered());

        other.ungrab(0);
        QVERIFY(m_mark->settle());
        if (change == QLatin1String("mapping"))
            QVERIFY(other.remapKeyboard());
        else if (change == QLatin1String("window manager"))
            QVERIFY(other.announceWindowManager());
        QTRY_VERIFY_WITH_TIMEOUT(controller.isRegistered(), 10000);
        QVERIFY(!controller.isUnavailable());
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 1);
    }

    // A grab held when the keyboard's mapping changes is taken again for the key as it is now.
    void keptThroughAMappingChange()
    {
        GlobalSelectionHotKeyController controller;
        controller.configure(true, counter());
        QVERIFY(controller.isRegistered());
        QVERIFY(OtherClient().remapKeyboard());
        QVERIFY(m_mark->settle());
        QVERIFY(controller.isRegistered());
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 1);
        // Still held whole: nobody else can take any of it.
        OtherClient other;
        QVERIFY(!other.grab(0));
    }

    void letGoWhileLectoriaIsActive()
    {
        GlobalSelectionHotKeyController controller;
        controller.configure(true, counter());
        QVERIFY(controller.isRegistered());

        QVERIFY(bringLectoriaToFront());
        QVERIFY(!controller.isRegistered());
        // Nobody holds the key now.
        OtherClient other;
        QVERIFY(other.grab(0));
        other.ungrab(0);
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 0);

        QVERIFY(bringOtherToFront());
        QVERIFY(controller.isRegistered());
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 1);
    }

    void takenAgainWhenLectoriasFocusedWindowCloses()
    {
        GlobalSelectionHotKeyController controller;
        controller.configure(true, counter());
        // Nothing else on screen takes the focus when Lectoria's window goes.
        QVERIFY(
            xdotool({ QStringLiteral("windowminimize"), QStringLiteral("--sync"), QString::number(m_other.window()) }));
        QVERIFY(bringLectoriaToFront());
        QVERIFY(!controller.isRegistered());

        // The user closes the window with the window manager's key and goes on in the other application.
        QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4") }));
        QTRY_VERIFY_WITH_TIMEOUT(!m_ours.isVisible(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(controller.isRegistered(), 20000);
        QVERIFY(bringOtherToFront());
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 1);
    }

    void turnedOffLetsGoAndForgetsTheFailure()
    {
        OtherClient other;
        QVERIFY(other.grab(0));
        GlobalSelectionHotKeyController controller;
        controller.configure(true, counter());
        QVERIFY(controller.isUnavailable());
        controller.configure(false, counter());
        QVERIFY(!controller.isUnavailable());
        other.ungrab(0);

        controller.configure(true, counter());
        QVERIFY(controller.isRegistered());
        controller.configure(false, counter());
        QVERIFY(!controller.isRegistered());
        QVERIFY(other.grab(0));
        other.ungrab(0);

        // An activation change leaves a controller that is off alone.
        QVERIFY(bringLectoriaToFront());
        QVERIFY(bringOtherToFront());
        QVERIFY(!controller.isRegistered());
        QVERIFY(pressAndSettle());
        QCOMPARE(m_presses, 0);
        // The handler set last is the one that runs.
        int replaced = 0;
        controller.configure(true, [&replaced] { ++replaced; });
        QVERIFY(pressAndSettle());
        QCOMPARE(replaced, 1);
        QCOMPARE(m_presses, 0);
    }
};

QTEST_MAIN(GlobalSelectionHotKeyTest)
#include "tst_globalselectionhotkey.moc"
