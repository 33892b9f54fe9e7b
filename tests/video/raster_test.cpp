// The raster line renderer with a small fake video chip: which way each
// finished line reaches the draw buffer, the vertical border, lines outside
// the displayed range, the change lists, the dirty rectangle and what the
// end-of-frame refresh hands to the canvas.
#include "video/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/startup_mode.h"
#include "video/palette.h"
#include "video/screenshot.h"
#include "video/video_settings.h"

namespace {

// A screen of 96 x 12 with a graphics area of 8 columns (64 pixels) at
// x 16 from line 3; lines 1-9 are displayed, and the canvas shows them all.
constexpr int SW = 96, SH = 12, GW = 64, GH = 4, TW = 8, GX = 16, GY = 3;
// A buffer line holds 16 + 96 + 8 = 120 pixels. Screen x 0 is its pixel 16, and negative x down to
// -16 is the extra left border.
constexpr int FIRST = 1, LAST = 9, EL = 16, ER = 8, LINE = EL + SW + ER;
constexpr int VW = 96, VH = 9;
constexpr int XSTART = 16, XSTOP = 80, YSTART = 3, YSTOP = 7;
// These colours differ from each other and from the column colours, 10 to 13 in mode 0 and 26 to
// 29 in mode 1, so a pixel tells which pass drew it last.
constexpr int BORDER = 1, BACKGROUND = 2, SCROLL_FILL = 3, IDLE_FILL = 4, SPRITE_COLOR = 20;
constexpr int IDLE_MODE = 2;

// ---- the fake chip ----------------------------------------------------------------

struct fake_chip {
    uint8_t chars[TW];   // one bit pattern per column, the same on every line
    uint8_t colors[TW];
    // A log of the drawing callbacks in the order they were called, which the tests compare word
    // for word.
    std::vector<std::string> calls;
};
fake_chip chip;
// Most of the callbacks get no raster argument, so they find it here. The fixture sets it before
// any callback can run.
raster_state *fake_raster;

void record(const std::string &call)
{
    chip.calls.push_back(call);
}

// Both ends belong to the range: "bg 0..39" is 40 pixels.
std::string range_text(const char *what, int a, int b)
{
    return std::string(what) + " " + std::to_string(a) + ".." + std::to_string(b);
}

// Drops pixels outside the buffer line, x -16 to 103. A sprite at -30 would otherwise write in
// front of it.
void put(uint8_t *line, int x, int color)
{
    if (x >= -EL && x < SW + ER)
        line[x] = static_cast<uint8_t>(color);
}

// Horizontal scroll moves the graphics and not the window: with xscroll 3 column 0 starts at 19,
// and 16 to 18 become a gap.
int origin(void)
{
    return GX + fake_raster->xscroll;
}

// Column k of mode M: set bits in the column's colour (16 more in mode 1),
// the others in the background colour unless only the foreground is drawn.
template <int M>
void draw_column(int k, uint8_t bits, uint8_t color, int background, bool foreground_only)
{
    for (int i = 0; i < 8; i++) {
        // The highest bit is the leftmost pixel: 0x81 sets the first and the last pixel of the
        // column.
        if (bits & (0x80 >> i))
            put(fake_raster->draw_ptr, origin() + 8 * k + i, color + 16 * M);
        else if (!foreground_only)
            put(fake_raster->draw_ptr, origin() + 8 * k + i, background);
    }
}

// The mode is a template parameter because the mode table takes plain function pointers without a
// mode number. Pixels and foreground mask are written together, as the sprites that follow test
// the mask for collisions.
template <int M> void fake_draw_line(void)
{
    record("line");
    for (int k = 0; k < TW; k++) {
        if (M == IDLE_MODE) {
            draw_column<M>(k, 0, 0, fake_raster->idle_fill_color, false);
            // The idle mode has no foreground, so the mask is emptied; a sprite over an idle line
            // cannot collide with what an earlier line left there.
            fake_raster->foreground_mask[k] = 0;
        } else {
            draw_column<M>(k, chip.chars[k], chip.colors[k], fake_raster->background_color, false);
            fake_raster->foreground_mask[k] = chip.chars[k];
        }
    }
}

template <int M> void fake_draw_background(int a, int b)
{
    record(range_text("bg", a, b));
    for (int x = a; x <= b; x++) {
        // Inside means the scrolled graphics area. With xscroll 3 it is 19 to 82, and the pixels
        // before it get the scroll fill colour. In the idle mode one colour covers both parts.
        bool inside = x >= origin() && x < origin() + GW;
        int color = M == IDLE_MODE ? fake_raster->idle_fill_color
                    : inside       ? fake_raster->background_color
                                   : fake_raster->scroll_fill_color;
        put(fake_raster->draw_ptr, x, color);
    }
}

template <int M> void fake_draw_foreground(int a, int b)
{
    record(range_text("fg", a, b));
    for (int k = a; k <= b; k++) {
        // Writes only set bits, because the background pass has already coloured the rest; the 0
        // passed as background is not used.
        if (M != IDLE_MODE)
            draw_column<M>(k, chip.chars[k], chip.colors[k], 0, true);
        fake_raster->foreground_mask[k] = M == IDLE_MODE ? 0 : chip.chars[k];
    }
}

// Cache arrays: 0 the column bits, 1 the colours, 2[0] the background.
template <int M>
int fake_fill_cache(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    // The logged digit is the rewrite flag: "fill 1" is a forced refill and "fill 0" a comparison
    // with the stored line.
    record("fill " + std::to_string(rewrite));
    uint8_t background = static_cast<uint8_t>(M == IDLE_MODE ? fake_raster->idle_fill_color
                                                             : fake_raster->background_color);
    // The background shows in every column, so a new one counts as a full rewrite and the range
    // becomes 0 to 7, even if no column changed.
    if (rewrite || e->array[2][0] != background) {
        e->array[2][0] = background;
        std::copy(chip.chars, chip.chars + TW, e->array[0]);
        std::copy(chip.colors, chip.colors + TW, e->array[1]);
        *first = 0;
        *last = TW - 1;
        return 1;
    }
    // An empty range that widens to each differing column. Colours are compared along with bits,
    // so a column with just a new colour is drawn again too.
    int lo = TW, hi = -1;
    for (int k = 0; k < TW; k++) {
        if (e->array[0][k] != chip.chars[k] || e->array[1][k] != chip.colors[k]) {
            e->array[0][k] = chip.chars[k];
            e->array[1][k] = chip.colors[k];
            lo = std::min(lo, k);
            hi = std::max(hi, k);
        }
    }
    if (hi < 0)
        return 0;
    *first = lo;
    *last = hi;
    return 1;
}

// Works from the entry alone, never from the chip's present state, and therefore draws what the
// last fill stored.
template <int M> void fake_draw_cached(raster_line_cache_entry *e, int a, int b)
{
    record(range_text("cached", a, b));
    for (int k = a; k <= b; k++) {
        uint8_t bits = M == IDLE_MODE ? 0 : e->array[0][k];
        draw_column<M>(k, bits, e->array[1][k], e->array[2][0], false);
        fake_raster->foreground_mask[k] = bits;
        // The entry keeps a mask of its own, which the sprites use on cached lines. Columns
        // outside a to b keep their bits from an earlier draw, so a partial redraw still leaves a
        // complete mask.
        if (e->foreground_mask)
            e->foreground_mask[k] = bits;
    }
}

std::string sprite_target(const uint8_t *line, const uint8_t *mask)
{
    // The pointer handed to the sprites stands at screen x 0, which is EL pixels into the spare
    // line.
    std::string target = line == fake_raster->spare_line + EL ? "spare" : "draw";
    // A mask that is neither the blank one nor the raster's working one is logged as that of the
    // cache entry.
    std::string with = mask == fake_raster->blank_mask        ? "blank"
                       : mask == fake_raster->foreground_mask ? "fg"
                                                              : "entry";
    return target + " " + with;
}

// Every sprite with DMA is a solid bar of 24 (48 expanded) pixels in its
// colour; one over a foreground bit collides with the background.
void sprites_paint(uint8_t *line, const uint8_t *mask, int a, int b)
{
    raster_sprite_set *set = fake_raster->sprites;
    for (unsigned n = 0; n < set->count; n++) {
        if (!(set->dma_mask & (1u << n)))
            continue;
        const raster_sprite &s = set->sprites[n];
        int end = s.x + (s.x_expanded ? 48 : 24);
        // The end is one past the sprite, while b is the last pixel allowed. A sprite cut by a or
        // b also collides only within that part. Sprites are painted in rising order, so sprite 1
        // covers sprite 0.
        for (int x = std::max(s.x, a); x < end && x <= b; x++) {
            put(line, x, s.color);
            int dx = x - origin();
            // Turns the pixel into a column and a bit: 13 pixels into the graphics is column 1,
            // bit 0x04. The range check keeps the mask from being read outside its eight columns.
            if (dx >= 0 && dx < GW && (mask[dx / 8] & (0x80 >> (dx % 8))))
                set->sprite_background_collisions |= static_cast<uint8_t>(1u << n);
        }
    }
}

void fake_sprites_draw(uint8_t *line, const uint8_t *mask)
{
    record("sprites " + sprite_target(line, mask));
    // The full width with both extra borders, -16 to 103.
    sprites_paint(line, mask, -EL, SW + ER - 1);
}

void fake_sprites_draw_range(uint8_t *line, const uint8_t *mask, int a, int b)
{
    record(range_text("range", a, b));
    sprites_paint(line, mask, a, b);
}

void fake_cached_collisions(raster_line_cache_entry *entry)
{
    record("collisions");
}

// ---- the fake canvas -------------------------------------------------------------------

struct refresh_rect {
    unsigned sx, sy, tx, ty, w, h;
    int border_color; // the raster's border colour when the refresh came
    // Leaves the border colour out, so that expected rectangles can be written without one.
    bool operator==(const refresh_rect &o) const
    {
        return sx == o.sx && sy == o.sy && tx == o.tx && ty == o.ty && w == o.w && h == o.h;
    }
};
std::vector<refresh_rect> refreshes;
std::vector<std::pair<unsigned, unsigned>> resizes;

void canvas_refresh(video_output *, unsigned sx, unsigned sy, unsigned tx, unsigned ty,
                    unsigned w, unsigned h)
{
    // The colour is noted at the moment of the call, which later shows whether the frame was
    // handed over before or after the pending changes.
    refreshes.push_back({sx, sy, tx, ty, w, h, fake_raster->border_color});
}

void canvas_resize(video_output *, unsigned w, unsigned h)
{
    resizes.emplace_back(w, h);
}

// gtest finds this when a comparison fails and prints the rectangle in readable form.
std::ostream &operator<<(std::ostream &os, const refresh_rect &r)
{
    return os << "(" << r.sx << "," << r.sy << " -> " << r.tx << "," << r.ty << " " << r.w << "x"
              << r.h << ")";
}

// ---- the fixture -------------------------------------------------------------------------

class RasterTest : public ::testing::Test {
protected:
    raster_state *r = nullptr;
    int saved_console = 0;
    int saved_pal = 0;
    int watched = 0; // a target for changes with no effect on drawing

    void SetUp() override
    {
        saved_console = startup_console_mode;
        saved_pal = video_colors.pal_emulation;
        // Out of console mode the raster calls the canvas callbacks, which the refresh tests
        // count.
        startup_console_mode = 0;
        // PAL emulation widens the rectangle handed to the canvas; off, the expected sizes are
        // those of what was drawn.
        video_colors.pal_emulation = 0;
        // Column 4 is all foreground and column 5 all background, which gives tests a column with
        // one known colour. With the colours below, column 4 shows 10 and column 7 shows 13.
        const uint8_t chars[TW] = {0x81, 0x42, 0x24, 0x18, 0xff, 0x00, 0xaa, 0x55};
        std::copy(chars, chars + TW, chip.chars);
        for (int k = 0; k < TW; k++)
            chip.colors[k] = static_cast<uint8_t>(10 + k % 4);

        r = new raster_state{};
        fake_raster = r;
        // The order a chip follows: sprite set and cache callbacks, set-up,
        // modes, geometry, output.
        raster_sprite_set_new(r, 2);
        raster_sprite_set_draw(r->sprites, fake_sprites_draw);
        raster_sprite_set_cached_collisions(r->sprites, fake_cached_collisions);
        raster_sprite_set_draw_range(r->sprites, fake_sprites_draw_range);
        raster_install_sprite_cache(r);
        ASSERT_EQ(raster_setup(r, 3), 0);
        raster_modes_set(r->modes, 0, fake_fill_cache<0>, fake_draw_cached<0>, fake_draw_line<0>,
                         fake_draw_background<0>, fake_draw_foreground<0>);
        raster_modes_set(r->modes, 1, fake_fill_cache<1>, fake_draw_cached<1>, fake_draw_line<1>,
                         fake_draw_background<1>, fake_draw_foreground<1>);
        raster_modes_set(r->modes, IDLE_MODE, fake_fill_cache<IDLE_MODE>,
                         fake_draw_cached<IDLE_MODE>, fake_draw_line<IDLE_MODE>,
                         fake_draw_background<IDLE_MODE>, fake_draw_foreground<IDLE_MODE>);
        // Index 2 is accepted because raster_setup made room for three modes.
        ASSERT_EQ(raster_modes_set_idle_mode(r->modes, IDLE_MODE), 0);
        r->output->canvas = {canvas_resize, canvas_refresh, nullptr, nullptr, nullptr};
        raster_change_geometry(r, VW, VH, SW, SH, GW, GH, TW, 1, GX, GY, 0, FIRST, LAST, EL, ER);
        raster_set_cache_enabled(r, 1);
        ASSERT_EQ(raster_open_output(r), 0);

        r->border_color = BORDER;
        r->background_color = BACKGROUND;
        r->scroll_fill_color = SCROLL_FILL;
        r->idle_fill_color = IDLE_FILL;
        r->display_xstart = XSTART;
        r->display_xstop = XSTOP;
        r->display_ystart = YSTART;
        r->display_ystop = YSTOP;
        // Drops whatever was logged while the output was opened, so each test starts with empty
        // logs.
        clear_logs();
    }

    void TearDown() override
    {
        raster_sprite_set_destroy(r);
        raster_destroy(r);
        delete r;
        fake_raster = nullptr;
        startup_console_mode = saved_console;
        video_colors.pal_emulation = saved_pal;
    }

    void clear_logs()
    {
        chip.calls.clear();
        refreshes.clear();
        resizes.clear();
    }
    void run_line() { raster_finish_line(r); }
    void run_to(unsigned y)
    {
        do
            run_line();
        while (r->current_line != y);
    }
    void run_frame() { run_to(0); }
    // Two frames: the full refresh of the set-up is over and the vertical
    // border state has gone round once.
    void settle()
    {
        run_frame();
        run_frame();
        clear_logs();
    }
    void sprite_on(int n, int x, int expanded = 0)
    {
        r->sprites->sprites[n].x = x;
        r->sprites->sprites[n].x_expanded = expanded;
        r->sprites->sprites[n].color = SPRITE_COLOR + n;
        r->sprites->dma_mask |= static_cast<uint8_t>(1u << n);
        r->sprites->new_dma_mask |= static_cast<uint8_t>(1u << n);
    }
    // A copy of all 120 pixels, extra borders included, so screen x is found at index EL + x.
    std::vector<uint8_t> line(unsigned y)
    {
        uint8_t *p = raster_line_pointer(r, y);
        return std::vector<uint8_t>(p - EL, p - EL + LINE);
    }
    uint8_t pixel(unsigned y, int x) { return raster_line_pointer(r, y)[x]; }
    void fill_line(unsigned y, uint8_t value)
    {
        uint8_t *p = raster_line_pointer(r, y);
        std::fill(p - EL, p - EL + LINE, value);
    }
    refresh_rect rect(unsigned sx, unsigned sy, unsigned tx, unsigned ty, unsigned w, unsigned h)
    {
        return {sx, sy, tx, ty, w, h, 0};
    }
};

// ---- the vertical border and the line order ------------------------------------------------

struct blank_case {
    const char *name;
    int display_disabled, blank_off;
    bool shows_graphics;
};
// The third case shows that blank_off wins over display_disabled.
const blank_case blank_cases[] = {
    {"display on", 0, 0, true},
    {"display switched off", 1, 0, false},
    {"switched off, border opened by the chip", 1, 1, true},
};

TEST_F(RasterTest, TheVerticalBorderEndsAtDisplayStartAndBeginsAtDisplayStop)
{
    for (const blank_case &c : blank_cases) {
        SCOPED_TRACE(c.name);
        r->display_disabled = c.display_disabled;
        r->blank_off = c.blank_off;
        // The two display flags are set directly in the raster, so the lines are made to redraw
        // and not trusted to the cache.
        raster_force_full_refresh(r);
        // The border state is carried from line to line, so lines before the start line are right
        // only after it has gone round once with the new flags.
        settle();
        for (unsigned y = FIRST; y <= LAST; y++) {
            bool graphics = c.shows_graphics && y >= YSTART && y < YSTOP;
            // Column 4 is all foreground.
            EXPECT_EQ(pixel(y, GX + 32), graphics ? 10 : BORDER) << "line " << y;
            EXPECT_EQ(pixel(y, 0), BORDER) << "line " << y;
        }
    }
}

TEST_F(RasterTest, HiddenLinesApplyTheirChangesAndDrawSpritesOnlyIntoTheSpareLine)
{
    sprite_on(0, 40);
    settle();
    // One line above the displayed range and the two below it.
    for (unsigned y : {0u, 10u, 11u}) {
        SCOPED_TRACE(y);
        run_to(y);
        // A value that no pass draws: any pixel written to this line would stand out.
        fill_line(y, 0xee);
        raster_change_int_at_pixel(r, &r->border_changes, 20, &r->border_color, 5);
        raster_change_int_at_pixel(r, &r->background_changes, 30, &watched, 7);
        raster_change_int_at_pixel(r, &r->sprite_changes, 30, &r->sprites->sprites[0].x, 44);
        // Cleared last, since run_to has just logged the lines on the way here.
        chip.calls.clear();
        run_line();
        // Collisions still happen there: the sprites run, against an empty foreground.
        EXPECT_EQ(chip.calls, std::vector<std::string>{"sprites spare blank"});
        EXPECT_EQ(r->border_color, 5);
        EXPECT_EQ(watched, 7);
        EXPECT_EQ(r->sprites->sprites[0].x, 44);
        EXPECT_EQ(r->have_changes, 0);
        EXPECT_EQ(r->border_changes.count + r->background_changes.count + r->sprite_changes.count,
                  0);
        EXPECT_EQ(line(y), std::vector<uint8_t>(LINE, 0xee));
        // Puts back the values the changes have written, so the next hidden line starts from the
        // same state.
        r->border_color = BORDER;
        watched = 0;
        r->sprites->sprites[0].x = 40;
    }
}

TEST_F(RasterTest, NextLineChangesTakeEffectOnTheFollowingLineAndAfterTheFrameRefresh)
{
    settle();
    run_to(4);
    raster_change_int_at_pixel(r, &r->border_changes, SW, &r->border_color, 8);
    run_line();
    EXPECT_EQ(pixel(4, 0), BORDER);
    run_line();
    EXPECT_EQ(pixel(5, 0), 8);

    run_to(SH - 1);
    // The same on the frame's last line, where the next line belongs to a new frame.
    raster_change_int_at_pixel(r, &r->border_changes, SW + 4, &r->border_color, 6);
    run_line();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0].border_color, 8); // the frame is handed over first
    EXPECT_EQ(r->border_color, 6);
    EXPECT_EQ(r->current_line, 0u);
}

// ---- the four ways of drawing --------------------------------------------------------------

struct way_case {
    const char *name;
    void (*prepare)(raster_state *r, int *watched);
    std::vector<std::string> calls;
};
// A change at x starts a new pass at x: background at 40 gives 0..39 and 40..95, column 3 gives
// 0..2 and 3..7, and sprites at 50 give -16..49 and 50..103. The border change at 8 leaves no
// trace in the log, because the raster draws the border without a callback.
const way_case way_cases[] = {
    {"blank line: border only, sprites into the spare line",
     [](raster_state *r, int *) { r->blank_this_line = 1; },
     {"sprites spare blank"}},
    {"in-line changes: passes split at each change",
     [](raster_state *r, int *w) {
         raster_change_int_at_pixel(r, &r->background_changes, 40, w, 0);
         raster_change_int_at_column(r, 3, w, 0);
         raster_change_int_at_pixel(r, &r->sprite_changes, 50, w, 0);
         raster_change_int_at_pixel(r, &r->border_changes, 8, w, 0);
     },
     {"bg 0..39", "bg 40..95", "fg 0..2", "fg 3..7", "range -16..49", "range 50..103"}},
    {"cache off: the whole line",
     [](raster_state *r, int *) { raster_set_cache_enabled(r, 0); },
     {"line", "sprites draw fg"}},
    {"open left border: the whole line",
     [](raster_state *r, int *) { r->open_left_border = 1; },
     {"line", "sprites draw fg"}},
    {"open right border: the whole line",
     [](raster_state *r, int *) { r->open_right_border = 1; },
     {"line", "sprites draw fg"}},
    {"cache miss: refilled and drawn from the entry",
     [](raster_state *r, int *) { raster_force_full_refresh(r); },
     {"fill 1", "cached 0..7", "sprites draw entry"}},
    {"cache hit: nothing drawn, collisions replayed",
     [](raster_state *, int *) {},
     {"fill 0", "collisions"}},
    {"cache, one column changed: that column and the sprites",
     [](raster_state *, int *) { chip.chars[6] ^= 0x01; },
     {"fill 0", "cached 6..6", "sprites draw entry"}},
};

TEST_F(RasterTest, EachLineReachesTheBufferInOneOfFourWays)
{
    sprite_on(0, 40);
    for (const way_case &c : way_cases) {
        SCOPED_TRACE(c.name);
        // Two quiet frames undo the after-effects of the case before, such as a line that was
        // drawn with changes and is due for a full redraw.
        settle();
        run_to(4);
        c.prepare(r, &watched);
        chip.calls.clear();
        run_line();
        EXPECT_EQ(chip.calls, c.calls);
        // Takes back the settings a case may have changed; a cache left off would turn the later
        // cases into whole-line draws.
        raster_set_cache_enabled(r, 1);
        r->open_left_border = r->open_right_border = 0;
    }
}

// The same line state gives the same pixels whichever way it is drawn.
TEST_F(RasterTest, AllWaysOfDrawingGiveTheSameLine)
{
    // Sprite 0 covers x 40 to 63. Sprite 1 is 48 pixels wide and ends at 17, so it hides two of
    // the three gap pixels.
    sprite_on(0, 40);
    sprite_on(1, -30, 1); // reaches from beyond the extra left border into the screen
    r->xscroll = 3;
    settle();
    auto draw_line_4 = [&](void (*prepare)(raster_state *), bool wipe = true) {
        run_to(4);
        if (wipe)
            fill_line(4, 0xee);
        prepare(r);
        run_line();
        return line(4);
    };
    std::vector<uint8_t> uncached =
        draw_line_4([](raster_state *r) { raster_set_cache_enabled(r, 0); });
    raster_set_cache_enabled(r, 1);
    std::vector<uint8_t> refilled = draw_line_4([](raster_state *r) { raster_force_full_refresh(r); });
    std::vector<uint8_t> with_changes = draw_line_4([](raster_state *r) {
        // Changes that keep every value as it is still split every pass.
        raster_change_int_at_pixel(r, &r->background_changes, 40, &r->background_color,
                                   BACKGROUND);
        // Writes the scroll value that is already set: the foreground pass is split at column 3,
        // but nothing moves.
        raster_change_int_at_column(r, 3, &r->xscroll, 3);
        raster_change_int_at_pixel(r, &r->sprite_changes, 50, &r->sprites->sprites[0].x, 40);
        raster_change_int_at_pixel(r, &r->border_changes, 8, &r->border_color, BORDER);
        raster_change_int_at_pixel(r, &r->border_changes, 90, &r->border_color, BORDER);
    });
    // A partial redraw from the cache over last frame's line, in which
    // column 2 differed.
    chip.chars[2] ^= 0xff;
    // Puts the line with column 2 inverted into both the entry and the buffer. After the column is
    // turned back, it is the one difference the next fill can find.
    draw_line_4([](raster_state *r) { raster_force_full_refresh(r); });
    chip.chars[2] ^= 0xff;
    r->full_refresh_pending = 0;
    std::vector<uint8_t> partial =
        draw_line_4([](raster_state *) { chip.calls.clear(); }, false);
    ASSERT_GE(chip.calls.size(), 2u);
    // The log was cleared just before the line ran, so call 0 is the fill and call 1 the draw from
    // the cache.
    EXPECT_EQ(chip.calls[1], "cached 2..2");

    EXPECT_EQ(refilled, uncached);
    EXPECT_EQ(with_changes, uncached);
    EXPECT_EQ(partial, uncached);
    // And the picture is the expected one: border, the gap, sprites, columns.
    EXPECT_EQ(uncached[EL + 0], BORDER);
    EXPECT_EQ(uncached[EL - 10], SPRITE_COLOR + 1); // sprite 1 in the extra border
    EXPECT_EQ(uncached[EL + GX], SPRITE_COLOR + 1);  // ... and over part of the gap
    // x 18 is the one pixel of the gap 16 to 18 that sprite 1 leaves free.
    EXPECT_EQ(uncached[EL + GX + 2], SCROLL_FILL);
    EXPECT_EQ(uncached[EL + 40], SPRITE_COLOR);
    EXPECT_EQ(uncached[EL + GX + 3 + 8 * 7], BACKGROUND); // column 7 = 0x55: first bit clear
    EXPECT_EQ(uncached[EL + GX + 3 + 8 * 7 + 1], 10 + 3);
    // The scrolled graphics reach to x 82, but the window stops at 80: the border is drawn over
    // their last three pixels.
    EXPECT_EQ(uncached[EL + XSTOP], BORDER);
}

// ---- the dirty rectangle and the refresh -----------------------------------------------------

struct dirty_case {
    const char *name;
    // The raster's dirty rectangle in screen pixels and buffer lines; both ends are included.
    unsigned x0, x1, y0, y1;
    int pal;
    bool refreshed;
    unsigned sx, sy, tx, ty, w, h;
};
// The canvas shows lines 1-9 from its top, screen x 0 at its left.
const dirty_case dirty_cases[] = {
    {"one pixel", 40, 40, 5, 5, 0, true, EL + 40, 5, 40, 4, 1, 1},
    {"one pixel with PAL emulation: 9 x 2", 40, 40, 5, 5, 1, true, EL + 36, 5, 36, 4, 9, 2},
    {"PAL widening at the left edge is cut", 0, 0, 5, 5, 1, true, EL, 5, 0, 4, 5, 2},
    {"a line above the canvas", 10, 20, 0, 0, 0, false, 0, 0, 0, 0, 0, 0},
    {"lines from above the canvas are cut", 10, 20, 0, 2, 0, true, EL + 10, 1, 10, 0, 11, 2},
    {"the canvas's last line", 0, 95, 9, 9, 0, true, EL, 9, 0, 8, 96, 1},
    {"a line just below the canvas", 0, 95, 10, 10, 0, false, 0, 0, 0, 0, 0, 0},
    {"PAL widening past the last line is cut", 0, 95, 9, 9, 1, true, EL, 9, 0, 8, 96, 1},
};

TEST_F(RasterTest, TheDirtyRectangleReachesTheCanvasClippedToIt)
{
    settle();
    for (const dirty_case &c : dirty_cases) {
        SCOPED_TRACE(c.name);
        refreshes.clear();
        video_colors.pal_emulation = c.pal;
        r->dirty_xmin = c.x0;
        r->dirty_xmax = c.x1;
        r->dirty_ymin = c.y0;
        r->dirty_ymax = c.y1;
        // The four limits count only while the rectangle is marked as not empty.
        r->dirty_empty = 0;
        raster_refresh_dirty_area(r);
        if (c.refreshed) {
            ASSERT_EQ(refreshes.size(), 1u);
            EXPECT_EQ(refreshes[0], rect(c.sx, c.sy, c.tx, c.ty, c.w, c.h));
        } else {
            EXPECT_TRUE(refreshes.empty());
        }
        // The rectangle is used up even when none of it lies on the canvas.
        EXPECT_EQ(r->dirty_empty, 1);
    }
}

TEST_F(RasterTest, AFrameWithoutChangesRefreshesNothing)
{
    sprite_on(0, 40);
    settle();
    run_frame();
    EXPECT_TRUE(refreshes.empty());
    // One changed column on the graphics lines: just those lines, from the
    // graphics' left edge to the end of the column.
    chip.chars[1] ^= 0x10;
    run_frame();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL + GX, YSTART, GX, YSTART - FIRST, 16, YSTOP - YSTART));
}

struct held_case {
    const char *name;
    int skip, update;
};
// Each of the two switches holds a frame back by itself.
const held_case held_cases[] = {
    {"skipped frame", 1, 1},
    {"updates switched off", 0, 0},
};

TEST_F(RasterTest, AFrameNotShownKeepsItsDirtyRectangleForTheNextShownFrame)
{
    for (const held_case &c : held_cases) {
        SCOPED_TRACE(c.name);
        settle();
        raster_set_skip_frame(r, c.skip);
        raster_set_update_enabled(r, c.update);
        chip.chars[5] = 0x80; // column 5: one pixel more
        run_frame();
        EXPECT_TRUE(refreshes.empty());
        // The lines were drawn into the buffer all the same, so the area must be remembered until
        // a frame is shown.
        EXPECT_EQ(r->dirty_empty, 0);
        raster_set_skip_frame(r, 0);
        raster_set_update_enabled(r, 1);
        run_frame(); // nothing changes, but the held rectangle goes out
        ASSERT_EQ(refreshes.size(), 1u);
        // From x 16 to the end of column 5 at 63, 48 pixels, on the four graphics lines.
        EXPECT_EQ(refreshes[0], rect(EL + GX, YSTART, GX, YSTART - FIRST, 48, YSTOP - YSTART));
        // Column 5 is cleared again, and the settling frames of the next case take that change in.
        chip.chars[5] = 0x00;
    }
}

TEST_F(RasterTest, AFullRefreshCoversTheVisibleAreaAndEndsAfterOneDisplayedFrame)
{
    settle();
    raster_force_full_refresh(r);
    run_frame();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL, FIRST, 0, 0, VW, VH));
    EXPECT_EQ(r->full_refresh_pending, 0);
    refreshes.clear();
    // A second frame tells whether the refresh has really ended or would repeat.
    run_frame();
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(RasterTest, AFrameDrawnWithoutACanvasIsRefreshedWholeOnceThereIsOne)
{
    settle();
    // Takes the canvas away in the middle of a run: lines are still drawn, but the frame is not
    // handed over.
    startup_console_mode = 1;
    chip.chars[5] = 0x80; // column 5: one pixel more
    run_frame();
    EXPECT_TRUE(refreshes.empty());
    startup_console_mode = 0;
    run_frame(); // nothing changes, but what was drawn unseen goes out
    ASSERT_EQ(refreshes.size(), 1u);
    // The whole visible area goes out, unlike a skipped frame, which later sends just the part
    // that changed.
    EXPECT_EQ(refreshes[0], rect(EL, FIRST, 0, 0, VW, VH));
    refreshes.clear();
    run_frame();
    EXPECT_TRUE(refreshes.empty());
    chip.chars[5] = 0x00;
}

TEST_F(RasterTest, ALineDrawnWithChangesIsRedrawnInFullTheNextFrame)
{
    settle();
    run_to(4);
    raster_change_int_at_pixel(r, &r->background_changes, 40, &watched, 1);
    run_frame();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL, 4, 0, 3, SW, 1));
    clear_logs();
    run_frame();
    EXPECT_EQ(std::count(chip.calls.begin(), chip.calls.end(), "fill 1"), 1);
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL, 4, 0, 3, SW, 1));
    clear_logs();
    run_frame();
    EXPECT_TRUE(refreshes.empty());
}

TEST_F(RasterTest, BlankLinesRememberTheirBorderColour)
{
    settle();
    r->border_color = 12;
    run_frame();
    // Every displayed line shows border, graphics lines too.
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL, FIRST, 0, 0, SW, VH));
    for (int x = 0; x < SW; x++)
        ASSERT_EQ(pixel(1, x), 12) << x;

    // A border colour change along a blank line splits it there ...
    run_to(1);
    raster_change_int_at_pixel(r, &r->border_changes, 30, &r->border_color, 13);
    run_line();
    EXPECT_EQ(pixel(1, 29), 12);
    EXPECT_EQ(pixel(1, 30), 13);
    EXPECT_EQ(pixel(1, SW - 1), 13);
    r->border_color = 12;
    clear_logs();
    run_frame();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL, 1, 0, 0, SW, 1));
    // ... and the next frame draws that line again in one colour.
    clear_logs();
    run_frame();
    ASSERT_EQ(refreshes.size(), 1u);
    // The line held two colours, so its remembered border colour cannot count as a match and it is
    // drawn once more in full.
    EXPECT_EQ(refreshes[0], rect(EL, 1, 0, 0, SW, 1));
    EXPECT_EQ(pixel(1, 0), 12);
    EXPECT_EQ(pixel(1, SW - 1), 12);
    clear_logs();
    run_frame();
    EXPECT_TRUE(refreshes.empty());
}

// ---- bounds ------------------------------------------------------------------------------------

TEST_F(RasterTest, ChangeListsHoldAtMost512EntriesAndStillDrawTheLine)
{
    settle();
    run_to(4);
    for (int i = 0; i < 600; i++) {
        raster_change_int_at_pixel(r, &r->border_changes, 50, &watched, i);
        // An x past the screen fills the list for the next line, so both lists are pushed over
        // their limit in one loop.
        raster_change_int_at_pixel(r, &r->border_changes, SW + 1, &watched, i);
    }
    // Of the 600 changes, the first 512 fill the list; the list does not grow past that.
    EXPECT_EQ(r->border_changes.count, RASTER_CHANGES_MAX);
    EXPECT_EQ(r->next_line_changes.count, RASTER_CHANGES_MAX);
    run_line();
    EXPECT_EQ(r->border_changes.count, 0);
    // Finishing the line also empties the list for the next line, since its entries are due as
    // soon as the line is over.
    EXPECT_EQ(r->next_line_changes.count, 0);
    EXPECT_EQ(pixel(4, XSTOP), BORDER);
}

TEST_F(RasterTest, ANewScreenHeightRecreatesTheCacheAndTheBuffer)
{
    settle();
    raster_change_geometry(r, VW, VH, SW, SH + 4, GW, GH, TW, 1, GX, GY, 0, FIRST, LAST, EL, ER);
    EXPECT_EQ(r->cache_lines, unsigned(SH + 4));
    // New entries are marked as changed, so the first use of each is a miss and no line is taken
    // from an entry that was never filled.
    for (unsigned y = 0; y < r->cache_lines; y++)
        ASSERT_EQ(r->cache[y].changed, 1) << y;
    EXPECT_EQ(r->output->draw_buffer->height, unsigned(SH + 4));
    EXPECT_EQ(r->output->draw_buffer->width, unsigned(LINE));
    // The last line of the new buffer, extra borders included, starts out as zero.
    EXPECT_EQ(line(SH + 3), std::vector<uint8_t>(LINE, 0));
    // The chip goes on from the line it was on.
    run_frame();
    run_frame();
    // x 48 is in column 4, which is all foreground in colour 10: the graphics are back in the new
    // buffer.
    EXPECT_EQ(pixel(4, GX + 32), 10);
}

// The raster keeps the buffer's layout from line to line; each of these
// changes must reach the very next line drawn.
struct layout_case {
    const char *name;
    unsigned sw, sh, first, last, el, er;
};
const layout_case layout_cases[] = {
    {"wider line", SW + 16, SH, FIRST, LAST, EL, ER},
    {"more lines", SW, SH + 4, FIRST, LAST + 4, EL, ER},
    {"fewer lines", SW, SH - 2, FIRST, LAST - 2, EL, ER},
    {"displayed range moved", SW, SH, FIRST + 2, LAST - 1, EL, ER},
    {"wider extra borders", SW, SH, FIRST, LAST, EL + 8, ER + 8},
};

TEST_F(RasterTest, EveryLineDrawsIntoItsOwnBufferLineAfterAGeometryChange)
{
    for (const layout_case &c : layout_cases) {
        SCOPED_TRACE(c.name);
        settle();
        run_to(5);
        raster_change_geometry(r, VW, VH, c.sw, c.sh, GW, GH, TW, 1, GX, GY, 0, c.first, c.last,
                               c.el, c.er);
        raster_force_full_refresh(r);
        // The rest of this frame, then two whole ones; every displayed line
        // is drawn again, ending in the right border.
        unsigned hidden = 0, lines = (c.sh - 5) + 2 * c.sh;
        for (unsigned i = 0; i < lines; i++) {
            unsigned y = r->current_line;
            run_line();
            uint8_t *own = raster_line_pointer(r, y);
            // After a line has run, draw_ptr still points to where it was drawn. A line without a
            // place in the buffer must have used the spare line.
            ASSERT_EQ(r->draw_ptr, own != nullptr ? own : r->spare_line + c.el) << "line " << y;
            if (y >= c.first && y <= c.last)
                ASSERT_EQ(own[c.sw - 1], BORDER) << "line " << y;
            else if (i >= c.sh - 5)
                hidden++;
        }
        EXPECT_EQ(r->current_line, 0u);
        EXPECT_EQ(hidden, 2 * (c.sh - (c.last - c.first + 1)));
        // Returns to the standard screen, so each case starts its change from the same layout.
        raster_change_geometry(r, VW, VH, SW, SH, GW, GH, TW, 1, GX, GY, 0, FIRST, LAST, EL, ER);
        raster_force_full_refresh(r);
    }
}

int failing_allocate(video_output *, uint8_t **, unsigned, unsigned, unsigned *)
{
    return -1;
}
const video_screen_buffer_ops failing_ops = {failing_allocate, nullptr, nullptr};

TEST_F(RasterTest, AFailedBufferAllocationLeavesNoBufferAndTheLinesStillRun)
{
    sprite_on(0, 40);
    settle();
    // Installed just for the one geometry change and removed directly after it, so the fixture's
    // clean-up does not work with these operations.
    r->output->buffer_ops = &failing_ops;
    raster_change_geometry(r, VW, VH, SW + 8, SH, GW, GH, TW, 1, GX, GY, 0, FIRST, LAST, EL, ER);
    r->output->buffer_ops = nullptr;
    const video_screen_buffer *db = r->output->draw_buffer;
    EXPECT_EQ(db->buffer, nullptr);
    EXPECT_EQ(db->width, unsigned(LINE)); // the old size stays
    EXPECT_EQ(raster_line_pointer(r, 4), nullptr);
    raster_change_int_at_pixel(r, &r->border_changes, 20, &watched, 3);
    run_frame();
    // Changes queued for a line are applied even though there is nowhere to draw it.
    EXPECT_EQ(watched, 3);
    // Nothing drawn: every line's sprites went to the spare line.
    EXPECT_EQ(std::count(chip.calls.begin(), chip.calls.end(), "sprites spare blank"), SH);
}

// ---- output, palette, screenshot -------------------------------------------------------------

TEST_F(RasterTest, ANewPaletteIsKeptAndRedrawsTheWholeFrame)
{
    settle();
    palette *first = palette_new(16, nullptr);
    palette *second = palette_new(16, nullptr);
    // From here on the raster owns the palette: the test deletes neither of the two.
    EXPECT_EQ(raster_replace_palette(r, first), 0);
    EXPECT_EQ(r->palette, first);
    EXPECT_EQ(r->full_refresh_pending, 1);
    EXPECT_EQ(raster_replace_palette(r, second), 0); // the first is freed
    EXPECT_EQ(r->palette, second);
    run_frame();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_EQ(refreshes[0], rect(EL, FIRST, 0, 0, VW, VH));
}

TEST_F(RasterTest, AVideoStandardChangeResizesEveryOpenRasterAndRedrawsIt)
{
    settle();
    raster_resize_all();
    // One raster is open, so there is one call, with the canvas size and not the larger screen
    // size.
    ASSERT_EQ(resizes.size(), 1u);
    EXPECT_EQ(resizes[0], std::make_pair(unsigned(VW), unsigned(VH)));
    EXPECT_EQ(r->full_refresh_pending, 1);
}

TEST_F(RasterTest, TheScreenshotAndTheRefreshInfoDescribeTheDrawBuffer)
{
    palette *colors = palette_new(16, nullptr);
    raster_replace_palette(r, colors);
    screenshot_record record = {};
    raster_fill_screenshot(r, &record);
    EXPECT_EQ(record.palette, colors);
    EXPECT_EQ(record.max_width, unsigned(SW));
    EXPECT_EQ(record.max_height, unsigned(SH));
    EXPECT_EQ(record.x_offset, unsigned(EL));
    EXPECT_EQ(record.x_size_factor, 1u);
    EXPECT_EQ(record.y_size_factor, 1u);
    EXPECT_EQ(record.first_displayed_line, unsigned(FIRST));
    EXPECT_EQ(record.last_displayed_line, unsigned(LAST));
    EXPECT_EQ(record.first_x, unsigned(EL));
    EXPECT_EQ(record.draw_buffer, r->output->draw_buffer->buffer);
    EXPECT_EQ(record.line_size, unsigned(LINE));

    raster_refresh_info info = {};
    r->output->render->doublesizex = 1;
    r->output->render->doublesizey = 1;
    raster_get_refresh_info(r, &info);
    EXPECT_EQ(info.buffer, r->output->draw_buffer->buffer);
    EXPECT_EQ(info.line_size, unsigned(LINE));
    EXPECT_EQ(info.first_x, unsigned(2 * EL));
    EXPECT_EQ(info.first_line, unsigned(2 * FIRST));

    raster_set_title(r, "QARN: C64 emulator");
    EXPECT_STREQ(r->viewport->title, "QARN: C64 emulator");
    // The function returns the former state: 1 when updates are switched off, then 0 when they
    // come on again.
    EXPECT_EQ(raster_set_update_enabled(r, 0), 1);
    EXPECT_EQ(raster_set_update_enabled(r, 1), 0);
}

TEST(RasterConsoleTest, InConsoleModeTheBufferExistsButNoCanvasIsTouched)
{
    int saved = startup_console_mode;
    startup_console_mode = 1;
    // This test runs without the fixture, so it clears the shared logs itself.
    refreshes.clear();
    resizes.clear();
    auto *r = new raster_state{};
    fake_raster = r;
    raster_setup(r, 1);
    // The canvas callbacks are installed even here, so a call made despite console mode would be
    // recorded.
    r->output->canvas = {canvas_resize, canvas_refresh, nullptr, nullptr, nullptr};
    raster_change_geometry(r, VW, VH, SW, SH, GW, GH, TW, 1, GX, GY, 0, FIRST, LAST, EL, ER);
    ASSERT_EQ(raster_open_output(r), 0);
    EXPECT_EQ(r->realized, 1);
    EXPECT_EQ(r->output->initialised, 1);
    ASSERT_NE(r->output->draw_buffer->buffer, nullptr);
    r->border_color = 5;
    r->display_ystop = 0; // border on every line
    for (int i = 0; i < 2 * SH; i++)
        raster_finish_line(r);
    // The lines were drawn into the buffer in the border colour, although no canvas ever received
    // them.
    EXPECT_EQ(raster_line_pointer(r, 5)[0], 5);
    EXPECT_TRUE(refreshes.empty());
    EXPECT_TRUE(resizes.empty());
    raster_destroy(r);
    delete r;
    fake_raster = nullptr;
    startup_console_mode = saved;
}

} // namespace
