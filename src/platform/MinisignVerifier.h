#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vellumo {

// Checks minisign signatures (Ed25519; the file itself or its BLAKE2b-512
// hash signed, plus the global signature over the trusted comment) against
// the updater key of the configuration record.
class MinisignVerifier
{
public:
    enum class Result { Valid, MalformedKey, MalformedSignature, OtherKey, BadSignature, BadTrustedComment };

    // `publicKeyFile` is the minisign public-key file (comment line and key
    // line), as text or encoded as base64 as the configuration keeps it.
    static std::optional<MinisignVerifier> fromPublicKey(const QByteArray& publicKeyFile);

    // `signatureFile` is a minisign signature file, as text or base64.
    Result verify(const QByteArray& data, const QByteArray& signatureFile) const;

    // The trusted comment of a valid signature.
    static std::optional<QString> trustedComment(const QByteArray& signatureFile);

    const QByteArray& keyId() const { return m_keyId; }

private:
    QByteArray m_keyId; // 8 bytes
    QByteArray m_key;   // 32 bytes
};

} // namespace vellumo
