// Generates the updater's signing key pair in the minisign format.
//
//   build/tools/minisign-keygen <folder outside every repository>
//
// Writes <folder>/vellumo-updater.key (secret, mode 0600, never committed) and
// <folder>/vellumo-updater.pub, and prints the public-key file encoded as
// base64: that text is the updater key of the configuration record.
//
// The secret key is stored unencrypted (key-derivation algorithm "\0\0"), so
// the folder's permissions are its only protection: keep it off shared disks.

#include <sodium.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string base64(const unsigned char* data, size_t size)
{
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string keyIdHex(const unsigned char keyId[8])
{
    // minisign prints the key id as a little-endian 64-bit number.
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | keyId[i];
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(v));
    return buf;
}

bool writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f)
        return false;
    f << text;
    f.close();
    return f.good() && ::chmod(path.c_str(), mode) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0)
        return 1;
    const std::string folder = argv[1];
    const std::string secretPath = folder + "/vellumo-updater.key";
    struct stat st {};
    if (::stat(secretPath.c_str(), &st) == 0) {
        std::fprintf(stderr, "%s exists: refusing to replace a signing key\n", secretPath.c_str());
        return 1;
    }

    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char keyId[8];
    crypto_sign_keypair(pk, sk);
    randombytes_buf(keyId, sizeof keyId);

    // Public key: "Ed" || key id || public key.
    std::vector<unsigned char> pub;
    pub.insert(pub.end(), {'E', 'd'});
    pub.insert(pub.end(), keyId, keyId + 8);
    pub.insert(pub.end(), pk, pk + sizeof pk);
    const std::string pubFile = "untrusted comment: minisign public key " + keyIdHex(keyId) + "\n"
        + base64(pub.data(), pub.size()) + "\n";

    // Secret key: "Ed" || kdf "\0\0" || checksum "B2" || salt(32) || opslimit(8)
    // || memlimit(8) || key id || secret key || BLAKE2b-256(sig alg || key id || secret key).
    std::vector<unsigned char> checked;
    checked.insert(checked.end(), {'E', 'd'});
    checked.insert(checked.end(), keyId, keyId + 8);
    checked.insert(checked.end(), sk, sk + sizeof sk);
    unsigned char checksum[32];
    crypto_generichash(checksum, sizeof checksum, checked.data(), checked.size(), nullptr, 0);

    std::vector<unsigned char> sec;
    sec.insert(sec.end(), {'E', 'd', 0, 0, 'B', '2'});
    sec.insert(sec.end(), 32 + 8 + 8, 0);
    sec.insert(sec.end(), keyId, keyId + 8);
    sec.insert(sec.end(), sk, sk + sizeof sk);
    sec.insert(sec.end(), checksum, checksum + sizeof checksum);
    const std::string secFile = "untrusted comment: minisign secret key (unencrypted)\n"
        + base64(sec.data(), sec.size()) + "\n";
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(sec.data(), sec.size());
    sodium_memzero(checked.data(), checked.size());

    if (!writeFile(secretPath, secFile, 0600) || !writeFile(folder + "/vellumo-updater.pub", pubFile, 0644)) {
        std::fprintf(stderr, "cannot write the key files in %s\n", folder.c_str());
        return 1;
    }
    const std::string encoded = base64(reinterpret_cast<const unsigned char*>(pubFile.data()), pubFile.size());
    std::printf("%s\n", encoded.c_str());
    return 0;
}
