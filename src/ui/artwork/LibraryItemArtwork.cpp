/*
 * Picks one of three looks for a library item and keeps the widget in step with it. decide() turns
 * the item and the environment into a plain Decision; sync(), run by the constructor and by
 * setItem(), compares it with the previous one and builds, reuses or deletes child widgets to
 * match. The application icon has no child and is drawn in paintEvent(). At most one of the
 * thumbnail and the kind box exists after a sync, and the fixed size follows whatever is shown.
 */
#include "ui/artwork/LibraryItemArtwork.h"

#include "base/PathExtension.h"
#include "ui/artwork/DocumentThumbnail.h"
#include "ui/artwork/DocumentThumbnails.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/FileTypeImage.h"
#include "ui/kit/IconImage.h"

#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace lectoria {

namespace {

int points(double value)
{
    // Halves round away from zero and negative sizes become 0: 14.5 gives 15, -3 gives 0.
    return std::max(0, static_cast<int>(std::lround(value)));
}

QSize squareOf(double side)
{
    return { points(side), points(side) };
}

} // namespace

LibraryItemArtwork::Metrics LibraryItemArtwork::Metrics::libraryRow()
{
    // The values are matched to the fields by position: page, file type badge, application icon,
    // kind box, kind icon. Reordering the fields of Metrics would silently swap sizes.
    return { QSizeF(30, 40), 26, 24, 28, 15 };
}

LibraryItemArtwork::Metrics LibraryItemArtwork::Metrics::playerCard()
{
    return { QSizeF(30, 40), 28, 40, 36, 18 };
}

LibraryItemArtwork::Decision LibraryItemArtwork::decide(const LibraryItem& item, const ArtworkEnvironment& environment)
{
    Decision decision;
    // Set for every kind, since a file item without a badge falls back to the kind box as its
    // placeholder.
    decision.kindIcon = item.sourceIcon();
    // Decided before any application is looked up, so a dropped file stays a thumbnail even when
    // the item also names a source application.
    if (item.source == TextCaptureRequest::Source::droppedFile) {
        decision.kind = Decision::Kind::documentThumbnail;
        decision.fileURL = environment.fileURL ? environment.fileURL(item) : std::nullopt;
        // The badge comes from the name of the source file, while the thumbnail is drawn from the
        // URL the environment supplies.
        if (item.sourceURL)
            decision.placeholder
                = FileTypeIcon::forExtension(pathExtension(QFileInfo(item.sourceURL->path()).fileName()));
        return decision;
    }
    if (environment.appIcons) {
        if (std::optional<QIcon> icon = environment.appIcons->applicationIcon(item.sourceAppBundleID)) {
            decision.kind = Decision::Kind::applicationIcon;
            decision.applicationIcon = std::move(icon);
            return decision;
        }
    }
    decision.kind = Decision::Kind::kindBox;
    return decision;
}

LibraryItemArtwork::LibraryItemArtwork(
    ArtworkEnvironment environment, const LibraryItem& item, Metrics metrics, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment))
    , m_item(item)
    , m_metrics(metrics)
{
    sync();
}

void LibraryItemArtwork::setItem(const LibraryItem& item)
{
    // An equal item leaves the widgets and any loaded thumbnail as they are.
    if (m_item == item)
        return;
    m_item = item;
    sync();
}

QWidget* LibraryItemArtwork::makeKindBox(QWidget* parent) const
{
    auto* box = new QWidget(parent);
    box->setFixedSize(squareOf(m_metrics.kindBox));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new IconImage(m_decision.kindIcon, points(m_metrics.kindIcon), box);
    // Integer division: a 15-point icon in a 28-point box sits at 6, with the odd point left over
    // on the right and bottom.
    icon->move((box->width() - icon->width()) / 2, (box->height() - icon->height()) / 2);
    return box;
}

QWidget* LibraryItemArtwork::makePlaceholder() const
{
    // Made without a parent; the thumbnail view that receives it takes ownership.
    if (m_decision.placeholder)
        return new FileTypeImage(*m_decision.placeholder, points(m_metrics.fileTypeIcon));
    return makeKindBox(nullptr);
}

void LibraryItemArtwork::sync()
{
    // Copied before it is overwritten, for the comparisons below. On the first run it is a default
    // Decision that no widget stands for, so the pointers are tested as well.
    const Decision previous = m_decision;
    m_decision = decide(m_item, m_environment);

    if (m_decision.kind == Decision::Kind::documentThumbnail) {
        delete m_kindBox;
        m_kindBox = nullptr;
        const bool placeholderChanged = !m_thumbnail || previous.placeholder != m_decision.placeholder
            || previous.kindIcon != m_decision.kindIcon;
        if (!m_thumbnail) {
            DocumentThumbnails& thumbnails
                = m_environment.thumbnails ? *m_environment.thumbnails : DocumentThumbnails::shared();
            m_thumbnail
                = new DocumentThumbnail(thumbnails, m_decision.fileURL, m_metrics.page, makePlaceholder(), this);
            // A child added to a parent that is already visible stays hidden until it is shown.
            m_thumbnail->show();
        } else {
            if (placeholderChanged)
                m_thumbnail->setPlaceholder(makePlaceholder());
            // Keeps the current image on screen until the new file's answer.
            m_thumbnail->setURL(m_decision.fileURL);
        }
        setFixedSize(m_thumbnail->size());
    } else {
        delete m_thumbnail;
        m_thumbnail = nullptr;
        if (m_decision.kind == Decision::Kind::kindBox) {
            // On the first run the previous kind is already kindBox by default, so the null
            // pointer is what gets the box built.
            if (!m_kindBox || previous.kind != Decision::Kind::kindBox || previous.kindIcon != m_decision.kindIcon) {
                delete m_kindBox;
                m_kindBox = makeKindBox(this);
                m_kindBox->show();
            }
            setFixedSize(m_kindBox->size());
        } else {
            delete m_kindBox;
            m_kindBox = nullptr;
            setFixedSize(squareOf(m_metrics.appIcon));
        }
    }
    // Two applications' icons have the same size, so a change between them causes no resize and
    // needs this repaint.
    update();
}

QSize LibraryItemArtwork::sizeHint() const
{
    return size();
}

void LibraryItemArtwork::paintEvent(QPaintEvent*)
{
    if (m_decision.kind != Decision::Kind::applicationIcon || !m_decision.applicationIcon)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize side = squareOf(m_metrics.appIcon);
    // Stretched into the square, as the application's icon is meant to fill it.
    const QPixmap pixmap = m_decision.applicationIcon->pixmap(side, devicePixelRatioF());
    // QIcon may return a pixmap smaller than requested, as it does not scale up; drawing into the
    // full rectangle enlarges it.
    painter.drawPixmap(QRect(QPoint(0, 0), side), pixmap);
}

} // namespace lectoria
