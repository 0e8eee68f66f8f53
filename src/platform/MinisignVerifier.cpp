/*
 * Verifies minisign signatures with libsodium. fromPublicKey decodes the key file into an 8-byte
 * key id and a 32-byte Ed25519 key. verify parses a four-line signature file and matches its key
 * id. It then checks the signature over the data, or over its 64-byte BLAKE2b hash for the "ED"
 * form. Last, it checks the global signature over the signature plus the trusted-comment text.
 * Both kinds of file may come as plain text or as base64 of that text.
 */
#include "platform/MinisignVerifier.h"

#include <QList>

#include <sodium.h>

namespace vellumo {

namespace {

constexpr int KEY_ID_BYTES = 8;

bool sodiumReady()
{
    // sodium_init runs once per process through the function-local static; a negative result makes
    // every later fromPublicKey return nothing.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray strictBase64(const QByteArray& text)
{
    // With AbortOnBase64DecodingErrors, any stray character yields an empty array, which each
    // caller's size check then rejects.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

// The lines of a minisign file given as text or as base64 of the text.
QList<QByteArray> fileLines(const QByteArray& input)
{
    QByteArray text = input.trimmed();
    // Text that does not open with the comment line is taken as base64 of the whole file and
    // decoded first; a failed decode leaves no lines.
    if (!text.startsWith("untrusted comment:"))
        text = strictBase64(text);
    text.replace("\r\n", "\n");
    QList<QByteArray> lines = text.split('\n');
    // Dropping trailing empty lines lets a file end with one or more newlines and still count as 4
    // or 2 lines.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

struct Signature
{
    QByteArray algorithm; // "Ed": the data itself; "ED": its BLAKE2b-512 hash
    QByteArray keyId;
    QByteArray signature;
    QByteArray trustedComment;
    QByteArray globalSignature;
};

std::optional<Signature> parseSignature(const QByteArray& file)
{
    const QList<QByteArray> lines = fileLines(file);
    static const QByteArray TRUSTED = "trusted comment: ";
    if (lines.size() != 4 || !lines[0].startsWith("untrusted comment:") || !lines[2].startsWith(TRUSTED))
        return std::nullopt;
    const QByteArray sig = strictBase64(lines[1]);
    const QByteArray global = strictBase64(lines[3]);
    // The signature line must decode to 2 algorithm bytes + 8 key-id bytes + 64 signature bytes =
    // 74, and the global signature to exactly 64.
    if (sig.size() != 2 + KEY_ID_BYTES + int(crypto_sign_BYTES) || global.size() != int(crypto_sign_BYTES))
        return std::nullopt;
    Signature s;
    s.algorithm = sig.left(2);
    if (s.algorithm != "Ed" && s.algorithm != "ED")
        return std::nullopt;
    s.keyId = sig.mid(2, KEY_ID_BYTES);
    s.signature = sig.mid(2 + KEY_ID_BYTES);
    s.trustedComment = lines[2].mid(TRUSTED.size());
    s.globalSignature = global;
    return s;
}

bool ed25519Valid(const QByteArray& signature, const QByteArray& message, const QByteArray& key)
{
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()),
               reinterpret_cast<const unsigned char*>(key.constData()))
        == 0;
}

} // namespace

std::optional<MinisignVerifier> MinisignVerifier::fromPublicKey(const QByteArray& publicKeyFile)
{
    if (!sodiumReady())
        return std::nullopt;
    const QList<QByteArray> lines = fileLines(publicKeyFile);
    if (lines.size() != 2 || !lines[0].startsWith("untrusted comment:"))
        return std::nullopt;
    const QByteArray key = strictBase64(lines[1]);
    if (key.size() != 2 + KEY_ID_BYTES + int(crypto_sign_PUBLICKEYBYTES) || !key.startsWith("Ed"))
        return std::nullopt;
    MinisignVerifier v;
    v.m_keyId = key.mid(2, KEY_ID_BYTES);
    v.m_key = key.mid(2 + KEY_ID_BYTES);
    return v;
}

MinisignVerifier::Result MinisignVerifier::verify(const QByteArray& data, const QByteArray& signatureFile) const
{
    // A verifier not made by fromPublicKey has an empty key and stops here.
    if (m_key.size() != int(crypto_sign_PUBLICKEYBYTES))
        return Result::MalformedKey;
    const auto sig = parseSignature(signatureFile);
    if (!sig)
        return Result::MalformedSignature;
    if (sig->keyId != m_keyId)
        return Result::OtherKey;
    QByteArray signedMessage = data;
    if (sig->algorithm == "ED") {
        // For "ED" the signed message is the 64-byte BLAKE2b-512 digest of the data, computed
        // without a key (null key, length 0), rather than the data itself.
        signedMessage.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(reinterpret_cast<unsigned char*>(signedMessage.data()), crypto_generichash_BYTES_MAX,
            reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), nullptr, 0);
    }
    if (!ed25519Valid(sig->signature, signedMessage, m_key))
        return Result::BadSignature;
    // The global signature covers the raw 64 signature bytes followed by the trusted-comment text,
    // so an altered comment fails here even when the data signature holds.
    if (!ed25519Valid(sig->globalSignature, sig->signature + sig->trustedComment, m_key))
        return Result::BadTrustedComment;
    return Result::Valid;
}

std::optional<QString> MinisignVerifier::trustedComment(const QByteArray& signatureFile)
{
    // Parses without a key and checks no signature; the comment comes back as the file holds it,
    // decoded as UTF-8.
    const auto sig = parseSignature(signatureFile);
    if (!sig)
        return std::nullopt;
    return QString::fromUtf8(sig->trustedComment);
}

} // namespace vellumo
