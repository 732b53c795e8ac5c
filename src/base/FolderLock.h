#pragma once

#include <QString>

// Temporary folders that a process holds while it uses them, so that a later run can tell what a
// crash left behind: the lock goes with the process.
namespace lectoria::FolderLock {

// Takes a folder's lock without waiting: the descriptor holding it (close it to release), or -1 when
// another holds it or the folder cannot be opened (a symbolic link is never followed).
int lock(const QString& path);

// Makes the folder `path` (private to the user) and takes its lock before the folder has that name:
// it is made under a hidden name, locked, then renamed, so that removeUnheld never finds it unlocked.
// The descriptor holding the lock, or -1 with errno set (EEXIST when the name is taken).
int createLocked(const QString& path);

// Removes the user's folders in the temporary folder whose names start with `prefix` and that no
// process holds: what runs that ended without removing them left behind, also half made by
// createLocked. Folders in use stay.
void removeUnheld(const QString& prefix);

} // namespace lectoria::FolderLock
