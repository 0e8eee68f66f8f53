#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vellumo {

// Length of the valid UTF-8 sequence starting at p (p < end), or 0 when the
// bytes there do not start one; `consumed` then receives the length of the
// maximal invalid subpart, which a decoder replaces by one U+FFFD.
std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end, std::size_t& consumed);

// Appends the code point `cp` encoded in UTF-8.
void appendUtf8(std::string& out, std::uint32_t cp);

inline constexpr const char* UTF8_REPLACEMENT = "\xEF\xBF\xBD";

} // namespace vellumo
