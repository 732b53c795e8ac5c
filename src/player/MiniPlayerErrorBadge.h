#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/PlainButton.h"

#include <functional>

namespace lectoria {

class InstantErrorPopoverAnchor;

// The mini player's error badge: a red warning sign in a 44-point circle of red at 0.18. Hovering
// shows the message in a bubble above it at once; a left press (the first one into the inactive
// panel too) closes the bubble and dismisses the message. For accessibility it is one button
// "Error" whose value is the message and whose press dismisses it. It has no tooltip: the bubble
// takes its place.
class MiniPlayerErrorBadge : public PlainButton {
    Q_OBJECT
public:
    static constexpr int side = 44;

    MiniPlayerErrorBadge(std::function<void()> dismiss, ColorScheme scheme, QWidget* parent = nullptr);

    QString message() const;
    void setMessage(const QString& message);
    InstantErrorPopoverAnchor* anchor() const { return m_anchor; }
    // The red of the sign and the circle in `scheme`.
    static QColor red(ColorScheme scheme);

protected:
    void paintContent(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ColorScheme m_scheme;
    InstantErrorPopoverAnchor* m_anchor;
};

} // namespace lectoria
