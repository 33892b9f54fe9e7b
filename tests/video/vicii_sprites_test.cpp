// VIC-II sprites: the per-line DMA sequence (start on Y, 21 rows or 42
// expanded lines, the crunch), the X mapping and X moves inside a line, the
// drawing (priority, multicolour, X expansion and its switch inside a
// sprite, the cut where the next line's data is fetched, the 0xFF/idle
// byte/0xFF data of a sprite without DMA) and the collisions.
//
// The tests work on the chip's record with a PAL timing and a sprite set of
// their own; the chip's own state is saved and restored around each test.
#include "video/vicii_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int PAL_WRAP = 504;
constexpr int LINE_LEFT = VICII_EXTRA_LEFT_BORDER;   // pixels left of 0 in a line
constexpr int LINE_SIZE = 520;                        // room for NTSC as well
constexpr uint8_t UNTOUCHED = 0xee;                   // a pixel no sprite drew
constexpr int COLOR_0 = 0xa, COLOR_1 = 0xb, MC_1 = 0x1, MC_2 = 0x3;

std::string run(char c, int n)
{
    return std::string(n, c);
}

class SpritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = std::make_unique<vicii_state>(vicii);
        vicii = vicii_state{};
        use_timing(63, 312, 54, PAL_WRAP, 16);

        set_.count = 8;
        set_.sprites = records_;
        set_.buffer_a = buffer_a_;
        set_.buffer_b = buffer_b_;
        set_.current_data = buffer_a_;
        set_.new_data = buffer_b_;
        set_.multicolor_1 = MC_1;
        set_.multicolor_2 = MC_2;
        for (auto &s : records_)
            s.x = PAL_WRAP;
        vicii.raster.sprites = &set_;
        vicii.ram_base_phi2 = ram_.data();
        vicii.idle_log = log_now_;
        vicii.idle_log_prev = log_prev_;

        vicii_sprites_init();
        vicii_sprites_set_x_wrap(PAL_WRAP);
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
        memset(mask_storage_, 0, sizeof mask_storage_);
    }

    void TearDown() override
    {
        vicii_sprites_shutdown();
        vicii = *saved_;
    }

    void use_timing(unsigned cycles, unsigned lines, unsigned fetch_cycle, unsigned wrap,
                    unsigned extra_right)
    {
        vicii.timing.cycles_per_line = cycles;
        vicii.timing.lines_per_frame = lines;
        vicii.timing.sprite_fetch_cycle = fetch_cycle;
        vicii.timing.sprite_x_wrap = wrap;
        geometry_.screen_width = 384;
        geometry_.screen_height = lines;
        geometry_.text_width = 40;
        geometry_.extra_offscreen_border_left = VICII_EXTRA_LEFT_BORDER;
        geometry_.extra_offscreen_border_right = extra_right;
        vicii.raster.geometry = &geometry_;
    }

    // Sprite n shown on this line at raster pixel x with the given data.
    void show(int n, int x, uint8_t b0, uint8_t b1, uint8_t b2, int color = COLOR_0)
    {
        records_[n].x = x;
        records_[n].color = color;
        set_.dma_mask |= 1 << n;
        uint8_t *bytes = reinterpret_cast<uint8_t *>(&set_.current_data[n]);
        bytes[0] = b0;
        bytes[1] = b1;
        bytes[2] = b2;
    }

    void draw_line()
    {
        vicii_sprites_clear_occupancy();
        vicii_sprites_draw(line(), mask());
    }

    // The raster's sprite pass: each range is drawn with the state in force
    // before the change at its end, then the change applies.
    void draw_line_with_changes()
    {
        vicii_sprites_clear_occupancy();
        raster_changes &list = vicii.raster.sprite_changes;
        int x = -LINE_LEFT;
        for (int i = 0; i < list.count; i++) {
            if (list.actions[i].x > x) {
                vicii_sprites_draw_range(line(), mask(), x, list.actions[i].x - 1);
                x = list.actions[i].x;
            }
            raster_change_apply(list.actions[i]);
        }
        vicii_sprites_draw_range(line(), mask(), x, PAL_WRAP - LINE_LEFT - 1);
        list.count = 0;
    }

    void next_line()
    {
        vicii_sprites_reset_line();
        raster_changes &list = vicii.raster.next_line_changes;
        for (int i = 0; i < list.count; i++)
            raster_change_apply(list.actions[i]);
        list.count = 0;
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
    }

    // The sprite check of one more line; the line's end then shows what
    // it fetched.
    void check_line(unsigned line)
    {
        vicii.raster.current_line = line;
        line_start_ += vicii.timing.cycles_per_line;
        vicii.line_start_clk = line_start_;
        vicii_sprites_check_dma();
        set_.dma_mask = set_.new_dma_mask;
    }

    // Pixels from x on: '.' untouched, else the colour as a hex digit.
    std::string pixels(int x, int count)
    {
        std::string out;
        for (int i = 0; i < count; i++) {
            uint8_t p = line()[x + i];
            out += p == UNTOUCHED ? '.' : "0123456789abcdef"[p & 15];
        }
        return out;
    }

    uint8_t *line() { return line_storage_ + LINE_LEFT; }
    uint8_t *mask() { return mask_storage_ + RASTER_MASK_PAD; }

    std::unique_ptr<vicii_state> saved_;
    raster_sprite records_[8] = {};
    uint32_t buffer_a_[8] = {}, buffer_b_[8] = {};
    raster_sprite_set set_ = {};
    raster_geometry geometry_ = {};
    std::vector<uint8_t> ram_ = std::vector<uint8_t>(65536);
    vicii_idle_store_entry log_now_[VICII_IDLE_LOG_SIZE] = {};
    vicii_idle_store_entry log_prev_[VICII_IDLE_LOG_SIZE] = {};
    uint8_t line_storage_[LINE_SIZE];
    uint8_t mask_storage_[RASTER_MASK_PAD + RASTER_MASK_SIZE];
    uint32_t line_start_ = 0;
};

// ---- DMA sequence ---------------------------------------------------------------

TEST_F(SpritesTest, SpriteStartsOnItsLineAndShowsEveryRowOnceOrTwiceWhenExpanded)
{
    for (int expanded : {0, 1}) {
        SCOPED_TRACE(expanded ? "Y-expanded" : "unexpanded");
        records_[0] = {};
        records_[0].y = 50;
        records_[0].y_expanded = expanded;
        set_.visible_mask = 1;
        set_.dma_mask = set_.new_dma_mask = 0;

        std::vector<unsigned> dma_lines;
        std::vector<int> offsets;
        for (unsigned line = 0; line < 312; line++) {
            check_line(line);
            if (set_.new_dma_mask & 1) {
                dma_lines.push_back(line);
                offsets.push_back(records_[0].mc);
            }
        }
        // 21 rows; expanded, each row on two lines. PAL lines 256-311 match
        // Y too (306 and 0xFF = 50), so the sprite starts again on 306.
        unsigned rows_lines = expanded ? 42 : 21;
        ASSERT_EQ(dma_lines.size(), rows_lines + 6);
        EXPECT_EQ(dma_lines.front(), 50u);
        EXPECT_EQ(dma_lines[rows_lines - 1], 50 + rows_lines - 1);
        EXPECT_EQ(dma_lines[rows_lines], 306u);
        for (unsigned i = 0; i < rows_lines; i++)
            EXPECT_EQ(offsets[i], 3 * static_cast<int>(expanded ? i / 2 : i)) << "line " << i;
    }
}

TEST_F(SpritesTest, MatchingYDoesNotRestartARunningSpriteButRestartsItAtItsEnd)
{
    records_[0].y = 50;
    set_.visible_mask = 1;
    for (unsigned line = 50; line < 55; line++)
        check_line(line);
    records_[0].y = 55;
    check_line(55);
    EXPECT_EQ(records_[0].mc, 15);
    EXPECT_TRUE(set_.new_dma_mask & 1);

    for (unsigned line = 56; line < 71; line++)
        check_line(line);
    EXPECT_EQ(records_[0].mc, 60);
    records_[0].y = 71;
    check_line(71);   // MC reaches 63 here: the run ends and a new one starts
    EXPECT_EQ(records_[0].mc, 0);
    EXPECT_EQ(records_[0].dma_active, 1);
    EXPECT_TRUE(set_.new_dma_mask & 1);

    records_[0].y = 0;
    for (unsigned line = 72; line < 93; line++)
        check_line(line);
    EXPECT_EQ(records_[0].dma_active, 0);
    EXPECT_EQ(set_.new_dma_mask, 0);
}

TEST_F(SpritesTest, ClearingYExpansionAtCycle15CrunchesTheDataCounter)
{
    struct crunch_case {
        int mc, next;
    };
    const crunch_case cases[] = {{1, 5}, {13, 21}, {61, 21}};
    for (const crunch_case &c : cases) {
        SCOPED_TRACE(c.mc);
        raster_sprite &s = records_[0];
        s = {};
        s.y = 0;
        s.dma_active = 1;
        s.mc = c.mc;
        // Expanded, between the two lines of a row (flip-flop 0); the $D017
        // store at cycle 15 as the register file applies it.
        s.y_expanded = 0;
        s.mc_increment = vicii_sprites_crunch_increment(s.mc);
        s.expansion_flop = 1;
        set_.visible_mask = 1;
        check_line(100);
        EXPECT_EQ(s.mc, c.next);
        EXPECT_EQ(s.mc_increment, 3);
    }
    EXPECT_EQ(vicii_sprites_crunch_increment(63), 0);
}

TEST_F(SpritesTest, SecondCheckOnTheSameLineOnlyStartsSprites)
{
    records_[0].y = 40;
    records_[1].y = 41;
    set_.visible_mask = 1;
    check_line(40);
    check_line(41);
    ASSERT_EQ(records_[0].mc, 3);

    // A late enable of sprite 1 re-runs the check on line 41.
    set_.visible_mask = 3;
    vicii_sprites_check_dma();
    EXPECT_EQ(records_[0].mc, 3);
    EXPECT_EQ(records_[1].dma_active, 1);
    EXPECT_EQ(records_[1].mc, 0);
    EXPECT_EQ(set_.new_dma_mask, 3);
}

TEST_F(SpritesTest, YStoresBetweenChecksStartExactlyTheSpritesWhoseYIsTheLine)
{
    // Y stores land between the checks, sometimes several per line, on two
    // sets in turn and on a set whose records were rewritten by hand (its
    // Y bytes marked stale). Every check must start just the visible,
    // idle sprites whose Y equals the line's low 8 bits in the records.
    raster_sprite other_records[8] = {};
    uint32_t other_a[8] = {}, other_b[8] = {};
    raster_sprite_set other = set_;
    other.sprites = other_records;
    other.buffer_a = other.current_data = other_a;
    other.buffer_b = other.new_data = other_b;
    other.y_bytes = 0;
    other.y_bytes_valid = 0;
    set_.visible_mask = 0xff;
    other.visible_mask = 0x5a;

    uint32_t seed = 12345;
    auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (unsigned step = 0; step < 2000; step++) {
        unsigned line = step % 312;
        SCOPED_TRACE(step);
        if (step % 97 == 0)
            vicii.raster.sprites = vicii.raster.sprites == &set_ ? &other : &set_;
        raster_sprite_set *set = vicii.raster.sprites;
        for (unsigned stores = next_random() % 3; stores > 0; stores--) {
            int n = static_cast<int>(next_random() % 8);
            // Mostly the coming lines, so that sprites do start.
            int y = static_cast<int>((line + 1 + next_random() % 4) & 0xff);
            if (next_random() % 8 == 0)
                y = static_cast<int>(next_random() % 256);
            vicii_sprites_set_y(n, y);
        }
        if (step % 389 == 0) {
            set->sprites[step % 8].y = static_cast<int>((line + 1) & 0xff);
            set->y_bytes_valid = 0;
        }
        vicii.raster.current_line = line + 1 == 312 ? 0 : line + 1;
        unsigned idle = 0, expected = 0;
        for (int n = 0; n < 8; n++) {
            const raster_sprite &s = set->sprites[n];
            if (!s.dma_active)
                idle |= 1u << n;
            if (!s.dma_active && (set->visible_mask >> n & 1) &&
                (s.y & 0xff) == static_cast<int>(vicii.raster.current_line & 0xff))
                expected |= 1u << n;
        }
        line_start_ += vicii.timing.cycles_per_line;
        vicii.line_start_clk = line_start_;
        vicii_sprites_check_dma();
        set->dma_mask = set->new_dma_mask;
        unsigned started = 0;
        for (int n = 0; n < 8; n++)
            if ((idle >> n & 1) && set->sprites[n].dma_active)
                started |= 1u << n;
        ASSERT_EQ(started, expected);
    }
    vicii.raster.sprites = &set_;
}

// ---- X ------------------------------------------------------------------------------

TEST_F(SpritesTest, RegisterXMapsToRasterPixels)
{
    struct x_case {
        const char *name;
        unsigned cycles, wrap, extra_right;
        int reg, x;
    };
    const x_case cases[] = {
        {"PAL X 0", 63, 504, 16, 0, 8},
        {"PAL last right of the border", 63, 504, 16, 391, 399},
        {"PAL first left of the border", 63, 504, 16, 392, -104},
        {"PAL X 503", 63, 504, 16, 503, 7},
        {"PAL X 504 hidden", 63, 504, 16, 504, 504},
        {"PAL X 511 hidden", 63, 504, 16, 511, 504},
        {"NTSC first left of the border", 65, 520, 32, 408, -104},
        {"NTSC X 503", 65, 520, 32, 503, -9},
        {"NTSC X 504 hidden", 65, 520, 32, 504, 520},
        {"old NTSC first left of the border", 64, 512, 24, 400, -104},
    };
    for (const x_case &c : cases) {
        SCOPED_TRACE(c.name);
        use_timing(c.cycles, 312, 54, c.wrap, c.extra_right);
        records_[3].x = static_cast<int>(c.wrap);
        vicii_sprites_set_x(3, c.reg, 0);
        next_line();
        EXPECT_EQ(records_[3].x, c.x);
    }
}

TEST_F(SpritesTest, XStoreDuringTheLineRespectsTheBeam)
{
    struct move_case {
        const char *name;
        int old_reg, new_reg;
        unsigned cycle;
        int x_this_line;
    };
    // Beam pixel of the cycle + 8: cycle 10 -> -16, 20 -> 64, 30 -> 144.
    const move_case cases[] = {
        {"left, beam not yet at the new place", 300, 100, 10, 108},
        {"left past the beam: gone for the line", 300, 100, 30, PAL_WRAP},
        {"left, sprite already passed", 100, 50, 30, 108},
        {"right, beam not yet at the sprite", 100, 200, 20, 208},
        {"right, sprite already passed", 100, 200, 30, 108},
    };
    for (const move_case &c : cases) {
        SCOPED_TRACE(c.name);
        records_[2].x = c.old_reg + 8;
        vicii_sprites_set_x(2, c.new_reg, c.cycle);
        EXPECT_EQ(records_[2].x, c.x_this_line);
        next_line();
        EXPECT_EQ(records_[2].x, c.new_reg + 8);
    }
}

TEST_F(SpritesTest, SpriteMovedLeftPastTheBeamShowsOnlyOnTheNextLine)
{
    show(0, 308, 0xff, 0xff, 0xff);
    vicii_sprites_set_x(0, 100, 30);
    draw_line();
    EXPECT_EQ(pixels(-LINE_LEFT, PAL_WRAP), std::string(PAL_WRAP, '.'));

    next_line();
    draw_line();
    EXPECT_EQ(pixels(100, 34), run('.', 8) + run('a', 24) + "..");
    EXPECT_EQ(pixels(300, 40), std::string(40, '.'));
}

// ---- drawing -------------------------------------------------------------------------

TEST_F(SpritesTest, PixelsOfHiresMulticolourAndExpandedSprites)
{
    struct draw_case {
        const char *name;
        int multicolor, x_expanded;
        uint8_t b0, b1, b2;
        std::string shown;   // from the sprite's x on
    };
    const draw_case cases[] = {
        {"hires, first and last pixel", 0, 0, 0x80, 0x00, 0x01,
         run('a', 1) + run('.', 22) + "a.."},
        {"hires, expanded", 0, 1, 0x80, 0x00, 0x01, "aa" + run('.', 44) + "aa.."},
        {"multicolour pairs 00 01 10 11", 1, 0, 0x1b, 0x00, 0x03,
         "..11aa33" + run('.', 14) + "33.."},
        {"multicolour, expanded", 1, 1, 0x1b, 0x00, 0x00,
         "....1111aaaa3333" + run('.', 34)},
    };
    for (const draw_case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
        records_[0].multicolor = c.multicolor;
        records_[0].x_expanded = c.x_expanded;
        show(0, 100, c.b0, c.b1, c.b2);
        draw_line();
        EXPECT_EQ(pixels(100, static_cast<int>(c.shown.size())), c.shown);
    }
}

TEST_F(SpritesTest, SpriteBehindForegroundStillHidesHigherSpritesThere)
{
    // Foreground in column 9's right half; the mask follows the fine scroll.
    struct scroll_case {
        int xscroll;
        const char *shown;   // pixels 100-127
    };
    const scroll_case cases[] = {
        {0, "aaaaaaaa....aaaaaaaaaaaa...."},
        {3, "aaaaaaaaaaa....aaaaaaaaa...."},
    };
    for (const scroll_case &c : cases) {
        SCOPED_TRACE(c.xscroll);
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
        vicii.raster.xscroll = c.xscroll;
        mask()[5 + 9] = 0x0f;
        set_.sprite_sprite_collisions = set_.sprite_background_collisions = 0;
        records_[0].behind_foreground = 1;
        show(0, 100, 0xff, 0xff, 0xff, COLOR_0);
        show(1, 100, 0xff, 0xff, 0xff, COLOR_1);
        draw_line();
        EXPECT_EQ(pixels(100, 28), c.shown);
        EXPECT_EQ(set_.sprite_background_collisions, 3);
        EXPECT_EQ(set_.sprite_sprite_collisions, 3);
    }
}

TEST_F(SpritesTest, CollisionsNeedSharedPixelsOrForegroundBits)
{
    show(0, 100, 0x00, 0x00, 0x01, COLOR_0);   // pixel 123
    show(1, 123, 0x80, 0x00, 0x00, COLOR_1);   // pixel 123
    show(2, 200, 0xff, 0xff, 0xff);
    // Pixels the line drawer left out of the mask (a multicolour text
    // pair 01) are no foreground; the bits right of them are.
    mask()[5 + 21] = 0x00;
    mask()[5 + 22] = 0x01;   // pixel 215
    draw_line();
    EXPECT_EQ(pixels(123, 1), "a");
    EXPECT_EQ(set_.sprite_sprite_collisions, 0x03);
    EXPECT_EQ(set_.sprite_background_collisions, 0x04);
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x03);
    EXPECT_EQ(vicii.sprite_background_collisions, 0x04);

    // The next line clears the line's bytes; the chip's latches keep them,
    // and a line taken from the cache adds its own.
    next_line();
    EXPECT_EQ(set_.sprite_sprite_collisions, 0);
    raster_line_cache_entry entry = {};
    entry.sprite_sprite_collisions = 0x30;
    entry.sprite_background_collisions = 0x80;
    vicii_sprites_cached_collisions(&entry);
    EXPECT_EQ(vicii.sprite_sprite_collisions, 0x33);
    EXPECT_EQ(vicii.sprite_background_collisions, 0x84);
}

TEST_F(SpritesTest, LineDrawnInManyRangesMatchesTheLineDrawnAtOnce)
{
    // Narrow ranges draw each sprite in many pieces: the pieces soon fill
    // the list of marks and the rest go into the occupancy rows, so later
    // sprites find earlier ones partly in each. Pixels and collisions must
    // be those of the line drawn in one pass.
    records_[1].multicolor = 1;
    records_[2].x_expanded = 1;
    records_[3].behind_foreground = 1;
    records_[5].x_expanded = records_[5].multicolor = 1;
    show(0, 100, 0xf0, 0x0f, 0x81, 0x1);
    show(1, 110, 0x1b, 0xe4, 0x33, 0x2);
    show(2, 130, 0x81, 0x42, 0x24, 0x4);
    show(3, 150, 0xff, 0x00, 0xff, 0x5);
    show(4, 165, 0x00, 0x18, 0x00, 0x6);
    show(5, 240, 0x5a, 0x0f, 0xc3, 0x7);
    show(6, 330, 0xff, 0xff, 0xff, 0x8);   // alone: no sprite collision
    show(7, -60, 0xaa, 0x55, 0xaa, 0x9);   // in the left border, alone
    mask()[5 + 15] = 0x3c;
    mask()[5 + 30] = 0xff;

    draw_line();
    const std::string whole = pixels(-LINE_LEFT, PAL_WRAP);
    const uint8_t sprite_hits = set_.sprite_sprite_collisions;
    const uint8_t background_hits = set_.sprite_background_collisions;
    ASSERT_NE(sprite_hits, 0);
    ASSERT_EQ(sprite_hits & 0xc0, 0);
    ASSERT_NE(background_hits, 0);

    for (int width : {1, 3, 7, 40}) {
        SCOPED_TRACE(width);
        next_line();
        vicii_sprites_clear_occupancy();
        for (int x = -LINE_LEFT; x < PAL_WRAP - LINE_LEFT; x += width)
            vicii_sprites_draw_range(line(), mask(), x,
                                     std::min(x + width, PAL_WRAP - LINE_LEFT) - 1);
        EXPECT_EQ(pixels(-LINE_LEFT, PAL_WRAP), whole);
        EXPECT_EQ(set_.sprite_sprite_collisions, sprite_hits);
        EXPECT_EQ(set_.sprite_background_collisions, background_hits);
    }
}

TEST_F(SpritesTest, SpritesDrawnWholeMatchTheSameLineDrawnInNarrowRanges)
{
    // A sprite whose window lies in the range left of the straddle points
    // takes a path of its own; ranges seven pixels wide never hold a whole
    // window, so they draw the same line through the general path. Lines
    // of crowded random sprites (every mode, behind or in front, with DMA
    // on this line, the next or both) over a random foreground and fine
    // scroll must come out the same, pixels and collisions.
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    int drawn_whole = 0;
    for (int trial = 0; trial < 200; trial++) {
        SCOPED_TRACE(trial);
        next_line();
        set_.dma_mask = static_cast<uint8_t>(random(256));
        set_.new_dma_mask = static_cast<uint8_t>(random(256));
        set_.multicolor_1 = static_cast<int>(random(16));
        set_.multicolor_2 = static_cast<int>(random(16));
        // Most in a band where they overlap one another, some anywhere.
        const int band = static_cast<int>(random(400)) - 104;
        for (int n = 0; n < 8; n++) {
            raster_sprite &s = records_[n];
            s.x = random(4) != 0 ? band + static_cast<int>(random(60))
                                 : static_cast<int>(random(PAL_WRAP + 8)) - 104;
            s.multicolor = static_cast<int>(random(2));
            s.x_expanded = static_cast<int>(random(2));
            s.behind_foreground = static_cast<int>(random(2));
            s.color = static_cast<int>(random(16));
            for (uint32_t *buffer : {buffer_a_, buffer_b_})
                buffer[n] = random(1u << 24) | (random(256) << 24);
            drawn_whole += s.x >= -LINE_LEFT && s.x <= 314 && (set_.dma_mask >> n & 1);
        }
        vicii.raster.xscroll = static_cast<int>(random(8));
        for (int i = 0; i < RASTER_MASK_SIZE; i++)
            mask()[i] = random(3) == 0 ? 0 : static_cast<uint8_t>(random(256));

        draw_line();
        const std::string whole = pixels(-LINE_LEFT, PAL_WRAP);
        const uint8_t sprite_hits = set_.sprite_sprite_collisions;
        const uint8_t background_hits = set_.sprite_background_collisions;

        next_line();
        vicii_sprites_clear_occupancy();
        for (int x = -LINE_LEFT; x < PAL_WRAP - LINE_LEFT; x += 7)
            vicii_sprites_draw_range(line(), mask(), x, std::min(x + 7, PAL_WRAP - LINE_LEFT) - 1);
        EXPECT_EQ(pixels(-LINE_LEFT, PAL_WRAP), whole);
        EXPECT_EQ(set_.sprite_sprite_collisions, sprite_hits);
        EXPECT_EQ(set_.sprite_background_collisions, background_hits);
    }
    // The lines did exercise the whole-row path.
    EXPECT_GT(drawn_whole, 400);
}

TEST_F(SpritesTest, TheLineStartClearsEveryRowOfABufferPutBackWithTheChipState)
{
    // A chip state put back whole brings its own buffer, here with every
    // pixel taken by every sprite.
    uint64_t *own = vicii.sprite_occupancy;
    std::vector<uint64_t> other(8 * vicii.sprite_occupancy_words, ~uint64_t{0});
    vicii.sprite_occupancy = other.data();
    show(3, 100, 0xff, 0xff, 0xff);
    show(4, 150, 0xff, 0xff, 0xff, COLOR_1);
    draw_line();
    EXPECT_EQ(pixels(100, 24), run('a', 24));
    EXPECT_EQ(pixels(150, 24), run('b', 24));
    EXPECT_EQ(set_.sprite_sprite_collisions, 0);
    vicii.sprite_occupancy = own;
}

TEST_F(SpritesTest, XExpansionSwitchedInsideASpriteKeepsItsDrawnPart)
{
    struct switch_case {
        const char *name;
        int expanded_before;
        const char *shown;   // from pixel 100
    };
    // Data 0xAA: every even pixel set. The switch at cycle 26 lands at 110.
    const switch_case cases[] = {
        {"switched on", 0, "a.a.a.a.a.aa..aa..aa..aa..aa..aa..aa....."},
        {"switched off", 1, "aa..aa..aa.a.a.a.a.a.a.a.a.a......"},
    };
    for (const switch_case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
        records_[0].x_expanded = c.expanded_before;
        vicii.regs[VICII_SPRITE_X_EXPAND] = c.expanded_before;
        show(0, 100, 0xaa, 0xaa, 0xaa);
        vicii_sprites_set_x_expand(!c.expanded_before, 26);
        vicii.regs[VICII_SPRITE_X_EXPAND] = !c.expanded_before;
        draw_line_with_changes();
        EXPECT_EQ(pixels(100, static_cast<int>(strlen(c.shown))), c.shown);

        // On the next line the whole sprite is drawn in its new width.
        next_line();
        draw_line();
        EXPECT_EQ(pixels(100, 4), c.expanded_before ? "a.a." : "aa..");
    }
}

TEST_F(SpritesTest, SpriteStraddlingItsFetchPointIsCutWithARepeatRun)
{
    struct cut_case {
        const char *name;
        int n, multicolor, x_expanded, x;
        uint8_t b0, b1, b2;
        std::string shown;   // from x on
    };
    // Sprite n's cut lies at 363 + 16n: k = 363 + 16n - x pixels come from
    // the data, then the run.
    const cut_case cases[] = {
        {"hires k 13, last pixel set", 0, 0, 0, 350, 0xff, 0xf8, 0x00,
         run('a', 13 + 7) + run('.', 6)},
        {"hires k 13, last pixel clear", 0, 0, 0, 350, 0xff, 0xf0, 0xff,
         run('a', 12) + run('.', 14)},
        {"hires sprite 1, k 5", 1, 0, 0, 374, 0xf8, 0xff, 0xff,
         run('a', 5 + 7) + run('.', 14)},
        {"beyond the cut: nothing", 0, 0, 0, 370, 0xff, 0xff, 0xff,
         run('.', 30)},
        {"multicolour k 13 (odd)", 0, 1, 0, 350, 0x55, 0x55, 0x55,
         run('1', 13) + "." + run('a', 6) + run('.', 6)},
        {"multicolour k 12 (even)", 0, 1, 0, 351, 0x55, 0x55, 0x55,
         run('1', 12 + 7) + run('.', 7)},
        {"multicolour expanded k 23", 0, 1, 1, 340, 0x55, 0x55, 0x55,
         run('1', 23) + "." + run('1', 6) + run('.', 6)},
        {"multicolour expanded k 21", 0, 1, 1, 342, 0x55, 0x55, 0x55,
         run('1', 21) + "." + run('a', 6) + run('.', 6)},
    };
    for (const cut_case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
        for (auto &s : records_)
            s = {};
        for (auto &s : records_)
            s.x = PAL_WRAP;
        set_.dma_mask = 0;
        records_[c.n].multicolor = c.multicolor;
        records_[c.n].x_expanded = c.x_expanded;
        show(c.n, c.x, c.b0, c.b1, c.b2);
        set_.new_dma_mask = static_cast<uint8_t>(1 << c.n);
        draw_line();
        EXPECT_EQ(pixels(c.x, static_cast<int>(c.shown.size())), c.shown);
    }
}

TEST_F(SpritesTest, SpriteWithoutDmaFetchedForTheNextLineShowsTheIdleByte)
{
    // Sprite 1's data slot is cycle 59 of the line.
    struct idle_case {
        const char *name;
        std::vector<vicii_idle_store_entry> now, prev;
        uint8_t b;
    };
    const idle_case cases[] = {
        {"nothing logged: the RAM byte", {}, {}, 0x81},
        {"newest store before the slot", {{56, 0x11}, {58, 0x22}, {60, 0x33}}, {}, 0x22},
        {"store after the slot: the previous line's", {{60, 0x33}}, {{uint32_t(-5), 0x44}}, 0x44},
        {"only stores after the slot: the RAM byte", {{61, 0x55}}, {}, 0x81},
    };
    vicii.bank_phi2 = 0x4000;
    ram_[0x7fff] = 0x81;
    for (const idle_case &c : cases) {
        SCOPED_TRACE(c.name);
        vicii.line_start_clk = 1000;
        vicii.idle_log_count = static_cast<int>(c.now.size());
        vicii.idle_log_prev_count = static_cast<int>(c.prev.size());
        for (size_t i = 0; i < c.now.size(); i++)
            log_now_[i] = {1000 + c.now[i].clock, c.now[i].value};
        for (size_t i = 0; i < c.prev.size(); i++)
            log_prev_[i] = {1000 + c.prev[i].clock, c.prev[i].value};
        // Right of 363 and left of 391: drawn from the current word, which
        // is made up first as the sprite had no DMA on this line.
        records_[1].x = 366;
        set_.current_data[1] = 0;
        set_.dma_mask = 0;
        set_.new_dma_mask = 2;
        draw_line();
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&set_.current_data[1]);
        EXPECT_EQ(bytes[0], 0xff);
        EXPECT_EQ(bytes[1], c.b);
        EXPECT_EQ(bytes[2], 0xff);
    }

    // Sprite 7 is not cut there: its whole 24 pixels show the bytes.
    memset(line_storage_, UNTOUCHED, sizeof line_storage_);
    vicii.idle_log_count = vicii.idle_log_prev_count = 0;
    records_[7].x = 370;
    records_[7].color = COLOR_0;
    set_.new_dma_mask = 0x80;
    draw_line();
    EXPECT_EQ(pixels(370, 26), run('a', 9) + run('.', 6) + run('a', 9) + "..");
}

TEST_F(SpritesTest, SpriteLeftOfTheBorderDrawsAndSeesNoForeground)
{
    struct left_case {
        int reg, x_expanded, first_pixel, count;
    };
    const left_case cases[] = {
        {400, 0, -96, 24},
        {450, 0, -46, 24},
        {487, 0, -9, 24},
        {391, 1, -104, 47},   // at 399, and its copy one line width left
    };
    // Everything before the mask reads as foreground here, so a read
    // outside it would show as a hidden pixel and a collision. The mask
    // itself is foreground from the graphics area on.
    memset(mask_storage_, 0xff, RASTER_MASK_PAD);
    memset(mask() + 5, 0xff, 40);
    vicii.raster.xscroll = 7;
    for (const left_case &c : cases) {
        SCOPED_TRACE(c.reg);
        memset(line_storage_, UNTOUCHED, sizeof line_storage_);
        set_.sprite_background_collisions = 0;
        records_[0].behind_foreground = 1;
        records_[0].x_expanded = c.x_expanded;
        show(0, PAL_WRAP, 0xff, 0xff, 0xff);
        vicii_sprites_set_x(0, c.reg, 0);
        next_line();
        draw_line();
        // Left of the graphics area (pixels -104 to 31) only this copy shows.
        int before = c.first_pixel + LINE_LEFT;
        EXPECT_EQ(pixels(-LINE_LEFT, LINE_LEFT + 32),
                  run('.', before) + run('a', c.count) + run('.', LINE_LEFT + 32 - before - c.count));
        EXPECT_EQ(set_.sprite_background_collisions, 0);
    }
}

} // namespace
