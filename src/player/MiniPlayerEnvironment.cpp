/*
 * Binds the capture flow to the coordinator and the window manager by reference, so both must
 * outlive the returned function; the application and the guard are moved through on each call.
 */
#include "player/MiniPlayerEnvironment.h"

#include "app/SelectionCaptureFlow.h"

namespace lectoria {

MiniPlayerEnvironment::ReadSelection MiniPlayerEnvironment::selectionCaptureFlow(
    AppState& appState, WindowManager& windowManager)
{
    return [&appState, &windowManager](std::optional<RunningApplication> application, CaptureInProgressGuard capture) {
        readSelectionAndPlay(std::move(application), appState, windowManager, std::move(capture));
    };
}

} // namespace lectoria
