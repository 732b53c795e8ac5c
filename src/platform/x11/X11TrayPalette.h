#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QList>
#include <QObject>

#include <cstdint>
#include <optional>

namespace lectoria {

// The ink a system tray on X11 asks its icons to draw with: the foreground of the
// _NET_SYSTEM_TRAY_COLORS that the tray's manager declares (panels that follow a light or dark
// theme set it, and change it with the theme). Followed as trays come and go and change their
// colours, through the GUI's own X connection. Nothing without X11, without a tray, or when the
// tray declares no colours. GUI thread only.
class X11TrayPalette final : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11TrayPalette(QObject* parent = nullptr);
    ~X11TrayPalette() override;

    std::optional<QColor> foreground() const { return m_foreground; }

    // The foreground of the property's value: twelve 16-bit channels (foreground, error, warning
    // and success, red, green and blue each); nothing for a value of another form.
    static std::optional<QColor> foregroundOf(const QList<std::uint32_t>& values);

Q_SIGNALS:
    // The foreground changed (a tray came, went or changed its colours).
    void changed();

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void scheduleRefresh();
    void refresh();

    void* m_connection = nullptr; // xcb_connection_t of the GUI
    std::uint32_t m_root = 0;
    std::uint32_t m_manager = 0;
    std::uint32_t m_selectionAtom = 0;
    std::uint32_t m_colorsAtom = 0;
    std::uint32_t m_managerAtom = 0;
    bool m_refreshPending = false;
    std::optional<QColor> m_foreground;
};

} // namespace lectoria
