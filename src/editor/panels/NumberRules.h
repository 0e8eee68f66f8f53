#pragma once

// What a number field of the panels writes for what was typed. A field's
// stepper limits do not bound a typed value; only the floor does.

#include <QString>

#include <optional>

namespace vellumo {

struct NumberRule
{
    // A smaller typed value is written as this one: sizes never reach 0
    // (a height of 0 would make the resize ratio infinite), widths of
    // borders, blurs and radii never go negative, and the canvas fields keep
    // their enforced minimums.
    std::optional<double> atLeast;
};

// Sizes of elements and font sizes.
inline constexpr NumberRule SIZE_RULE {1.0};
// Border widths, blurs and radii.
inline constexpr NumberRule NON_NEGATIVE_RULE {0.0};
// Positions, rotations, offsets and spacings: any number.
inline constexpr NumberRule ANY_NUMBER_RULE {};

// The number to write, or nothing when the text is empty, not a number or
// not finite. A decimal comma reads as a point.
std::optional<double> numberToWrite(const QString& typed, const NumberRule& rule);

// How a field shows a stored value: rounded, or with up to two decimals.
QString numberText(double value, bool rounded);

} // namespace vellumo
