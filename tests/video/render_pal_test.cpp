// PAL emulation renderer: the delay line's chroma blending with the line
// above, the horizontal chroma spread over four pixels with crisp or soft
// luminance, the mixed-palette variants, the scan lines at double size and
// the choice between PAL and plain routines.
//
// Expected pixels come from a per-pixel model of the decoder (each target
// pixel worked out from the source pixels around it), not from the
// renderer's line buffers.
#include "video/render_pal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "video/color.h"
#include "video/render.h"
#include "video/video_output.h"
#include "video/video_settings.h"

namespace {

// The target pitch has room for four bytes per pixel and stays the same at lower depths, so a
// 16-bit picture fills just the left half of a row.
constexpr int SRC_W = 32, SRC_H = 12;
constexpr int TRG_W = 48, TRG_H = 20, TRG_PITCH = TRG_W * 4;

// Holds one source picture, its colour settings and a target buffer. The target starts out as 0xee
// bytes, so a test can tell what the renderer left alone. Fill the source and adjust the settings
// before calling render().
struct pal_picture {
    int depth = 32;
    video_render_settings settings{};
    uint8_t source[SRC_W * SRC_H] = {};
    std::vector<uint8_t> target = std::vector<uint8_t>(TRG_PITCH * TRG_H, 0xee);

    pal_picture(int d, int mode) : depth(d)
    {
        settings.rendermode = mode;
        // The low byte of the colour is the index itself, so the 256 colours stay distinct even
        // when a pixel keeps just eight bits.
        for (int i = 0; i < 256; i++)
            video_render_set_host_color(&settings, i, 0x01000000u * (i & 0x7f) + i * 0x010101u,
                                        depth);
    }
    uint8_t &at(int x, int y) { return source[y * SRC_W + x]; }
    int index(int x, int y) const { return source[y * SRC_W + x]; }
    uint32_t pixel(int x, int y) const
    {
        // Joins the pixel byte by byte, lowest first, which also works for three-byte pixels that
        // have no matching integer type. Bits above the depth come back as zero, so expected
        // values must be masked before comparing.
        const uint8_t *p = &target[y * TRG_PITCH + x * (depth / 8)];
        uint32_t v = 0;
        for (int b = 0; b < depth / 8; b++)
            v |= uint32_t(p[b]) << (8 * b);
        return v;
    }
    // Width, height, tx and ty count target pixels, while sx and sy count source pixels. At double
    // size a width of 12 therefore covers about six source columns.
    void render(int w, int h, int sx, int sy, int tx, int ty)
    {
        video_render_dispatch(&settings, source, target.data(), w, h, sx, sy, tx, ty, SRC_W,
                              TRG_PITCH, depth);
    }
};

class PalRenderTest : public ::testing::Test {
protected:
    // The settings must be in place before the tables are computed from them. A test that changes
    // the scan line shade afterwards has to run the gamma update again.
    void SetUp() override
    {
        video_colors = video_color_settings{};
        video_colors.pal_emulation = 1;
        video_colors.gamma = 1000; // linear, so levels can be read back
        // Level l goes unchanged into bits 16, 8 and 0 for red, green and blue. The low byte of a
        // 32-bit pixel is then the blue level, which several tests read directly.
        for (unsigned l = 0; l < 256; l++)
            video_render_set_rgb_levels(l, l << 16, l << 8, l);
        video_render_update_gamma_tables();
        video_color_update_pal_tables(&vicii_color_model_old);
    }
    void TearDown() override { video_colors = video_color_settings{}; }

    // Synthetic colours: index 1..3 with chosen Y, U, V (Y x 256 scale).
    static void set_colour(int i, int32_t y, int32_t u, int32_t v)
    {
        // Overwrites entries that SetUp computed, so it must run after it. The next test's SetUp
        // builds the tables again.
        video_tables.pal_y[i] = y;
        video_tables.pal_u[i] = u;
        video_tables.pal_v[i] = v;
    }
};

// The decoder at source pixel (x, y): luminance crisp or soft over three
// pixels, chroma summed over x-2..x+1 on this line and the line above.
struct levels {
    int r, g, b; // gamma-table indices (level + 256)
};

// Shifts a level by 256 so that negative results can index a table of 768 entries. Levels from
// -256 to 511 survive; -300 becomes 0 and 600 becomes 767.
int clamp_index(int level)
{
    level += 256;
    return level < 0 ? 0 : level > 767 ? 767 : level;
}

// Reads columns x-2 to x+1 and line y-1 without bounds checks, so callers must start at least two
// columns and one line inside the source.
levels decode(const pal_picture &p, int x, int y, bool soft)
{
    const int32_t *Y = video_tables.pal_y, *U = video_tables.pal_u, *V = video_tables.pal_v;
    // The weights 1, 2, 1 add up to four, hence the shift by two. Next to an edge from 0 to 100
    // this gives 25 on the dark side and 75 on the bright side.
    int32_t lum = soft ? (Y[p.index(x - 1, y)] + 2 * Y[p.index(x, y)] + Y[p.index(x + 1, y)]) >> 2
                       : Y[p.index(x, y)];
    int32_t us = 0, vs = 0;
    for (int line = y - 1; line <= y; line++)
        for (int k = x - 2; k <= x + 1; k++) {
            us += U[p.index(k, line)];
            vs += V[p.index(k, line)];
        }
    // Four pixels on two lines make eight samples, so the shift by three yields their mean. Sums
    // can be negative, and a shift rounds those down where a division would round towards zero.
    int32_t u = us >> 3, v = vs >> 3;
    // Green takes away 50/256 of u and 130/256 of v. Luminance is scaled by 256 to match, which is
    // why this shift is 16 and the others 8. With luminance 100, u 64 and v 0 the level is 87.
    return {clamp_index((lum + v) >> 8), clamp_index((256 * lum - 50 * u - 130 * v) >> 16),
            clamp_index((lum + u) >> 8)};
}

// The three channels occupy separate bits, so OR puts the pixel together. The scan tables hold the
// shaded counterparts of the gamma tables.
uint32_t host_of(levels l, bool scan)
{
    const video_render_tables &t = video_tables;
    return scan ? (t.scan_red[l.r] | t.scan_green[l.g] | t.scan_blue[l.b])
                : (t.gamma_red[l.r] | t.gamma_green[l.g] | t.gamma_blue[l.b]);
}

uint32_t expected_yuv_single(const pal_picture &p, bool soft, int x, int y, int sx, int sy,
                             int tx, int ty)
{
    return host_of(decode(p, sx + x - tx, sy + y - ty, soft), false);
}

uint32_t expected_yuv_double(const pal_picture &p, bool soft, int doublescan, int x, int y,
                             int sx, int sy, int tx, int ty)
{
    int n = 2 * sy + (ty & 1) + (y - ty);
    int line = n / 2;
    bool second = n & 1;
    if (second && !doublescan)
        return p.settings.colortab[0];
    // The same counting for columns: with sx 6 and tx 5 the first pixel has m = 13, the right half
    // of column 6, and the next one starts column 7.
    int m = 2 * sx + (tx & 1) + (x - tx);
    int col = m / 2;
    levels l = decode(p, col, line, soft);
    // The right half of a doubled pixel is the mean of two decoded neighbours, taken on the
    // clamped table indices before gamma is applied. Decoding col + 1 reads the source up to col +
    // 2.
    if (m & 1) {
        levels r = decode(p, col + 1, line, soft);
        l = {(l.r + r.r) / 2, (l.g + r.g) / 2, (l.b + r.b) / 2};
    }
    return host_of(l, second);
}

// The remainder keeps colour numbers in 0 to 15, which the mixed palette needs to pack two of them
// into one index below 256. Pixel (4, 3) gets (7 + 5 + 12) % 16 = 8.
void fill_pattern(pal_picture &p)
{
    for (int y = 0; y < SRC_H; y++)
        for (int x = 0; x < SRC_W; x++)
            p.at(x, y) = static_cast<uint8_t>((x / 3 * 7 + y / 2 * 5 + x * y) % 16);
}

TEST_F(PalRenderTest, YuvFilterMatchesTheDecoderModelAtEachSizeAndPosition)
{
    // Even and odd starts are both covered because at double size they decide which half of a
    // source pixel comes first. Width and height are in target pixels.
    struct { const char *name; int mode, pal_mode, doublescan, depth, w, h, tx, ty; } cases[] = {
        {"crisp 1x1 at 32 bpp", VIDEO_RENDER_PAL_1X1, 1, 0, 32, 9, 5, 3, 2},
        {"soft 1x1 at 16 bpp", VIDEO_RENDER_PAL_1X1, 2, 0, 16, 9, 5, 4, 1},
        {"crisp 2x2 with scan lines", VIDEO_RENDER_PAL_2X2, 1, 1, 32, 13, 7, 4, 2},
        {"soft 2x2 odd start with scan lines", VIDEO_RENDER_PAL_2X2, 2, 1, 32, 12, 7, 5, 3},
        {"soft 2x2 without double scan", VIDEO_RENDER_PAL_2X2, 2, 0, 16, 11, 6, 4, 3},
        {"crisp 2x2 odd start at 16 bpp", VIDEO_RENDER_PAL_2X2, 1, 1, 16, 11, 6, 3, 2},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        video_colors.pal_mode = c.pal_mode;
        pal_picture p(c.depth, c.mode);
        p.settings.doublescan = c.doublescan;
        fill_pattern(p);
        const int sx = 6, sy = 3;
        p.render(c.w, c.h, sx, sy, c.tx, c.ty);
        // The table entries carry 24 bits of colour, so at 16 bpp the comparison covers the green
        // and blue bytes.
        uint32_t mask = c.depth == 16 ? 0xffff : 0xffffffff;
        bool soft = c.pal_mode == 2;
        for (int y = c.ty; y < c.ty + c.h; y++)
            for (int x = c.tx; x < c.tx + c.w; x++) {
                uint32_t want = c.mode == VIDEO_RENDER_PAL_1X1
                                    ? expected_yuv_single(p, soft, x, y, sx, sy, c.tx, c.ty)
                                    : expected_yuv_double(p, soft, c.doublescan, x, y, sx, sy,
                                                          c.tx, c.ty);
                ASSERT_EQ(p.pixel(x, y), want & mask) << "target pixel " << x << "," << y;
            }
        // The first and last byte around the rectangle stay untouched.
        int bpp = c.depth / 8;
        // The starting column is at least 3 in these cases, so the byte before it still belongs to
        // the same row.
        EXPECT_EQ(p.target[c.ty * TRG_PITCH + c.tx * bpp - 1], 0xee);
        EXPECT_EQ(p.target[c.ty * TRG_PITCH + (c.tx + c.w) * bpp], 0xee);
    }
}

TEST_F(PalRenderTest, VerticalBoundarySpreadsChromaOverFourPixelsAndLuminanceAsTheModeSays)
{
    // Grey 0 left, grey 100 right: luminance only. Colour 3 right: same
    // luminance as colour 2, but chroma that raises the blue level by 64.
    set_colour(1, 0, 0, 0);
    set_colour(2, 100 * 256, 0, 0);
    set_colour(3, 100 * 256, 64 * 256, 0);
    struct { const char *name; int pal_mode, left, right; int want_blue[8]; } cases[] = {
        // Crisp luminance: the edge between pixel 3 and 4 stays sharp.
        {"crisp luminance", 1, 1, 2, {0, 0, 0, 0, 100, 100, 100, 100}},
        // Soft luminance: one pixel each side of the edge is blurred.
        {"soft luminance", 2, 1, 2, {0, 0, 0, 25, 75, 100, 100, 100}},
        // Chroma (U summed over x-2..x+1) rises over four pixels, the first
        // being the one just left of the edge: +16, +32, +48, +64.
        {"chroma spread", 1, 2, 3, {100, 100, 100, 116, 132, 148, 164, 164}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        video_colors.pal_mode = c.pal_mode;
        pal_picture p(32, VIDEO_RENDER_PAL_1X1);
        for (int y = 0; y < SRC_H; y++)
            for (int x = 0; x < SRC_W; x++)
                p.at(x, y) = x < 10 ? c.left : c.right;
        // Starting at source column 6 puts the edge at column 10 on target pixel 4. In the chroma
        // case pixel 3 sums columns 7 to 10, where one column in four has U = 64, which adds 16.
        p.render(8, 1, 6, 4, 0, 0);
        for (int x = 0; x < 8; x++)
            EXPECT_EQ(p.pixel(x, 0) & 0xff, uint32_t(c.want_blue[x])) << "pixel " << x;
    }
}

TEST_F(PalRenderTest, HorizontalBoundaryMixesChromaOnTheFirstLineBelowInEveryVariant)
{
    set_colour(1, 100 * 256, 0, 0);
    set_colour(2, 100 * 256, 64 * 256, 0);
    const uint32_t blue_level_of_mix = 132; // 100 + (0 + 64) / 2
    for (int pal_mode : {0, 1, 2}) {
        SCOPED_TRACE(pal_mode);
        video_colors.pal_mode = pal_mode;
        pal_picture p(32, VIDEO_RENDER_PAL_1X1);
        // The mixed-palette variant: host colour of (above x 16 + here).
        for (int i = 0; i < 256; i++)
            p.settings.colortab[i] = (i >> 4) == (i & 15) ? 0x1000u * (i & 15) : 0xabcd00u + i;
        for (int y = 0; y < SRC_H; y++)
            for (int x = 0; x < SRC_W; x++)
                p.at(x, y) = y < 5 ? 1 : 2;
        p.render(6, 3, 8, 4, 0, 0); // source lines 4 (colour 1), 5 (first of 2), 6
        if (pal_mode == 0) {
            EXPECT_EQ(p.pixel(2, 0), 0x1000u);
            EXPECT_EQ(p.pixel(2, 1), 0xabcd00u + 0x12);
            EXPECT_EQ(p.pixel(2, 2), 0x2000u);
        } else {
            EXPECT_EQ(p.pixel(2, 0) & 0xff, 100u);
            EXPECT_EQ(p.pixel(2, 1) & 0xff, blue_level_of_mix);
            EXPECT_EQ(p.pixel(2, 2) & 0xff, 164u);
        }
    }
}

TEST_F(PalRenderTest, ScanLinesAtDoubleSizeCarryTheShadeOfTheLineAbove)
{
    set_colour(1, 200 * 256, 0, 0);
    // The shade counts in thousandths: 500 turns level 200 into 100, and 1000 leaves it unchanged.
    struct { int shade; uint32_t scan_level; } cases[] = {{500, 100}, {1000, 200}, {250, 50}};
    for (auto &c : cases) {
        for (int pal_mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "shade " << c.shade << " mode " << pal_mode);
            video_colors.pal_scanline_shade = c.shade;
            video_colors.pal_mode = pal_mode;
            // SetUp filled the tables before this shade was set, so they are computed again for
            // each case.
            video_render_update_gamma_tables();
            pal_picture p(32, VIDEO_RENDER_PAL_2X2);
            p.settings.doublescan = 1;
            std::memset(p.source, 1, sizeof p.source);
            p.render(6, 4, 8, 4, 0, 0);
            // The target starts at row 0, so odd rows are the scan lines. Without chroma the three
            // channels are equal, and one multiplication gives the whole expected pixel.
            for (int y = 0; y < 4; y++)
                EXPECT_EQ(p.pixel(3, y), (y & 1 ? c.scan_level : 200u) * 0x010101u) << y;
        }
    }
}

TEST_F(PalRenderTest, NoShadeTurnsDoubleScanOffForPalAndPlainRoutines)
{
    video_colors.pal_scanline_shade = 0;
    for (int pal_on : {1, 0}) {
        SCOPED_TRACE(pal_on);
        video_colors.pal_emulation = pal_on;
        pal_picture p(32, VIDEO_RENDER_PAL_2X2);
        p.settings.doublescan = 1;
        // A distinctive colour 0 marks the rows left dark, even though the settings ask for double
        // scan.
        p.settings.colortab[0] = 0x123456;
        std::memset(p.source, 5, sizeof p.source);
        p.render(4, 4, 8, 4, 0, 0);
        // Plain 2x2 leaves the first of each pair dark, the PAL one the second.
        int dark = pal_on ? 1 : 0;
        EXPECT_EQ(p.pixel(1, dark), 0x123456u);
        EXPECT_EQ(p.pixel(1, dark + 2), 0x123456u);
        EXPECT_NE(p.pixel(1, 1 - dark), 0x123456u);
    }
}

// The mixed palette: colour number (one line up, one pixel left) x 16 + here.
TEST_F(PalRenderTest, MixedPaletteVariantsTakeTheDiagonalNeighbourAsTheLineAbove)
{
    for (int depth : {8, 16, 24, 32}) {
        for (int mode : {VIDEO_RENDER_PAL_1X1, VIDEO_RENDER_PAL_2X2}) {
            SCOPED_TRACE(testing::Message() << depth << " bpp, mode " << mode);
            video_colors.pal_mode = 0;
            pal_picture p(depth, mode);
            p.settings.doublescan = 1;
            fill_pattern(p);
            const int sx = 5, sy = 3, tx = 3, ty = 1, w = 7, h = 5;
            p.render(w, h, sx, sy, tx, ty);
            // Shifting a 32-bit value by 32 is undefined, so full depth gets its own mask.
            uint32_t mask = depth == 32 ? 0xffffffffu : (1u << depth) - 1;
            for (int y = ty; y < ty + h; y++)
                for (int x = tx; x < tx + w; x++) {
                    int col, line;
                    if (mode == VIDEO_RENDER_PAL_1X1) {
                        col = sx + x - tx;
                        line = sy + y - ty;
                    } else {
                        // With sx 5 and tx 3 the first target pixel falls in column 5 and the next
                        // in column 6, so the first source column contributes a single pixel.
                        col = (2 * sx + (tx & 1) + x - tx) / 2;
                        line = (2 * sy + (ty & 1) + y - ty) / 2;
                    }
                    // Both rows of a doubled line expect the same entry, as no scan line shade
                    // enters this palette lookup.
                    int number = p.index(col - 1, line - 1) * 16 + p.index(col, line);
                    ASSERT_EQ(p.pixel(x, y), p.settings.colortab[number] & mask)
                        << "target pixel " << x << "," << y;
                }
        }
    }
}

TEST_F(PalRenderTest, YuvModesActAsThePaletteModeAtEightAndTwentyFourBits)
{
    for (int depth : {8, 24}) {
        SCOPED_TRACE(depth);
        video_colors.pal_mode = 0;
        pal_picture a(depth, VIDEO_RENDER_PAL_1X1);
        fill_pattern(a);
        a.render(8, 4, 6, 3, 1, 1);
        for (int pal_mode : {1, 2}) {
            video_colors.pal_mode = pal_mode;
            pal_picture b(depth, VIDEO_RENDER_PAL_1X1);
            fill_pattern(b);
            b.render(8, 4, 6, 3, 1, 1);
            // Comparing whole buffers also catches a mode that writes outside the rectangle.
            EXPECT_EQ(a.target, b.target) << "PALMode " << pal_mode;
        }
    }
}

TEST_F(PalRenderTest, WithoutPalOrWithAnExternalPaletteThePlainRoutinesDraw)
{
    struct { const char *name; int pal, external, mode, scale2x; } cases[] = {
        {"PAL off, single size", 0, 0, VIDEO_RENDER_PAL_1X1, 0},
        {"external palette, single size", 1, 1, VIDEO_RENDER_PAL_1X1, 0},
        {"PAL off, double size", 0, 0, VIDEO_RENDER_PAL_2X2, 0},
        {"external palette, double size with Scale2x", 1, 1, VIDEO_RENDER_PAL_2X2, 1},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        video_colors.pal_emulation = c.pal;
        video_colors.external_palette = c.external;
        pal_picture p(32, c.mode);
        p.settings.scale2x = c.scale2x;
        p.settings.doublescan = 1;
        fill_pattern(p);
        p.render(9, 5, 6, 3, 2, 1);

        // Draws the same pattern through the matching RGB mode under the same colour settings, so
        // the render mode is the sole difference between the two pictures.
        pal_picture plain(32, c.mode == VIDEO_RENDER_PAL_1X1 ? VIDEO_RENDER_RGB_1X1
                                                             : VIDEO_RENDER_RGB_2X2);
        plain.settings.scale2x = c.scale2x;
        plain.settings.doublescan = 1;
        fill_pattern(plain);
        plain.render(9, 5, 6, 3, 2, 1);
        EXPECT_EQ(p.target, plain.target);
    }
}

TEST_F(PalRenderTest, ARectangleWiderThanTheLineBuffersIsCutToThem)
{
    // 1019 source pixels fit the 1024 positions with the filter's margin.
    const unsigned src_w = 1040, trg_w = 1030;
    std::vector<uint8_t> source(src_w * 3, 1);
    std::vector<uint32_t> target(trg_w, 0xeeeeeeee);
    video_colors.pal_mode = 1;
    video_render_settings s{};
    s.rendermode = VIDEO_RENDER_PAL_1X1;
    // Calls the PAL dispatcher directly because the fixture's picture is too narrow. Starting at
    // column 2 leaves room for the filter's reach to the left.
    video_render_pal_dispatch(&s, source.data(), reinterpret_cast<uint8_t *>(target.data()),
                              trg_w, 1, 2, 1, 0, 0, src_w, trg_w * 4, 32);
    // The gamma tables here leave the top byte zero, so a drawn pixel cannot equal the fill value.
    // The two checks pin the last pixel drawn and the first one cut off.
    EXPECT_NE(target[RENDER_PAL_MAX_SOURCE_WIDTH - 1], 0xeeeeeeeeu);
    EXPECT_EQ(target[RENDER_PAL_MAX_SOURCE_WIDTH], 0xeeeeeeeeu);
}

} // namespace
