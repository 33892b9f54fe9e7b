// Render routines: a rectangle of palette indices turned into host pixels at
// 8, 16, 24 and 32 bits per pixel, 1x1, lines doubled, pixels and lines
// doubled (with and without double scan) and Scale2x, at even and odd target
// positions. The expected pictures come from a model of each scaling written
// as coordinate mappings (target pixel -> source pixel), not as loops over
// the rectangle, so a fault in the routines' stepping shows.
#include "video/render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/video_output.h"

namespace {

constexpr int SRC_W = 12, SRC_H = 10;
constexpr int TRG_W = 40, TRG_H = 24, TRG_PITCH = TRG_W * 4 + 8;
constexpr uint8_t UNTOUCHED = 0xee;

// Few distinct indices so that equal neighbours (Scale2x's case) are common.
uint8_t source_index(int x, int y)
{
    return static_cast<uint8_t>((x / 3 + y / 2 + (x * y % 3 == 0)) % 5);
}

// Host colours with distinct low bytes, so every depth tells them apart.
uint32_t host_value(int i)
{
    return 0x5a000000u | ((i * 53 + 7) & 0xff) << 16 | ((i * 11 + 3) & 0xff) << 8 |
           ((i * 37 + 5) & 0xff);
}

uint32_t depth_mask(int depth)
{
    return depth == 32 ? 0xffffffffu : (1u << depth) - 1;
}

struct picture {
    int depth;
    video_render_settings settings{};
    uint8_t source[SRC_W * SRC_H];
    std::vector<uint8_t> target = std::vector<uint8_t>(TRG_PITCH * TRG_H, UNTOUCHED);

    explicit picture(int d) : depth(d)
    {
        for (int y = 0; y < SRC_H; y++)
            for (int x = 0; x < SRC_W; x++)
                source[y * SRC_W + x] = source_index(x, y);
        for (int i = 0; i < 256; i++)
            video_render_set_host_color(&settings, i, host_value(i), depth);
    }
    uint32_t host(int x, int y) const
    {
        return settings.colortab[source[y * SRC_W + x]] & depth_mask(depth);
    }
    uint32_t pixel(int x, int y) const
    {
        const uint8_t *p = &target[y * TRG_PITCH + x * (depth / 8)];
        uint32_t v = 0;
        for (int b = 0; b < depth / 8; b++)
            v |= uint32_t(p[b]) << (8 * b);
        return v;
    }
    void render(int w, int h, int sx, int sy, int tx, int ty)
    {
        video_render_dispatch(&settings, source, target.data(), w, h, sx, sy, tx, ty, SRC_W,
                              TRG_PITCH, depth);
    }
    // Nothing outside the rectangle's bytes was written.
    void expect_untouched_outside(int tx, int ty, int w, int h) const
    {
        int bpp = depth / 8;
        for (int y = 0; y < TRG_H; y++)
            for (int b = 0; b < TRG_PITCH; b++) {
                bool inside = y >= ty && y < ty + h && b >= tx * bpp && b < (tx + w) * bpp;
                if (!inside) {
                    ASSERT_EQ(target[y * TRG_PITCH + b], UNTOUCHED)
                        << "byte " << b << " of line " << y;
                }
            }
    }
};

enum scaling { S_1X1, S_1X2, S_2X2, S_SCALE2X };

// The colour that the scaling shows at target (x, y) of a rectangle whose
// first target pixel (tx, ty) lies over source pixel (sx, sy).
uint32_t expected_pixel(const picture &p, scaling s, int doublescan, int x, int y, int sx,
                        int sy, int tx, int ty)
{
    if (s == S_1X1)
        return p.host(sx + x - tx, sy + y - ty);
    // Doubled lines: number n = 2 * source line + (second of the pair).
    int n = 2 * sy + (ty & 1) + (y - ty);
    int line = n / 2;
    bool second = n & 1;
    int m = s == S_1X2 ? 2 * (sx + x - tx) : 2 * sx + (tx & 1) + (x - tx);
    int col = m / 2;
    bool right = m & 1;
    if (s == S_SCALE2X) {
        uint32_t e = p.host(col, line);
        uint32_t b = p.host(col, line - 1), h = p.host(col, line + 1);
        uint32_t d = p.host(col - 1, line), f = p.host(col + 1, line);
        // Scale2x: E0 = D if D == B and B != F and D != H, mirrored per quadrant.
        uint32_t vert = second ? h : b, vert_other = second ? b : h;
        uint32_t hor = right ? f : d, hor_other = right ? d : f;
        return (hor == vert && vert != hor_other && hor != vert_other) ? hor : e;
    }
    if (!second && !doublescan) {
        uint32_t c0 = p.settings.colortab[0] & depth_mask(p.depth);
        if (p.depth == 24)
            return s == S_2X2 ? 0 : (c0 & 0xffff);
        return c0;
    }
    return p.host(col, line);
}

struct render_case {
    const char *name;
    int rendermode;
    int doublescan, scale2x;
    scaling kind;
};
const render_case render_cases[] = {
    {"1x1", VIDEO_RENDER_RGB_1X1, 0, 0, S_1X1},
    {"1x2 with double scan", VIDEO_RENDER_RGB_1X2, 1, 0, S_1X2},
    {"1x2 with dark scan lines", VIDEO_RENDER_RGB_1X2, 0, 0, S_1X2},
    {"2x2 with double scan", VIDEO_RENDER_RGB_2X2, 1, 0, S_2X2},
    {"2x2 with dark scan lines", VIDEO_RENDER_RGB_2X2, 0, 0, S_2X2},
    {"Scale2x", VIDEO_RENDER_RGB_2X2, 0, 1, S_SCALE2X},
    {"Scale2x ignores double scan", VIDEO_RENDER_RGB_2X2, 1, 1, S_SCALE2X},
};

struct placement {
    int tx, ty;
};
const placement placements[] = {{4, 2}, {5, 2}, {4, 3}, {7, 5}};

TEST(RenderRoutines, EveryDepthAndScalingMatchesTheModelAtEvenAndOddPositions)
{
    const int depths[] = {8, 16, 24, 32};
    int scale2x_changes = 0;
    for (const render_case &c : render_cases) {
        for (int depth : depths) {
            for (const placement &pl : placements) {
                SCOPED_TRACE(testing::Message() << c.name << " at " << depth << " bpp, target ("
                                                << pl.tx << "," << pl.ty << ")");
                picture p(depth);
                p.settings.rendermode = c.rendermode;
                p.settings.doublescan = c.doublescan;
                p.settings.scale2x = c.scale2x;
                const int sx = 2, sy = 2;
                // Odd sizes: the doubled routines end on half a source pixel
                // and on the first line of a pair.
                int w = c.kind == S_1X1 || c.kind == S_1X2 ? 7 : 11;
                int h = c.kind == S_1X1 ? 5 : 7;
                p.render(w, h, sx, sy, pl.tx, pl.ty);
                for (int y = pl.ty; y < pl.ty + h; y++)
                    for (int x = pl.tx; x < pl.tx + w; x++) {
                        uint32_t want = expected_pixel(p, c.kind, c.doublescan, x, y, sx, sy,
                                                       pl.tx, pl.ty);
                        ASSERT_EQ(p.pixel(x, y), want) << "target pixel " << x << "," << y;
                        if (c.kind == S_SCALE2X &&
                            want != expected_pixel(p, S_2X2, 1, x, y, sx, sy, pl.tx, pl.ty))
                            scale2x_changes++;
                    }
                p.expect_untouched_outside(pl.tx, pl.ty, w, h);
            }
        }
    }
    EXPECT_GT(scale2x_changes, 0) << "the synthetic picture never exercised Scale2x";
}

// One-bit pictures for Scale2x's shapes: '#' colour 1, '.' colour 0.
void draw_bitmap(picture &p, const char *const *rows, int n)
{
    std::memset(p.source, 0, sizeof p.source);
    for (int y = 0; y < n; y++)
        for (int x = 0; rows[y][x]; x++)
            p.source[(y + 1) * SRC_W + x + 1] = rows[y][x] == '#';
}

std::vector<std::string> read_bitmap(const picture &p, int w, int h)
{
    std::vector<std::string> out;
    for (int y = 0; y < h; y++) {
        std::string row;
        for (int x = 0; x < w; x++)
            row += p.pixel(x, y) == (p.settings.colortab[1] & depth_mask(p.depth)) ? '#' : '.';
        out.push_back(row);
    }
    return out;
}

TEST(RenderRoutines, Scale2xTurnsAStaircaseIntoASmoothDiagonal)
{
    picture p(32);
    p.settings.rendermode = VIDEO_RENDER_RGB_2X2;
    p.settings.scale2x = 1;
    const char *rows[] = {"#...", ".#..", "..#.", "...#"};
    draw_bitmap(p, rows, 4);
    p.render(8, 8, 1, 1, 0, 0);
    std::vector<std::string> want = {"##......", "###.....", ".###....", "..###...",
                                     "...###..", "....###.", ".....###", "......##"};
    EXPECT_EQ(read_bitmap(p, 8, 8), want);
}

TEST(RenderRoutines, Scale2xKeepsAnIsolatedPixelAsABlock)
{
    picture p(16);
    p.settings.rendermode = VIDEO_RENDER_RGB_2X2;
    p.settings.scale2x = 1;
    const char *rows[] = {"...", ".#.", "..."};
    draw_bitmap(p, rows, 3);
    p.render(6, 6, 1, 1, 0, 0);
    std::vector<std::string> want = {"......", "......", "..##..", "..##..", "......", "......"};
    EXPECT_EQ(read_bitmap(p, 6, 6), want);
}

TEST(RenderRoutines, Scale2xKeepsTheEdgesOfBarsStraight)
{
    picture p(24);
    p.settings.rendermode = VIDEO_RENDER_RGB_2X2;
    p.settings.scale2x = 1;
    // The bar stays two pixels wide; only the corners where it meets the
    // line below are rounded.
    const char *rows[] = {".#..", ".#..", ".#..", "####"};
    draw_bitmap(p, rows, 4);
    p.render(8, 6, 1, 1, 0, 0);
    std::vector<std::string> want = {"..##....", "..##....", "..##....",
                                     "..##....", "..##....", ".####..."};
    EXPECT_EQ(read_bitmap(p, 8, 6), want);
}

TEST(RenderRoutines, Scale2xLeavesTheNotchOfABracketOpen)
{
    // The pixel inside '<' has the colour of its left, upper and lower
    // neighbours: Scale2x must not fill it (the rule needs B != H).
    picture p(8);
    p.settings.rendermode = VIDEO_RENDER_RGB_2X2;
    p.settings.scale2x = 1;
    const char *rows[] = {".#..", "#...", ".#.."};
    draw_bitmap(p, rows, 3);
    p.render(8, 6, 1, 1, 0, 0);
    std::vector<std::string> got = read_bitmap(p, 8, 6);
    EXPECT_EQ(got[2].substr(2, 2), "..");
    EXPECT_EQ(got[3].substr(2, 2), "..");
}

TEST(RenderRoutines, Scale2xComparesHostColoursNotPaletteIndices)
{
    picture p(32);
    p.settings.rendermode = VIDEO_RENDER_RGB_2X2;
    p.settings.scale2x = 1;
    const char *rows[] = {"#...", ".#..", "..#.", "...#"};
    draw_bitmap(p, rows, 4);
    // Index 2 shows the same host colour as index 1: the staircase made of
    // alternating indices still smooths.
    video_render_set_host_color(&p.settings, 2, host_value(1), 32);
    p.source[2 * SRC_W + 2] = 2;
    p.source[4 * SRC_W + 4] = 2;
    p.render(8, 8, 1, 1, 0, 0);
    EXPECT_EQ(read_bitmap(p, 8, 8)[1], "###.....");
    EXPECT_EQ(read_bitmap(p, 8, 8)[4], "...###..");
}

TEST(RenderDispatch, NothingIsDrawnForModeZeroOddDepthsOrEmptyRectangles)
{
    struct { const char *name; int mode, depth, w, h; } cases[] = {
        {"render mode 0", VIDEO_RENDER_NULL, 32, 4, 4},
        {"depth 15", VIDEO_RENDER_RGB_1X1, 15, 4, 4},
        {"unknown mode", 9, 32, 4, 4},
        {"width 0", VIDEO_RENDER_RGB_1X1, 32, 0, 4},
        {"negative width", VIDEO_RENDER_RGB_2X2, 32, -3, 4},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        picture p(32);
        p.settings.rendermode = c.mode;
        video_render_dispatch(&p.settings, p.source, p.target.data(), c.w, c.h, 2, 2, 0, 0,
                              SRC_W, TRG_PITCH, c.depth);
        p.expect_untouched_outside(0, 0, 0, 0);
    }
}

TEST(RenderDispatch, HostColoursAreRepeatedForTheTwoPixelStores)
{
    video_render_settings s{};
    video_render_set_host_color(&s, 1, 0x123456ab, 8);
    video_render_set_host_color(&s, 2, 0x1234abcd, 16);
    video_render_set_host_color(&s, 3, 0x12abcdef, 24);
    video_render_set_host_color(&s, 4, 0x89abcdef, 32);
    video_render_set_host_color(&s, 256, 0x1, 32);
    EXPECT_EQ(s.colortab[1], 0xababu);
    EXPECT_EQ(s.colortab[2], 0xabcdabcdu);
    EXPECT_EQ(s.colortab[3], 0xabcdefu);
    EXPECT_EQ(s.colortab[4], 0x89abcdefu);

    s.rendermode = VIDEO_RENDER_RGB_2X2;
    s.doublescan = 1;
    video_render_settings_clear(&s);
    EXPECT_EQ(s.rendermode, VIDEO_RENDER_NULL);
    EXPECT_EQ(s.doublescan, 0);
    for (uint32_t c : s.colortab)
        ASSERT_EQ(c, 0u);
}

} // namespace
