/*
 * Gathers a capture request in a coroutine that checks accessibility, settles on an application
 * and reads its selection, throwing at the first step that yields nothing. A separate function
 * asks for accessibility once, with a stored flag as its memory.
 */
#include "capture/SelectedTextCapture.h"

#include "base/async/Coroutines.h"
#include "capture/SelectionReader.h"
#include "capturetypes/CaptureError.h"
#include "capturetypes/CapturedTextNormalization.h"
#include "platform/a11y/AccessibilityStatus.h"
#include "platform/a11y/AccessibilityTrust.h"
#include "platform/x11/WorkspaceMonitor.h"

#include <QDateTime>
#include <QPointer>
#include <QSettings>

#include <memory>

namespace lectoria {

QCoro::Task<TextCaptureRequest> captureSelectedText(
    std::optional<RunningApplication> application, WorkspaceMonitor* workspace)
{
    // The monitor may be destroyed while the coroutine is suspended; the guarded pointer then
    // turns null and is tested after the wait.
    const QPointer<WorkspaceMonitor> monitor(workspace);
    // Checked first, so that with accessibility off the caller gets this error even when there is
    // no application either.
    if (!co_await AccessibilityStatus::isTrusted())
        throw CaptureError(CaptureError::Case::accessibilityPermissionRequired);
    if (!application && monitor)
        application = monitor->frontmostExternalApplication();
    if (!application)
        throw CaptureError(CaptureError::Case::selectedTextUnavailable);
    // A missing name counts as an empty one. Testing it before the read spares a selection read
    // whose request would have no title.
    const QString name
        = capturedtext::trimmedWhiteSpaceAndLineBreaks(application->localizedName.value_or(QString())).toString();
    if (name.isEmpty())
        throw CaptureError(CaptureError::Case::selectedTextUnavailable);

    const std::optional<QString> selection
        = co_await SelectionReader::shared().readSelectedTextFromProcess(application->processIdentifier);
    // No selection and a blank one both end as an empty string and share one error.
    const QString text = selection ? capturedtext::trimmedWhiteSpaceAndLineBreaks(*selection).toString() : QString();
    if (text.isEmpty())
        throw CaptureError(CaptureError::Case::selectedTextUnavailable);

    TextCaptureRequest request;
    request.source = TextCaptureRequest::Source::selectedText;
    request.title = name;
    request.text = text;
    request.createdAt = QDateTime::currentDateTimeUtc();
    request.sourceAppBundleID = application->bundleIdentifier;
    co_return request;
}

void requestAccessibilityOnce(AccessibilityTrust* trust, QSettings* userDefaults)
{
    // Lives at function scope because userDefaults points into it until the end.
    std::unique_ptr<QSettings> own;
    if (!userDefaults) {
        own = std::make_unique<QSettings>(
            QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lectoria"), QStringLiteral("Lectoria"));
        userDefaults = own.get();
    }
    if (userDefaults->value(hasRequestedAccessibilityPermissionKey, false).toBool())
        return;
    userDefaults->setValue(hasRequestedAccessibilityPermissionKey, true);
    // Puts the flag in the file before the request starts, so quitting while the question is open
    // does not bring it back.
    userDefaults->sync();
    if (trust)
        detach(trust->requestTrust(), "requestAccessibilityOnce");
}

} // namespace lectoria
