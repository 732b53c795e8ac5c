/*
 * Turns one chunk of text into MP3 bytes and word timings with a single HTTP exchange. The request
 * body is built once, sent with a bearer token when the provider has one, and sent again at most
 * once if the first answer is a 401 and a refreshed token can be had. The status of the last
 * answer then decides the outcome: 200 yields the audio plus the timings parsed from a response
 * header, and any other status becomes a SpeechServiceError. The parsing helpers use no object
 * state, so a running call does not need the service after its first suspension.
 */
#include "speech/SpeechService.h"

#include "base/AppError.h"
#include "base/Json.h"
#include "base/URLError.h"
#include "base/network/APIReply.h"
#include "base/network/SharedAPISession.h"
#include "speech/SpeechServiceError.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace lectoria {

namespace {

struct HTTPAnswer {
    int status = 0;
    QByteArray body;
    std::optional<QByteArray> retryAfter;
    std::optional<QByteArray> speechMarks;
};

// Keeps an absent header apart from one that is present but empty, since rawHeader() returns an
// empty array for both.
std::optional<QByteArray> headerOf(const QNetworkReply& reply, const QByteArray& name)
{
    if (!reply.hasRawHeader(name))
        return std::nullopt;
    return reply.rawHeader(name);
}

// Sends one POST; an answer without an HTTP status is a transport failure.
QCoro::Task<HTTPAnswer> post(QNetworkAccessManager* session, QNetworkRequest request, QByteArray body)
{
    // Started before the request, so that a transport failure can be reported with the time the
    // attempt took.
    QElapsedTimer elapsed;
    elapsed.start();
    APIReplyPointer reply(session->post(request, body));
    co_await reply.get();
    // The test is for a status, not for a reply error, because Qt also flags answers such as 401
    // or 429 as errors and synthesize() has to see those.
    const std::optional<int> status = httpStatus(*reply);
    if (!status) {
        throw transportError(*reply, std::chrono::milliseconds(elapsed.elapsed()));
    }
    HTTPAnswer answer;
    answer.status = *status;
    answer.body = reply->readAll();
    answer.retryAfter = headerOf(*reply, "Retry-After");
    answer.speechMarks = headerOf(*reply, "X-Speech-Marks");
    co_return answer;
}

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Standard base64 with its padding, nothing else (Qt's decoder would accept a missing padding).
std::optional<QByteArray> decodeStrictBase64(const QByteArray& value)
{
    if (value.size() % 4 != 0)
        return std::nullopt;
    qsizetype dataEnd = value.size();
    // Strips at most two trailing '=' signs: "TQ==" leaves two data characters to check. In "===="
    // two signs remain as data and fail the alphabet check below.
    while (dataEnd > 0 && value.size() - dataEnd < 2 && value[dataEnd - 1] == '=')
        --dataEnd;
    for (qsizetype i = 0; i < dataEnd; ++i)
        if (!isBase64Character(value[i]))
            return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(value, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return decoded.decoded;
}

QByteArray chunkRequestBody(const SpeechChunk& chunk, const SpeechDocument& document)
{
    // The chunk with index 3 is sent as "chunk_3". `charOffset` is 0 for every chunk, and
    // parseSpeechMarks() checks the returned offsets against the length of this chunk's own text.
    const QJsonObject body {
        { QStringLiteral("chunkId"), QStringLiteral("chunk_") + QString::number(chunk.index) },
        { QStringLiteral("text"), chunk.text },
        { QStringLiteral("voiceId"), document.voiceID },
        { QStringLiteral("index"), chunk.index },
        { QStringLiteral("totalChunks"), static_cast<qint64>(document.chunks.size()) },
        { QStringLiteral("charOffset"), 0 },
        { QStringLiteral("sessionId"), document.meteringID },
    };
    return json::compactBytes(body);
}

void setBearer(QNetworkRequest& request, const QString& token)
{
    // setRawHeader() replaces an earlier value, so the repeated request carries just the refreshed
    // token.
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
}

} // namespace

// The session is borrowed, not owned: it must outlive this service, its copies and the calls still
// running. The endpoint is used as given, so chunkEndpoint() has to be applied by the caller.
SpeechService::SpeechService(QUrl endpoint, QNetworkAccessManager& session,
    std::shared_ptr<AuthTokenProvider> authTokenProvider, std::chrono::milliseconds timeout)
    : m_endpoint(std::move(endpoint))
    , m_session(&session)
    , m_authTokenProvider(std::move(authTokenProvider))
    , m_timeout(timeout)
{
}

QUrl SpeechService::chunkEndpoint(const QUrl& baseURL)
{
    // Only the path changes; other parts of the base URL, such as a query, stay. An empty path
    // becomes "/api/desktop/tts/chunk", and "/v1" and "/v1/" both become
    // "/v1/api/desktop/tts/chunk" without a doubled slash.
    QUrl url = baseURL;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("api/desktop/tts/chunk"));
    return url;
}

QCoro::Task<SpeechSynthesizer::Synthesis> SpeechService::synthesize(
    SpeechChunk chunk, std::shared_ptr<const SpeechDocument> document)
{
    // Copies, so that the call does not depend on this value outliving it.
    const auto provider = m_authTokenProvider;
    QNetworkAccessManager* const session = m_session;
    // The endpoint and timeout members are read here, before the first co_await. Code after a
    // suspension must keep to locals and parameters, which live in the coroutine frame.
    QNetworkRequest request = makeAPIRequest(m_endpoint, m_timeout);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = chunkRequestBody(chunk, *document);

    // Without a token the request still goes out, just unauthenticated, and the service's answer
    // decides. A failure thrown by the provider ends the call.
    if (const std::optional<QString> token = co_await provider->accessToken())
        setBearer(request, *token);
    HTTPAnswer answer = co_await post(session, request, body);
    // There is no loop, so a second 401 is final. With no refreshed token the first 401 stays in
    // `answer` and reaches the switch.
    if (answer.status == 401) {
        if (const std::optional<QString> refreshed = co_await provider->refreshedAccessToken()) {
            setBearer(request, *refreshed);
            answer = co_await post(session, request, body);
        }
    }

    switch (answer.status) {
    case 200: {
        // Only 200 counts as success; another 2xx status falls to the default branch and is thrown
        // as a server error.
        if (answer.body.isEmpty())
            throw SpeechServiceError::invalidResponse();
        // Audio without readable timings is not returned: a throw here fails the whole chunk.
        std::vector<WordTiming> words = parseSpeechMarks(answer.speechMarks, chunk.text.size());
        co_return Synthesis { std::move(answer.body), std::move(words) };
    }
    case 401:
        throw SpeechServiceError::signInRequired();
    case 429: {
        // A Retry-After that does not parse only loses the waiting time; the error is still
        // rateLimited.
        const std::optional<double> retryAfter
            = answer.retryAfter ? parseRetryAfter(*answer.retryAfter) : std::optional<double>();
        throw SpeechServiceError::rateLimited(retryAfter, errorMessageInBody(answer.body).value_or(QString()));
    }
    default:
        // The server case has no default text of its own, so a body without a message gets one
        // here, such as "HTTP 503".
        throw SpeechServiceError::server(answer.status,
            errorMessageInBody(answer.body).value_or(QStringLiteral("HTTP ") + QString::number(answer.status)));
    }
}

std::optional<double> SpeechService::parseRetryAfter(const QByteArray& value)
{
    if (value.isEmpty())
        return std::nullopt;
    // strtod skips leading white space, so a value that starts with a space or control character
    // has to be refused before it is called.
    const auto first = static_cast<unsigned char>(value.front());
    if (first <= 0x20 || first == 0x7f)
        return std::nullopt;
    // Created once and kept for the life of the process. With the user's locale, a decimal comma
    // would make strtod stop at the point in "1.5".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    const QByteArray terminated(value.constData(), value.size()); // NUL-terminated copy
    char* end = nullptr;
    const double number = strtod_l(terminated.constData(), &end, cLocale);
    // The number must use up the whole value: "120" gives 120, "5 s" stops after the 5, and a date
    // beginning with a weekday name consumes nothing. Comparing with the size also refuses an
    // embedded NUL.
    if (end == terminated.constData() || end != terminated.constData() + terminated.size())
        return std::nullopt;
    return number;
}

std::vector<WordTiming> SpeechService::parseSpeechMarks(const std::optional<QByteArray>& header, qint64 chunkLength)
{
    if (!header)
        throw SpeechServiceError::missingWordTimings();
    const std::optional<QByteArray> bytes = decodeStrictBase64(*header);
    if (!bytes)
        throw SpeechServiceError::missingWordTimings();
    const QJsonArray marks = json::parseArray(*bytes);
    std::vector<WordTiming> timings;
    for (const QJsonValue& value : marks) {
        // Every mark must decode, even those that are dropped afterwards.
        const QJsonObject mark = json::toObject(value, u"speech mark");
        const QString type = json::requireString(mark, QStringLiteral("type"));
        const double time = json::requireDouble(mark, QStringLiteral("time"));
        const qint64 start = json::requireInt64(mark, QStringLiteral("start"));
        const qint64 end = json::requireInt64(mark, QStringLiteral("end"));
        // Offsets are half-open UTF-16 positions in the chunk. For a chunk of length 11 the range
        // 6 to 11 is kept, while 6 to 12 and the empty 6 to 6 are dropped. Leaving out non-finite
        // times also gives the sort below a valid ordering.
        if (type != u"word" || start < 0 || start >= end || end > chunkLength || !std::isfinite(time))
            continue;
        // Negative times and -0.0 become 0.0.
        timings.push_back(WordTiming { time <= 0 ? 0.0 : time, OffsetRange { start, end } });
    }
    // Stable, so words with equal times, including those just raised to 0, stay in the order the
    // service sent them.
    std::stable_sort(
        timings.begin(), timings.end(), [](const WordTiming& a, const WordTiming& b) { return a.time < b.time; });
    return timings;
}

} // namespace lectoria
