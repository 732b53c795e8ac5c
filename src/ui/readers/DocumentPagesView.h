#pragma once

#include "library/ReadingContent.h"
#include "speech/OffsetRange.h"

#include <QColor>

#include <functional>
#include <optional>

namespace lectoria {

// What the paged reader is to show, rebuilt by its owner on every change and handed to
// DocumentPagesController::update, which compares it with what is shown before touching anything.
struct DocumentPagesView {
    ReadingContent::PagesSource source; // a new `id` is a new document
    qint64 initialOffset = 0; // where a newly shown document opens
    std::optional<OffsetRange> spokenRange;
    bool isPlaying = false;
    bool followsPlayback = true;
    QColor highlightColor = Qt::transparent;
    QColor backgroundColor; // around and between the sheets
    qint64 jumpRequest = 0; // a change asks to scroll to the spoken word now
    // Called on the GUI thread; the visibility report comes after the call that caused it.
    std::function<void(qint64)> onStartFromHere;
    std::function<void(bool)> onSpokenWordVisibilityChange;
    double bottomInset = 0; // room below the last sheet, in points
};

} // namespace lectoria
