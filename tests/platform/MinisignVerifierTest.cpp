/*
 * Checks a minisign verifier against signatures the test makes itself with libsodium, and against
 * one made with the release key. TestKey writes a public key file and signature files in the
 * minisign layout. Each case changes one part (data, key id, key, trusted comment or encoding) and
 * checks which Result comes back. The release test passes only if the configured updater public
 * key matches the signature text.
 */
#include "config/ConfigRecord.h"
#include "platform/MinisignVerifier.h"

#include <gtest/gtest.h>

#include <sodium.h>

using namespace vellumo;

namespace {

QByteArray b64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

// A key pair of the test's own, and signatures made with it.
struct TestKey
{
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // Eight bytes, the key id length of the minisign format. Every TestKey keeps this id unless a
    // test overwrites it, so two fresh keys share it.
    QByteArray keyId = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);

    TestKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk, sk);
    }

    QByteArray publicKeyFile() const
    {
        // The key line is the base64 of "Ed", the key id and the raw public key, after an
        // untrusted comment line.
        return "untrusted comment: minisign public key 0807060504030201\n"
            + b64("Ed" + keyId + QByteArray(reinterpret_cast<const char*>(pk), sizeof pk)) + "\n";
    }

    QByteArray sign(const QByteArray& data, const QByteArray& algorithm, const QByteArray& trusted) const
    {
        QByteArray message = data;
        // With "ED" the 64-byte BLAKE2b hash of the data is signed instead of the data itself;
        // with "Ed" the bytes are signed as they are.
        if (algorithm == "ED") {
            message.resize(crypto_generichash_BYTES_MAX);
            crypto_generichash(reinterpret_cast<unsigned char*>(message.data()), crypto_generichash_BYTES_MAX,
                reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), nullptr, 0);
        }
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()), sk);
        // The second signature covers the first signature followed by the trusted comment. Editing
        // the comment therefore breaks it, even while the data still matches.
        const QByteArray global = sig + trusted;
        QByteArray globalSig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(globalSig.data()), nullptr,
            reinterpret_cast<const unsigned char*>(global.constData()), size_t(global.size()), sk);
        return "untrusted comment: test\n" + b64(algorithm + keyId + sig) + "\ntrusted comment: " + trusted + "\n"
            + b64(globalSig) + "\n";
    }
};

} // namespace

TEST(MinisignVerifier, ChecksDataKeyAndTrustedComment)
{
    const TestKey key;
    const auto verifier = MinisignVerifier::fromPublicKey(key.publicKeyFile());
    ASSERT_TRUE(verifier.has_value());
    const QByteArray installer = "installer bytes";
    using R = MinisignVerifier::Result;

    const QByteArray hashed = key.sign(installer, "ED", "timestamp:1\tfile:setup.exe");
    EXPECT_EQ(verifier->verify(installer, hashed), R::Valid);
    EXPECT_EQ(verifier->verify(installer, b64(hashed)), R::Valid); // as a manifest carries it
    EXPECT_EQ(verifier->verify(installer, key.sign(installer, "Ed", "t")), R::Valid);
    EXPECT_EQ(MinisignVerifier::trustedComment(hashed), QString("timestamp:1\tfile:setup.exe"));

    EXPECT_EQ(verifier->verify("installer bytes!", hashed), R::BadSignature);
    QByteArray otherComment = hashed;
    otherComment.replace("file:setup.exe", "file:other.exe");
    EXPECT_EQ(verifier->verify(installer, otherComment), R::BadTrustedComment);

    const TestKey stranger;
    // A different key pair with the same key id gets past the id match and fails only on the
    // signature.
    EXPECT_EQ(verifier->verify(installer, stranger.sign(installer, "ED", "t")), R::BadSignature); // same test key id
    TestKey renamed;
    renamed.keyId = QByteArray(8, 'x');
    // A key id other than the public key's gives OtherKey rather than BadSignature.
    EXPECT_EQ(verifier->verify(installer, renamed.sign(installer, "ED", "t")), R::OtherKey);

    // Empty text, a comment line alone, text that is not base64, and a signature whose base64 text
    // was altered must each fail, whatever Result they give.
    for (const QByteArray& bad : {QByteArray(), QByteArray("untrusted comment: x\n"), QByteArray("not base64 !"),
             QByteArray(hashed).replace("RU", "QU")})
        EXPECT_NE(verifier->verify(installer, bad), R::Valid) << bad.constData();
    // A public key file whose key line is too short to hold algorithm, id and key is refused.
    EXPECT_FALSE(MinisignVerifier::fromPublicKey("untrusted comment: x\nAAAA\n").has_value());
}

TEST(MinisignVerifier, ReleaseKeySignaturesVerify)
{
    // Signed with the release key by the signing tool: the public key of the
    // configuration is the one that matches it.
    const auto verifier = MinisignVerifier::fromPublicKey(ConfigRecord::defaults().updater.pubkey.toLatin1());
    ASSERT_TRUE(verifier.has_value());
    const QByteArray signature = R"(untrusted comment: signature from the Vellumo updater key
RUTt5bktFHgORKkkU17uI1Pz6tV4Q+fFCexpKRCGuNlRUWf0BUAEvNNobUL0Plo3IC1ayjmv9MOd0kNJ77DrJa7HqEFgkP1ZTAI=
trusted comment: timestamp:1797172879	file:release.bin
sgHwlfVwJk9BWd63BOFb6HDKEsXUKnfl3xQHae7iu9+RYDL7R776z59ZvQ5p2E6kZxYz7EbV2YhCeRPk03UiBw==
)";
    // The release signature covers "hello\n", so dropping the newline fails.
    EXPECT_EQ(verifier->verify("hello\n", signature), MinisignVerifier::Result::Valid);
    EXPECT_EQ(verifier->verify("hello", signature), MinisignVerifier::Result::BadSignature);
}
