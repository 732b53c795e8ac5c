#pragma once

#include "capturetypes/TextCaptureRequest.h"
#include "platform/x11/RunningApplication.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QSettings;

namespace lectoria {

class WorkspaceMonitor;

// The user-defaults key that records that accessibility was turned on once for a capture.
inline const QString hasRequestedAccessibilityPermissionKey
    = QStringLiteral("hasRequestedAccessibilityPermissionOnLaunch");

// The selection of `application` (else of the workspace's frontmost application other than this one)
// as a request of source `selectedText`, its title the application's name and its text trimmed of
// white space and line breaks. Throws CaptureError: `accessibilityPermissionRequired` when the
// session's accessibility is off; `selectedTextUnavailable` without an application, without a name,
// or without a selection that is not blank. The selection is read off the GUI thread.
QCoro::Task<TextCaptureRequest> captureSelectedText(
    std::optional<RunningApplication> application, WorkspaceMonitor* workspace);

// Turns the session's accessibility on, the first time only: the user-defaults flag is written first,
// so a failed or refused request is not repeated. `userDefaults` null: the application's own.
void requestAccessibilityOnce(QSettings* userDefaults = nullptr);

} // namespace lectoria
