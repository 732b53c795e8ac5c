#include "GalleryApplication.h"

#include "MP3Fixture.h"

#include "account/KeychainTokenStore.h"
#include "account/ReferenceDate.h"
#include "account/TokenSet.h"
#include "base/AtomicFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace lectoria::gallery {

namespace {

// Four words to the second; the marks are spaced by this.
constexpr double kSecondsPerWord = 0.25;

// Speech for one chunk of text: a tone as long as its words take, and a mark for each word.
test::ScriptedHTTPServer::Response speechFor(const QString& text, const QString& folder)
{
    QJsonArray marks;
    const QRegularExpression word(QStringLiteral("\\S+"));
    // Word n, counted from 0, is marked at 0.05 + 0.25 n, so the third word falls at 0.55. Text
    // without words gives an empty list of marks.
    double time = 0.05;
    for (auto match = word.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        // Start and end are character offsets into this chunk's text, not the whole document, and
        // the end is exclusive.
        marks.append(QJsonObject { { QStringLiteral("type"), QStringLiteral("word") }, { QStringLiteral("time"), time },
            { QStringLiteral("start"), found.capturedStart() }, { QStringLiteral("end"), found.capturedEnd() } });
        time += kSecondsPerWord;
    }
    const QString path = folder + QStringLiteral("/tone.mp3");
    // The tone is written once per folder and sent for every chunk; only the marks depend on the
    // text.
    if (!QFile::exists(path))
        test::writeToneMP3(path, static_cast<qint64>(44100 * 60));
    QFile file(path);
    test::ScriptedHTTPServer::Response response;
    response.status = 200;
    // Base64 keeps the JSON to one line of plain ASCII, as a header value needs.
    response.headers = { { "Content-Type", "audio/mpeg" },
        { "X-Speech-Marks", QJsonDocument(marks).toJson(QJsonDocument::Compact).toBase64() } };
    if (file.open(QIODevice::ReadOnly))
        response.body = file.readAll();
    return response;
}

} // namespace

std::optional<QByteArray> MemorySecrets::lookup(const QString& service, const QString& account)
{
    const auto found = m_items.find({ service, account });
    // A missing entry gives nullopt, which a caller can tell from a stored but empty secret.
    return found == m_items.end() ? std::nullopt : std::optional<QByteArray>(found->second);
}

bool MemorySecrets::store(const QString& service, const QString& account, const QByteArray& secret)
{
    // Storing under an existing pair of service and account replaces the earlier secret.
    m_items[{ service, account }] = secret;
    return true;
}

void MemorySecrets::clear(const QString& service, const QString& account)
{
    m_items.erase({ service, account });
}

GalleryApplication::GalleryApplication(bool signedIn, const DesktopAppSettings& settings)
{
    const QString folder = home.path();
    // The folder is captured by value, so the handler holds its own copy. Paths are matched by
    // their ending, whatever prefix the base URL adds.
    server.setHandler([folder](const test::ScriptedHTTPServer::Request& request) {
        if (request.path.endsWith("/api/auth/me"))
            return test::ScriptedHTTPServer::Response::json(200,
                R"({"id":"u1","email":"ada.lovelace@example.org","name":"Ada","isVerified":true,)"
                R"("hasAppleId":false,"hasGoogleId":false})");
        if (request.path.endsWith("/tts/chunk")) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            return speechFor(body.value(QStringLiteral("text")).toString(), folder);
        }
        // Any other request succeeds with an empty object, so the application meets no server
        // errors in a picture.
        return test::ScriptedHTTPServer::Response::json(200, "{}");
    });
    // The settings and the tokens must be in place before AppState is created below, so that it
    // finds them when it starts.
    writeFileAtomically(home.dataHome() + QStringLiteral("/LectoriaMac/desktop-settings.json"), settings.encoded());
    // The store is given the address of the secrets member, so that member has to outlive the
    // state that uses the store.
    const KeychainTokenStore tokens(QStringLiteral("app.lectoria.gallery"), QStringLiteral("auth.session"), &secrets);
    // When signed out, nothing is saved and the store stays empty. Otherwise the expiry lies 3600
    // past the current reference time, so the token does not start out expired.
    if (signedIn)
        tokens.save(TokenSet { QStringLiteral("access"), QStringLiteral("refresh"), referenceDateNow() + 3600 });
    diagnostics = std::make_unique<Diagnostics>();
    AppState::Environment environment;
    environment.apiBaseURL = server.baseURL();
    environment.urlOpener = &browser;
    environment.accountOptions.tokenStore = tokens;
    auto fakeEngine = std::make_unique<test::FakeAudioQueuePlayer>();
    // The plain pointer is taken before ownership moves into the environment. It lets playFor
    // reach the engine, and is valid only as long as the engine's owner keeps it.
    engine = fakeEngine.get();
    environment.audioEngine = std::move(fakeEngine);
    environment.diagnostics = diagnostics.get();
    state = std::make_unique<AppState>(settingsStore, std::move(environment));
    // Signed out, a checked session and a loaded library are enough; signed in, the user must have
    // arrived too. Running out of the 5 seconds only logs a warning, and the object can still be
    // used.
    const bool settled = QTest::qWaitFor(
        [&] {
            return state->account().hasCheckedSession() && state->library().isLoaded()
                && (!signedIn || state->account().user());
        },
        5000);
    if (!settled)
        qWarning("the account did not settle");
}

GalleryApplication::~GalleryApplication()
{
    // Called while the server, secrets and engine still exist, before the members are destroyed.
    state->prepareToQuit();
}

// Playback has to become ready before it is toggled, and be playing before the engine is moved on.
// If either takes over 5 seconds the method returns quietly, leaving playback where it was.
void GalleryApplication::playFor(double seconds)
{
    PlaybackModel& playback = state->playback();
    if (!QTest::qWaitFor([&] { return playback.state() == PlaybackModel::State::ready; }, 5000))
        return;
    playback.togglePlayPause();
    if (!QTest::qWaitFor([&] { return playback.state() == PlaybackModel::State::playing; }, 5000))
        return;
    // The fake engine jumps ahead by the given time, so a long stretch of playing costs no real
    // waiting.
    engine->advance(seconds);
    // The short wait runs the event loop, so that changes caused by the jump can reach the
    // interface before the picture is taken.
    QTest::qWait(50);
}

} // namespace lectoria::gallery
