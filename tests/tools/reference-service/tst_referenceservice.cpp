/*
 * Checks the reference service from the client's side, over HTTP on the local host: sign-in,
 * tokens, speech chunks, planned faults, request limits and kept state. Most tests call start(),
 * which runs the service in this process on a free port with a clock that stands still until a
 * test moves it, and stores the base URL that url() builds on. The last test runs the separate
 * program and sets that URL itself. Signing in takes two steps: the form post yields a code, and
 * the code with its verifier yields the tokens that go into the bearer headers.
 */
#include "FaultPlan.h"
#include "GaplessDecoder.h"
#include "ReferenceService.h"
#include "TempHome.h"
#include "TokenStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QTest>

#include <atomic>

using namespace lectoria;
using namespace lectoria::reference;

namespace {

// This and the challenge below are a matching S256 pair and can only be changed together: codes
// are requested with the challenge and exchanged with the verifier.
const QString verifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString challenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

using Headers = QList<QPair<QByteArray, QByteArray>>;
using Fields = QList<QPair<QString, QString>>;

// A copy of what a finished reply held, so that it can be compared after the reply itself is
// deleted. The status stays 0 when no HTTP answer came.
struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers; // names in lower case

    // A body that is not JSON, or is a JSON array, gives an empty object here, so errorText() is
    // then empty as well.
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QString errorText() const { return json().value(QStringLiteral("error")).toString(); }
    // Lowers the name as answerOf() does when it fills the table, which makes the lookup
    // independent of case.
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// Takes over the reply: it is scheduled for deletion here and must not be used afterwards. Call it
// once the reply has finished, as it reads whatever has arrived and does not wait.
Answer answerOf(QNetworkReply* reply)
{
    Answer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.error = reply->error();
    for (const auto& [name, value] : reply->rawHeaderPairs())
        answer.headers.insert(name.toLower(), value);
    reply->deleteLater();
    return answer;
}

// Builds a form-encoded body. Names and values are encoded before they are joined, so a separator
// inside a value stays part of it: the value "a b&c" is written as "a%20b%26c".
QByteArray formBody(const QList<QPair<QString, QString>>& fields)
{
    QByteArray body;
    for (const auto& [name, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// A chunk request that passes validation when text and voice do. The fields agree with one
// another, index 0 with "chunk_0" and a total of 3, and the validation rows rely on that when they
// change one of them.
QByteArray chunkBody(const QString& text, const QString& voice = QStringLiteral("af_bella"))
{
    return QJsonDocument(QJsonObject {
                             { QStringLiteral("chunkId"), QStringLiteral("chunk_0") },
                             { QStringLiteral("text"), text },
                             { QStringLiteral("voiceId"), voice },
                             { QStringLiteral("index"), 0 },
                             { QStringLiteral("totalChunks"), 3 },
                             { QStringLiteral("charOffset"), 0 },
                             { QStringLiteral("sessionId"), QStringLiteral("0b7a1c6e-2f0e-4a51-9d7c-6e1f2b3a4c5d") },
                         })
        .toJson(QJsonDocument::Compact);
}

} // namespace

class ReferenceServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so rows
    // share neither a service nor a client.
    void init();
    void cleanup();
    void signInPageShowsTheForm_data();
    void signInPageShowsTheForm();
    void signInRedirectsWithTheStateItWasGiven_data();
    void signInRedirectsWithTheStateItWasGiven();
    void signInWithoutAnAddressShowsTheFormAgain();
    void accountLifecycle();
    void expiredAccessTokensAreRefused();
    void chunkRequestsAreValidated_data();
    void chunkRequestsAreValidated();
    void chunkAnswerCarriesAudioAndMarks();
    void faultPlanAnswersSpeechRequestsFirst();
    void faultPlanParsing_data();
    void faultPlanParsing();
    void synthesesRunOffTheServerThread();
    void unknownPathsAreNotFound();
    void oversizedRequestsAreRefused_data();
    void oversizedRequestsAreRefused();
    void idleConnectionsAreClosed();
    void sessionsOutliveARestart();
    void unreadableStateStartsEmpty();
    void programKeepsItsStateUnlessFresh_data();
    void programKeepsItsStateUnlessFresh();

private:
    // Call it before url() or any request to the service in this process. The options pass through
    // unchanged except for the clock, which is replaced by the test's own.
    void start(ReferenceService::Options options = {});
    // Starts the service program with the arguments; its base URL once it listens.
    QUrl startProgram(QProcess& program, const QStringList& arguments);
    QUrl url(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;
    // Returns at once with the request under way. The caller waits for the reply and then passes
    // it to answerOf(), which disposes of it.
    QNetworkReply* sendAsync(
        const QByteArray& verb, const QUrl& url, const QByteArray& body = {}, const Headers& headers = {});
    Answer send(const QByteArray& verb, const QUrl& url, const QByteArray& body = {}, const Headers& headers = {});
    Answer postJSON(const QString& path, const QJsonObject& body);
    QString signInCode(const QString& email = QStringLiteral("reader@example.org"));
    QJsonObject signIn();
    static Headers bearer(const QString& token) { return { { "Authorization", "Bearer " + token.toLatin1() } }; }

    // Read by the service's worker threads.
    std::atomic<qint64> m_nowMSecs { 0 };
    // Null until start() is called, and throughout the test that runs the separate program.
    std::unique_ptr<ReferenceService> m_service;
    // Set by start(), or directly by the test that runs the program; url() resolves its paths
    // against it.
    QUrl m_baseURL;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

void ReferenceServiceTest::init()
{
    // The clock starts from the same moment in each test and does not advance with real time, so a
    // slow run cannot make a token expire. Tests of expiry add to it.
    m_nowMSecs = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
    m_network = std::make_unique<QNetworkAccessManager>();
}

void ReferenceServiceTest::cleanup()
{
    // The client goes first, so its replies, which belong to the access manager, are gone before
    // the service they talk to.
    m_network.reset();
    m_service.reset();
}

void ReferenceServiceTest::start(ReferenceService::Options options)
{
    // The service asks for the time through this function, so a change to m_nowMSecs takes effect
    // on its next call. It captures the test object, which outlives the service.
    options.now = [this] { return QDateTime::fromMSecsSinceEpoch(m_nowMSecs.load(), Qt::UTC); };
    // The new service is constructed before the assignment destroys an old one. A test that
    // restarts on the same state file therefore resets m_service first, so that two services never
    // hold the file together.
    m_service = std::make_unique<ReferenceService>(options);
    // Port 0 lets the system choose a free port, so parallel runs do not collide. A failed check
    // leaves start() but not the calling test, which then goes on without a base URL.
    QVERIFY(m_service->listen(0) != 0);
    m_baseURL = m_service->baseURL();
}

QUrl ReferenceServiceTest::startProgram(QProcess& program, const QStringList& arguments)
{
    // The program's error output goes straight to the test's own, which leaves standard output for
    // the line with the address.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(REFERENCE_SERVICE_PATH),
        QStringList { QStringLiteral("--port"), QStringLiteral("0") } + arguments);
    QByteArray output;
    // The line can arrive in pieces, so output is collected until a newline shows up. The loop
    // also ends when the program exits or stays silent for 60 seconds; the limit applies to one
    // wait, not to the whole start.
    while (!output.contains('\n') && program.waitForReadyRead(60000))
        output += program.readAllStandardOutput();
    const QByteArray prefix = "Listening on ";
    // An empty URL is not valid, and that is how the caller learns that the program did not start.
    if (!output.startsWith(prefix))
        return {};
    return QUrl(QString::fromLatin1(output.mid(prefix.size()).trimmed()));
}

QUrl ReferenceServiceTest::url(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    QUrl result = m_baseURL.resolved(QUrl(path));
    if (!query.isEmpty()) {
        // Names and values are encoded before QUrlQuery receives them, because it takes a bare "+"
        // as it stands and form decoding would turn that into a space. The "==" that one test
        // appends to the challenge travels as "%3D%3D".
        QUrlQuery items;
        for (const auto& [name, value] : query)
            items.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                QString::fromLatin1(QUrl::toPercentEncoding(value)));
        result.setQuery(items);
    }
    return result;
}

QNetworkReply* ReferenceServiceTest::sendAsync(
    const QByteArray& verb, const QUrl& url, const QByteArray& body, const Headers& headers)
{
    QNetworkRequest request(url);
    // A successful sign-in answers with a redirect to the application's own URL scheme. The tests
    // have to see that redirect itself, so the client must not try to follow it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A transfer that makes no progress for a minute is aborted, which finishes the reply with an
    // error and lets the test fail in place of hanging.
    request.setTransferTimeout(60000);
    // JSON is the default type for a body. The given headers are applied afterwards, so the form
    // posts can replace it with their own Content-Type.
    if (!body.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return m_network->sendCustomRequest(request, verb, body);
}

Answer ReferenceServiceTest::send(
    const QByteArray& verb, const QUrl& url, const QByteArray& body, const Headers& headers)
{
    QNetworkReply* reply = sendAsync(verb, url, body, headers);
    // The spy is connected before the state is checked, so the signal cannot slip in between.
    // Waiting on a reply that has already finished would use up the full minute, since its signal
    // does not come again.
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(60000);
    // This is also reached after a timeout. The status is then usually still 0, and the caller's
    // comparison fails.
    return answerOf(reply);
}

Answer ReferenceServiceTest::postJSON(const QString& path, const QJsonObject& body)
{
    return send("POST", url(path), QJsonDocument(body).toJson(QJsonDocument::Compact));
}

// Goes through the browser sign-in page and returns the code it hands back to the application.
QString ReferenceServiceTest::signInCode(const QString& email)
{
    // Uses a fixed state, as callers want just the code. When the service refuses the form there
    // is no Location header, and the result is an empty string that a later exchange will not
    // accept.
    const Answer page = send("POST", url(QStringLiteral("desktop")),
        formBody({ { "email", email }, { "state", "s" }, { "code_challenge", challenge },
            { "code_challenge_method", "S256" } }),
        { { "Content-Type", "application/x-www-form-urlencoded" } });
    return QUrlQuery(QUrl(QString::fromUtf8(page.header("Location"))))
        .queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

// Both sign-in steps with the default address. The result holds "accessToken", "refreshToken" and
// "user"; after a failed exchange those keys are missing and their values read as empty strings.
QJsonObject ReferenceServiceTest::signIn()
{
    return postJSON(
        QStringLiteral("api/auth/desktop/exchange"), { { "code", signInCode() }, { "codeVerifier", verifier } })
        .json();
}

void ReferenceServiceTest::signInPageShowsTheForm_data()
{
    QTest::addColumn<Fields>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("notShown");

    const QPair<QString, QString> s256 { "code_challenge_method", "S256" };
    const QPair<QString, QString> validChallenge { "code_challenge", challenge };
    // Without a mode the page is the sign-in form, and the words for creating an account must not
    // occur anywhere on it.
    QTest::newRow("sign in") << Fields { { "state", "abc" }, validChallenge, s256 } << 200
                             << QStringList { ">Sign in</button>", "E-mail address", R"(name="state" value="abc")" }
                             << QStringList { "Create account" };
    QTest::newRow("sign up") << Fields { { "state", "abc" }, validChallenge, s256, { "mode", "signup" } } << 200
                             << QStringList { ">Create account</button>", R"(name="mode" value="signup")" }
                             << QStringList { ">Sign in</button>" };
    // The state begins with a quote and a bracket that would close the attribute it is written
    // into. It has to come back as "&quot;&gt;", with no live script element on the page.
    QTest::newRow("markup in the state is shown as text")
        << Fields { { "state", R"("><script>alert(1)</script>)" }, validChallenge, s256 } << 200
        << QStringList { "&quot;&gt;&lt;script&gt;" } << QStringList { "<script>" };
    QTest::newRow("no challenge") << Fields { { "state", "abc" }, s256 } << 400
                                  << QStringList { "This sign-in link is not valid." } << QStringList { "<form" };
    QTest::newRow("plain method") << Fields { { "state", "abc" }, validChallenge, { "code_challenge_method", "plain" } }
                                  << 400 << QStringList { "This sign-in link is not valid." }
                                  << QStringList { "<form" };
    // Padding makes the 43-character challenge 45 characters long. An S256 challenge is base64url
    // without padding, so this form is refused.
    QTest::newRow("malformed challenge") << Fields { { "state", "abc" }, { "code_challenge", challenge + "==" }, s256 }
                                         << 400 << QStringList { "This sign-in link is not valid." }
                                         << QStringList { "<form" };
}

void ReferenceServiceTest::signInPageShowsTheForm()
{
    QFETCH(Fields, query);
    QFETCH(int, status);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, notShown);
    start();

    // All rows go through the same request. The refused ones still get an HTML page, but one
    // without a form.
    const Answer page = send("GET", url(QStringLiteral("desktop"), query));
    QCOMPARE(page.status, status);
    QVERIFY(page.header("Content-Type").startsWith("text/html"));
    const QString html = QString::fromUtf8(page.body);
    for (const QString& text : shown)
        QVERIFY2(html.contains(text), qPrintable(text));
    for (const QString& text : notShown)
        QVERIFY2(!html.contains(text), qPrintable(text));
}

void ReferenceServiceTest::signInRedirectsWithTheStateItWasGiven_data()
{
    // An optional tells a missing state from an empty one, which a plain string could not.
    QTest::addColumn<std::optional<QString>>("state");
    QTest::newRow("base64url state") << std::optional<QString>(QStringLiteral("q8Yk0x_Ar-3Tz"));
    // Put into the redirect unencoded, "&" and "#" would cut the state short and "+" could be read
    // as a space. The test wants the exact text back.
    QTest::newRow("reserved characters") << std::optional<QString>(QStringLiteral("a b&c=d+e/é?#%"));
    QTest::newRow("no state") << std::optional<QString>();
}

void ReferenceServiceTest::signInRedirectsWithTheStateItWasGiven()
{
    QFETCH(std::optional<QString>, state);
    start();

    QList<QPair<QString, QString>> fields { { "email", "reader@example.org" }, { "code_challenge", challenge },
        { "code_challenge_method", "S256" } };
    if (state)
        fields.append({ "state", *state });
    const Answer answer = send("POST", url(QStringLiteral("desktop")), formBody(fields),
        { { "Content-Type", "application/x-www-form-urlencoded" } });
    QCOMPARE(answer.status, 302);

    // Strict mode rejects a Location that is not properly encoded, where the tolerant default
    // would quietly repair it and hide the mistake.
    const QUrl callback(QString::fromUtf8(answer.header("Location")), QUrl::StrictMode);
    QVERIFY(callback.isValid());
    QCOMPARE(callback.scheme(), QStringLiteral("lectoria"));
    QCOMPARE(callback.host(), QStringLiteral("auth"));
    QCOMPARE(callback.path(), QStringLiteral("/desktop"));
    const QUrlQuery query(callback);
    QCOMPARE(query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).size(), 43);
    // When no state was sent, the redirect must leave the parameter out altogether, not carry it
    // empty.
    QCOMPARE(query.hasQueryItem(QStringLiteral("state")), state.has_value());
    if (state)
        QCOMPARE(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), *state);
}

void ReferenceServiceTest::signInWithoutAnAddressShowsTheFormAgain()
{
    start();
    // The challenge and method are valid here, which leaves the address as the one reason to
    // refuse. State and mode must survive in the form shown again, or a corrected second attempt
    // would lose them.
    const Answer answer = send("POST", url(QStringLiteral("desktop")),
        formBody({ { "email", "not an address" }, { "state", "keep-me" }, { "code_challenge", challenge },
            { "code_challenge_method", "S256" }, { "mode", "signup" } }),
        { { "Content-Type", "application/x-www-form-urlencoded" } });
    QCOMPARE(answer.status, 400);
    QVERIFY(answer.header("Location").isEmpty());
    const QString html = QString::fromUtf8(answer.body);
    QVERIFY(html.contains(QStringLiteral("Enter a valid e-mail address.")));
    QVERIFY(html.contains(QStringLiteral(R"(name="state" value="keep-me")")));
    QVERIFY(html.contains(QStringLiteral(">Create account</button>")));
}

void ReferenceServiceTest::accountLifecycle()
{
    start();
    // The mixed case is deliberate: further down the account must show the address exactly as it
    // was typed.
    const QString code = signInCode(QStringLiteral("Reader@Example.org"));

    // The challenge has the shape of a verifier but does not hash to itself, so this reaches the
    // comparison and fails there. The failed attempt also uses up the code: the right verifier is
    // refused next, and the exchange after that needs a new code.
    const Answer wrongVerifier
        = postJSON(QStringLiteral("api/auth/desktop/exchange"), { { "code", code }, { "codeVerifier", challenge } });
    QCOMPARE(wrongVerifier.status, 400);
    QVERIFY(!wrongVerifier.errorText().isEmpty());
    const Answer spent
        = postJSON(QStringLiteral("api/auth/desktop/exchange"), { { "code", code }, { "codeVerifier", verifier } });
    QCOMPARE(spent.status, 400);

    const Answer exchanged = postJSON(QStringLiteral("api/auth/desktop/exchange"),
        { { "code", signInCode(QStringLiteral("Reader@Example.org")) }, { "codeVerifier", verifier } });
    QCOMPARE(exchanged.status, 200);
    const QJsonObject user = exchanged.json().value(QStringLiteral("user")).toObject();
    QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("Reader@Example.org"));
    // Just the type is checked, so the flags must be present as booleans but may have either
    // value.
    for (const char* key : { "isVerified", "hasAppleId", "hasGoogleId" })
        QVERIFY2(user.value(QLatin1String(key)).isBool(), key);
    QVERIFY(!user.value(QStringLiteral("id")).toString().isEmpty());
    const QString access = exchanged.json().value(QStringLiteral("accessToken")).toString();
    const QString refresh = exchanged.json().value(QStringLiteral("refreshToken")).toString();

    const Answer me = send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(access));
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json(), user);

    // A refresh replaces the refresh token. The old one is refused from then on, yet presenting it
    // does not end the session: the new access token still works after the reuse attempt.
    const Answer refreshed = postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", refresh } });
    QCOMPARE(refreshed.status, 200);
    const QString newRefresh = refreshed.json().value(QStringLiteral("refreshToken")).toString();
    QVERIFY(!newRefresh.isEmpty() && newRefresh != refresh);
    const Answer reused = postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", refresh } });
    QCOMPARE(reused.status, 401);
    QVERIFY(!reused.errorText().isEmpty());
    const QString newAccess = refreshed.json().value(QStringLiteral("accessToken")).toString();
    QCOMPARE(send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(newAccess)).status, 200);

    const Answer loggedOut = send("POST", url(QStringLiteral("api/auth/logout")),
        QJsonDocument(QJsonObject { { "refreshToken", newRefresh } }).toJson(), bearer(newAccess));
    QVERIFY(loggedOut.status >= 200 && loggedOut.status < 300);
    // The clock has not moved, so this token is refused because of the logout and not because of
    // its age.
    QCOMPARE(send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(newAccess)).status, 401);
    QCOMPARE(postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", newRefresh } }).status, 401);
    // A body without the expected key is a malformed request and gets 400, as distinct from the
    // 401 for a token that is no longer accepted.
    QCOMPARE(postJSON(QStringLiteral("api/auth/refresh"), { { "token", newRefresh } }).status, 400);
}

void ReferenceServiceTest::expiredAccessTokensAreRefused()
{
    ReferenceService::Options options;
    options.tokenLifetime = std::chrono::seconds(60);
    start(options);
    const QJsonObject tokens = signIn();
    const QString access = tokens.value(QStringLiteral("accessToken")).toString();

    // Moves the clock by exactly the token lifetime, from 12:00:00 to 12:01:00. A token is thus
    // already expired when its age equals the lifetime, not first when it exceeds it.
    m_nowMSecs += 60 * 1000;
    QCOMPARE(send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(access)).status, 401);
    QCOMPARE(
        send("POST", url(QStringLiteral("api/desktop/tts/chunk")), chunkBody(QStringLiteral("Hello.")), bearer(access))
            .status,
        401);

    // The refresh token is still accepted after the access token has expired, and the new access
    // token counts its lifetime from the moved clock.
    const Answer refreshed = postJSON(
        QStringLiteral("api/auth/refresh"), { { "refreshToken", tokens.value(QStringLiteral("refreshToken")) } });
    QCOMPARE(refreshed.status, 200);
    QCOMPARE(send("GET", url(QStringLiteral("api/auth/me")), {},
                 bearer(refreshed.json().value(QStringLiteral("accessToken")).toString()))
                 .status,
        200);
}

void ReferenceServiceTest::chunkRequestsAreValidated_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("authorization"); // "valid": the signed-in user's bearer token
    QTest::addColumn<int>("status");

    const QByteArray good = chunkBody(QStringLiteral("Hello there."));
    // Copies the valid request with one field changed. Undefined removes the key, while a null
    // value is stored as JSON null, so "missing" and "null" can be tested apart.
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = QJsonDocument::fromJson(good).object();
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        return QJsonDocument(object).toJson();
    };
    // These rows send a valid body, so the 401 can come only from the authorization. The rows
    // expecting 400 do the reverse and use a valid token.
    QTest::newRow("no token") << good << QByteArray() << 401;
    QTest::newRow("unknown token") << good << QByteArray("Bearer abc.def.ghi") << 401;
    QTest::newRow("other scheme") << good << QByteArray("Basic dXNlcjpwYXNz") << 401;
    QTest::newRow("not JSON") << QByteArray("text=hello") << QByteArray("valid") << 400;
    QTest::newRow("JSON array") << QByteArray("[]") << QByteArray("valid") << 400;
    QTest::newRow("no sessionId") << with("sessionId", QJsonValue::Undefined) << QByteArray("valid") << 400;
    QTest::newRow("no charOffset") << with("charOffset", QJsonValue::Undefined) << QByteArray("valid") << 400;
    QTest::newRow("index as text") << with("index", QStringLiteral("0")) << QByteArray("valid") << 400;
    QTest::newRow("fractional total") << with("totalChunks", 2.5) << QByteArray("valid") << 400;
    // Indexes start at 0: of three chunks the last has index 2, and 3 is already out of range.
    QTest::newRow("index past the total") << with("index", 3) << QByteArray("valid") << 400;
    // The number in the chunkId has to match the index, which is still 0 in this row.
    QTest::newRow("chunkId of another index")
        << with("chunkId", QStringLiteral("chunk_1")) << QByteArray("valid") << 400;
    QTest::newRow("text null") << with("text", QJsonValue::Null) << QByteArray("valid") << 400;
    QTest::newRow("blank text") << with("text", QStringLiteral(" \n ")) << QByteArray("valid") << 400;
    // Voice names are compared with case: "af_bella" is accepted in the last row, this spelling is
    // not.
    QTest::newRow("unknown voice") << with("voiceId", QStringLiteral("Af_Bella")) << QByteArray("valid") << 400;
    QTest::newRow("valid") << good << QByteArray("valid") << 200;
}

void ReferenceServiceTest::chunkRequestsAreValidated()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    start();
    // The rows are built before a service is running, so no real token can stand in the table. The
    // word is replaced here with one from the service just started.
    if (authorization == "valid")
        authorization = "Bearer " + signIn().value(QStringLiteral("accessToken")).toString().toLatin1();
    Headers headers;
    // The "no token" row sends no Authorization header at all, not an empty one.
    if (!authorization.isEmpty())
        headers.append({ "Authorization", authorization });

    const Answer answer = send("POST", url(QStringLiteral("api/desktop/tts/chunk")), body, headers);
    QCOMPARE(answer.status, status);
    if (status != 200)
        QVERIFY2(!answer.errorText().isEmpty(), answer.body.constData());
}

void ReferenceServiceTest::chunkAnswerCarriesAudioAndMarks()
{
    start();
    const QString access = signIn().value(QStringLiteral("accessToken")).toString();
    // The marks count in UTF-16 units, like QString. This text has 51 of them but 61 bytes in
    // UTF-8, so offsets counted in bytes would put the end of the last word at 60, past the limit
    // checked below.
    const QString text = QStringLiteral("Naïve café owners — “quoted” words, 😀 and the end.");

    const Answer answer = send("POST", url(QStringLiteral("api/desktop/tts/chunk")),
        chunkBody(text, QStringLiteral("am_echo")), bearer(access));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.header("Content-Type"), QByteArray("audio/mpeg"));

    // With this option a faulty character makes the whole result empty, and the parse check below
    // then fails. The default would skip the character and decode the rest.
    const QByteArray marksJSON
        = QByteArray::fromBase64(answer.header("X-Speech-Marks"), QByteArray::AbortOnBase64DecodingErrors);
    QJsonParseError parseError {};
    const QJsonArray marks = QJsonDocument::fromJson(marksJSON, &parseError).array();
    QCOMPARE(parseError.error, QJsonParseError::NoError);
    // The text has eight words, from "Naïve" to "end", so fewer marks would mean that some word
    // has none.
    QVERIFY(marks.size() >= 8);

    // Decoded without encoder delay and padding, so the duration that limits the mark times is
    // that of the speech itself.
    const std::optional<test::DecodedAudio> audio = test::decodeGapless(answer.body);
    QVERIFY(audio);
    double previousTime = 0;
    qint64 previousEnd = 0;
    for (const QJsonValue& value : marks) {
        const QJsonObject mark = value.toObject();
        QCOMPARE(mark.value(QStringLiteral("type")).toString(), QStringLiteral("word"));
        QVERIFY(mark.value(QStringLiteral("time")).isDouble() && mark.value(QStringLiteral("start")).isDouble()
            && mark.value(QStringLiteral("end")).isDouble());
        const double time = mark.value(QStringLiteral("time")).toDouble();
        // A missing or fractional value becomes -1. That fails the range check below, because
        // previousEnd starts at 0 and does not go down.
        const qint64 start = mark.value(QStringLiteral("start")).toInteger(-1);
        const qint64 end = mark.value(QStringLiteral("end")).toInteger(-1);
        // Marks may touch but not overlap, and none may be empty. Times may repeat but not go
        // back, and must lie before the end of the audio.
        QVERIFY(start >= previousEnd && start < end && end <= text.size());
        QVERIFY(time >= previousTime && time < audio->duration());
        previousTime = time;
        previousEnd = end;
    }
}

void ReferenceServiceTest::faultPlanAnswersSpeechRequestsFirst()
{
    ReferenceService::Options options;
    // Expands to four faults in order: 429, 429, 500 and 401. The second argument is the delay
    // that comes back in the Retry-After header.
    options.faults = *FaultPlan::parse(QStringLiteral("429x2,500,401"), 2.5);
    start(options);
    QSignalSpy answered(m_service.get(), &ReferenceService::requestAnswered);
    const QString access = signIn().value(QStringLiteral("accessToken")).toString(); // account requests are not faulted
    const QUrl chunk = url(QStringLiteral("api/desktop/tts/chunk"));

    const Answer first = send("POST", chunk, chunkBody(QStringLiteral("Hello.")), bearer(access));
    QCOMPARE(first.status, 429);
    QCOMPARE(first.header("Retry-After"), QByteArray("2.5"));
    QVERIFY(!first.errorText().isEmpty());
    // An account request between two speech requests takes nothing from the plan: the next chunk
    // still gets the second 429.
    QCOMPARE(send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(access)).status, 200);
    QCOMPARE(send("POST", chunk, chunkBody(QStringLiteral("Hello.")), bearer(access)).status, 429);
    const Answer failed = send("POST", chunk, chunkBody(QStringLiteral("Hello.")), bearer(access));
    QCOMPARE(failed.status, 500);
    QVERIFY(!failed.errorText().isEmpty());
    // This 401 comes from the plan, not from the token: the same token is accepted by the next
    // request, when the plan is used up.
    QCOMPARE(send("POST", chunk, chunkBody(QStringLiteral("Hello.")), bearer(access)).status, 401);
    QCOMPARE(send("POST", chunk, chunkBody(QStringLiteral("Hello.")), bearer(access)).status, 200);

    m_service->planFaults(*FaultPlan::parse(QStringLiteral("500")));
    // The request has neither a token nor a JSON body and still gets the planned 500, so faults
    // are answered before either is checked. It also uses up the new plan.
    QCOMPARE(send("POST", chunk, QByteArray("not even JSON")).status, 500);
    QCOMPARE(send("POST", chunk, chunkBody(QStringLiteral("Hello.")), bearer(access)).status, 200);

    // The signal carries the path first and the status second. Sign-in requests are filtered out
    // by path, leaving the seven speech requests.
    const auto speechStatuses = [&] {
        QList<int> statuses;
        for (const QList<QVariant>& signal : answered) {
            if (signal.at(0).toString() == QStringLiteral("/api/desktop/tts/chunk"))
                statuses.append(signal.at(1).toInt());
        }
        return statuses;
    };
    // Polls until the list matches, so the test does not depend on the last signal being recorded
    // before the client has its answer.
    QTRY_COMPARE(speechStatuses(), (QList<int> { 429, 429, 500, 401, 200, 500, 200 }));
}

void ReferenceServiceTest::faultPlanParsing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("statuses");
    QTest::newRow("mixed") << "429x2,500,401" << true << QList<int> { 429, 429, 500, 401 };
    QTest::newRow("spaces around items") << " 500 , 401x2 " << true << QList<int> { 500, 401, 401 };
    // Empty text is a valid plan without faults, unlike an empty item between two commas. In the
    // invalid rows the status list is not compared, since there is no plan to read.
    QTest::newRow("empty") << "" << true << QList<int> {};
    QTest::newRow("other status") << "404" << false << QList<int> {};
    QTest::newRow("zero repeats") << "429x0" << false << QList<int> {};
    QTest::newRow("missing count") << "429x" << false << QList<int> {};
    QTest::newRow("empty item") << "500,,401" << false << QList<int> {};
    QTest::newRow("words") << "busy" << false << QList<int> {};
}

void ReferenceServiceTest::faultPlanParsing()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QList<int>, statuses);
    const std::optional<FaultPlan> plan = FaultPlan::parse(text, 3);
    QCOMPARE(plan.has_value(), valid);
    if (!plan)
        return;
    QList<int> parsed;
    for (const FaultPlan::Fault& fault : plan->faults()) {
        parsed.append(fault.status);
        // The delay given to parse() is stored with each fault, whatever its status.
        QCOMPARE(fault.retryAfter, 3.0);
    }
    QCOMPARE(parsed, statuses);
}

// While syntheses run, the server keeps answering: a sign-in check overtakes two slow chunks, which
// then both succeed.
void ReferenceServiceTest::synthesesRunOffTheServerThread()
{
    ReferenceService::Options options;
    // The delay must be clearly longer than an account request takes. The check that both chunks
    // are still running depends on that margin, so lowering it makes the test sensitive to timing.
    options.synthesisDelay = std::chrono::milliseconds(1500);
    start(options);
    const QString access = signIn().value(QStringLiteral("accessToken")).toString();

    QNetworkReply* first = sendAsync(
        "POST", url(QStringLiteral("api/desktop/tts/chunk")), chunkBody(QStringLiteral("One.")), bearer(access));
    QNetworkReply* second = sendAsync(
        "POST", url(QStringLiteral("api/desktop/tts/chunk")), chunkBody(QStringLiteral("Two.")), bearer(access));
    QNetworkReply* me = sendAsync("GET", url(QStringLiteral("api/auth/me")), {}, bearer(access));
    QTRY_VERIFY_WITH_TIMEOUT(me->isFinished(), 30000);
    // The account request was sent last and has finished first, which could not happen if a
    // synthesis held up the thread that answers.
    QVERIFY(!first->isFinished() && !second->isFinished());
    QCOMPARE(answerOf(me).status, 200);

    QTRY_VERIFY_WITH_TIMEOUT(first->isFinished() && second->isFinished(), 60000);
    QCOMPARE(answerOf(first).status, 200);
    QCOMPARE(answerOf(second).status, 200);
}

void ReferenceServiceTest::unknownPathsAreNotFound()
{
    start();
    // The path exists for POST, but a GET on it is answered like an unknown path, with 404.
    QCOMPARE(send("GET", url(QStringLiteral("api/desktop/tts/chunk"))).status, 404);
    QCOMPARE(send("GET", url(QStringLiteral("nothing/here"))).status, 404);
}

void ReferenceServiceTest::oversizedRequestsAreRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The head is left open so that a row can add its own length header and the closing blank
    // line. It carries no token, which is why the row within the limit ends in 401: it got past
    // the size check.
    const QByteArray post
        = "POST /api/desktop/tts/chunk HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // The limit is 64 KiB here.
    QTest::newRow("a declared length over the limit") << post + "Content-Length: 104857600\r\n\r\n"
                                                      << QByteArray("{") << 413;
    QByteArray chunked;
    // Hexadecimal 1000 is 4096, so 20 chunks make 81,920 bytes against a limit of 65,536. The
    // closing zero chunk is left out, so the refusal has to come while the body is still open.
    for (int i = 0; i < 20; ++i)
        chunked += "1000\r\n" + QByteArray(4096, 'a') + "\r\n";
    QTest::newRow("a body over the limit with no declared length") << post + "Transfer-Encoding: chunked\r\n\r\n"
                                                                   << chunked << 413;
    // Padding of 70,000 bytes exceeds the limit before any body begins, so the limit covers the
    // head as well.
    QTest::newRow("a head over the limit") << post + "X-Padding: " + QByteArray(70'000, 'p') + "\r\n\r\n"
                                           << QByteArray() << 413;
    const QByteArray within = chunkBody(QString(30'000, u'a'));
    QTest::newRow("within the limit") << post + "Content-Length: " + QByteArray::number(within.size()) + "\r\n\r\n"
                                      << within << 401;
}

void ReferenceServiceTest::oversizedRequestsAreRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    ReferenceService::Options options;
    options.maximumRequestBytes = 64 * 1024;
    start(options);
    // A plain socket sends the bytes as written. QNetworkAccessManager would work out its own
    // length header and could not send these unfinished requests.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_service->baseURL().port());
    QVERIFY(socket.waitForConnected(10'000));
    socket.write(head + body);
    QByteArray answer;
    // The expression is evaluated again at each poll and appends what has arrived since, until the
    // answer's head is complete.
    QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 30'000);
    QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(200).constData());
    if (status == 413) // and nothing more is read from it
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 30'000);
}

void ReferenceServiceTest::idleConnectionsAreClosed()
{
    ReferenceService::Options options;
    options.idleTimeout = std::chrono::milliseconds(300);
    start(options);
    const auto connected = [this](QTcpSocket& socket) {
        socket.connectToHost(QHostAddress::LocalHost, m_service->baseURL().port());
        return socket.waitForConnected(10'000);
    };
    // Three ways to be idle: a connection that sends nothing, one whose head lacks the closing
    // blank line, and one that stays open after a complete answer. The timeout has to end all
    // three.
    QTcpSocket silent;
    QTcpSocket halfway;
    QTcpSocket served;
    QVERIFY(connected(silent) && connected(halfway) && connected(served));
    halfway.write("GET /api/auth/me HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    served.write("GET /nothing HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += served.readAll()).startsWith("HTTP/1.1 404"), 30'000);
    for (QTcpSocket* socket : { &silent, &halfway, &served })
        QTRY_COMPARE_WITH_TIMEOUT(socket->state(), QAbstractSocket::UnconnectedState, 30'000);
}

// With a state file, a restart keeps the accounts, the signing key and the sessions: the access and
// refresh tokens given out before work after it. The file is the user's alone.
void ReferenceServiceTest::sessionsOutliveARestart()
{
    QTemporaryDir dir;
    ReferenceService::Options options;
    // The "service" directory does not exist yet, so the service has to create it, and its
    // permissions are checked further down along with those of the file.
    options.stateFile = dir.filePath(QStringLiteral("service/state.json"));
    start(options);
    const QJsonObject tokens = signIn();
    const QString access = tokens.value(QStringLiteral("accessToken")).toString();
    const QString refresh = tokens.value(QStringLiteral("refreshToken")).toString();
    const QJsonObject user = send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(access)).json();
    QVERIFY(!user.isEmpty());
    m_service.reset();

    // Qt reports the owner's rights a second time as those of the current user. With no group or
    // other flags in the set, this equals mode 0600 for the file and 0700 for the directory below.
    QCOMPARE(QFile::permissions(options.stateFile),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    QCOMPARE(QFile::permissions(dir.filePath(QStringLiteral("service"))),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
            | QFileDevice::WriteUser | QFileDevice::ExeUser);

    // The clock still stands at its starting value, so the old access token has not aged and its
    // acceptance depends on the kept state alone.
    start(options);
    const Answer me = send("GET", url(QStringLiteral("api/auth/me")), {}, bearer(access));
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json(), user);
    const Answer refreshed = postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", refresh } });
    QCOMPARE(refreshed.status, 200);
    const QString newRefresh = refreshed.json().value(QStringLiteral("refreshToken")).toString();
    // The same address signs in to the same account.
    const QJsonObject again = signIn();
    QCOMPARE(
        again.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")), user.value(QStringLiteral("id")));

    // What ends sessions is kept too.
    m_service->endAllSessions();
    m_service.reset();
    start(options);
    QCOMPARE(postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", refresh } }).status, 401);
    // This is the telling check: the older token was already spent by the refresh above, while
    // this one was good until endAllSessions().
    QCOMPARE(postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", newRefresh } }).status, 401);
}

void ReferenceServiceTest::unreadableStateStartsEmpty()
{
    QTemporaryDir dir;
    ReferenceService::Options options;
    options.stateFile = dir.filePath(QStringLiteral("state.json"));
    QFile damaged(options.stateFile);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Breaks off inside a string, so the file exists but cannot be parsed. It is closed before the
    // service starts, so that the bytes are on disk when they are read.
    damaged.write("{\"version\": 1, \"signingKey\": \"");
    damaged.close();

    start(options);
    const QString refresh = signIn().value(QStringLiteral("refreshToken")).toString();
    QVERIFY(!refresh.isEmpty());
    // The restart shows that the damaged file was replaced with a usable one: a token from the
    // first run is accepted in the second.
    m_service.reset();
    start(options);
    QCOMPARE(postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", refresh } }).status, 200);
}

void ReferenceServiceTest::programKeepsItsStateUnlessFresh_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("kept");
    QTest::newRow("kept") << QStringList() << true;
    QTest::newRow("fresh") << QStringList { QStringLiteral("--fresh") } << false;
}

// The program keeps its state under $XDG_DATA_HOME, so a user stays signed in across its restarts;
// --fresh starts empty and writes nothing.
void ReferenceServiceTest::programKeepsItsStateUnlessFresh()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, kept);
    test::TempHome home;
    const QString stateFile = home.dataHome() + QStringLiteral("/lectoria-reference-service/state.json");
    QString refresh;
    // Both runs use the same arguments and the same home. The first obtains a refresh token, and
    // the second shows whether the program still knows it.
    for (int run = 0; run < 2; ++run) {
        QProcess program;
        // Pointing the base URL at the program lets the usual helpers talk to it. It is a separate
        // process, so the test's clock has no effect on it.
        m_baseURL = startProgram(program, arguments);
        QVERIFY2(m_baseURL.isValid(), "the service did not start");
        if (run == 0) {
            refresh = signIn().value(QStringLiteral("refreshToken")).toString();
            QVERIFY(!refresh.isEmpty());
        } else {
            QCOMPARE(
                postJSON(QStringLiteral("api/auth/refresh"), { { "refreshToken", refresh } }).status, kept ? 200 : 401);
        }
        program.terminate();
        // The program must have ended before the file is checked and before the next run starts on
        // the same state.
        QVERIFY(program.waitForFinished(60000));
        // Checked after both runs: without --fresh the file is there each time, with it the file
        // must not appear at all.
        QCOMPARE(QFileInfo::exists(stateFile), kept);
    }
}

// Runs the tests under a QCoreApplication, which gives the sockets and timers an event loop
// without needing a display.
QTEST_GUILESS_MAIN(ReferenceServiceTest)
#include "tst_referenceservice.moc"
