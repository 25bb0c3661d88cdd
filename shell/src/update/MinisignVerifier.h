#pragma once

#include <QByteArray>
#include <QString>

#include "app/Result.h"

namespace gx {

struct MinisignPublicKey
{
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes, Ed25519

    // From the build's setting: the minisign public key file (comment line
    // and key line) in base64.
    static Result<MinisignPublicKey> fromSetting(const QString &base64KeyFile);
};

// Checks `data` against a minisign signature (the .minisig file in base64,
// as release descriptions carry it), prehashed or legacy, and the trusted
// comment's own signature. Answers the trusted comment.
Result<QString> verifyMinisign(const QByteArray &data, const QString &base64SignatureFile,
                               const MinisignPublicKey &publicKey);

// Whether a trusted comment names this version ("version:0.2.0" or a word
// that is exactly the version).
bool trustedCommentNamesVersion(const QString &trustedComment, const QString &version);

} // namespace gx
