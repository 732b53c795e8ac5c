#pragma once

#include "library/ReadingContent.h"
#include "speech/OffsetRange.h"

#include <QColor>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// What the PDF reader is to show, rebuilt by its owner on every change and handed to
// PDFReaderController::update, which compares it with what is shown before touching anything.
struct PDFReaderView {
    // Shared, so that an update copies no map; the owner makes a new one for each new source id.
    std::shared_ptr<const ReadingContent::PDFSource> source;
    qint64 initialOffset = 0; // where a newly opened file opens
    std::optional<OffsetRange> spokenRange;
    bool isPlaying = false;
    bool followsPlayback = true;
    QColor highlightColor;
    QColor backgroundColor;
    qint64 jumpRequest = 0; // a change asks to scroll to the spoken word now
    double bottomInset = 0;

    // Called on the GUI thread after the call that caused them, never from inside it.
    std::function<void(qint64)> onStartFromHere;
    std::function<void(bool)> onSpokenWordVisibilityChange;
};

} // namespace lectoria
