// Signs a release file with the updater's secret key, in the minisign format.
//
//   build/tools/minisign-sign <secret key file> <file to sign>
//
// Writes <file>.sig (a minisign signature file: the file's BLAKE2b-512 hash
// signed, with a trusted comment naming the file and the time) and prints it
// encoded as base64, the form an update manifest carries.

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// sodium_base64_ENCODED_LEN counts the terminating NUL. Trimming to strlen leaves only the padded
// base64 text.
std::string base64(const unsigned char* data, size_t size)
{
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Reads the whole file as raw bytes. An empty file gives an empty vector, which is still hashed
// and signed.
bool readFile(const std::string& path, std::vector<unsigned char>& out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <secret key file> <file to sign>\n", argv[0]);
        return 2;
    }
    if (sodium_init() < 0)
        return 1;

    // The first line (the untrusted comment) is read and ignored. The second line must hold the
    // base64 key.
    std::ifstream keyFile(argv[1]);
    std::string comment, line;
    if (!std::getline(keyFile, comment) || !std::getline(keyFile, line)) {
        std::fprintf(stderr, "cannot read the secret key\n");
        return 1;
    }
    // Decoded bytes are never more than the base64 text, so line.size() is room enough.
    std::vector<unsigned char> key(line.size());
    size_t keyLen = 0;
    if (sodium_base642bin(key.data(), key.size(), line.c_str(), line.size(), nullptr, &keyLen, nullptr,
            sodium_base64_VARIANT_ORIGINAL) != 0) {
        std::fprintf(stderr, "the secret key is not base64\n");
        return 1;
    }
    // "Ed" || kdf "\0\0" || "B2" || salt(32) || opslimit(8) || memlimit(8) || key id(8) || secret key(64) || checksum(32)
    const size_t expected = 2 + 2 + 2 + 32 + 8 + 8 + 8 + crypto_sign_SECRETKEYBYTES + 32;
    // Besides the total of 158 bytes, only the "Ed" tag and the two zero KDF bytes are checked, so
    // an encrypted key is refused.
    if (keyLen != expected || key[0] != 'E' || key[1] != 'd' || key[2] != 0 || key[3] != 0) {
        std::fprintf(stderr, "not an unencrypted minisign secret key\n");
        return 1;
    }
    // The key id starts at offset 54 (2+2+2+32+8+8), and the 64-byte secret key follows at 62.
    const unsigned char* keyId = key.data() + 54;
    const unsigned char* sk = keyId + 8;

    std::vector<unsigned char> data;
    if (!readFile(argv[2], data)) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    // crypto_generichash_BYTES_MAX is 64 bytes, so this is the BLAKE2b-512 hash, and it is what
    // gets signed instead of the file itself.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, data.data(), data.size(), nullptr, 0);

    // The "ED" tag marks a signature over the prehash. The layout is the tag, the 8-byte key id
    // and the 64-byte signature, 74 bytes in all, with the signature written at offset 10.
    std::vector<unsigned char> sig = {'E', 'D'};
    sig.insert(sig.end(), keyId, keyId + 8);
    sig.resize(sig.size() + crypto_sign_BYTES);
    crypto_sign_detached(sig.data() + 10, nullptr, hash, sizeof hash, sk);

    // Only the text after the last '/' goes into the trusted comment.
    std::string name = argv[2];
    if (const auto slash = name.find_last_of('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    const std::string trusted = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + name;
    // The global signature covers the 64 signature bytes followed by the trusted comment. Changing
    // the comment therefore breaks it.
    std::vector<unsigned char> global(sig.begin() + 10, sig.end());
    global.insert(global.end(), trusted.begin(), trusted.end());
    unsigned char globalSig[crypto_sign_BYTES];
    crypto_sign_detached(globalSig, nullptr, global.data(), global.size(), sk);
    // The decoded key, which sk points into, is wiped only after both signatures are made.
    sodium_memzero(key.data(), key.size());

    const std::string file = "untrusted comment: signature from the Vellumo updater key\n" + base64(sig.data(), sig.size())
        + "\ntrusted comment: " + trusted + "\n" + base64(globalSig, sizeof globalSig) + "\n";
    std::ofstream out(std::string(argv[2]) + ".sig", std::ios::binary | std::ios::trunc);
    out << file;
    if (!out) {
        std::fprintf(stderr, "cannot write the signature\n");
        return 1;
    }
    std::printf("%s\n", base64(reinterpret_cast<const unsigned char*>(file.data()), file.size()).c_str());
    return 0;
}
