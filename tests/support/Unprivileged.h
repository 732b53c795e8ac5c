#pragma once

#include <QtGlobal>

#include <unistd.h>

namespace lectoria::test {

// Root ignores permissions: while this lives, a test run as root acts as an unprivileged user
// (uid 65534) for everything its process does, every thread included; other users change nothing.
class Unprivileged {
public:
    Unprivileged()
        : m_dropped(::geteuid() == 0 && ::seteuid(65534) == 0)
    {
    }
    ~Unprivileged()
    {
        if (m_dropped && ::seteuid(0) != 0)
            qFatal("could not regain the user id");
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool m_dropped;
};

} // namespace lectoria::test
