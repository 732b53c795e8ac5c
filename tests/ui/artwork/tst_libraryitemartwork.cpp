/*
 * Checks which picture a library item gets and how large it is drawn. A fixture supplies the
 * surroundings: a counting renderer, an icon lookup that knows one application, and a function
 * that turns an item into a file URL. The first table tests the decision alone, without a widget;
 * the second builds the widget and measures it; the last case takes the storage away and checks
 * that nothing is drawn. The environment points back into the fixture, so the fixture is declared
 * first and outlives the widget built from it.
 */
#include "CountingRenderer.h"
#include "ui/artwork/DocumentThumbnail.h"
#include "ui/artwork/DocumentThumbnails.h"
#include "ui/artwork/LibraryItemArtwork.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/FileTypeImage.h"
#include "ui/kit/IconImage.h"

#include <QTest>

using namespace lectoria;
using namespace lectoria::test;

using Source = TextCaptureRequest::Source;
using Kind = LibraryItemArtwork::Decision::Kind;

// QTest stores table cells by their metatype, so the types used in addColumn and QFETCH are
// declared here. The macro specializes a template of the global namespace, which is why it stands
// outside the unnamed namespace and spells the names in full.
Q_DECLARE_METATYPE(lectoria::TextCaptureRequest::Source)
Q_DECLARE_METATYPE(lectoria::LibraryItemArtwork::Decision::Kind)
Q_DECLARE_METATYPE(std::optional<lectoria::FileTypeIcon>)
Q_DECLARE_METATYPE(lectoria::AppIcon)

namespace {

const QString kInstalledApp = QStringLiteral("org.example.Editor");

// Members are initialized in the order they are declared, so the renderer has to stand before the
// thumbnails that take it. The lambdas capture this, so a fixture must stay where it was made for
// as long as they are in use.
struct Fixture {
    std::shared_ptr<CountingRenderer> renderer = std::make_shared<CountingRenderer>();
    DocumentThumbnails thumbnails { renderer };
    // Filled by the lookup below, so a case can tell an id that was asked for from one that was
    // answered without asking.
    QStringList lookedUp;
    AppIcons appIcons { [this](const QString& appID) -> std::optional<QIcon> {
        lookedUp.append(appID);
        if (appID != kInstalledApp)
            return std::nullopt;
        QPixmap pixmap(64, 64);
        pixmap.fill(Qt::magenta);
        return QIcon(pixmap);
    } };
    // Read when a file URL is asked for, not when the environment is made, so a change also
    // reaches environments already handed out.
    bool storageAvailable = true;

    ArtworkEnvironment environment()
    {
        ArtworkEnvironment made;
        made.fileURL = [this](const LibraryItem& item) -> std::optional<QUrl> {
            if (!storageAvailable)
                return std::nullopt;
            // The path depends on the item's id alone and ends in .pdf whatever the source file
            // was. A dropped RTF is thus drawn from a .pdf path, while its badge comes from the
            // source's name.
            return QUrl::fromLocalFile(QStringLiteral("/library/pdfs/")
                + item.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".pdf"));
        };
        // Plain pointers to members: the environment owns neither of them.
        made.appIcons = &appIcons;
        made.thumbnails = &thumbnails;
        return made;
    }
};

// Builds an item with a new random id, which gives it a library path, and so a thumbnail, of its
// own.
LibraryItem item(
    Source source, std::optional<QString> sourcePath = std::nullopt, std::optional<QString> appID = std::nullopt)
{
    LibraryItem made;
    made.id = QUuid::createUuid();
    made.title = QStringLiteral("Reading");
    made.source = source;
    if (sourcePath)
        made.sourceURL = QUrl::fromLocalFile(*sourcePath);
    // An empty string is passed on as a value and not turned into nullopt; the row with the empty
    // application id relies on this.
    made.sourceAppBundleID = appID;
    return made;
}

} // namespace

class LibraryItemArtworkTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decides_data();
    void decides();
    void sizesFollowTheMetrics_data();
    void sizesFollowTheMetrics();
    void withoutStorageNoThumbnailIsAskedFor();
};

void LibraryItemArtworkTest::decides_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<std::optional<FileTypeIcon>>("placeholder");
    QTest::addColumn<AppIcon>("kindIcon");
    // A row takes each value with its exact type, which has to match the column. A bare nullopt or
    // enumerator would not, hence the typed optional here and the AppIcon(...) around the icons
    // below.
    const auto none = std::optional<FileTypeIcon>();
    // The capital .PDF also shows that the case of the extension does not matter.
    QTest::newRow("dropped PDF") << item(Source::droppedFile, QStringLiteral("/home/u/Paper.PDF"))
                                 << Kind::documentThumbnail << std::optional<FileTypeIcon>(FileTypeIcon::pdf)
                                 << AppIcon(AppIcon::richText);
    QTest::newRow("dropped RTF: the text file's thumbnail, the RTF badge")
        << item(Source::droppedFile, QStringLiteral("/home/u/Letter.rtf")) << Kind::documentThumbnail
        << std::optional<FileTypeIcon>(FileTypeIcon::text) << AppIcon(AppIcon::documents);
    QTest::newRow("dropped file of an unknown type: the kind box")
        << item(Source::droppedFile, QStringLiteral("/home/u/data.xyz")) << Kind::documentThumbnail << none
        << AppIcon(AppIcon::documents);
    QTest::newRow("dropped file without extension") << item(Source::droppedFile, QStringLiteral("/home/u/README"))
                                                    << Kind::documentThumbnail << none << AppIcon(AppIcon::documents);
    // The source alone decides for a thumbnail; without a path only the badge is lost.
    QTest::newRow("dropped file, no source URL")
        << item(Source::droppedFile) << Kind::documentThumbnail << none << AppIcon(AppIcon::documents);
    // The application is installed and could give an icon, so this row fixes the order: the file
    // is considered first.
    QTest::newRow("a file wins over its application")
        << item(Source::droppedFile, QStringLiteral("/home/u/Book.epub"), kInstalledApp) << Kind::documentThumbnail
        << std::optional<FileTypeIcon>(FileTypeIcon::epub) << AppIcon(AppIcon::documents);
    QTest::newRow("selected text from an installed application") << item(Source::selectedText, std::nullopt,
        kInstalledApp) << Kind::applicationIcon << none << AppIcon(AppIcon::selectedText);
    // Having an id is not enough. When the lookup finds nothing, the item is treated like one
    // without an application.
    QTest::newRow("selected text from an application not installed") << item(Source::selectedText, std::nullopt,
        QStringLiteral("org.example.Gone")) << Kind::kindBox << none << AppIcon(AppIcon::selectedText);
    QTest::newRow("clipboard without an application")
        << item(Source::clipboard) << Kind::kindBox << none << AppIcon(AppIcon::clipboard);
    QTest::newRow("pasted text, empty application id")
        << item(Source::manualPaste, std::nullopt, QString()) << Kind::kindBox << none << AppIcon(AppIcon::pastedText);
}

void LibraryItemArtworkTest::decides()
{
    QFETCH(LibraryItem, item);
    QFETCH(Kind, kind);
    QFETCH(std::optional<FileTypeIcon>, placeholder);
    QFETCH(AppIcon, kindIcon);
    Fixture fixture;
    const LibraryItemArtwork::Decision decision = LibraryItemArtwork::decide(item, fixture.environment());
    QCOMPARE(decision.kind, kind);
    QCOMPARE(decision.placeholder, placeholder);
    QCOMPARE(decision.kindIcon, kindIcon);
    // The icon is there exactly when the kind says so, so code that has looked at the kind may use
    // the icon without a second test.
    QCOMPARE(decision.applicationIcon.has_value(), kind == Kind::applicationIcon);
    // The expected URL comes from a second environment. Both build it from the item's id, so they
    // agree.
    if (kind == Kind::documentThumbnail)
        QCOMPARE(decision.fileURL, fixture.environment().fileURL(item));
    // An empty id is never looked up.
    QVERIFY(!fixture.lookedUp.contains(QString()));
}

void LibraryItemArtworkTest::sizesFollowTheMetrics_data()
{
    QTest::addColumn<LibraryItem>("item");
    QTest::addColumn<bool>("playerCard");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("innerSide"); // the badge or the kind icon; 0 for none
    const LibraryItem pdf = item(Source::droppedFile, QStringLiteral("/home/u/Paper.pdf"));
    const LibraryItem clipboard = item(Source::clipboard);
    const LibraryItem fromApp = item(Source::selectedText, std::nullopt, kInstalledApp);
    // Files keep a box of 30 × 40 in both places and only the badge grows, from 26 to 28. The
    // other two kinds change their outer size as well: 28 to 36 and 24 to 40.
    QTest::newRow("file in a row") << pdf << false << QSize(30, 40) << 26;
    QTest::newRow("file in the card") << pdf << true << QSize(30, 40) << 28;
    QTest::newRow("clipboard in a row") << clipboard << false << QSize(28, 28) << 15;
    QTest::newRow("clipboard in the card") << clipboard << true << QSize(36, 36) << 18;
    QTest::newRow("application in a row") << fromApp << false << QSize(24, 24) << 0;
    QTest::newRow("application in the card") << fromApp << true << QSize(40, 40) << 0;
}

void LibraryItemArtworkTest::sizesFollowTheMetrics()
{
    QFETCH(LibraryItem, item);
    QFETCH(bool, playerCard);
    QFETCH(QSize, size);
    QFETCH(int, innerSide);
    // Storage is available by default, so the URL below has a value in every row, even for items
    // that ask for no thumbnail.
    Fixture fixture;
    // The thumbnail never arrives here: the placeholder stays.
    fixture.renderer->setFailing(fixture.environment().fileURL(item)->toLocalFile(), true);
    LibraryItemArtwork artwork(fixture.environment(), item,
        playerCard ? LibraryItemArtwork::Metrics::playerCard() : LibraryItemArtwork::Metrics::libraryRow());
    artwork.show();
    QCOMPARE(artwork.size(), size);
    // Looks for the badge first, then for the kind icon. With neither, innerSide has to be 0, so a
    // file that lost its badge fails here and does not pass unmeasured.
    if (auto* badge = artwork.findChild<FileTypeImage*>())
        QCOMPARE(badge->sizeHint().width(), innerSide);
    else if (auto* icon = artwork.findChild<IconImage*>())
        QCOMPARE(icon->width(), innerSide);
    else
        QCOMPARE(innerSide, 0);
}

void LibraryItemArtworkTest::withoutStorageNoThumbnailIsAskedFor()
{
    Fixture fixture;
    fixture.storageAvailable = false;
    LibraryItemArtwork artwork(fixture.environment(), item(Source::droppedFile, QStringLiteral("/home/u/Paper.pdf")),
        LibraryItemArtwork::Metrics::libraryRow());
    artwork.show();
    // The thumbnail widget exists even though there is no file to draw, since the kind was chosen
    // by the source.
    QVERIFY(artwork.thumbnail());
    QTRY_VERIFY(!artwork.thumbnail()->image());
    // An image that has not arrived yet also counts as none, so a queued request gets its chance
    // to run before the calls are counted.
    QCoreApplication::processEvents();
    QCOMPARE(fixture.renderer->calls.load(), 0);
    // Unlike isHidden, isVisible also takes the parents into account, so the badge is really on
    // show.
    QVERIFY(artwork.findChild<FileTypeImage*>()->isVisible());
}

QTEST_MAIN(LibraryItemArtworkTest)
#include "tst_libraryitemartwork.moc"
