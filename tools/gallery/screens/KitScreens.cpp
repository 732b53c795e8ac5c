// The interface kit's controls in their states.
#include "Gallery.h"

#include "app/DesktopVoice.h"
#include "base/AppIcon.h"
#include "ui/kit/DurationText.h"
#include "ui/kit/EditorialTextEditor.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/FileTypeImage.h"
#include "ui/kit/GlassCard.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/KeyCap.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/OpenMainWindowButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Popover.h"
#include "ui/kit/ProgressTrack.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Switch.h"
#include "ui/kit/UiFont.h"
#include "ui/kit/VoiceAvatar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace lectoria::gallery {

namespace {

// Taken from the scene and not from a widget, because a new label without a parent still carries
// the dark application palette.
QColor foreground(const Scene& scene)
{
    return Palette::qtPalette(scene.scheme).color(QPalette::WindowText);
}

// Sets its colour explicitly, the scheme's text colour at 60 percent opacity, so it reads
// correctly in both schemes before and after it joins a page.
QLabel* caption(const QString& text, const Scene& scene)
{
    auto* label = new QLabel(text);
    label->setFont(UiFont::system(11));
    QPalette palette = label->palette();
    QColor color = foreground(scene);
    color.setAlphaF(0.6f);
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The parent layout takes ownership of the new row, and widgets added to the row become children
// of the page. The parent must therefore already be installed on its widget, as panel() does.
QHBoxLayout* row(QVBoxLayout* parent, int spacing = 12)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

// The cast is unchecked: it is valid only for a widget whose layout is a QVBoxLayout, such as one
// made by panel().
QVBoxLayout* layoutOf(QWidget* widget)
{
    return static_cast<QVBoxLayout*>(widget->layout());
}

// A named colour swatch.
class Swatch final : public QWidget {
public:
    Swatch(const QString& name, const QColor& color)
        : m_name(name)
        , m_color(color)
    {
        // The chip takes the left 40 units and the text starts at 48, which leaves 102 for the
        // name and the colour value.
        setFixedSize(150, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-unit offset lets the one-unit outline cover whole units. At x = 0.5 it spans 0
        // to 1; at 0 it would straddle the widget's edge and be cut.
        const QRectF chip(0.5, 0.5, 40, 40);
        // A checkerboard shows through the translucent colours.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                painter.fillRect(
                    QRectF(x * 10 + 0.5, y * 10 + 0.5, 10, 10), (x + y) % 2 ? QColor(220, 220, 220) : Qt::white);
        // The order matters: the colour goes over the checkerboard, which covers the same 40 by 40
        // area, and the outline goes last so the fill does not hide it.
        painter.fillRect(chip, m_color);
        painter.setPen(Palette::hairline());
        painter.drawRect(chip);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(UiFont::system(11, FontWeight::medium));
        painter.drawText(QPointF(48, 14), m_name);
        painter.setFont(UiFont::monospaced(10));
        // Alpha comes first in this form, so opaque white reads #FFFFFFFF and a translucent colour
        // can be told from an opaque one.
        painter.drawText(QPointF(48, 30), m_color.name(QColor::HexArgb).toUpper());
    }

private:
    QString m_name;
    QColor m_color;
};

// The lambda body runs from main's loop. Widgets and fonts belong inside it, since registration
// happens before QApplication exists.
const Registration paletteScreen("kit-palette", [](const Scene& scene) {
    QWidget* page = panel(scene);
    auto* grid = new QGridLayout;
    const QList<std::pair<const char*, QColor>> colours = {
        { "ink", Palette::ink() },
        { "secondaryInk", Palette::secondaryInk() },
        { "mutedInk", Palette::mutedInk() },
        { "hairline", Palette::hairline() },
        { "paper", Palette::paper() },
        { "wash", Palette::wash() },
        { "track", Palette::track() },
        { "white", Palette::white() },
        { "accent", Palette::accent() },
        { "accentSoft", Palette::accentSoft() },
        { "warning", Palette::warning() },
        { "chromeInk", Palette::chromeInk() },
        { "chromeFill", Palette::chromeFill() },
        { "onAccentInk", Palette::onAccentInk() },
        { "darkLineBacking", Palette::darkLineBacking() },
        { "darkCardTint", Palette::darkCardTint() },
        { "badgeStroke", Palette::badgeStroke() },
    };
    // Fills rows of four from the left: index 5 lands in row 1, column 1, and the last of the 17
    // colours, index 16, starts row 4.
    for (int i = 0; i < colours.size(); ++i)
        grid->addWidget(new Swatch(QString::fromLatin1(colours[i].first), colours[i].second), i / 4, i % 4);
    // The grid was made without a parent; adding it here gives it an owner and makes the swatches
    // children of the page.
    layoutOf(page)->addLayout(grid);
    return page;
});

const Registration typographyScreen("kit-typography", [](const Scene& scene) {
    QWidget* page = panel(scene);
    auto* layout = layoutOf(page);
    // Replaces the spacing of 16 set by panel(), so the samples sit closer together.
    layout->setSpacing(8);
    // Captures by reference, which is fine because it is called only while this renderer runs. The
    // sample texts name their own size and weight, so a changed font needs its text changed too.
    auto add = [&](const QFont& font, const QString& text) {
        auto* label = new QLabel(text);
        label->setFont(font);
        layout->addWidget(label);
    };
    add(UiFont::tracked(UiFont::system(30, FontWeight::light), -0.7),
        QStringLiteral("Listen to anything. 30 light, −0.7"));
    add(UiFont::tracked(UiFont::system(24), -0.48), QStringLiteral("The reading's title, 24 regular, −0.48"));
    add(UiFont::system(15, FontWeight::medium), QStringLiteral("Now playing title, 15 medium"));
    add(UiFont::system(14, FontWeight::medium), QStringLiteral("Sign in to start listening, 14 medium"));
    add(UiFont::system(13), QStringLiteral("Body text of rows and settings, 13 regular"));
    add(UiFont::system(13, FontWeight::semibold), QStringLiteral("1.25× speed rows, 13 semibold"));
    add(UiFont::system(12), QStringLiteral("Captions and the error strip, 12 regular"));
    add(UiFont::monospaced(11), QStringLiteral("Selected text · 1:05 / 4:10 — 11 monospaced"));
    layout->addWidget(new MonoLabel(QStringLiteral("Paste text · mono label"), Palette::secondaryInk()));
    layout->addWidget(new MonoLabel(QStringLiteral("pdf · 12 min listen · 3,456 words"), foreground(scene)));
    layout->addWidget(caption(QStringLiteral("Interface face: ") + UiFont::interfaceFamily(), scene));
    return page;
});

const Registration buttonsScreen("kit-buttons", [](const Scene& scene) {
    QWidget* page = panel(scene);
    // Main expands the size hint to this minimum, which gives the full-width buttons below a
    // definite width to fill.
    page->setMinimumWidth(560);
    auto* layout = layoutOf(page);
    // The style parameter is generic because the ink and outline styles are separate types; the
    // body is compiled once for each and picks the matching InkButton constructor.
    auto addRow = [&](const QString& title, auto style) {
        layout->addWidget(caption(title, scene));
        auto* line = row(layout);
        auto* normal = new InkButton(QStringLiteral("Add to library"), style);
        auto* pressed = new InkButton(QStringLiteral("Pressed"), style);
        // Sets the pressed look directly, without a mouse event or a click being emitted.
        pressed->setDown(true);
        auto* disabled = new InkButton(QStringLiteral("Disabled"), style);
        disabled->setEnabled(false);
        line->addWidget(normal);
        line->addWidget(pressed);
        line->addWidget(disabled);
        // The stretch takes the spare width, so the three buttons keep to the left at their own
        // widths.
        line->addStretch();
    };
    addRow(QStringLiteral("Ink, regular: idle, pressed (0.8), disabled (0.4)"), InkButtonStyle {});
    addRow(QStringLiteral("Outline, regular"), OutlineButtonStyle {});
    layout->addWidget(caption(QStringLiteral("Large and prominent fill the width offered"), scene));
    // Added straight to the vertical layout, without a row and its stretch, so the button is
    // offered the page's full inner width.
    layout->addWidget(new InkButton(QStringLiteral("Sign in"), InkButtonStyle { InkButtonSize::large }));
    layout->addWidget(new InkButton(QStringLiteral("Create an account"), OutlineButtonStyle { InkButtonSize::large }));
    layout->addWidget(new InkButton(QStringLiteral("Continue"), InkButtonStyle { InkButtonSize::prominent }));
    auto* disabled = new InkButton(QStringLiteral("Continue (disabled)"), InkButtonStyle { InkButtonSize::prominent });
    disabled->setEnabled(false);
    layout->addWidget(disabled);
    layout->addWidget(caption(QStringLiteral("Open-main-window button"), scene));
    auto* openRow = row(layout);
    // The button gets the context's opener, which in the gallery ignores requests.
    openRow->addWidget(new OpenMainWindowButton(QStringLiteral("Settings…"), {}, scene.context.windowOpener));
    openRow->addStretch();
    return page;
});

const Registration editorScreen("kit-text-editor", [](const Scene& scene) {
    QWidget* page = panel(scene);
    // Both editors are offered the page's inner width: 520 less two margins of 24 leaves at least
    // 472.
    page->setMinimumWidth(520);
    auto* layout = layoutOf(page);
    layout->addWidget(caption(QStringLiteral("Empty: placeholder"), scene));
    layout->addWidget(new EditorialTextEditor(QStringLiteral("Paste or type anything you want to hear…"), 120));
    layout->addWidget(caption(QStringLiteral("With text, focused (ink border)"), scene));
    auto* focused = new EditorialTextEditor(QStringLiteral("Tell us what happened…"), 120);
    focused->setText(QStringLiteral("The reader stopped after the second chapter.\nIt happened twice."));
    layout->addWidget(focused);
    // Called after the editor has joined the page but before the page is shown. Qt remembers the
    // request and gives the focus once the window is up, so the picture can show the focused
    // border.
    focused->editor()->setFocus(Qt::TabFocusReason);
    return page;
});

const Registration smallPartsScreen("kit-keycaps-progress", [](const Scene& scene) {
    QWidget* page = panel(scene);
    page->setMinimumWidth(460);
    auto* layout = layoutOf(page);
    layout->addWidget(caption(QStringLiteral("Key caps"), scene));
    // A spacing of 6 in place of the default 12 keeps the hint and the caps together as one
    // phrase.
    auto* keys = row(layout, 6);
    auto* hint = new QLabel(QStringLiteral("In any app, select text and press"));
    hint->setFont(UiFont::system(13));
    keys->addWidget(hint);
    keys->addWidget(new KeyCap(QStringLiteral("Super")));
    keys->addWidget(new KeyCap(QStringLiteral("E")));
    keys->addWidget(new KeyCap(QStringLiteral("Ctrl")));
    keys->addWidget(new KeyCap(QStringLiteral("↵")));
    keys->addStretch();
    layout->addWidget(new Hairline(Qt::Horizontal));
    layout->addWidget(
        caption(QStringLiteral("Progress: −0.2 (track only), 0.35, 1.7 (full), 0.6 without track, NaN"), scene));
    // Values below 0 and above 1 are included on purpose, to show how the bar draws them. The
    // caption above lists them in this order, so the two must change together.
    for (double fraction : { -0.2, 0.35, 1.7 })
        layout->addWidget(new ProgressTrack(fraction, 3, Palette::accent(), Palette::track()));
    // An empty optional stands for no track colour, unlike the bars above, which pass one.
    layout->addWidget(new ProgressTrack(0.6, 3, Palette::accent(), std::nullopt));
    // NaN gets its own bar because comparisons with it are false, so it can slip through a clamp
    // that handles −0.2 and 1.7.
    layout->addWidget(new ProgressTrack(std::numeric_limits<double>::quiet_NaN(), 6, Palette::ink(), Palette::track()));
    // The samples sit near places where rounding or units change. Read as seconds, 29 and 30 lie
    // around half a minute, 3570 is 59.5 minutes, 7500 is 2 hours 5 minutes, and 3599.5 is half a
    // second short of an hour.
    layout->addWidget(caption(QStringLiteral("Durations: ") + durationText(29) + QStringLiteral(", ") + durationText(30)
            + QStringLiteral(", ") + durationText(3570) + QStringLiteral(", ") + durationText(7500)
            + QStringLiteral(" · clocks: ") + clockText(65) + QStringLiteral(", ") + clockText(3599.5),
        scene));
    return page;
});

const Registration iconsScreen("kit-icons", [](const Scene& scene) {
    QWidget* page = panel(scene);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // Walks the whole list of cases, so a new icon appears here without a change to this screen.
    const QList<AppIcon>& icons = AppIcon::allCases();
    for (int i = 0; i < icons.size(); ++i) {
        auto* cell = new QWidget;
        auto* cellLayout = new QHBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(8);
        // No colour is set on the large image, so it shows the control's default next to the
        // tinted small one.
        cellLayout->addWidget(new IconImage(icons[i], 24));
        auto* small = new IconImage(icons[i], 14);
        // The tint cycles by index: 0 accent, 1 warning, 2 secondary, 3 accent again. With four
        // columns, the icon below another has the next tint: index 0 is accent and index 4 is
        // warning.
        small->setColor(i % 3 == 0 ? Palette::accent() : i % 3 == 1 ? Palette::warning() : Palette::secondaryInk());
        cellLayout->addWidget(small);
        cellLayout->addWidget(caption(icons[i].rawValue(), scene));
        grid->addWidget(cell, i / 4, i % 4);
    }
    layoutOf(page)->addLayout(grid);
    layoutOf(page)->addWidget(
        caption(QStringLiteral("24 pt in the foreground colour; 14 pt tinted accent, warning, secondary"), scene));
    return page;
});

const Registration fileTypesScreen("kit-file-types", [](const Scene& scene) {
    QWidget* page = panel(scene);
    // One row for each size with the file types in the same order, so a type can be compared down
    // the page.
    for (int size : { 12, 24, 48 }) {
        auto* line = row(layoutOf(page), 14);
        for (FileTypeIcon icon : FileTypeIcon::allCases())
            line->addWidget(new FileTypeImage(icon, size));
        line->addWidget(caption(QString::number(size) + QStringLiteral(" pt"), scene));
        line->addStretch();
    }
    return page;
});

const Registration avatarsScreen("kit-voice-avatars", [](const Scene& scene) {
    QWidget* page = panel(scene);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    const QList<DesktopVoice>& voices = DesktopVoice::catalog();
    for (int i = 0; i < voices.size(); ++i) {
        auto* cell = new QWidget;
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(4);
        cellLayout->addWidget(new VoiceAvatar(voices[i], 44), 0, Qt::AlignHCenter);
        cellLayout->addWidget(caption(voices[i].name, scene), 0, Qt::AlignHCenter);
        // Nine voices to a row: index 10 lands in row 1, column 1.
        grid->addWidget(cell, i / 9, i % 9);
    }
    layoutOf(page)->addLayout(grid);
    // Repeats a single voice at four sizes, so the differences come from scaling alone.
    auto* sizes = row(layoutOf(page));
    for (int size : { 22, 26, 44, 64 })
        sizes->addWidget(new VoiceAvatar(DesktopVoice::voiceForID(u"af_bella"), size));
    sizes->addStretch();
    return page;
});

const Registration controlsScreen("kit-controls", [](const Scene& scene) {
    QWidget* page = panel(scene);
    page->setMinimumWidth(520);
    auto* layout = layoutOf(page);
    layout->addWidget(caption(QStringLiteral("Switches: mini, small, regular — off, on, disabled on"), scene));
    // One row for each size, holding the same three states in the order the caption gives.
    for (ControlSize size : { ControlSize::mini, ControlSize::small, ControlSize::regular }) {
        auto* line = row(layout, 18);
        auto* off = new Switch(QStringLiteral("Off"), size);
        auto* on = new Switch(QStringLiteral("On"), size);
        on->setChecked(true);
        auto* disabled = new Switch(QStringLiteral("Disabled"), size);
        disabled->setChecked(true);
        disabled->setEnabled(false);
        line->addWidget(off);
        line->addWidget(on);
        line->addWidget(disabled);
        line->addStretch();
    }
    layout->addWidget(new Hairline(Qt::Horizontal));
    layout->addWidget(
        caption(QStringLiteral("Segmented: none selected; speeds (small, 260 wide); large filling the width"), scene));
    // The selection is left untouched here, so the picture shows the control as it is constructed.
    auto* none = new SegmentedControl({ QStringLiteral("Pages"), QStringLiteral("Text") });
    auto* noneRow = row(layout);
    noneRow->addWidget(none);
    noneRow->addStretch();
    auto* speeds = new SegmentedControl(
        { QStringLiteral("0.5×"), QStringLiteral("0.75×"), QStringLiteral("1×"), QStringLiteral("1.25×"),
            QStringLiteral("1.5×"), QStringLiteral("1.75×"), QStringLiteral("2×") },
        ControlSize::small);
    // Indexes count from zero, so 2 selects 1×.
    speeds->setSelectedIndex(2);
    // Seven labels share 260, about 37 for each on average, which tests the small size in a tight
    // width. The caption names this number too.
    speeds->setFixedWidth(260);
    auto* speedRow = row(layout);
    speedRow->addWidget(speeds);
    speedRow->addStretch();
    auto* filling = new SegmentedControl({ QStringLiteral("Pages"), QStringLiteral("Text") }, ControlSize::large);
    filling->setSelectedIndex(0);
    // The expanding horizontal policy lets it take the row's full width, while the fixed vertical
    // one keeps its height at the hint.
    filling->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(filling);
    layout->addWidget(new Hairline(Qt::Horizontal));
    layout->addWidget(caption(QStringLiteral("Spinners: 16 and 32"), scene));
    auto* spinners = row(layout, 18);
    spinners->addWidget(new Spinner(16));
    spinners->addWidget(new Spinner(32));
    spinners->addStretch();
    return page;
});

const Registration labelsScreen("kit-elided-labels", [](const Scene& scene) {
    QWidget* page = panel(scene);
    auto* layout = layoutOf(page);
    const QString title = QStringLiteral(
        "A very long reading title that goes on and on about the history of printing presses in Europe and beyond");
    const QString file = QStringLiteral("Quarterly report of the northern region, final revised edition.pdf");
    // Fixes the label's width, so where the text is cut depends on the sample and its font, not on
    // how wide the page turns out.
    auto add = [&](const QString& what, const QString& text, int lines, Qt::TextElideMode mode, int width) {
        layout->addWidget(caption(what, scene));
        auto* label = new ElidedLabel(text, lines, mode);
        label->setFont(UiFont::system(13));
        label->setFixedWidth(width);
        QSizePolicy policy = label->sizePolicy();
        label->setSizePolicy(policy);
        layout->addWidget(label);
    };
    add(QStringLiteral("One line, tail"), title, 1, Qt::ElideRight, 280);
    add(QStringLiteral("Two lines, tail"), title, 2, Qt::ElideRight, 280);
    // Cutting in the middle keeps both ends of the name, so .pdf stays readable; cutting the tail
    // would lose it.
    add(QStringLiteral("Two lines, middle (the extension stays)"), file, 2, Qt::ElideMiddle, 200);
    add(QStringLiteral("Short text, nothing to shorten"), QStringLiteral("Pasted Text"), 2, Qt::ElideRight, 280);
    return page;
});

const Registration cardsScreen("kit-glass-card", [](const Scene& scene) {
    // Uses a margin of 8 in place of 24. With the page fixed at 600, the card gets 584, and its
    // own side margins of 18 and 14 leave 552 for the texts and the button.
    QWidget* page = panel(scene, 8);
    page->setFixedWidth(600);
    auto* layout = layoutOf(page);
    // The card is told the scheme directly, and the text colours below are chosen by the same
    // value, so text and card must follow one scheme.
    auto* card = new GlassCard(20, scene.scheme);
    auto* content = new QHBoxLayout(card);
    content->setContentsMargins(18, 14, 14, 14);
    content->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* headline = new QLabel(QStringLiteral("Sign in to start listening"));
    headline->setFont(UiFont::system(14, FontWeight::medium));
    auto* body = new ElidedLabel(
        QStringLiteral("Lectoria reads your documents and selected text aloud once you’re signed in."), 0);
    body->setFont(UiFont::system(12));
    // On the dark card the body is white at 153 of 255, or 60 percent; the headline below uses
    // 235, about 92 percent, and so stands out more.
    body->setColor(scene.scheme == ColorScheme::dark ? QColor(255, 255, 255, 153) : Palette::secondaryInk());
    if (scene.scheme == ColorScheme::dark) {
        QPalette palette = headline->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 235));
        headline->setPalette(palette);
    }
    texts->addWidget(headline);
    texts->addWidget(body);
    // The stretch of 1 gives the texts the spare width, while the button keeps its own width and
    // is centred vertically.
    content->addLayout(texts, 1);
    content->addWidget(new InkButton(QStringLiteral("Sign in"), InkButtonStyle {}), 0, Qt::AlignVCenter);
    layout->addWidget(card);
    auto* track = new ProgressTrack(0.42, 3, Palette::accent(), Palette::track());
    layout->addWidget(track);
    return page;
});

// A plain 44-point square standing in for a popover's anchor button.
class AnchorSquare final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Palette::secondaryInk(), 1.0, Qt::DashLine));
        // Insetting by half a unit keeps the one-unit line inside the widget: in a 44-unit square
        // the outline runs from 0.5 to 43.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

// The bubble drawn as a child of the page, as it looks when it opens beside its anchor.
QWidget* embeddedPopover(const Scene& scene, Popover::Side side, QWidget* parent, QPoint at, const QString& text)
{
    auto* popover = new Popover(parent);
    popover->setScheme(scene.scheme);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 10, 12, 10);
    auto* label = new QLabel(text);
    label->setFont(UiFont::system(13, FontWeight::semibold));
    // The label is given ink in both schemes, so it does not take its text colour from the page.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::ink());
    label->setPalette(palette);
    contentLayout->addWidget(label);
    popover->setContent(content);
    // Given in the page's coordinates, because the resulting position is used again below when the
    // bubble is a child of the page. The size must match the square that popoverScreen draws.
    const QRect anchor(at, QSize(44, 44));
    // Shown once in the ordinary way, so the popover works out its own position for this anchor
    // and side.
    popover->showAt(anchor, side, QRect(0, 0, 10000, 10000));
    // Saved now because the calls that follow change the popover's window flags and parent, and Qt
    // can reset its position as they do.
    const QPoint position = popover->pos();
    // Turns the popover from a window of its own into a plain child. Grabbing the page draws its
    // child widgets but not separate windows, so without this the bubble would be missing.
    popover->setWindowFlags(Qt::Widget);
    popover->setParent(parent);
    popover->move(position);
    // Changing the window flags hides a widget, so it has to be shown again; it then appears
    // together with the page.
    popover->show();
    return popover;
}

const Registration popoverScreen("kit-popover", [](const Scene& scene) {
    QWidget* page = panel(scene);
    // The anchors and bubbles are placed by hand and are not in the layout, whose hint would count
    // just the margins. The fixed size therefore decides the picture.
    page->setFixedSize(640, 300);
    // Positions leave room on the side where the bubble goes: the top anchor sits at y = 220 of
    // 300, and the leading one at x = 560 of 640.
    const QList<std::pair<Popover::Side, QPoint>> placements = {
        { Popover::Side::bottom, QPoint(60, 30) },
        { Popover::Side::top, QPoint(220, 220) },
        { Popover::Side::trailing, QPoint(360, 40) },
        { Popover::Side::leading, QPoint(560, 180) },
    };
    // Matched to the placements by index, so the two lists need the same order and length.
    const QStringList names = { QStringLiteral("Below the anchor"), QStringLiteral("Above the anchor"),
        QStringLiteral("Trailing side"), QStringLiteral("Leading side") };
    for (int i = 0; i < placements.size(); ++i) {
        auto* anchor = new AnchorSquare(page);
        anchor->setGeometry(QRect(placements[i].second, QSize(44, 44)));
        // The bubble gets the same corner as the square just placed, so the two line up. The page
        // owns it, so the returned pointer is not kept.
        embeddedPopover(scene, placements[i].first, page, placements[i].second, names[i]);
    }
    return page;
});

} // namespace

} // namespace lectoria::gallery
