/*
 * Builds a scrolling column of settings rows and keeps each control in step with the state behind
 * it. A user's change goes out through writeSettings or a direct call on AppState, AccountManager
 * or the services, and the sync methods bring values back to the controls when those objects
 * signal. The constructor creates the controls first, connects the signals next and runs the syncs
 * last, since the syncs use the control pointers unchecked. Login item status and accessibility
 * trust are system state: they are polled, and the trust answer arrives through a coroutine that
 * may outlive the screen.
 */
#include "mainwindow/screens/SettingsScreen.h"

#include "account/AccountManager.h"
#include "app/AppState.h"
#include "app/DesktopVoice.h"
#include "app/PlaybackSpeedLabel.h"
#include "base/AppError.h"
#include "base/async/Coroutines.h"
#include "mainwindow/screens/ScreenParts.h"
#include "mainwindow/screens/SettingsVoiceButton.h"
#include "player/PlaybackSpeedChoices.h"
#include "player/VoicePicker.h"
#include "ui/kit/GlobalShortcutKeys.h"
#include "ui/kit/Hairline.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/KeyCapRow.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Popover.h"
#include "ui/kit/ScrollIndicators.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"
#include "ui/kit/UiFont.h"
#include "ui/kit/WindowOpener.h"

#include "BuildConfig.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace lectoria {

namespace {

// Splits the comma-separated build setting. Empty parts are dropped, so "a,,b" gives two entries
// and a setting with no text gives an empty list rather than one blank suffix.
QStringList relaySuffixes()
{
    return QString::fromUtf8(BuildConfig::relaySuffixes).split(u',', Qt::SkipEmptyParts);
}

// One row: the title (and a caption that wraps onto as many lines as it needs) at the left, the
// control at the right, and a rule below.
QWidget* settingsRow(const QString& title, QLabel* caption, QWidget* control)
{
    // Nothing here has a parent yet: the layouts take the caption and the control into this row,
    // and the row itself gets its parent from the layout it is later added to.
    auto* row = new QWidget;
    auto* stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 12, 0, 12);
    line->setSpacing(16);
    auto* label = new QVBoxLayout;
    label->setSpacing(3);
    label->addWidget(textLabel(title, UiFont::system(13), Palette::ink()));
    if (caption) {
        caption->setFont(UiFont::system(12));
        caption->setWordWrap(true);
        caption->setTextFormat(Qt::PlainText);
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, Palette::secondaryInk());
        caption->setPalette(palette);
        label->addWidget(caption);
    }
    line->addLayout(label, 1);
    line->addWidget(control, 0, Qt::AlignVCenter);
    stack->addLayout(line);
    stack->addWidget(new Hairline(Qt::Horizontal));
    // This copies the caption as it reads now. A caption that is filled in later needs its
    // description set again, which syncShortcutCaption and syncOpensAtLogin do for their switches.
    control->setAccessibleDescription(caption ? caption->text() : QString());
    // A name the control already has is kept. The plain container around the text size slider has
    // none at this point, so it takes the row's title.
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(title);
    return row;
}

// Returns a bare label without a parent. Its font, colour and wrapping are set by settingsRow, so
// it is meant to be passed straight there.
QLabel* caption(const QString& text)
{
    return new QLabel(text);
}

// A wheel turned over a picker or slider that the user has not put the focus in belongs to the
// page: it scrolls the page and leaves the setting as it is.
class WheelToPage final : public QObject {
public:
    using QObject::QObject;

    void guard(QWidget* control)
    {
        // A wheel alone never gives it the focus.
        control->setFocusPolicy(Qt::StrongFocus);
        // The filter sees the control's events before the control does, which is what lets it hold
        // back a wheel turn.
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast relies on guard() being the one place that installs this filter, and guard()
        // takes nothing but widgets. With focus in the control, the wheel works on it as usual.
        if (event->type() != QEvent::Wheel || static_cast<QWidget*>(watched)->hasFocus())
            return false;
        // Ignored, it goes on to the scroll area around.
        event->ignore();
        // True keeps the event from the control itself, while the ignored flag set above lets Qt
        // offer it to the parent. Returning false here would let the control change its value.
        return true;
    }
};

// The column: at most 720 wide, kept at the left edge of a wider window.
class Column : public QWidget {
public:
    // The layout gives the column its hinted width and hands the rest to the stretch beside it: in
    // a view 1000 wide, 720 goes to the column and 280 to the stretch. With the hint of its
    // contents alone, the column could stay narrower than 720 even where there is room.
    QSize sizeHint() const override { return { SettingsScreen::kMaximumColumnWidth, QWidget::sizeHint().height() }; }
};

} // namespace

// The services are moved into the member, so the body must read m_services and not the emptied
// parameter. A given errorStrip is reparented by the layout and from then on belongs to this
// screen.
SettingsScreen::SettingsScreen(
    AppState& appState, SettingsScreenServices services, QWidget* errorStrip, QWidget* parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_account(appState.account())
    , m_services(std::move(services))
{
    setAccessibleName(tr("Settings"));
    // The main window is light whatever the desktop's theme.
    setPalette(Palette::qtPalette(ColorScheme::light));
    // A plain child widget doesn't paint its own background, so the light palette set above would
    // not show behind the rows without this.
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (errorStrip)
        outer->addWidget(errorStrip);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The holder follows the width of the view, so captions wrap anew as the window narrows. That
    // matters because the horizontal scroll bar is off and nothing cut off at the right could be
    // scrolled to.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    useScrollIndicators(m_scroll, ColorScheme::light);
    outer->addWidget(m_scroll, 1);

    auto* holder = new QWidget;
    auto* holderRow = new QHBoxLayout(holder);
    holderRow->setContentsMargins(0, 0, 0, 0);
    m_column = new Column;
    m_column->setMaximumWidth(kMaximumColumnWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // A stretch, not an alignment, keeps the column at the left: with an alignment the scroll area
    // would measure the column's height at the whole width and cut off the lines its captions wrap
    // onto at 720.
    holderRow->addWidget(m_column);
    holderRow->addStretch(1);
    m_scroll->setWidget(holder);

    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(0);
    column->addWidget(new MonoLabel(tr("Settings"), Palette::secondaryInk()));
    column->addSpacing(10);
    auto* heading = textLabel(
        tr("Make Lectoria sound right."), UiFont::tracked(UiFont::system(32, FontWeight::light), -0.8), Palette::ink());
    heading->setWordWrap(true);
    column->addWidget(heading);
    // A braced list is evaluated from left to right, so the sections are built in the order they
    // are shown. m_sectionTitles depends on this, as each call appends its own title.
    for (QWidget* part :
        { playbackSection(), readerSection(), readFromAnyAppSection(), accountSection(), appSection() })
        column->addWidget(part);
    column->addStretch(1);

    // Must come after the loop above, which creates the two controls it guards. The screen owns
    // the filter as its child.
    auto* wheelToPage = new WheelToPage(this);
    wheelToPage->guard(m_font);
    wheelToPage->guard(m_textSize);

    connect(&m_appState, &AppState::settingsChanged, this, &SettingsScreen::syncSettings);
    connect(&m_account, &AccountManager::isSignedInChanged, this, &SettingsScreen::syncAccount);
    connect(&m_account, &AccountManager::userChanged, this, &SettingsScreen::syncAccount);
    // Turned on by a question asked elsewhere (Super+E, the tray menu).
    connect(&m_appState, &AppState::accessibilityTrustGranted, this,
        [this] { detach(readAccessibilityTrust(false), this); });
    // The observers are optional services, so each is tested before the call. A hot key change
    // also refreshes the login caption, because that caption can name the shortcut.
    if (m_services.observeHotKey)
        m_services.observeHotKey(this, [this] {
            syncShortcutCaption();
            syncOpensAtLogin();
        });
    if (m_services.observeUpdater)
        m_services.observeUpdater(this, [this] { syncUpdates(); });
    // Trust and the login item change in the desktop's settings: read again on the way back.
    qApp->installEventFilter(this);

    // The first fill of the controls. From here on the same methods run again from the connections
    // above, so they must be fit to be repeated at any time.
    syncSettings();
    syncAccount();
    syncUpdates();
    refreshSystemState();
    // Comes after observeHotKey, so that a change the recheck brings to light can reach the
    // caption through the observer.
    if (m_services.recheckHotKey)
        m_services.recheckHotKey();
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::setBottomContentMargin(int margin)
{
    // The margin goes on the holder inside the scroll area, so it scrolls with the content instead
    // of shrinking the view. The call replaces all four margins, and the other three are zero to
    // begin with.
    m_scroll->widget()->layout()->setContentsMargins(0, 0, 0, margin);
}

// Stacks the title, a rule and the rows in the order given, and takes ownership of the rows
// through the layout. Each call also records its title label for sectionTitles, so calling it
// twice for one section would list that title twice.
QWidget* SettingsScreen::section(const QString& title, const QList<QWidget*>& rows)
{
    auto* part = new QWidget;
    auto* stack = new QVBoxLayout(part);
    stack->setContentsMargins(0, 36, 0, 0);
    stack->setSpacing(0);
    auto* label = new MonoLabel(title, Palette::secondaryInk());
    m_sectionTitles.append(label);
    stack->addWidget(label);
    stack->addSpacing(10);
    stack->addWidget(new Hairline(Qt::Horizontal));
    for (QWidget* row : rows)
        stack->addWidget(row);
    return part;
}

QWidget* SettingsScreen::playbackSection()
{
    m_voice = new SettingsVoiceButton(DesktopVoice::voiceForID(m_appState.settings().selectedVoiceID));
    connect(m_voice, &QAbstractButton::clicked, this, &SettingsScreen::toggleVoicePicker);

    QStringList speedLabels;
    // Segment i stands for playbackSpeedChoices()[i]. The handler below and syncSettings both turn
    // positions into speeds by that order, so the labels must not be sorted or filtered on their
    // own.
    for (double speed : playbackSpeedChoices())
        speedLabels.append(playbackSpeedLabel(speed));
    m_speed = new SegmentedControl(speedLabels, ControlSize::small);
    m_speed->setFixedWidth(260);
    m_speed->setAccessibleName(tr("Speed"));
    connect(m_speed, &SegmentedControl::activated, this, [this](int index) {
        if (index < 0 || index >= playbackSpeedChoices().size())
            return;
        const double speed = playbackSpeedChoices().at(index);
        writeSettings([speed](DesktopAppSettings& settings) { settings.playbackSpeed = speed; });
    });

    m_follow = new Switch(tr("Follow along"), ControlSize::small);
    // toggled also fires when code changes the switch, which is why syncSettings blocks its
    // signals while it shows a stored value.
    connect(m_follow, &QAbstractButton::toggled, this,
        [this](bool on) { writeSettings([on](DesktopAppSettings& settings) { settings.followPlayback = on; }); });

    return section(tr("Playback"),
        {
            settingsRow(tr("Voice"), nullptr, m_voice),
            settingsRow(tr("Speed"), nullptr, m_speed),
            settingsRow(tr("Follow along"), caption(tr("Keep the spoken line in view while listening.")), m_follow),
        });
}

QWidget* SettingsScreen::readerSection()
{
    m_font = new QComboBox;
    m_font->setFixedWidth(160);
    m_font->setAccessibleName(tr("Font"));
    // Items are added in the order of allDesktopReaderFontFamilies(), and both the handler and
    // syncSettings look families up by position in that list. The stored item data is not what
    // they read.
    for (DesktopReaderFontFamily family : allDesktopReaderFontFamilies())
        m_font->addItem(fontFamilyLabel(family), QVariant::fromValue(static_cast<int>(family)));
    connect(m_font, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= allDesktopReaderFontFamilies().size())
            return;
        const DesktopReaderFontFamily family = allDesktopReaderFontFamilies().at(index);
        writeSettings([family](DesktopAppSettings& settings) { settings.readerFontFamily = family; });
    });

    auto* textSize = new QWidget;
    auto* sizeRow = new QHBoxLayout(textSize);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(10);
    m_textSize = new QSlider(Qt::Horizontal);
    // The range is set before valueChanged is connected. A new slider stands at 0, and setRange
    // moves a value outside the range to its nearest end and emits valueChanged; connected sooner,
    // that move would be written over the user's stored size.
    m_textSize->setRange(static_cast<int>(DesktopAppSettings::minimumReaderFontSize),
        static_cast<int>(DesktopAppSettings::maximumReaderFontSize));
    m_textSize->setSingleStep(1);
    m_textSize->setPageStep(1);
    m_textSize->setFixedWidth(140);
    m_textSize->setAccessibleName(tr("Text size"));
    // Every step the slider passes is written, dragging included.
    connect(m_textSize, &QSlider::valueChanged, this, [this](int value) {
        writeSettings([value](DesktopAppSettings& settings) { settings.readerFontSize = value; });
    });
    m_textSizeLabel = textLabel(QString(), UiFont::monospaced(12), Palette::secondaryInk());
    // A fixed width keeps the slider from shifting when the number gains or loses a digit.
    m_textSizeLabel->setFixedWidth(40);
    m_textSizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sizeRow->addWidget(m_textSize);
    sizeRow->addWidget(m_textSizeLabel);

    m_reset = new InkButton(tr("Reset"), OutlineButtonStyle { InkButtonSize::regular });
    m_reset->setAccessibleName(tr("Reset reader"));
    // Only the stored settings are reset here. The font picker, slider and label follow when
    // settingsChanged runs syncSettings.
    connect(m_reset, &QPushButton::clicked, this, [this] { m_appState.resetReader(); });

    return section(tr("Reader"),
        {
            settingsRow(tr("Font"), nullptr, m_font),
            settingsRow(tr("Text size"), nullptr, textSize),
            settingsRow(tr("Reset reader"), nullptr, m_reset),
        });
}

QWidget* SettingsScreen::readFromAnyAppSection()
{
    auto* shortcut = new QWidget;
    auto* shortcutRow = new QHBoxLayout(shortcut);
    shortcutRow->setContentsMargins(0, 0, 0, 0);
    shortcutRow->setSpacing(10);
    m_shortcutKeys = new KeyCapRow(globalShortcutKeys(), 3);
    shortcutRow->addWidget(m_shortcutKeys);
    m_shortcut = new Switch(tr("Shortcut"), ControlSize::small);
    // The switch records the wish for a shortcut; whether the keys can really be had is a separate
    // answer, which syncShortcutCaption puts into words.
    connect(m_shortcut, &QAbstractButton::toggled, this, [this](bool on) {
        writeSettings([on](DesktopAppSettings& settings) { settings.isGlobalSelectionHotKeyEnabled = on; });
    });
    shortcutRow->addWidget(m_shortcut);
    shortcut->setAccessibleName(tr("Shortcut"));
    m_shortcutCaption = caption(QString());

    m_miniPlayer = new Switch(tr("Mini player"), ControlSize::small);
    connect(m_miniPlayer, &QAbstractButton::toggled, this, [this](bool on) {
        writeSettings([on](DesktopAppSettings& settings) { settings.showFloatingPlayerAfterCapture = on; });
    });

    auto* accessibility = new QWidget;
    auto* accessibilityRow = new QHBoxLayout(accessibility);
    accessibilityRow->setContentsMargins(0, 0, 0, 0);
    // The label and the button share one row, and syncAccessibility decides which of them is
    // shown.
    m_accessibilityEnabled = new MonoLabel(tr("Enabled"), Palette::ink());
    // What the desktop offers is its assistive technologies as a whole, turned on after a question.
    m_grantAccess = new InkButton(tr("Turn on…"), InkButtonStyle { InkButtonSize::regular });
    m_grantAccess->setAccessibleName(tr("Turn on…"));
    connect(m_grantAccess, &QPushButton::clicked, this, &SettingsScreen::requestAccessibility);
    accessibilityRow->addWidget(m_accessibilityEnabled);
    accessibilityRow->addWidget(m_grantAccess);
    accessibility->setAccessibleName(tr("Accessibility"));
    m_accessibilityCaption = caption(QString());

    return section(tr("Read from any app"),
        {
            settingsRow(tr("Shortcut"), m_shortcutCaption, shortcut),
            settingsRow(tr("Mini player"), caption(tr("Show the floating player after a capture.")), m_miniPlayer),
            settingsRow(tr("Accessibility"), m_accessibilityCaption, accessibility),
        });
}

QWidget* SettingsScreen::accountSection()
{
    m_accountLabel = textLabel(QString(), UiFont::system(13), Palette::ink());
    m_accountLabel->setAccessibleName(tr("Signed in as"));
    m_signOut = new InkButton(tr("Sign out"), OutlineButtonStyle { InkButtonSize::regular });
    m_signOut->setAccessibleName(tr("Sign out"));
    connect(m_signOut, &QPushButton::clicked, this, &SettingsScreen::signOut);
    // The two signed-in rows sit in one container so that syncAccount can show or hide them
    // together, as the counterpart of m_signedOutRow.
    m_signedInRows = new QWidget;
    auto* signedIn = new QVBoxLayout(m_signedInRows);
    signedIn->setContentsMargins(0, 0, 0, 0);
    signedIn->setSpacing(0);
    signedIn->addWidget(settingsRow(tr("Signed in as"), nullptr, m_accountLabel));
    signedIn->addWidget(settingsRow(tr("Sign out"), nullptr, m_signOut));

    m_signIn = new InkButton(tr("Sign in…"), InkButtonStyle { InkButtonSize::regular });
    m_signIn->setAccessibleName(tr("Sign in…"));
    connect(m_signIn, &QPushButton::clicked, this, &SettingsScreen::openSignInWindow);
    m_signedOutRow = settingsRow(tr("Account"), caption(tr("Sign in to listen with Lectoria's voices.")), m_signIn);

    return section(tr("Account"), { m_signedInRows, m_signedOutRow });
}

QWidget* SettingsScreen::appSection()
{
    m_openAtLogin = new Switch(tr("Open at login"), ControlSize::small);
    // The switch settles on the status read after the action, not on the click.
    connect(m_openAtLogin, &QAbstractButton::clicked, this, &SettingsScreen::setOpensAtLogin);
    m_openAtLoginCaption = caption(QString());

    m_version = textLabel(m_services.version.value_or(tr("Unknown")), UiFont::monospaced(12), Palette::secondaryInk());
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_version->setAccessibleName(tr("Version"));

    auto* check = new InkButton(tr("Check for updates"), OutlineButtonStyle { InkButtonSize::regular });
    check->setAccessibleName(tr("Check for updates"));
    connect(check, &QPushButton::clicked, this, &SettingsScreen::checkForUpdates);
    // The row is kept in a member because syncUpdates hides the whole of it, title and rule
    // included, not just the button.
    m_updatesRow = settingsRow(tr("Updates"), nullptr, check);

    return section(tr("App"),
        {
            settingsRow(tr("Open at login"), m_openAtLoginCaption, m_openAtLogin),
            settingsRow(tr("Version"), nullptr, m_version),
            m_updatesRow,
        });
}

// Picks the text by comparing the lower-cased address with each suffix in turn; the first match
// settles it. A suffix written " @Relay" is trimmed and lowered to "@relay", then loses its "@" to
// become "relay".
QString SettingsScreen::accountDisplayText(const std::optional<AccountUser>& user, const QStringList& relaySuffixes)
{
    if (!user)
        return tr("Signed in");
    const QString lowered = user->email.toLower();
    for (QString suffix : relaySuffixes) {
        suffix = suffix.trimmed().toLower();
        if (suffix.startsWith(u'@'))
            suffix.remove(0, 1);
        // The "@" is put back for the comparison so that the whole domain has to match: with the
        // suffix "relay", the domain "myrelay" is not taken for a relay. A suffix left empty by
        // the trimming is skipped.
        if (!suffix.isEmpty() && lowered.endsWith(u'@' + suffix))
            return user->displayName(relaySuffixes);
    }
    return user->email;
}

QString SettingsScreen::shortcutCaption(bool hotKeyUnavailable, bool hotKeyEnabled)
{
    // The wording here rests on the defaults of HotKeyStatus, and the command to run is left
    // empty.
    return shortcutCaption({}, hotKeyUnavailable, hotKeyEnabled, QString());
}

QString SettingsScreen::shortcutCaption(const SettingsScreenServices::HotKeyStatus& status, bool hotKeyUnavailable,
    bool hotKeyEnabled, const QString& readSelectionCommand)
{
    using Status = SettingsScreenServices::HotKeyStatus;
    const QString ordinary = tr("Select text in any app and press Super+E.");
    // A shortcut that is switched off gets the ordinary text, whatever trouble the status reports.
    if (!hotKeyEnabled)
        return ordinary;
    // The order of these tests matters. The specific problems are considered only when the desktop
    // holds the shortcut, and the last text catches what is left. For example, held by the desktop
    // with keysTaken gives the text that names the command to bind, while the same problem without
    // isHeldByDesktop gives the one about another app.
    if (hotKeyUnavailable) {
        if (!status.isHeldByDesktop)
            return tr("Another app is using Super+E, so it can't read selected text. Quit that app or change its "
                      "shortcut.");
        if (status.problem == Status::Problem::awaitingKeys)
            return tr("Your desktop holds this shortcut, but it has no keys yet. Give “Read Selected Text” a "
                      "shortcut in the desktop's keyboard settings.");
        if (status.problem == Status::Problem::keysTaken)
            return tr("Super+E is already a shortcut in your keyboard settings, so Lectoria can't use it. Change "
                      "that shortcut there, or add one that runs “%1”.")
                .arg(readSelectionCommand);
        return tr("This desktop doesn't let apps set a shortcut. To read selected text with a key, add a shortcut "
                  "that runs “%1” in the desktop's keyboard settings.")
            .arg(readSelectionCommand);
    }
    // Reached only when the shortcut is enabled and available. The portal's text names the trigger
    // it reports, which need not be Super+E.
    switch (status.holder) {
    case Status::Holder::desktopPortal:
        return tr("Select text in any app and press %1. Your desktop holds this shortcut; change it in its "
                  "keyboard settings.")
            .arg(globalShortcutLabel(status.trigger));
    case Status::Holder::keyboardSettings:
        return tr("Select text in any app and press Super+E. It's the shortcut “Lectoria: Read Selected Text” in "
                  "your keyboard settings.");
    // These holders are listed instead of a default, so that a compiler with switch warnings on
    // can point out a new holder that has no text.
    case Status::Holder::none:
    case Status::Holder::keyGrab:
        break;
    }
    return ordinary;
}

QString SettingsScreen::textSizeText(double size)
{
    // Cuts the fraction off rather than rounding: 17.9 reads "17 pt". syncSettings truncates in
    // the same way for the slider, so the two agree for sizes within its range.
    return QString::asprintf("%lld", static_cast<long long>(std::trunc(size))) + QStringLiteral(" pt");
}

QString SettingsScreen::fontFamilyLabel(DesktopReaderFontFamily family)
{
    switch (family) {
    case DesktopReaderFontFamily::serif:
        return tr("Serif");
    case DesktopReaderFontFamily::newYork:
        return tr("New York");
    case DesktopReaderFontFamily::charter:
        return tr("Charter");
    case DesktopReaderFontFamily::sansSerif:
        return tr("Sans");
    case DesktopReaderFontFamily::avenir:
        return tr("Avenir");
    case DesktopReaderFontFamily::monospaced:
        return tr("Mono");
    }
    // Reached only for a value outside the cases above, since each of them returns.
    return QString();
}

QStringList SettingsScreen::sectionTitles() const
{
    QStringList titles;
    for (const MonoLabel* label : m_sectionTitles)
        titles.append(label->text());
    return titles;
}

// The single way from the control handlers to updateSettings. It touches no control; the screen
// catches up through settingsChanged.
void SettingsScreen::writeSettings(const std::function<void(DesktopAppSettings&)>& change)
{
    m_appState.updateSettings(change);
}

void SettingsScreen::syncSettings()
{
    const DesktopAppSettings& settings = m_appState.settings();
    m_voice->setVoice(DesktopVoice::voiceForID(settings.selectedVoiceID));

    // A speed that is none of the choices (an edited file) selects no segment.
    const qsizetype speedIndex = playbackSpeedChoices().indexOf(settings.playbackSpeed);
    // indexOf compares the numbers exactly and gives -1 when nothing matches: if the choices were
    // 1.0 and 1.5, a stored 1.25 would give -1.
    m_speed->setSelectedIndex(static_cast<int>(speedIndex));

    // Showing a value writes nothing back.
    {
        // The blockers last until the end of this scope. Without them a stored size of 17.5 would
        // set the slider to 17, and its valueChanged would write 17 back over the 17.5.
        const QSignalBlocker blockFollow(m_follow);
        const QSignalBlocker blockFont(m_font);
        const QSignalBlocker blockSize(m_textSize);
        const QSignalBlocker blockShortcut(m_shortcut);
        const QSignalBlocker blockMiniPlayer(m_miniPlayer);
        m_follow->setChecked(settings.followPlayback);
        m_font->setCurrentIndex(static_cast<int>(allDesktopReaderFontFamilies().indexOf(settings.readerFontFamily)));
        m_textSize->setValue(static_cast<int>(std::trunc(settings.readerFontSize)));
        m_shortcut->setChecked(settings.isGlobalSelectionHotKeyEnabled);
        m_miniPlayer->setChecked(settings.showFloatingPlayerAfterCapture);
    }
    // The text comes from the setting, not from the slider. A stored size beyond the slider's
    // range is therefore shown as it is, while the slider stops at its end.
    m_textSizeLabel->setText(textSizeText(settings.readerFontSize));
    const DesktopAppSettings defaults;
    // Reset is offered only when the size or the font differs from a freshly made
    // DesktopAppSettings. Other settings, such as speed, don't count.
    m_reset->setEnabled(
        settings.readerFontSize != defaults.readerFontSize || settings.readerFontFamily != defaults.readerFontFamily);
    syncShortcutCaption();
}

void SettingsScreen::syncShortcutCaption()
{
    // Without the callback the shortcut counts as available.
    const bool unavailable = m_services.isHotKeyUnavailable && m_services.isHotKeyUnavailable();
    const SettingsScreenServices::HotKeyStatus status = hotKeyStatus();
    const QString text = shortcutCaption(
        status, unavailable, m_appState.settings().isGlobalSelectionHotKeyEnabled, m_services.readSelectionCommand);
    m_shortcutCaption->setText(text);
    m_shortcut->setAccessibleDescription(text);
    // Keys the desktop has yet to be given are named by no caps.
    const bool awaitsKeys = status.problem == SettingsScreenServices::HotKeyStatus::Problem::awaitingKeys;
    m_shortcutKeys->setKeys(awaitsKeys ? QStringList() : globalShortcutKeys(status.trigger));
}

// Gives a default status when the service is absent, so callers can read its fields without a test
// of their own.
SettingsScreenServices::HotKeyStatus SettingsScreen::hotKeyStatus() const
{
    return m_services.hotKeyStatus ? m_services.hotKeyStatus() : SettingsScreenServices::HotKeyStatus();
}

QStringList SettingsScreen::shortcutKeyLabels() const
{
    return m_shortcutKeys->keys();
}

void SettingsScreen::syncAccessibility()
{
    // No answer yet is worded like a refusal in the caption; the button below tells the two apart
    // with has_value().
    const bool trusted = m_accessibilityTrusted.value_or(false);
    m_accessibilityCaption->setText(trusted ? tr("Lectoria can read the text you select.")
                                            : tr("Needed to read the text you select in other apps."));
    m_accessibilityEnabled->setVisible(trusted);
    // Until the first answer neither the label nor the button shows.
    const bool showsButton = m_accessibilityTrusted.has_value() && !trusted;
    // The button goes once access is granted; the keyboard focus it held (kept by the window while
    // the question was in front) stays here rather than jumping on down the screen to Sign out.
    if (!showsButton && window() && window()->focusWidget() == m_grantAccess) {
        // Walks backwards through the window's focus chain to the nearest widget that is visible,
        // enabled and reachable by Tab. The chain is a ring, so coming round to the button again
        // means there is none and ends the loop.
        QWidget* previous = m_grantAccess->previousInFocusChain();
        while (previous && previous != m_grantAccess
            && (!previous->isVisibleTo(window()) || !previous->isEnabled()
                || !(previous->focusPolicy() & Qt::TabFocus)))
            previous = previous->previousInFocusChain();
        if (previous && previous != m_grantAccess)
            previous->setFocus(Qt::OtherFocusReason);
    }
    // Hidden only after the focus has been moved, because Qt passes the focus of a hidden widget
    // on by itself, to the next one in the chain.
    m_grantAccess->setVisible(showsButton);
}

void SettingsScreen::syncAccount()
{
    // Exactly one of the two groups is shown. The label is filled in either case, which does no
    // harm while its rows are hidden.
    const bool signedIn = m_account.isSignedIn();
    m_signedInRows->setVisible(signedIn);
    m_signedOutRow->setVisible(!signedIn);
    const QString text = accountDisplayText(m_account.user(), relaySuffixes());
    m_accountLabel->setText(text);
    m_accountLabel->setAccessibleDescription(text);
}

void SettingsScreen::syncOpensAtLogin()
{
    // An entry that still awaits approval shows as on, since the user has asked for it. No signal
    // blocker is needed: the switch is wired to clicked, which setChecked doesn't emit.
    m_openAtLogin->setChecked(
        m_opensAtLogin == LoginItemStatus::enabled || m_opensAtLogin == LoginItemStatus::requiresApproval);
    // The need for approval comes first, as the user has to act on it. The shortcut is named only
    // when its keys are really held, and the general text is left for the rest.
    const QString text = m_opensAtLogin == LoginItemStatus::requiresApproval
        ? tr("Allow Lectoria in your desktop's settings under Startup Applications.")
        : hotKeyStatus().holdsKeys
        ? tr("Keep %1 ready from when you log in.").arg(globalShortcutLabel(hotKeyStatus().trigger))
        : tr("Keep Lectoria ready from when you log in.");
    m_openAtLoginCaption->setText(text);
    m_openAtLogin->setAccessibleDescription(text);
}

void SettingsScreen::syncUpdates()
{
    // The row stays hidden when the callback is absent as well as when it answers no.
    m_updatesRow->setVisible(m_services.isUpdaterConfigured && m_services.isUpdaterConfigured());
}

void SettingsScreen::refreshSystemState()
{
    // The trust read runs on its own and shows its answer when it comes, whereas the login item is
    // read and shown before this method returns.
    detach(readAccessibilityTrust(false), this);
    m_opensAtLogin = m_services.loginItem.status();
    syncOpensAtLogin();
}

void SettingsScreen::requestAccessibility()
{
    detach(readAccessibilityTrust(true), this);
}

// Reads the trust, or asks for it when request is true, and shows the answer unless a newer one is
// already on screen. A missing service counts as not trusted.
QCoro::Task<void> SettingsScreen::readAccessibilityTrust(bool request)
{
    QPointer<SettingsScreen> self(this);
    // For example, a request takes stamp 1, and a read started while the question is open takes 2.
    // When the user answers, the request is stamped again as 3 and shown; if the read ends after
    // that, its 2 is below 3 and it is dropped.
    quint64 stamp = ++m_trustStamp;
    // A copy: the screen may be gone while the read runs.
    const std::function<QCoro::Task<bool>()> read
        = request ? m_services.requestAccessibilityTrust : m_services.readAccessibilityTrust;
    const bool trusted = read ? co_await read() : false;
    // The members may be touched after the wait only once this test has passed, because the screen
    // can be deleted while the answer is pending.
    if (!self)
        co_return;
    // The user's answer is newer than any read that started while the question was open.
    if (request)
        stamp = ++m_trustStamp;
    if (stamp < m_shownTrustStamp)
        co_return;
    m_shownTrustStamp = stamp;
    m_accessibilityTrusted = trusted;
    syncAccessibility();
    // Sent only for an answer that was shown; one dropped for its stamp ends without the signal.
    Q_EMIT accessibilityTrustRead();
}

void SettingsScreen::setOpensAtLogin(bool on)
{
    try {
        if (on)
            m_services.loginItem.registerEntry();
        else
            m_services.loginItem.unregisterEntry();
    } catch (const AppError& error) {
        m_appState.reportError(error);
    }
    // Read again whether or not the change went through. If registering fails and the status is
    // still notRegistered, syncOpensAtLogin puts the clicked switch back to off.
    m_opensAtLogin = m_services.loginItem.status();
    // Approval is given outside the application, so the user is taken to the place for it when the
    // service can open it.
    if (m_opensAtLogin == LoginItemStatus::requiresApproval && m_services.openLoginItemsSettings)
        m_services.openLoginItemsSettings();
    syncOpensAtLogin();
}

void SettingsScreen::toggleVoicePicker()
{
    if (isVoicePickerPresented()) {
        m_voicePopover->close();
        return;
    }
    // Built anew at each opening, from the settings as they are now.
    auto* popover = new Popover(m_voice);
    // Closing deletes the popover, and m_voicePopover, being a QPointer, then goes null by itself.
    // That is why the other methods test it before use.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setScheme(ColorScheme::light);
    popover->setContent(new VoicePicker(
        m_appState.settings().selectedVoiceID, [this](const DesktopVoice& voice) { selectVoice(voice); }));
    m_voicePopover = popover;
    popover->showFor(m_voice, Popover::Side::top);
}

void SettingsScreen::selectVoice(const DesktopVoice& voice)
{
    // The voice is handed on before the popover closes, because the reference comes from the
    // picker inside it.
    m_appState.selectVoice(voice);
    if (m_voicePopover)
        m_voicePopover->close();
}

QAbstractButton* SettingsScreen::voiceButton() const
{
    return m_voice;
}

bool SettingsScreen::isVoicePickerPresented() const
{
    return m_voicePopover && m_voicePopover->isVisible();
}

VoicePicker* SettingsScreen::voicePicker() const
{
    // The cast holds because toggleVoicePicker, the one place that sets m_voicePopover, gives it a
    // VoicePicker as content.
    return isVoicePickerPresented() ? static_cast<VoicePicker*>(m_voicePopover->content()) : nullptr;
}

void SettingsScreen::signOut()
{
    detach(runSignOut(), this);
}

// Cancels a pending browser sign-in first, then waits for the sign-out. If the screen is deleted
// during the wait, the signal is not sent.
QCoro::Task<void> SettingsScreen::runSignOut()
{
    QPointer<SettingsScreen> self(this);
    // A browser sign-in still pending is abandoned.
    AccountManager& account = m_account;
    account.cancelBrowserSignIn();
    co_await account.signOut();
    if (self)
        Q_EMIT signOutFinished();
}

void SettingsScreen::openSignInWindow()
{
    if (!m_services.windowOpener)
        return;
    m_services.windowOpener->openWindow(QStringLiteral("sign-in"));
    m_services.windowOpener->activateApplication();
}

void SettingsScreen::checkForUpdates()
{
    // Asked again: the updater may have gone since the row was drawn.
    if (m_services.isUpdaterConfigured && m_services.isUpdaterConfigured() && m_services.checkForUpdates)
        m_services.checkForUpdates();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The system state may have changed while the screen was hidden, so the values read in the
    // constructor are not relied on.
    refreshSystemState();
}

bool SettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the application, this filter sees the events of every object in it, so both
    // tests are needed to pick out the activation. The event is passed on in any case, for other
    // filters and its receiver.
    if (watched == qApp && event->type() == QEvent::ApplicationActivate)
        refreshSystemState();
    return QWidget::eventFilter(watched, event);
}

} // namespace lectoria
