/*
 * Sends text chunks through SpeechService to a scripted HTTP server and compares both the outcome
 * and the requests that arrived. A test that expects a request first queues its responses or sets
 * a handler, then runs the service's task to its end, and only then reads the server's recorded
 * requests and the token provider's counters. describe() turns a result or a failure into one
 * string, so that a table row can state it. The tests that build a service share
 * sharedAPISession(), so state left in that session would reach later tests. The Retry-After and
 * endpoint tests call static functions and need no server.
 */
#include "base/AppError.h"
#include "base/URLError.h"
#include "base/network/SharedAPISession.h"
#include "speech/SpeechService.h"
#include "speech/SpeechServiceError.h"

#include "ScriptedHTTPServer.h"
#include "TaskRunner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookieJar>
#include <QTest>

#include <cmath>

using namespace lectoria;
using Response = test::ScriptedHTTPServer::Response;

// Makes the optional known to Qt's meta-type system, through which the "expected" column of
// retryAfter_data() stores and fetches its values.
Q_DECLARE_METATYPE(std::optional<double>)

class SpeechServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with the one of the same name plus _data: the data slot runs first and
    // the test slot then runs once for each row. Renaming one without the other breaks the pair.
    void answers_data();
    void answers();
    void requestBodyHasSevenMembers();
    void noAuthorizationWithoutToken();
    void tokenFailureSendsNothing();
    void cookiesAreNeitherKeptNorSent();
    void noTokenToARedirectOnAnotherHost();
    void transportFailureIsAURLError_data();
    void transportFailureIsAURLError();
    void retryAfter_data();
    void retryAfter();
    void chunkEndpoint();
};

namespace {

// Answers from two fixed lists and counts the calls.
class FakeTokenProvider final : public AuthTokenProvider {
public:
    // The two tokens differ so that the Authorization header shows which of the two methods
    // supplied it. Resetting either one stands for a provider that has no token to give.
    std::optional<QString> token = QStringLiteral("first");
    std::optional<QString> refreshed = QStringLiteral("second");
    bool failAccess = false;
    int accessCalls = 0;
    int refreshCalls = 0;

    QCoro::Task<std::optional<QString>> accessToken() override
    {
        ++accessCalls;
        // The co_return below makes this a coroutine, so the exception is kept in the task and
        // surfaces where the task is awaited, not at the call. The call has already been counted
        // by then.
        if (failAccess)
            throw SpeechServiceError::signInRequired();
        co_return token;
    }
    QCoro::Task<std::optional<QString>> refreshedAccessToken() override
    {
        ++refreshCalls;
        co_return refreshed;
    }
};

// Base64 keeps quotes and line breaks of the JSON out of the header line. An empty array is "[]"
// and becomes "W10=".
QByteArray marksHeader(const QJsonArray& marks)
{
    return QJsonDocument(marks).toJson(QJsonDocument::Compact).toBase64();
}

QJsonObject mark(const QString& type, double time, qint64 start, qint64 end)
{
    return QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("time"), time },
        { QStringLiteral("start"), start }, { QStringLiteral("end"), end } };
}

// An answer the service accepts as it stands. The parameters let a row spoil one part at a time:
// the marks, the body or the status.
Response audio(const QByteArray& marks, const QByteArray& body = "ID3-mp3-bytes", int status = 200)
{
    Response response;
    response.status = status;
    response.headers = { { "Content-Type", "audio/mpeg" }, { "X-Speech-Marks", marks } };
    response.body = body;
    return response;
}

// An answer without a marks header unless the caller passes one, so status(200, "mp3") is a
// success that lacks only the timings.
Response status(int code, const QByteArray& body = {}, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    Response response;
    response.status = code;
    response.body = body;
    response.headers = std::move(headers);
    return response;
}

// Holds one sentence mark and two word marks in falling order of time. A result of 0.1@0-5 before
// 0.4@6-11 therefore proves both that the sentence was dropped and that the words were sorted.
const QByteArray twoWords = marksHeader({ mark(QStringLiteral("sentence"), 0, 0, 11),
    mark(QStringLiteral("word"), 0.4, 6, 11), mark(QStringLiteral("word"), 0.1, 0, 5) });

// The outcome of one synthesis, as text: "ok <timings>" or the failure with its values.
QString describe(QCoro::Task<SpeechSynthesizer::Synthesis>&& task)
{
    // Two kinds of failure become text here. Any other exception, a URLError for instance, leaves
    // the function, so a row that runs into one fails instead of matching some outcome.
    try {
        const auto result = test::run(std::move(task));
        QStringList words;
        // Each timing is written as time@start-end, so a word at 0.1 covering units 0 to 5 reads
        // 0.1@0-5. The order of the list is kept, which lets the rows check sorting.
        for (const WordTiming& w : result.words)
            words << QStringLiteral("%1@%2-%3").arg(w.time).arg(w.range.start).arg(w.range.end);
        return QStringLiteral("ok %1 [%2]").arg(QString::fromLatin1(result.mp3Data), words.join(u' '));
    } catch (const SpeechServiceError& error) {
        // "none" keeps a missing delay apart from a delay of 0.
        const QString retry = error.retryAfter() ? QString::number(*error.retryAfter()) : QStringLiteral("none");
        switch (error.errorCase()) {
        case SpeechServiceError::Case::rateLimited:
            return QStringLiteral("rateLimited %1 '%2' → %3").arg(retry, error.message(), error.errorDescription());
        // Prints message(), not errorDescription(), so that the text chosen by the service itself
        // is compared.
        case SpeechServiceError::Case::server:
            return QStringLiteral("server %1 '%2'").arg(error.statusCode()).arg(error.message());
        case SpeechServiceError::Case::signInRequired:
            return QStringLiteral("signInRequired");
        case SpeechServiceError::Case::invalidResponse:
            return QStringLiteral("invalidResponse");
        case SpeechServiceError::Case::missingWordTimings:
            return QStringLiteral("missingWordTimings");
        }
    } catch (const DecodingError&) {
        // Stands for marks that were present and decoded from base64 but whose JSON has the wrong
        // shape. Marks that are absent or not valid base64 give missingWordTimings instead.
        return QStringLiteral("DecodingError");
    }
    // Reached only if errorCase() returns a value outside the cases above, since each of them
    // returns.
    return QStringLiteral("unexpected");
}

// The text is 11 UTF-16 units long, and that is the bound in the last row of answers_data(): a
// mark ending at 11 is kept and one ending at 12 is dropped. There the marks 3-3 and -1-2 vanish
// too, the time -0.2 becomes 0, and the two marks at 0.5 stay in the order they arrived.
std::shared_ptr<const SpeechDocument> helloDocument()
{
    return SpeechDocument::build(QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")),
        QStringLiteral("Hello world"), QStringLiteral("af_bella"));
}

} // namespace

// Each row gives the server's answers in order, whether a refreshed token is available, the
// outcome as describe() writes it, and the Authorization values expected. The last list has one
// entry per request, so its length is also the expected number of requests.
void SpeechServiceTest::answers_data()
{
    QTest::addColumn<QList<Response>>("script");
    QTest::addColumn<bool>("refreshes");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("authorizations");

    const QStringList first { QStringLiteral("Bearer first") };
    const QStringList both { QStringLiteral("Bearer first"), QStringLiteral("Bearer second") };

    QTest::newRow("200 with word marks filtered and sorted")
        << QList<Response> { audio(twoWords) } << true << QStringLiteral("ok ID3-mp3-bytes [0.1@0-5 0.4@6-11]")
        << first;
    // The different body shows that the audio comes from the second answer, the one given to the
    // refreshed token.
    QTest::newRow("401, refreshed, 200") << QList<Response> { status(401), audio(twoWords, "second-audio") } << true
                                         << QStringLiteral("ok second-audio [0.1@0-5 0.4@6-11]") << both;
    // The refresh is tried once only: a second 401 ends in signInRequired after two requests, not
    // in another round.
    QTest::newRow("401 twice") << QList<Response> { status(401), status(401) } << true
                               << QStringLiteral("signInRequired") << both;
    // Without a new token there is nothing to repeat the request with, so one scripted answer is
    // enough.
    QTest::newRow("401 without a refreshed token")
        << QList<Response> { status(401) } << false << QStringLiteral("signInRequired") << first;
    // After a refresh, a failure other than 401 is reported as what it is, not as a sign-in
    // problem.
    QTest::newRow("401, refreshed, 503") << QList<Response> { status(401), status(503, R"({"error":"Maintenance"})") }
                                         << true << QStringLiteral("server 503 'Maintenance'") << both;
    QTest::newRow("429 with 2.5 and a message")
        << QList<Response> { status(429, R"({"error":"Slow down"})", { { "Retry-After", "2.5" } }) } << true
        << QStringLiteral("rateLimited 2.5 'Slow down' → Slow down") << first;
    // A date is not read as a number, so the delay is missing. The HTML body yields no message
    // either, and the description falls back to the fixed sentence while message() stays empty.
    QTest::newRow("429 with a date and HTML")
        << QList<Response> { status(
               429, "<html><body>busy</body></html>", { { "Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT" } }) }
        << true << QStringLiteral("rateLimited none '' → Lectoria is busy. Please try again in a moment.") << first;
    // With no message in the body, a server error carries "HTTP " and the status. A 429 differs
    // here: its message stays empty.
    QTest::newRow("500 empty") << QList<Response> { status(500) } << true << QStringLiteral("server 500 'HTTP 500'")
                               << first;
    QTest::newRow("503 JSON") << QList<Response> { status(503, R"({"error":"Maintenance"})") } << true
                              << QStringLiteral("server 503 'Maintenance'") << first;
    // The body is valid JSON, but a number under "error" is not turned into text, so the message
    // is the same fallback as for an empty body.
    QTest::newRow("error not a string") << QList<Response> { status(502, R"({"error":5})") } << true
                                        << QStringLiteral("server 502 'HTTP 502'") << first;
    // The answer has audio and good marks and fails on the status alone.
    QTest::newRow("201 is not success") << QList<Response> { audio(twoWords, "x", 201) } << true
                                        << QStringLiteral("server 201 'HTTP 201'") << first;
    // The marks are valid here, so the failure comes from the empty audio.
    QTest::newRow("empty body") << QList<Response> { audio(twoWords, {}) } << true << QStringLiteral("invalidResponse")
                                << first;
    // HTTP header names ignore case. Replacing the whole header list also drops Content-Type, so
    // the row shows in passing that audio is accepted without it.
    Response lowerCaseHeader = audio({});
    lowerCaseHeader.headers = { { "x-speech-marks", twoWords } };
    QTest::newRow("header name in lower case") << QList<Response> { lowerCaseHeader } << true
                                               << QStringLiteral("ok ID3-mp3-bytes [0.1@0-5 0.4@6-11]") << first;
    QTest::newRow("no marks header") << QList<Response> { status(200, "mp3") } << true
                                     << QStringLiteral("missingWordTimings") << first;
    // The check pins the value that chop() shortens. "W10" has three characters where base64 with
    // padding needs a multiple of four, and the service treats that as having no timings.
    QByteArray unpadded = marksHeader({});
    QVERIFY(unpadded == "W10=");
    unpadded.chop(1);
    QTest::newRow("unpadded base64") << QList<Response> { audio(unpadded) } << true
                                     << QStringLiteral("missingWordTimings") << first;
    // Four characters long, so the length is right, but the padding sign stands before the last
    // character.
    QTest::newRow("invalid base64") << QList<Response> { audio("W1=d") } << true << QStringLiteral("missingWordTimings")
                                    << first;
    // An empty list is a valid answer and gives audio with no words, unlike a missing header,
    // which is an error.
    QTest::newRow("empty marks array") << QList<Response> { audio(marksHeader({})) } << true
                                       << QStringLiteral("ok ID3-mp3-bytes []") << first;
    // toJson() indents by default, so this JSON contains line breaks. They are harmless in the
    // header because base64 encodes them as well.
    QTest::newRow("a mark without time") << QList<Response> { audio(
        QJsonDocument(QJsonArray { QJsonObject { { "type", "word" }, { "start", 0 }, { "end", 1 } } })
            .toJson()
            .toBase64()) } << true << QStringLiteral("DecodingError")
                                         << first;
    // The base64 is valid and so is the JSON, but an object stands where the list of marks
    // belongs.
    QTest::newRow("marks not an array") << QList<Response> { audio(QByteArray("{}").toBase64()) } << true
                                        << QStringLiteral("DecodingError") << first;
    // "Hello world" is 11 units long.
    QTest::newRow("marks outside the chunk dropped, negative time kept at 0") << QList<Response> {
        audio(marksHeader({ mark("word", 0.3, 3, 3), mark("word", 0.3, -1, 2), mark("word", 0.3, 6, 12),
            mark("word", -0.2, 0, 5), mark("word", 0.5, 6, 11), mark("word", 0.5, 0, 11) }))
    } << true << QStringLiteral("ok ID3-mp3-bytes [0@0-5 0.5@6-11 0.5@0-11]") << first;
}

void SpeechServiceTest::answers()
{
    QFETCH(QList<Response>, script);
    QFETCH(bool, refreshes);
    QFETCH(QString, outcome);
    QFETCH(QStringList, authorizations);

    test::ScriptedHTTPServer server;
    for (const Response& response : script)
        server.enqueue(response);
    // Shared ownership lets the test keep reading the counters after the service has been given
    // the provider.
    auto provider = std::make_shared<FakeTokenProvider>();
    if (!refreshes)
        provider->refreshed.reset();
    SpeechService service(server.url(QStringLiteral("api/desktop/tts/chunk")), sharedAPISession(), provider);
    const auto document = helloDocument();
    QCOMPARE(describe(service.synthesize(document->chunks.front(), document)), outcome);

    // Must come before the loop: QCOMPARE leaves the function on a mismatch, so the indexes below
    // stay within the recorded requests.
    QCOMPARE(server.requestCount(), authorizations.size());
    for (int i = 0; i < authorizations.size(); ++i) {
        QCOMPARE(server.requests()[i].method, QByteArray("POST"));
        QCOMPARE(server.requests()[i].path, QByteArray("/api/desktop/tts/chunk"));
        // A missing header becomes "none", which shows up in the failure text and cannot equal an
        // expected "Bearer" value.
        QCOMPARE(server.requests()[i].header("Authorization").value_or("none"), authorizations[i].toUtf8());
        QCOMPARE(server.requests()[i].header("Content-Type").value_or("none"), QByteArray("application/json"));
    }
    // The first token is asked for once per synthesis, also when the request is repeated, because
    // the repeat uses the refreshed one.
    QCOMPARE(provider->accessCalls, 1);
    // The condition covers the whole "or" expression. A refresh is expected when two requests were
    // made, or when the row ends in signInRequired after one: a single 401 without a new token
    // still asked for one.
    QCOMPARE(provider->refreshCalls, authorizations.size() > 1 || outcome == u"signInRequired" ? 1 : 0);
}

// Compares the whole JSON object, so an added member fails the test just as a missing or changed
// one does.
void SpeechServiceTest::requestBodyHasSevenMembers()
{
    test::ScriptedHTTPServer server;
    server.enqueue(audio(marksHeader({})));
    SpeechService service(server.url(QStringLiteral("tts")), sharedAPISession(), std::make_shared<FakeTokenProvider>());
    // Paragraphs of 200 characters: no two fit into one chunk.
    QStringList paragraphs;
    // The padding with "y" and the cut to 200 give the paragraphs equal length whatever their
    // opening words are. The quotes and the slash are characters that a JSON writer may have to
    // escape.
    for (int i = 0; i < 5; ++i)
        paragraphs << (QStringLiteral("Paragraph %1 says \"a/b\" ").arg(i) + QString(200, u'y')).left(200);
    // A text opening with U+FEFF reaches the service whole, also through a reader that takes it for a
    // byte order mark (Qt's does, in a string without escapes).
    paragraphs[3] = QChar(0xFEFF) + QString(199, u'z');
    const auto document = SpeechDocument::build(QUuid(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")),
        paragraphs.join(QStringLiteral("\n\n")), QStringLiteral("af_bella"));
    // Guards the access to chunks[3] below.
    QVERIFY(document->chunks.size() >= 4);
    test::run(service.synthesize(document->chunks[3], document));
    const QJsonObject body = QJsonDocument::fromJson(server.requests().front().body).object();
    // The index counts from 0, so the fourth chunk is "chunk_3" with index 3. Its charOffset is
    // expected to be 0 although text precedes it in the document. The session is the document's
    // UUID in lower case without braces, though it was given in upper case.
    const QJsonObject expected {
        { "chunkId", "chunk_3" },
        { "text", document->chunks[3].text },
        { "voiceId", "af_bella" },
        { "index", 3 },
        { "totalChunks", qint64(document->chunks.size()) },
        { "charOffset", 0 },
        { "sessionId", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f" },
    };
    QCOMPARE(body, expected);
}

void SpeechServiceTest::noAuthorizationWithoutToken()
{
    test::ScriptedHTTPServer server;
    server.enqueue(audio(marksHeader({})));
    auto provider = std::make_shared<FakeTokenProvider>();
    // Having no token is not an error: the request still goes out, as an anonymous one.
    provider->token.reset();
    SpeechService service(server.url(QStringLiteral("tts")), sharedAPISession(), provider);
    const auto document = helloDocument();
    test::run(service.synthesize(document->chunks.front(), document));
    // Comparing with nullopt demands that the header is absent. An empty Authorization header
    // would fail.
    QCOMPARE(server.requests().front().header("Authorization"), std::nullopt);
}

// The provider's own exception must reach the caller before anything is sent. No answer is queued
// because no request is expected.
void SpeechServiceTest::tokenFailureSendsNothing()
{
    test::ScriptedHTTPServer server;
    auto provider = std::make_shared<FakeTokenProvider>();
    provider->failAccess = true;
    SpeechService service(server.url(QStringLiteral("tts")), sharedAPISession(), provider);
    const auto document = helloDocument();
    const auto error = test::errorOf<SpeechServiceError>(service.synthesize(document->chunks.front(), document));
    QVERIFY(error && error->errorCase() == SpeechServiceError::Case::signInRequired);
    QCOMPARE(server.requestCount(), 0);
}

void SpeechServiceTest::cookiesAreNeitherKeptNorSent()
{
    test::ScriptedHTTPServer server;
    Response withCookie = audio(marksHeader({}));
    // Path=/ makes the cookie apply to the whole host, so the second request to the same address
    // would carry it if the session had kept it.
    withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/")));
    server.enqueue(withCookie);
    server.enqueue(audio(marksHeader({})));
    SpeechService service(server.url(QStringLiteral("tts")), sharedAPISession(), std::make_shared<FakeTokenProvider>());
    const auto document = helloDocument();
    // The first task must finish before the second starts, so that Set-Cookie has been received
    // when the second request is made.
    test::run(service.synthesize(document->chunks.front(), document));
    test::run(service.synthesize(document->chunks.front(), document));
    QCOMPARE(server.requestCount(), 2);
    QCOMPARE(server.requests()[1].header("Cookie"), std::nullopt);
    // Checks storage apart from sending: a jar that kept the cookie but withheld it would pass the
    // line above.
    QVERIFY(sharedAPISession().cookieJar()->cookiesForUrl(server.baseURL()).isEmpty());
}

void SpeechServiceTest::noTokenToARedirectOnAnotherHost()
{
    test::ScriptedHTTPServer server;
    test::ScriptedHTTPServer elsewhere;
    // A good answer waits at the target, so a redirect that was followed would end in success and
    // be noticed.
    elsewhere.enqueue(audio(marksHeader({})));
    // Status 307 keeps the method and the body, so a client following it would repeat the same
    // POST at the other address.
    server.enqueue(status(307, {}, { { "Location", elsewhere.url(QStringLiteral("tts")).toEncoded() } }));
    SpeechService service(server.url(QStringLiteral("tts")), sharedAPISession(), std::make_shared<FakeTokenProvider>());
    const auto document = helloDocument();
    QVERIFY(test::failureOf(service.synthesize(document->chunks.front(), document)));
    QCOMPARE(server.requestCount(), 1);
    QCOMPARE(elsewhere.requestCount(), 0);
}

void SpeechServiceTest::transportFailureIsAURLError_data()
{
    QTest::addColumn<bool>("silent"); // the server never answers, instead of dropping the connection
    QTest::addColumn<QList<int>>("codes");
    // A dropped connection may be reported with either code, so the row accepts both.
    QTest::newRow("connection dropped") << false
                                        << QList<int> { URLError::networkConnectionLost,
                                               URLError::notConnectedToInternet };
    QTest::newRow("no answer within the timeout") << true << QList<int> { URLError::timedOut };
}

void SpeechServiceTest::transportFailureIsAURLError()
{
    QFETCH(bool, silent);
    QFETCH(QList<int>, codes);
    test::ScriptedHTTPServer server;
    Response response;
    response.closeWithoutAnswer = !silent;
    response.hold = silent;
    // A handler answers each request alike, where a queue would run out. If the network layer
    // sends the request again, it meets the same behaviour.
    server.setHandler([response](const auto&) { return response; });
    // The timeout is short only where it is meant to pass.
    SpeechService service(server.url(QStringLiteral("tts")), sharedAPISession(), std::make_shared<FakeTokenProvider>(),
        silent ? std::chrono::milliseconds(300) : SpeechService::requestTimeout);
    const auto document = helloDocument();
    const auto error = test::errorOf<URLError>(service.synthesize(document->chunks.front(), document));
    QVERIFY(error);
    // Needs the check above, which makes sure there is an error to read. The error's text is
    // printed if its code is not in the list.
    QVERIFY2(codes.contains(error->code()), error->what());
}

// The entire value must be a number. Signs, exponents, hexadecimal and infinity are accepted and
// passed on without limits, while a space, a unit or a decimal comma makes the result empty. Empty
// means no usable delay and differs from 0.
void SpeechServiceTest::retryAfter_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("integer") << QByteArray("5") << std::optional<double>(5);
    QTest::newRow("fraction") << QByteArray("2.5") << std::optional<double>(2.5);
    QTest::newRow("negative") << QByteArray("-1") << std::optional<double>(-1);
    QTest::newRow("exponent") << QByteArray("1e3") << std::optional<double>(1000);
    QTest::newRow("hexadecimal") << QByteArray("0x10") << std::optional<double>(16);
    QTest::newRow("infinity") << QByteArray("inf") << std::optional<double>(INFINITY);
    QTest::newRow("leading space") << QByteArray(" 5") << std::optional<double>();
    QTest::newRow("trailing text") << QByteArray("5s") << std::optional<double>();
    QTest::newRow("date") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << std::optional<double>();
    QTest::newRow("empty") << QByteArray() << std::optional<double>();
    QTest::newRow("comma decimal") << QByteArray("2,5") << std::optional<double>();
}

void SpeechServiceTest::retryAfter()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<double>, expected);
    QCOMPARE(SpeechService::parseRetryAfter(value), expected);
    // NaN is unequal to itself and so cannot be a row compared with QCOMPARE. If parsing failed,
    // value_or(0) would give 0 and the check would fail.
    QVERIFY(std::isnan(SpeechService::parseRetryAfter("nan").value_or(0)));
}

// The path is appended to the base: a closing slash is not doubled, and an existing path such as
// /base is kept. Plain relative URL resolution would replace "base" instead.
void SpeechServiceTest::chunkEndpoint()
{
    QCOMPARE(SpeechService::chunkEndpoint(QUrl(QStringLiteral("http://127.0.0.1:8765/"))),
        QUrl(QStringLiteral("http://127.0.0.1:8765/api/desktop/tts/chunk")));
    QCOMPARE(SpeechService::chunkEndpoint(QUrl(QStringLiteral("https://example.invalid/base"))),
        QUrl(QStringLiteral("https://example.invalid/base/api/desktop/tts/chunk")));
}

// Creates a core application without a GUI, which supplies the event handling that Qt's networking
// relies on. The .moc file is included below because the class with Q_OBJECT is defined in a
// source file, not in a header.
QTEST_GUILESS_MAIN(SpeechServiceTest)
#include "tst_speechservice.moc"
