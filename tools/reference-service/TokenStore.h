#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace lectoria::reference {

// The service's accounts: sign-in codes bound to a PKCE challenge, sessions with rotating refresh
// tokens, and signed, JWT-shaped access tokens that expire. Not thread-safe: the routes of every
// worker thread call it under one lock.
//
// With a state file, the accounts, the signing key, the sessions and their tokens are read from it
// at construction and written back after every change (the file readable by its owner only, in a
// folder of its own), so that signed-in users stay signed in across a restart; pending codes are
// kept in memory only. Without one, everything lives in memory.
//
// Refused requests throw AppError with the domain "TokenStore", the HTTP status as code and the
// message for the "error" member as description.
class TokenStore {
public:
    using Now = std::function<QDateTime()>;

    struct User {
        QString id;
        QString email;
        QJsonObject toJson() const;
    };

    struct Tokens {
        QString accessToken;
        QString refreshToken;
    };

    static constexpr std::chrono::seconds codeLifetime { 300 };
    static inline const QString errorDomain = QStringLiteral("TokenStore");

    // A state file that cannot be read (damaged, or of another version) is set aside: the store
    // starts empty and the next change replaces it. Throws AppError when the file's folder cannot
    // be made private.
    explicit TokenStore(
        std::chrono::seconds accessLifetime, Now now = &QDateTime::currentDateTimeUtc, QString stateFile = QString());

    // Whether a text can be an S256 code challenge (43 characters of the base64url alphabet).
    static bool isValidChallenge(const QString& challenge);
    // The S256 challenge of a code verifier.
    static QString challengeFor(const QString& verifier);

    // A single-use code for the account of this address (created on first use), bound to the challenge.
    QString issueCode(const QString& email, const QString& codeChallenge);
    // Trades a code and the verifier of its challenge for a new session. The code is spent either way.
    std::pair<User, Tokens> exchange(const QString& code, const QString& codeVerifier);
    // A new token pair for the session; the refresh token that was sent stops working.
    Tokens refresh(const QString& refreshToken);
    // The user of a valid, unexpired access token of a live session.
    std::optional<User> userForAccessToken(const QString& accessToken) const;
    // Ends the session of a refresh token, with all its access tokens. Unknown tokens are ignored.
    void logout(const QString& refreshToken);
    // Ends every session, as a password change does: no token issued so far works any more; the
    // accounts stay and can sign in again.
    void endAllSessions();

private:
    struct Code {
        QString challenge;
        QString userID;
        QDateTime expiresAt;
    };
    struct Session {
        QString userID;
        QString refreshToken;
    };
    struct AccessGrant {
        QString sessionID;
        qint64 expiresAt; // seconds since 1970
    };

    Tokens openSession(const QString& sessionID);
    QString signedToken(const QByteArray& payload) const;
    void pruneExpired();
    void load();
    void save() const;

    std::chrono::seconds m_accessLifetime;
    Now m_now;
    QString m_stateFile;
    QByteArray m_signingKey;
    QHash<QString, User> m_usersByID;
    QHash<QString, QString> m_userIDsByEmail;
    QHash<QString, Code> m_codes;
    QHash<QString, Session> m_sessions; // by session id
    QHash<QString, QString> m_sessionIDsByRefreshToken;
    QHash<QString, AccessGrant> m_accessGrants; // by token id
};

} // namespace lectoria::reference
