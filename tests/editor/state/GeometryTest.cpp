#include "editor/state/Geometry.h"

#include <gtest/gtest.h>

using namespace vellumo;

TEST(Geometry, ClampPopupKeepsTheMarginInside)
{
    const struct { double x, y, w, h, areaW, areaH; QPointF expected; } cases[] = {
        {-500, 0, 100, 50, 1800, 1200, {-76, 0}},          // 24 px of the box stay inside
        {5000, 5000, 100, 50, 1800, 1200, {1776, 1176}},
        {-3000, 10, 2500, 40, 1800, 1200, {-2476, 10}},    // wider than the canvas: still 24 px
        {300, 400, 100, 50, 1800, 1200, {300, 400}},
        // Areas too small for the margin: the middle of the two limits.
        {7, 7, 10, 10, 20, 20, {5, 5}},
        {99, -99, 10, 10, 30, 40, {10, 14}},               // x in the middle, y clamped
        {80, 80, 2, 2, 30, 30, {14, 14}},
    };
    for (const auto& c : cases) {
        const QPointF p = clampPopup(c.x, c.y, c.w, c.h, c.areaW, c.areaH);
        EXPECT_DOUBLE_EQ(p.x(), c.expected.x()) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(p.y(), c.expected.y()) << c.x << "," << c.y;
    }
}

TEST(Geometry, RotateVectorTurnsClockwiseOnScreen)
{
    const struct { double x, y, degrees; QPointF expected; } cases[] = {
        {10, 0, 90, {0, 10}},
        {10, 0, 180, {-10, 0}},
        {0, 10, 90, {-10, 0}},
        {3, 4, 0, {3, 4}},
        {10, 0, -90, {0, -10}},
        {10, 0, 45, {7.0710678, 7.0710678}},
    };
    for (const auto& c : cases) {
        const QPointF p = rotateVector(c.x, c.y, c.degrees);
        EXPECT_NEAR(p.x(), c.expected.x(), 1e-6) << c.degrees;
        EXPECT_NEAR(p.y(), c.expected.y(), 1e-6) << c.degrees;
    }
}
