/*
 * Turns an error object into the one sentence shown to the user. userFacingErrorMessage finds the
 * concrete type by a chain of dynamic casts and hands it to the helper for that type, which picks
 * a text by case, status or code. Failures in the file domain are recognised by domain, and only
 * after the typed checks. What has no fixed text falls back to the error's own description, mostly
 * by way of cleanedErrorDescription, which replaces blank or meaningless wording.
 */
#include "app/UserFacingErrorMessage.h"

#include "base/AppError.h"
#include "base/FileError.h"
#include "base/URLError.h"
#include "capturetypes/CaptureError.h"
#include "documents/text/DocumentCaptureError.h"
#include "speech/SpeechPlaybackError.h"
#include "speech/SpeechServiceError.h"

namespace lectoria {

namespace {

// Must not be empty: it is what cleanedErrorDescription returns when nothing usable is left.
const QString genericText = QStringLiteral("Something went wrong. Please try again.");

QString captureErrorMessage(const CaptureError& error)
{
    switch (error.errorCase()) {
    case CaptureError::Case::emptyText:
        return QStringLiteral("There is no readable text to read.");
    case CaptureError::Case::clipboardUnavailable:
        return QStringLiteral("The clipboard does not contain readable text.");
    case CaptureError::Case::accessibilityPermissionRequired:
        return QStringLiteral("To read selected text, turn on assistive technologies in Lectoria’s Settings › Read "
                              "from any app › Accessibility.");
    case CaptureError::Case::selectedTextUnavailable:
        return QStringLiteral("No selected text was available. Select text in another app, then try again.");
    }
    // A case with no branch above ends here; leaving out a default lets compilers warn when an
    // enumerator is not handled.
    return cleanedErrorDescription(error.localizedDescription());
}

QString documentCaptureErrorMessage(const DocumentCaptureError& error)
{
    switch (error.errorCase()) {
    case DocumentCaptureError::Case::unsupportedFileType:
        // The text supplies the dot, so the extension is expected without one: "pages" gives
        // "Lectoria cannot read .pages files yet."
        return QStringLiteral("Lectoria cannot read .") + error.extension() + QStringLiteral(" files yet.");
    case DocumentCaptureError::Case::unsupportedTextEncoding:
        return QStringLiteral("Lectoria could not read this document’s text encoding.");
    case DocumentCaptureError::Case::unreadableDocument:
        return QStringLiteral("Lectoria couldn’t open this document. It may be damaged or password-protected.");
    }
    return cleanedErrorDescription(error.localizedDescription());
}

// What the platform would give as the error's localized description: its own sentence when it has one.
QString ownDescription(const AppError& error)
{
    // A description that is present wins even when it is blank; cleaning then turns it into the
    // generic text instead of trying the localized description.
    return error.userFacingDescription().value_or(error.localizedDescription());
}

} // namespace

QString cleanedErrorDescription(const QString& text)
{
    // Trimming comes first, so the bare sentence is also caught with spaces or a line break around
    // it. Only an exact match is replaced: a longer text that merely begins with that sentence is
    // kept.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QStringLiteral("The operation couldn’t be completed.")
        || trimmed == QStringLiteral("The operation couldn't be completed."))
        return genericText;
    return trimmed;
}

QString speechServiceErrorMessage(const SpeechServiceError& error)
{
    // Server failures are settled by status alone and always return inside this block, so a
    // description carried by such an error is never shown.
    if (error.errorCase() == SpeechServiceError::Case::server) {
        const int status = error.statusCode();
        if (status == 408)
            return QStringLiteral("The audio request timed out. Please try again.");
        if (status == 413)
            return QStringLiteral("This text section is too large to generate audio.");
        if (status == 429)
            return QStringLiteral("Lectoria is receiving too many requests. Please wait a moment and try again.");
        // The specific statuses are tested before this range. For example, 503 gives the
        // "temporarily unavailable" text, while 404 passes every test and gets the general one
        // below.
        if (status >= 500 && status <= 599)
            return QStringLiteral("Lectoria’s audio service is temporarily unavailable. Please try again.");
        // The server's own message is not for the user.
        return QStringLiteral("Something went wrong on our end. Please try again.");
    }
    if (const std::optional<QString>& own = error.userFacingDescription())
        return *own;
    return cleanedErrorDescription(error.localizedDescription());
}

QString networkErrorMessage(const URLError& error)
{
    switch (error.code()) {
    case URLError::notConnectedToInternet:
    case URLError::networkConnectionLost:
        return QStringLiteral("Lectoria cannot connect to the internet.");
    case URLError::timedOut:
        return QStringLiteral("The network request timed out. Please try again.");
    case URLError::cannotFindHost:
    case URLError::cannotConnectToHost:
    case URLError::dnsLookupFailed:
        return QStringLiteral("Lectoria cannot reach the audio service.");
    case URLError::secureConnectionFailed:
    case URLError::serverCertificateUntrusted:
        return QStringLiteral("Lectoria could not establish a secure connection.");
    case URLError::cancelled:
        return QStringLiteral("The request was cancelled.");
    // Codes without a fixed sentence show the localized description, cleaned.
    default:
        return cleanedErrorDescription(error.localizedDescription());
    }
}

// Takes the base type because the code alone decides. The caller must have established that the
// error belongs to the file domain, since the same number can mean something else in another
// domain.
QString fileErrorMessage(const AppError& error)
{
    switch (error.code()) {
    case FileError::readNoPermission:
    case FileError::writeNoPermission:
        return QStringLiteral("Lectoria does not have permission to access this file.");
    case FileError::readNoSuchFile:
        return QStringLiteral("Lectoria could not find the requested file.");
    case FileError::writeOutOfSpace:
        return QStringLiteral("There is not enough disk space for Lectoria to save data.");
    default:
        return cleanedErrorDescription(ownDescription(error));
    }
}

QString userFacingErrorMessage(const AppError& error)
{
    // A pointer cast yields null on a mismatch, so each test simply falls through to the next. A
    // type handled here never reaches the domain check further down.
    if (const auto* capture = dynamic_cast<const CaptureError*>(&error))
        return captureErrorMessage(*capture);
    if (const auto* document = dynamic_cast<const DocumentCaptureError*>(&error))
        return documentCaptureErrorMessage(*document);
    if (const auto* speech = dynamic_cast<const SpeechServiceError*>(&error))
        return speechServiceErrorMessage(*speech);
    // All playback errors share one text, so the pointer is only tested and not kept.
    if (dynamic_cast<const SpeechPlaybackError*>(&error))
        return QStringLiteral("Audio playback stopped unexpectedly. Please try again.");
    if (const auto* network = dynamic_cast<const URLError*>(&error))
        return networkErrorMessage(*network);
    if (dynamic_cast<const DecodingError*>(&error))
        return QStringLiteral("Lectoria could not read saved app data.");
    // File failures are told by their code whichever type carries them, as the platform's file domain is.
    if (error.domain() == FileError::domainName)
        return fileErrorMessage(error);
    // Reached by errors that match no type above and lie outside the file domain.
    return cleanedErrorDescription(ownDescription(error));
}

} // namespace lectoria
