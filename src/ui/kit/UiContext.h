#pragma once

namespace lectoria {

class AccountManager;
class AppIcons;
class AppState;
class AppUpdateManager;
class GlobalSelectionHotKeyController;
class Preferences;
class URLOpener;
class WindowManager;
class WindowOpener;

// What a view receives: the long-lived objects, owned elsewhere and alive for the whole process,
// and the seams to the desktop that tests replace with recording fakes. Views copy it and own
// nothing it points to. A pointer a view does not need may be null.
struct UiContext {
    AppState* appState = nullptr;
    WindowManager* windowManager = nullptr;
    AccountManager* account = nullptr;
    AppUpdateManager* updates = nullptr;
    GlobalSelectionHotKeyController* hotKey = nullptr;
    Preferences* preferences = nullptr;
    AppIcons* appIcons = nullptr;
    URLOpener* urlOpener = nullptr;
    WindowOpener* windowOpener = nullptr;
};

} // namespace lectoria
