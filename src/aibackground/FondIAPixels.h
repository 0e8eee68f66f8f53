#pragma once

// The clean-up of a generated background around and inside the photo zones,
// on flat per-pixel arrays: every walk is linear in the number of pixels.
//
// The pixels are 0xAARRGGBB words, not premultiplied (QImage::Format_ARGB32),
// row after row; the hole mask holds one byte per pixel, 1 inside a photo zone.

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace vellumo {

using MasqueTrous = std::vector<std::uint8_t>;

// The flat gray the reference paints the zones with, as an engine gives it
// back: channels within 20 of each other, mean between 70 and 200.
bool estGrisNeutre(std::uint32_t pixel);

inline constexpr int BANDE_BORDS = 24;
inline constexpr int PORTEE_BORDS = 32;

// Gives the gray left within `bande` steps of a hole the colour of the
// nearest non-gray pixel beyond the band (at most `portee` steps away).
void etendreBords(std::uint32_t* pixels, int largeur, int hauteur, const MasqueTrous& trous, int bande = BANDE_BORDS,
    int portee = PORTEE_BORDS);

// Repaints the holes from the pixels around them (a pyramid fill then a few
// relaxation sweeps). Nothing changes when the mask holds no hole or only holes.
void fondreTrous(std::uint32_t* pixels, int largeur, int hauteur, const MasqueTrous& trous);

} // namespace vellumo
