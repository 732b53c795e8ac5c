#pragma once

#include "capturetypes/TextCaptureRequest.h"
#include "platform/x11/RunningApplication.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QSettings;

namespace lectoria {

class AccessibilityTrust;
class WorkspaceMonitor;

// The user-defaults key that records that the user was asked once, on a capture, whether to turn
// the desktop's assistive technologies on.
inline const QString hasRequestedAccessibilityPermissionKey
    = QStringLiteral("hasRequestedAccessibilityPermissionOnLaunch");

// The selection of `application` (else of the workspace's frontmost application other than this one)
// as a request of source `selectedText`, its title the application's name and its text trimmed of
// white space and line breaks. Throws CaptureError: `accessibilityPermissionRequired` when the
// session's accessibility is off; `selectedTextUnavailable` without an application, without a name,
// or without a selection that is not blank. The selection is read off the GUI thread.
QCoro::Task<TextCaptureRequest> captureSelectedText(
    std::optional<RunningApplication> application, WorkspaceMonitor* workspace);

// Asks the user through `trust` whether to turn the desktop's assistive technologies on, the first
// time only: the user-defaults flag is written first, so a declined or failed request is not
// repeated. Returns at once; the answer comes later. `userDefaults` null: the application's own.
void requestAccessibilityOnce(AccessibilityTrust* trust, QSettings* userDefaults = nullptr);

} // namespace lectoria
