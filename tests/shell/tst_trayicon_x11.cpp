// The tray icon beside a system tray on the X display: the tray's manager declares the ink of its
// panel, changes it with its theme, and goes away; the icon follows each time.
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11TrayPalette.h"
#include "shell/TrayIcon.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace lectoria;

namespace {

// A tray's manager as panels run one: owner of the screen's tray selection, announced to the root
// window, with the colours of its panel on its window.
class FakeTrayManager {
public:
    bool start()
    {
        m_connection = X11Connection::open();
        if (!m_connection)
            return false;
        Display* display = m_connection->display();
        m_window = XCreateSimpleWindow(display, m_connection->root(), -10, -10, 1, 1, 0, 0, 0);
        m_selection
            = m_connection->atom(("_NET_SYSTEM_TRAY_S" + QByteArray::number(DefaultScreen(display))).constData());
        XSetSelectionOwner(display, m_selection, m_window, CurrentTime);
        if (XGetSelectionOwner(display, m_selection) != m_window)
            return false;
        XClientMessageEvent announcement {};
        announcement.type = ClientMessage;
        announcement.window = m_connection->root();
        announcement.message_type = m_connection->atom("MANAGER");
        announcement.format = 32;
        announcement.data.l[0] = CurrentTime;
        announcement.data.l[1] = long(m_selection);
        announcement.data.l[2] = long(m_window);
        XSendEvent(display, m_connection->root(), False, StructureNotifyMask, reinterpret_cast<XEvent*>(&announcement));
        XSync(display, False);
        return true;
    }

    // The foreground of the panel's colours (the other three sets do not matter here).
    void declare(const QColor& ink)
    {
        long values[12] = {};
        const QRgba64 rgb = ink.rgba64();
        values[0] = rgb.red();
        values[1] = rgb.green();
        values[2] = rgb.blue();
        XChangeProperty(m_connection->display(), m_window, m_connection->atom("_NET_SYSTEM_TRAY_COLORS"), XA_CARDINAL,
            32, PropModeReplace, reinterpret_cast<unsigned char*>(values), 12);
        XSync(m_connection->display(), False);
    }

    void stop()
    {
        if (!m_connection || !m_window)
            return;
        XDestroyWindow(m_connection->display(), m_window);
        XSync(m_connection->display(), False);
        m_window = 0;
    }

    ~FakeTrayManager() { stop(); }

private:
    std::unique_ptr<X11Connection> m_connection;
    Window m_window = 0;
    Atom m_selection = 0;
};

// The colour of the icon's most opaque pixel, as the tray shows it.
QColor inkOf(const QIcon& icon)
{
    const QImage image = icon.pixmap(22, 22).toImage();
    QColor strongest = Qt::transparent;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > strongest.alpha())
                strongest = pixel;
        }
    }
    return strongest;
}

} // namespace

class TrayIconX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void followsThePanelItSitsIn();
};

void TrayIconX11Test::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Needs an X11 display (run inside scripts/test-session.sh).");
}

void TrayIconX11Test::followsThePanelItSitsIn()
{
    const QColor darkInk(0x2e, 0x34, 0x36);
    const QColor lightInk(0xee, 0xee, 0xec);
    FakeTrayManager tray;
    QVERIFY(tray.start());
    tray.declare(darkInk);
    QTRY_VERIFY(QSystemTrayIcon::isSystemTrayAvailable());

    // A light panel: the glyph in its dark ink, not in the application's own (light) foreground.
    QMenu menu;
    TrayIcon icon(&menu, {});
    QCOMPARE(icon.panelInk(), std::optional(darkInk));
    QCOMPARE(inkOf(icon.systemTrayIcon().icon()).rgb(), darkInk.rgb());

    // The panel turns dark with the desktop's theme.
    tray.declare(lightInk);
    QTRY_COMPARE(icon.panelInk(), std::optional(lightInk));
    QCOMPARE(inkOf(icon.systemTrayIcon().icon()).rgb(), lightInk.rgb());

    // The tray goes: nothing declared, the glyph that reads on any panel.
    tray.stop();
    QTRY_COMPARE(icon.panelInk(), std::optional<QColor>());
    QCOMPARE(icon.systemTrayIcon().icon().pixmap(22, 22).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
        TrayIcon::glyph(22, std::nullopt));
}

QTEST_MAIN(TrayIconX11Test)
#include "tst_trayicon_x11.moc"
