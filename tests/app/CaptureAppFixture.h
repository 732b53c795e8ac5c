#pragma once

#include "FakeAudioQueuePlayer.h"
#include "MemorySecretBackend.h"
#include "TempHome.h"
#include "account/KeychainTokenStore.h"
#include "app/AbstractMiniPlayerPanelController.h"
#include "app/AppState.h"
#include "app/DesktopSettingsStore.h"
#include "app/Diagnostics.h"
#include "app/SystemSound.h"
#include "app/WindowManager.h"
#include "platform/a11y/AccessibilityTrust.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTest>

namespace lectoria::test {

class CountingSystemSound final : public SystemSound {
public:
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The mini player's panel, counted instead of shown.
class CountingPanelController final : public AbstractMiniPlayerPanelController {
public:
    QWindow* panel() const override { return nullptr; }
    QRect placePanel() override { return QRect(0, 0, 470, 300); }
    void orderFront() override { ++frontings; }
    void orderOut() override { }

    int frontings = 0;
};

// Lectoria as a capture meets it: the application state over a fresh home (library, settings, user
// defaults, failure log), the window manager with a panel that only counts, and the alert sound counted.
// Link lectoria_app and lectoria_platform_keyring.
class CaptureAppFixture {
public:
    explicit CaptureAppFixture(WorkspaceMonitor& workspace)
    {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home.configHome());
        diagnostics = std::make_unique<Diagnostics>();
        settingsStore = std::make_unique<DesktopSettingsStore>();
        AppState::Environment environment;
        // Nothing here reaches the service.
        environment.apiBaseURL = QUrl(QStringLiteral("http://127.0.0.1:9/"));
        environment.accountOptions.tokenStore = KeychainTokenStore(
            QStringLiteral("app.lectoria.tests.capture"), QStringLiteral("auth.session"), &secrets);
        environment.audioEngine = std::make_unique<FakeAudioQueuePlayer>();
        environment.diagnostics = diagnostics.get();
        environment.systemSound = &sound;
        environment.accessibilityTrust = &accessibilityTrust;
        state = std::make_unique<AppState>(*settingsStore, std::move(environment));
        windows = std::make_unique<WindowManager>(workspace, [this] { return state->settings(); });
        windows->setMorphAnimated(false);
        windows->setMiniPlayerPanelFactory([this](std::function<void()>) {
            auto controller = std::make_unique<CountingPanelController>();
            panel = controller.get();
            return controller;
        });
        loaded
            = QTest::qWaitFor([this] { return state->library().isLoaded() && state->account().hasCheckedSession(); });
    }

    ~CaptureAppFixture()
    {
        windows.reset();
        state->prepareToQuit();
    }

    // The failures recorded so far.
    QJsonArray failures()
    {
        diagnostics->waitForIdle();
        QFile file(diagnostics->failuresFileURL());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    // The stored text of a reading.
    QString textOf(const LibraryItem& item)
    {
        const std::optional<QUrl> url = state->library().fileURL(item);
        QFile file(url ? url->toLocalFile() : QString());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Stored texts cannot be written any more: their folder is a file now (which stops root too).
    bool breakTextStorage()
    {
        const QString texts = home.dataHome() + QStringLiteral("/LectoriaMac/Library/texts");
        if (!QDir(texts).removeRecursively())
            return false;
        QFile file(texts);
        return file.open(QIODevice::WriteOnly);
    }

    int miniPlayerShowings() const { return panel ? panel->frontings : 0; }

    TempHome home;
    MemorySecretBackend secrets;
    // The session's real trust; the user's answer to its question is set here, each question counted.
    bool agreesToAccessibility = false;
    int accessibilityQuestions = 0;
    DesktopAccessibilityTrust accessibilityTrust { [this]() -> QCoro::Task<bool> {
        ++accessibilityQuestions;
        co_return agreesToAccessibility;
    } };
    CountingSystemSound sound;
    std::unique_ptr<Diagnostics> diagnostics;
    std::unique_ptr<DesktopSettingsStore> settingsStore;
    std::unique_ptr<AppState> state;
    std::unique_ptr<WindowManager> windows;
    CountingPanelController* panel = nullptr;
    bool loaded = false;
};

} // namespace lectoria::test
