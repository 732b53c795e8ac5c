#pragma once

#include <QString>
#include <QStringList>

// The application's per-user folders: `LectoriaMac` inside the data home (library, settings,
// diagnostics) and `LectoriaMac/SpeechAudio` inside the cache home (audio cache). Stateless; any thread.
namespace lectoria::AppDirectories {

inline constexpr char folderName[] = "LectoriaMac";

// <data home>/LectoriaMac, created with any missing parent. Throws FileError.
QString applicationSupportDirectory();
// <cache home>/LectoriaMac/SpeechAudio, created with any missing parent, private to the user: it holds
// what the user listens to. Throws FileError.
QString speechAudioCacheDirectory();
// The two folders of the old cache layout, <cache home>/LectoriaMac/AudioCache and
// <data home>/LectoriaMac/AudioCache, in that order; not created. Throws FileError.
QStringList legacyAudioCacheDirectories();
// Creates the folder and every missing parent; an existing folder is success. Returns the path.
QString ensureDirectory(const QString& path);
// The same, and the folder itself (not its parents) is then private to the user (0700), whether it
// was made now or earlier. Throws FileError.
QString ensurePrivateDirectory(const QString& path);

// The user's data home ($XDG_DATA_HOME, else ~/.local/share) and cache home ($XDG_CACHE_HOME, else ~/.cache).
QString dataHome();
QString cacheHome();

} // namespace lectoria::AppDirectories
