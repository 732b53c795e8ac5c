#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/PlainButton.h"

#include <functional>

namespace lectoria {

class MouseDownActionOverlay;
class ShortcutCaps;

// The mini player's Read capsule: the read-aloud glyph and the unboxed keys of the global shortcut
// on the chrome's fill, 44 points high and as wide as its content. A left press anywhere on the
// button's frame, the first one into the inactive panel included, runs `action` at once and never
// drags the panel; the accessibility press runs it too. Tooltip and accessible name "Read selected text".
class MiniPlayerReadButton : public PlainButton {
    Q_OBJECT
public:
    static constexpr int capsuleHeight = 44;
    // The resource of the read-aloud glyph, drawn as a template.
    static inline const QString readAloudIcon = QStringLiteral(":/images/ReadAloudIcon.svg");

    MiniPlayerReadButton(std::function<void()> action, ColorScheme scheme, QWidget* parent = nullptr);

    MouseDownActionOverlay* overlay() const { return m_overlay; }
    ShortcutCaps* shortcutCaps() const { return m_caps; }
    // The keys of the global shortcut it shows (globalShortcutKeys), "Super" and "E" at first.
    void setShortcutKeys(const QStringList& keys);
    // The capsule's outline, as painted.
    QPainterPath capsule() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ColorScheme m_scheme;
    ShortcutCaps* m_caps;
    MouseDownActionOverlay* m_overlay;
};

} // namespace lectoria
