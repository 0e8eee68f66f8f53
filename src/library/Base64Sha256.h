#pragma once

// The SHA-256 of the bytes a base64 text stands for, the text fed in pieces
// as it is read: neither the text nor the bytes are ever held. A text is
// accepted exactly when QByteArray::fromBase64Encoding, with
// AbortOnBase64DecodingErrors, would decode it, and digests to the same
// bytes: only the standard alphabet, no blanks, padding ("=" or "==") only
// at the very end of a text whose length is then a multiple of four, and
// trailing bits that make no whole byte dropped.
//
//   Base64Sha256 digest;
//   for (…each piece…)
//       digest.feed(piece);
//   if (const std::optional<QString> hex = digest.finish()) …

#include <QCryptographicHash>
#include <QString>

#include <optional>
#include <string_view>

namespace vellumo {

class Base64Sha256
{
public:
    Base64Sha256();

    void feed(std::string_view piece);
    // The digest in lower-case hexadecimal, or nothing when the text was not
    // base64. Call once, after the last piece.
    std::optional<QString> finish();

private:
    void flush();

    QCryptographicHash m_hash;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    qint64 m_length = 0;  // characters fed
    int m_padding = 0;    // "=" met so far
    bool m_failed = false;
    int m_pending = 0;    // decoded bytes in m_out not yet digested
    char m_out[16 * 1024];
};

} // namespace vellumo
