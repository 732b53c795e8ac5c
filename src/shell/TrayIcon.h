#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace lectoria {

class X11TrayPalette;

// Lectoria's icon in the desktop's tray, with its menu. The glyph is a template: drawn in the ink
// the tray declares for its panel, and again whenever that changes (a tray that follows a light or
// dark theme); where the tray declares none, dark with a light rim, which reads on light and dark
// panels alike. Trays that draw icons by name from the icon theme get the symbolic icon, which they
// colour themselves, where it is installed. GUI thread only.
class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // The name of the symbolic icon in the icon theme.
    static inline const QString symbolicIconName = QStringLiteral("app.lectoria.Lectoria-symbolic");

    // Shows the icon with `menu`; `onClick` runs where the tray reports a plain click instead of
    // opening the menu itself.
    TrayIcon(QMenu* menu, std::function<void()> onClick, QObject* parent = nullptr);
    ~TrayIcon() override;

    QSystemTrayIcon& systemTrayIcon() const { return *m_icon; }
    // The ink the tray declared, if it did.
    std::optional<QColor> panelInk() const;

    // The glyph `pixels` square: in `ink`, or dark with a light rim when there is none.
    static QImage glyph(int pixels, const std::optional<QColor>& ink);
    // The same at every size the tray asks for, named after the symbolic icon where the theme has it.
    static QIcon icon(const std::optional<QColor>& ink);

private:
    void follow();

    std::unique_ptr<X11TrayPalette> m_palette;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace lectoria
