#pragma once

#include "FakeAudioQueuePlayer.h"
#include "FakeWorkspaceMonitor.h"
#include "ScriptedSpeech.h"
#include "app/ActiveApplicationTracker.h"
#include "app/DesktopAppSettings.h"
#include "app/DesktopVoice.h"
#include "base/async/SharedResult.h"
#include "library/LibraryItem.h"
#include "library/LibraryStore.h"
#include "playback/PlaybackModel.h"
#include "player/PlayerEnvironment.h"
#include "ui/kit/AppIcons.h"
#include "ui/kit/WindowOpener.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace lectoria::test {

// The members of the application's coordinator that the player views and the error strip use,
// over a real playback model and library store; every action is recorded.
class FakeAppState : public QObject {
    Q_OBJECT
public:
    FakeAppState(PlaybackModel& playback, LibraryStore& library);

    PlaybackModel& playback() { return m_playback; }
    LibraryStore& library() { return m_library; }
    const DesktopAppSettings& settings() const { return m_settings; }
    // Stores settings as an edited settings file would give them: not sanitised.
    void replaceSettings(const DesktopAppSettings& settings);
    void setPlaybackSpeed(double speed);
    void selectVoice(const DesktopVoice& voice);
    const std::optional<QString>& lastErrorMessage() const { return m_lastErrorMessage; }
    void setLastErrorMessage(std::optional<QString> message);
    int signInPromptRequest() const { return m_signInPromptRequest; }
    // Sets the counter and announces it, as a speech request that needs sign-in raises it; announced
    // even when unchanged, so that views show they react to changes only.
    void setSignInPromptRequest(int value);

    QList<double> speedCalls;
    QStringList voiceCalls;

Q_SIGNALS:
    void settingsChanged();
    void lastErrorMessageChanged();
    void signInPromptRequestChanged();

private:
    PlaybackModel& m_playback;
    LibraryStore& m_library;
    DesktopAppSettings m_settings;
    std::optional<QString> m_lastErrorMessage;
    int m_signInPromptRequest = 0;
};

// The window manager's members the player views use, over a workspace the test drives.
class FakeWindowManager {
public:
    FakeWindowManager()
        : tracker(workspace)
    {
    }

    void showMiniPlayer() { ++showMiniPlayerCalls; }
    // Records the call; runs `fallback` while there is no main window, as the real one does.
    void showMainWindow(const std::function<void()>& fallback)
    {
        ++showMainWindowCalls;
        if (!hasMainWindow && fallback)
            fallback();
    }
    ActiveApplicationTracker& activeApplicationTracker() { return tracker; }

    FakeWorkspaceMonitor workspace;
    ActiveApplicationTracker tracker;
    int showMiniPlayerCalls = 0;
    int showMainWindowCalls = 0;
    bool hasMainWindow = true;
};

// Records the windows opened and the activations, in order ("open main", "open sign-in", "activate").
class RecordingWindowOpener final : public WindowOpener {
public:
    void openWindow(const QString& id) override { calls << QStringLiteral("open ") + id; }
    void activateApplication() override { calls << QStringLiteral("activate"); }
    QStringList calls;
};

// A playback model over scripted speech and a fake audio engine, a library store in a private
// home, and the coordinator above them; drives the model into any of its states.
class PlayerTestRig {
public:
    PlayerTestRig();
    ~PlayerTestRig();

    ScriptedSpeech speech;
    FakeAudioQueuePlayer* engine;
    LibraryStore library;
    PlaybackModel model;
    FakeAppState appState;
    FakeWindowManager windowManager;
    AppIcons appIcons;

    PlayerEnvironment environment();

    // A reading of `text` (a default one when empty) from `source`, its playhead at `resumeOffset`.
    LibraryItem makeItem(TextCaptureRequest::Source source = TextCaptureRequest::Source::selectedText,
        qint64 resumeOffset = 0, const QString& text = {});
    // Opens `item` and brings the model to `state`; false (with a test failure) when it does not get there.
    bool driveTo(PlaybackModel::State state, const LibraryItem& item);

    static QString defaultText();

private:
    static constexpr qint64 kScriptedChunks = 200;
    void setAnswers(const ScriptedSpeech::Answer& answer);

    QHash<QUuid, QString> m_texts;
    std::optional<SharedResult<>> m_gate;
    ScriptedSpeech::Answer m_answer;
};

} // namespace lectoria::test
