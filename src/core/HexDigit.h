#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vellumo {

// The value of a hexadecimal digit in either case, or -1.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The red, green and blue of a colour written as six hexadecimal digits (any
// case, with or without "#", surrounding blanks ignored); empty otherwise.
constexpr std::optional<std::array<int, 3>> sixHexDigits(std::string_view colour)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!colour.empty() && blank(colour.front()))
        colour.remove_prefix(1);
    while (!colour.empty() && blank(colour.back()))
        colour.remove_suffix(1);
    if (!colour.empty() && colour.front() == '#')
        colour.remove_prefix(1);
    if (colour.size() != 6)
        return std::nullopt;
    std::array<int, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        const int hi = hexDigitValue(colour[2 * i]);
        const int lo = hexDigitValue(colour[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        rgb[i] = hi * 16 + lo;
    }
    return rgb;
}

} // namespace vellumo
