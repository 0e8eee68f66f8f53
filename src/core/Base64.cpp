/*
 * Encodes bytes as standard padded Base64, and decodes a text only when it is that exact encoding.
 * Encoding writes into a string grown once to its final length. Decoding looks characters up in a
 * reverse table built at compile time from the same alphabet, so both directions agree on every
 * character.
 */
#include "core/Base64.h"

#include <array>
#include <cstdint>

namespace vellumo {

namespace {

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps each of the 256 byte values to its 6-bit digit, or to -1 when it is not in the alphabet
// ('=' included), so one lookup both decodes and rejects.
constexpr std::array<std::int8_t, 256> BASE64_VALUES = [] {
    std::array<std::int8_t, 256> values {};
    values.fill(-1);
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(BASE64_ALPHABET[i])] = std::int8_t(i);
    return values;
}();

} // namespace

void appendBase64(std::string& out, const char* data, std::size_t size)
{
    const std::size_t start = out.size();
    // Grown once to the final size, e.g. 5 bytes take (5+2)/3*4 = 8 characters, so the loops write
    // through a raw pointer.
    out.resize(start + base64Length(size));
    char* o = out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        *o++ = BASE64_ALPHABET[v >> 18];
        *o++ = BASE64_ALPHABET[(v >> 12) & 63];
        *o++ = BASE64_ALPHABET[(v >> 6) & 63];
        *o++ = BASE64_ALPHABET[v & 63];
    }
    // One leftover byte gives two digits and "==", two give three digits and "="; the unused low
    // bits stay zero, which decodeExactBase64 insists on.
    if (const std::size_t left = size - i; left > 0) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (left == 2 ? std::uint32_t(in[i + 1]) << 8 : 0);
        *o++ = BASE64_ALPHABET[v >> 18];
        *o++ = BASE64_ALPHABET[(v >> 12) & 63];
        *o++ = left == 2 ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
        *o++ = '=';
    }
}

std::optional<QByteArray> decodeExactBase64(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=')
        padding = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t whole = text.empty() ? 0 : (padding ? text.size() - 4 : text.size());
    // Every group of four stands for three bytes, minus the padding: "TWE=" gives 4/4*3-1 = 2
    // bytes, and an empty text gives an empty array.
    QByteArray out(qsizetype(text.size() / 4 * 3 - padding), Qt::Uninitialized);
    char* o = out.data();
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < whole; i += 4) {
        const int a = BASE64_VALUES[in[i]], b = BASE64_VALUES[in[i + 1]], c = BASE64_VALUES[in[i + 2]],
                  d = BASE64_VALUES[in[i + 3]];
        // The OR of the four values is negative exactly when one of them is -1.
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        *o++ = char(v >> 16);
        *o++ = char((v >> 8) & 0xff);
        *o++ = char(v & 0xff);
    }
    if (padding) {
        const unsigned char* last = in + whole;
        const int a = BASE64_VALUES[last[0]], b = BASE64_VALUES[last[1]];
        const int c = padding == 1 ? BASE64_VALUES[last[2]] : 0;
        // The bits past the last byte must be zero, as an encoder leaves them.
        if ((a | b | c) < 0 || (padding == 2 ? (b & 15) : (c & 3)) != 0)
            return std::nullopt;
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
        *o++ = char(v >> 16);
        if (padding == 1)
            *o++ = char((v >> 8) & 0xff);
    }
    return out;
}

} // namespace vellumo
