#pragma once

#include "ui/kit/ColorScheme.h"
#include "ui/kit/Popover.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// The "Start from here" bubble under a clicked word, shown as a child overlay of the reader (it
// grabs nothing, so the reader keeps scrolling under it). It asks the reader where the word is and
// what is visible, so it moves with the word while the word stays wholly visible and closes
// otherwise. A click anywhere else closes it. Each reader keeps at most one.
class StartFromHerePopover : public QObject {
    Q_OBJECT
public:
    // The word's rectangle in the anchor's coordinates, none once it cannot be had.
    using WordRect = std::function<std::optional<QRectF>()>;
    // The visible part of the reader, in the same coordinates.
    using VisibleArea = std::function<QRectF()>;

    // Shows a popover under the word inside `anchor`; choosing the button closes it, then calls
    // `action`. Without a word rectangle nothing shows (the object is still made).
    static std::unique_ptr<StartFromHerePopover> show(QWidget* anchor, WordRect wordRect, VisibleArea visibleArea,
        std::function<void()> action, ColorScheme scheme = ColorScheme::light);
    ~StartFromHerePopover() override;

    bool isShown() const;
    // Follows the word while it is wholly visible; closes the popover otherwise.
    void reposition();
    void close();
    Popover* popover() const { return m_popover; }
    // The button, for tests and the gallery.
    QWidget* button() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StartFromHerePopover(WordRect wordRect, VisibleArea visibleArea);

    QPointer<Popover> m_popover;
    WordRect m_wordRect;
    VisibleArea m_visibleArea;
};

} // namespace lectoria
