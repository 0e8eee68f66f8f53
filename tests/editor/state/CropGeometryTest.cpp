#include "editor/state/CropGeometry.h"
#include "editor/state/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vellumo;

namespace {

void expectRect(const QRectF& got, const QRectF& expected, const std::string& what)
{
    EXPECT_NEAR(got.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), expected.height(), 1e-9) << what;
}

// A 4000 x 3000 photo shown in a 1000 x 1000 box.
constexpr double SW = 4000, SH = 3000, BW = 1000, BH = 1000;
const QRectF COVER(0.125, 0, 0.75, 1);

// The shown part of the source, in source pixels: its aspect must be the box's.
double shownAspect(const QRectF& crop, double sw, double sh)
{
    return (crop.width() * sw) / (crop.height() * sh);
}

} // namespace

TEST(CropGeometry, CoverCropCentresTheBoxAspect)
{
    const struct { double bw, bh, sw, sh; QRectF expected; } cases[] = {
        {BW, BH, SW, SH, COVER},
        {100, 100, 200, 100, {0.25, 0, 0.5, 1}},
        {100, 100, 100, 200, {0, 0.25, 1, 0.5}},
        {300, 200, 600, 400, {0, 0, 1, 1}},
        {0, 100, 200, 100, {0, 0, 1, 1}},   // no box: the whole image
        {100, 100, 200, 0, {0, 0, 1, 1}},
    };
    for (const auto& c : cases)
        expectRect(coverCrop(c.bw, c.bh, c.sw, c.sh), c.expected, std::to_string(c.bw) + "x" + std::to_string(c.bh));
}

TEST(CropGeometry, PanFollowsTheDragWithinTheImage)
{
    const struct { double dx, dy; double x, y; } cases[] = {
        {100, 0, 0.05, 0},      // the image follows the pointer: the window moves back
        {-100, 0, 0.2, 0},
        {1000, 0, 0, 0},        // stops at the left of the image
        {-1000, 0, 0.25, 0},    // and at its right
        {0, 300, 0.125, 0},     // full height: nothing to pan vertically
    };
    for (const auto& c : cases)
        expectRect(panCrop(COVER, c.dx, c.dy, BW, BH), QRectF(c.x, c.y, 0.75, 1), "dx " + std::to_string(c.dx));

    const QRectF zoomed(0.4, 0.4, 0.2, 0.2);
    expectRect(panCrop(zoomed, 0, 500, 1000, 1000), QRectF(0.4, 0.3, 0.2, 0.2), "zoomed, dy 500");
    expectRect(panCrop(zoomed, 0, -5000, 1000, 1000), QRectF(0.4, 0.8, 0.2, 0.2), "zoomed, dy -5000");
}

TEST(CropGeometry, ZoomKeepsTheBoxAspectBetweenItsLimits)
{
    // One step in from the cover crop: 95 % of it about the centre, still at the box's aspect.
    const QRectF in = zoomCrop(COVER, 0.95, BW, BH, SW, SH);
    expectRect(in, QRectF(0.5 - 0.35625, 0.5 - 0.475, 0.7125, 0.95), "one step in");
    EXPECT_NEAR(shownAspect(in, SW, SH), BW / BH, 1e-9);

    QRectF crop = COVER;
    for (int i = 0; i < 10; ++i)
        crop = zoomCrop(crop, 0.95, BW, BH, SW, SH);
    EXPECT_NEAR(crop.width(), 0.75 * std::pow(0.95, 10), 1e-9);
    EXPECT_NEAR(crop.center().x(), 0.5, 1e-9);
    EXPECT_NEAR(crop.center().y(), 0.5, 1e-9);

    // Zooming out stops at the cover crop.
    for (int i = 0; i < 40; ++i)
        crop = zoomCrop(crop, 1.05, BW, BH, SW, SH);
    expectRect(crop, COVER, "zoomed out");

    // Zooming in stops at the smallest crop; neither side below 0.05.
    const struct { double bw, bh, sw, sh, width, height; } limits[] = {
        {BW, BH, SW, SH, 0.05, 0.05 * 4 / 3},
        {1000, 250, 1000, 1000, 0.2, 0.05},    // a wide band: the height is the limit
        {500, 1000, 4000, 3000, 0.05, 0.05 * 8 / 3},
    };
    for (const auto& l : limits) {
        QRectF c = coverCrop(l.bw, l.bh, l.sw, l.sh);
        for (int i = 0; i < 200; ++i)
            c = zoomCrop(c, 0.95, l.bw, l.bh, l.sw, l.sh);
        EXPECT_NEAR(c.width(), l.width, 1e-9) << l.bw << "x" << l.bh;
        EXPECT_NEAR(c.height(), l.height, 1e-9) << l.bw << "x" << l.bh;
    }

    // A crop panned to a corner stays inside the image as it grows.
    const QRectF corner = zoomCrop(QRectF(0.7, 0, 0.3, 0.4), 1.05 * 1.05 * 1.05, BW, BH, SW, SH);
    EXPECT_NEAR(corner.right(), 1, 1e-9);
    EXPECT_NEAR(corner.top(), 0, 1e-9);
}

TEST(CropGeometry, RefitKeepsTheImageScaleWhenTheBoxChanges)
{
    const struct { const char* what; QRectF crop; double nbw, nbh; std::optional<bool> lock; QRectF expected; } cases[] = {
        {"within 0.1 %", COVER, 1000.5, 1000, std::nullopt, COVER},
        {"stretched image", COVER, 500, 1000, false, COVER},
        {"narrower", COVER, 500, 1000, true, {0.3125, 0, 0.375, 1}},
        {"lock absent counts as on", COVER, 500, 1000, std::nullopt, {0.3125, 0, 0.375, 1}},
        {"wider than the image allows: the cover crop", COVER, 2000, 1000, true, {0, 1.0 / 6, 1, 2.0 / 3}},
        {"too thin: grown to the minimum", {0.475, 0.45, 0.05, 0.1}, 100, 1000, true, {0.475, 0, 0.05, 1}},
    };
    for (const auto& c : cases) {
        const QRectF got = refitCrop(c.crop, BW, BH, c.nbw, c.nbh, SW, SH, c.lock);
        expectRect(got, c.expected, c.what);
    }
    expectRect(refitCrop(COVER, 100, 100, 100.05, 100, SW, SH, true), COVER, "100 x 100 to 100.05 x 100");
}

TEST(CropGeometry, DraggingAnEdgeTrimsThatSide)
{
    const QRectF box(0, 0, 1000, 1000);
    const struct { const char* edge; double dx, dy; QRectF box; QRectF crop; } cases[] = {
        {"w", 200, 0, {200, 0, 800, 1000}, {0.275, 0, 0.6, 1}},     // a fifth of the crop from the left
        {"w", -50, 0, box, COVER},                                  // never outward
        {"e", -300, 0, {0, 0, 700, 1000}, {0.125, 0, 0.525, 1}},
        {"e", 300, 0, box, COVER},
        {"n", 0, 5000, {0, 990, 1000, 10}, {0.125, 0.99, 0.75, 0.01}},   // 10 px remain
        {"s", 0, -100, {0, 0, 1000, 900}, {0.125, 0, 0.75, 0.9}},
        {"s", 500, -100, {0, 0, 1000, 900}, {0.125, 0, 0.75, 0.9}},     // only its own axis counts
    };
    for (const auto& c : cases) {
        const CroppedBox got = dragCropEdge(*cropEdgeFromString(c.edge), c.dx, c.dy, box, 0, COVER);
        expectRect(got.box, c.box, std::string(c.edge) + " box");
        expectRect(got.crop, c.crop, std::string(c.edge) + " crop");
    }

    // The 200 px wide box of the example: 30 px trimmed on the right.
    const CroppedBox east = dragCropEdge(CropEdge::East, -30, 0, QRectF(50, 60, 200, 100), 0, QRectF(0.1, 0, 0.8, 1));
    expectRect(east.box, QRectF(50, 60, 170, 100), "e -30");
    expectRect(east.crop, QRectF(0.1, 0, 0.68, 1), "e -30 crop");
    EXPECT_FALSE(cropEdgeFromString("x"));
}

TEST(CropGeometry, TheOppositeSideStaysPutOnARotatedImage)
{
    // Midpoint of an edge of a rotated box, on the canvas.
    auto edgeMidpoint = [](const QRectF& b, double rotation, double ux, double uy) {
        const QPointF offset = rotateVector(ux * b.width() / 2, uy * b.height() / 2, rotation);
        return b.center() + offset;
    };
    const QRectF box(100, 200, 600, 400);
    const QRectF crop(0.1, 0.2, 0.6, 0.5);
    const struct { CropEdge edge; double dx, dy; double ux, uy; } edges[] = {
        {CropEdge::West, 120, 0, 1, 0},     // the east side stays
        {CropEdge::East, -120, 0, -1, 0},
        {CropEdge::North, 0, 80, 0, 1},
        {CropEdge::South, 0, -80, 0, -1},
    };
    for (double rotation : {0.0, 30.0, 90.0, 200.0, -45.0}) {
        for (const auto& e : edges) {
            const CroppedBox got = dragCropEdge(e.edge, e.dx, e.dy, box, rotation, crop);
            const QPointF before = edgeMidpoint(box, rotation, e.ux, e.uy);
            const QPointF after = edgeMidpoint(got.box, rotation, e.ux, e.uy);
            EXPECT_NEAR(after.x(), before.x(), 1e-9) << rotation;
            EXPECT_NEAR(after.y(), before.y(), 1e-9) << rotation;
        }
    }
}

TEST(CropGeometry, FractionsAndNearlyFullBounds)
{
    expectRect(toFractionRect(QRectF(100, 50, 200, 150), 400, 300), QRectF(0.25, 1.0 / 6, 0.5, 0.5), "fractions");
    const struct { QRectF bounds; double tolerance; bool full; } cases[] = {
        {{0, 0, 1000, 500}, 0.02, true},
        {{10, 5, 980, 490}, 0.02, true},     // 2 % missing on each side: still full
        {{11, 0, 979, 500}, 0.02, false},
        {{0, 0, 1000, 489}, 0.02, false},
        {{0, 0, 900, 500}, 0.1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNearlyFullBounds(c.bounds, 1000, 500, c.tolerance), c.full) << c.bounds.width() << "x" << c.bounds.height();
}
