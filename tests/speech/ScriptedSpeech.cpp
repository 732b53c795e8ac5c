/*
 * Builds a real ChunkAudioLoader and cache over answers a test has scripted. Either backend looks
 * its answer up through answerFor, which also counts the request, so tests read the same counters
 * for both. Held answers wait in m_held for the in-process synthesizer and inside the server for
 * the loopback one; heldCount and releaseHeld pick the right place.
 */
#include "ScriptedSpeech.h"

#include "MP3Fixture.h"
#include "TaskRunner.h"
#include "base/Json.h"
#include "base/network/SharedAPISession.h"
#include "speech/AuthTokenProvider.h"
#include "speech/ChunkAudioLoader.h"
#include "speech/SpeechAudioCache.h"
#include "speech/SpeechService.h"
#include "speech/SpeechServiceError.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <cmath>

namespace lectoria::test {

namespace {

class NoTokenProvider final : public AuthTokenProvider {
public:
    QCoro::Task<std::optional<QString>> accessToken() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> refreshedAccessToken() override { co_return std::nullopt; }
};

// Packs the words as compact JSON in base64, so the array fits in one header value. A word at time
// 0 over units 0 to 1 becomes an array of one object with type word, time 0, start 0 and end 1.
QByteArray speechMarks(const std::vector<WordTiming>& words)
{
    QJsonArray marks;
    for (const WordTiming& word : words)
        marks.append(QJsonObject {
            { QStringLiteral("type"), QStringLiteral("word") },
            { QStringLiteral("time"), word.time },
            { QStringLiteral("start"), word.range.start },
            { QStringLiteral("end"), word.range.end },
        });
    return QJsonDocument(marks).toJson(QJsonDocument::Compact).toBase64();
}

} // namespace

class ScriptedSpeech::Synthesizer final : public SpeechSynthesizer {
public:
    explicit Synthesizer(ScriptedSpeech& owner)
        : m_owner(owner)
    {
    }

    QCoro::Task<Synthesis> synthesize(SpeechChunk chunk, std::shared_ptr<const SpeechDocument>) override
    {
        // Copied before any wait, so a setAnswer made while this call is held does not change what
        // it returns.
        const Answer answer = m_owner.answerFor(chunk.index);
        if (answer.hold) {
            SharedResult<> gate;
            // The queue keeps a copy that shares its state with the gate awaited here; setting the
            // copy's value resumes this call.
            m_owner.m_held.push_back(gate);
            co_await gate;
        }
        // Checked after the hold, so a held failure is thrown only once it is released.
        if (answer.status != 200)
            throw SpeechServiceError::server(answer.status, QStringLiteral("HTTP %1").arg(answer.status));
        Synthesis synthesis { answer.mp3, answer.words };
        co_return synthesis;
    }

private:
    ScriptedSpeech& m_owner;
};

ScriptedSpeech::ScriptedSpeech(Backend backend)
    : m_cache(std::make_shared<SpeechAudioCache>())
{
    if (backend == Backend::synthesizer) {
        m_synthesizer = std::make_shared<Synthesizer>(*this);
    } else {
        m_server = std::make_unique<ScriptedHTTPServer>();
        m_server->setHandler([this](const ScriptedHTTPServer::Request& request) {
            // A body without an index counts as chunk -1.
            const Answer answer
                = answerFor(json::parseObject(request.body).value(QStringLiteral("index")).toInteger(-1));
            ScriptedHTTPServer::Response response;
            response.status = answer.status;
            response.hold = answer.hold;
            if (answer.status == 200) {
                response.headers
                    = { { "Content-Type", "audio/mpeg" }, { "X-Speech-Marks", speechMarks(answer.words) } };
                response.body = answer.mp3;
            }
            return response;
        });
        m_synthesizer = std::make_shared<SpeechService>(
            SpeechService::chunkEndpoint(m_server->baseURL()), sharedAPISession(), std::make_shared<NoTokenProvider>());
    }
    m_loader = std::make_unique<ChunkAudioLoader>(m_cache, m_synthesizer);
}

ScriptedSpeech::~ScriptedSpeech()
{
    // Work still in flight (syntheses, cache work, their awaiting tasks) ends before the folders go.
    releaseHeld();
    // Released work can queue more cache work when it resumes, so one pass may not be enough. Each
    // round waits for a cache call and then runs the events posted meanwhile.
    for (int round = 0; round < 3; ++round) {
        test::run(m_cache->totalSize());
        QCoreApplication::processEvents();
    }
}

ScriptedSpeech::Answer ScriptedSpeech::answerFor(qint64 chunkIndex)
{
    m_requests[chunkIndex] += 1;
    // A chunk without a script gets the default Answer: status 200, no audio, no words, not held.
    return m_answers.value(chunkIndex);
}

int ScriptedSpeech::heldCount() const
{
    return m_server ? m_server->heldCount() : static_cast<int>(m_held.size());
}

void ScriptedSpeech::releaseHeld()
{
    if (m_server) {
        m_server->release();
        return;
    }
    // Emptied before the first gate opens, so a synthesis held anew during the loop joins a fresh
    // queue and stays held.
    auto held = std::exchange(m_held, {});
    for (auto& gate : held)
        gate.setValue();
}

QByteArray ScriptedSpeech::toneMP3(double seconds)
{
    static QMap<double, QByteArray> made;
    static QTemporaryDir folder;
    if (!made.contains(seconds)) {
        const QString path = folder.filePath(QStringLiteral("tone-%1.mp3").arg(seconds));
        QByteArray bytes;
        // The length is passed in samples: 0.5 s gives 22050. If writing or reading fails, the
        // empty bytes are kept for that length and it is not tried again.
        if (writeToneMP3(path, std::llround(seconds * 44100))) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        made.insert(seconds, bytes);
    }
    return made.value(seconds);
}

} // namespace lectoria::test
