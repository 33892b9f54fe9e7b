// raster_cache.cpp - the line cache, the mode table and the sprite set of the
// raster renderer (see raster.h), with the default sprite-aware cache
// callbacks and the per-chip VideoCache setting.
//
// A cache entry remembers what one screen line was drawn with. A line whose
// key (graphics line, scroll, mode, colours, window, borders) is unchanged
// is not drawn again unless the chip's fill-cache callback finds changed
// columns or the sprites changed; then only those columns and the changed
// sprites' extent are drawn and refreshed.
#include "video/raster.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "video/video_settings.h"

namespace {

// A run of one colour. The side borders and the scroll gap are runs of 16
// to 64 pixels: two or four overlapping 16-byte stores cost less there
// than a call.
inline void cache_fill_run(uint8_t *p, uint8_t color, size_t n)
{
    if (n < 16 || n > 64) {
        memset(p, color, n);
        return;
    }
    const uint64_t word = 0x0101010101010101ull * color;
    uint8_t pattern[16];
    memcpy(pattern, &word, 8);
    memcpy(pattern + 8, &word, 8);
    memcpy(p, pattern, 16);
    memcpy(p + n - 16, pattern, 16);
    if (n > 32) {
        memcpy(p + 16, pattern, 16);
        memcpy(p + n - 32, pattern, 16);
    }
}

[[gnu::always_inline]] inline void cache_fill(raster_state *raster, int x0, int x1, int color)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, static_cast<int>(raster->geometry->screen_width) - 1);
    if (x0 > x1)
        return;
    cache_fill_run(raster->draw_ptr + x0, static_cast<uint8_t>(color),
                   static_cast<size_t>(x1 - x0 + 1));
}

unsigned cache_mode_index(const raster_state *raster)
{
    return raster->idle_state && raster->modes ? raster->modes->idle_mode : raster->video_mode;
}

const raster_modes_entry *cache_mode(const raster_state *raster, unsigned m)
{
    return raster->modes && m < raster->modes->count ? &raster->modes->entries[m] : nullptr;
}

raster_line_cache_entry *cache_entry(raster_state *raster)
{
    if (!raster->cache || raster->current_line >= raster->cache_lines)
        return nullptr;
    return &raster->cache[raster->current_line];
}

// The cache's copy of a line's foreground mask has the raster mask's left
// padding: the chip's sprite drawing reads it at the same negative indices
// (sprites in the off-screen border) as the live mask.
uint8_t *cache_mask_alloc(void)
{
    auto *block = static_cast<uint8_t *>(heap_alloc_zeroed(RASTER_MASK_PAD + RASTER_MASK_SIZE, 1));
    return block + RASTER_MASK_PAD;
}

void cache_mask_free(uint8_t *mask)
{
    if (mask)
        heap_free(mask - RASTER_MASK_PAD);
}

void sprite_cache_clear(raster_sprite_cache *cache)
{
    *cache = raster_sprite_cache{};
}

unsigned cache_sprite_count(const raster_sprite_set *set)
{
    return std::min(set->count, static_cast<unsigned>(RASTER_CACHE_SPRITES));
}

int sprite_extent(int x, int x_expanded)
{
    return x + (x_expanded ? 48 : 24);
}

// A range that grows by x0..x1, each bound kept at 0 or more.
void range_widen(int *first, int *last, int x0, int x1)
{
    x0 = std::max(x0, 0);
    x1 = std::max(x1, 0);
    *first = std::min(*first, x0);
    *last = std::max(*last, x1);
}

void cache_copy_collisions_to_set(raster_state *raster, const raster_line_cache_entry *entry)
{
    if (!raster->sprites)
        return;
    raster->sprites->sprite_sprite_collisions = entry->sprite_sprite_collisions;
    raster->sprites->sprite_background_collisions = entry->sprite_background_collisions;
}

// The side borders: 0 .. display_xstart - 1 and display_xstop .. the
// line's end, each cut to the line.
[[gnu::always_inline]] inline void cache_fill_borders(raster_state *raster)
{
    const int sw = static_cast<int>(raster->geometry->screen_width);
    const uint8_t color = static_cast<uint8_t>(raster->border_color);
    if (!raster->open_left_border) {
        int end = std::min(raster->display_xstart, sw);
        if (end > 0)
            cache_fill_run(raster->draw_ptr, color, static_cast<size_t>(end));
    }
    if (!raster->open_right_border) {
        int start = std::max(raster->display_xstop, 0);
        if (start < sw)
            cache_fill_run(raster->draw_ptr + start, color, static_cast<size_t>(sw - start));
    }
}

// ---- the VideoCache setting ----------------------------------------------------

struct cache_setting {
    raster_state *raster;
    int value;
    std::string setting_name;
    std::string enable_option, disable_option;
};

// One record per chip name, at a fixed address: the settings store keeps
// a pointer to the value and the names.
std::deque<cache_setting> cache_settings;

cache_setting *cache_setting_for(const char *chip_name)
{
    std::string setting_name = std::string(chip_name) + "VideoCache";
    for (cache_setting &s : cache_settings)
        if (s.setting_name == setting_name)
            return &s;
    cache_settings.push_back(cache_setting{nullptr, 0, setting_name, std::string("-") + chip_name
                                           + "vcache", std::string("+") + chip_name + "vcache"});
    return &cache_settings.back();
}

int cache_set_enabled(int value, int param)
{
    cache_setting &s = cache_settings[static_cast<size_t>(param)];
    if (value >= 0)
        s.value = value;
    if (s.raster)
        raster_set_cache_enabled(s.raster, s.value);
    return 0;
}

int cache_setting_index(const cache_setting *s)
{
    for (size_t i = 0; i < cache_settings.size(); i++)
        if (&cache_settings[i] == s)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// ---- mode table ------------------------------------------------------------------

int raster_modes_init(raster_mode_table *table, unsigned count)
{
    table->count = count;
    table->entries = count ? new raster_modes_entry[count]{} : nullptr;
    table->idle_mode = 0;
    return 0;
}

void raster_modes_free(raster_mode_table *table)
{
    delete[] table->entries;
    table->entries = nullptr;
    table->count = 0;
}

void raster_modes_set(raster_mode_table *table, unsigned index, raster_fill_cache_fn fill_cache,
                      raster_draw_cached_fn draw_cached, raster_draw_line_fn draw_line,
                      raster_draw_background_fn draw_background,
                      raster_draw_foreground_fn draw_foreground)
{
    if (index >= table->count)
        return;
    table->entries[index] = {fill_cache, draw_cached, draw_line, draw_background, draw_foreground,
                             nullptr};
}

void raster_modes_set_fill_draw(raster_mode_table *table, unsigned index,
                                raster_fill_draw_fn fill_draw)
{
    if (index < table->count)
        table->entries[index].fill_draw = fill_draw;
}

int raster_modes_set_idle_mode(raster_mode_table *table, unsigned index)
{
    if (index >= table->count)
        return -1;
    table->idle_mode = index;
    return 0;
}

// ---- sprite set ------------------------------------------------------------------

int raster_sprite_set_new(raster_state *raster, unsigned count)
{
    raster_sprite_set_destroy(raster);
    auto *set = new raster_sprite_set{};
    set->count = count;
    set->sprites = new raster_sprite[count ? count : 1]{};
    set->buffer_a = new uint32_t[count ? count : 1]{};
    set->buffer_b = new uint32_t[count ? count : 1]{};
    set->current_data = set->buffer_a;
    set->new_data = set->buffer_b;
    set->cache_init = sprite_cache_clear;
    raster->sprites = set;
    // Entries made before the set existed get their sprite part now.
    for (unsigned i = 0; raster->cache && i < raster->cache_lines; i++) {
        raster_line_cache_entry &entry = raster->cache[i];
        if (!entry.foreground_mask)
            entry.foreground_mask = cache_mask_alloc();
        entry.changed = 1;
    }
    return 0;
}

void raster_sprite_set_destroy(raster_state *raster)
{
    raster_sprite_set *set = raster->sprites;
    if (!set)
        return;
    delete[] set->sprites;
    delete[] set->buffer_a;
    delete[] set->buffer_b;
    delete set;
    raster->sprites = nullptr;
}

void raster_sprites_clear(raster_sprite_set *set)
{
    // Every field of every record, the x shifts included: a sprite must not
    // start displaced by what a previous run left there.
    for (unsigned i = 0; i < set->count; i++)
        set->sprites[i] = raster_sprite{};
    for (unsigned i = 0; i < set->count; i++)
        set->buffer_a[i] = set->buffer_b[i] = 0;
    set->current_data = set->buffer_a;
    set->new_data = set->buffer_b;
    set->visible_mask = set->dma_mask = set->new_dma_mask = 0;
    set->y_bytes_valid = 0;
    set->multicolor_1 = set->multicolor_2 = 0;
    set->sprite_sprite_collisions = set->sprite_background_collisions = 0;
}

void raster_sprite_set_draw(raster_sprite_set *set, raster_sprite_draw_fn draw)
{
    set->draw = draw;
}

void raster_sprite_set_cached_collisions(raster_sprite_set *set,
                                         raster_sprite_cached_collisions_fn fn)
{
    set->cached_collisions = fn;
}

void raster_sprite_set_draw_range(raster_sprite_set *set, raster_sprite_draw_range_fn fn)
{
    set->draw_range = fn;
}

// ---- cache entries -------------------------------------------------------------------

void raster_cache_entry_init(raster_line_cache_entry *entry, const raster_sprite_set *set)
{
    if (set) {
        for (raster_sprite_cache &s : entry->sprites) {
            if (set->cache_init)
                set->cache_init(&s);
            else
                sprite_cache_clear(&s);
        }
        if (entry->foreground_mask)
            memset(entry->foreground_mask, 0, RASTER_MASK_SIZE);
        else
            entry->foreground_mask = cache_mask_alloc();
    }
    memset(entry->array, 0, sizeof entry->array);
    entry->changed = 1;
}

// The mask copy is freed whenever there is one: the chip may destroy its
// sprite set before its raster, and the copies must not outlive the cache.
void raster_cache_entry_free(raster_line_cache_entry *entry, const raster_sprite_set *set)
{
    cache_mask_free(entry->foreground_mask);
    entry->foreground_mask = nullptr;
}

int raster_cache_resize(raster_state *raster, unsigned lines)
{
    for (unsigned i = 0; raster->cache && i < raster->cache_lines; i++)
        raster_cache_entry_free(&raster->cache[i], raster->sprites);
    delete[] raster->cache;
    raster->cache = lines ? new raster_line_cache_entry[lines]{} : nullptr;
    raster->cache_lines = lines;
    for (unsigned i = 0; i < lines; i++)
        raster_cache_entry_init(&raster->cache[i], raster->sprites);
    return 0;
}

void raster_install_sprite_cache(raster_state *raster)
{
    raster->draw_cached_cb = raster_draw_cached;
    raster->sprite_post_draw_cb = raster_sprite_post_draw;
    raster->sprite_cache_fill_cb = raster_sprite_cache_fill;
}

// ---- refill and cached drawing ---------------------------------------------------------

namespace {

// A miss: the entry takes the line's key and the whole line is drawn. Kept
// out of line, so that the hit, which is every line of a steady screen,
// stays a short leaf.
[[gnu::noinline]] int cache_refill_line(raster_state *raster, raster_line_cache_entry *entry,
                                        unsigned m, unsigned n, int *first_x, int *last_x)
{
    const raster_geometry *g = raster->geometry;
    entry->changed = 0;
    entry->blank = 0;
    entry->graphics_line = n;
    entry->xscroll = raster->xscroll;
    entry->mode = m;
    entry->row_counter = raster->row_counter;
    entry->border_color = static_cast<uint8_t>(raster->border_color);
    entry->display_xstart = raster->display_xstart;
    entry->display_xstop = raster->display_xstop;
    entry->open_right_border = raster->open_right_border;
    entry->open_left_border = raster->open_left_border;
    entry->scroll_fill_color = static_cast<uint8_t>(raster->scroll_fill_color);
    entry->idle_fill_color = static_cast<uint8_t>(raster->idle_fill_color);

    int gx = static_cast<int>(g->gfx_position_x);
    int sw = static_cast<int>(g->screen_width);
    cache_fill(raster, gx, gx + raster->xscroll - 1, raster->scroll_fill_color);
    int open_color = raster->idle_state ? raster->idle_fill_color : raster->scroll_fill_color;
    if (raster->open_left_border)
        cache_fill(raster, 0, gx + raster->xscroll - 1, open_color);
    if (raster->open_right_border)
        cache_fill(raster, gx + static_cast<int>(g->gfx_width) + raster->xscroll, sw - 1,
                   open_color);

    if (raster->sprites && raster->sprite_cache_fill_cb) {
        int sprite_first, sprite_last;
        raster->sprite_cache_fill_cb(raster, entry, &sprite_first, &sprite_last);
    }
    const raster_modes_entry *mode = cache_mode(raster, m);
    int first_column = 0, last_column = static_cast<int>(g->text_width) - 1;
    if (mode && mode->fill_draw) {
        mode->fill_draw(entry, &first_column, &last_column, 1);
    } else {
        if (mode && mode->fill_cache)
            mode->fill_cache(entry, &first_column, &last_column, 1);
        if (mode && mode->draw_cached)
            mode->draw_cached(entry, first_column, last_column);
    }
    if (raster->sprites && raster->sprite_post_draw_cb)
        raster->sprite_post_draw_cb(raster, entry);

    *first_x = 0;
    *last_x = sw - 1;
    cache_fill_borders(raster);
    return 1;
}

} // namespace

namespace {

// The graphics line a cache entry is keyed on: the current line less the
// graphics' top, the y scroll and one.
unsigned cache_graphics_line(const raster_state *raster)
{
    return raster->current_line - raster->geometry->gfx_position_y
           - static_cast<unsigned>(raster->yscroll) - 1;
}

// The entry was drawn with the line's key: mode m, graphics line n and the
// raster's scroll, colours, window and borders.
inline bool cache_hit(const raster_state *raster, const raster_line_cache_entry *entry, unsigned m,
                      unsigned n)
{
    return !entry->changed && !raster->full_refresh_pending && entry->graphics_line == n
           && entry->xscroll == raster->xscroll && entry->mode == m && !entry->blank
           && entry->row_counter == raster->row_counter
           && entry->border_color == static_cast<uint8_t>(raster->border_color)
           && entry->display_xstart == raster->display_xstart
           && entry->display_xstop == raster->display_xstop
           && (!entry->open_right_border || raster->open_right_border)
           && (!entry->open_left_border || raster->open_left_border)
           && entry->scroll_fill_color == static_cast<uint8_t>(raster->scroll_fill_color)
           && entry->idle_fill_color == static_cast<uint8_t>(raster->idle_fill_color);
}

} // namespace

int raster_refill_cache(raster_state *raster, int *first_x, int *last_x)
{
    raster_line_cache_entry *entry = cache_entry(raster);
    if (!entry)
        return 0;
    unsigned m = cache_mode_index(raster);
    unsigned n = cache_graphics_line(raster);
    if (cache_hit(raster, entry, m, n))
        return 0;
    return cache_refill_line(raster, entry, m, n, first_x, last_x);
}

namespace {

// Compared as bytes: a record must have no padding.
static_assert(sizeof(raster_sprite_cache) == 9 * sizeof(int32_t));

// The sprites of todo compared with the entry's record of them, which they
// update; the range they changed goes to *first_x .. *last_x.
inline int sprite_cache_compare(const raster_sprite_set *set, raster_line_cache_entry *entry,
                                unsigned todo, int sw, int *first_x, int *last_x)
{
    // The set's part read once: the stores into the entry could otherwise
    // be its fields for all the compiler knows.
    const unsigned dma_mask = set->dma_mask;
    const int multicolor_1 = set->multicolor_1, multicolor_2 = set->multicolor_2;
    const uint32_t *data = set->current_data;
    const raster_sprite *sprites = set->sprites;
    int first = sw, last = 0;
    bool any = false;
    unsigned shown = 0;
    for (; todo != 0; todo &= todo - 1) {
        unsigned n = static_cast<unsigned>(__builtin_ctz(todo));
        raster_sprite_cache &c = entry->sprites[n];
        if (dma_mask & (1u << n)) {
            shown |= 1u << n;
            const raster_sprite &sprite = sprites[n];
            // The record as this line would leave it, compared whole: most
            // sprites of most lines are as they were.
            raster_sprite_cache now;
            now.multicolor_1 = multicolor_1;
            now.multicolor_2 = multicolor_2;
            now.color = sprite.color;
            now.data = data[n];
            now.x_expanded = sprite.x_expanded;
            now.x = sprite.x;
            now.visible = 1;
            now.behind_foreground = sprite.behind_foreground;
            now.multicolor = sprite.multicolor;
            if (memcmp(&c, &now, sizeof now) != 0) {
                // A move redraws where the sprite was as well.
                if (c.x != now.x && c.visible)
                    range_widen(&first, &last, c.x, sprite_extent(c.x, c.x_expanded));
                c = now;
                range_widen(&first, &last, now.x, sprite_extent(now.x, now.x_expanded));
                any = true;
            }
        } else if (c.visible) {
            c.visible = 0;
            range_widen(&first, &last, c.x, sprite_extent(c.x, c.x_expanded));
            any = true;
        }
    }
    entry->sprite_mask = static_cast<uint8_t>(entry->sprite_mask | shown);
    entry->sprite_shown_mask = static_cast<uint8_t>(entry->sprite_shown_mask | shown);
    *first_x = first;
    *last_x = std::min(last, sw - 1);
    return any;
}

} // namespace

namespace {

inline int cache_sprite_fill(raster_state *raster, raster_line_cache_entry *entry, int *first_x,
                             int *last_x)
{
    const raster_sprite_set *set = raster->sprites;
    int sw = static_cast<int>(raster->geometry->screen_width);
    entry->sprite_mask = 0;
    // Only a sprite with DMA or one the entry may still show has anything
    // to compare; most lines have none.
    unsigned todo = 0;
    if (set) {
        entry->sprite_count = set->count;
        unsigned in_set = (1u << cache_sprite_count(set)) - 1;
        todo = (set->dma_mask | entry->sprite_shown_mask) & in_set;
        entry->sprite_shown_mask = static_cast<uint8_t>(entry->sprite_shown_mask & ~in_set);
    }
    if (todo != 0)
        return sprite_cache_compare(set, entry, todo, sw, first_x, last_x);
    *first_x = sw;
    *last_x = std::min(0, sw - 1);
    return 0;
}

} // namespace

int raster_sprite_cache_fill(raster_state *raster, raster_line_cache_entry *entry, int *first_x,
                             int *last_x)
{
    return cache_sprite_fill(raster, entry, first_x, last_x);
}

void raster_sprite_post_draw(raster_state *raster, raster_line_cache_entry *entry)
{
    raster_sprite_set *set = raster->sprites;
    if (!set)
        return;
    if (set->draw && entry->foreground_mask)
        set->draw(raster->draw_ptr, entry->foreground_mask);
    entry->sprite_sprite_collisions = set->sprite_sprite_collisions;
    entry->sprite_background_collisions = set->sprite_background_collisions;
}

namespace {

// A hit drawn: the columns the chip finds changed and the sprites that
// changed, for the entry and mode of the line.
int cache_draw_entry(raster_state *raster, raster_line_cache_entry *entry,
                     const raster_modes_entry *mode, int *first_x, int *last_x)
{
    raster_sprite_set *set = raster->sprites;
    const raster_geometry *g = raster->geometry;
    if (!mode || (!mode->fill_cache && !mode->fill_draw))
        return 0;

    int first_column = static_cast<int>(g->text_width), last_column = 0;
    int sprite_first = 0, sprite_last = 0;
    int s = 0;
    if (set && raster->sprite_cache_fill_cb == raster_sprite_cache_fill)
        s = cache_sprite_fill(raster, entry, &sprite_first, &sprite_last);
    else if (set && raster->sprite_cache_fill_cb)
        s = raster->sprite_cache_fill_cb(raster, entry, &sprite_first, &sprite_last);
    int c = mode->fill_draw ? mode->fill_draw(entry, &first_column, &last_column, s)
                            : mode->fill_cache(entry, &first_column, &last_column, s);
    if (!c) {
        // The line stays as drawn; its sprites' collisions still count.
        if (set && set->cached_collisions)
            set->cached_collisions(entry);
        if (!s)
            cache_copy_collisions_to_set(raster, entry);
        return 0;
    }

    if (!mode->fill_draw && mode->draw_cached)
        mode->draw_cached(entry, first_column, last_column);
    int gx = static_cast<int>(g->gfx_position_x);
    int gw = static_cast<int>(g->gfx_width);
    if (raster->xscroll > 0)
        cache_fill(raster, gx, gx + raster->xscroll - 1, raster->scroll_fill_color);
    if (set) {
        raster_sprite_post_draw(raster, entry);
        cache_fill_borders(raster);
    } else if (raster->xscroll > 0 && !raster->open_right_border) {
        // The scrolled graphics push up to 7 pixels (plus one) into the
        // right border, which the border fill below no longer covers.
        cache_fill(raster, gx + gw, gx + gw + 8, raster->border_color);
    }

    int first = gx;
    int last = gx + raster->xscroll + last_column * 8 + 7;
    if (s) {
        if (raster->open_left_border)
            first = 0;
        if (raster->open_right_border)
            last = static_cast<int>(g->screen_width) - 1;
        first = static_cast<int>(std::min(static_cast<unsigned>(first),
                                          static_cast<unsigned>(sprite_first)));
        last = static_cast<int>(std::max(static_cast<unsigned>(last),
                                         static_cast<unsigned>(sprite_last)));
        first = std::max(first, raster->display_xstart);
        last = std::min(last, raster->display_xstop);
    } else {
        cache_copy_collisions_to_set(raster, entry);
    }
    *first_x = first;
    *last_x = last;
    return c;
}

} // namespace

int raster_draw_cached(raster_state *raster, int *first_x, int *last_x, int unused)
{
    raster_line_cache_entry *entry = cache_entry(raster);
    if (!entry)
        return 0;
    return cache_draw_entry(raster, entry, cache_mode(raster, cache_mode_index(raster)), first_x,
                            last_x);
}

int raster_cache_draw_line(raster_state *raster, int *first_x, int *last_x)
{
    raster_line_cache_entry *entry = cache_entry(raster);
    if (!entry)
        return raster->draw_cached_cb ? raster->draw_cached_cb(raster, first_x, last_x, 0) : 0;
    // The entry and mode looked up once for the key and the drawing.
    unsigned m = cache_mode_index(raster);
    unsigned n = cache_graphics_line(raster);
    int drawn;
    if (!cache_hit(raster, entry, m, n))
        drawn = cache_refill_line(raster, entry, m, n, first_x, last_x);
    else if (raster->draw_cached_cb == raster_draw_cached)
        drawn = cache_draw_entry(raster, entry, cache_mode(raster, m), first_x, last_x);
    else
        drawn = raster->draw_cached_cb ? raster->draw_cached_cb(raster, first_x, last_x, 0) : 0;
    entry->changed = 0;
    return drawn;
}

// ---- the VideoCache setting and its options -----------------------------------------------

int video_register_cache_settings(const char *chip_name, raster_state *raster,
                                  video_chip_features *features)
{
    cache_setting *s = cache_setting_for(chip_name);
    s->raster = raster;
    if (!raster->output)
        raster->output = video_output_new();
    video_output_attach_raster(raster->output, raster);

    const resource_declaration table[] = {
        resource_int(s->setting_name.c_str(), 1, &s->value, cache_set_enabled,
                     cache_setting_index(s)),
        resource_end(),
    };
    if (resource_add_table(table) < 0)
        return -1;
    return video_register_chip_settings(chip_name, &raster->output, features);
}

int video_register_cache_options(const char *chip_name, video_chip_features *features)
{
    cache_setting *s = cache_setting_for(chip_name);
    const option_declaration table[] = {
        option_set(s->enable_option.c_str(), s->setting_name.c_str(), 1, "Enable the video cache"),
        option_set(s->disable_option.c_str(), s->setting_name.c_str(), 0,
                   "Disable the video cache"),
        option_end(),
    };
    if (cmdline_add_table(table) < 0)
        return -1;
    return video_register_chip_options(chip_name, features);
}
