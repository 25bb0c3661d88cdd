/*
 * Checks a download against a minisign signature using libsodium's Ed25519 functions. The public
 * key and the signature file both arrive as base64 around a small text file whose key and
 * signature lines are base64 again, so each is decoded twice. verifyMinisign() needs a key from
 * MinisignPublicKey::fromSetting() and hands back the trusted comment only after two signatures
 * hold, one over the data and one over the comment. That comment can then go to
 * trustedCommentNamesVersion().
 */
#include "update/MinisignVerifier.h"

#include <QList>
#include <QRegularExpression>
#include <sodium.h>

namespace gx {

namespace {

constexpr qsizetype keyIdBytes = 8;

// Accepts both line endings. A final newline yields an empty last element: "a\r\nb\n" gives "a",
// "b" and "".
QList<QByteArray> lines(const QByteArray &text)
{
    QList<QByteArray> result;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        result.append(line);
    }
    return result;
}

// White space around the text is dropped, but an illegal character inside it fails the decoding,
// where Qt's default would skip it.
std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

bool ensureSodium()
{
    // sodium_init() answers 0 the first time, 1 when it was already done and -1 on failure. The
    // static keeps the first answer and is initialised once even when threads race.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

Result<MinisignPublicKey> MinisignPublicKey::fromSetting(const QString &base64KeyFile)
{
    const std::optional<QByteArray> file = strictBase64(base64KeyFile.toLatin1());
    if (!file)
        return Result<MinisignPublicKey>::failure(QStringLiteral("the update public key is not base64"));
    for (const QByteArray &line : lines(*file)) {
        if (line.isEmpty() || line.startsWith("untrusted comment:"))
            continue;
        const std::optional<QByteArray> key = strictBase64(line);
        // The key line decodes to 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all. The
        // first line that is neither blank nor a comment must be the key; later lines are not
        // tried.
        if (!key || key->size() != 2 + keyIdBytes + crypto_sign_PUBLICKEYBYTES || !key->startsWith("Ed"))
            break;
        return Result<MinisignPublicKey>::success({key->mid(2, keyIdBytes), key->mid(2 + keyIdBytes)});
    }
    return Result<MinisignPublicKey>::failure(QStringLiteral("the update public key is not a minisign key"));
}

Result<QString> verifyMinisign(const QByteArray &data, const QString &base64SignatureFile,
                               const MinisignPublicKey &publicKey)
{
    if (!ensureSodium())
        return Result<QString>::failure(QStringLiteral("the signature library could not start"));
    const auto refuse = [](const char *why) { return Result<QString>::failure(QString::fromLatin1(why)); };
    const std::optional<QByteArray> file = strictBase64(base64SignatureFile.toLatin1());
    if (!file)
        return refuse("the signature is not base64");
    const QList<QByteArray> parts = lines(*file);
    // Four lines are needed, but a closing newline makes a fifth, empty one, so more are accepted.
    if (parts.size() < 4 || !parts[0].startsWith("untrusted comment:") ||
        !parts[2].startsWith("trusted comment: "))
        return refuse("the signature is not a minisign signature");
    const std::optional<QByteArray> signature = strictBase64(parts[1]);
    const std::optional<QByteArray> globalSignature = strictBase64(parts[3]);
    // The sizes are fixed: 2 + 8 + 64 = 74 bytes for the first signature and 64 for the second.
    // The slicing below depends on them.
    if (!signature || signature->size() != 2 + keyIdBytes + crypto_sign_BYTES || !globalSignature ||
        globalSignature->size() != crypto_sign_BYTES)
        return refuse("the signature is not a minisign signature");

    const QByteArray algorithm = signature->left(2);
    const QByteArray keyId = signature->mid(2, keyIdBytes);
    const QByteArray signatureBytes = signature->mid(2 + keyIdBytes);
    // The id only tells which key was used and gives a clearer message; the proof is the signature
    // check below.
    if (keyId != publicKey.keyId)
        return refuse("the update was signed with another key");

    QByteArray signedMessage;
    // "ED" means that the signature covers the 64-byte BLAKE2b hash of the data, "Ed" that it
    // covers the data itself.
    if (algorithm == "ED") {
        signedMessage.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char *>(signedMessage.data()), signedMessage.size(),
                           reinterpret_cast<const unsigned char *>(data.constData()), data.size(), nullptr,
                           0);
    } else if (algorithm == "Ed") {
        signedMessage = data;
    } else {
        return refuse("the signature uses an unknown algorithm");
    }
    const auto *key = reinterpret_cast<const unsigned char *>(publicKey.key.constData());
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signatureBytes.constData()),
                                    reinterpret_cast<const unsigned char *>(signedMessage.constData()),
                                    signedMessage.size(), key) != 0)
        return refuse("the signature does not match the download");

    // sizeof also counts the closing zero byte, so 18 - 1 = 17 characters are cut off.
    const QByteArray trustedComment = parts[2].mid(qsizetype(sizeof("trusted comment: ") - 1));
    // The second signature covers the 64 bare signature bytes followed by the comment. This ties
    // the comment to this one signature, so a comment from another release does not pass.
    const QByteArray globalMessage = signatureBytes + trustedComment;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(globalSignature->constData()),
                                    reinterpret_cast<const unsigned char *>(globalMessage.constData()),
                                    globalMessage.size(), key) != 0)
        return refuse("the signature's trusted comment was changed");
    return Result<QString>::success(QString::fromUtf8(trustedComment));
}

bool trustedCommentNamesVersion(const QString &trustedComment, const QString &version)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Compares whole words, so for "0.2.0" the word "version:0.2.0" matches while
    // "version:0.2.0-rc1" and "v0.2.0" do not.
    for (const QString &word : trustedComment.split(whiteSpace, Qt::SkipEmptyParts)) {
        if (word == version || word == QStringLiteral("version:") + version)
            return true;
    }
    return false;
}

} // namespace gx
