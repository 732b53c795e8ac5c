// The player card in each playback state, with its voice and speed pickers open, over a real
// playback model driven through scripted speech and a silent audio engine.
#include "Gallery.h"
#include "GalleryFixtures.h"
#include "PlayerTestRig.h"
#include "player/PlaybackSpeedButton.h"
#include "player/PlayerCard.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Popover.h"

#include <QVBoxLayout>

#include <memory>

namespace lectoria::gallery {

namespace {

using State = PlaybackModel::State;
using Source = TextCaptureRequest::Source;

// A page that keeps the playback rig alive as long as the card drawn over it.
class RigPage final : public QWidget {
public:
    RigPage()
        : rig(std::make_unique<test::PlayerTestRig>())
    {
    }
    // Members are destroyed before the QWidget base, whose destructor would otherwise delete the
    // children. Without this body the card would outlive the rig it reads from.
    ~RigPage() override
    {
        // The views go before the models they show.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }
    std::unique_ptr<test::PlayerTestRig> rig;
};

// Forty copies of the rig's default text, each followed by a space, so that a fraction of the
// length falls well inside a long reading.
QString longText()
{
    QString text;
    for (int paragraph = 0; paragraph < 40; ++paragraph)
        text += test::PlayerTestRig::defaultText() + QLatin1Char(' ');
    return text;
}

// An empty title leaves the item with the one makeItem gave it, and a missing sourcePath skips the
// document part in cardPage.
struct Reading {
    Source source;
    QString title;
    std::optional<QString> sourcePath;
    double position; // of the text, 0…1
};

Reading readingFor(State state)
{
    // There is no default label, so a compiler that checks enum switches can point out a State
    // added later. The cases that break share the PDF reading below; cardPage doesn't ask for a
    // reading when the state is empty.
    switch (state) {
    case State::preparing:
        return { Source::selectedText, QStringLiteral("Selected text"), std::nullopt, 0.0 };
    case State::ready:
        return { Source::manualPaste, QString(), std::nullopt, 0.0 };
    case State::loading:
        return { Source::clipboard, QString(), std::nullopt, 0.12 };
    case State::playing:
    case State::paused:
    case State::empty:
        break;
    }
    return { Source::droppedFile, QStringLiteral("Annual Report 2024"),
        QStringLiteral("/home/user/Documents/Annual Report 2024.pdf"), 0.38 };
}

// A page of `height` with the card at its foot, its model brought to `state`.
RigPage* cardPage(const Scene& scene, State state, int height, PlayerCard** made = nullptr)
{
    auto* page = new RigPage;
    page->setPalette(Palette::qtPalette(scene.scheme));
    page->setAutoFillBackground(true);
    page->setFixedSize(820, height);
    test::PlayerTestRig& rig = *page->rig;
    auto* card = new PlayerCard(rig.environment(), scene.scheme, page);
    // The card keeps its own height and is placed from the bottom up: on a page 600 high, a card
    // 100 high would start at 494 and leave 6 below.
    card->setGeometry(10, height - card->height() - 6, 800, card->height());
    if (made)
        *made = card;
    if (state != State::empty) {
        const Reading reading = readingFor(state);
        const QString text = longText();
        // The cast drops the fraction: 1001 characters at 0.12 give 120.12, so offset 120.
        LibraryItem item = rig.makeItem(reading.source, static_cast<qint64>(text.size() * reading.position), text);
        if (!reading.title.isEmpty())
            item.title = reading.title;
        // The PDF is written before the model is driven to the item, so the file is already on
        // disk when the reading starts. If the library gives no URL, nothing is written and the
        // page is still built.
        if (reading.sourcePath) {
            item.sourceURL = QUrl::fromLocalFile(*reading.sourcePath);
            item.pdf = LibraryItem::PDFDetails { 12, {}, {} };
            // The library's copy, so the card shows the document's first page.
            if (const std::optional<QUrl> copy = rig.library.fileURL(item))
                fixtures::writePDF(copy->toLocalFile(), item.title, QColor(36, 84, 140));
        }
        rig.driveTo(state, item);
    }
    waitForThumbnails(page);
    return page;
}

void registerState(const char* name, State state)
{
    // Built on the first call and kept until the program ends. The pointers keep each Registration
    // at a fixed address while the vector grows.
    static std::vector<std::unique_ptr<Registration>> registrations;
    registrations.push_back(std::make_unique<Registration>(
        QString::fromLatin1(name), [state](const Scene& scene) -> QWidget* { return cardPage(scene, state, 120); }));
}

// Initialising this constant is what runs the six calls, before any scene is asked for.
const bool statesRegistered = [] {
    registerState("player-card-1-empty", State::empty);
    registerState("player-card-2-preparing", State::preparing);
    registerState("player-card-3-ready", State::ready);
    registerState("player-card-4-loading", State::loading);
    registerState("player-card-5-playing", State::playing);
    registerState("player-card-6-paused", State::paused);
    return true;
}();

const Registration voicePickerScreen("player-voice-picker", [](const Scene& scene) -> QWidget* {
    PlayerCard* card = nullptr;
    // The page is taller than the 120 of the plain states to leave room for the popover above the
    // card.
    RigPage* page = cardPage(scene, State::playing, 600, &card);
    card->toggleVoicePicker();
    if (auto* popover = card->findChild<Popover*>())
        embedPopoverAbove(popover, card->voiceButton(), page);
    return page;
});

const Registration speedPickerScreen("player-speed-picker", [](const Scene& scene) -> QWidget* {
    PlayerCard* card = nullptr;
    RigPage* page = cardPage(scene, State::paused, 360, &card);
    DesktopAppSettings settings;
    settings.playbackSpeed = 1.25;
    page->rig->appState.replaceSettings(settings);
    card->speedButton()->togglePopover();
    // Searched under the speed button, not the whole card, so another popover of the card can't be
    // picked up instead. It is looked for after the toggle, and without one the page shows the
    // card alone.
    if (auto* popover = card->speedButton()->findChild<Popover*>())
        embedPopoverAbove(popover, card->speedButton(), page);
    return page;
});

} // namespace

} // namespace lectoria::gallery
