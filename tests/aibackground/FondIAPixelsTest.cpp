#include "AiBackgroundTestSupport.h"
#include "aibackground/FondIAAtelier.h"
#include "aibackground/FondIAPixels.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

constexpr std::uint32_t GRAY = 0xFF808080u;
constexpr std::uint32_t RED = 0xFFC81E28u;
constexpr std::uint32_t BLUE = 0xFF1E28C8u;
constexpr std::uint32_t GREEN = 0xFF1EC828u;
constexpr int N = 20;

std::uint32_t rgb(int r, int g, int b)
{
    return 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

struct Fixture
{
    std::vector<std::uint32_t> px = std::vector<std::uint32_t>(N * N, GRAY);
    MasqueTrous trous = MasqueTrous(N * N, 0);

    std::uint32_t& at(int x, int y) { return px[size_t(y) * N + x]; }
    void hole(int x, int y) { trous[size_t(y) * N + x] = 1; }
    void holeColumns(int from, int to)
    {
        for (int y = 0; y < N; ++y)
            for (int x = from; x <= to; ++x)
                hole(x, y);
    }
};

TEST(FondIAPixels, NeutralGrayLimits)
{
    struct Case
    {
        std::uint32_t pixel;
        bool gray;
    };
    const Case cases[] = {
        {rgb(100, 120, 110), true},  // spread 20
        {rgb(100, 121, 110), false}, // spread 21
        {rgb(70, 70, 70), true},     // mean 70
        {rgb(69, 70, 70), false},    // mean just under 70
        {rgb(200, 200, 200), true},  // mean 200
        {rgb(201, 200, 200), false}, // mean just over 200
        {rgb(255, 255, 255), false},
        {rgb(0, 0, 0), false},
        {RED, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(estGrisNeutre(c.pixel), c.gray) << std::hex << c.pixel;
}

TEST(FondIAPixels, BandAndReachLimitWhatTheBordersTake)
{
    // Holes in columns 0-1, gray in 2-6, red beyond: with a band of 3 the
    // band is columns 2-4, the sources start at column 7 beyond gray 5-6
    // which are neither band nor source; with column 5 red they can reach.
    Fixture f;
    f.holeColumns(0, 1);
    for (int y = 0; y < N; ++y)
        for (int x = 5; x < N; ++x)
            f.at(x, y) = RED;
    f.at(3, 5) = BLUE; // a coloured pixel in the band keeps its colour
    etendreBords(f.px.data(), N, N, f.trous, 3, 2);
    EXPECT_EQ(f.at(4, 0), RED);  // 1 step from the source
    EXPECT_EQ(f.at(3, 0), RED);  // 2 steps: the reach
    EXPECT_EQ(f.at(2, 0), GRAY); // 3 steps: beyond the reach
    EXPECT_EQ(f.at(3, 5), BLUE);
    EXPECT_EQ(f.at(1, 0), GRAY); // holes are left alone
    EXPECT_EQ(f.at(10, 10), RED);

    Fixture wide;
    wide.holeColumns(0, 1);
    for (int y = 0; y < N; ++y)
        for (int x = 10; x < N; ++x)
            wide.at(x, y) = RED;
    etendreBords(wide.px.data(), N, N, wide.trous, 3, 32);
    // Gray beyond the band is no source and carries nothing.
    EXPECT_EQ(wide.at(4, 0), GRAY);
    EXPECT_EQ(wide.at(7, 0), GRAY);
}

TEST(FondIAPixels, FirstSourceInPixelOrderWinsATie)
{
    Fixture f;
    f.hole(10, 10);
    f.at(9, 8) = BLUE;
    f.at(11, 8) = GREEN;
    etendreBords(f.px.data(), N, N, f.trous, 1, 1);
    EXPECT_EQ(f.at(10, 9), BLUE); // both are one step away
    EXPECT_EQ(f.at(9, 9), BLUE);
    EXPECT_EQ(f.at(11, 9), GREEN);
    EXPECT_EQ(f.at(10, 11), GRAY); // three steps round the ring: beyond the reach
}

TEST(FondIAPixels, SmoothingFillsHolesFromTheirSurroundings)
{
    {
        SCOPED_TRACE("holes on the edge of a plain image");
        Fixture f;
        std::fill(f.px.begin(), f.px.end(), RED);
        f.holeColumns(0, 2);
        f.hole(19, 19);
        for (int y = 0; y < N; ++y)
            f.at(0, y) = f.at(1, y) = f.at(2, y) = GRAY;
        f.at(19, 19) = GRAY;
        fondreTrous(f.px.data(), N, N, f.trous);
        EXPECT_EQ(f.at(0, 0), RED);
        EXPECT_EQ(f.at(2, 19), RED);
        EXPECT_EQ(f.at(19, 19), RED);
    }
    {
        SCOPED_TRACE("between two colours");
        Fixture f;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                f.at(x, y) = x < 10 ? rgb(0, 0, 200) : rgb(200, 0, 0);
        f.holeColumns(8, 11);
        fondreTrous(f.px.data(), N, N, f.trous);
        const int left = qRed(f.at(8, 10));
        const int right = qRed(f.at(11, 10));
        EXPECT_LT(left, right);
        EXPECT_GT(left, 0);
        EXPECT_LT(right, 200);
        EXPECT_EQ(qAlpha(f.at(9, 10)), 255);
    }
}

TEST(FondIAPixels, NoHoleOrOnlyHolesLeaveTheImageAsItWas)
{
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "only holes" : "no hole");
        Fixture f;
        for (int i = 0; i < N * N; ++i)
            f.px[i] = i % 3 ? GRAY : rgb(i % 256, 40, 90);
        if (all)
            std::fill(f.trous.begin(), f.trous.end(), 1);
        const auto before = f.px;
        etendreBords(f.px.data(), N, N, f.trous);
        fondreTrous(f.px.data(), N, N, f.trous);
        EXPECT_EQ(f.px, before);
    }
}

TEST(FondIAAtelier, ReferenceAndCrop)
{
    // A 4 x 2 render whose left half is a transparent window, in a box
    // padded by 3 on the left.
    QImage render(4, 2, QImage::Format_ARGB32);
    render.fill(Qt::white);
    render.setPixel(0, 0, 0x00000000u);
    render.setPixel(1, 1, 0x7F000000u);
    render.setPixel(2, 1, 0x80FFFFFFu);
    Cadrage k{QStringLiteral("16:9"), 10, 2, 3, 0, 4, 2};
    const ReferenceEtTrous ref = FondIAAtelier::composerReference(render, k);
    EXPECT_EQ(*ref.trous, (MasqueTrous{1, 0, 0, 0, 0, 1, 0, 0}));
    const QImage box = test::decodedDataUrl(ref.reference);
    ASSERT_EQ(box.size(), QSize(10, 2));
    EXPECT_EQ(box.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(box.pixelColor(3, 0), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(box.pixelColor(4, 0), QColor(Qt::white));

    struct Case
    {
        Cadrage cadrage;
        QSize image;
        QRect expected;
    };
    const Case cases[] = {
        {{QStringLiteral("2:3"), 1200, 1800, 0, 0, 1200, 1800}, {1365, 2048}, {0, 0, 1365, 2048}},
        {{QStringLiteral("9:16"), 1013, 1800, 206, 0, 600, 1800}, {1152, 2048}, {234, 0, 682, 2048}},
        {{QStringLiteral("21:9"), 3000, 1286, 0, 143, 3000, 1000}, {2048, 878}, {0, 98, 2048, 683}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FondIAAtelier::zoneUtileDansImage(c.cadrage, c.image), c.expected);
}

} // namespace
} // namespace vellumo
