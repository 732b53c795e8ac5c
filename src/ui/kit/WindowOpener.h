#pragma once

#include <QString>

namespace lectoria {

// Opens the application's windows by their ids ("main", "sign-in"), creating a window that does
// not exist (again), and brings the application forward. The application implements it; tests
// record the calls.
class WindowOpener {
public:
    virtual ~WindowOpener() = default;
    virtual void openWindow(const QString& id) = 0;
    // Raises and activates the application's window, taking focus from other applications.
    virtual void activateApplication() = 0;
};

} // namespace lectoria
