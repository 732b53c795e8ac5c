#pragma once

#include <QString>

namespace lectoria {

// A new folder in the temporary folder, private to the user and locked from the moment it has its
// name (FolderLock::createLocked), so that no tidy-up in this or another process removes it while it
// is in use. Removed with its contents, and its lock released, when this goes.
class LockedTemporaryFolder {
public:
    // `name`: the folder's name; a trailing "XXXXXX" is replaced by random letters and digits.
    explicit LockedTemporaryFolder(const QString& name);
    ~LockedTemporaryFolder();
    LockedTemporaryFolder(const LockedTemporaryFolder&) = delete;
    LockedTemporaryFolder& operator=(const LockedTemporaryFolder&) = delete;

    bool isValid() const { return m_lock >= 0; }
    // The errno value of a folder that could not be made.
    int error() const { return m_error; }
    QString path() const { return isValid() ? m_path : QString(); }
    QString filePath(const QString& name) const { return isValid() ? m_path + u'/' + name : QString(); }
    // Removes the folder, then releases its lock.
    void remove();

private:
    QString m_path;
    int m_lock = -1;
    int m_error = 0;
};

} // namespace lectoria
