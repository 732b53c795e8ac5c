#include "capture/PseudoTerminalHolders.h"

#include <QByteArray>
#include <QList>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace lectoria {

namespace {

bool isNumber(const char* name)
{
    if (!*name)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    return true;
}

// The master side as the links under /proc/<pid>/fd name it; the second where devpts is mounted with
// its own multiplexer (containers).
bool isMasterPath(const QByteArray& target)
{
    return target == "/dev/ptmx" || target == "/dev/pts/ptmx";
}

enum class Holding { yes, no, unknown };

Holding holdsMasterItself(const QByteArray& procRoot, qint64 pid)
{
    const QByteArray fdFolder = procRoot + '/' + QByteArray::number(pid) + "/fd";
    DIR* folder = ::opendir(fdFolder.constData());
    if (!folder)
        return Holding::unknown;
    Holding holding = Holding::no;
    char target[64];
    while (const dirent* entry = ::readdir(folder)) {
        if (!isNumber(entry->d_name))
            continue;
        const QByteArray link = fdFolder + '/' + entry->d_name;
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        // A file closed meanwhile, or a link too long to be the multiplexer.
        if (length <= 0 || length >= qsizetype(sizeof target))
            continue;
        if (isMasterPath(QByteArray(target, length))) {
            holding = Holding::yes;
            break;
        }
    }
    ::closedir(folder);
    return holding;
}

// The parent process named in /proc/<pid>/stat: the field after the state, which follows the
// command name's closing parenthesis (the name may hold any character).
std::optional<qint64> parentOf(const QByteArray& procRoot, const char* pid)
{
    const QByteArray path = procRoot + '/' + pid + "/stat";
    const int file = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    char buffer[512];
    const ssize_t length = ::read(file, buffer, sizeof buffer - 1);
    ::close(file);
    if (length <= 0)
        return std::nullopt;
    const QByteArray stat(buffer, length);
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(nameEnd + 2).split(' ');
    if (fields.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 parent = fields.at(1).toLongLong(&ok);
    return ok ? std::optional<qint64>(parent) : std::nullopt;
}

// Every process's children, from one pass over the process table; nothing when the table is larger
// than a search looks at (a helper past the limit may be the terminal).
std::optional<std::multimap<qint64, qint64>> childrenByParent(const QByteArray& procRoot, int processLimit)
{
    std::multimap<qint64, qint64> children;
    DIR* folder = ::opendir(procRoot.constData());
    if (!folder)
        return children;
    int seen = 0;
    bool complete = true;
    while (const dirent* entry = ::readdir(folder)) {
        if (!isNumber(entry->d_name))
            continue;
        if (++seen > processLimit) {
            complete = false;
            break;
        }
        if (const std::optional<qint64> parent = parentOf(procRoot, entry->d_name))
            children.emplace(*parent, QByteArray(entry->d_name).toLongLong());
    }
    ::closedir(folder);
    if (!complete)
        return std::nullopt;
    return children;
}

} // namespace

std::optional<bool> PseudoTerminalHolders::holdsMaster(qint64 pid, const QString& procRoot, int processLimit)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray root = procRoot.toLocal8Bit();
    switch (holdsMasterItself(root, pid)) {
    case Holding::yes:
        return true;
    case Holding::unknown:
        return std::nullopt;
    case Holding::no:
        break;
    }
    // Terminals that run their terminals in a helper process, as some editors do.
    const std::optional<std::multimap<qint64, qint64>> children = childrenByParent(root, processLimit);
    if (!children)
        return std::nullopt;
    std::vector<qint64> pending { pid };
    int looked = 0;
    while (!pending.empty()) {
        if (looked >= processLimit)
            return std::nullopt;
        const qint64 parent = pending.back();
        pending.pop_back();
        const auto [first, last] = children->equal_range(parent);
        for (auto child = first; child != last; ++child) {
            ++looked;
            // A helper whose files are closed to us (a sandboxed one) counts as holding none:
            // terminals run their own helpers as the user.
            if (holdsMasterItself(root, child->second) == Holding::yes)
                return true;
            pending.push_back(child->second);
        }
    }
    return false;
}

} // namespace lectoria
