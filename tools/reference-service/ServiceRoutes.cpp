/*
 * Answers the speech, account and sign-in requests. Sign-in runs in steps: the page form is
 * submitted, a code goes back in a redirect, and exchange trades the code and its verifier for
 * tokens that later requests present. The fault queue and the token store are shared by all
 * handlers and touched only under m_mutex, while parsing, synthesis and page building happen
 * outside it. Bad input becomes an error answer in the handler or in answerJSONRequest.
 */
#include "ServiceRoutes.h"

#include "MP3Encoder.h"
#include "SignInPage.h"
#include "SpeechSynthesizer.h"
#include "SynthesisVoice.h"

#include "base/AppError.h"
#include "base/Json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QUrlQuery>

namespace lectoria::reference {

namespace {

using Status = QHttpServerResponse::StatusCode;

// Compared with QString::size(), so it counts UTF-16 units: a character outside the basic plane
// counts as two.
constexpr qsizetype maximumChunkLength = 20000;

QHttpServerResponse jsonAnswer(const QJsonObject& body, Status status = Status::Ok)
{
    QHttpServerResponse response(body, status);
    // Some of these answers carry access and refresh tokens, which must not stay in an HTTP cache.
    response.setHeader("Cache-Control", "no-store");
    return response;
}

QHttpServerResponse errorAnswer(Status status, const QString& message)
{
    return jsonAnswer(QJsonObject { { QStringLiteral("error"), message } }, status);
}

QHttpServerResponse unauthorized(const QString& message)
{
    QHttpServerResponse response = errorAnswer(Status::Unauthorized, message);
    // HTTP requires a 401 to name the scheme the client should authenticate with.
    response.setHeader("WWW-Authenticate", "Bearer");
    return response;
}

QHttpServerResponse htmlAnswer(const QByteArray& html, Status status = Status::Ok)
{
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), html, status);
    response.setHeader("Cache-Control", "no-store");
    return response;
}

// Answers a request whose body is a JSON object: 400 for a body that does not read, the token
// store's refusals with their own status.
template <typename Answer> QHttpServerResponse answerJSONRequest(const QHttpServerRequest& request, Answer answer)
{
    try {
        return answer(json::parseObject(request.body()));
    } catch (const DecodingError& error) {
        return errorAnswer(Status::BadRequest, error.localizedDescription());
    } catch (const AppError& error) {
        // Only the token store uses HTTP statuses as error codes. An AppError from elsewhere has a
        // code with another meaning, such as the encoder's 1, so it is passed on.
        if (error.domain() != TokenStore::errorDomain)
            throw;
        return errorAnswer(Status(error.code()), error.localizedDescription());
    }
}

// Header names are case-insensitive in HTTP. The first match counts, and a missing header gives
// the same empty result as an empty one.
QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name)
{
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// Fields of an application/x-www-form-urlencoded body; the first of repeated names counts.
QHash<QString, QString> formFields(const QByteArray& body)
{
    QHash<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        // Splits at the first equals sign only, so "a=b=c" is the name "a" with the value "b=c". A
        // pair without one is a name with an empty value.
        const qsizetype equals = pair.indexOf('=');
        QByteArray name = equals < 0 ? pair : pair.left(equals);
        QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        // The plus signs must be replaced before percent-decoding, or an encoded plus would turn
        // into a space too: "a+b%2Bc" reads as "a b+c".
        const auto decode = [](QByteArray text) {
            return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
        };
        const QString key = decode(name);
        if (!key.isEmpty() && !fields.contains(key))
            fields.insert(key, decode(value));
    }
    return fields;
}

// What synthesis needs from a valid request; the other members are checked and then dropped.
struct ChunkRequest {
    QString text;
    SynthesisVoice voice;
};

// The seven members of a chunk request, checked for presence, type and agreement.
ChunkRequest readChunkRequest(const QByteArray& body)
{
    const QJsonObject object = json::parseObject(body);
    const QString chunkID = json::requireString(object, QStringLiteral("chunkId"));
    const QString text = json::requireString(object, QStringLiteral("text"));
    const QString voiceID = json::requireString(object, QStringLiteral("voiceId"));
    const qint64 index = json::requireInt64(object, QStringLiteral("index"));
    const qint64 totalChunks = json::requireInt64(object, QStringLiteral("totalChunks"));
    const qint64 charOffset = json::requireInt64(object, QStringLiteral("charOffset"));
    json::requireString(object, QStringLiteral("sessionId"));

    // This also refuses a "totalChunks" of zero or less, since no index can then satisfy both
    // conditions.
    if (index < 0 || index >= totalChunks)
        throw DecodingError(QStringLiteral("“index” must be at least 0 and less than “totalChunks”."));
    if (chunkID != QStringLiteral("chunk_%1").arg(index))
        throw DecodingError(QStringLiteral("“chunkId” must be chunk_%1 for index %1.").arg(index));
    if (charOffset < 0)
        throw DecodingError(QStringLiteral("“charOffset” must not be negative."));
    // Trimming is for this test only: the text is passed on with its outer whitespace.
    if (text.trimmed().isEmpty())
        throw DecodingError(QStringLiteral("“text” is empty."));
    if (text.size() > maximumChunkLength)
        throw DecodingError(QStringLiteral("“text” is longer than %1 characters.").arg(maximumChunkLength));
    const std::optional<SynthesisVoice> voice = SynthesisVoice::forID(voiceID);
    if (!voice)
        throw DecodingError(QStringLiteral("Unknown voice “%1”.").arg(voiceID));
    return ChunkRequest { text, *voice };
}

// Runs without the mutex, so several workers can synthesise at once. Failures of the synthesizer
// and of the encoder both arrive as AppError and become a 500.
QHttpServerResponse speak(const ChunkRequest& chunk)
{
    try {
        const SpeechSynthesizer::Speech speech = SpeechSynthesizer::synthesize(chunk.text, chunk.voice);
        QHttpServerResponse response(
            QByteArrayLiteral("audio/mpeg"), MP3Encoder::encode(speech.samples, speech.sampleRate));
        response.setHeader("X-Speech-Marks", SpeechMark::headerValue(speech.marks));
        return response;
    } catch (const AppError& error) {
        return errorAnswer(Status::InternalServerError, error.localizedDescription());
    }
}

QHttpServerResponse faultAnswer(const FaultPlan::Fault& fault)
{
    switch (fault.status) {
    case 429: {
        QHttpServerResponse response
            = errorAnswer(Status::TooManyRequests, QStringLiteral("Too many requests. Please slow down."));
        // The number is written in its short form: 1.0 is sent as "1" and 0.5 as "0.5".
        response.setHeader("Retry-After", QByteArray::number(fault.retryAfter));
        return response;
    }
    case 401:
        return unauthorized(QStringLiteral("Sign in to continue."));
    default:
        return errorAnswer(Status::InternalServerError, QStringLiteral("The speech service failed. Please try again."));
    }
}

// Reads the sign-in parameters for both the page and its submission; `field` hides whether they
// come from the query or the form body and returns nothing for an absent name. Only the S256
// challenge method is accepted, and an absent method fails the comparison as well.
std::optional<SignInPage::Request> signInRequest(const std::function<std::optional<QString>(const QString&)>& field)
{
    SignInPage::Request request;
    request.codeChallenge = field(QStringLiteral("code_challenge")).value_or(QString());
    if (!TokenStore::isValidChallenge(request.codeChallenge)
        || field(QStringLiteral("code_challenge_method")) != QStringLiteral("S256"))
        return std::nullopt;
    const std::optional<QString> state = field(QStringLiteral("state"));
    // Absent and empty are kept apart, because the redirect repeats an empty state as "&state="
    // but leaves an absent one out.
    request.hasState = state.has_value();
    request.state = state.value_or(QString());
    request.createAccount = field(QStringLiteral("mode")) == QStringLiteral("signup");
    return request;
}

const QString invalidSignInLink
    = QStringLiteral("This sign-in link is not valid. Return to Lectoria and choose Sign in again.");

// Demands exactly one "@" with something on both sides: "a@b" passes, while "@b", "a@" and "a@b@c"
// fail. Empty text fails because indexOf gives -1.
bool isPlausibleEmail(const QString& email)
{
    const qsizetype at = email.indexOf(u'@');
    return email.size() <= 254 && at > 0 && at == email.lastIndexOf(u'@') && at < email.size() - 1
        && std::none_of(
            email.begin(), email.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

} // namespace

ServiceRoutes::ServiceRoutes(ServiceOptions options)
    : m_synthesisDelay(options.synthesisDelay)
    , m_faults(std::move(options.faults))
    , m_tokens(options.tokenLifetime, std::move(options.now), std::move(options.stateFile))
{
}

void ServiceRoutes::install(QHttpServer& server)
{
    using Method = QHttpServerRequest::Method;
    // Wraps a member function as a route callback. The callbacks keep `this`, so these routes must
    // outlive every server they are installed on.
    const auto handle = [this](QHttpServerResponse (ServiceRoutes::*handler)(const QHttpServerRequest&)) {
        return [this, handler](const QHttpServerRequest& request) { return (this->*handler)(request); };
    };
    server.route(QStringLiteral("/api/desktop/tts/chunk"), Method::Post, handle(&ServiceRoutes::chunk));
    server.route(QStringLiteral("/api/auth/desktop/exchange"), Method::Post, handle(&ServiceRoutes::exchange));
    server.route(QStringLiteral("/api/auth/refresh"), Method::Post, handle(&ServiceRoutes::refresh));
    server.route(QStringLiteral("/api/auth/me"), Method::Get, handle(&ServiceRoutes::me));
    server.route(QStringLiteral("/api/auth/logout"), Method::Post, handle(&ServiceRoutes::logout));
    server.route(QStringLiteral("/desktop"), Method::Get, handle(&ServiceRoutes::signInPage));
    server.route(QStringLiteral("/desktop"), Method::Post, handle(&ServiceRoutes::signInSubmitted));
    server.setMissingHandler([](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        responder.write(QJsonDocument(QJsonObject { { QStringLiteral("error"), QStringLiteral("Not found.") } }),
            QHttpServerResponder::StatusCode::NotFound);
    });
    server.afterRequest([this](QHttpServerResponse&& response, const QHttpServerRequest& request) {
        // The observer is read without the mutex, so it has to be set before serving starts.
        if (m_observer)
            m_observer(request.url().path(), static_cast<int>(response.statusCode()));
        return std::move(response);
    });
}

void ServiceRoutes::planFaults(const FaultPlan& plan)
{
    std::lock_guard lock(m_mutex);
    // New faults queue up behind those not yet answered.
    m_faults.append(plan);
}

void ServiceRoutes::endAllSessions()
{
    std::lock_guard lock(m_mutex);
    m_tokens.endAllSessions();
}

QHttpServerResponse ServiceRoutes::chunk(const QHttpServerRequest& request)
{
    {
        // The planned fault comes before the token and body checks, so even a malformed or
        // signed-out request uses one up. The scope ends here because bearerUser locks m_mutex
        // itself, and because the delay and synthesis below must not hold up other requests.
        std::lock_guard lock(m_mutex);
        if (const std::optional<FaultPlan::Fault> fault = m_faults.takeNext())
            return faultAnswer(*fault);
    }
    if (!bearerUser(request))
        return unauthorized(QStringLiteral("Sign in to continue."));
    ChunkRequest chunk;
    try {
        chunk = readChunkRequest(request.body());
    } catch (const DecodingError& error) {
        return errorAnswer(Status::BadRequest, error.localizedDescription());
    }
    // Sleeps on the serving thread without the lock. Requests refused above are answered without
    // this delay.
    if (m_synthesisDelay.count() > 0)
        QThread::msleep(static_cast<unsigned long>(m_synthesisDelay.count()));
    return speak(chunk);
}

QHttpServerResponse ServiceRoutes::exchange(const QHttpServerRequest& request)
{
    return answerJSONRequest(request, [this](const QJsonObject& body) {
        const QString code = json::requireString(body, QStringLiteral("code"));
        const QString verifier = json::requireString(body, QStringLiteral("codeVerifier"));
        // Taken after the body has been read, so a malformed request never waits for it. If the
        // store refuses the code, the exception releases the lock on its way to answerJSONRequest.
        std::lock_guard lock(m_mutex);
        const auto [user, tokens] = m_tokens.exchange(code, verifier);
        return jsonAnswer({
            { QStringLiteral("user"), user.toJson() },
            { QStringLiteral("accessToken"), tokens.accessToken },
            { QStringLiteral("refreshToken"), tokens.refreshToken },
        });
    });
}

QHttpServerResponse ServiceRoutes::refresh(const QHttpServerRequest& request)
{
    return answerJSONRequest(request, [this](const QJsonObject& body) {
        const QString refreshToken = json::requireString(body, QStringLiteral("refreshToken"));
        std::lock_guard lock(m_mutex);
        // A refusal is thrown from here, so the answer below is built only for a successful
        // refresh, with both tokens as the store returned them.
        const TokenStore::Tokens tokens = m_tokens.refresh(refreshToken);
        return jsonAnswer({
            { QStringLiteral("accessToken"), tokens.accessToken },
            { QStringLiteral("refreshToken"), tokens.refreshToken },
        });
    });
}

QHttpServerResponse ServiceRoutes::me(const QHttpServerRequest& request)
{
    if (const std::optional<TokenStore::User> user = bearerUser(request))
        return jsonAnswer(user->toJson());
    return unauthorized(QStringLiteral("Sign in to continue."));
}

QHttpServerResponse ServiceRoutes::logout(const QHttpServerRequest& request)
{
    return answerJSONRequest(request, [this](const QJsonObject& body) {
        const QString refreshToken = json::requireString(body, QStringLiteral("refreshToken"));
        std::lock_guard lock(m_mutex);
        m_tokens.logout(refreshToken);
        // Success has no body, hence 204 rather than a JSON answer.
        return QHttpServerResponse(Status::NoContent);
    });
}

QHttpServerResponse ServiceRoutes::signInPage(const QHttpServerRequest& request)
{
    const QUrlQuery query = request.query();
    const std::optional<SignInPage::Request> signIn = signInRequest([&](const QString& key) -> std::optional<QString> {
        if (!query.hasQueryItem(key))
            return std::nullopt;
        // Fully decoded, so the values can be compared and later encoded afresh. Unlike in a form
        // body, a plus sign in the query stays a plus.
        return query.queryItemValue(key, QUrl::FullyDecoded);
    });
    if (!signIn)
        return htmlAnswer(SignInPage::invalid(invalidSignInLink), Status::BadRequest);
    return htmlAnswer(SignInPage::form(*signIn));
}

QHttpServerResponse ServiceRoutes::signInSubmitted(const QHttpServerRequest& request)
{
    const QHash<QString, QString> fields = formFields(request.body());
    // The parameters are validated again, since nothing from showing the page is remembered here
    // and the body may hold anything.
    const std::optional<SignInPage::Request> signIn = signInRequest([&](const QString& key) -> std::optional<QString> {
        const auto found = fields.constFind(key);
        if (found == fields.constEnd())
            return std::nullopt;
        return found.value();
    });
    if (!signIn)
        return htmlAnswer(SignInPage::invalid(invalidSignInLink), Status::BadRequest);

    const QString email = fields.value(QStringLiteral("email")).trimmed();
    // The form is shown again with the address as typed and the same sign-in parameters, so the
    // user can correct it and go on.
    if (!isPlausibleEmail(email))
        return htmlAnswer(
            SignInPage::form(*signIn, email, QStringLiteral("Enter a valid e-mail address.")), Status::BadRequest);

    QString code;
    {
        std::lock_guard lock(m_mutex);
        // The code is issued together with the challenge; exchange later gives the store the
        // matching verifier.
        code = m_tokens.issueCode(email, signIn->codeChallenge);
    }
    // Both values are percent-encoded so they cannot break up the query: a state of "a&b" is sent
    // as "a%26b". The same bytes serve the Location header and, through fromEncoded, the page,
    // without being encoded twice.
    QByteArray callback = "lectoria://auth/desktop?code=" + QUrl::toPercentEncoding(code);
    if (signIn->hasState)
        callback += "&state=" + QUrl::toPercentEncoding(signIn->state);
    QHttpServerResponse response = htmlAnswer(SignInPage::returning(QUrl::fromEncoded(callback)), Status::Found);
    response.setHeader("Location", callback);
    return response;
}

std::optional<TokenStore::User> ServiceRoutes::bearerUser(const QHttpServerRequest& request)
{
    const QByteArray authorization = headerValue(request, "Authorization").trimmed();
    constexpr QByteArrayView scheme = "bearer ";
    // The length test comes first because first() needs that many bytes. The header is already
    // trimmed, so "Bearer " without a token shrinks to six characters and is refused; the scheme
    // matches in any case.
    if (authorization.size() <= scheme.size() || !authorization.first(scheme.size()).toLower().startsWith(scheme))
        return std::nullopt;
    // Callers must not hold m_mutex when they come here. The user is returned by value and can be
    // used after the lock is gone.
    std::lock_guard lock(m_mutex);
    return m_tokens.userForAccessToken(QString::fromLatin1(authorization.mid(scheme.size()).trimmed()));
}

} // namespace lectoria::reference
