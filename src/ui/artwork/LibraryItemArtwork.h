#pragma once

#include "base/AppIcon.h"
#include "library/LibraryItem.h"
#include "ui/artwork/ArtworkEnvironment.h"
#include "ui/kit/FileTypeIcon.h"

#include <QIcon>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace lectoria {

class DocumentThumbnail;

// The small picture of a library item: for a reading made from a file, the thumbnail of the
// library's copy (with the file type's badge, else the kind icon, until it arrives); for text, the
// icon of the application it came from, else the icon of its kind in a square box.
class LibraryItemArtwork : public QWidget {
    Q_OBJECT
public:
    // All sizes in points.
    struct Metrics {
        QSizeF page; // a file item's thumbnail or placeholder
        double fileTypeIcon = 0; // the file type's badge in the placeholder
        double appIcon = 0; // the source application's icon
        double kindBox = 0; // the square holding the kind icon
        double kindIcon = 0;

        bool operator==(const Metrics&) const = default;

        static Metrics libraryRow();
        static Metrics playerCard();
    };

    // What an item shows.
    struct Decision {
        enum class Kind { documentThumbnail, applicationIcon, kindBox };
        Kind kind = Kind::kindBox;
        std::optional<QUrl> fileURL; // the thumbnail's file (none: no library storage)
        std::optional<FileTypeIcon> placeholder; // the thumbnail's badge; none shows the kind box
        std::optional<QIcon> applicationIcon;
        AppIcon kindIcon = AppIcon::documents;
    };
    static Decision decide(const LibraryItem& item, const ArtworkEnvironment& environment);

    LibraryItemArtwork(
        ArtworkEnvironment environment, const LibraryItem& item, Metrics metrics, QWidget* parent = nullptr);

    const LibraryItem& item() const { return m_item; }
    void setItem(const LibraryItem& item);
    const Decision& decision() const { return m_decision; }
    // The thumbnail view while the item is a file item.
    DocumentThumbnail* thumbnail() const { return m_thumbnail; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    QWidget* makeKindBox(QWidget* parent) const;
    QWidget* makePlaceholder() const;

    ArtworkEnvironment m_environment;
    LibraryItem m_item;
    Metrics m_metrics;
    Decision m_decision;
    DocumentThumbnail* m_thumbnail = nullptr;
    QWidget* m_kindBox = nullptr;
};

} // namespace lectoria
