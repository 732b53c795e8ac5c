#pragma once

#include <QString>

namespace lectoria {

// The PKCE proof of one browser sign-in.
struct BrowserSignInProof {
    QString verifier;

    bool operator==(const BrowserSignInProof&) const = default;
};

// 32 bytes from the system's secure random generator as unpadded base64url: 43 characters.
QString makeRandomToken();

// The S256 code challenge of a verifier: SHA-256 of its UTF-8 bytes as unpadded base64url.
QString pkceCodeChallenge(const QString& verifier);

} // namespace lectoria
