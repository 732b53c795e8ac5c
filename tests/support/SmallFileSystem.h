#pragma once

#include <QString>
#include <QTemporaryDir>

namespace lectoria::test {

// A file system of a few kilobytes that fills up, as a full disk does: a tmpfs of a fixed size
// mounted on a temporary folder. Mounting needs root (CI runs as root); `unavailableReason` says
// when it cannot be had. The mounts live in a mount namespace of the test process's own, so that
// nothing is left mounted when the test ends however it ends.
class SmallFileSystem {
public:
    // Moves the process into a mount namespace of its own. Call it from a namespace-scope
    // initializer of the test, before main() starts any thread: a thread that already runs would
    // stay behind in the machine's namespace, and its writes would miss the small file system.
    static bool enterOwnMountNamespace();
    // Empty when a small file system can be mounted.
    static QString unavailableReason();

    // Mounts `size` bytes (whole pages) on a new temporary folder.
    explicit SmallFileSystem(qint64 size);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Fills the file system with a file of its own until no more than `bytes` (rounded up to whole
    // pages) are free. False when it could not.
    bool fillLeaving(qint64 bytes);
    // Gives the space taken by `fillLeaving` back.
    void release();
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace lectoria::test
