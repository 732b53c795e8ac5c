/*
 * Keeps the accounts and sessions behind the sign-in. issueCode hands out a one-time code,
 * exchange turns it into a session with an access and a refresh token, refresh replaces the
 * refresh token, and logout ends the session. Access tokens are signed JWTs that also need a live
 * grant and session in the maps here, so ending a session stops them before they expire. Users,
 * sessions, grants and the signing key go to the state file when one is set; codes stay in memory.
 * Nothing here locks, so callers must take turns.
 */
#include "TokenStore.h"

#include "base/AppError.h"
#include "base/AtomicFile.h"
#include "base/FileError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <cstdio>

namespace lectoria::reference {

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// The 32 random bytes become 43 characters that need no escaping in a URL.
QString randomToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(base64url));
}

// The status travels as the error's code, under the store's own domain.
[[noreturn]] void reject(int status, const QString& message)
{
    throw AppError(TokenStore::errorDomain, status, message);
}

// Goes through all bytes even after a difference, so that the time taken does not tell how much of
// the value matched. Only a difference in length returns early.
bool equalInConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// load() ignores a file with any other version, so changing this drops the users and sessions
// saved before.
constexpr int stateVersion = 1;
// The file holds the signing key and usable refresh tokens.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

const QString invalidCode = QStringLiteral("This sign-in link is invalid or has expired. Please sign in again.");
const QString sessionEnded = QStringLiteral("Your session has ended. Please sign in again.");

} // namespace

QJsonObject TokenStore::User::toJson() const
{
    return {
        { QStringLiteral("id"), id },
        { QStringLiteral("email"), email },
        { QStringLiteral("isVerified"), true },
        { QStringLiteral("hasAppleId"), false },
        { QStringLiteral("hasGoogleId"), false },
    };
}

TokenStore::TokenStore(std::chrono::seconds accessLifetime, Now now, QString stateFile)
    : m_accessLifetime(accessLifetime)
    , m_now(std::move(now))
    , m_stateFile(std::move(stateFile))
    , m_signingKey(32, Qt::Uninitialized)
{
    // This key serves when there is no usable state file. load() replaces it with the saved one,
    // so that access tokens from before a restart still verify.
    QRandomGenerator::system()->generate(m_signingKey.begin(), m_signingKey.end());
    if (m_stateFile.isEmpty())
        return;
    const QString folder = QFileInfo(m_stateFile).absolutePath();
    // The permissions are also set on a folder that already exists, so the state file needs a
    // folder of its own.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw AppError(errorDomain, 500, QStringLiteral("Cannot make the folder %1 private.").arg(folder));
    // A missing file is an ordinary first start, not the unreadable state that load() reports.
    if (QFileInfo::exists(m_stateFile))
        load();
}

// An unpadded base64url SHA-256 hash has 43 characters: 256 bits fill 42 of 6 bits each and leave
// 4 bits for the last.
bool TokenStore::isValidChallenge(const QString& challenge)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return form.match(challenge).hasMatch();
}

QString TokenStore::challengeFor(const QString& verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toBase64(base64url));
}

// The lower-cased address is the key, so another spelling in capitals finds the same user, who
// keeps the address as first given. The challenge is stored unchecked; call isValidChallenge
// before this.
QString TokenStore::issueCode(const QString& email, const QString& codeChallenge)
{
    pruneExpired();
    const QString key = email.toLower();
    QString userID = m_userIDsByEmail.value(key);
    if (userID.isEmpty()) {
        userID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_userIDsByEmail.insert(key, userID);
        m_usersByID.insert(userID, User { userID, email });
        // Only a new user changes what the file holds. Codes are not saved, so a restart voids
        // them.
        save();
    }
    const QString code = randomToken();
    m_codes.insert(code, Code { codeChallenge, userID, m_now().addSecs(codeLifetime.count()) });
    return code;
}

std::pair<TokenStore::User, TokenStore::Tokens> TokenStore::exchange(const QString& code, const QString& codeVerifier)
{
    const auto found = m_codes.constFind(code);
    if (found == m_codes.constEnd())
        reject(400, invalidCode);
    // Copied because the erase invalidates the iterator. The code is spent before the remaining
    // checks, so a wrong verifier uses it up too.
    const Code issued = found.value();
    m_codes.erase(found);
    if (m_now() >= issued.expiresAt)
        reject(400, invalidCode);

    // RFC 7636: 43 to 128 unreserved characters, whose S256 hash is the challenge.
    static const QRegularExpression verifierForm(QStringLiteral("^[A-Za-z0-9._~-]{43,128}$"));
    if (!verifierForm.match(codeVerifier).hasMatch()
        || !equalInConstantTime(challengeFor(codeVerifier).toLatin1(), issued.challenge.toLatin1()))
        reject(400, QStringLiteral("The sign-in could not be verified. Please sign in again."));

    const QString sessionID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The session must exist before openSession, which fills in the empty refresh token.
    m_sessions.insert(sessionID, Session { issued.userID, QString() });
    const Tokens tokens = openSession(sessionID);
    save();
    return { m_usersByID.value(issued.userID), tokens };
}

TokenStore::Tokens TokenStore::refresh(const QString& refreshToken)
{
    // take() removes the token while looking it up, so each one works once; an unknown or used
    // token gives an empty id. Access tokens issued earlier for the session run on until they
    // expire.
    const QString sessionID = m_sessionIDsByRefreshToken.take(refreshToken);
    if (sessionID.isEmpty())
        reject(401, sessionEnded);
    const Tokens tokens = openSession(sessionID);
    save();
    return tokens;
}

// The token's own header is not consulted: the signature is computed as HMAC-SHA256 whatever
// algorithm it names.
std::optional<TokenStore::User> TokenStore::userForAccessToken(const QString& accessToken) const
{
    const QStringList parts = accessToken.split(u'.');
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray signingInput = (parts[0] + u'.' + parts[1]).toLatin1();
    const QByteArray signature
        = QMessageAuthenticationCode::hash(signingInput, m_signingKey, QCryptographicHash::Sha256).toBase64(base64url);
    // The payload is parsed only after its signature has matched.
    if (!equalInConstantTime(signature, parts[2].toLatin1()))
        return std::nullopt;

    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), base64url);
    const QJsonObject payload = QJsonDocument::fromJson(decoded.decoded).object();
    const auto grant = m_accessGrants.constFind(payload.value(QStringLiteral("jti")).toString());
    // The grant's expiry counts, not the exp claim. With a lifetime of 900 seconds, a token issued
    // at second 1000 works through 1899 and is refused from 1900.
    if (grant == m_accessGrants.constEnd() || m_now().toSecsSinceEpoch() >= grant->expiresAt)
        return std::nullopt;
    // A grant can be there without its session, as load() may skip a session and still read its
    // grants.
    const auto session = m_sessions.constFind(grant->sessionID);
    if (session == m_sessions.constEnd())
        return std::nullopt;
    return m_usersByID.value(session->userID);
}

void TokenStore::logout(const QString& refreshToken)
{
    const QString sessionID = m_sessionIDsByRefreshToken.take(refreshToken);
    // An unknown or already used token changes nothing and is no error.
    if (sessionID.isEmpty())
        return;
    m_sessions.remove(sessionID);
    m_accessGrants.removeIf([&](const auto& grant) { return grant.value().sessionID == sessionID; });
    save();
}

// Users and unspent codes stay, so a code issued before this call can still open a new session.
void TokenStore::endAllSessions()
{
    m_sessions.clear();
    m_sessionIDsByRefreshToken.clear();
    m_accessGrants.clear();
    save();
}

// Gives a session a new pair of tokens. The session must already be in m_sessions, since the
// lookup would otherwise create one without a user. The caller takes the previous refresh token
// out of the index beforehand and calls save() afterwards.
TokenStore::Tokens TokenStore::openSession(const QString& sessionID)
{
    pruneExpired();
    Session& session = m_sessions[sessionID];
    const qint64 issuedAt = m_now().toSecsSinceEpoch();
    const qint64 expiresAt = issuedAt + m_accessLifetime.count();
    const QString tokenID = randomToken();
    m_accessGrants.insert(tokenID, AccessGrant { sessionID, expiresAt });

    const QJsonObject claims {
        { QStringLiteral("sub"), session.userID },
        { QStringLiteral("sid"), sessionID },
        { QStringLiteral("jti"), tokenID },
        { QStringLiteral("iat"), issuedAt },
        { QStringLiteral("exp"), expiresAt },
    };
    session.refreshToken = randomToken();
    // refresh and logout find the session through this index, so it has to change together with
    // the session's own token.
    m_sessionIDsByRefreshToken.insert(session.refreshToken, sessionID);
    return Tokens { signedToken(QJsonDocument(claims).toJson(QJsonDocument::Compact)), session.refreshToken };
}

// The signature covers the encoded header and payload joined by a dot, the same bytes
// userForAccessToken hashes again; change both together.
QString TokenStore::signedToken(const QByteArray& payload) const
{
    const QByteArray signingInput
        = QByteArrayLiteral(R"({"alg":"HS256","typ":"JWT"})").toBase64(base64url) + '.' + payload.toBase64(base64url);
    const QByteArray signature
        = QMessageAuthenticationCode::hash(signingInput, m_signingKey, QCryptographicHash::Sha256).toBase64(base64url);
    return QString::fromLatin1(signingInput + '.' + signature);
}

// Uses the same comparisons as exchange and userForAccessToken, so it drops only what they would
// refuse anyway.
void TokenStore::pruneExpired()
{
    const QDateTime now = m_now();
    const qint64 seconds = now.toSecsSinceEpoch();
    m_codes.removeIf([&](const auto& code) { return now >= code.value().expiresAt; });
    m_accessGrants.removeIf([&](const auto& grant) { return seconds >= grant.value().expiresAt; });
}

void TokenStore::load()
{
    QJsonObject state;
    try {
        // A failed read or malformed JSON leaves the object empty; its version then reads as 0 and
        // fails the check below.
        state = QJsonDocument::fromJson(readWholeFile(m_stateFile)).object();
    } catch (const FileError&) {
    }
    const QByteArray key = QByteArray::fromBase64(state.value(QStringLiteral("signingKey")).toString().toLatin1());
    // Checked before anything is taken over, so an ignored file leaves the new key and empty maps
    // in place. The next save() overwrites that file.
    if (state.value(QStringLiteral("version")).toInt() != stateVersion || key.size() != m_signingKey.size()) {
        std::fprintf(stderr, "Ignoring the unreadable state in %s; starting empty.\n", qPrintable(m_stateFile));
        return;
    }
    m_signingKey = key;
    // Users come first, because a session is kept only when its user is known.
    for (const QJsonValue& value : state.value(QStringLiteral("users")).toArray()) {
        const QJsonObject user = value.toObject();
        const User read { user.value(QStringLiteral("id")).toString(), user.value(QStringLiteral("email")).toString() };
        m_usersByID.insert(read.id, read);
        m_userIDsByEmail.insert(read.email.toLower(), read.id);
    }
    for (const QJsonValue& value : state.value(QStringLiteral("sessions")).toArray()) {
        const QJsonObject session = value.toObject();
        const QString id = session.value(QStringLiteral("id")).toString();
        const Session read { session.value(QStringLiteral("userID")).toString(),
            session.value(QStringLiteral("refreshToken")).toString() };
        // An empty refresh token would let an empty one through.
        if (id.isEmpty() || read.refreshToken.isEmpty() || !m_usersByID.contains(read.userID))
            continue;
        m_sessions.insert(id, read);
        m_sessionIDsByRefreshToken.insert(read.refreshToken, id);
    }
    for (const QJsonValue& value : state.value(QStringLiteral("accessGrants")).toArray()) {
        const QJsonObject grant = value.toObject();
        m_accessGrants.insert(grant.value(QStringLiteral("tokenID")).toString(),
            AccessGrant { grant.value(QStringLiteral("sessionID")).toString(),
                grant.value(QStringLiteral("expiresAt")).toInteger() });
    }
    // Drops the grants that expired while the service was not running.
    pruneExpired();
}

// Writes the whole state anew, so it belongs after the last change of an operation.
void TokenStore::save() const
{
    if (m_stateFile.isEmpty())
        return;
    QJsonArray users;
    for (const User& user : m_usersByID)
        users.append(QJsonObject { { QStringLiteral("id"), user.id }, { QStringLiteral("email"), user.email } });
    QJsonArray sessions;
    for (auto session = m_sessions.cbegin(); session != m_sessions.cend(); ++session) {
        sessions.append(QJsonObject { { QStringLiteral("id"), session.key() },
            { QStringLiteral("userID"), session->userID }, { QStringLiteral("refreshToken"), session->refreshToken } });
    }
    QJsonArray grants;
    for (auto grant = m_accessGrants.cbegin(); grant != m_accessGrants.cend(); ++grant) {
        grants.append(QJsonObject { { QStringLiteral("tokenID"), grant.key() },
            { QStringLiteral("sessionID"), grant->sessionID }, { QStringLiteral("expiresAt"), grant->expiresAt } });
    }
    // The key has to be kept with the grants: under another key, the access tokens they belong to
    // would not verify.
    const QJsonObject state {
        { QStringLiteral("version"), stateVersion },
        { QStringLiteral("signingKey"), QString::fromLatin1(m_signingKey.toBase64()) },
        { QStringLiteral("users"), users },
        { QStringLiteral("sessions"), sessions },
        { QStringLiteral("accessGrants"), grants },
    };
    try {
        writeFileAtomically(m_stateFile, QJsonDocument(state).toJson(QJsonDocument::Compact), ownerOnly);
    } catch (const FileError& error) {
        // The change holds in memory; it is lost at the next start.
        std::fprintf(stderr, "Could not keep the service's state: %s\n", qPrintable(error.localizedDescription()));
    }
}

} // namespace lectoria::reference
