/*
 * Puts a playback model, fed by scripted speech and a fake audio engine, into the state a player
 * test asks for. makeItem files a text under a new id, and the model's loader looks it up there
 * once driveTo selects the item. A gate can hold that loader back, which keeps the model
 * preparing; the answers set for the speech chunks decide whether playback then starts or stays
 * loading.
 */
#include "PlayerTestRig.h"

#include "library/ReadingContent.h"

#include <QTest>

namespace lectoria::test {

using State = PlaybackModel::State;

FakeAppState::FakeAppState(PlaybackModel& playback, LibraryStore& library)
    : m_playback(playback)
    , m_library(library)
{
}

void FakeAppState::replaceSettings(const DesktopAppSettings& settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void FakeAppState::setPlaybackSpeed(double speed)
{
    // Logged as asked for, before sanitized() can change it, and even when the settings end up
    // equal and no signal follows.
    speedCalls.append(speed);
    DesktopAppSettings changed = m_settings;
    changed.playbackSpeed = speed;
    replaceSettings(changed.sanitized());
}

void FakeAppState::selectVoice(const DesktopVoice& voice)
{
    voiceCalls.append(voice.id);
    DesktopAppSettings changed = m_settings;
    changed.selectedVoiceID = voice.id;
    replaceSettings(changed.sanitized());
}

void FakeAppState::setLastErrorMessage(std::optional<QString> message)
{
    if (message == m_lastErrorMessage)
        return;
    m_lastErrorMessage = std::move(message);
    Q_EMIT lastErrorMessageChanged();
}

void FakeAppState::setSignInPromptRequest(int value)
{
    m_signInPromptRequest = value;
    Q_EMIT signInPromptRequestChanged();
}

// The model owns the engine through the unique_ptr, so the raw pointer is good only while the
// model lives.
PlayerTestRig::PlayerTestRig()
    : engine(new FakeAudioQueuePlayer)
    , model(
          speech.loader(), DesktopVoice::defaultVoiceID(),
          [this](LibraryItem item) -> QCoro::Task<ReadingContent> {
              // Text and gate are copied into locals before the wait, so the resumed coroutine
              // does not depend on m_gate, which driveTo resets right after opening it.
              const QString text = m_texts.value(item.id);
              if (std::optional<SharedResult<>> gate = m_gate)
                  co_await *gate;
              co_return ReadingContent { text, std::nullopt, std::nullopt };
          },
          1.0, std::unique_ptr<AudioQueuePlayer>(engine))
    , appState(model, library)
    , appIcons([](const QString&) { return std::optional<QIcon>(); })
{
    // One chunk of a 4-second tone, a word every half second.
    std::vector<WordTiming> words;
    const QString text = defaultText();
    qsizetype start = 0;
    double time = 0.1;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = text.size();
        // Times run 0.1, 0.6, up to 3.6, so only the first eight words of the default text get
        // one; ranges exclude their end, as in 0 to 7 for "Reading". The first check skips the
        // empty word between two spaces.
        if (end > start && time < 4.0) {
            words.push_back({ time, { start, end } });
            time += 0.5;
        }
        start = end + 1;
    }
    m_answer = { ScriptedSpeech::toneMP3(4.0), words };
    setAnswers(m_answer);
}

void PlayerTestRig::setAnswers(const ScriptedSpeech::Answer& answer)
{
    // Every chunk of a long reading sounds the same.
    for (qint64 index = 0; index < kScriptedChunks; ++index)
        speech.setAnswer(index, answer);
}

PlayerTestRig::~PlayerTestRig()
{
    // m_texts and m_gate are declared after the model and so die before it. Opening the gate and
    // clearing the model here ends a held load while they still exist.
    if (m_gate)
        m_gate->setValue();
    model.clear();
}

PlayerEnvironment PlayerTestRig::environment()
{
    return PlayerEnvironment::from(appState, windowManager, appIcons);
}

QString PlayerTestRig::defaultText()
{
    return QStringLiteral("Reading aloud turns any text into speech. The player shows how far it has got, "
                          "and the listener can skip back or forward by ten seconds at any time.");
}

LibraryItem PlayerTestRig::makeItem(TextCaptureRequest::Source source, qint64 resumeOffset, const QString& text)
{
    const QString body = text.isEmpty() ? defaultText() : text;
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.title = QStringLiteral("A Reading");
    item.source = source;
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.measurements = TextMeasurements(body);
    item.resumeOffset = resumeOffset;
    m_texts.insert(item.id, body);
    return item;
}

bool PlayerTestRig::driveTo(State state, const LibraryItem& item)
{
    if (state == State::empty) {
        model.clear();
        return model.state() == State::empty;
    }
    if (state == State::preparing) {
        // The gate must be in place before select, or the loader would run through without
        // waiting.
        m_gate = SharedResult<>();
        model.select(item);
        return model.state() == State::preparing;
    }
    if (m_gate) {
        m_gate->setValue();
        m_gate.reset();
    }
    model.select(item);
    if (!QTest::qWaitFor([&] { return model.state() == State::ready; }, 10000)) {
        QTest::qFail("the reading did not become ready", __FILE__, __LINE__);
        return false;
    }
    if (state == State::ready)
        return true;
    // Works on a copy, so a hold set for loading does not stick in m_answer and block a later
    // drive to playing.
    ScriptedSpeech::Answer answer = m_answer;
    answer.hold = state == State::loading;
    setAnswers(answer);
    model.togglePlayPause();
    // Paused is reached by way of playing: the first toggle starts playback, the second one below
    // pauses it.
    const State waitFor = state == State::paused ? State::playing : state;
    if (!QTest::qWaitFor([&] { return model.state() == waitFor; }, 10000)) {
        QTest::qFail("playback did not reach the state asked for", __FILE__, __LINE__);
        return false;
    }
    if (state == State::paused)
        model.togglePlayPause();
    return model.state() == state;
}

} // namespace lectoria::test
