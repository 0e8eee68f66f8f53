// The signature check of a downloaded installer: 100 MB checked against the
// updater key off the interface thread, as an update does before writing it.
// Target: under 1 s.

#include "platform/UpdaterService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtConcurrent>

#include <sodium.h>

#include <cstdio>

namespace {

// Hashes the whole input with BLAKE2b at libsodium's largest digest size and signs that digest
// detached with Ed25519. A second signature then covers the first signature followed by the
// trusted comment. The text file holds the "ED" tag, the key id and the signature in base64, plus
// both comment lines. The whole text is base64-encoded once more, just as the public key built in
// main is.
QByteArray signPrehashed(const QByteArray& data, const QByteArray& keyId, const unsigned char* secretKey)
{
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.constData()),
        size_t(data.size()), nullptr, 0);
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, hash, sizeof hash, secretKey);
    // The trusted comment sits under the second signature, so changing this text without
    // re-signing breaks it.
    const QByteArray trusted = "timestamp:0\tfile:Vellumo_setup.exe";
    QByteArray global(crypto_sign_BYTES, '\0');
    const QByteArray signedGlobal = signature + trusted;
    crypto_sign_detached(reinterpret_cast<unsigned char*>(global.data()), nullptr,
        reinterpret_cast<const unsigned char*>(signedGlobal.constData()), size_t(signedGlobal.size()), secretKey);
    const QByteArray file = "untrusted comment: bench\n" + ("ED" + keyId + signature).toBase64() + "\ntrusted comment: "
        + trusted + "\n" + global.toBase64() + "\n";
    return file.toBase64();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // libsodium must be initialised before any other call; a negative result means it cannot be
    // used.
    if (sodium_init() < 0)
        return 1;
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // A new key pair is made on every run, so the benchmark needs no key file.
    crypto_sign_keypair(pk, sk);
    const QByteArray keyId("\x11\x22\x33\x44\x55\x66\x77\x88", 8);
    const QByteArray publicKey = ("untrusted comment: minisign public key\n"
        + ("Ed" + keyId + QByteArray(reinterpret_cast<const char*>(pk), sizeof pk)).toBase64() + "\n")
                                     .toBase64();

    // This is 100 MiB of zeros with one byte set every 4096 bytes to the block index, which wraps
    // through char, so the data is not uniform.
    QByteArray installer(100 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < installer.size(); i += 4096)
        installer[i] = char(i / 4096);
    // Signing happens once, outside the timed runs, so only verification is measured.
    const QByteArray signature = signPrehashed(installer, keyId, sk);

    // The best of three runs is kept, with 1e9 as the starting value.
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        // The lambda captures the installer, signature and key by reference, and waitForFinished
        // keeps them alive until the task ends.
        QFuture<bool> checked = QtConcurrent::run([&] {
            try {
                // verifySignature reports a refusal by throwing, and any exception becomes false.
                vellumo::UpdaterService::verifySignature(installer, signature, publicKey);
                return true;
            } catch (...) {
                return false;
            }
        });
        checked.waitForFinished();
        // The measured time includes handing the task to the pool and waiting for it, not just the
        // check itself.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // A refused signature exits with status 1, so a failure is never printed as a timing.
        if (!checked.result()) {
            std::printf("signature refused\n");
            return 1;
        }
        best = std::min(best, seconds);
    }
    std::printf("signature check of a 100 MB installer (worker thread): %.3f s (target < 1 s) %s\n", best,
        best < 1.0 ? "OK" : "SLOW");
    return 0;
}
