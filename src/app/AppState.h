#pragma once

#include "account/AccountManager.h"
#include "app/DesktopAppSettings.h"
#include "capturetypes/TextCaptureRequest.h"
#include "documents/pdf/PDFPageEdge.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "playback/PlaybackModel.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>

class QClipboard;

namespace lectoria {

class AccessibilityTrust;
class AppError;
class AudioQueuePlayer;
class ChunkAudioLoader;
class DesktopSettingsStore;
class Diagnostics;
class DocumentChooser;
class SystemSound;
class URLOpener;
struct DesktopVoice;

// The application's coordinator: builds the account, the library and the player with the speech
// objects below it, connects what they report back, and carries out what the windows, the tray menu
// and the capture flow ask for. One per process, on the GUI thread. Failures never reach the caller:
// they are recorded and shown as `lastErrorMessage`.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(lectoria::DesktopAppSettings settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(std::optional<QString> lastErrorMessage READ lastErrorMessage WRITE setLastErrorMessage NOTIFY
            lastErrorMessageChanged)
    Q_PROPERTY(int signInPromptRequest READ signInPromptRequest NOTIFY signInPromptRequestChanged)

public:
    // What the process provides; tests replace any of it. The pointers must outlive the state.
    struct Environment {
        // The service's API base URL; empty: the build setting.
        QUrl apiBaseURL;
        // Opens the sign-in page; null: the desktop's browser.
        URLOpener* urlOpener = nullptr;
        AccountManager::Options accountOptions;
        // The sound output the player plays through; null: the desktop's sound server.
        std::unique_ptr<AudioQueuePlayer> audioEngine;
        // Null: Diagnostics::shared().
        Diagnostics* diagnostics = nullptr;
        // Null: the application's clipboard.
        QClipboard* clipboard = nullptr;
        // The open dialog; installed by the application entry (it needs widgets). Without one,
        // `chooseDocuments` answers an empty list.
        DocumentChooser* documentChooser = nullptr;
        // The alert sound of the capture flow; installed by the application entry.
        SystemSound* systemSound = nullptr;
        // Whether other applications' selections can be read, and the question that turns the
        // desktop's assistive technologies on; installed by the application entry (it asks in a
        // window). Without one, the capture flow asks nothing.
        AccessibilityTrust* accessibilityTrust = nullptr;
    };

    // A settings change: applied to a copy of the current settings.
    using SettingsChange = std::function<void(DesktopAppSettings&)>;

    static inline const QString openDocumentsTitle = QStringLiteral("Open Documents");
    // How long the quit waits for the failure log to be written.
    static constexpr std::chrono::milliseconds diagnosticsDrainTimeout { 2000 };

    // Returns at once: restoring the session and loading the library (then reopening the last
    // reading) start once the event loop runs. `settingsStore` must outlive the state.
    explicit AppState(DesktopSettingsStore& settingsStore, QObject* parent = nullptr);
    AppState(DesktopSettingsStore& settingsStore, Environment environment, QObject* parent = nullptr);
    ~AppState() override;

    const DesktopAppSettings& settings() const { return m_settings; }
    const std::optional<QString>& lastErrorMessage() const { return m_lastErrorMessage; }
    // Views dismiss the error line with none.
    void setLastErrorMessage(std::optional<QString> message);
    // Raised by one each time speech needs sign-in; never lowered.
    int signInPromptRequest() const { return m_signInPromptRequest; }

    AccountManager& account() const { return *m_account; }
    LibraryStore& library() const { return *m_library; }
    PlaybackModel& playback() const { return *m_playback; }
    DesktopSettingsStore& settingsStore() const { return m_settingsStore; }
    // Null when the application entry installed none.
    SystemSound* systemSound() const { return m_systemSound; }
    // Null when the application entry installed none.
    AccessibilityTrust* accessibilityTrust() const { return m_accessibilityTrust; }

    // --- Operations ---

    // Captured text becomes a new reading, current in the player and the last opened one. None when
    // the library refused it (the failure is shown).
    QCoro::Task<std::optional<LibraryItem>> readCapture(TextCaptureRequest request);
    // Empties the player first when the reading is its current one.
    void deleteItem(const LibraryItem& item);
    void deleteItem(const QUuid& itemID);
    // From 0 to 1: the player's position for its current reading, else the stored resume offset.
    double readingProgress(const LibraryItem& item) const;
    // Which running lines of a PDF reading are read; the player's position is committed first.
    QCoro::Task<void> setReadEdges(std::set<PDFPageEdge> edges, QUuid itemID);

    void resetReader();
    void selectVoice(const QString& voiceID);
    void selectVoice(const DesktopVoice& voice);
    void setPlaybackSpeed(double speed);
    // Sanitised; nothing happens when the result equals the current settings. Otherwise published,
    // written to the settings file, and speed and voice handed to the player.
    void updateSettings(const SettingsChange& change);

    // The player's failures: sign-in required raises `signInPromptRequest` only; any other is reported.
    void handlePlaybackError(std::exception_ptr error);
    void clearErrorOnPlaying();

    // Records the failure and shows its message.
    void reportError(std::exception_ptr error);
    void reportError(const AppError& error);
    // The trust was just turned on: the line asking for it goes, and `accessibilityTrustGranted` tells
    // the views that show the trust. The installed trust calls it itself.
    void accessibilityTrustWasGranted();

    // --- Read actions; true when a new reading was opened ---

    QCoro::Task<bool> readClipboard();
    QCoro::Task<bool> readPastedText(QString text);
    // One file after another, in order; each success becomes the current reading, each failure is
    // shown. True when at least one file became a reading.
    QCoro::Task<bool> openDocuments(QList<QUrl> urls);
    // The files chosen in the open dialog; empty when cancelled.
    QCoro::Task<QList<QUrl>> chooseDocuments();

    // At quit: the player's position, then the library's final save; a failure of that save is
    // written to the failure log before this returns (waiting at most `diagnosticsDrainTimeout`).
    void prepareToQuit();
    // What the process says as it ends when that final save failed; none when it did not.
    const std::optional<QString>& librarySaveFailureAtQuit() const { return m_librarySaveFailureAtQuit; }

Q_SIGNALS:
    void settingsChanged();
    void lastErrorMessageChanged();
    void signInPromptRequestChanged();
    void accessibilityTrustGranted();

private:
    void reportPersistenceError(std::exception_ptr error);
    void restoreLastOpenedItem();
    QCoro::Task<void> loadLibraryAtStart();
    // A new reading made current and remembered as the last opened one.
    void openNewReading(const LibraryItem& item);

    DesktopSettingsStore& m_settingsStore;
    Diagnostics* m_diagnostics;
    QClipboard* m_clipboard;
    DocumentChooser* m_documentChooser;
    SystemSound* m_systemSound;
    AccessibilityTrust* m_accessibilityTrust;
    std::unique_ptr<URLOpener> m_ownedURLOpener;

    DesktopAppSettings m_settings;
    std::optional<QString> m_lastErrorMessage;
    // The line shown says the sound output is gone.
    bool m_lastErrorIsSoundOutput = false;
    int m_signInPromptRequest = 0;
    std::optional<QString> m_librarySaveFailureAtQuit;

    std::unique_ptr<AccountManager> m_account;
    std::unique_ptr<LibraryStore> m_library;
    std::unique_ptr<ChunkAudioLoader> m_loader;
    std::unique_ptr<PlaybackModel> m_playback;
};

} // namespace lectoria
