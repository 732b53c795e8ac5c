#pragma once

#include "library/LibraryItem.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace lectoria {

class AppIcons;
class DocumentThumbnails;

// What an item's artwork needs: where the library keeps its copy of an item's file, other
// applications' icons and the thumbnail cache. `from` fills it from the application's coordinator.
struct ArtworkEnvironment {
    // The library's copy of the item's file; none when the library has no storage.
    std::function<std::optional<QUrl>(const LibraryItem& item)> fileURL;
    AppIcons* appIcons = nullptr;
    DocumentThumbnails* thumbnails = nullptr;

    // The coordinator's `library().fileURL(item)`, the given icons and the shared thumbnail cache.
    template <typename AppStateType> static ArtworkEnvironment from(AppStateType& appState, AppIcons& appIcons)
    {
        ArtworkEnvironment environment;
        environment.fileURL
            = [&appState](const LibraryItem& item) { return std::optional<QUrl>(appState.library().fileURL(item)); };
        environment.appIcons = &appIcons;
        environment.thumbnails = &sharedThumbnails();
        return environment;
    }

    // DocumentThumbnails::shared(), reachable without its header.
    static DocumentThumbnails& sharedThumbnails();
};

} // namespace lectoria
