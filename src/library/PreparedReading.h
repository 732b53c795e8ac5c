#pragma once

#include "capturetypes/CapturedTextNormalization.h"
#include "capturetypes/TextCaptureRequest.h"
#include "speech/TextMeasurements.h"

#include <QString>
#include <QStringView>

namespace lectoria {

// A captured text made ready for the library: cleaned, titled and measured. Pure; any thread.
struct PreparedReading {
    QString text;
    QString title;
    TextMeasurements measurements;

    // Throws CaptureError emptyText when nothing readable is left after the clean-up.
    PreparedReading(const TextCaptureRequest& request, const HyphenDecisions& hyphenDecisions);

    // The request's own title trimmed, when something is left of it; else the first line of the
    // cleaned text: its first eight pieces between spaces (U+0020 only), cut to 64 characters and "…".
    static QString makeTitle(const TextCaptureRequest& request, QStringView cleanedText);
};

} // namespace lectoria
