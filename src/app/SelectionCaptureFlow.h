#pragma once

#include "app/CaptureInProgressGuard.h"
#include "capturetypes/TextCaptureRequest.h"
#include "library/LibraryItem.h"
#include "platform/x11/RunningApplication.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace lectoria {

class AppState;
class WindowManager;

// Reads the selection of `application` (else of the frontmost application other than this one) and
// opens it as a new reading: the mini player then appears as the settings ask, a failure is shown
// (and beeped, but for missing accessibility, where the first time the user is asked whether to turn
// the desktop's assistive technologies on). Returns
// at once: the work starts after the caller's turn of the event loop and runs on the GUI thread, the
// selection is read off it. Last, on every road: the capture's flag is cleared (through `capture`),
// then `completion` runs.
void readSelectionAndPlay(std::optional<RunningApplication> application, AppState& appState,
    WindowManager& windowManager, CaptureInProgressGuard capture, std::function<void()> completion = {});

// What the hot key, the tray menu's item and the mini player's Read button do: nothing (false) while a
// capture runs; otherwise sets the capture flag and reads the selection of the application the user
// worked in last (the active-application tracker's).
bool startSelectionCapture(AppState& appState, WindowManager& windowManager, std::function<void()> completion = {});

// Opens text handed over by the desktop's Services entry as a new reading: the mini player as the
// settings ask, or a beep when the library refused it (the failure is shown by `readCapture`). The
// reading kept, or none.
QCoro::Task<std::optional<LibraryItem>> readServiceRequest(
    TextCaptureRequest request, AppState& appState, WindowManager& windowManager);

} // namespace lectoria
