#pragma once

#include <QString>

namespace lectoria {

class AppError;
class FileError;
class SpeechServiceError;
class URLError;

// The one sentence the user sees for a failure (the error strip, the mini player's badge); never empty.
// Capture, document, speech, playback, network and decoding failures have fixed texts; file failures
// are told by their code; any other error shows its own description, cleaned.
QString userFacingErrorMessage(const AppError& error);

// Trimmed; an empty text or the platform's bare "The operation couldn’t be completed." (either
// apostrophe) becomes "Something went wrong. Please try again."
QString cleanedErrorDescription(const QString& text);

QString speechServiceErrorMessage(const SpeechServiceError& error);
QString networkErrorMessage(const URLError& error);
QString fileErrorMessage(const AppError& error);

} // namespace lectoria
