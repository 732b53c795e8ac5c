// The artwork of library items, one row per kind of reading: the thumbnails our renderers draw
// from sample files, as the library list and the player card size them.
#include "Gallery.h"
#include "GalleryFixtures.h"
#include "library/LibraryItem.h"
#include "ui/artwork/DocumentThumbnails.h"
#include "ui/artwork/LibraryItemArtwork.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QTemporaryDir>

namespace lectoria::gallery {

namespace {

using Source = TextCaptureRequest::Source;

// The sample files live as long as the page.
class ThumbnailPage final : public QWidget {
public:
    // Deletes the folder and the sample files in it when the page is destroyed.
    QTemporaryDir folder;
    // Maps an item's id to the library's copy of its file. Text readings have no entry, and that
    // absence is how the fileURL lookup tells them apart.
    QHash<QUuid, QUrl> copies;
};

struct Row {
    QString caption;
    Source source;
    QString sourceName; // the file the user brought in; empty for text
    QString storedCopy; // the library's copy; empty for text
};

// The label has no parent yet: adding it to the page's grid gives it one, and with it an owner.
QLabel* label(const QString& text, const Scene& scene, bool secondary = false)
{
    auto* made = new QLabel(text);
    made->setFont(UiFont::system(secondary ? 11 : 13));
    // Starts from the label's own palette and changes one colour, so its other roles stay as they
    // were. Secondary text is the same colour at 60% opacity.
    QPalette palette = made->palette();
    QColor colour = Palette::qtPalette(scene.scheme).color(QPalette::WindowText);
    if (secondary)
        colour.setAlphaF(0.6f);
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
    return made;
}

const Registration thumbnailsScreen("artwork-thumbnails", [](const Scene& scene) -> QWidget* {
    auto* page = new ThumbnailPage;
    page->setPalette(Palette::qtPalette(scene.scheme));
    page->setAutoFillBackground(true);
    const QString folder = page->folder.path();
    using namespace fixtures;
    // The files are written while this list is built, as each write call returns the path stored
    // in its row. The rows for gone.pdf and data.xyz only name a path in the folder, and no file
    // is written there.
    const QList<Row> rows {
        { QStringLiteral("PDF: first page"), Source::droppedFile, QStringLiteral("Annual Report.pdf"),
            writePDF(folder + QStringLiteral("/report.pdf"), QStringLiteral("Annual Report"), QColor(36, 84, 140)) },
        { QStringLiteral("EPUB: cover"), Source::droppedFile, QStringLiteral("The Long Road.epub"),
            writeEPUB(folder, QStringLiteral("The Long Road"), QColor(150, 60, 40)) },
        { QStringLiteral("Word: stored preview"), Source::droppedFile, QStringLiteral("Minutes.docx"),
            writeDocxWithPreview(folder, QColor(43, 87, 154)) },
        { QStringLiteral("Word without a preview: first page"), Source::droppedFile, QStringLiteral("Notes.docx"),
            writeDocxWithoutPreview(folder) },
        { QStringLiteral("OpenDocument: stored preview"), Source::droppedFile, QStringLiteral("Letter.odt"),
            writeODTWithPreview(folder, QColor(24, 122, 80)) },
        { QStringLiteral("Text: first lines"), Source::droppedFile, QStringLiteral("Journal.txt"),
            writeText(folder + QStringLiteral("/journal.txt"),
                QStringLiteral("Monday\n\nThe morning was grey and the harbour quiet. We walked along the pier "
                               "and talked about the summer, the boat and the long evenings.\n\n")
                    .repeated(12)) },
        { QStringLiteral("Markdown, kept as text"), Source::droppedFile, QStringLiteral("README.md"),
            writeText(folder + QStringLiteral("/readme.txt"),
                QStringLiteral("Lectoria\n\nReads text aloud. Drop a document or paste text to begin.\n\n")
                    .repeated(10)) },
        { QStringLiteral("Missing copy: badge"), Source::droppedFile, QStringLiteral("Slides.pdf"),
            folder + QStringLiteral("/gone.pdf") },
        { QStringLiteral("Unknown type: kind icon"), Source::droppedFile, QStringLiteral("data.xyz"),
            folder + QStringLiteral("/data.xyz") },
        { QStringLiteral("Clipboard"), Source::clipboard, QString(), QString() },
        { QStringLiteral("Pasted text"), Source::manualPaste, QString(), QString() },
        { QStringLiteral("Selected text"), Source::selectedText, QString(), QString() },
    };

    ArtworkEnvironment environment;
    // Holds the page by pointer and reads the map at the time of the call, so entries added in the
    // loop below are seen even though the lookup is set up first.
    environment.fileURL = [page](const LibraryItem& item) -> std::optional<QUrl> {
        // Without this check, value() would return an empty URL for a text reading, wrapped in an
        // optional that looks filled. A missing file is a different case: gone.pdf has an entry,
        // so its URL is returned though nothing is there.
        if (!page->copies.contains(item.id))
            return std::nullopt;
        return page->copies.value(item.id);
    };
    // Static because the environment keeps only its address, which must stay valid after this
    // function returns. It finds no icon for any application, so the picture doesn't depend on
    // what is installed on the machine.
    static AppIcons noIcons([](const QString&) { return std::optional<QIcon>(); });
    environment.appIcons = &noIcons;
    environment.thumbnails = &DocumentThumbnails::shared();

    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(24, 20, 24, 20);
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(10);
    grid->addWidget(label(QStringLiteral("Reading"), scene, true), 0, 0);
    grid->addWidget(label(QStringLiteral("Library row"), scene, true), 0, 1, Qt::AlignHCenter);
    grid->addWidget(label(QStringLiteral("Player card"), scene, true), 0, 2, Qt::AlignHCenter);
    // Row 0 holds the column headings.
    int line = 1;
    for (const Row& row : rows) {
        LibraryItem item;
        // The id is the key into copies, so it must differ for each row; a repeated one would
        // replace an earlier row's file.
        item.id = QUuid::createUuid();
        item.title = row.caption;
        item.source = row.source;
        if (!row.sourceName.isEmpty()) {
            // This path only carries the name the user would have seen, while the contents come
            // from the stored copy. The Markdown row shows the difference: its source is
            // README.md, its copy readme.txt. The copy is entered before the artwork widgets are
            // made, so a lookup from their constructors would already find it.
            item.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/user/") + row.sourceName);
            page->copies.insert(item.id, QUrl::fromLocalFile(row.storedCopy));
        }
        grid->addWidget(label(row.caption, scene), line, 0, Qt::AlignVCenter);
        // Both widgets get the same item and environment and differ only in metrics, so a row
        // compares one artwork at two sizes.
        grid->addWidget(new LibraryItemArtwork(environment, item, LibraryItemArtwork::Metrics::libraryRow()), line, 1,
            Qt::AlignCenter);
        grid->addWidget(new LibraryItemArtwork(environment, item, LibraryItemArtwork::Metrics::playerCard()), line, 2,
            Qt::AlignCenter);
        ++line;
    }
    // Called once all the artwork is in the grid, so that the page is handed over with its
    // thumbnails drawn.
    waitForThumbnails(page);
    return page;
});

} // namespace

} // namespace lectoria::gallery
