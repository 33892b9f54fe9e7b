// The line cache: which changes of a line's state make it miss, the
// extent of changed sprites, the redrawn range of a cached line, the
// collisions of lines that are not redrawn, the mode table and sprite set,
// and the VideoCache setting with its options.
#include "video/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/startup_mode.h"

namespace {

// 96 x 12 screen, 8 columns of graphics at x 16 from line 3, lines 1-9 shown.
constexpr int SW = 96, SH = 12, GW = 64, GH = 4, TW = 8, GX = 16, GY = 3;
constexpr int FIRST = 1, LAST = 9, EL = 16, ER = 8;
// The display window spans exactly the 64 graphics pixels, 16 up to but not including 80. Pixel 15
// and pixel 80 are therefore border.
constexpr int XSTART = 16, XSTOP = 80;
constexpr int IDLE_MODE = 1;

// The drawing callbacks get no raster argument and reach it through this pointer. It has to be set
// before any line is run.
raster_state *cache_raster;
uint8_t column_data[TW];
// Counters that tell which way a line took: whole-line draws, cache fills with the rewrite flag,
// and replays of stored collisions. Tests that compare them set them to zero or note the old value
// first.
int line_draws, rewrites, cached_collision_calls;
uint8_t last_replayed_collisions;

// Mode 0 draws each column's byte as its colour and keeps the bytes in
// array 0; the idle mode (1) draws nothing and keeps nothing.
int fill_columns(raster_line_cache_entry *e, int *first, int *last, int rewrite)
{
    rewrites += rewrite ? 1 : 0;
    // An empty range, with lo above hi. The first changed column pulls both ends to itself: if
    // just column 3 differs, both become 3.
    int lo = TW, hi = -1;
    for (int k = 0; k < TW; k++) {
        // With rewrite set, every column counts as changed, so the reported range is 0 to 7
        // whatever the entry held before.
        if (rewrite || e->array[0][k] != column_data[k]) {
            e->array[0][k] = column_data[k];
            lo = std::min(lo, k);
            hi = std::max(hi, k);
        }
    }
    // No column differs: the result 0 means a hit, and the caller's first and last are left as
    // they were.
    if (hi < 0)
        return 0;
    *first = lo;
    *last = hi;
    return 1;
}

// Draws from the bytes stored in the entry and not from column_data, so a pixel can be right only
// if the fill stored the column. With no scroll, column 3 covers x 40 to 47.
void draw_columns(raster_line_cache_entry *e, int a, int b)
{
    for (int k = a; k <= b; k++)
        for (int i = 0; i < 8; i++)
            cache_raster->draw_ptr[GX + cache_raster->xscroll + 8 * k + i] = e->array[0][k];
    // An entry may have no foreground mask, so the pointer is part of the loop condition. Any byte
    // other than zero counts as eight foreground pixels.
    for (int k = a; k <= b && e->foreground_mask; k++)
        e->foreground_mask[k] = e->array[0][k] ? 0xff : 0;
}

// Draws no pixels: the tests need just the number of lines that bypassed the cache.
void draw_whole_line(void)
{
    line_draws++;
}

int fill_nothing(raster_line_cache_entry *, int *, int *, int rewrite)
{
    // Reports a change exactly when a rewrite was asked for. The idle mode's fills are not counted
    // in rewrites, and first and last stay as the caller set them.
    return rewrite;
}

// Every sprite with DMA collides with the background when it lies over a
// column whose mask byte is set.
void sprites_draw(uint8_t *line, const uint8_t *mask)
{
    raster_sprite_set *set = cache_raster->sprites;
    for (unsigned n = 0; n < set->count; n++) {
        if (!(set->dma_mask & (1u << n)))
            continue;
        // Finds the column under the sprite's left edge: x 32 gives (32 - 16) / 8 = 2. The range
        // check comes before mask[k] is read, as a sprite may start left of the graphics or past
        // them.
        int k = (set->sprites[n].x - GX) / 8;
        if (k >= 0 && k < TW && mask[k])
            set->sprite_background_collisions |= static_cast<uint8_t>(1u << n);
    }
}

// Notes what the entry had stored but does not write to the sprite set. Collision bits found in
// the set after a line that was not redrawn were therefore put there by the raster itself.
void sprites_cached_collisions(raster_line_cache_entry *entry)
{
    cached_collision_calls++;
    last_replayed_collisions = entry->sprite_background_collisions;
}

class RasterCacheTest : public ::testing::Test {
protected:
    raster_state *r = nullptr;
    int saved_console = 0;

    void SetUp() override
    {
        saved_console = startup_console_mode;
        // Console mode keeps the raster away from the canvas, for which this fixture installs no
        // callbacks.
        startup_console_mode = 1;
        // The columns hold 1 to 8: all different, so a pixel names its column, and none zero, so
        // each one is foreground for the sprites.
        for (int k = 0; k < TW; k++)
            column_data[k] = static_cast<uint8_t>(k + 1);
        line_draws = rewrites = cached_collision_calls = 0;
        last_replayed_collisions = 0;
        r = new raster_state{};
        cache_raster = r;
        raster_sprite_set_new(r, 8);
        raster_sprite_set_draw(r->sprites, sprites_draw);
        raster_sprite_set_cached_collisions(r->sprites, sprites_cached_collisions);
        raster_install_sprite_cache(r);
        // Room for two modes, 0 and the idle mode 1. The test of the idle mode relies on index 2
        // being the first one outside the table.
        ASSERT_EQ(raster_setup(r, 2), 0);
        raster_modes_set(r->modes, 0, fill_columns, draw_columns, draw_whole_line, nullptr,
                         nullptr);
        raster_modes_set(r->modes, IDLE_MODE, fill_nothing, nullptr, draw_whole_line, nullptr,
                         nullptr);
        raster_modes_set_idle_mode(r->modes, IDLE_MODE);
        raster_change_geometry(r, SW, LAST - FIRST + 1, SW, SH, GW, GH, TW, 1, GX, GY, 0, FIRST,
                               LAST, EL, ER);
        raster_set_cache_enabled(r, 1);
        ASSERT_EQ(raster_open_output(r), 0);
        r->border_color = 1;
        r->scroll_fill_color = 3;
        r->idle_fill_color = 4;
        r->display_xstart = XSTART;
        r->display_xstop = XSTOP;
        r->display_ystart = GY;
        r->display_ystop = GY + GH;
        // Left set, this flag would make each refill a miss and hide what the tests change.
        r->full_refresh_pending = 0;
        at_line(4);
    }

    void TearDown() override
    {
        // The sprite set is reached through the raster, so it is released while the raster still
        // exists.
        raster_sprite_set_destroy(r);
        raster_destroy(r);
        delete r;
        cache_raster = nullptr;
        startup_console_mode = saved_console;
    }

    // Changing current_line by hand leaves draw_ptr on the former line. Without the update the
    // next draw would land in the wrong line of the buffer.
    void at_line(unsigned y)
    {
        r->current_line = y;
        raster_update_draw_pointer(r);
    }
    // Returns 1 when the line had to be filled again and 0 for a hit; the range is dropped, for
    // tests that ask just for hit or miss.
    int refill()
    {
        int first = -1, last = -1;
        return raster_refill_cache(r, &first, &last);
    }
    raster_line_cache_entry &entry() { return r->cache[r->current_line]; }
    // Bits are added to both DMA masks and never taken away, so sprites switched on earlier stay
    // on.
    void sprite_on(int n, int x)
    {
        r->sprites->sprites[n].x = x;
        r->sprites->sprites[n].color = 7;
        r->sprites->dma_mask |= static_cast<uint8_t>(1u << n);
        r->sprites->new_dma_mask |= static_cast<uint8_t>(1u << n);
    }
};

// ---- the key of a cached line ----------------------------------------------------------

struct key_case {
    const char *name;
    void (*change)(raster_state *r);
    int misses;
};
// Most cases change a field of the raster; four plant a flag in cache[4], the entry of the line
// the fixture stands on. The border flags work one way: an entry drawn with a border open misses
// once that border is closed, while opening a border over an entry drawn closed is still a hit.
const key_case key_cases[] = {
    {"nothing changed", [](raster_state *) {}, 0},
    {"vertical scroll moves the graphics line", [](raster_state *r) { r->yscroll++; }, 1},
    {"horizontal scroll", [](raster_state *r) { r->xscroll = 5; }, 1},
    {"video mode", [](raster_state *r) { r->video_mode = 1; }, 1},
    {"idle state selects the idle mode", [](raster_state *r) { r->idle_state = 1; }, 1},
    {"row counter", [](raster_state *r) { r->row_counter = 3; }, 1},
    {"border colour", [](raster_state *r) { r->border_color = 2; }, 1},
    {"display window start", [](raster_state *r) { r->display_xstart = 23; }, 1},
    {"display window stop", [](raster_state *r) { r->display_xstop = 73; }, 1},
    {"scroll fill colour", [](raster_state *r) { r->scroll_fill_color = 9; }, 1},
    {"idle fill colour", [](raster_state *r) { r->idle_fill_color = 9; }, 1},
    {"full refresh", [](raster_state *r) { raster_force_full_refresh(r); }, 1},
    {"line last drawn with changes", [](raster_state *r) { r->cache[4].changed = 1; }, 1},
    {"line last drawn blank", [](raster_state *r) { r->cache[4].blank = 1; }, 1},
    {"drawn with the right border open, now closed",
     [](raster_state *r) { r->cache[4].open_right_border = 1; }, 1},
    {"drawn with the left border open, now closed",
     [](raster_state *r) { r->cache[4].open_left_border = 1; }, 1},
    {"drawn closed, border open now", [](raster_state *r) { r->open_right_border = 1; }, 0},
};

TEST_F(RasterCacheTest, EachFieldOfTheLineKeyMakesTheCacheMiss)
{
    for (const key_case &c : key_cases) {
        SCOPED_TRACE(c.name);
        // Copies the pointers too, not what they point to. For that reason just the key fields are
        // taken back from it, one by one.
        raster_state saved = *r;
        // Brings the entry up to date with the restored fields, whatever the case before left in
        // it. The hit required next proves that a later miss comes from this case's change alone.
        refill();
        ASSERT_EQ(refill(), 0); // stored: a hit
        c.change(r);
        EXPECT_EQ(refill(), c.misses);
        // Restore the key fields for the next case (the entry is refilled
        // from them at its start).
        r->yscroll = saved.yscroll;
        r->xscroll = saved.xscroll;
        r->video_mode = saved.video_mode;
        r->idle_state = saved.idle_state;
        r->row_counter = saved.row_counter;
        r->border_color = saved.border_color;
        r->display_xstart = saved.display_xstart;
        r->display_xstop = saved.display_xstop;
        r->scroll_fill_color = saved.scroll_fill_color;
        r->idle_fill_color = saved.idle_fill_color;
        r->open_right_border = saved.open_right_border;
        // No frame ends in this test, so the flag is taken back by hand; otherwise the next case
        // could not get its hit.
        r->full_refresh_pending = 0;
    }
}

TEST_F(RasterCacheTest, ARefilledLineIsReportedWholeWithItsBordersDrawn)
{
    int first = -1, last = -1;
    ASSERT_EQ(raster_refill_cache(r, &first, &last), 1);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, SW - 1);
    EXPECT_EQ(r->draw_ptr[XSTART - 1], 1);
    // The first pixel of column 7, at x 72, holds that column's byte, 8. Pixels 15, 80 and 95
    // around it show the border colour.
    EXPECT_EQ(r->draw_ptr[GX + 8 * 7], 8);
    EXPECT_EQ(r->draw_ptr[XSTOP], 1);
    EXPECT_EQ(r->draw_ptr[SW - 1], 1);
}

// ---- sprite extents ------------------------------------------------------------------------

struct sprite_state {
    int x, expanded, dma, color;
    // The sprite's pattern for the current line, which is kept in the set's current_data and not
    // in the sprite.
    uint32_t data;
};
struct extent_case {
    const char *name;
    sprite_state before, after;
    // The expected range, compared only when changed is 1. The last value is the sprite's x plus
    // its width, one past its final pixel: 40 + 24 = 64.
    int changed, first, last;
};
// A moved sprite must be erased at its old place and drawn at its new one, so the range joins
// both: 40 to 64 and 41 to 65 give 40 to 65. Cuts at the screen: -20 + 24 = 4 leaves 0 to 4, and
// 90 + 24 = 114 is held to 95.
const extent_case extent_cases[] = {
    {"nothing changed", {40, 0, 1, 7, 5}, {40, 0, 1, 7, 5}, 0, SW, 0},
    {"unexpanded sprite disappears: 24 pixels", {40, 0, 1, 7, 5}, {40, 0, 0, 7, 5}, 1, 40, 64},
    {"x-expanded sprite disappears: 48 pixels", {40, 1, 1, 7, 5}, {40, 1, 0, 7, 5}, 1, 40, 88},
    {"appears", {40, 0, 0, 7, 5}, {40, 0, 1, 7, 5}, 1, 40, 64},
    {"one pixel to the right covers both places", {40, 0, 1, 7, 5}, {41, 0, 1, 7, 5}, 1, 40, 65},
    {"one pixel to the left covers both places", {40, 1, 1, 7, 5}, {39, 1, 1, 7, 5}, 1, 39, 88},
    {"colour only", {40, 0, 1, 7, 5}, {40, 0, 1, 8, 5}, 1, 40, 64},
    {"data only", {40, 0, 1, 7, 5}, {40, 0, 1, 7, 6}, 1, 40, 64},
    {"expansion switched on", {40, 0, 1, 7, 5}, {40, 1, 1, 7, 5}, 1, 40, 88},
    {"left of the screen: cut at 0", {-20, 0, 0, 7, 5}, {-20, 0, 1, 7, 5}, 1, 0, 4},
    {"past the right edge: cut at the line's end", {90, 0, 0, 7, 5}, {90, 0, 1, 7, 5}, 1, 90,
     SW - 1},
};

TEST_F(RasterCacheTest, ChangedSpritesWidenTheRedrawnRangeByTheirExtent)
{
    raster_sprite_set *set = r->sprites;
    for (const extent_case &c : extent_cases) {
        SCOPED_TRACE(c.name);
        // Empties the entry, so the sprite stored by the case before does not count as this case's
        // old state.
        raster_cache_entry_init(&entry(), set);
        auto apply = [&](const sprite_state &s) {
            set->sprites[2].x = s.x;
            set->sprites[2].x_expanded = s.expanded;
            set->sprites[2].color = s.color;
            set->current_data[2] = s.data;
            // An assignment, not an added bit: sprite 2 is the only one that can be on in this
            // test.
            set->dma_mask = s.dma ? 0x04 : 0;
        };
        int first, last;
        apply(c.before);
        // Stores the state before the change. Its result is not checked, as a sprite that is new
        // to the emptied entry is a change of its own.
        raster_sprite_cache_fill(r, &entry(), &first, &last);
        apply(c.after);
        EXPECT_EQ(raster_sprite_cache_fill(r, &entry(), &first, &last), c.changed);
        if (c.changed) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
        // The entry takes over the new mask even if nothing was reported as changed, ready for the
        // next comparison.
        EXPECT_EQ(entry().sprite_mask, c.after.dma ? 0x04 : 0);
    }
}

TEST_F(RasterCacheTest, ASpriteShownBeforeTheEntryWasClearedIsNoChangeWhenGone)
{
    raster_sprite_set *set = r->sprites;
    set->sprites[2].x = 40;
    set->dma_mask = 0x04;
    int first, last;
    ASSERT_EQ(raster_sprite_cache_fill(r, &entry(), &first, &last), 1);
    // Clearing forgets the stored sprite. When the sprite is then switched off, old and new state
    // are both without it, so no area needs erasing.
    raster_cache_entry_init(&entry(), set);
    set->dma_mask = 0;
    EXPECT_EQ(raster_sprite_cache_fill(r, &entry(), &first, &last), 0);
    set->dma_mask = 0x04;
    EXPECT_EQ(raster_sprite_cache_fill(r, &entry(), &first, &last), 1);
    EXPECT_EQ(first, 40);
    EXPECT_EQ(last, 64);
}

struct clip_case {
    const char *name;
    int x;
    int first, last;
};
// Both ranges start at the window's left edge, 16. A sprite at 70 reaches to 94 and is cut to 80.
// A sprite at 0 ends at 24, but the range goes on to 79, the last pixel of the graphics.
const clip_case clip_cases[] = {
    {"over the right border", 70, XSTART, XSTOP},
    {"over the left border", 0, XSTART, GX + 8 * 7 + 7},
};

TEST_F(RasterCacheTest, ASpriteColourChangeRedrawsWithinTheDisplayWindowOnly)
{
    for (const clip_case &c : clip_cases) {
        SCOPED_TRACE(c.name);
        sprite_on(0, c.x);
        // Forces the entry to take in this case's sprite with colour 7. Once the flag is cleared,
        // the colour set below is the one difference left.
        raster_force_full_refresh(r);
        refill();
        r->full_refresh_pending = 0;
        r->sprites->sprites[0].color = 12;
        int first = -1, last = -1;
        EXPECT_EQ(raster_draw_cached(r, &first, &last, 0), 1);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        r->sprites->sprites[0].color = 7;
    }
}

TEST_F(RasterCacheTest, OneChangedColumnIsRedrawnFromTheGraphicsEdgeToItsEnd)
{
    refill();
    column_data[3] = 0x33;
    int first = -1, last = -1;
    EXPECT_EQ(raster_draw_cached(r, &first, &last, 0), 1);
    EXPECT_EQ(first, GX);
    // Column 3 ends at 16 + 24 + 7 = 47. The range starts at the graphics' left edge, 16, although
    // the column itself starts at 40.
    EXPECT_EQ(last, GX + 3 * 8 + 7);
    EXPECT_EQ(r->draw_ptr[GX + 3 * 8], 0x33);
    // The first draw stored the new byte in the entry, so the same line is now a hit.
    EXPECT_EQ(raster_draw_cached(r, &first, &last, 0), 0);
}

// ---- collisions of lines that are not redrawn ------------------------------------------------

TEST_F(RasterCacheTest, ALineTakenFromTheCacheKeepsItsCollisions)
{
    sprite_on(1, GX + 8 * 2); // over column 2, which has foreground
    raster_sprite_set *set = r->sprites;
    // The loops below count lines from 0 and run whole frames of 12, so y equals current_line on
    // every pass.
    at_line(0);
    for (int frame = 0; frame < 3; frame++) {
        for (unsigned y = 0; y < SH; y++) {
            // The chip clears the line's collision bytes before each line.
            set->sprite_sprite_collisions = set->sprite_background_collisions = 0;
            unsigned before = cached_collision_calls;
            raster_finish_line(r);
            if (frame == 2 && y == 4) {
                // The replay counter went up by one for this line, which tells that it was not
                // drawn again. The value 0x02 is the bit of sprite 1, kept from the frame that did
                // draw it.
                EXPECT_EQ(cached_collision_calls, before + 1); // not redrawn ...
                EXPECT_EQ(last_replayed_collisions, 0x02);
                EXPECT_EQ(set->sprite_background_collisions, 0x02); // ... yet it collided
            }
        }
    }
}

// ---- mode table and sprite set -------------------------------------------------------------

struct idle_case {
    unsigned index;
    int result;
};
const idle_case idle_cases[] = {{0, 0}, {1, 0}, {2, -1}, {UINT_MAX, -1}};

TEST_F(RasterCacheTest, TheIdleModeMustBeOneOfTheTablesModes)
{
    for (const idle_case &c : idle_cases) {
        SCOPED_TRACE(c.index);
        // Starts each case from 1, so that a refused index can be seen to leave the old mode and
        // index 0 to replace it.
        raster_modes_set_idle_mode(r->modes, 1);
        EXPECT_EQ(raster_modes_set_idle_mode(r->modes, c.index), c.result);
        EXPECT_EQ(r->modes->idle_mode, c.result == 0 ? c.index : 1u);
    }
}

TEST_F(RasterCacheTest, ANewOrClearedSpriteSetStartsWithEveryFieldZero)
{
    raster_sprite_set *set = r->sprites;
    for (unsigned n = 0; n < set->count; n++) {
        EXPECT_EQ(set->sprites[n].x_shift, 0);
        EXPECT_EQ(set->sprites[n].x_shift_sum, 0);
    }
    EXPECT_EQ(set->current_data, set->buffer_a);
    EXPECT_EQ(set->new_data, set->buffer_b);

    // Gives all fields of one sprite a value other than zero, so a field that the clearing forgets
    // would keep it.
    set->sprites[3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    set->dma_mask = set->new_dma_mask = set->visible_mask = 0xff;
    // The two buffers change places here, so the check that current_data points to buffer_a again
    // has something to prove.
    set->current_data = set->buffer_b;
    set->new_data = set->buffer_a;
    set->buffer_a[3] = 0x123456;
    raster_sprites_clear(set);
    const raster_sprite &s = set->sprites[3];
    EXPECT_EQ(s.x + s.y + s.x_shift + s.x_shift_sum + s.color + s.mc + s.dma_active, 0);
    EXPECT_EQ(set->dma_mask | set->new_dma_mask | set->visible_mask, 0);
    EXPECT_EQ(set->buffer_a[3], 0u);
    EXPECT_EQ(set->current_data, set->buffer_a);
    // The chip's callbacks stay.
    EXPECT_EQ(set->draw, sprites_draw);
    EXPECT_EQ(set->cached_collisions, sprites_cached_collisions);
}

TEST_F(RasterCacheTest, TheCachedForegroundMaskIsEmptyLeftOfTheScreen)
{
    // Sprites in the off-screen border read the mask at negative indices.
    const uint8_t *mask = entry().foreground_mask;
    // Ends the test on a null mask before the loop indexes it. The pointer stands RASTER_MASK_PAD
    // bytes into its storage, which makes the negative indices valid.
    ASSERT_NE(mask, nullptr);
    for (int i = -RASTER_MASK_PAD; i < 0; i++)
        ASSERT_EQ(mask[i], 0) << i;
}

// ---- the VideoCache setting and its options --------------------------------------------------

TEST(RasterCacheSettingTest, TheOptionsSwitchTheCacheAndEachSwitchRedrawsTheWholeFrame)
{
    // The setting and its options are entered in these two tables, so both must exist before
    // anything is registered.
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(cmdline_table_create(), 0);
    int saved_console = startup_console_mode;
    startup_console_mode = 1;
    auto *r = new raster_state{};
    cache_raster = r;

    ASSERT_EQ(video_register_cache_settings("RTEST", r, nullptr), 0);
    // Registering the setting gives the new, zeroed raster its output, before raster_setup has
    // run. The raster's own viewport and geometry pointers must be the same objects as the
    // output's.
    ASSERT_NE(r->output, nullptr);
    EXPECT_EQ(r->viewport, r->output->viewport);
    EXPECT_EQ(r->geometry, r->output->geometry);
    ASSERT_EQ(video_register_cache_options("RTEST", nullptr), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    ASSERT_EQ(raster_setup(r, 1), 0);
    raster_modes_set(r->modes, 0, fill_columns, draw_columns, draw_whole_line, nullptr, nullptr);
    raster_change_geometry(r, SW, LAST - FIRST + 1, SW, SH, GW, GH, TW, 1, GX, GY, 0, FIRST, LAST,
                           EL, ER);
    // The factory values were applied before the raster had its modes and geometry, so the setting
    // is handed to it once more now that both exist.
    ASSERT_EQ(resource_reapply("RTESTVideoCache"), 0);
    ASSERT_EQ(raster_open_output(r), 0);
    r->display_ystart = 0;
    r->display_ystop = SH; // no vertical border
    r->display_xstart = XSTART;
    r->display_xstop = XSTOP;

    int value = -1;
    ASSERT_EQ(resource_get("RTESTVideoCache", &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(r->cache_enabled, 1);

    int ambiguous = 0;
    // With these options a plus sign switches the cache off and a minus sign switches it on.
    const option_declaration *off = cmdline_find_option("+RTESTvcache", &ambiguous);
    const option_declaration *on = cmdline_find_option("-RTESTvcache", &ambiguous);
    ASSERT_NE(off, nullptr);
    ASSERT_NE(on, nullptr);
    EXPECT_STREQ(off->description, "Disable the video cache");
    EXPECT_STREQ(on->description, "Enable the video cache");

    struct step {
        const char *option;
        int enabled;
        int whole_lines, refills; // of the displayed lines in the next frame
    };
    const int shown = LAST - FIRST + 1;
    // Nine lines are displayed. With the cache off, each of them is drawn whole; with it on again,
    // the pending refresh makes each a refill with the rewrite flag.
    const step steps[] = {{"+RTESTvcache", 0, shown, 0}, {"-RTESTvcache", 1, 0, shown}};
    for (const step &s : steps) {
        SCOPED_TRACE(s.option);
        // Two full frames in the old setting come first, so a refresh pending from before is used
        // up and the one seen below comes from the option.
        for (int i = 0; i < 2 * SH; i++)
            raster_finish_line(r);
        char program[] = "qarn";
        char word[32];
        snprintf(word, sizeof word, "%s", s.option);
        // cmdline_apply takes words that can be written to, so both are copied into arrays and not
        // passed as literals. The list ends with a null pointer, as for main.
        char *argv[] = {program, word, nullptr};
        int argc = 2;
        ASSERT_EQ(cmdline_apply(&argc, argv), 0);
        EXPECT_EQ(r->cache_enabled, s.enabled);
        EXPECT_EQ(r->full_refresh_pending, 1);
        line_draws = rewrites = 0;
        // Exactly one frame: the pending refresh must redraw each displayed line once and be over
        // at the frame's end.
        for (int i = 0; i < SH; i++)
            raster_finish_line(r);
        EXPECT_EQ(line_draws, s.whole_lines);
        EXPECT_EQ(rewrites, s.refills);
        EXPECT_EQ(r->full_refresh_pending, 0);
    }
    // A negative value keeps the setting but still redraws.
    r->full_refresh_pending = 0;
    EXPECT_EQ(resource_set("RTESTVideoCache", -1), 0);
    EXPECT_EQ(r->cache_enabled, 1);
    EXPECT_EQ(r->full_refresh_pending, 1);

    // This raster was given no sprite set, so there is none to release first. The option table and
    // the resource store go after the raster.
    raster_destroy(r);
    delete r;
    cache_raster = nullptr;
    cmdline_table_free();
    resource_store_free();
    startup_console_mode = saved_console;
}

} // namespace
