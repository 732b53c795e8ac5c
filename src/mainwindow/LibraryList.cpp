/*
 * Draws the library column: a header with an "Add" button, a search field, and below them either a
 * notice or the scrolling rows. LibraryList::sync is the hub: it filters the store's items by tab
 * and search, picks the page, hands the rows to the model, then drops stale caches, selects the
 * current reading's row and places the artwork. Row text, wash and progress are painted by the
 * delegate, while artwork and spinners are child widgets laid over the viewport, so both work from
 * the same row rectangles. Selection follows the playback's item and not the mouse.
 */
#include "mainwindow/LibraryList.h"

#include "app/AppState.h"
#include "app/WindowManager.h"
#include "base/GraphemeBreaks.h"
#include "base/PathExtension.h"
#include "mainwindow/DocumentInfoPanel.h"
#include "ui/artwork/LibraryItemArtwork.h"
#include "ui/kit/DurationText.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/FileTypeIcon.h"
#include "ui/kit/FileTypeImage.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/UiFont.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedLayout>
#include <QStaticText>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lectoria {

namespace {

constexpr int kPadding = 16;
constexpr int kRowPaddingY = 9;
constexpr int kRowSpacing = 12;
constexpr int kLineSpacing = 2;
// Square kept for an import's spinner. It sets both where the import's text starts and the least
// height of its row.
constexpr int kSpinnerFrame = 28;
constexpr int kProgressWidth = 22;
constexpr int kProgressHeight = 3;
constexpr int kKindIcon = 12;
// Rows whose artwork stays made while they are out of view.
constexpr int kKeptArtwork = 64;

const QString kSeparator = QStringLiteral(" \u00B7 ");

QFont titleFont()
{
    return UiFont::system(13);
}

QFont monoFont()
{
    return UiFont::tracked(UiFont::monospaced(11), 0.55);
}

// Goes by the extension of the last path component of the source URL. A reading without a source
// URL has no type, and callers then draw no icon.
std::optional<FileTypeIcon> fileTypeOf(const LibraryItem& item)
{
    if (!item.sourceURL)
        return std::nullopt;
    return FileTypeIcon::forExtension(pathExtension(QFileInfo(item.sourceURL->path()).fileName()));
}

bool isDocument(const LibraryItem& item)
{
    return item.source == TextCaptureRequest::Source::droppedFile;
}

// The size the item's artwork takes in a library row.
QSize artworkSize(const LibraryItem& item, const ArtworkEnvironment& environment)
{
    // Sizing, painting and text width all take the artwork's size from here, so a row is measured
    // and drawn with the same numbers. The size follows the same decision the artwork itself is
    // made from, which is why the environment is needed.
    const LibraryItemArtwork::Metrics metrics = LibraryItemArtwork::Metrics::libraryRow();
    switch (LibraryItemArtwork::decide(item, environment).kind) {
    case LibraryItemArtwork::Decision::Kind::documentThumbnail:
        return metrics.page.toSize();
    case LibraryItemArtwork::Decision::Kind::applicationIcon:
        return QSize(24, 24);
    case LibraryItemArtwork::Decision::Kind::kindBox:
        break;
    }
    return QSize(28, 28);
}

// For a document the first part is its source label, since the title already stands on the first
// line. For captured text the display title goes here, because the first line shows the preview.
QString secondLine(const LibraryItem& item)
{
    const QString first = isDocument(item) ? item.sourceLabel() : item.displayTitle();
    return first + kSeparator + durationText(item.measurements.estimatedDuration);
}

QString firstLine(const LibraryItem& item)
{
    if (isDocument(item))
        return item.title;
    // A capture without a preview falls back to its display title, so both of its lines then begin
    // with the same words.
    return item.textPreview ? *item.textPreview : item.displayTitle();
}

// A plain button drawing an icon and, beside it, an optional caption, all in one colour.
class IconTextButton final : public PlainButton {
public:
    IconTextButton(AppIcon icon, int iconSize, const QString& caption, const QColor& color, QWidget* parent)
        : PlainButton(parent)
        , m_icon(icon)
        , m_iconSize(iconSize)
        , m_caption(caption)
        , m_color(color)
    {
        setFont(UiFont::system(13));
        setCursor(Qt::ArrowCursor);
    }

    void setCaption(const QString& caption)
    {
        m_caption = caption;
        // The caption changes the width that sizeHint reports, so the layout has to ask again as
        // well as the button being repainted.
        updateGeometry();
        update();
    }

    // The icon, then a gap of 4 and the caption rounded up to whole pixels, so that its last
    // letter is not cut. A 14-pixel icon with a caption 24.3 wide gives 14 + 4 + 25 = 43; without
    // a caption it is 14. The gap must match the one in paintContent.
    QSize sizeHint() const override
    {
        int width = m_iconSize;
        if (!m_caption.isEmpty())
            width += 4 + static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_caption)));
        return { width, 22 };
    }

protected:
    void paintContent(QPainter& painter) override
    {
        // The pixmap is made for the screen's pixel ratio, so the icon stays sharp on scaled
        // displays.
        const qreal ratio = devicePixelRatioF();
        const int top = (height() - m_iconSize) / 2;
        painter.drawPixmap(QPoint(0, top), IconImage::pixmap(m_icon, m_iconSize, m_color, ratio));
        if (m_caption.isEmpty())
            return;
        painter.setPen(m_color);
        painter.setFont(font());
        painter.drawText(QRectF(m_iconSize + 4, 0, width() - m_iconSize - 4, height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_caption);
    }

private:
    AppIcon m_icon;
    int m_iconSize;
    QString m_caption;
    QColor m_color;
};

// The search field's frame: a rounded hairline outline around the icon, the field and its clear button.
class SearchBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outline;
        // A pen one pixel wide is centred on its path. Moving the path in by half a pixel makes
        // the line fill whole pixels inside the widget, where otherwise it would blur over two and
        // be clipped at the edge.
        outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(QPen(Palette::hairline(), 1));
        painter.drawPath(outline);
    }
};

// Lines of `text` broken at word boundaries to `width`, at most `maximum` of them, the last ending
// in "…" when the text goes on.
QStringList wrapped(const QString& text, const QFont& font, qreal width, int maximum)
{
    return ElidedLabel::layoutText(text, font, width, maximum, Qt::ElideRight).lines;
}

// Whether one line of text runs past a width in a font. Summing kept per-character advances answers
// almost every row without shaping it; text near the edge, or in a script whose shaping changes the
// advances, is shaped in full.
class LineFit {
public:
    explicit LineFit(const QFont& font)
        : m_metrics(font)
    {
    }

    // Adds up kept advances and shapes the text only when the sum is within a tenth of the width.
    // At a width of 200, a sum above 220 overflows at once, even before the text is read to its
    // end, and a total below 180 fits; from 180 to 220 the full measurement decides. One character
    // without a usable advance sends the whole text to the full measurement.
    bool overflows(const QString& text, qreal width)
    {
        // Kerning moves a line by far less than this.
        const qreal surelyOver = width * 1.1;
        qreal sum = 0;
        for (const QChar c : text) {
            const std::optional<qreal> advance = advanceOf(c);
            if (!advance)
                return m_metrics.horizontalAdvance(text) > width;
            sum += *advance;
            if (sum > surelyOver)
                return true;
        }
        if (sum < width * 0.9)
            return false;
        return m_metrics.horizontalAdvance(text) > width;
    }

private:
    // A character's advance on its own, where that is what it takes in a line: Latin, Greek,
    // Cyrillic and the wide scripts of East Asia, not marks, joining or reordered scripts.
    std::optional<qreal> advanceOf(QChar c)
    {
        // Works on UTF-16 units. The halves of a surrogate pair lie outside these ranges, so text
        // with emoji or rare ideographs is shaped in full. The combining marks from 0x0300 to
        // 0x036F are cut out of the first range because they take no room of their own.
        const char16_t unit = c.unicode();
        const bool simple = (unit < 0x0590 && !(unit >= 0x0300 && unit < 0x0370)) || (unit >= 0x3000 && unit < 0xA000)
            || (unit >= 0xAC00 && unit < 0xD7A4) || (unit >= 0xFF00 && unit < 0xFFF0);
        if (!simple)
            return std::nullopt;
        // Each distinct character is measured once and then looked up. The kept advances hold only
        // for the font given to the constructor.
        auto it = m_advances.constFind(unit);
        if (it == m_advances.constEnd())
            it = m_advances.insert(unit, m_metrics.horizontalAdvance(c));
        return *it;
    }

    QFontMetricsF m_metrics;
    QHash<char16_t, qreal> m_advances;
};

// Scrolls on past its last row by the room kept below, so that the last rows can come clear of
// what floats over the column's foot. The room is part of the content's height, so the scroll bar
// and the view always agree on the range (setting a range of its own would fight the view's, and
// show and hide the bar without end).
class RoomyListView final : public QListView {
public:
    using QListView::QListView;

    int bottomRoom() const { return m_room; }
    void setBottomRoom(int room)
    {
        // A negative room counts as none. Updating the geometries at once brings the scroll range
        // in line without waiting for the next layout.
        m_room = std::max(0, room);
        updateGeometries();
    }

protected:
    void updateGeometries() override
    {
        // The content height has to be set before the base class runs, since that is where the
        // scroll bar takes its range from it. With no rows or no room the height is left as the
        // view computed it.
        if (QAbstractItemModel* rows = model(); rows && m_room > 0) {
            const int count = rows->rowCount(rootIndex());
            if (count > 0) {
                // Where the last row ends, whatever room an earlier pass added.
                const QRect last = rectForIndex(rows->index(count - 1, modelColumn(), rootIndex()));
                // QRect::bottom is the last pixel inside the rectangle, hence the 1. A last row at
                // 400 with a height of 50 has its bottom at 449; with a room of 80 the content
                // becomes 449 + 1 + 80 = 530 high. Measuring from the row and not from the present
                // content height keeps repeated passes from adding the room again.
                resizeContents(contentsSize().width(), last.bottom() + 1 + m_room);
            }
        }
        QListView::updateGeometries();
    }

private:
    int m_room = 0;
};

} // namespace

// --- Model ---

void LibraryListModel::setRows(QList<LibraryStore::ImportInProgress> imports, QList<LibraryItem> items)
{
    // sync runs on each keystroke and store change, often with the same rows. A reset makes the
    // view drop its selection and lay out again, so it is done only for a real difference.
    if (imports == m_imports && items == m_items)
        return;
    beginResetModel();
    m_imports = std::move(imports);
    m_items = std::move(items);
    m_rowByItem.clear();
    m_rowByItem.reserve(m_items.size());
    // Rows are numbered with the imports first and the items after them. With two imports, the
    // item at index 0 is row 2. itemAt subtracts the same offset, so the two must change together.
    for (qsizetype index = 0; index < m_items.size(); ++index)
        m_rowByItem.insert(m_items[index].id, static_cast<int>(m_imports.size() + index));
    endResetModel();
}

// Null for an import's row and for a row out of range, including the -1 of an invalid index, which
// callers rely on. The pointer leads into the model's own list and holds only until setRows next
// replaces it, so copy the item before anything that can run sync.
const LibraryItem* LibraryListModel::itemAt(int row) const
{
    const int index = row - static_cast<int>(m_imports.size());
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return &m_items[index];
}

const LibraryStore::ImportInProgress* LibraryListModel::importAt(int row) const
{
    return isImporting(row) ? &m_imports[row] : nullptr;
}

// Gives -1 for a reading that is not listed, be it in the other tab, filtered out or deleted.
// Import rows are not in this table.
int LibraryListModel::rowOf(const QUuid& itemID) const
{
    return m_rowByItem.value(itemID, -1);
}

int LibraryListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_imports.size() + m_items.size());
}

QVariant LibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Imports are answered first and know only a few roles. They have no itemIDRole, as they are
    // not library items yet.
    if (const LibraryStore::ImportInProgress* entry = importAt(index.row())) {
        switch (role) {
        case isImportingRole:
            return true;
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QStringLiteral("Reading ") + entry->title;
        default:
            return {};
        }
    }
    const LibraryItem* item = itemAt(index.row());
    if (!item)
        return {};
    switch (role) {
    case isImportingRole:
        return false;
    case itemIDRole:
        return item->id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item->displayTitle();
    case Qt::AccessibleDescriptionRole:
        // The painted row is out of a screen reader's reach, so the same two lines are given as
        // its description.
        return firstLine(*item) + QLatin1Char('\n') + secondLine(*item);
    case Qt::ToolTipRole:
        // Collapsed, the artwork alone names the row.
        return m_titlesAsToolTips ? QVariant(item->displayTitle()) : QVariant();
    default:
        return {};
    }
}

// --- Delegate ---

class LibraryRowDelegate final : public QStyledItemDelegate {
public:
    // Fonts and line heights are taken once, so that sizeHint and paint cannot disagree. The
    // heights and m_fit are built from the fonts, so the font fields have to stay declared before
    // them. The list is the parent and owns the delegate.
    explicit LibraryRowDelegate(LibraryList& list)
        : QStyledItemDelegate(&list)
        , m_list(list)
        , m_titleFont(titleFont())
        , m_monoFont(monoFont())
        , m_titleHeight(QFontMetricsF(m_titleFont).height())
        , m_monoHeight(QFontMetricsF(m_monoFont).height())
        , m_fit(m_titleFont)
    {
    }

    // Heights come from the taller of artwork and text, plus 9 above and below. Collapsed, only
    // the artwork counts: an application icon of 24 gives a row of 42, and an import's spinner of
    // 28 gives 46. The width is the viewport's, as text wraps to it.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = m_list.m_view->viewport()->width();
        if (m_list.m_model->isImporting(index.row())) {
            const int text = static_cast<int>(std::ceil(m_titleHeight + kLineSpacing + m_monoHeight));
            return { width, std::max(kSpinnerFrame, m_list.m_collapsed ? 0 : text) + 2 * kRowPaddingY };
        }
        const LibraryItem* item = m_list.m_model->itemAt(index.row());
        if (!item)
            return { width, 0 };
        const QSize artwork = artworkSize(*item, m_list.m_artwork);
        if (m_list.m_collapsed)
            return { width, artwork.height() + 2 * kRowPaddingY };
        const int lines = lineCount(*item, textWidth(*item, artwork, width));
        // Must be the same sum that paintReading centres its text by: the first line's height once
        // or twice, the gap, and the second line.
        const qreal text = lines * m_titleHeight + kLineSpacing + m_monoHeight;
        return { width, std::max(artwork.height(), static_cast<int>(std::ceil(text))) + 2 * kRowPaddingY };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The painter is shared by the rows of one paint pass, so pen, brush, font and hints are
        // put back before the next row.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QRect row = option.rect;
        if (const LibraryStore::ImportInProgress* entry = m_list.m_model->importAt(index.row()))
            paintImport(*painter, row, *entry);
        else if (const LibraryItem* item = m_list.m_model->itemAt(index.row()))
            paintReading(*painter, row, *item);
        painter->restore();
    }

    // Readings no longer listed keep no drawn lines; their measurements stay for the other tab and
    // the next list, as long as they are in the library.
    void forgetUnlisted(const LibraryListModel& model, const QList<LibraryItem>& library)
    {
        // Relies on the model holding the new rows already, as rowOf decides what stays. Erasing
        // gives the next iterator, so the loop steps on only when nothing was erased.
        for (auto it = m_drawn.begin(); it != m_drawn.end();) {
            if (model.rowOf(it.key()) < 0)
                it = m_drawn.erase(it);
            else
                ++it;
        }
        RowMeasures& measures = rowMeasures();
        // The slack keeps the pruning rare: with 100 items in the library, nothing is looked
        // through until more than 356 measurements are kept. Then those of deleted readings go.
        // The whole library is compared, not only the listed rows, to spare the other tab's
        // measurements.
        if (measures.size() > library.size() + kMeasuresSlack) {
            QSet<QUuid> ids;
            ids.reserve(library.size());
            for (const LibraryItem& item : library)
                ids.insert(item.id);
            measures.removeIf([&](const RowMeasures::iterator& it) { return !ids.contains(it.key()); });
        }
    }

    // Where the artwork (or an import's spinner) of a row lies, in the row's coordinates.
    QRect artworkRect(const QRect& row, QSize size) const
    {
        // Collapsed, the artwork is centred in the narrow column; otherwise it stands at the left
        // padding. In height it is centred either way: 28 pixels in a row of 46 start 9 below the
        // top.
        const int left = m_list.m_collapsed ? row.left() + (row.width() - size.width()) / 2 : row.left() + kPadding;
        return { QPoint(left, row.top() + (row.height() - size.height()) / 2), size };
    }

private:
    // How many lines a reading's first line takes, per reading, at the width it was measured at.
    // Kept for the life of the process: a tab switch or a new list measures only readings that are
    // new or changed, or a column that changed width.
    struct RowMeasure {
        // The -1 matches no real width, because textWidth never goes below 0. A fresh entry is
        // therefore measured on its first use.
        qreal width = -1;
        qreal lineHeight = 0;
        QString text;
        int count = 1;
    };
    using RowMeasures = QHash<QUuid, RowMeasure>;
    static constexpr qsizetype kMeasuresSlack = 256;

    static RowMeasures& rowMeasures()
    {
        // One table for all delegates of the process, which is why the line height is kept beside
        // the width: an entry measured under another font height is not reused.
        static RowMeasures measures;
        return measures;
    }

    // A row's lines as drawn, shaped once: made when the row is first painted and kept until its
    // text or the width changes.
    struct DrawnRow {
        // The first line and the detail line are checked separately, so a changed duration
        // reshapes only the detail. Both widths start at -1 to force the first shaping.
        qreal width = -1;
        QString text;
        std::vector<QStaticText> lines;
        QString detail;
        qreal detailWidth = -1;
        QStaticText shownDetail;
    };

    // What is left beside the artwork, and beside the progress bar once something has been read.
    // In a row of 300 with artwork of 28 that is 300 - 32 - 28 - 12 = 228, or 228 - 34 = 194 with
    // the bar. The width is part of what the caches compare, so a reading whose bar appears is
    // measured and shaped anew when next asked for.
    qreal textWidth(const LibraryItem& item, QSize artwork, int rowWidth) const
    {
        qreal width = rowWidth - 2 * kPadding - artwork.width() - kRowSpacing;
        if (m_list.progressOf(item) > 0)
            width -= kRowSpacing + kProgressWidth;
        return std::max<qreal>(0, width);
    }

    static int maximumLines(const LibraryItem& item) { return isDocument(item) ? 1 : 2; }

    // How many lines the row's first line takes at `width`. The view asks every row's size when it
    // lays out the list, so this is kept cheap: a document's title takes one line, and captured
    // text two as soon as it breaks or does not fit on one, so no line breaking is needed.
    int lineCount(const LibraryItem& item, qreal width) const
    {
        if (maximumLines(item) == 1)
            return 1;
        // Makes the entry when there is none. The reference stays valid to the end because nothing
        // below adds to this table.
        RowMeasure& kept = rowMeasures()[item.id];
        const QString text = firstLine(item);
        // The text is compared too, so a changed preview is measured again although the reading
        // keeps its identifier.
        if (kept.width == width && kept.lineHeight == m_titleHeight && kept.text == text)
            return kept.count;
        // Line breaks at either end do not count: "Hello" followed by a newline is one line, while
        // a newline between two words makes two.
        const QString shown = text.trimmed();
        const bool breaks = shown.contains(QLatin1Char('\n')) || shown.contains(QLatin1Char('\r'))
            || shown.contains(QChar::LineSeparator);
        kept = RowMeasure { width, m_titleHeight, text, breaks || m_fit.overflows(shown, width) ? 2 : 1 };
        return kept.count;
    }

    // Gives the row's kept lines, shaping the first line again if its width or text has changed.
    // The reference holds only until another row is added to or cleared from the table.
    // paintReading may keep it across lineCount, which touches only the measurements.
    DrawnRow& drawnRow(const LibraryItem& item, qreal width) const
    {
        // Rows painted once stay shaped; a list scrolled end to end starts again rather than keep
        // every row.
        if (m_drawn.size() > kDrawnRows && !m_drawn.contains(item.id))
            m_drawn.clear();
        DrawnRow& drawn = m_drawn[item.id];
        const QString text = firstLine(item);
        if (drawn.width != width || drawn.text != text) {
            drawn.width = width;
            drawn.text = text;
            drawn.lines.clear();
            // The lines are broken here for real, with elision, where lineCount only decides
            // between one and two.
            for (const QString& line : wrapped(text, m_titleFont, width, maximumLines(item)))
                drawn.lines.push_back(shaped(line, m_titleFont));
        }
        return drawn;
    }

    static QStaticText shaped(const QString& line, const QFont& font)
    {
        QStaticText text(line);
        // Titles and previews come from the user's files and text. Without this, text that looks
        // like markup would be drawn as rich text.
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Lays the text out now for an untransformed painter and this font. The painter must have
        // the same font set when drawing, or the text is laid out again.
        text.prepare(QTransform(), font);
        return text;
    }

    void paintImport(QPainter& painter, const QRect& row, const LibraryStore::ImportInProgress& entry) const
    {
        // The spinner, a widget put in place by placeArtwork, is all a collapsed import shows.
        if (m_list.m_collapsed)
            return;
        const qreal left = row.left() + kPadding + kSpinnerFrame + kRowSpacing;
        // QRect::right is the last pixel inside the row, so 1 is added to get its edge. In a very
        // narrow column the width stops at 0 and does not turn negative.
        const qreal width = std::max<qreal>(0, row.right() + 1 - kPadding - left);
        const QFontMetricsF title(m_titleFont);
        const QFontMetricsF mono(m_monoFont);
        const qreal top = row.top() + (row.height() - (m_titleHeight + kLineSpacing + m_monoHeight)) / 2;
        painter.setFont(m_titleFont);
        painter.setPen(Palette::secondaryInk());
        painter.drawText(QRectF(left, top, width, m_titleHeight), Qt::AlignLeft | Qt::TextSingleLine,
            title.elidedText(entry.title, Qt::ElideRight, width));
        // The kind may be empty, and then only the verb is shown. A kind of "book" is drawn as
        // "READING BOOK…" once it is put in capitals below.
        const QString status = entry.kind.isEmpty() ? QStringLiteral("Reading\u2026")
                                                    : QStringLiteral("Reading ") + entry.kind + QChar(0x2026);
        painter.setFont(m_monoFont);
        painter.drawText(QRectF(left, top + m_titleHeight + kLineSpacing, width, m_monoHeight),
            Qt::AlignLeft | Qt::TextSingleLine, mono.elidedText(status.toUpper(), Qt::ElideRight, width));
    }

    void paintReading(QPainter& painter, const QRect& row, const LibraryItem& item) const
    {
        // The marked row is the one being played, asked of the playback and not of the view's
        // selection state, whose own highlight is made transparent.
        const bool selected = m_list.m_appState.playback().item() && m_list.m_appState.playback().item()->id == item.id;
        if (selected) {
            painter.fillRect(row, Palette::wash());
            painter.fillRect(QRect(row.left(), row.top(), 2, row.height()), Palette::ink());
        }
        // The wash and the bar at the left edge are still drawn in the collapsed column, so the
        // current reading can be told there too.
        if (m_list.m_collapsed)
            return;

        const QSize artwork = artworkSize(item, m_list.m_artwork);
        const qreal left = row.left() + kPadding + artwork.width() + kRowSpacing;
        const qreal width = textWidth(item, artwork, row.width());
        // The same width goes to drawnRow and to lineCount, so the lines drawn and the height they
        // are centred by belong together.
        DrawnRow& drawn = drawnRow(item, width);
        // Centred as the row was measured.
        const qreal textHeight = lineCount(item, width) * m_titleHeight + kLineSpacing + m_monoHeight;
        qreal y = row.top() + (row.height() - textHeight) / 2;
        painter.setFont(m_titleFont);
        painter.setPen(Palette::ink());
        for (const QStaticText& line : drawn.lines) {
            painter.drawStaticText(QPointF(left, y), line);
            y += m_titleHeight;
        }
        // An empty first line was still measured as one line. Stepping over it keeps the detail
        // line where the row's height expects it.
        if (drawn.lines.empty())
            y += m_titleHeight;
        y += kLineSpacing;

        qreal x = left;
        if (isDocument(item)) {
            // The icon takes 12 and a gap of 5, so the detail line starts 17 further right and is
            // that much narrower. A document whose extension gives no type keeps the full width.
            if (const std::optional<FileTypeIcon> type = fileTypeOf(item)) {
                painter.drawPixmap(QPointF(x, y + (m_monoHeight - kKindIcon) / 2),
                    FileTypeImage::pixmap(*type, kKindIcon, painter.device()->devicePixelRatioF()));
                x += kKindIcon + 5;
            }
        }
        const qreal monoWidth = std::max<qreal>(0, left + width - x);
        // The detail is compared as drawn, in capitals, and elided only when it or its room has
        // changed, as this runs on each repaint.
        const QString detail = secondLine(item).toUpper();
        if (drawn.detailWidth != monoWidth || drawn.detail != detail) {
            drawn.detail = detail;
            drawn.detailWidth = monoWidth;
            drawn.shownDetail
                = shaped(QFontMetricsF(m_monoFont).elidedText(detail, Qt::ElideRight, monoWidth), m_monoFont);
        }
        painter.setFont(m_monoFont);
        painter.setPen(Palette::secondaryInk());
        painter.drawStaticText(QPointF(x, y), drawn.shownDetail);

        const double progress = m_list.progressOf(item);
        if (progress > 0) {
            // Stands against the right padding, in the room textWidth set aside. In a row of 300
            // the track runs from 262 to 284, and the text beside artwork of 28 ends at 56 + 194 =
            // 250, leaving the spacing of 12 between them.
            const QRectF track(row.right() + 1 - kPadding - kProgressWidth,
                row.top() + (row.height() - kProgressHeight) / 2.0, kProgressWidth, kProgressHeight);
            const qreal radius = kProgressHeight / 2.0;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::track());
            painter.drawRoundedRect(track, radius, radius);
            painter.setBrush(Palette::ink());
            // The share is held between 0 and 1 so the fill cannot run out of its track. Half read
            // fills 11 of the 22 pixels.
            painter.drawRoundedRect(
                QRectF(track.topLeft(), QSizeF(track.width() * std::clamp(progress, 0.0, 1.0), track.height())), radius,
                radius);
        }
    }

    // The size is checked before a row is added, so up to 513 rows are kept; the next new one
    // empties the table first.
    static constexpr qsizetype kDrawnRows = 512;

    LibraryList& m_list;
    const QFont m_titleFont;
    const QFont m_monoFont;
    const qreal m_titleHeight;
    const qreal m_monoHeight;
    // Changed from const methods, since sizeHint and paint are const in Qt's interface. These are
    // caches only and can be emptied without changing what is drawn.
    mutable LineFit m_fit;
    mutable QHash<QUuid, DrawnRow> m_drawn;
};

// --- The column ---

LibraryList::LibraryList(AppState& appState, WindowManager& windowManager, ArtworkEnvironment artwork, LibraryTab tab,
    bool isCollapsed, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_windowManager(windowManager)
    , m_artwork(std::move(artwork))
    , m_tab(tab)
    , m_collapsed(isCollapsed)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the tab's title, then "Add".
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setSpacing(8);
    m_title = new QLabel(m_header);
    m_title->setFont(UiFont::system(15, FontWeight::medium));
    header->addWidget(m_title, 1);
    auto* add = new IconTextButton(AppIcon::add, 14, QStringLiteral("Add"), Palette::secondaryInk(), m_header);
    add->setHelp(QStringLiteral("Add to library"));
    m_add = add;
    header->addWidget(m_add, 0, Qt::AlignVCenter);
    column->addWidget(m_header);
    connect(m_add, &QAbstractButton::clicked, this,
        [this] { m_windowManager.setMainWindowSection(MainWindowSection::add); });

    // The search field.
    m_searchBox = new SearchBox(this);
    m_searchBox->setFixedHeight(30);
    auto* search = new QHBoxLayout(m_searchBox);
    search->setContentsMargins(10, 0, 10, 0);
    search->setSpacing(6);
    auto* searchIcon = new IconImage(AppIcon::search, 14, m_searchBox);
    QPalette muted = searchIcon->palette();
    muted.setColor(QPalette::WindowText, Palette::mutedInk());
    searchIcon->setPalette(muted);
    search->addWidget(searchIcon, 0, Qt::AlignVCenter);
    m_search = new QLineEdit(m_searchBox);
    m_search->setFrame(false);
    m_search->setFont(UiFont::system(12));
    // Files dragged over the field are for the window, not text for the field.
    m_search->setAcceptDrops(false);
    QPalette field = m_search->palette();
    field.setColor(QPalette::Base, Qt::transparent);
    m_search->setPalette(field);
    search->addWidget(m_search, 1);
    m_clear = new IconTextButton(AppIcon::clear, 14, QString(), Palette::mutedInk(), m_searchBox);
    m_clear->setAccessibleName(QStringLiteral("Clear search"));
    search->addWidget(m_clear, 0, Qt::AlignVCenter);
    m_searchRow = new QWidget(this);
    auto* searchRow = new QHBoxLayout(m_searchRow);
    searchRow->setContentsMargins(kPadding, 0, kPadding, 12);
    searchRow->addWidget(m_searchBox);
    column->addWidget(m_searchRow);
    // Typing, the clear button, setSearchText and a tab switch all reach the rows through this one
    // signal.
    connect(m_search, &QLineEdit::textChanged, this, &LibraryList::sync);
    connect(m_clear, &QAbstractButton::clicked, this, [this] { m_search->clear(); });

    // The content: blank, the empty state, "No matches" or the rows.
    auto* content = new QWidget(this);
    m_stack = new QStackedLayout(content);
    m_blank = new QWidget(content);
    m_stack->addWidget(m_blank);

    m_emptyState = new QWidget(content);
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setContentsMargins(kPadding, 0, kPadding, 0);
    empty->setSpacing(8);
    m_emptyTitle = new QLabel(m_emptyState);
    m_emptyTitle->setFont(UiFont::system(13, FontWeight::medium));
    m_emptyBody = new QLabel(m_emptyState);
    m_emptyBody->setFont(UiFont::system(12));
    m_emptyBody->setWordWrap(true);
    QPalette secondary = m_emptyBody->palette();
    secondary.setColor(QPalette::WindowText, Palette::secondaryInk());
    m_emptyBody->setPalette(secondary);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyBody);
    empty->addStretch(1);
    m_stack->addWidget(m_emptyState);

    m_noMatchesPage = new QWidget(content);
    auto* noMatches = new QVBoxLayout(m_noMatchesPage);
    noMatches->setContentsMargins(kPadding, 0, kPadding, 0);
    m_noMatches = new QLabel(QStringLiteral("No matches"), m_noMatchesPage);
    m_noMatches->setFont(UiFont::system(12));
    m_noMatches->setPalette(secondary);
    noMatches->addWidget(m_noMatches);
    noMatches->addStretch(1);
    m_stack->addWidget(m_noMatchesPage);

    m_model = new LibraryListModel(this);
    m_model->setTitlesAsToolTips(m_collapsed);
    m_view = new RoomyListView(content);
    m_view->setModel(m_model);
    // The delegate reads m_model and m_view when it is asked for a row's size, so both are
    // assigned before it is installed.
    m_view->setItemDelegate(new LibraryRowDelegate(*this));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows differ in height with their artwork and line count. With uniform sizes the view would
    // measure one row and use it for the rest.
    m_view->setUniformItemSizes(false);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setMouseTracking(true);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setAcceptDrops(false);
    QPalette list = m_view->palette();
    list.setColor(QPalette::Base, Qt::transparent);
    // The delegate paints the current row itself, so the view's own highlight must not show
    // through.
    list.setColor(QPalette::Highlight, Qt::transparent);
    m_view->setPalette(list);
    m_view->viewport()->setAutoFillBackground(false);
    // The artwork widgets are not in any layout, so eventFilter watches the viewport to place them
    // again when it changes.
    m_view->viewport()->installEventFilter(this);
    m_stack->addWidget(m_view);
    column->addWidget(content, 1);

    // The view has already selected the row that was clicked. An import cannot be opened, so its
    // click only puts the selection back on the current reading.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const LibraryItem* item = m_model->itemAt(index.row()))
            openItem(*item);
        else
            syncSelection();
    });
    // Covers opening from the keyboard. An import's row is ignored.
    connect(m_view, &QListView::activated, this, [this](const QModelIndex& index) {
        if (const LibraryItem* item = m_model->itemAt(index.row()))
            openItem(*item);
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, &LibraryList::showContextMenu);
    // Scrolling brings rows into view whose artwork has not been made yet, and lets go of those
    // that left.
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &LibraryList::placeArtwork);

    LibraryStore& library = m_appState.library();
    connect(&library, &LibraryStore::itemsChanged, this, &LibraryList::sync);
    connect(&library, &LibraryStore::isLoadedChanged, this, &LibraryList::sync);
    connect(&library, &LibraryStore::importsInProgressChanged, this, &LibraryList::sync);
    PlaybackModel& playback = m_appState.playback();
    // The whole viewport is repainted because two rows change: the one that loses the wash and the
    // one that gains it.
    connect(&playback, &PlaybackModel::itemChanged, this, [this] {
        syncSelection();
        m_view->viewport()->update();
    });
    // The current reading's progress follows the spoken word; only its row is drawn again.
    connect(&playback, &PlaybackModel::playheadChanged, this, &LibraryList::repaintCurrentRow);
    connect(&playback, &PlaybackModel::documentChanged, this, &LibraryList::repaintCurrentRow);

    setAcceptDrops(false);
    // Both calls touch the header, search, page and list widgets, so they come after all of these
    // are made.
    syncHeader();
    sync();
}

LibraryList::~LibraryList()
{
    // The dialog belongs to the window and not to this list, so it would otherwise stay open after
    // the list is gone.
    closeDialog();
}

void LibraryList::setTab(LibraryTab tab)
{
    if (tab == m_tab)
        return;
    // Set before the search is cleared, because clearing runs sync at once through textChanged and
    // sync reads the tab. With an empty search no signal would come, hence the direct call.
    m_tab = tab;
    syncHeader();
    // A search belongs to the tab it was typed in.
    if (!m_search->text().isEmpty())
        m_search->clear();
    else
        sync();
}

void LibraryList::setCollapsed(bool collapsed)
{
    if (collapsed == m_collapsed)
        return;
    m_collapsed = collapsed;
    m_model->setTitlesAsToolTips(collapsed);
    syncHeader();
    sync();
    // Row heights depend on the collapsed state, but setRows returns early when the rows are the
    // same. The layout is therefore asked for outright.
    m_view->doItemsLayout();
}

QString LibraryList::searchText() const
{
    return m_search->text();
}

void LibraryList::setSearchText(const QString& text)
{
    m_search->setText(text);
}

// Sets all that depends on the tab, the collapsed state or the shortcut but not on the items. Call
// it after any of the three changes.
void LibraryList::syncHeader()
{
    const bool documents = m_tab == LibraryTab::documents;
    m_title->setText(documents ? QStringLiteral("Documents") : QStringLiteral("History"));
    m_title->setVisible(!m_collapsed);
    // Without its caption the button shrinks to the icon, which is then centred in the narrow
    // column with no side margins.
    static_cast<IconTextButton*>(m_add)->setCaption(m_collapsed ? QString() : QStringLiteral("Add"));
    auto* header = static_cast<QHBoxLayout*>(m_header->layout());
    header->setContentsMargins(m_collapsed ? 0 : kPadding, 6, m_collapsed ? 0 : kPadding, 12);
    header->setAlignment(m_add, m_collapsed ? Qt::AlignCenter : Qt::AlignVCenter);
    m_searchRow->setVisible(!m_collapsed);
    m_search->setPlaceholderText(documents ? QStringLiteral("Search documents") : QStringLiteral("Search history"));
    m_emptyTitle->setText(documents ? QStringLiteral("No documents yet") : QStringLiteral("Nothing here yet"));
    m_emptyBody->setText(documents
            ? QStringLiteral("PDFs, Word documents, books and other files you add are kept here.")
            : m_shortcutTrigger.isHeld()
            ? QStringLiteral("Text you read with %1, from the clipboard, or by pasting is kept here.")
                  .arg(m_shortcutTrigger.label())
            : QStringLiteral("Text you read from other apps, from the clipboard, or by pasting is kept here."));
}

void LibraryList::setShortcutTrigger(GlobalShortcutTrigger trigger)
{
    // Stops following the trigger held before, so that its changes no longer reach the header.
    disconnect(m_shortcutTriggerObservation);
    m_shortcutTrigger = std::move(trigger);
    // Follows the member and not the argument, which has just been moved from. The text about the
    // shortcut is then renewed whenever the trigger reports a change.
    m_shortcutTriggerObservation = m_shortcutTrigger.follow(this, [this] { syncHeader(); });
    syncHeader();
}

// Brings the page, rows, caches, selection and artwork in line with the store, the tab and the
// search. It can be called at any time. The order at its end matters: the later steps look up rows
// in the model, so setRows comes first.
void LibraryList::sync()
{
    using namespace LibraryListRules;
    const LibraryStore& library = m_appState.library();
    const QList<LibraryItem> inTab = tabItems(library.items(), m_tab);
    const QString typed = m_search->text();
    const QList<LibraryItem> filtered = filteredItems(inTab, typed);
    // Files being imported become documents, so the history never lists them.
    const QList<LibraryStore::ImportInProgress> imports
        = m_tab == LibraryTab::documents ? library.importsInProgress() : QList<LibraryStore::ImportInProgress>();

    m_clear->setVisible(!typed.isEmpty());
    // The tab's items and the filtered ones are passed separately, so that an empty tab can be
    // told from a search that finds nothing.
    m_content = LibraryListRules::content(
        { m_collapsed, library.isLoaded(), !inTab.isEmpty(), !imports.isEmpty(), !filtered.isEmpty(), typed });
    switch (m_content) {
    case Content::blank:
        m_stack->setCurrentWidget(m_blank);
        break;
    case Content::emptyState:
        m_stack->setCurrentWidget(m_emptyState);
        break;
    case Content::noMatches:
        m_stack->setCurrentWidget(m_noMatchesPage);
        break;
    case Content::list:
        m_stack->setCurrentWidget(m_view);
        break;
    }
    // Imports show only while nothing is typed; the collapsed column ignores the search.
    m_model->setRows(
        typed.isEmpty() ? imports : QList<LibraryStore::ImportInProgress>(), m_collapsed ? inTab : filtered);
    // Gets the whole library beside the model, since measurements of readings in the other tab are
    // to be kept.
    static_cast<LibraryRowDelegate*>(m_view->itemDelegate())->forgetUnlisted(*m_model, library.items());
    syncSelection();
    placeArtwork();
}

// Puts the selection on the row of the reading in playback, or clears it when nothing is loaded or
// the reading is filtered out. It runs after each setRows, as a model reset clears the selection.
void LibraryList::syncSelection()
{
    const std::optional<LibraryItem>& current = m_appState.playback().item();
    const int row = current ? m_model->rowOf(current->id) : -1;
    QItemSelectionModel* selection = m_view->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex index = m_model->index(row);
    if (!selection->isSelected(index))
        selection->select(index, QItemSelectionModel::ClearAndSelect);
}

// Called as the playhead moves, so it repaints one row and not the viewport. The collapsed column
// draws no progress and needs nothing.
void LibraryList::repaintCurrentRow()
{
    const std::optional<LibraryItem>& current = m_appState.playback().item();
    if (!current || m_collapsed)
        return;
    const int row = m_model->rowOf(current->id);
    if (row >= 0)
        m_view->viewport()->update(m_view->visualRect(m_model->index(row)));
}

// Anything above 0 makes the row show its bar and narrows its text.
double LibraryList::progressOf(const LibraryItem& item) const
{
    return m_appState.readingProgress(item);
}

// Null when the reading has no artwork yet or when it is kept but hidden, so a caller gets only
// artwork that is on screen.
LibraryItemArtwork* LibraryList::artworkFor(const QUuid& itemID) const
{
    LibraryItemArtwork* artwork = m_artworkByItem.value(itemID);
    return artwork && artwork->isVisible() ? artwork : nullptr;
}

// Gives each row in view its artwork or spinner, then hides or drops what is no longer shown. The
// widgets are reused from call to call, so it can run on each scroll step. On any page but the
// list nothing counts as shown, and the artwork is hidden.
void LibraryList::placeArtwork()
{
    auto* delegate = static_cast<LibraryRowDelegate*>(m_view->itemDelegate());
    QWidget* viewport = m_view->viewport();
    QSet<QUuid> shown;
    QSet<QUuid> spinning;
    if (m_stack->currentWidget() == m_view && m_model->rowCount() > 0) {
        // Only the rows in view: from the one at the top edge down to the first below the foot.
        int first = 0;
        // No row at the top edge can mean two things: the rows have not been scrolled, and the
        // search starts at row 0, or they lie wholly above, and there is nothing to place.
        if (const QModelIndex top = m_view->indexAt(QPoint(0, 0)); top.isValid())
            first = top.row();
        else if (m_view->visualRect(m_model->index(0)).top() < 0)
            first = m_model->rowCount(); // scrolled into the room below the last row
        for (int row = first; row < m_model->rowCount(); ++row) {
            const QModelIndex index = m_model->index(row);
            const QRect rect = m_view->visualRect(index);
            if (rect.top() > viewport->height())
                break;
            if (rect.isEmpty() || rect.bottom() < 0)
                continue;
            if (const LibraryStore::ImportInProgress* entry = m_model->importAt(row)) {
                // The import's identifier is the spinner's object name, so a later pass finds the
                // same spinner and moves it without starting it over.
                auto* spinner = viewport->findChild<Spinner*>(entry->id.toString(), Qt::FindDirectChildrenOnly);
                if (!spinner) {
                    spinner = new Spinner(16, viewport);
                    spinner->setObjectName(entry->id.toString());
                    spinner->setColor(Palette::secondaryInk());
                }
                const QRect frame = delegate->artworkRect(rect, QSize(kSpinnerFrame, kSpinnerFrame));
                // The centre of a 28-pixel QRect is rounded down to pixel 13. Taking 7 away puts
                // the spinner of 16 at 6, with 6 left on its other side; taking 8 would leave it
                // one pixel off.
                spinner->move(frame.center() - QPoint(7, 7));
                spinner->show();
                spinning.insert(entry->id);
                continue;
            }
            const LibraryItem* item = m_model->itemAt(row);
            // Adds a null entry for a reading seen for the first time, which the next lines fill.
            // The reference is used only within this turn of the loop, as a later insertion may
            // move the entries.
            LibraryItemArtwork*& artwork = m_artworkByItem[item->id];
            if (!artwork) {
                artwork = new LibraryItemArtwork(m_artwork, *item, LibraryItemArtwork::Metrics::libraryRow(), viewport);
                // Clicks and the context menu pass through to the view below, which is what opens
                // the row.
                artwork->setAttribute(Qt::WA_TransparentForMouseEvents);
            } else {
                // The reading may have changed since its artwork was made, so kept artwork is
                // given the present item.
                artwork->setItem(*item);
            }
            artwork->setAccessibleName(item->displayTitle());
            artwork->move(delegate->artworkRect(rect, artwork->size()).topLeft());
            artwork->show();
            shown.insert(item->id);
        }
    }
    for (Spinner* spinner : viewport->findChildren<Spinner*>(QString(), Qt::FindDirectChildrenOnly)) {
        // An import that finished or scrolled out of view loses its spinner. Deletion is deferred,
        // as this can run while the viewport is handling an event.
        if (!spinning.contains(QUuid::fromString(spinner->objectName())))
            spinner->deleteLater();
    }
    for (auto it = m_artworkByItem.begin(); it != m_artworkByItem.end();) {
        if (!shown.contains(it.key())) {
            it.value()->hide();
            // Hidden artwork stays for scrolling back until more than 64 are held, and goes at
            // once when its reading is no longer listed. With 70 held, 10 of them in view and all
            // listed, 6 hidden ones are dropped. Artwork in view is not dropped, whatever the
            // count.
            if (m_artworkByItem.size() > kKeptArtwork || m_model->rowOf(it.key()) < 0) {
                it.value()->deleteLater();
                it = m_artworkByItem.erase(it);
                continue;
            }
        }
        ++it;
    }
}

bool LibraryList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) {
            // The filter sees the event before the viewport has handled it, so the row rectangles
            // are still the old ones. Queuing the call lets the view lay out first.
            QMetaObject::invokeMethod(this, &LibraryList::placeArtwork, Qt::QueuedConnection);
        }
    }
    // The event is only observed here; swallowing it would keep the viewport from resizing its
    // content.
    return QWidget::eventFilter(watched, event);
}

void LibraryList::openItem(const LibraryItem& item)
{
    // The selection is not set here: it follows when the playback reports its new item.
    m_appState.playback().select(item);
    m_appState.library().setLastOpenedItemID(item.id);
}

void LibraryList::showContextMenu(const QPoint& position)
{
    const QModelIndex index = m_view->indexAt(position);
    // A press below the last row gives an invalid index with row -1, for which itemAt returns
    // null. Import rows have no menu for the same reason.
    const LibraryItem* item = m_model->itemAt(index.row());
    if (!item)
        return;
    // A copy, because the menu runs its own event loop. An import finishing meanwhile can make
    // sync replace the model's list and leave the pointer dangling.
    const LibraryItem chosen = *item;
    QMenu menu(this);
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    if (menu.exec(m_view->viewport()->mapToGlobal(position)) == remove)
        requestDeletion(chosen);
}

QString LibraryList::deletionTitle(const std::optional<LibraryItem>& item)
{
    // Without an item the quotes stand empty.
    return QStringLiteral("Delete \u201C") + (item ? item->displayTitle() : QString()) + QStringLiteral("\u201D?");
}

// Names a capture by its quoted preview, cut to the limit and given an ellipsis when longer, or by
// the time it was added when the preview is empty or only white space.
QString LibraryList::deletionName(const LibraryItem& item, const QLocale& locale)
{
    const QString preview = item.textPreview.value_or(QString()).trimmed();
    if (preview.isEmpty())
        return QStringLiteral("Added ") + DocumentInfoPanel::addedText(item.createdAt, locale);
    // The limit is counted in whole graphemes, so an accent or a joined emoji is not cut in two,
    // while the result is used as a position in the string. If it reaches the end, the preview is
    // quoted whole.
    qsizetype kept = GraphemeBreaks::prefixLength(preview, kDeletionNameCharacters);
    if (kept == preview.size())
        return QStringLiteral("\u201C") + preview + QStringLiteral("\u201D");
    // Shortened after a whole word, unless that would leave too little.
    if (!preview.at(kept).isSpace()) {
        // Were the limit 10, "one two three" would first be cut to "one two th". The last space is
        // at 7, which is above 5, so the name becomes “one two…”. One long word without a late
        // space is cut where the limit falls.
        const qsizetype space = QStringView(preview).first(kept).lastIndexOf(u' ');
        if (space > kDeletionNameCharacters / 2)
            kept = space;
    }
    return QStringLiteral("\u201C") + QStringView(preview).first(kept).trimmed().toString()
        + QStringLiteral("\u2026\u201D");
}

QString LibraryList::deletionDetail(const LibraryItem& item, const QList<LibraryItem>& library, const QLocale& locale)
{
    const QString title = item.displayTitle();
    // The reading itself is in the library too, so it is left out by its identifier. Otherwise
    // each title would count as shared.
    const bool shared = std::any_of(library.cbegin(), library.cend(),
        [&](const LibraryItem& other) { return other.id != item.id && other.displayTitle() == title; });
    // Captures of one application share its name: the row's first line tells them apart.
    if (!shared)
        return deletionMessage();
    return deletionName(item, locale) + QStringLiteral("\n\n") + deletionMessage();
}

QString LibraryList::deletionMessage()
{
    return QStringLiteral("It's removed from your library on this computer.");
}

void LibraryList::requestDeletion(const LibraryItem& item)
{
    // An earlier question is closed before the new item is stored. closeDialog also disconnects
    // it, so its finished signal cannot reset the item set on the next line.
    closeDialog();
    m_pendingDeletion = item;
    // The question is the dialog's text; the title bar, narrower than the question, names the application.
    auto* dialog = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Lectoria"), deletionTitle(item), QMessageBox::NoButton, window());
    // The title is part of the question and is to be shown letter by letter, not read as markup.
    dialog->setTextFormat(Qt::PlainText);
    dialog->setInformativeText(deletionDetail(item, m_appState.library().items()));
    QPushButton* confirm = dialog->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Enter and Escape both lead to Cancel, so deleting takes a deliberate choice of the other
    // button.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    // The dialog is opened without waiting and nobody else frees it, so closing it also deletes
    // it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QMessageBox::buttonClicked, this, [this, confirm](QAbstractButton* button) {
        if (button == confirm)
            confirmDeletion();
        else
            cancelDeletion();
    });
    // Closed any other way: nothing is deleted.
    connect(dialog, &QDialog::finished, this, [this] { m_pendingDeletion.reset(); });
    m_dialog = dialog;
    // Returns at once. The answer comes through the signals above, which is why the item is kept
    // in m_pendingDeletion and not in a local.
    dialog->open();
}

void LibraryList::confirmDeletion()
{
    // The pending item is taken out before the deletion starts, so a second call finds none and
    // deletes nothing.
    if (const std::optional<LibraryItem> item = std::exchange(m_pendingDeletion, std::nullopt))
        m_appState.deleteItem(item->id);
    closeDialog();
}

void LibraryList::cancelDeletion()
{
    m_pendingDeletion.reset();
    closeDialog();
}

// Closes the question without an answer and does nothing if none is open. The pointer is cleared
// first, so a call made during the closing finds nothing to do, and disconnecting keeps the
// dialog's signals from reaching this list. m_pendingDeletion is left to the callers.
void LibraryList::closeDialog()
{
    if (QMessageBox* dialog = m_dialog.data()) {
        m_dialog.clear();
        dialog->disconnect(this);
        dialog->close();
    }
}

void LibraryList::setBottomContentMargin(int margin)
{
    // The constructor always makes the view a RoomyListView, which the cast relies on here and in
    // bottomContentMargin. A negative margin is stored as 0 and reads back so.
    static_cast<RoomyListView*>(m_view)->setBottomRoom(margin);
}

int LibraryList::bottomContentMargin() const
{
    return static_cast<RoomyListView*>(m_view)->bottomRoom();
}

} // namespace lectoria
