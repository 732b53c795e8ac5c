/*
 * Reads the desktop session's kind from the environment and, from that, settles the arguments the
 * application object starts with. The checks take an environment as a parameter, so they can be
 * asked about one other than the process's own; isActive without a parameter keeps its first
 * answer. PlatformArguments combines these checks with a scan of the given arguments.
 */
#include "platform/WaylandSession.h"

#include <cstring>

namespace lectoria::WaylandSession {

namespace {

// Writable arrays, since argv holds char pointers, and static ones, so the pointers stay valid for
// the whole run.
char platformOption[] = "-platform";
char xcbPlatform[] = "xcb";

bool choosesPlatform(int argc, char** argv)
{
    // Starts at 1 because argv[0] is the program's name.
    for (int index = 1; index < argc; ++index) {
        // The lengths 10 and 11 include the "=", so "-platform=xcb" matches but "-platformtheme"
        // does not.
        if (std::strcmp(argv[index], "-platform") == 0 || std::strcmp(argv[index], "--platform") == 0
            || std::strncmp(argv[index], "-platform=", 10) == 0 || std::strncmp(argv[index], "--platform=", 11) == 0)
            return true;
    }
    return false;
}

} // namespace

bool isActive()
{
    static const bool active = isActive(QProcessEnvironment::systemEnvironment());
    return active;
}

bool isActive(const QProcessEnvironment& environment)
{
    // The session's own type wins: a nested compositor in an X11 session sets WAYLAND_DISPLAY too.
    // A compositor started from a text console leaves the type at "tty".
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (type.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return true;
    if (type.compare(QLatin1String("x11"), Qt::CaseInsensitive) == 0)
        return false;
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

bool isGnome(const QProcessEnvironment& environment)
{
    // The variable is a list: "ubuntu:GNOME" gives two names, and the second one matches.
    const QStringList desktops
        = environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")).split(u':', Qt::SkipEmptyParts);
    for (const QString& desktop : desktops) {
        if (desktop.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

PlatformArguments::PlatformArguments(int argc, char** argv, const QProcessEnvironment& environment)
    : m_argc(argc)
    , m_argv(argv, argv + argc)
{
    m_choseXWayland = isActive(environment) && !environment.value(QStringLiteral("DISPLAY")).isEmpty()
        && environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() && !choosesPlatform(argc, argv);
    if (m_choseXWayland) {
        m_argv.push_back(platformOption);
        m_argv.push_back(xcbPlatform);
        // With the program name alone, argc goes from 1 to 3 and the vector ends with four
        // entries, the null pointer included.
        m_argc += 2;
    }
    // argv[argc] is a null pointer, as for main.
    m_argv.push_back(nullptr);
}

} // namespace lectoria::WaylandSession
