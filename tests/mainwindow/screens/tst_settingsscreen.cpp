/*
 * Runs the settings screen against a real coordinator, whose service, home folder and token
 * storage are private to the test, and against a fake desktop that answers for trust, updates and
 * windows. Changes go both ways: a control's change must reach the coordinator and the settings
 * file, and a change made in the coordinator or the hot key must reach the controls. Stored
 * settings and tokens have to exist before the coordinator is created. Slow answers are imitated
 * with gates, so a test can delete the screen or change the order of answers while a request is
 * under way.
 */
#include "AccountTestSupport.h"
#include "FakeAudioQueuePlayer.h"
#include "MainWindowTestRig.h"
#include "RecordingURLOpener.h"
#include "ScriptedHTTPServer.h"
#include "TempHome.h"

#include "account/AccountManager.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/DesktopVoice.h"
#include "app/Diagnostics.h"
#include "base/AtomicFile.h"
#include "mainwindow/screens/SettingsScreen.h"
#include "player/VoicePicker.h"
#include "ui/kit/InkButton.h"
#include "ui/kit/MonoLabel.h"
#include "ui/kit/SegmentedControl.h"
#include "ui/kit/Switch.h"
#include "ui/kit/WindowOpener.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <memory>
#include <optional>

using namespace lectoria;

// Lets the enum be a column of the table for `captionsWrapInFull`. The macro has to stand outside
// any namespace and before that use.
Q_DECLARE_METATYPE(SettingsScreenServices::HotKeyStatus::Problem)

namespace {

// Fills both places in one pass, so a "%2" inside the address would not be replaced by the name.
// Nothing is escaped: a quote or backslash in either argument would break the JSON.
QByteArray userJSON(const QString& email, const QString& name = QStringLiteral("Ada"))
{
    return QStringLiteral(R"({"id":"u1","email":"%1","name":"%2","isVerified":true,"hasAppleId":false,)"
                          R"("hasGoogleId":false})")
        .arg(email, name)
        .toUtf8();
}

// The application's coordinator over a scripted service, a private home and keyring item, with
// the settings file written beforehand when asked.
class Application {
public:
    // The order matters: the handler, the settings file and the tokens come first, then the
    // coordinator that reads them. `settingsStore` is a member and already exists when the file is
    // written, so this relies on the file being read no earlier than the coordinator's creation.
    // Without `stored` no file is written and the application starts with its defaults.
    explicit Application(std::optional<DesktopAppSettings> stored = std::nullopt, bool signedIn = false)
    {
        server.setHandler([](const test::ScriptedHTTPServer::Request& request) {
            // The capitals are deliberate data: the account row must show the address as it is
            // stored, not in lower case.
            if (request.path.endsWith("/api/auth/me"))
                return test::ScriptedHTTPServer::Response::json(200, userJSON(QStringLiteral("Ada@Example.org")));
            return test::ScriptedHTTPServer::Response::json(200, "{}");
        });
        if (stored)
            writeFileAtomically(settingsPath(), stored->encoded());
        if (signedIn) {
            item.store().save(TokenSet {
                QStringLiteral("access-token"), QStringLiteral("refresh-token"), referenceDateNow() + 3600 });
        }
        diagnostics = std::make_unique<Diagnostics>();
        AppState::Environment environment;
        environment.apiBaseURL = server.baseURL();
        environment.urlOpener = &opener;
        // The same item that received the tokens above, so a signed-in start finds them.
        environment.accountOptions.tokenStore = item.store();
        environment.audioEngine = std::make_unique<test::FakeAudioQueuePlayer>();
        environment.diagnostics = diagnostics.get();
        state = std::make_unique<AppState>(settingsStore, std::move(environment));
        // The tests look at the account and the settings right after construction, so both
        // start-up tasks are waited for here. A timeout leaves a warning and the test goes on.
        if (!QTest::qWaitFor([this] { return state->account().hasCheckedSession() && state->library().isLoaded(); }))
            qWarning("the start-up tasks did not end");
    }

    // Runs before any member is destroyed, so the work it ends can still use the server, the home
    // and the diagnostics.
    ~Application() { state->prepareToQuit(); }

    // Has to be the path the settings store uses under the data home, since files are both planted
    // and read back here.
    QString settingsPath() const { return home.dataHome() + QStringLiteral("/LectoriaMac/desktop-settings.json"); }
    // Reads the file anew at each call, so it shows what was really stored and not what the
    // coordinator holds in memory. A file that cannot be opened gives default settings.
    DesktopAppSettings fileSettings() const
    {
        QFile file(settingsPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return DesktopAppSettings::decode(file.readAll());
    }

    // The order of the members counts: destruction runs backwards, so `state` goes first, and the
    // diagnostics it was given by pointer, the server and the home go after it.
    test::TempHome home;
    test::ScriptedHTTPServer server;
    test::ScopedKeychainItem item;
    test::RecordingURLOpener opener;
    DesktopSettingsStore settingsStore;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<AppState> state;
};

// Both kinds of call go into one list, so a test can also check their order.
class RecordingWindowOpener final : public WindowOpener {
public:
    void openWindow(const QString& id) override { calls.append(QStringLiteral("open ") + id); }
    void activateApplication() override { calls.append(QStringLiteral("activate")); }
    QStringList calls;
};

// Holds trust reads back until opened.
class TrustGate final : public QObject {
    Q_OBJECT
public:
    // Wakes the reads waiting now; one that starts later waits for the next call.
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The desktop as the screen sees it: trust and updater are set by the test, every call counted.
struct FakeDesktop {
    // The services hold a pointer to this object, so it is declared before the screen in each test
    // and outlives it. Its fields may be changed while the screen exists: the next call sees the
    // new values.
    bool trusted = false;
    // Whether trust reads wait for `trustGate`.
    bool holdsTrust = false;
    // Separate from `answerGate`, so a test can let the trust read and the user's answer finish in
    // either order.
    TrustGate trustGate;
    // Whether the request turns the trust on (the user agreed).
    bool requestGrants = true;
    // Whether the question stays open until `answerGate`.
    bool holdsQuestion = false;
    TrustGate answerGate;
    int trustReads = 0;
    int trustRequests = 0;
    bool updaterConfigured = false;
    int updateChecks = 0;
    int loginItemsSettingsOpened = 0;
    RecordingWindowOpener windowOpener;
    QString autostartFolder;

    SettingsScreenServices services()
    {
        SettingsScreenServices services;
        services.readAccessibilityTrust = [this]() -> QCoro::Task<bool> {
            ++trustReads;
            // Read as the call is made; a held read delivers it late.
            const bool value = trusted;
            if (holdsTrust)
                co_await qCoro(&trustGate, &TrustGate::opened);
            co_return value;
        };
        services.requestAccessibilityTrust = [this]() -> QCoro::Task<bool> {
            // Counted as the request arrives, so a test can wait for the question to be open
            // before it goes on.
            ++trustRequests;
            if (holdsQuestion)
                co_await qCoro(&answerGate, &TrustGate::opened);
            // Trust already given is kept even when `requestGrants` is false; a refusal leaves
            // false as false and the request returns that.
            trusted = trusted || requestGrants;
            co_return trusted;
        };
        // Evaluated when called, so a test can take the updater away after the screen has been
        // built.
        services.isUpdaterConfigured = [this] { return updaterConfigured; };
        services.checkForUpdates = [this] { ++updateChecks; };
        services.openLoginItemsSettings = [this] { ++loginItemsSettingsOpened; };
        services.windowOpener = &windowOpener;
        // The entry is built with the folder's present value, so `autostartFolder` must be set
        // before `services` is called. The space in the second argument is there to make quoting
        // necessary in the written file.
        services.loginItem = AutostartEntry(autostartFolder, QStringLiteral("lectoria-test"),
            { QCoreApplication::applicationFilePath(), QStringLiteral("--at login") });
        return services;
    }
};

// The hot-key controller's face: `isUnavailable` and its change signal, and who holds the key.
class FakeHotKey : public QObject {
    Q_OBJECT
public:
    using Status = SettingsScreenServices::HotKeyStatus;
    // Changing these fields signals nothing. A test sets them and then calls `setUnavailable`,
    // whose signal makes the screen read them again.
    Status status;
    Status::Holder holder() const { return status.holder; }
    Status::Problem problem() const { return status.problem; }
    bool isHeldByDesktop() const { return status.isHeldByDesktop; }
    QString triggerDescription() const { return status.trigger; }

    bool isUnavailable() const { return m_unavailable; }
    // Stores the value before it signals, so a listener that asks back gets the new one. It
    // signals even when the value is the same, which the tests use to announce a change of
    // `status` alone.
    void setUnavailable(bool unavailable)
    {
        m_unavailable = unavailable;
        Q_EMIT isUnavailableChanged(unavailable);
    }
    // Asked again, it answers what the key's state is now, when the test set one.
    void recheck()
    {
        // Counted whether or not an answer has been set, so a test can tell that the screen asked.
        ++rechecks;
        if (freeNow)
            setUnavailable(!*freeNow);
    }
    int rechecks = 0;
    // The opposite sense of `isUnavailable`: true makes a recheck report the key as available.
    // Empty leaves the state as it is.
    std::optional<bool> freeNow;

Q_SIGNALS:
    void isUnavailableChanged(bool unavailable);

private:
    bool m_unavailable = false;
};

// The desktop's accessibility switch, as the trust status reads and sets it.
// The desktop's trust: the user agrees when asked.
struct AgreeingTrust {
    bool enabled = false;
    int questions = 0;
    bool isTrusted() { return enabled; }
    // Counts just the questions really put to the user: when trust is already on, it answers true
    // without one.
    QCoro::Task<bool> requestTrust()
    {
        if (!enabled) {
            ++questions;
            enabled = true;
        }
        co_return enabled;
    }
};

// Starts from the defaults, so a test names the fields it cares about and the others keep their
// usual values.
DesktopAppSettings storedWith(const std::function<void(DesktopAppSettings&)>& change)
{
    DesktopAppSettings settings;
    change(settings);
    return settings;
}

// Asks whether the row would show if the screen did, so it does not depend on the screen's own
// window being up.
bool showsRow(SettingsScreen& screen, QWidget* row)
{
    return row->isVisibleTo(&screen);
}

} // namespace

class SettingsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsInOrder();
    void speedRow_data();
    void speedRow();
    void textSizeAndReset_data();
    void textSizeAndReset();
    void resetRestoresBothInOneUpdate();
    void sliderWritesEveryStep();
    void sameValueWritesNothing();
    void controlsFollowChangesMadeElsewhere();
    void voicePickerSelectsAndCloses();
    void shortcutCaption_data();
    void shortcutCaption();
    void shortcutCaptionFollowsTheHotKey();
    void shownAgainAsksTheHotKeyAgain();
    void shortcutKeysAreTheDesktops();
    void captionsWrapInFull_data();
    void captionsWrapInFull();
    void wheelOverAnUnfocusedControlScrollsThePage_data();
    void wheelOverAnUnfocusedControlScrollsThePage();
    void accessibilityRowReadsTrustWhenShownAndOnActivation();
    void accessibilityRequest();
    void grantedAccessLeavesTheFocusInPlace();
    void accessibilityThroughTheTrust();
    void answerOutlastsAReadWhileTheQuestionIsOpen_data();
    void answerOutlastsAReadWhileTheQuestionIsOpen();
    void trustGrantedElsewhereShowsAtOnce();
    void accountDisplayText_data();
    void accountDisplayText();
    void accountSectionFollowsTheAccount();
    void signInOpensTheWindowAndActivates();
    void switchingSectionMidwayLeavesTheWorkToFinish();
    void openAtLoginRegistersAndUnregisters();
    void openAtLoginFailureIsRecordedAndShown();
    void openAtLoginFollowsChangesMadeOutside();
    void everyCaptionNamesTheDesktopsKeys_data();
    void everyCaptionNamesTheDesktopsKeys();
    void version_data();
    void version();
    void updatesRowOnlyWhenConfigured();
    void everyControlHasAnAccessibleName();
};

// The headings are compared as an ordered list, while the other texts need only be present
// somewhere on the screen. Adding a section or reordering them therefore has to be reflected here.
void SettingsScreenTest::sectionsInOrder()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    screen.resize(900, 700);
    screen.show();
    QCOMPARE(screen.sectionTitles(), (QStringList { "PLAYBACK", "READER", "READ FROM ANY APP", "ACCOUNT", "APP" }));
    QStringList texts;
    for (QLabel* label : screen.findChildren<QLabel*>())
        texts.append(label->text());
    for (const char* text : { "SETTINGS", "Make Lectoria sound right.", "Voice", "Speed", "Follow along",
             "Keep the spoken line in view while listening.", "Font", "Text size", "Reset reader", "Shortcut",
             "Mini player", "Show the floating player after a capture.", "Accessibility", "Open at login", "Version" })
        QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
    // The column stops at 720 points and stays at the left of a wider window.
    QCOMPARE(screen.column()->width(), SettingsScreen::kMaximumColumnWidth);
    QCOMPARE(screen.column()->x(), 0);
    QCOMPARE(screen.speedPicker()->width(), 260);
    QCOMPARE(screen.fontPicker()->width(), 160);
    QCOMPARE(screen.textSizeSlider()->width(), 140);
    QStringList fonts;
    for (int i = 0; i < screen.fontPicker()->count(); ++i)
        fonts.append(screen.fontPicker()->itemText(i));
    QCOMPARE(fonts, (QStringList { "Serif", "New York", "Charter", "Sans", "Avenir", "Mono" }));
    QCOMPARE(screen.speedPicker()->labels(), (QStringList { "0.5×", "0.75×", "1×", "1.25×", "1.5×", "1.75×", "2×" }));

    // The room the main window keeps for its player card is added below the last row.
    const int contentHeight = screen.scrollArea()->widget()->sizeHint().height();
    // Compared with the height taken just before, so the test does not depend on the fonts of the
    // machine it runs on.
    screen.setBottomContentMargin(104);
    QCOMPARE(screen.scrollArea()->widget()->sizeHint().height(), contentHeight + 104);

    // A narrow window shrinks the column; captions wrap instead of being cut.
    screen.resize(420, 700);
    // Retried, as the new width reaches the column when the layout has run.
    QTRY_VERIFY(screen.column()->width() <= 420);
    QVERIFY(screen.shortcutCaptionLabel()->wordWrap());
}

void SettingsScreenTest::speedRow_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<int>("selected");
    // The choices are 0.5, 0.75, 1, 1.25 and so on, which puts 1.25 at index 3.
    QTest::newRow("a choice") << 1.25 << 3;
    QTest::newRow("the slowest") << 0.5 << 0;
    // No segment stands for 1.1, so none is selected; the value is not moved to the nearest
    // choice.
    QTest::newRow("hand-edited, between choices") << 1.1 << -1;
}

void SettingsScreenTest::speedRow()
{
    QFETCH(double, stored);
    QFETCH(int, selected);
    Application app(storedWith([stored](DesktopAppSettings& settings) { settings.playbackSpeed = stored; }));
    // Makes sure the planted file was really loaded, since otherwise the row would be tested
    // against the default speed.
    QCOMPARE(app.state->settings().playbackSpeed, stored);
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    QCOMPARE(screen.speedPicker()->selectedIndex(), selected);

    // Picking a segment stores its value in the file at once.
    screen.speedPicker()->segment(5)->click();
    // Index 5 is the sixth choice, 1.75. The coordinator and the file are checked separately,
    // because the change must be stored without waiting for the application to quit.
    QCOMPARE(app.state->settings().playbackSpeed, 1.75);
    QCOMPARE(app.fileSettings().playbackSpeed, 1.75);
    QCOMPARE(screen.speedPicker()->selectedIndex(), 5);
}

void SettingsScreenTest::textSizeAndReset_data()
{
    QTest::addColumn<DesktopReaderFontFamily>("family");
    QTest::addColumn<double>("size");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("resetEnabled");
    QTest::newRow("defaults") << DesktopReaderFontFamily::sansSerif << 17.0 << "17 pt" << false;
    // The label and the slider work in whole points, so 17.5 shows as 17 in both. Reset is enabled
    // all the same, because the stored value differs from the default of 17.
    QTest::newRow("a half point more") << DesktopReaderFontFamily::sansSerif << 17.5 << "17 pt" << true;
    QTest::newRow("another family") << DesktopReaderFontFamily::serif << 17.0 << "17 pt" << true;
    // The two ends of the slider's range, 12 and 24, must show unclamped.
    QTest::newRow("smallest") << DesktopReaderFontFamily::sansSerif << 12.0 << "12 pt" << true;
    QTest::newRow("largest, mono") << DesktopReaderFontFamily::monospaced << 24.0 << "24 pt" << true;
}

void SettingsScreenTest::textSizeAndReset()
{
    QFETCH(DesktopReaderFontFamily, family);
    QFETCH(double, size);
    QFETCH(QString, label);
    QFETCH(bool, resetEnabled);
    Application app(storedWith([&](DesktopAppSettings& settings) {
        settings.readerFontFamily = family;
        settings.readerFontSize = size;
    }));
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    QCOMPARE(screen.textSizeLabel()->text(), label);
    // The cast cuts the fraction off as the label does: 17.5 becomes 17.
    QCOMPARE(screen.textSizeSlider()->value(), static_cast<int>(size));
    QCOMPARE(screen.fontPicker()->currentText(), SettingsScreen::fontFamilyLabel(family));
    QCOMPARE(screen.resetButton()->isEnabled(), resetEnabled);
    // Showing a value wrote nothing back: 17.5 is still stored.
    QCOMPARE(app.state->settings().readerFontSize, size);
}

void SettingsScreenTest::resetRestoresBothInOneUpdate()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    QVERIFY(!screen.resetButton()->isEnabled());
    // Either change enables it.
    screen.fontPicker()->setCurrentIndex(0);
    // Setting the index from code does not send `activated`, which stands for a choice by the
    // user, so the test sends it itself.
    Q_EMIT screen.fontPicker()->activated(0);
    QCOMPARE(app.state->settings().readerFontFamily, DesktopReaderFontFamily::serif);
    QVERIFY(screen.resetButton()->isEnabled());
    screen.textSizeSlider()->setValue(20);
    // The slider needs no such help, since `setValue` reports a new value by itself. The size is
    // looked for in the file, not just in memory.
    QCOMPARE(app.fileSettings().readerFontSize, 20.0);

    // Created after the two changes above, so it counts the reset alone. Font and size must go
    // back in a single update: two would give listeners a state in between.
    QSignalSpy changes(app.state.get(), &AppState::settingsChanged);
    screen.resetButton()->click();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(app.fileSettings().readerFontFamily, DesktopReaderFontFamily::sansSerif);
    QCOMPARE(app.fileSettings().readerFontSize, 17.0);
    QVERIFY(!screen.resetButton()->isEnabled());
    QCOMPARE(screen.textSizeLabel()->text(), QStringLiteral("17 pt"));
    QCOMPARE(screen.fontPicker()->currentText(), QStringLiteral("Sans"));
}

void SettingsScreenTest::sliderWritesEveryStep()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    QSignalSpy changes(app.state.get(), &AppState::settingsChanged);
    // A drag over three steps: each step is stored as it passes.
    QList<double> stored;
    for (int step = 0; step < 3; ++step) {
        // Moves the slider as a key press would, through its own step and range handling.
        screen.textSizeSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        stored.append(app.fileSettings().readerFontSize);
    }
    QCOMPARE(changes.size(), 3);
    // The start is the default 17, so three steps give 18, 19 and 20, each found in the file
    // before the next step is made.
    QCOMPARE(stored, (QList<double> { 18, 19, 20 }));
    QCOMPARE(screen.textSizeLabel()->text(), QStringLiteral("20 pt"));
    // The end of the range stops there.
    for (int step = 0; step < 10; ++step)
        screen.textSizeSlider()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // Ten more steps from 20 would reach 30; the slider stops at 24 after four of them.
    QCOMPARE(app.state->settings().readerFontSize, 24.0);
}

void SettingsScreenTest::sameValueWritesNothing()
{
    Application app(storedWith([](DesktopAppSettings& settings) {
        settings.readerFontFamily = DesktopReaderFontFamily::charter;
        settings.readerFontSize = 15;
        settings.playbackSpeed = 1.5;
    }));
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    // The file gone: anything written would bring it back.
    QVERIFY(QFile::remove(app.settingsPath()));
    // Together with the removed file this covers both signs of a needless update: a signal to
    // listeners and a write to disk.
    QSignalSpy changes(app.state.get(), &AppState::settingsChanged);

    // The user opens the list and picks the font already in use: the signal is sent although
    // nothing changed, so the screen or the coordinator has to notice that the value is the same.
    Q_EMIT screen.fontPicker()->activated(screen.fontPicker()->currentIndex());
    screen.textSizeSlider()->setValue(15);
    // Index 4 is 1.5, the stored speed, so this clicks the segment already selected.
    screen.speedPicker()->segment(4)->click();
    screen.followSwitch()->setChecked(true);

    QCOMPARE(changes.size(), 0);
    QVERIFY(!QFile::exists(app.settingsPath()));
}

void SettingsScreenTest::controlsFollowChangesMadeElsewhere()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    // Needs at least six voices in the catalogue, and the sixth must not be the default one, or
    // the change would prove nothing.
    const DesktopVoice& other = DesktopVoice::catalog().at(5);
    app.state->setPlaybackSpeed(0.75);
    app.state->selectVoice(other);
    app.state->updateSettings([](DesktopAppSettings& settings) {
        settings.followPlayback = false;
        settings.readerFontFamily = DesktopReaderFontFamily::avenir;
        settings.readerFontSize = 22;
        settings.isGlobalSelectionHotKeyEnabled = false;
        settings.showFloatingPlayerAfterCapture = false;
    });
    // The checks follow at once without waiting, so the controls have to be updated while the
    // change is being signalled.
    QCOMPARE(screen.speedPicker()->selectedIndex(), 1);
    QCOMPARE(screen.voiceButton()->accessibleName(), QStringLiteral("Voice: %1 · %2").arg(other.name, other.language));
    QVERIFY(!screen.followSwitch()->isChecked());
    QCOMPARE(screen.fontPicker()->currentText(), QStringLiteral("Avenir"));
    QCOMPARE(screen.textSizeSlider()->value(), 22);
    QCOMPARE(screen.textSizeLabel()->text(), QStringLiteral("22 pt"));
    QVERIFY(!screen.shortcutSwitch()->isChecked());
    QVERIFY(!screen.miniPlayerSwitch()->isChecked());

    // And the switches write back.
    screen.followSwitch()->click();
    screen.shortcutSwitch()->click();
    screen.miniPlayerSwitch()->click();
    // The three switches were off and have been clicked once each, so the file must now hold true
    // for all of them.
    const DesktopAppSettings file = app.fileSettings();
    QVERIFY(file.followPlayback);
    QVERIFY(file.isGlobalSelectionHotKeyEnabled);
    QVERIFY(file.showFloatingPlayerAfterCapture);
}

void SettingsScreenTest::voicePickerSelectsAndCloses()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Bella's label as the row shows it.
    QCOMPARE(screen.voiceButton()->accessibleName(),
        QStringLiteral("Voice: ") + DesktopVoice::voiceForID(QStringLiteral("af_bella")).name + QStringLiteral(" · ")
            + DesktopVoice::voiceForID(QStringLiteral("af_bella")).language);

    screen.voiceButton()->click();
    QVERIFY(screen.isVoicePickerPresented());
    // A second click closes it.
    screen.toggleVoicePicker();
    // Retried, because the picker may still be closing when the call returns.
    QTRY_VERIFY(!screen.isVoicePickerPresented());

    // Picking the voice already chosen still closes the picker.
    screen.voiceButton()->click();
    QVERIFY(screen.voicePicker());
    // Looks through the rows of each section, as the voice's place in the list is not fixed here;
    // null means that no row is named Bella.
    QAbstractButton* current = nullptr;
    for (const VoicePicker::Section& section : screen.voicePicker()->sections()) {
        for (QAbstractButton* row : section.rows)
            current = row->accessibleName() == QStringLiteral("Bella") ? row : current;
    }
    QVERIFY(current);
    current->click();
    QTRY_VERIFY(!screen.isVoicePickerPresented());
    // The choice was already Bella, so the picker's closing cannot depend on the setting having
    // changed.
    QCOMPARE(app.state->settings().selectedVoiceID, QStringLiteral("af_bella"));

    screen.voiceButton()->click();
    const VoicePicker::Section& last = screen.voicePicker()->sections().last();
    last.rows.last()->click();
    QTRY_VERIFY(!screen.isVoicePickerPresented());
    // The last row of the last section must be the last voice of the catalogue, so this also ties
    // the end of the picker's order to the catalogue's.
    QCOMPARE(app.state->settings().selectedVoiceID, DesktopVoice::catalog().last().id);
    QCOMPARE(app.fileSettings().selectedVoiceID, DesktopVoice::catalog().last().id);
}

void SettingsScreenTest::shortcutCaption_data()
{
    QTest::addColumn<bool>("unavailable");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("caption");
    const QString ordinary = QStringLiteral("Select text in any app and press Super+E.");
    const QString conflict = QStringLiteral(
        "Another app is using Super+E, so it can't read selected text. Quit that app or change its shortcut.");
    QTest::newRow("free, on") << false << true << ordinary;
    QTest::newRow("free, off") << false << false << ordinary;
    QTest::newRow("taken, on") << true << true << conflict;
    // A key taken by another app matters only while the shortcut is on, so with it off the
    // ordinary caption stands.
    QTest::newRow("taken, off") << true << false << ordinary;
}

void SettingsScreenTest::shortcutCaption()
{
    QFETCH(bool, unavailable);
    QFETCH(bool, enabled);
    QFETCH(QString, caption);
    // The text is checked twice: here from the function alone, and below as the finished screen
    // shows it.
    QCOMPARE(SettingsScreen::shortcutCaption(unavailable, enabled), caption);

    Application app(
        storedWith([enabled](DesktopAppSettings& settings) { settings.isGlobalSelectionHotKeyEnabled = enabled; }));
    FakeDesktop desktop;
    FakeHotKey hotKey;
    // Set before the screen exists, so the caption must come from the state read while it is
    // built; no signal arrives afterwards.
    hotKey.setUnavailable(unavailable);
    SettingsScreenServices services = desktop.services();
    services.useHotKey(hotKey);
    SettingsScreen screen(*app.state, std::move(services));
    QCOMPARE(screen.shortcutCaptionLabel()->text(), caption);
    QCOMPARE(screen.shortcutSwitch()->isChecked(), enabled);
}

void SettingsScreenTest::shortcutCaptionFollowsTheHotKey()
{
    Application app;
    FakeDesktop desktop;
    FakeHotKey hotKey;
    SettingsScreenServices services = desktop.services();
    services.useHotKey(hotKey);
    SettingsScreen screen(*app.state, std::move(services));
    const QString ordinary = SettingsScreen::shortcutCaption(false, true);
    const QString conflict = SettingsScreen::shortcutCaption(true, true);
    QCOMPARE(screen.shortcutCaptionLabel()->text(), ordinary);
    // The signal is delivered directly, so the caption has to be right as soon as this returns.
    hotKey.setUnavailable(true);
    QCOMPARE(screen.shortcutCaptionLabel()->text(), conflict);
    // Turning the shortcut off here shows the ordinary caption while the key is still taken.
    screen.shortcutSwitch()->click();
    QVERIFY(!app.state->settings().isGlobalSelectionHotKeyEnabled);
    QCOMPARE(screen.shortcutCaptionLabel()->text(), ordinary);
    // Turned on again while the key is still taken: the screen must have kept the hot key's state,
    // because nothing reports it a second time.
    screen.shortcutSwitch()->click();
    QCOMPARE(screen.shortcutCaptionLabel()->text(), conflict);
    hotKey.setUnavailable(false);
    QCOMPARE(screen.shortcutCaptionLabel()->text(), ordinary);
}

// The user freed the key elsewhere and comes back to the settings: the screen asks again and tells
// how things stand now, without the switch being turned off and on.
void SettingsScreenTest::shownAgainAsksTheHotKeyAgain()
{
    Application app;
    FakeDesktop desktop;
    FakeHotKey hotKey;
    hotKey.setUnavailable(true);
    // Builds a fresh screen on each call, as happens when the user returns to the settings
    // section.
    auto open = [&] {
        SettingsScreenServices services = desktop.services();
        services.useHotKey(hotKey);
        return std::make_unique<SettingsScreen>(*app.state, std::move(services));
    };
    auto screen = open();
    // One recheck comes from building the screen, which has not been shown. No answer is set yet,
    // so the conflict stays.
    QCOMPARE(hotKey.rechecks, 1);
    QCOMPARE(screen->shortcutCaptionLabel()->text(), SettingsScreen::shortcutCaption(true, true));
    // Removed before the next one is made, so that a single screen listens to the hot key.
    screen.reset();

    // Changes nothing until the next screen asks: its recheck then turns this into "not
    // unavailable" and signals it.
    hotKey.freeNow = true;
    screen = open();
    QCOMPARE(hotKey.rechecks, 2);
    QCOMPARE(screen->shortcutCaptionLabel()->text(), SettingsScreen::shortcutCaption(false, true));
    // The caption has changed because the key was free, not because the user's setting was
    // touched.
    QVERIFY(app.state->settings().isGlobalSelectionHotKeyEnabled);
}

// The caps beside the switch name the keys as the caption does: the desktop's own words once its
// portal gave them, and Super E again when it gives none.
void SettingsScreenTest::shortcutKeysAreTheDesktops()
{
    Application app;
    FakeDesktop desktop;
    FakeHotKey hotKey;
    SettingsScreenServices services = desktop.services();
    services.useHotKey(hotKey);
    SettingsScreen screen(*app.state, std::move(services));
    QCOMPARE(screen.shortcutKeyLabels(), (QStringList { "Super", "E" }));

    hotKey.status.holder = FakeHotKey::Status::Holder::desktopPortal;
    hotKey.status.isHeldByDesktop = true;
    hotKey.status.trigger = QStringLiteral("Ctrl+Alt+R");
    // The availability is the same as before; the signal is what makes the screen read the new
    // trigger. "Ctrl+Alt+R" is then split into three caps.
    hotKey.setUnavailable(false);
    QCOMPARE(screen.shortcutKeyLabels(), (QStringList { "Ctrl", "Alt", "R" }));
    QVERIFY(screen.shortcutCaptionLabel()->text().contains(QStringLiteral("press Ctrl+Alt+R.")));

    hotKey.status.trigger.clear();
    hotKey.setUnavailable(false);
    // An empty trigger brings back the default names, so no caps of the former one may remain.
    QCOMPARE(screen.shortcutKeyLabels(), (QStringList { "Super", "E" }));
}

void SettingsScreenTest::captionsWrapInFull_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<SettingsScreenServices::HotKeyStatus::Problem>("problem");
    // The section beside the rail at the main window's smallest content (1000 × 620) and at 1280 × 800.
    for (const QSize size : { QSize(947, 620), QSize(1227, 800) }) {
        // Row names must differ between the two sizes, so the width goes in front: three cases at
        // each size make six rows.
        const QByteArray at = QByteArray::number(size.width()) + " wide, ";
        QTest::newRow(at + "X11, another app holds the key") << size << false << FakeHotKey::Status::Problem::keysTaken;
        QTest::newRow(at + "Wayland, keys taken") << size << true << FakeHotKey::Status::Problem::keysTaken;
        QTest::newRow(at + "Wayland, no way on this desktop")
            << size << true << FakeHotKey::Status::Problem::noDesktopWay;
    }
}

void SettingsScreenTest::captionsWrapInFull()
{
    QFETCH(QSize, size);
    QFETCH(bool, wayland);
    QFETCH(SettingsScreenServices::HotKeyStatus::Problem, problem);
    Application app;
    FakeDesktop desktop;
    FakeHotKey hotKey;
    SettingsScreenServices services = desktop.services();
    services.useHotKey(hotKey);
    SettingsScreen screen(*app.state, std::move(services));
    screen.resize(size);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // The first trust read decides what the accessibility caption says, so its answer is awaited
    // before any label is measured.
    QTRY_VERIFY(screen.accessibilityTrusted().has_value());

    // The answer comes after the screen is laid out, as a grab's or the desktop's does.
    hotKey.status.problem = problem;
    hotKey.status.isHeldByDesktop = wayland;
    hotKey.setUnavailable(true);
    // Confirms that the long text for this problem has arrived; measuring the short ordinary
    // caption would not test the wrapping.
    QCOMPARE(screen.shortcutCaptionLabel()->text(),
        SettingsScreen::shortcutCaption(hotKey.status, true, true, QStringLiteral("lectoria --read-selection")));

    const QList<QLabel*> labels = screen.column()->findChildren<QLabel*>();
    int captions = 0;
    for (QLabel* label : labels) {
        // One-line labels have no wrapped height to compare, and hidden rows need no room.
        if (!label->wordWrap() || !label->isVisibleTo(&screen))
            continue;
        ++captions;
        // Every line it wraps onto has its room, and the room is inside the column.
        QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
        const QRect inColumn(label->mapTo(screen.column(), QPoint(0, 0)), label->size());
        QVERIFY2(screen.column()->rect().contains(inColumn), qPrintable(label->text()));
    }
    // Without a minimum the loop would pass even if it had found no wrapping label to measure.
    QVERIFY(captions >= 5);
}

void SettingsScreenTest::wheelOverAnUnfocusedControlScrollsThePage_data()
{
    QTest::addColumn<bool>("slider");
    QTest::newRow("font picker") << false;
    QTest::newRow("text size slider") << true;
}

void SettingsScreenTest::wheelOverAnUnfocusedControlScrollsThePage()
{
    QFETCH(bool, slider);
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    // Low enough that the content does not fit, as the page must have somewhere to scroll.
    screen.resize(700, 360);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QWidget* control = slider ? static_cast<QWidget*>(screen.textSizeSlider()) : screen.fontPicker();
    QScrollBar* page = screen.scrollArea()->verticalScrollBar();
    QTRY_VERIFY(page->maximum() > 0);
    screen.scrollArea()->ensureWidgetVisible(control);
    // A wheel as the window system sends it: what the control leaves goes on to the page.
    auto turnWheelOver = [control] {
        // The wheel event carries the same point twice, in the control's own coordinates and in
        // the screen's, with an angle of -120, one usual notch downwards.
        const QPointF centre = QRectF(control->rect()).center();
        QWheelEvent wheel(centre, control->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        // Marks the event as coming from the window system; ordinary code has no public way to set
        // this.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        // Handed over as the event loop does (sendEvent would make it the application's own).
        qApp->notify(control, &wheel);
    };

    const DesktopAppSettings before = app.state->settings();
    const int top = page->value();
    // If bringing the control into view had already scrolled to the bottom, the wheel could not
    // move the page further.
    QVERIFY(top < page->maximum());
    turnWheelOver();
    turnWheelOver();
    QVERIFY(page->value() > top);
    // Comparing the whole settings covers both rows of the table, the font for the picker and the
    // size for the slider.
    QCOMPARE(app.state->settings(), before);
    QVERIFY(!control->hasFocus());

    // With the focus put in it, the wheel is the control's.
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    control->setFocus(Qt::TabFocusReason);
    QVERIFY(control->hasFocus());
    // Taken after the focus was set, in case that scrolled the page by itself.
    const int scrolled = page->value();
    turnWheelOver();
    QVERIFY(!(app.state->settings() == before));
    QCOMPARE(page->value(), scrolled);
}

void SettingsScreenTest::accessibilityRowReadsTrustWhenShownAndOnActivation()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    // The screen has not been shown yet, so this first read comes from building it. Until it is
    // answered the trust is empty, which is neither on nor off.
    QTRY_VERIFY(screen.accessibilityTrusted().has_value());
    QCOMPARE(*screen.accessibilityTrusted(), false);
    QCOMPARE(screen.accessibilityCaptionLabel()->text(),
        QStringLiteral("Needed to read the text you select in other apps."));
    QVERIFY(screen.grantAccessButton()->isVisibleTo(&screen));
    QVERIFY(!screen.accessibilityEnabledLabel()->isVisibleTo(&screen));

    // Granted in the desktop's settings: shown when the screen comes into view.
    desktop.trusted = true;
    // Counted before showing, so that the later check proves a new read and not a late answer to
    // the first.
    const int before = desktop.trustReads;
    screen.show();
    QTRY_COMPARE(screen.accessibilityTrusted(), std::optional<bool>(true));
    QVERIFY(desktop.trustReads > before);
    QCOMPARE(screen.accessibilityCaptionLabel()->text(), QStringLiteral("Lectoria can read the text you select."));
    QCOMPARE(screen.accessibilityEnabledLabel()->text(), QStringLiteral("ENABLED"));
    QVERIFY(screen.accessibilityEnabledLabel()->isVisible());
    QVERIFY(!screen.grantAccessButton()->isVisible());

    // Turned off outside while the screen stays open: read again when the application becomes active.
    desktop.trusted = false;
    // Sent to the application object, this stands for the user coming back from another window.
    // The answer arrives through a coroutine, so the result is waited for.
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(qApp, &activate);
    QTRY_COMPARE(screen.accessibilityTrusted(), std::optional<bool>(false));
    QVERIFY(screen.grantAccessButton()->isVisible());
    // Reading never asks.
    QCOMPARE(desktop.trustRequests, 0);
}

void SettingsScreenTest::accessibilityRequest()
{
    Application app;
    FakeDesktop desktop;
    desktop.requestGrants = false;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QTRY_VERIFY(screen.grantAccessButton()->isVisible());
    // Declined: the button stays.
    QSignalSpy read(&screen, &SettingsScreen::accessibilityTrustRead);
    screen.grantAccessButton()->click();
    // The button is visible both before and after a refusal, so the test waits for the signal that
    // an answer was taken in before it looks.
    QTRY_COMPARE(read.size(), 1);
    QCOMPARE(desktop.trustRequests, 1);
    QVERIFY(screen.grantAccessButton()->isVisible());

    // The second click must work like the first: a refusal may not leave the button disabled or
    // the request marked as still running.
    desktop.requestGrants = true;
    screen.grantAccessButton()->click();
    QTRY_VERIFY(screen.accessibilityEnabledLabel()->isVisible());
    QCOMPARE(desktop.trustRequests, 2);
    QVERIFY(!screen.grantAccessButton()->isVisible());
}

// Access granted with the row's button, pressed with the keyboard while the question stood in
// front: the button goes, and the keyboard focus comes back to the control above it instead of
// moving on down the screen (to Sign out, or whatever follows).
void SettingsScreenTest::grantedAccessLeavesTheFocusInPlace()
{
    Application app;
    FakeDesktop desktop;
    desktop.holdsQuestion = true;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QTRY_VERIFY(screen.grantAccessButton()->isVisible());
    // Finds where the focus is expected to land by walking backwards from the button, past hidden
    // widgets and those the Tab key does not reach. It is looked up now because the button will be
    // hidden later.
    QWidget* above = screen.grantAccessButton()->previousInFocusChain();
    while (above && (!above->isVisible() || !(above->focusPolicy() & Qt::TabFocus)))
        above = above->previousInFocusChain();
    QVERIFY(above && above != screen.grantAccessButton());
    screen.grantAccessButton()->setFocus(Qt::TabFocusReason);
    // Space presses the focused button, so the focus is on the button when the request starts.
    QTest::keyClick(screen.grantAccessButton(), Qt::Key_Space);
    QTRY_COMPARE(desktop.trustRequests, 1);

    // A second window takes over the activation, as a question from the desktop would. The button
    // is thus hidden while its own window is inactive.
    QWidget question;
    question.show();
    question.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&question));
    desktop.answerGate.open();
    QTRY_VERIFY(!screen.grantAccessButton()->isVisible());
    question.close();
    screen.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&screen));

    // Checked after the screen is active again, since the application has a focus widget only in
    // its active window.
    QCOMPARE(QApplication::focusWidget(), above);
}

void SettingsScreenTest::accessibilityThroughTheTrust()
{
    Application app;
    FakeDesktop desktop;
    AgreeingTrust trust;
    SettingsScreenServices services = desktop.services();
    // Replaces the fake desktop's reading and asking with the trust object's own, so this test
    // goes through the same connection for both.
    services.useAccessibilityTrust(trust);
    SettingsScreen screen(*app.state, std::move(services));
    screen.show();
    QTRY_VERIFY(screen.grantAccessButton()->isVisible());
    // Showing the row only reads the trust.
    QCOMPARE(trust.questions, 0);
    screen.grantAccessButton()->click();
    QTRY_VERIFY(screen.accessibilityEnabledLabel()->isVisible());
    QCOMPARE(trust.questions, 1);
    // Already trusted: nothing is asked again.
    QSignalSpy read(&screen, &SettingsScreen::accessibilityTrustRead);
    // Called directly because the button is hidden by now. The signal must still come, although no
    // question is asked.
    screen.requestAccessibility();
    QTRY_COMPARE(read.size(), 1);
    QCOMPARE(trust.questions, 1);
    QVERIFY(screen.accessibilityEnabledLabel()->isVisible());
}

void SettingsScreenTest::answerOutlastsAReadWhileTheQuestionIsOpen_data()
{
    QTest::addColumn<bool>("readAnswersLate");
    QTest::newRow("the read answers before the user") << false;
    QTest::newRow("the read answers after the user") << true;
}

// The question's window brings the application forward, which reads the trust again while the
// question is open: that read, answered "off", must not undo the user's "Turn On".
void SettingsScreenTest::answerOutlastsAReadWhileTheQuestionIsOpen()
{
    QFETCH(bool, readAnswersLate);
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QTRY_VERIFY(screen.grantAccessButton()->isVisible());

    // Set before the click, so the request stays open while the application is activated below.
    desktop.holdsQuestion = true;
    screen.grantAccessButton()->click();
    QTRY_COMPARE(desktop.trustRequests, 1);
    // Switched on after the screen's first reads have been answered, so it holds back just the
    // read that the activation starts.
    desktop.holdsTrust = readAnswersLate;
    QSignalSpy read(&screen, &SettingsScreen::accessibilityTrustRead);
    const int readsBefore = desktop.trustReads;
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(qApp, &activate);
    // The read has begun and has taken the value "off", because the user has not answered yet.
    // Whether it is delivered now or after the answer depends on the row.
    QTRY_VERIFY(desktop.trustReads > readsBefore);
    // In the early case the outdated value is taken in before the user answers; the answer then
    // has to replace it.
    if (!readAnswersLate)
        QTRY_COMPARE(read.size(), 1);

    desktop.answerGate.open();
    QTRY_COMPARE(screen.accessibilityTrusted(), std::optional<bool>(true));
    if (readAnswersLate)
        desktop.trustGate.open();
    // Nothing signals that an outdated answer was ignored, so the test gives it some time to do
    // harm and then looks again.
    QTest::qWait(50);
    QCOMPARE(screen.accessibilityTrusted(), std::optional<bool>(true));
    QVERIFY(screen.accessibilityEnabledLabel()->isVisible());
    QVERIFY(!screen.grantAccessButton()->isVisible());
}

// Turned on through the question Super+E or the tray menu asked: the row follows while it stays in
// view, without the application coming forward again.
void SettingsScreenTest::trustGrantedElsewhereShowsAtOnce()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QTRY_VERIFY(screen.grantAccessButton()->isVisible());
    // Changing the fake desktop tells the screen nothing; the coordinator's report on the next
    // line has to cause the new read.
    desktop.trusted = true;
    app.state->accessibilityTrustWasGranted();
    QTRY_COMPARE(screen.accessibilityTrusted(), std::optional<bool>(true));
    QVERIFY(screen.accessibilityEnabledLabel()->isVisible());
    QVERIFY(!screen.grantAccessButton()->isVisible());
    // The row has followed by reading, without putting a question of its own.
    QCOMPARE(desktop.trustRequests, 0);
}

void SettingsScreenTest::accountDisplayText_data()
{
    QTest::addColumn<std::optional<AccountUser>>("user");
    QTest::addColumn<QString>("text");
    // Returns an optional user, the type of the column, so the rows can stand beside the one
    // without any user.
    const auto user = [](const QString& email, std::optional<QString> name) {
        AccountUser value;
        value.id = QStringLiteral("u1");
        value.email = email;
        value.name = std::move(name);
        return std::optional<AccountUser>(value);
    };
    QTest::newRow("user not loaded yet") << std::optional<AccountUser>() << "Signed in";
    QTest::newRow("relay address with a name") << user("x1@privaterelay.example", QStringLiteral("Ada")) << "Ada";
    QTest::newRow("relay address without a name") << user("x1@privaterelay.example", std::nullopt) << "Apple Account";
    QTest::newRow("relay address, blank name")
        << user("x1@privaterelay.example", QStringLiteral(" \t")) << "Apple Account";
    // The relay suffix is matched without regard to case, so this address counts as a relay and
    // the name is shown.
    QTest::newRow("relay suffix in capitals") << user("X1@PrivateRelay.Example", QStringLiteral("Ada")) << "Ada";
    QTest::newRow("ordinary address with a name, as stored")
        << user("Ada.Lovelace@Example.org", QStringLiteral("Ada")) << "Ada.Lovelace@Example.org";
    // The suffix has to end the address. Here ".org" follows it, so this is an ordinary address
    // and is shown although a name exists.
    QTest::newRow("relay domain only inside the address")
        << user("x1@privaterelay.example.org", QStringLiteral("Ada")) << "x1@privaterelay.example.org";
}

void SettingsScreenTest::accountDisplayText()
{
    QFETCH(std::optional<AccountUser>, user);
    QFETCH(QString, text);
    // The relay domains are passed in as a list, so the test uses one of its own and does not
    // depend on those the application knows.
    QCOMPARE(SettingsScreen::accountDisplayText(user, { QStringLiteral("@privaterelay.example") }), text);
}

void SettingsScreenTest::accountSectionFollowsTheAccount()
{
    Application app(std::nullopt, true);
    QVERIFY(app.state->account().isSignedIn());
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QVERIFY(showsRow(screen, screen.signedInRows()));
    QVERIFY(!showsRow(screen, screen.signedOutRow()));
    // An ordinary address shows as stored, capitals kept, once the user has been loaded.
    QTRY_COMPARE(screen.accountLabel()->text(), QStringLiteral("Ada@Example.org"));

    // A browser sign-in still pending is abandoned by the sign-out.
    app.state->account().beginBrowserSignIn(BrowserSignInMode::signIn);
    // Confirms that there is something to abandon before the sign-out is clicked.
    QVERIFY(app.state->account().isAwaitingBrowserSignIn());
    QSignalSpy finished(&screen, &SettingsScreen::signOutFinished);
    screen.signOutButton()->click();
    // The pending browser sign-in ends with the click itself, whereas the sign-out goes on
    // afterwards.
    QVERIFY(!app.state->account().isAwaitingBrowserSignIn());
    // Sees only a signal sent from here on, so the sign-out has to finish after the click has
    // returned, not within it.
    QVERIFY(finished.wait());
    QVERIFY(!app.state->account().isSignedIn());
    QVERIFY(!showsRow(screen, screen.signedInRows()));
    QVERIFY(showsRow(screen, screen.signedOutRow()));
    QVERIFY(screen.signInButton()->isVisible());
}

// The window deletes the screen when the user picks another section, also while a trust read and a
// sign-out are under way: both end without the screen.
void SettingsScreenTest::switchingSectionMidwayLeavesTheWorkToFinish()
{
    Application app(std::nullopt, true);
    QVERIFY(app.state->account().isSignedIn());
    FakeDesktop desktop;
    // Holds the screen's first trust read, so it is certain to be under way when the screen is
    // deleted.
    desktop.holdsTrust = true;
    auto* screen = new SettingsScreen(*app.state, desktop.services());
    screen->show();
    QTRY_VERIFY(desktop.trustReads > 0);
    // The screen is deleted right after the click, so the sign-out has to be completed by
    // something that does not belong to it.
    screen->signOutButton()->click();
    delete screen;
    // Lets the held read deliver its answer to a screen that no longer exists; the answer must
    // simply be dropped.
    desktop.trustGate.open();
    QTRY_VERIFY(!app.state->account().isSignedIn());
}

void SettingsScreenTest::signInOpensTheWindowAndActivates()
{
    Application app;
    QVERIFY(!app.state->account().isSignedIn());
    FakeDesktop desktop;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QVERIFY(screen.signInButton()->isVisible());
    screen.signInButton()->click();
    // The order counts: the window is opened first and then the application is brought forward.
    QCOMPARE(desktop.windowOpener.calls, (QStringList { "open sign-in", "activate" }));
}

void SettingsScreenTest::openAtLoginRegistersAndUnregisters()
{
    Application app;
    FakeDesktop desktop;
    desktop.autostartFolder = app.home.configHome() + QStringLiteral("/autostart");
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    // The name comes from the entry's identifier in `services`, with ".desktop" added.
    const QString path = desktop.autostartFolder + QStringLiteral("/lectoria-test.desktop");
    QVERIFY(!screen.openAtLoginSwitch()->isChecked());
    QCOMPARE(screen.openAtLoginCaptionLabel()->text(), QStringLiteral("Keep Super+E ready from when you log in."));

    screen.openAtLoginSwitch()->click();
    QCOMPARE(screen.opensAtLogin(), LoginItemStatus::enabled);
    QVERIFY(screen.openAtLoginSwitch()->isChecked());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    QVERIFY(contents.startsWith("[Desktop Entry]\n"));
    // The argument with a space is quoted as the desktop-entry rules want.
    QVERIFY(contents.contains("Exec=" + QCoreApplication::applicationFilePath().toUtf8() + " \"--at login\"\n"));
    // A registration that worked needs no visit to the desktop's own login settings and leaves no
    // error behind.
    QCOMPARE(desktop.loginItemsSettingsOpened, 0);
    QVERIFY(!app.state->lastErrorMessage());

    screen.openAtLoginSwitch()->click();
    QCOMPARE(screen.opensAtLogin(), LoginItemStatus::notRegistered);
    QVERIFY(!screen.openAtLoginSwitch()->isChecked());
    // Switching off removes the file altogether, instead of leaving it behind marked as hidden.
    QVERIFY(!QFile::exists(path));
}

void SettingsScreenTest::openAtLoginFailureIsRecordedAndShown()
{
    Application app;
    FakeDesktop desktop;
    // A file where the folder should be: nothing can be written there, whoever runs the test.
    desktop.autostartFolder = app.home.configHome() + QStringLiteral("/autostart");
    // The parent folder has to exist before a file can take the place of the autostart folder.
    QVERIFY(QDir().mkpath(app.home.configHome()));
    writeFileAtomically(desktop.autostartFolder, "not a folder");
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    screen.openAtLoginSwitch()->click();
    // The switch settles on the status read afterwards, not on the click.
    QCOMPARE(screen.opensAtLogin(), LoginItemStatus::notRegistered);
    // The click had turned the switch on, so the screen must set it back when the registration
    // fails.
    QVERIFY(!screen.openAtLoginSwitch()->isChecked());
    QVERIFY(app.state->lastErrorMessage());
    QVERIFY(!app.state->lastErrorMessage()->isEmpty());
    // Waits until the diagnostics have finished writing; reading the file earlier could find it
    // still empty.
    app.diagnostics->waitForIdle();
    QFile failures(app.diagnostics->failuresFileURL());
    QVERIFY(failures.open(QIODevice::ReadOnly));
    QVERIFY(!failures.readAll().trimmed().isEmpty());
}

void SettingsScreenTest::openAtLoginFollowsChangesMadeOutside()
{
    Application app;
    FakeDesktop desktop;
    desktop.autostartFolder = app.home.configHome() + QStringLiteral("/autostart");
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QVERIFY(!screen.openAtLoginSwitch()->isChecked());
    // Another program (the desktop's startup settings) adds the entry; the application comes back.
    AutostartEntry(
        desktop.autostartFolder, QStringLiteral("lectoria-test"), { QCoreApplication::applicationFilePath() })
        .registerEntry();
    // Nothing tells the screen that a file has appeared, so coming to the front is its occasion to
    // read the status again.
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(qApp, &activate);
    // Checked without waiting: the status is read while the activation is handled, unlike the
    // trust.
    QVERIFY(screen.openAtLoginSwitch()->isChecked());
    // Turned off there (the entry kept, marked hidden): shown when the screen comes into view again.
    writeFileAtomically(desktop.autostartFolder + QStringLiteral("/lectoria-test.desktop"),
        "[Desktop Entry]\nType=Application\nExec=lectoria\nHidden=true\n");
    screen.hide();
    screen.show();
    // The file still exists, so its presence alone does not count as registered: "Hidden=true" has
    // to be read from it.
    QCOMPARE(screen.opensAtLogin(), LoginItemStatus::notRegistered);
    QVERIFY(!screen.openAtLoginSwitch()->isChecked());
}

// Where the desktop's portal holds the shortcut, the shortcut's caption and caps and the login
// caption all name the keys it gave, and follow it while shown.
void SettingsScreenTest::everyCaptionNamesTheDesktopsKeys_data()
{
    test::DesktopShortcutKeys::addRows();
}

void SettingsScreenTest::everyCaptionNamesTheDesktopsKeys()
{
    QFETCH(QStringList, said);
    QFETCH(QStringList, keys);
    QFETCH(QString, label);
    Application app;
    FakeDesktop desktop;
    desktop.autostartFolder = app.home.configHome() + QStringLiteral("/autostart");
    FakeHotKey hotKey;
    // The portal is given as the holder from the start, because the caption adds that the desktop
    // holds the shortcut only in that case.
    hotKey.status.holder = FakeHotKey::Status::Holder::desktopPortal;
    hotKey.status.isHeldByDesktop = true;
    hotKey.status.trigger = said.first();
    SettingsScreenServices services = desktop.services();
    services.useHotKey(hotKey);
    SettingsScreen screen(*app.state, std::move(services));
    screen.show();
    // Plays the remaining reports in order. In a row with a single entry the loop does nothing and
    // the screen must be right from the start.
    for (const QString& words : said.mid(1)) {
        hotKey.status.trigger = words;
        hotKey.setUnavailable(false);
    }
    QCOMPARE(screen.shortcutKeyLabels(), keys);
    QVERIFY(screen.shortcutCaptionLabel()->text().startsWith(
        QStringLiteral("Select text in any app and press %1. Your desktop holds this shortcut").arg(label)));
    QCOMPARE(
        screen.openAtLoginCaptionLabel()->text(), QStringLiteral("Keep %1 ready from when you log in.").arg(label));
    // The switch carries the caption as its description, so a screen reader must not be left with
    // the old keys after a change.
    QCOMPARE(screen.openAtLoginSwitch()->accessibleDescription(), screen.openAtLoginCaptionLabel()->text());
}

void SettingsScreenTest::version_data()
{
    QTest::addColumn<QString>("shortVersion");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("shown");
    // The build goes in brackets after the version. Without a build the brackets go as well, and a
    // build alone counts as unknown.
    QTest::newRow("both") << "1.2"
                          << "45"
                          << "1.2 (45)";
    QTest::newRow("no build") << "1.2"
                              << ""
                              << "1.2";
    QTest::newRow("build only") << ""
                                << "45"
                                << "Unknown";
    QTest::newRow("neither") << ""
                             << ""
                             << "Unknown";
}

void SettingsScreenTest::version()
{
    QFETCH(QString, shortVersion);
    QFETCH(QString, build);
    QFETCH(QString, shown);
    Application app;
    FakeDesktop desktop;
    SettingsScreenServices services = desktop.services();
    // Replaces the version the services carry by default, so the result does not depend on how the
    // test program was built.
    services.version = appVersionString(shortVersion, build);
    SettingsScreen screen(*app.state, std::move(services));
    QCOMPARE(screen.versionLabel()->text(), shown);
}

void SettingsScreenTest::updatesRowOnlyWhenConfigured()
{
    Application app;
    FakeDesktop desktop;
    SettingsScreen unconfigured(*app.state, desktop.services());
    unconfigured.show();
    QVERIFY(!showsRow(unconfigured, unconfigured.updatesRow()));
    // Called directly, as the row is hidden: the updater's state has to be checked in the action
    // too, not just when the row is shown.
    unconfigured.checkForUpdates();
    QCOMPARE(desktop.updateChecks, 0);

    desktop.updaterConfigured = true;
    // A second screen, made after the flag was set, since the first one was built without an
    // updater.
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    QVERIFY(showsRow(screen, screen.updatesRow()));
    // The row holds the button somewhere among its children, so it is found by its name; null
    // means that the name has changed.
    QAbstractButton* check = nullptr;
    for (QAbstractButton* button : screen.updatesRow()->findChildren<QAbstractButton*>())
        check = button->accessibleName() == QStringLiteral("Check for updates") ? button : check;
    QVERIFY(check);
    check->click();
    QCOMPARE(desktop.updateChecks, 1);
    // Asked again at the click: an updater gone since does nothing.
    desktop.updaterConfigured = false;
    check->click();
    QCOMPARE(desktop.updateChecks, 1);
}

void SettingsScreenTest::everyControlHasAnAccessibleName()
{
    // Signed in and, below, with an updater, so the rows that depend on these are visible and
    // their buttons are checked as well.
    Application app(std::nullopt, true);
    FakeDesktop desktop;
    desktop.updaterConfigured = true;
    SettingsScreen screen(*app.state, desktop.services());
    screen.show();
    // Waits for the first read, because it decides whether the button that grants access is among
    // the visible ones.
    QTRY_VERIFY(screen.accessibilityTrusted().has_value());
    for (QAbstractButton* button : screen.findChildren<QAbstractButton*>()) {
        // A button's own text is its accessible name unless it has another.
        if (button->isVisibleTo(&screen))
            QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(), qPrintable(button->text()));
    }
    // The slider and the font picker are not buttons, so the loop above does not reach them.
    QVERIFY(!screen.textSizeSlider()->accessibleName().isEmpty());
    QVERIFY(!screen.fontPicker()->accessibleName().isEmpty());
    QCOMPARE(screen.followSwitch()->accessibleName(), QStringLiteral("Follow along"));
    QCOMPARE(screen.openAtLoginSwitch()->accessibleName(), QStringLiteral("Open at login"));
}

// Creates the application object, runs the test slots and returns their result. The generated file
// included below is needed because classes with Q_OBJECT are defined in this source file.
QTEST_MAIN(SettingsScreenTest)
#include "tst_settingsscreen.moc"
