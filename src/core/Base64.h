#pragma once

// Base64 as the project's files and data URLs write it: the standard
// alphabet, padded with "=", no line breaks. Decoding is strict: a text is
// only taken back to bytes when encoding those bytes gives that very text,
// so that a picture held as its bytes writes its data URL again byte for
// byte. Texts written otherwise (blanks, missing padding) are left to the
// lenient readers of the decoders.

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// The length of the text that encodes `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes)
{
    return (bytes + 2) / 3 * 4;
}

// Appends the encoding of `size` bytes at `data` to `out`.
void appendBase64(std::string& out, const char* data, std::size_t size);

// The bytes `text` encodes, when it is exactly the encoding of those bytes
// (only the alphabet, its length a multiple of four, at most two "=" at the
// end, no bits set past the last byte); nothing otherwise.
std::optional<QByteArray> decodeExactBase64(std::string_view text);

} // namespace vellumo
