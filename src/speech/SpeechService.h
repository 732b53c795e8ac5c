#pragma once

#include "speech/AuthTokenProvider.h"
#include "speech/SpeechSynthesizer.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace lectoria {

// The client of the text-to-speech endpoint: one POST per chunk, answered with MP3 bytes and the word
// timings in "X-Speech-Marks". After a 401 it asks once for a refreshed token and repeats the request.
// Copies share the session and the token provider.
class SpeechService final : public SpeechSynthesizer {
public:
    static constexpr std::chrono::seconds requestTimeout { 60 };

    // `timeout`: how long a request may go without any transfer before it fails as timed out.
    SpeechService(QUrl endpoint, QNetworkAccessManager& session, std::shared_ptr<AuthTokenProvider> authTokenProvider,
        std::chrono::milliseconds timeout = requestTimeout);

    // The endpoint under an API base URL: <base>/api/desktop/tts/chunk.
    static QUrl chunkEndpoint(const QUrl& baseURL);

    // Fails with SpeechServiceError, the token provider's failure, URLError for transport failures, or
    // DecodingError when the marks are not an array of valid marks.
    QCoro::Task<Synthesis> synthesize(SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document) override;

    const QUrl& endpoint() const { return m_endpoint; }

    // "Retry-After" as a whole C-locale floating-point number; none for a date, spaces or trailing text.
    static std::optional<double> parseRetryAfter(const QByteArray& value);
    // Word timings from the "X-Speech-Marks" value: strict base64 of a JSON array of marks; word marks
    // inside the chunk with a finite time are kept, stably sorted by time. Throws missingWordTimings
    // when the header is absent or not base64, DecodingError when a mark does not decode.
    static std::vector<WordTiming> parseSpeechMarks(const std::optional<QByteArray>& header, qint64 chunkLength);

private:
    QUrl m_endpoint;
    QNetworkAccessManager* m_session;
    std::shared_ptr<AuthTokenProvider> m_authTokenProvider;
    std::chrono::milliseconds m_timeout;
};

} // namespace lectoria
