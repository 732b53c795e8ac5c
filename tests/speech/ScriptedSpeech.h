#pragma once

#include "ScriptedHTTPServer.h"
#include "TempHome.h"
#include "base/async/SharedResult.h"
#include "speech/WordTiming.h"

#include <QByteArray>
#include <QHash>

#include <deque>
#include <memory>
#include <vector>

namespace lectoria {
class ChunkAudioLoader;
class SpeechAudioCache;
class SpeechSynthesizer;
} // namespace lectoria

namespace lectoria::test {

// The application's chunk audio loader and audio cache over a speech synthesis scripted per chunk
// index: either a synthesizer in this process, or the speech client talking to a loopback server.
// HOME and the XDG folders point at a private folder meanwhile.
class ScriptedSpeech {
public:
    enum class Backend { synthesizer, loopbackServer };

    struct Answer {
        QByteArray mp3;
        std::vector<WordTiming> words; // ranges within the chunk's text
        int status = 200; // another status fails the synthesis as the service's error
        bool hold = false; // answered only by `releaseHeld`
    };

    explicit ScriptedSpeech(Backend backend = Backend::synthesizer);
    ~ScriptedSpeech();

    void setAnswer(qint64 chunkIndex, Answer answer) { m_answers.insert(chunkIndex, std::move(answer)); }
    // The syntheses asked for one chunk so far.
    int requestCount(qint64 chunkIndex) const { return m_requests.value(chunkIndex); }
    int heldCount() const;
    // Answers the held syntheses, oldest first.
    void releaseHeld();

    ChunkAudioLoader& loader() { return *m_loader; }
    SpeechAudioCache& cache() { return *m_cache; }

    // A LAME tone of exactly `seconds` at 44.1 kHz, made once per length and process.
    static QByteArray toneMP3(double seconds);

private:
    class Synthesizer;

    // Counts the request and returns the answer to give.
    Answer answerFor(qint64 chunkIndex);

    TempHome m_home;
    std::unique_ptr<ScriptedHTTPServer> m_server;
    QHash<qint64, Answer> m_answers;
    QHash<qint64, int> m_requests;
    std::deque<SharedResult<>> m_held;
    std::shared_ptr<SpeechAudioCache> m_cache;
    std::shared_ptr<SpeechSynthesizer> m_synthesizer;
    std::unique_ptr<ChunkAudioLoader> m_loader;
};

} // namespace lectoria::test
