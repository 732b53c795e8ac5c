#pragma once

#include "account/AccountUser.h"
#include "app/DesktopAppSettings.h"
#include "mainwindow/screens/SettingsScreenServices.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace lectoria {

class AccountManager;
class AppState;
struct DesktopVoice;
class InkButton;
class KeyCapRow;
class MonoLabel;
class Popover;
class SegmentedControl;
class SettingsVoiceButton;
class Switch;
class VoicePicker;

// The main window's settings section: one scrolling column of five titled sections ("Playback",
// "Reader", "Read from any app", "Account", "App"). Every control applies at once through the
// coordinator (`updateSettings`, `resetReader`, `selectVoice`) and follows the settings when they
// change elsewhere. The accessibility trust and the login item are re-read each time the screen is
// shown and whenever the application becomes active. `errorStrip`, when given, sits above the column.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    SettingsScreen(
        AppState& appState, SettingsScreenServices services, QWidget* errorStrip = nullptr, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    static constexpr int kMaximumColumnWidth = 720;

    // Room below the last row, so that it scrolls clear of the floating player card.
    void setBottomContentMargin(int margin);

    // The Account row's text: "Signed in" without a user; for a private relay address the user's
    // display name; otherwise the address as stored.
    static QString accountDisplayText(const std::optional<AccountUser>& user, const QStringList& relaySuffixes);
    // The Shortcut row's caption.
    static QString shortcutCaption(bool hotKeyUnavailable, bool hotKeyEnabled);
    // The same, naming who holds the shortcut on a Wayland desktop and, where nobody can, the
    // command to bind in the desktop's keyboard settings.
    static QString shortcutCaption(const SettingsScreenServices::HotKeyStatus& status, bool hotKeyUnavailable,
        bool hotKeyEnabled, const QString& readSelectionCommand);
    // The text size as the row shows it: whole points, truncated.
    static QString textSizeText(double size);
    static QString fontFamilyLabel(DesktopReaderFontFamily family);

    // Re-reads the accessibility trust and the login item's status.
    void refreshSystemState();
    void requestAccessibility();
    void setOpensAtLogin(bool on);
    void toggleVoicePicker();
    void signOut();
    void openSignInWindow();
    void checkForUpdates();

    // --- What the rows show; for the application's tests and the gallery ---
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }
    QAbstractButton* voiceButton() const;
    bool isVoicePickerPresented() const;
    VoicePicker* voicePicker() const;
    SegmentedControl* speedPicker() const { return m_speed; }
    Switch* followSwitch() const { return m_follow; }
    QComboBox* fontPicker() const { return m_font; }
    QSlider* textSizeSlider() const { return m_textSize; }
    QLabel* textSizeLabel() const { return m_textSizeLabel; }
    InkButton* resetButton() const { return m_reset; }
    QLabel* shortcutCaptionLabel() const { return m_shortcutCaption; }
    Switch* shortcutSwitch() const { return m_shortcut; }
    // The key caps beside the switch, left to right.
    QStringList shortcutKeyLabels() const;
    Switch* miniPlayerSwitch() const { return m_miniPlayer; }
    QLabel* accessibilityCaptionLabel() const { return m_accessibilityCaption; }
    MonoLabel* accessibilityEnabledLabel() const { return m_accessibilityEnabled; }
    InkButton* grantAccessButton() const { return m_grantAccess; }
    std::optional<bool> accessibilityTrusted() const { return m_accessibilityTrusted; }
    QWidget* signedInRows() const { return m_signedInRows; }
    QWidget* signedOutRow() const { return m_signedOutRow; }
    QLabel* accountLabel() const { return m_accountLabel; }
    InkButton* signOutButton() const { return m_signOut; }
    InkButton* signInButton() const { return m_signIn; }
    Switch* openAtLoginSwitch() const { return m_openAtLogin; }
    QLabel* openAtLoginCaptionLabel() const { return m_openAtLoginCaption; }
    LoginItemStatus opensAtLogin() const { return m_opensAtLogin; }
    QLabel* versionLabel() const { return m_version; }
    QWidget* updatesRow() const { return m_updatesRow; }
    // The section titles, in order.
    QStringList sectionTitles() const;

Q_SIGNALS:
    // The accessibility trust was read (or asked for) and is shown; for tests.
    void accessibilityTrustRead();
    // A sign-out task ended; for tests.
    void signOutFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* section(const QString& title, const QList<QWidget*>& rows);
    QWidget* playbackSection();
    QWidget* readerSection();
    QWidget* readFromAnyAppSection();
    QWidget* accountSection();
    QWidget* appSection();

    void writeSettings(const std::function<void(DesktopAppSettings&)>& change);
    void syncSettings();
    void syncShortcutCaption();
    SettingsScreenServices::HotKeyStatus hotKeyStatus() const;
    void syncAccessibility();
    void syncAccount();
    void syncOpensAtLogin();
    void syncUpdates();
    void selectVoice(const DesktopVoice& voice);
    QCoro::Task<void> readAccessibilityTrust(bool request);
    QCoro::Task<void> runSignOut();

    AppState& m_appState;
    AccountManager& m_account;
    SettingsScreenServices m_services;

    std::optional<bool> m_accessibilityTrusted;
    // Each answer is stamped: a read when it starts, a request when the user has answered (a read
    // started while the question was open must not undo the answer). The newest stamp shown wins.
    quint64 m_trustStamp = 0;
    quint64 m_shownTrustStamp = 0;
    LoginItemStatus m_opensAtLogin = LoginItemStatus::notRegistered;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_column = nullptr;
    QList<MonoLabel*> m_sectionTitles;
    SettingsVoiceButton* m_voice = nullptr;
    QPointer<Popover> m_voicePopover;
    SegmentedControl* m_speed = nullptr;
    Switch* m_follow = nullptr;
    QComboBox* m_font = nullptr;
    QSlider* m_textSize = nullptr;
    QLabel* m_textSizeLabel = nullptr;
    InkButton* m_reset = nullptr;
    QLabel* m_shortcutCaption = nullptr;
    Switch* m_shortcut = nullptr;
    KeyCapRow* m_shortcutKeys = nullptr;
    Switch* m_miniPlayer = nullptr;
    QLabel* m_accessibilityCaption = nullptr;
    MonoLabel* m_accessibilityEnabled = nullptr;
    InkButton* m_grantAccess = nullptr;
    QWidget* m_signedInRows = nullptr;
    QWidget* m_signedOutRow = nullptr;
    QLabel* m_accountLabel = nullptr;
    InkButton* m_signOut = nullptr;
    InkButton* m_signIn = nullptr;
    Switch* m_openAtLogin = nullptr;
    QLabel* m_openAtLoginCaption = nullptr;
    QLabel* m_version = nullptr;
    QWidget* m_updatesRow = nullptr;
};

} // namespace lectoria
