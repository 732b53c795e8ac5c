#pragma once

#include <QString>

#include <optional>

namespace lectoria {

// Whether a process runs terminals: it, or a process it started, holds the master side of a
// pseudo-terminal (an open /dev/ptmx). Ctrl+C typed into such a process may reach a terminal, where
// it interrupts the job running there instead of copying. Read from /proc; Linux only.
class PseudoTerminalHolders {
public:
    // How many processes a search looks at, at most: the whole table of a busy desktop.
    static constexpr int maxProcesses = 8192;

    // True when `pid` or one of its descendants holds a pseudo-terminal master; false when none
    // does; nothing when it cannot be known (the process is gone, its open files are not ours to
    // read, or the table holds more processes than the limit), which callers treat as a terminal.
    // Descendants whose open files are closed to us count as holding none. `procRoot` and
    // `processLimit`: the proc file system and the limit, for tests.
    static std::optional<bool> holdsMaster(
        qint64 pid, const QString& procRoot = QStringLiteral("/proc"), int processLimit = maxProcesses);
};

} // namespace lectoria
