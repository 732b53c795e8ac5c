// The mini player as it floats over the desktop: idle, reading aloud with the spoken word
// highlighted, and with an error whose bubble is open; over a real playback model driven through
// scripted speech and a silent audio engine.
#include "Gallery.h"
#include "PlayerTestRig.h"
#include "app/UserFacingErrorMessage.h"
#include "capturetypes/CaptureError.h"
#include "player/ErrorPopoverContent.h"
#include "player/InstantErrorPopoverAnchor.h"
#include "player/MiniPlayerErrorBadge.h"
#include "player/MiniPlayerView.h"
#include "ui/kit/Palette.h"
#include "ui/kit/UiFont.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>

#include <memory>

namespace lectoria::gallery {

namespace {

using State = PlaybackModel::State;

constexpr QSize kPage(640, 440);
constexpr QPoint kPanel(140, 96);

// A desktop: a wallpaper and another application's window, which the translucent panel shows
// through. Keeps the playback rig alive as long as the mini player drawn over it.
class DesktopPage final : public QWidget {
public:
    DesktopPage()
        : rig(std::make_unique<test::PlayerTestRig>())
    {
        setFixedSize(kPage);
    }
    ~DesktopPage() override
    {
        // The views go before the models they show.
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    }

    std::unique_ptr<test::PlayerTestRig> rig;
    test::RecordingWindowOpener opener;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient wallpaper(0, 0, width(), height());
        wallpaper.setColorAt(0, QColor(58, 86, 122));
        wallpaper.setColorAt(0.55, QColor(112, 96, 138));
        wallpaper.setColorAt(1, QColor(206, 132, 108));
        painter.fillRect(rect(), wallpaper);

        // An editor window with a selected sentence, partly under the panel.
        const QRectF window(28, 40, 400, 330);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(window.translated(0, 6), 10, 10);
        painter.setBrush(QColor(250, 250, 248));
        painter.drawRoundedRect(window, 10, 10);
        painter.setBrush(QColor(232, 230, 225));
        painter.drawRoundedRect(QRectF(window.left(), window.top(), window.width(), 34), 10, 10);
        painter.drawRect(QRectF(window.left(), window.top() + 20, window.width(), 14));
        painter.setFont(UiFont::system(13));
        painter.setPen(QColor(60, 60, 60));
        painter.drawText(
            QRectF(window.left(), window.top(), window.width(), 34), Qt::AlignCenter, QStringLiteral("notes.txt"));
        painter.setPen(Qt::NoPen);
        for (int line = 0; line < 11; ++line) {
            const qreal y = window.top() + 56 + line * 24;
            const qreal length = (line % 4 == 3) ? 180 : 340;
            painter.setBrush(line == 2 || line == 3 ? QColor(120, 160, 230, 120) : QColor(0, 0, 0, 0));
            if (line == 2 || line == 3)
                painter.drawRect(QRectF(window.left() + 20, y - 4, length + 4, 18));
            painter.setBrush(QColor(90, 90, 90, 150));
            painter.drawRoundedRect(QRectF(window.left() + 22, y, length, 8), 4, 4);
        }
    }
};

// The scripted speech times the words of the rig's own text: the reading repeats it.
QString readingText()
{
    const QString paragraph = test::PlayerTestRig::defaultText();
    return paragraph + QLatin1Char(' ') + paragraph + QLatin1Char('\n') + paragraph + QLatin1Char('\n') + paragraph;
}

// The page with the mini player in `scheme`, its model brought to `state`; the desktop's words for
// the shortcut's keys when its portal gave some.
DesktopPage* miniPlayerPage(const Scene& scene, State state, MiniPlayerView** made = nullptr,
    const QString& trigger = QString(), const QString& title = QStringLiteral("Selected text"))
{
    auto* page = new DesktopPage;
    page->setPalette(Palette::qtPalette(scene.scheme));
    test::PlayerTestRig& rig = *page->rig;
    DesktopAppSettings settings;
    settings.isGlobalSelectionHotKeyEnabled = true;
    rig.appState.replaceSettings(settings);
    MiniPlayerEnvironment environment
        = MiniPlayerEnvironment::from(rig.appState, rig.windowManager, rig.appIcons, &page->opener, {});
    environment.player.shortcutTrigger.description = [trigger] { return trigger; };
    auto* view = new MiniPlayerView(std::move(environment), scene.scheme, page);
    view->setGeometry(QRect(kPanel, QSize(470, 300)));
    if (made)
        *made = view;
    if (state != State::empty) {
        LibraryItem item = rig.makeItem(TextCaptureRequest::Source::selectedText, 0, readingText());
        item.title = title;
        rig.driveTo(state, item);
    }
    return page;
}

const Registration idleScreen(
    "miniplayer-1-idle", [](const Scene& scene) -> QWidget* { return miniPlayerPage(scene, State::empty); },
    { ColorScheme::dark, ColorScheme::light }, kPage);

// The desktop's portal gave the shortcut keys of its own: the capsule and the hint name them.
const Registration idleDesktopKeysScreen(
    "miniplayer-1-idle-desktop-keys",
    [](const Scene& scene) -> QWidget* {
        return miniPlayerPage(scene, State::empty, nullptr, QStringLiteral("Ctrl+Alt+R"));
    },
    { ColorScheme::dark }, kPage);

const Registration playingScreen(
    "miniplayer-2-playing",
    [](const Scene& scene) -> QWidget* {
        DesktopPage* page = miniPlayerPage(scene, State::playing);
        // A few words in: the spoken word is lit on its line.
        page->rig->engine->advance(2.2);
        QApplication::processEvents();
        return page;
    },
    { ColorScheme::dark, ColorScheme::light }, kPage);

// The mini player in `state` with `message` on its badge, whose bubble is open.
QWidget* errorPage(const Scene& scene, const QString& message, State state = State::paused)
{
    MiniPlayerView* view = nullptr;
    // A capture is named after the application it came from.
    DesktopPage* page = miniPlayerPage(scene, state, &view, QString(), QStringLiteral("gedit"));
    page->rig->appState.setLastErrorMessage(message);
    page->resize(kPage);
    page->show();
    QApplication::processEvents();
    // The pointer rests on the badge: its bubble opens above it. Drawn into the page, where
    // the picture can hold it.
    InstantErrorPopoverAnchor* anchor = view->errorBadge()->anchor();
    const QPointF centre(22, 22);
    QEnterEvent enter(centre, anchor->mapTo(page, centre), anchor->mapToGlobal(centre));
    QCoreApplication::sendEvent(anchor, &enter);
    if (ErrorPopoverContent* bubble = anchor->bubble()) {
        const QRect anchorRect(anchor->mapTo(page, QPoint(0, 0)), anchor->size());
        const QSize size = bubble->size();
        bubble->setWindowFlags(Qt::Widget);
        bubble->setParent(page);
        bubble->move(InstantErrorPopoverAnchor::bubblePosition(anchorRect, size, page->rect()));
        bubble->show();
        bubble->raise();
    }
    return page;
}

const Registration errorScreen(
    "miniplayer-3-error",
    [](const Scene& scene) -> QWidget* {
        return errorPage(
            scene, QStringLiteral("No selected text was available. Select text in another app, then try again."));
    },
    { ColorScheme::dark, ColorScheme::light }, kPage);

// The first capture without the desktop's assistive technologies: nothing has been read yet.
const Registration accessibilityErrorScreen(
    "miniplayer-3-error-accessibility",
    [](const Scene& scene) -> QWidget* {
        return errorPage(scene,
            userFacingErrorMessage(CaptureError(CaptureError::Case::accessibilityPermissionRequired)), State::empty);
    },
    { ColorScheme::dark }, kPage);

} // namespace

} // namespace lectoria::gallery
