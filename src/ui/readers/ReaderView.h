#pragma once

#include "app/ReaderFindRequest.h"
#include "speech/OffsetRange.h"
#include "speech/SpeechDocument.h"
#include "ui/readers/ReaderStyle.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria {

// What the text reader is to show, rebuilt by its owner on every change and handed to
// ReaderController::update, which compares it with what is shown before touching anything.
struct ReaderView {
    std::shared_ptr<const SpeechDocument> document; // its itemID, text and length are used
    qint64 initialOffset = 0; // where a newly shown document opens
    std::optional<OffsetRange> spokenRange;
    bool isPlaying = false;
    bool followsPlayback = true;
    ReaderStyle style;
    qint64 jumpRequest = 0; // a change asks to scroll to the spoken word now
    bool isSearchable = false;
    std::optional<ReaderFindRequest> findRequest;

    // Called on the GUI thread after the call that caused them, never from inside it.
    std::function<void(QUuid)> onFindRequestHandled;
    std::function<void(qint64)> onStartFromHere;
    std::function<void(bool)> onSpokenWordVisibilityChange;
    std::function<void(bool)> onTextBelowChange;
};

} // namespace lectoria
