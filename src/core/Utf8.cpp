/*
 * Validates and encodes UTF-8 one character at a time, following the standard's table of
 * well-formed byte sequences.
 */
#include "core/Utf8.h"

namespace vellumo {

std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end, std::size_t& consumed)
{
    const unsigned char c = p[0];
    consumed = 1;
    if (c < 0x80)
        return 1;
    std::size_t need = 0;
    // Range for the second byte. E0 and F0 raise the lower bound to refuse overlong forms, ED
    // lowers the upper bound to refuse surrogates, and F4 lowers it to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        need = 1;
    } else if (c == 0xE0) {
        need = 2; lo = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        need = 2;
    } else if (c == 0xED) {
        need = 2; hi = 0x9F;
    } else if (c == 0xF0) {
        need = 3; lo = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
        need = 3;
    } else if (c == 0xF4) {
        need = 3; hi = 0x8F;
    } else {
        // C0, C1, F5 to FF and stray continuation bytes start no sequence, so consumed stays 1.
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        // Running into the end leaves consumed at the bytes matched so far.
        if (p + k >= end)
            return 0;
        const unsigned char b = p[k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0;
        // E2 82 41 fails at the third byte with consumed 2, so one replacement covers E2 82.
        consumed = k + 1;
    }
    return need + 1;
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace vellumo
