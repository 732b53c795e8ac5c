/*
 * Takes text from another application, or text handed in directly, and opens it as a new reading.
 * startSelectionCapture claims the capture guard, and readSelectionAndPlay queues the coroutine
 * chain that reads the selection, reports a failure or opens the reading, then releases the guard
 * and calls back. readServiceRequest joins the same chain at its last step, without a guard. The
 * coroutines hold the state and the window manager through QPointer and check them again after an
 * await, because either can be destroyed while they are suspended.
 */
#include "app/SelectionCaptureFlow.h"

#include "app/AppState.h"
#include "app/SystemSound.h"
#include "app/WindowManager.h"
#include "base/async/Coroutines.h"
#include "capture/SelectedTextCapture.h"
#include "capturetypes/CaptureError.h"

#include <QPointer>

#include <memory>

namespace lectoria {

namespace {

void beep(AppState& appState)
{
    if (SystemSound* sound = appState.systemSound())
        sound->beep();
}

// The failure must hold an exception, as rethrowing a null exception_ptr is undefined. Rethrowing
// is the way to get back the concrete type behind the pointer.
bool isPermissionError(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const CaptureError& error) {
        return error.errorCase() == CaptureError::Case::accessibilityPermissionRequired;
    } catch (...) {
        return false;
    }
}

// A new reading, then the mini player; a beep when the library refused it (which shows why).
QCoro::Task<std::optional<LibraryItem>> openAsReading(
    TextCaptureRequest request, QPointer<AppState> appState, QPointer<WindowManager> windowManager)
{
    if (!appState)
        co_return std::nullopt;
    const std::optional<LibraryItem> item = co_await appState->readCapture(std::move(request));
    // The application state can go away during the await, so it is checked again before the beep.
    if (!appState)
        co_return std::nullopt;
    if (!item)
        beep(*appState);
    else if (windowManager)
        windowManager->showMiniPlayerAfterCapture();
    co_return item;
}

QCoro::Task<void> openSelection(
    std::optional<RunningApplication> application, QPointer<AppState> appState, QPointer<WindowManager> windowManager)
{
    WorkspaceMonitor* workspace = windowManager ? windowManager->workspace() : nullptr;
    std::optional<TextCaptureRequest> request;
    std::exception_ptr failure;
    try {
        request = co_await captureSelectedText(std::move(application), workspace);
    } catch (...) {
        failure = std::current_exception();
    }
    // One check after the try block covers success and failure alike, since both resume after a
    // wait.
    if (!appState)
        co_return;
    if (failure) {
        appState->reportError(failure);
        if (isPermissionError(failure)) {
            // This road is silent: the permission question and the mini player take the place of
            // the beep.
            requestAccessibilityOnce(appState->accessibilityTrust());
            if (windowManager)
                windowManager->showMiniPlayerAfterCapture();
        } else {
            beep(*appState);
        }
        co_return;
    }
    co_await openAsReading(std::move(*request), appState, windowManager);
}

QCoro::Task<void> runSelectionCapture(std::optional<RunningApplication> application, QPointer<AppState> appState,
    QPointer<WindowManager> windowManager, CaptureInProgressGuard capture, std::function<void()> completion)
{
    try {
        co_await openSelection(std::move(application), appState, windowManager);
    } catch (...) {
        // Nothing may keep the flag set or the caller waiting.
    }
    // The flag is cleared before the completion runs, so a completion that starts another capture
    // is not refused because of this one.
    capture.end();
    if (completion)
        completion();
}

} // namespace

void readSelectionAndPlay(std::optional<RunningApplication> application, AppState& appState,
    WindowManager& windowManager, CaptureInProgressGuard capture, std::function<void()> completion)
{
    struct Pending {
        std::optional<RunningApplication> application;
        CaptureInProgressGuard capture;
        std::function<void()> completion;
    };
    // Copies of the queued functor share this one block, so the guard exists once however often
    // the functor is copied.
    auto pending
        = std::make_shared<Pending>(Pending { std::move(application), std::move(capture), std::move(completion) });
    // Started after the caller's turn, so its completion never runs before this returns. Dropped
    // unrun, the guard still clears the flag.
    QMetaObject::invokeMethod(
        &appState,
        [pending, appState = QPointer<AppState>(&appState), windowManager = QPointer<WindowManager>(&windowManager)] {
            detach(runSelectionCapture(std::move(pending->application), appState, windowManager,
                       std::move(pending->capture), std::move(pending->completion)),
                appState.data());
        },
        Qt::QueuedConnection);
}

bool startSelectionCapture(AppState& appState, WindowManager& windowManager, std::function<void()> completion)
{
    // The guard is claimed before anything is queued, so a second press is refused even when the
    // first one's work has not started. On refusal the completion is dropped without being called.
    std::optional<CaptureInProgressGuard> capture = CaptureInProgressGuard::begin();
    if (!capture)
        return false;
    readSelectionAndPlay(windowManager.activeApplicationTracker().lastExternalApplication(), appState, windowManager,
        std::move(*capture), std::move(completion));
    return true;
}

QCoro::Task<std::optional<LibraryItem>> readServiceRequest(
    TextCaptureRequest request, AppState& appState, WindowManager& windowManager)
{
    // The references become QPointers before the first suspension and are not used after it.
    co_return co_await openAsReading(
        std::move(request), QPointer<AppState>(&appState), QPointer<WindowManager>(&windowManager));
}

} // namespace lectoria
