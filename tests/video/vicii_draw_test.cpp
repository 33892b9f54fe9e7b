// The VIC-II's line drawers. Every video mode and the idle state are drawn
// from small synthetic screens and checked pixel by pixel and in the
// foreground mask, through all three ways the raster draws a line (whole,
// from the line cache, as background and foreground passes); then the
// x-scroll gap and cut of a mid-line $D016 store and a late bad line's
// matrix offset; then a seeded differential run over random line states,
// which also checks that the line cache redraws exactly what a change
// touched. The callbacks are called directly on a line buffer of the
// test's own, so the raster renderer is not involved.
#include "video/vicii_types.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int EXTRA_LEFT = VICII_EXTRA_LEFT_BORDER;
constexpr int SCREEN_WIDTH = 384;
constexpr int EXTRA_RIGHT = 16;
constexpr int BORDER = 32;
constexpr int COLUMNS = 40;
constexpr int MASK_COLUMN_0 = 5;
constexpr uint8_t POISON = 0xee;

// Line colours of the synthetic screens: $D021-$D024.
constexpr int BG = 6, EXT1 = 2, EXT2 = 5, EXT3 = 7;

enum draw_way { WHOLE_LINE, FROM_CACHE, IN_PASSES };
const char *const way_names[] = {"whole line", "from the cache", "in passes"};
constexpr draw_way all_ways[] = {WHOLE_LINE, FROM_CACHE, IN_PASSES};

bool is_ecm(int mode)
{
    return mode >= VICII_MODE_ECM_TEXT && mode <= VICII_MODE_ECM_MC_BITMAP;
}

bool is_text(int mode)
{
    return mode == 0 || mode == 1 || mode == 4 || mode == 5;
}

// The chip keeps the idle fill at $D021 in modes 0, 1, 3 and 4 and at
// black in the others (the idle colour is black there).
int idle_fill_for(int video_mode, int bg)
{
    return (video_mode <= 1 || video_mode == 3 || video_mode == 4) ? bg : 0;
}

vicii_state saved_vicii;

class vicii_draw : public ::testing::Test {
protected:
    uint8_t line[EXTRA_LEFT + SCREEN_WIDTH + EXTRA_RIGHT];
    raster_geometry geometry{};
    uint8_t chargen[2048];
    uint8_t chargen_copy[2048];
    uint8_t bitmap[8192];
    raster_line_cache_entry entry{};
    uint8_t entry_mask[RASTER_MASK_SIZE];

    void SetUp() override
    {
        saved_vicii = vicii;
        reset_line();
    }

    void TearDown() override { vicii = saved_vicii; }

    // A blank synthetic line: zero screen, charset and bitmap, the line
    // colours above, row 3.
    void reset_line()
    {
        raster_state &r = vicii.raster;
        r.modes = nullptr;
        vicii_draw_init();
        geometry.screen_width = SCREEN_WIDTH;
        geometry.gfx_width = VICII_GFX_WIDTH;
        geometry.text_width = COLUMNS;
        geometry.gfx_position_x = BORDER;
        geometry.extra_offscreen_border_left = EXTRA_LEFT;
        geometry.extra_offscreen_border_right = EXTRA_RIGHT;
        r.geometry = &geometry;
        r.draw_ptr = line + EXTRA_LEFT;
        r.foreground_mask = r.foreground_mask_storage + RASTER_MASK_PAD;
        vicii.timing.border_width = BORDER;
        std::memset(chargen, 0, sizeof chargen);
        std::memset(bitmap, 0, sizeof bitmap);
        vicii.chargen_ptr = chargen;
        vicii.bitmap_low_ptr = bitmap;
        vicii.bitmap_high_ptr = bitmap + 4096;
        std::memset(vicii.matrix_line, 0, sizeof vicii.matrix_line);
        std::memset(vicii.color_line, 0, sizeof vicii.color_line);
        vicii.matrix_offset = 0;
        vicii.vc_base = 0;
        vicii.idle_byte = 0;
        vicii.ext_color[0] = EXT1;
        vicii.ext_color[1] = EXT2;
        vicii.ext_color[2] = EXT3;
        r.row_counter = 3;
        r.xscroll = 0;
        r.background_color = BG;
        r.video_mode = 0;
        r.idle_fill_color = BG;
        r.scroll_fill_color = 0x0b;
        r.scroll_cut_bits = 0;
        r.scroll_fill_pixels = 0;
        entry.foreground_mask = entry_mask;
        poison();
    }

    static const raster_modes_entry &mode(int m) { return *vicii_draw_mode_entry(m); }

    uint8_t *origin() { return line + EXTRA_LEFT + BORDER + vicii.raster.xscroll; }
    uint8_t *line_mask() { return vicii.raster.foreground_mask + MASK_COLUMN_0; }

    void poison()
    {
        std::memset(line, POISON, sizeof line);
        std::memset(vicii.raster.foreground_mask_storage, POISON,
                    sizeof vicii.raster.foreground_mask_storage);
        std::memset(entry_mask, POISON, sizeof entry_mask);
    }

    // The chip's bitmap address for column k (bit 12 picks the half; the ECM
    // bitmap modes index with 0x9FF).
    uint8_t &bitmap_at(int k, bool ecm)
    {
        unsigned a = (vicii.raster.row_counter + (vicii.vc_base + k) * 8) & 0x1fff;
        return bitmap[(a & 0x1000) + (a & (ecm ? 0x9ff : 0xfff))];
    }

    uint8_t &char_at(unsigned code, bool ecm)
    {
        return vicii.chargen_ptr[(code & (ecm ? 0x3f : 0xff)) * 8 + vicii.raster.row_counter];
    }

    // Draws the line over a poisoned buffer; returns the mask it produced.
    const uint8_t *draw(int m, draw_way way)
    {
        poison();
        switch (way) {
        case WHOLE_LINE:
            mode(m).draw_line();
            return line_mask();
        case FROM_CACHE: {
            int first = COLUMNS, last = 0;
            EXPECT_EQ(mode(m).fill_cache(&entry, &first, &last, 1), 1);
            EXPECT_EQ(first, 0);
            EXPECT_EQ(last, COLUMNS - 1);
            mode(m).draw_cached(&entry, first, last);
            return entry_mask + MASK_COLUMN_0;
        }
        case IN_PASSES:
            mode(m).draw_background(0, SCREEN_WIDTH - 1);
            mode(m).draw_foreground(0, COLUMNS - 1);
            return line_mask();
        }
        return nullptr;
    }

    // The graphics area's 320 pixels and 40 mask bytes.
    std::vector<uint8_t> picture(const uint8_t *mask)
    {
        std::vector<uint8_t> p(VICII_GFX_WIDTH + COLUMNS);
        std::copy(origin(), origin() + VICII_GFX_WIDTH, p.begin());
        std::copy(mask, mask + COLUMNS, p.begin() + VICII_GFX_WIDTH);
        return p;
    }
};

std::string hex_pixels(const uint8_t *p)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 8; i++)
        s += p[i] < 16 ? digits[p[i]] : '?';
    return s;
}

// ---- every mode on a uniform line ------------------------------------------------

struct mode_case {
    const char *name;
    int mode;          // 0-7, or 8 the idle mode
    int video_mode;    // the chip's mode behind the idle state
    int vc_base;
    uint8_t matrix, color, data;  // data: character row, bitmap byte or idle byte
    const char *pixels;           // a column's 8 colours, leftmost first
    uint8_t mask;
};

const mode_case mode_cases[] = {
    {"text: set bits in the colour-RAM colour on $D021", 0, 0, 0, 0x01, 0x0e, 0xa5, "e6e66e6e",
     0xa5},
    {"multicolour text, colour bit 3 clear: hires in colour and 7", 1, 1, 0, 0x01, 0x05, 0xa5,
     "56566565", 0xa5},
    {"multicolour text, nibble 9: pair 11 in colour 1", 1, 1, 0, 0x01, 0x09, 0x1b, "66225511",
     0x0f},
    {"hires bitmap: high nibble on low nibble", 2, 2, 0, 0x3c, 0x0e, 0xf0, "3333cccc", 0xf0},
    {"hires bitmap from the high half at address bit 12", 2, 2, 0x200, 0x3c, 0x0e, 0xf0,
     "3333cccc", 0xf0},
    {"multicolour bitmap: 00 $D021, 01 high, 10 low nibble, 11 colour", 3, 3, 0, 0x3c, 0x09,
     0x1b, "6633cc99", 0x0f},
    {"extended background: $C1 is character 1 on $D024", 4, 4, 0, 0xc1, 0x0e, 0x81, "e777777e",
     0x81},
    {"extended background: $41 on $D022", 4, 4, 0, 0x41, 0x0e, 0x81, "e222222e", 0x81},
    {"extended background: $01 on $D021", 4, 4, 0, 0x01, 0x0e, 0x81, "e666666e", 0x81},
    {"ECM multicolour text: black over a multicolour foreground", 5, 5, 0, 0x41, 0x09, 0x1b,
     "00000000", 0x0f},
    {"ECM multicolour text: black over a hires foreground", 5, 5, 0, 0x41, 0x01, 0x1b,
     "00000000", 0x1b},
    {"ECM bitmap: black, foreground through 0x9FF addressing", 6, 6, 0x40, 0x3c, 0x0e, 0xf0,
     "00000000", 0xf0},
    {"ECM bitmap: foreground from the high half at address bit 12", 6, 6, 0x200, 0x3c, 0x0e,
     0x0f, "00000000", 0x0f},
    {"ECM multicolour bitmap: black, pairs 10 and 11 are foreground", 7, 7, 0x40, 0x3c, 0x09,
     0x1b, "00000000", 0x0f},
    {"idle in text mode: idle byte in black on the idle fill", 8, 0, 0, 0, 0, 0xa5, "06066060",
     0xa5},
    {"idle in ECM text mode: idle byte in black on the idle fill", 8, 4, 0, 0, 0, 0xa5,
     "06066060", 0xa5},
    {"idle in multicolour bitmap mode, $55: black, no foreground", 8, 3, 0, 0, 0, 0x55,
     "00000000", 0x00},
    {"idle in multicolour bitmap mode, $00: $D021", 8, 3, 0, 0, 0, 0x00, "66666666", 0x00},
    {"idle in multicolour bitmap mode, $C0: pair 11 black", 8, 3, 0, 0, 0, 0xc0, "00666666",
     0xc0},
    {"idle in hires bitmap mode: black, idle byte foreground", 8, 2, 0, 0, 0, 0xa5, "00000000",
     0xa5},
    {"idle in ECM multicolour bitmap mode: black, idle byte foreground", 8, 7, 0, 0, 0, 0xa5,
     "00000000", 0xa5},
};

TEST_F(vicii_draw, every_mode_draws_its_pixels_and_foreground_whichever_way_the_line_is_drawn)
{
    for (const mode_case &c : mode_cases) {
        reset_line();
        raster_state &r = vicii.raster;
        r.xscroll = 3;
        r.video_mode = static_cast<unsigned>(c.video_mode);
        r.idle_fill_color = idle_fill_for(c.video_mode, BG);
        vicii.vc_base = c.vc_base;
        std::memset(vicii.matrix_line, c.matrix, COLUMNS);
        std::memset(vicii.color_line, c.color, COLUMNS);
        if (c.mode == VICII_MODE_IDLE)
            vicii.idle_byte = c.data;
        else if (is_text(c.mode))
            char_at(c.matrix, is_ecm(c.mode)) = c.data;
        else
            for (int k = 0; k < COLUMNS; k++)
                bitmap_at(k, is_ecm(c.mode)) = c.data;

        for (draw_way way : all_ways) {
            SCOPED_TRACE(std::string(c.name) + ", " + way_names[way]);
            const uint8_t *mask = draw(c.mode, way);
            for (int k = 0; k < COLUMNS; k++) {
                ASSERT_EQ(hex_pixels(origin() + 8 * k), c.pixels) << "column " << k;
                ASSERT_EQ(mask[k], c.mask) << "column " << k;
            }
        }
    }
}

// ---- the background pass -----------------------------------------------------------

struct background_case {
    int mode;
    int inside;   // colour of the 320 graphics pixels
    int outside;  // colour left and right of them
};

const background_case background_cases[] = {
    {0, BG, 0x0b}, {1, BG, 0x0b}, {2, BG, 0x0b}, {3, BG, 0x0b}, {4, BG, 0x0b},
    {5, 0, 0x0b},  {6, 0, 0x0b},  {7, 0, 0x0b},
    {8, 0x0d, 0x0d},  // idle: the idle fill everywhere
};

TEST_F(vicii_draw, background_pass_fills_the_graphics_area_and_the_scroll_gap_outside_it)
{
    for (const background_case &c : background_cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        poison();
        vicii.raster.xscroll = 5;
        vicii.raster.idle_fill_color = 0x0d;
        mode(c.mode).draw_background(0, SCREEN_WIDTH - 1);
        const int o = BORDER + 5;
        for (int x : {0, o - 1, SCREEN_WIDTH - 1, o + VICII_GFX_WIDTH})
            EXPECT_EQ(line[EXTRA_LEFT + x], c.outside) << "x " << x;
        for (int x : {o, o + VICII_GFX_WIDTH - 1})
            EXPECT_EQ(line[EXTRA_LEFT + x], c.inside) << "x " << x;
        EXPECT_EQ(line[EXTRA_LEFT - 1], POISON) << "left of the line";
        EXPECT_EQ(line[EXTRA_LEFT + SCREEN_WIDTH], POISON) << "right of the line";
    }
}

// A $D016 store that raises the x-scroll leaves a gap of the difference in
// pixels, 8 pixels after the background range that starts at the store.
struct gap_case {
    const char *name;
    int mode;
    uint8_t matrix;
    int color;
};

const gap_case gap_cases[] = {
    {"text: the background colour", 0, 0x3c, BG},
    {"multicolour bitmap: the background colour", 3, 0x3c, BG},
    {"hires bitmap: the matrix byte's low nibble", 2, 0x3c, 0x0c},
    {"extended background: the colour of a byte above 63", 4, 0xc1, EXT3},
    {"extended background: $D021 for a byte up to 63", 4, 0x01, BG},
    {"ECM multicolour text: black", 5, 0xc1, 0},
};

TEST_F(vicii_draw, scroll_gap_takes_the_colour_of_the_column_it_opens_in)
{
    for (const gap_case &c : gap_cases) {
        SCOPED_TRACE(c.name);
        poison();
        raster_state &r = vicii.raster;
        std::memset(vicii.matrix_line, c.matrix, COLUMNS);
        r.scroll_fill_pixels = 3;
        const int first = BORDER + 32;  // column 4
        mode(c.mode).draw_background(first, SCREEN_WIDTH - 1);
        const uint8_t *p = line + EXTRA_LEFT;
        const int fill = c.mode >= 5 ? 0 : BG;
        EXPECT_EQ(p[first], fill);
        EXPECT_EQ(p[first + 7], fill);
        for (int x = first + 8; x < first + 11; x++)
            EXPECT_EQ(p[x], c.color) << "x " << x;
        EXPECT_EQ(p[first + 11], fill);
        EXPECT_EQ(p[first - 1], POISON) << "before the range";
        EXPECT_EQ(r.scroll_fill_pixels, 0);
    }
}

TEST_F(vicii_draw, scroll_gap_waits_for_a_range_inside_the_graphics_area)
{
    raster_state &r = vicii.raster;
    std::memset(vicii.matrix_line, 0x3c, COLUMNS);
    r.scroll_fill_pixels = 3;
    mode(VICII_MODE_BITMAP).draw_background(0, BORDER + 15);
    EXPECT_EQ(line[EXTRA_LEFT + 8], 0x0b);
    EXPECT_EQ(line[EXTRA_LEFT + BORDER + 8], BG);
    EXPECT_EQ(r.scroll_fill_pixels, 3);

    // A gap near the right end stops at the end of the line.
    r.scroll_fill_pixels = 100;
    mode(VICII_MODE_BITMAP).draw_background(BORDER + VICII_GFX_WIDTH - 1, SCREEN_WIDTH - 1);
    EXPECT_EQ(line[EXTRA_LEFT + SCREEN_WIDTH - 1], 0x0c);
    EXPECT_EQ(line[EXTRA_LEFT + SCREEN_WIDTH], POISON);
    EXPECT_EQ(r.scroll_fill_pixels, 0);
}

// ---- the x-scroll cut --------------------------------------------------------------

// A store that lowers the x-scroll cuts the rightmost pixels of the columns
// the foreground pass draws before the new scroll applies: their data bits
// count as 0 (a multicolour column shows its first pixel's old colour there)
// and they are not foreground. The bitmap and ECM-invalid modes do not cut.
struct cut_case {
    const char *name;
    int mode;
    int video_mode;
    int cut;
    bool cuts;
    bool multicolor;
};

const cut_case cut_cases[] = {
    {"text", 0, 0, 2, true, false},
    {"text, 7 pixels", 0, 0, 7, true, false},
    {"multicolour text, hires column", 1, 1, 2, true, false},
    {"multicolour text, multicolour column", 1, 1, 2, true, true},
    {"multicolour bitmap", 3, 3, 2, true, true},
    {"extended background text", 4, 4, 2, true, false},
    {"idle in text mode", 8, 0, 2, true, false},
    {"idle in multicolour bitmap mode", 8, 3, 2, true, true},
    {"hires bitmap", 2, 2, 2, false, false},
    {"ECM multicolour text", 5, 5, 2, false, false},
    {"ECM bitmap", 6, 6, 2, false, false},
    {"ECM multicolour bitmap", 7, 7, 2, false, false},
};

TEST_F(vicii_draw, scroll_cut_clears_the_right_pixels_of_a_column_in_the_cutting_modes)
{
    for (const cut_case &c : cut_cases) {
        SCOPED_TRACE(c.name);
        reset_line();
        raster_state &r = vicii.raster;
        r.video_mode = static_cast<unsigned>(c.video_mode);
        r.idle_fill_color = idle_fill_for(c.video_mode, BG);
        std::memset(vicii.matrix_line, 0x3c, COLUMNS);
        std::memset(vicii.color_line, c.multicolor ? 0x0a : 0x02, COLUMNS);
        std::memset(chargen, 0xff, sizeof chargen);
        std::memset(bitmap, 0xff, sizeof bitmap);
        vicii.idle_byte = 0xff;

        mode(c.mode).draw_background(0, SCREEN_WIDTH - 1);
        for (int k = 0; k < COLUMNS; k++)
            origin()[8 * k] = 0x0d;  // each column's first pixel, as the cut may show it
        std::vector<uint8_t> under(line, line + sizeof line);

        mode(c.mode).draw_foreground(0, COLUMNS - 1);
        std::vector<uint8_t> uncut = picture(line_mask());

        std::memcpy(line, under.data(), sizeof line);
        r.scroll_cut_bits = c.cut;
        mode(c.mode).draw_foreground(0, COLUMNS - 1);
        std::vector<uint8_t> cut = picture(line_mask());

        const uint8_t *before = under.data() + (origin() - line);
        const uint8_t keep = static_cast<uint8_t>(0xff << c.cut);
        for (int k = 0; k < COLUMNS; k++) {
            for (int i = 0; i < 8; i++) {
                const int x = 8 * k + i;
                uint8_t want = uncut[x];
                if (c.cuts && i >= 8 - c.cut)
                    want = c.multicolor ? before[8 * k] : before[x];
                ASSERT_EQ(cut[x], want) << "column " << k << " pixel " << i;
            }
            ASSERT_EQ(cut[VICII_GFX_WIDTH + k], c.cuts ? (uncut[VICII_GFX_WIDTH + k] & keep)
                                                       : uncut[VICII_GFX_WIDTH + k]);
        }
    }
}

// ---- a late bad line's matrix offset ------------------------------------------------

TEST_F(vicii_draw, late_bad_line_shifts_the_foreground_pass_by_the_matrix_offset)
{
    for (int j = 0; j < COLUMNS; j++) {
        vicii.matrix_line[j] = static_cast<uint8_t>(j + 1);
        vicii.color_line[j] = static_cast<uint8_t>(j % 15 + 1);
        char_at(j + 1, false) = static_cast<uint8_t>(0x80 | (j + 1));
    }
    vicii.matrix_offset = 3;
    mode(VICII_MODE_TEXT).draw_background(0, SCREEN_WIDTH - 1);
    mode(VICII_MODE_TEXT).draw_foreground(0, COLUMNS - 1);
    for (int k = 0; k < COLUMNS; k++) {
        // Columns left of the offset read the fetch's first column.
        const int j = k < 3 ? 0 : k - 3;
        EXPECT_EQ(line_mask()[k], 0x80 | (j + 1)) << "column " << k;
        EXPECT_EQ(origin()[8 * k], j % 15 + 1) << "column " << k;
    }

    // The whole line reads the matrix at the column itself.
    mode(VICII_MODE_TEXT).draw_line();
    EXPECT_EQ(line_mask()[0], 0x81);
    EXPECT_EQ(line_mask()[39], 0x80 | 40);
}

// ---- random lines: the three ways agree, the cache redraws what changed ---------

class random_line {
public:
    explicit random_line(uint32_t seed) : rng(seed) {}

    unsigned next(unsigned n) { return static_cast<unsigned>(rng() % n); }

    void fill(uint8_t *chargen, uint8_t *bitmap, int mode)
    {
        raster_state &r = vicii.raster;
        for (int k = 0; k < COLUMNS; k++) {
            vicii.matrix_line[k] = static_cast<uint8_t>(next(256));
            vicii.color_line[k] = static_cast<uint8_t>(next(256));  // only the nibble counts
        }
        for (int i = 0; i < 2048; i++)
            chargen[i] = static_cast<uint8_t>(next(256));
        for (int i = 0; i < 8192; i++)
            bitmap[i] = static_cast<uint8_t>(next(256));
        r.row_counter = next(8);
        vicii.vc_base = static_cast<int>(next(1024));
        r.background_color = static_cast<int>(next(16));
        for (int &e : vicii.ext_color)
            e = static_cast<int>(next(16));
        r.xscroll = static_cast<int>(next(8));
        vicii.idle_byte = static_cast<int>(next(256));
        r.video_mode = mode == VICII_MODE_IDLE ? next(8) : static_cast<unsigned>(mode);
        r.idle_fill_color = idle_fill_for(static_cast<int>(r.video_mode), r.background_color);
        r.scroll_fill_color = static_cast<int>(next(16));
    }

private:
    std::mt19937 rng;
};

TEST_F(vicii_draw, whole_line_cache_and_passes_draw_the_same_random_lines)
{
    random_line rnd(0x6569);
    for (int round = 0; round < 60; round++)
        for (int m = 0; m < VICII_MODE_COUNT; m++) {
            SCOPED_TRACE("round " + std::to_string(round) + ", mode " + std::to_string(m));
            rnd.fill(chargen, bitmap, m);
            std::vector<uint8_t> pictures[3];
            for (draw_way way : all_ways) {
                const uint8_t *mask = draw(m, way);
                pictures[way] = picture(mask);
                // Nothing of the mask outside columns 0-39 is touched (sprites
                // read the bytes around them).
                EXPECT_EQ(mask[-1], POISON) << way_names[way];
                EXPECT_EQ(mask[COLUMNS], POISON) << way_names[way];
                if (way != IN_PASSES) {
                    // The raster fills the gap and the borders around them.
                    EXPECT_EQ(origin()[-1], POISON) << way_names[way];
                    EXPECT_EQ(origin()[VICII_GFX_WIDTH], POISON) << way_names[way];
                }
            }
            ASSERT_EQ(pictures[FROM_CACHE], pictures[WHOLE_LINE]);
            ASSERT_EQ(pictures[IN_PASSES], pictures[WHOLE_LINE]);
        }
}

enum change_kind {
    CHANGE_MATRIX, CHANGE_COLOR, CHANGE_BITMAP, CHANGE_CHAR_DATA, CHANGE_BACKGROUND,
    CHANGE_EXT_COLOR, CHANGE_IDLE_BYTE, CHANGE_CHARSET, CHANGE_IDLE_VIDEO_MODE, CHANGE_KINDS
};

TEST_F(vicii_draw, line_cache_redraws_only_the_columns_a_change_touches)
{
    random_line rnd(0xd016);
    std::memset(chargen_copy, 0, sizeof chargen_copy);
    for (int round = 0; round < 40; round++)
        for (int m = 0; m < VICII_MODE_COUNT; m++)
            for (int kind = 0; kind < CHANGE_KINDS; kind++) {
                if (kind == CHANGE_IDLE_VIDEO_MODE && m != VICII_MODE_IDLE)
                    continue;
                SCOPED_TRACE("round " + std::to_string(round) + ", mode " + std::to_string(m) +
                             ", change " + std::to_string(kind));
                vicii.chargen_ptr = chargen;
                rnd.fill(chargen, bitmap, m);
                draw(m, FROM_CACHE);

                int first = COLUMNS, last = 0;
                ASSERT_EQ(mode(m).fill_cache(&entry, &first, &last, 0), 0) << "nothing changed";
                ASSERT_EQ(first, COLUMNS);
                ASSERT_EQ(last, 0);

                raster_state &r = vicii.raster;
                const int k = static_cast<int>(rnd.next(COLUMNS));
                const bool column_change = kind <= CHANGE_BITMAP;
                switch (kind) {
                case CHANGE_MATRIX:
                    vicii.matrix_line[k] ^= static_cast<uint8_t>(1 + rnd.next(255));
                    break;
                case CHANGE_COLOR:
                    vicii.color_line[k] ^= static_cast<uint8_t>(1 + rnd.next(15));
                    break;
                case CHANGE_BITMAP:
                    bitmap_at(k, is_ecm(m)) ^= static_cast<uint8_t>(1 + rnd.next(255));
                    break;
                case CHANGE_CHAR_DATA:
                    char_at(vicii.matrix_line[k], is_ecm(m)) ^= static_cast<uint8_t>(1 + rnd.next(255));
                    break;
                case CHANGE_BACKGROUND:
                    r.background_color = (r.background_color + 1) & 0x0f;
                    r.idle_fill_color = idle_fill_for(static_cast<int>(r.video_mode), r.background_color);
                    break;
                case CHANGE_EXT_COLOR:
                    vicii.ext_color[rnd.next(3)] ^= static_cast<int>(1 + rnd.next(15));
                    break;
                case CHANGE_IDLE_BYTE:
                    vicii.idle_byte ^= static_cast<int>(1 + rnd.next(255));
                    break;
                case CHANGE_CHARSET:
                    // The same characters at another address: a new character
                    // pointer redraws the line even so.
                    std::memcpy(chargen_copy, chargen, sizeof chargen);
                    vicii.chargen_ptr = chargen_copy;
                    break;
                case CHANGE_IDLE_VIDEO_MODE:
                    // The mode behind the idle state (the idle drawer's only
                    // mode input); the chip moves the idle fill with it.
                    r.video_mode = (r.video_mode + 1 + rnd.next(7)) & 7;
                    r.idle_fill_color = idle_fill_for(static_cast<int>(r.video_mode), r.background_color);
                    break;
                }

                const int changed = mode(m).fill_cache(&entry, &first, &last, 0);
                if (changed) {
                    mode(m).draw_cached(&entry, first, last);
                    if (m == VICII_MODE_IDLE) {
                        EXPECT_EQ(first, 0);
                        EXPECT_EQ(last, COLUMNS - 1);
                    } else if (column_change) {
                        EXPECT_EQ(first, k);
                        EXPECT_EQ(last, k);
                    }
                }
                if (kind == CHANGE_CHARSET && is_text(m)) {
                    EXPECT_EQ(changed, 1);
                    EXPECT_EQ(first, 0);
                    EXPECT_EQ(last, COLUMNS - 1);
                }
                const std::vector<uint8_t> redrawn = picture(entry_mask + MASK_COLUMN_0);

                // Drawn afresh, the changed line must look exactly so.
                mode(m).draw_line();
                ASSERT_EQ(redrawn, picture(line_mask()));
            }
}


// A mode's fill-draw must leave the entry, the range, the
// pixels and the mask exactly as fill cache followed by draw cached does,
// whichever columns changed (scattered ones leave equal columns between
// them, which both redraw), over runs of one code or one colour too, and
// with or without a rewrite.
TEST_F(vicii_draw, fill_draw_matches_fill_cache_then_draw_cached)
{
    random_line rnd(0x0c64);
    uint8_t mask_two[RASTER_MASK_SIZE];
    int tried = 0;
    for (int round = 0; round < 200; round++)
        for (int m = 0; m < VICII_MODE_COUNT; m++) {
            if (!mode(m).fill_draw)
                continue;
            SCOPED_TRACE("round " + std::to_string(round) + ", mode " + std::to_string(m));
            tried++;
            vicii.chargen_ptr = chargen;
            rnd.fill(chargen, bitmap, m);
            // Runs of one code (a row of spaces) over groups of 8 columns,
            // and of one colour (a screen in one colour), each over part of
            // the line or all of it. The colour RAM's high nibbles stay
            // random, as the bus leaves them.
            auto run = [&rnd](int &from, int &to) {
                const bool whole = rnd.next(3) == 0;
                from = whole ? 0 : static_cast<int>(rnd.next(COLUMNS));
                to = whole ? COLUMNS : std::min(COLUMNS, from + 8 + static_cast<int>(rnd.next(25)));
            };
            int from, to;
            if (rnd.next(2)) {
                run(from, to);
                std::fill(vicii.matrix_line + from, vicii.matrix_line + to,
                          static_cast<uint8_t>(rnd.next(256)));
            }
            if (rnd.next(4) != 0) {
                run(from, to);
                const unsigned color = rnd.next(16);
                for (int k = from; k < to; k++)
                    vicii.color_line[k] = static_cast<uint8_t>(rnd.next(16) << 4 | color);
            }
            draw(m, FROM_CACHE);
            const int changes = static_cast<int>(rnd.next(7));
            for (int i = 0; i < changes; i++) {
                const int k = static_cast<int>(rnd.next(COLUMNS));
                switch (rnd.next(3)) {
                case 0:
                    vicii.matrix_line[k] ^= static_cast<uint8_t>(1 + rnd.next(255));
                    break;
                case 1:
                    vicii.color_line[k] ^= static_cast<uint8_t>(1 + rnd.next(15));
                    break;
                default:
                    char_at(vicii.matrix_line[k], is_ecm(m)) ^= static_cast<uint8_t>(1 + rnd.next(255));
                    break;
                }
            }
            const int rewrite = rnd.next(4) == 0;

            raster_line_cache_entry two = entry;
            two.foreground_mask = mask_two;
            poison();
            std::memset(mask_two, POISON, sizeof mask_two);
            int first = COLUMNS, last = 0;
            const int changed = mode(m).fill_cache(&entry, &first, &last, rewrite);
            if (changed)
                mode(m).draw_cached(&entry, first, last);
            const std::vector<uint8_t> pixels(line, line + sizeof line);

            std::memset(line, POISON, sizeof line);
            int first_two = COLUMNS, last_two = 0;
            ASSERT_EQ(mode(m).fill_draw(&two, &first_two, &last_two, rewrite), changed);
            EXPECT_EQ(first_two, first);
            EXPECT_EQ(last_two, last);
            EXPECT_EQ(std::vector<uint8_t>(line, line + sizeof line), pixels);
            EXPECT_EQ(0, std::memcmp(mask_two, entry_mask, sizeof mask_two));
            EXPECT_EQ(0, std::memcmp(two.array, entry.array, sizeof two.array));
            EXPECT_EQ(two.chip_word, entry.chip_word);
        }
    EXPECT_GT(tried, 0);
}

} // namespace
