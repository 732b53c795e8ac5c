// The text reader: the document pane's look and the mini player's plates, with a spoken word, the
// "Start from here" popover, the find bar, and "Jump to Current" over a word scrolled out of view.
#include "Gallery.h"

#include "app/DesktopReaderFontFamily.h"
#include "ui/kit/Palette.h"
#include "ui/readers/JumpToCurrentButton.h"
#include "ui/readers/PlaybackReader.h"
#include "ui/readers/ReaderController.h"
#include "ui/readers/ReaderFindBar.h"
#include "ui/readers/ReaderTextView.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace lectoria::gallery {

namespace {

// The doubled newline leaves an empty paragraph in the middle, so the pictures also show how the
// reader spaces and backs a paragraph without text. The stages below search for "towpath" and
// "barges", which must stay in it.
const QString kText = QStringLiteral(
    "The river was wide and slow where it passed the mill, and in the evenings the light lay on it like "
    "a sheet of brass. Anna walked along the towpath every day after school, counting the barges.\n"
    "Some carried coal, some timber, and once a whole deck of crated geese that complained the length "
    "of the lock. She learned the names painted on their bows and the dogs that rode on their roofs.\n"
    "\n"
    "By the summer she knew which lock-keeper whistled and which one swore, and she knew that the "
    "water, for all its patience, was always on its way somewhere else.\n"
    "In the autumn the barges came less often, and the mill wheel turned for no one but the ducks.");

// The document pane's reader style (light window; in the dark scheme the same with light text).
ReaderStyle documentStyle(ColorScheme scheme)
{
    ReaderStyle style;
    style.font = readerFont(DesktopReaderFontFamily::sansSerif, 17);
    // An alpha of 230 out of 255 makes the white about 90 percent opaque, so a little of the
    // background shows through the text.
    style.textColor = scheme == ColorScheme::dark ? QColor(255, 255, 255, 230) : Palette::ink();
    style.lineSpacing = 8;
    style.paragraphSpacing = 0;
    style.insets = QSizeF(40, 16);
    style.highlightColor = Palette::accent();
    style.highlightedTextColor = Palette::ink();
    style.bottomOverscroll = 128;
    return style;
}

// The mini player's reader style, plates behind every paragraph.
ReaderStyle miniPlayerStyle(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    ReaderStyle style;
    style.font = readerFont(DesktopReaderFontFamily::sansSerif, 17);
    style.textColor = dark ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 209);
    style.lineSpacing = 7;
    // Unlike the document style, which adds nothing between paragraphs, this one separates them,
    // so the plates behind neighbouring paragraphs have a gap to show.
    style.paragraphSpacing = 10;
    style.insets = QSizeF(10, 6);
    style.highlightColor = Palette::accent();
    style.highlightedTextColor = Palette::onAccentInk();
    // In the light scheme the plate is black at 71 out of 255, about 28 percent, so the host's
    // background still shows through it.
    style.lineBacking = ReaderStyle::LineBacking { dark ? Palette::darkLineBacking() : QColor(0, 0, 0, 71), 8, 4, 8 };
    style.bottomOverscroll = 34;
    return style;
}

// A reader in a host that keeps its controller alive as long as the picture needs it.
QWidget* reader(const Scene& scene, const ReaderStyle& style, QSize size, const QColor& background,
    const std::function<void(ReaderController&, ReaderView&)>& stage)
{
    // The order here matters to callers: the host is shown, the controller gets the document, and
    // only then does stage run, so it can rely on text and a spoken word being in place. The view
    // is passed by reference so that stage can change it and call update again; it is a local and
    // must not be kept after stage returns.
    auto* host = new QWidget;
    QPalette palette = Palette::qtPalette(scene.scheme);
    // The background replaces the palette's window colour, and autoFillBackground makes the host
    // paint it. Translucent text and plates are blended with this colour.
    palette.setColor(QPalette::Window, background);
    host->setPalette(palette);
    host->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* controller = new ReaderController(BootClock::shared(), host);
    controller->setColorScheme(scene.scheme);
    layout->addWidget(controller->widget());
    host->resize(size);
    host->show();
    // The pending show and resize events are handled first, so the reader has its final size when
    // the document arrives.
    QApplication::processEvents();

    auto document = std::make_shared<SpeechDocument>();
    document->itemID = QUuid::createUuid();
    document->text = kText;
    // The length is in UTF-16 units, as are the offsets indexOf returns, so ranges found in kText
    // fit the document directly.
    document->length = kText.size();
    ReaderView view;
    view.document = document;
    view.style = style;
    view.isSearchable = true;
    const qint64 spoken = kText.indexOf(QStringLiteral("towpath"));
    // The end is exclusive: "towpath" has 7 letters.
    view.spokenRange = OffsetRange { spoken, spoken + 7 };
    controller->update(view);
    stage(*controller, view);
    QApplication::processEvents();
    return host;
}

const Registration documentScreen(
    "reader-text",
    [](const Scene& scene) {
        const QColor background = scene.scheme == ColorScheme::dark ? QColor(30, 30, 32) : Palette::paper();
        return reader(scene, documentStyle(scene.scheme), QSize(640, 420), background,
            [](ReaderController& controller, ReaderView&) {
                // The first "barges" closes the first paragraph, a different word from the spoken
                // one, so the highlight and the popover can be seen apart.
                const qint64 word = kText.indexOf(QStringLiteral("barges"));
                controller.showStartPopover({ word, word + 6 });
            });
    },
    { ColorScheme::light, ColorScheme::dark }, QSize(640, 420));

const Registration platesScreen(
    "reader-plates",
    [](const Scene& scene) {
        const QColor background = scene.scheme == ColorScheme::dark ? QColor(44, 44, 48) : QColor(222, 219, 212);
        // The plates need no staging, so the stage is empty and the picture shows the reader just
        // as the first update leaves it.
        return reader(
            scene, miniPlayerStyle(scene.scheme), QSize(420, 360), background, [](ReaderController&, ReaderView&) {});
    },
    { ColorScheme::light, ColorScheme::dark }, QSize(420, 360));

const Registration findScreen(
    "reader-find",
    [](const Scene& scene) {
        const QColor background = scene.scheme == ColorScheme::dark ? QColor(30, 30, 32) : Palette::paper();
        return reader(scene, documentStyle(scene.scheme), QSize(640, 420), background,
            [](ReaderController& controller, ReaderView& view) {
                // The request reaches the controller as part of the view, so the changed view has
                // to go through update once more.
                view.findRequest
                    = ReaderFindRequest { QUuid::createUuid(), ReaderFindRequest::Action::showFindInterface };
                controller.update(view);
                // The interface is asked for before its field is filled, and the field is filled
                // before the next match is asked for, since a match can only be looked for once
                // there is a term.
                controller.findBar()->field()->setText(QStringLiteral("the"));
                controller.performFindAction(ReaderFindRequest::Action::nextMatch);
            });
    },
    { ColorScheme::light, ColorScheme::dark }, QSize(640, 420));

// "Jump to Current" over a reader whose spoken word was scrolled out of view, as the reading area
// lays it: centred, 8 points below the top.
QWidget* jumpOverReader(const Scene& scene, const ReaderStyle& style, QSize size, const QColor& background,
    const JumpToCurrentButton::Style& jumpStyle, bool fadesBottomEdge)
{
    // Scrolling is done inside the stage, when the text is in place and the maximum scroll
    // position can be known. The button is added after the reader is complete.
    QWidget* host
        = reader(scene, style, size, background, [fadesBottomEdge](ReaderController& controller, ReaderView&) {
              // The spoken word near the top is scrolled away; with the fade, text still continues below.
              ReaderTextView* view = controller.textView();
              // Going to the very end would leave nothing below the bottom edge for the fade to
              // cover, so with the fade the view stops halfway.
              view->setScrollY(fadesBottomEdge ? view->maximumScrollY() / 2 : view->maximumScrollY());
              if (fadesBottomEdge)
                  view->setBottomFade(PlaybackReader::bottomFadeHeight);
          });
    // The button is a child of the host but not in its layout, so it lies over the reader instead
    // of taking space from it, and has to be placed by hand.
    auto* button = new JumpToCurrentButton(host);
    button->setStyle(jumpStyle);
    const QSize hint = button->sizeHint();
    // Half the leftover width goes on each side: a button 140 wide on a 640 host starts at x 250.
    button->setGeometry(
        (size.width() - hint.width()) / 2, JumpToCurrentButton::topPadding, hint.width(), hint.height());
    button->setShown(true, false);
    // The reader's widget is a sibling in the same host, so the button is brought to the front to
    // be drawn over it.
    button->raise();
    QApplication::processEvents();
    return host;
}

// At 240 high instead of the 420 of the plain text screen, much less of the text fits, which
// leaves more of it to scroll.
const Registration jumpScreen(
    "reader-jump",
    [](const Scene& scene) {
        const bool dark = scene.scheme == ColorScheme::dark;
        const QColor background = dark ? QColor(30, 30, 32) : Palette::paper();
        return jumpOverReader(scene, documentStyle(scene.scheme), QSize(640, 240), background,
            { Palette::ink(), Palette::accent(), Palette::white(), Palette::hairline() }, false);
    },
    { ColorScheme::light, ColorScheme::dark }, QSize(640, 240));

// The mini player's look: plates, the bottom edge fading while text continues below, and the
// button's translucent colours.
const Registration jumpMiniScreen(
    "reader-jump-mini",
    [](const Scene& scene) {
        const bool dark = scene.scheme == ColorScheme::dark;
        const QColor background = dark ? QColor(44, 44, 48) : QColor(222, 219, 212);
        // The style is kept in a variable because the button takes its text colour from it, so the
        // two cannot drift apart.
        const ReaderStyle style = miniPlayerStyle(scene.scheme);
        QColor fill = Palette::accent();
        // This changes a copy of the accent colour only. The black below at 158 out of 255 has the
        // same 62 percent opacity, and the white at 61 has about 24 percent.
        fill.setAlphaF(0.62f);
        return jumpOverReader(scene, style, QSize(420, 260), background,
            { style.textColor, fill, QColor(0, 0, 0, 158), QColor(255, 255, 255, 61) }, true);
    },
    { ColorScheme::light, ColorScheme::dark }, QSize(420, 260));

} // namespace

} // namespace lectoria::gallery
