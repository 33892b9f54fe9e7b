// raster.h - the chip-independent raster line renderer, its line cache, its
// mode table and its sprite set.
//
// A video chip owns one raster_state as the first part of its own record. It
// keeps its colours, scroll values, display window and mode in the raster's
// fields, announces changes made in the middle of a line through the five
// change lists, and calls raster_finish_line once at the end of every line.
// The raster decides how the finished line reaches the draw buffer (border
// only, in passes split at the in-line changes, whole, or redrawn from the
// line cache), keeps a dirty rectangle of what changed and, at the wrap to
// line 0, hands the dirty part of the frame to the canvas.
// The draw buffer holds palette indices, one byte per pixel; a line is
// extra_left + screen width + extra_right bytes, and draw_ptr points past
// the extra left border, so chips draw at x from -extra_left.
// The chip plugs in its drawing through the mode table (five callbacks per
// video mode) and its sprites through the sprite set's callbacks.
// Not modelled: more than one line of deferred state (a change list is the
// current line only, plus next_line_changes for what falls past its end).
#pragma once

#include <cstdint>

#include "video/video_output.h"

struct palette;
struct video_chip_features;
struct raster_state;

// ---- change lists -------------------------------------------------------

enum raster_change_kind : int { RASTER_CHANGE_INT = 0, RASTER_CHANGE_PTR = 1 };

struct raster_deferred_change {
    int x;                  // pixels, or character columns in the foreground list
    int kind;               // raster_change_kind
    void *target;           // int * or (uint8_t *) *
    intptr_t value;         // the new int, or the new pointer
};

constexpr int RASTER_CHANGES_MAX = 512;

struct raster_changes {
    int count;
    raster_deferred_change actions[RASTER_CHANGES_MAX];
};

// ---- mode table -----------------------------------------------------------

struct raster_line_cache_entry;

// The five callbacks of one video mode (the chip's line drawers).
typedef int (*raster_fill_cache_fn)(raster_line_cache_entry *entry, int *first_column,
                                    int *last_column, int rewrite);
typedef void (*raster_draw_cached_fn)(raster_line_cache_entry *entry, int first_column,
                                      int last_column);
typedef void (*raster_draw_line_fn)(void);
typedef void (*raster_draw_background_fn)(int first_pixel, int last_pixel);
typedef void (*raster_draw_foreground_fn)(int first_column, int last_column);
// Optional: fill cache and draw cached in one call, without the copies
// between them; the same entry, range, pixels and result as the two in
// turn.
typedef int (*raster_fill_draw_fn)(raster_line_cache_entry *entry, int *first_column,
                                   int *last_column, int rewrite);

struct raster_modes_entry {
    raster_fill_cache_fn fill_cache;
    raster_draw_cached_fn draw_cached;
    raster_draw_line_fn draw_line;
    raster_draw_background_fn draw_background;
    raster_draw_foreground_fn draw_foreground;
    raster_fill_draw_fn fill_draw;
};

struct raster_mode_table {
    unsigned count;
    raster_modes_entry *entries;
    unsigned idle_mode;
};

// ---- sprite set -----------------------------------------------------------

// One sprite (13 ints). The chip owns their meaning; the line cache reads
// x, x_expanded, multicolor, behind_foreground and color.
struct raster_sprite {
    int x;
    int y;
    int x_expanded;
    int y_expanded;
    int x_shift;             // pixels added to x when drawing this line
    int x_shift_sum;         // running sum behind x_shift
    int multicolor;
    int behind_foreground;
    int color;
    int mc;                  // data counter, 0-63
    int mc_increment;
    int expansion_flop;
    int dma_active;
};

// What the cache remembers of one sprite on one line.
struct raster_sprite_cache {
    int multicolor_1, multicolor_2;  // the set's
    int color;
    uint32_t data;
    int x_expanded;
    int x;
    int visible;
    int behind_foreground;
    int multicolor;
};

struct raster_line_cache_entry;
typedef void (*raster_sprite_draw_fn)(uint8_t *line, const uint8_t *foreground_mask);
typedef void (*raster_sprite_cached_collisions_fn)(raster_line_cache_entry *entry);
typedef void (*raster_sprite_draw_range_fn)(uint8_t *line, const uint8_t *foreground_mask,
                                            int first_x, int last_x);

struct raster_sprite_set {
    unsigned count;
    raster_sprite *sprites;
    raster_sprite_draw_fn draw;
    raster_sprite_cached_collisions_fn cached_collisions;
    raster_sprite_draw_range_fn draw_range;
    uint8_t visible_mask;    // $D015
    uint8_t dma_mask;        // sprites displayed on this line
    uint8_t new_dma_mask;    // sprites fetched for the next line
    int multicolor_1, multicolor_2;
    uint8_t sprite_sprite_collisions, sprite_background_collisions; // of the line
    // Two data buffers, one word per sprite. A word holds the sprite's 3
    // data bytes in its storage bytes 0, 1, 2 (first byte leftmost on the
    // screen); byte 3 is unused. The current buffer is shown on this line,
    // the new one is filled by this line's DMA; the chip swaps them.
    uint32_t *buffer_a, *buffer_b;
    uint32_t *current_data, *new_data;
    void (*cache_init)(raster_sprite_cache *cache);
    // Sprite n's Y in byte n, kept beside the records so the DMA check finds
    // the sprites on its line without reading them all. The chip builds it
    // from the records while y_bytes_valid is 0 (a new or cleared set, a
    // snapshot read) and from then on keeps it with each Y store.
    uint64_t y_bytes;
    uint8_t y_bytes_valid;
};

// ---- line cache -------------------------------------------------------------

constexpr int RASTER_CACHE_SPRITES = 8;
constexpr int RASTER_CACHE_ARRAY_SIZE = 256;

struct raster_line_cache_entry {
    unsigned graphics_line;  // current line - graphics y - yscroll - 1 when filled
    int changed;             // never a hit
    uint8_t scroll_fill_color;
    uint8_t idle_fill_color;
    int xscroll;
    unsigned mode;
    int blank;
    int display_xstart, display_xstop;
    unsigned sprite_count;
    uint8_t sprite_mask;
    // Set by the sprite fill for each sprite it left visible; a bit may
    // stay set after the entry is cleared, never the other way round.
    uint8_t sprite_shown_mask;
    raster_sprite_cache sprites[RASTER_CACHE_SPRITES];
    uint8_t *foreground_mask;    // 256-byte copy, only with a sprite set
    uint8_t sprite_sprite_collisions, sprite_background_collisions;
    uintptr_t chip_word;
    unsigned row_counter;
    int open_right_border, open_left_border;
    uint8_t border_color;
    uint8_t array[5][RASTER_CACHE_ARRAY_SIZE];  // the chip's line data
};

// ---- the raster -------------------------------------------------------------

// The foreground mask (one bit per graphics pixel, byte 5 + column for
// character column 0-39) is padded with zero bytes on the left: a sprite
// left of the border reads it at negative byte indices, which must find an
// empty foreground.
constexpr int RASTER_MASK_PAD = 32;
constexpr int RASTER_MASK_SIZE = 256;

struct raster_state {
    video_visible_area *viewport;
    raster_geometry *geometry;
    raster_mode_table *modes;
    raster_sprite_set *sprites;

    raster_changes background_changes;   // by pixel
    raster_changes foreground_changes;   // by character column
    raster_changes border_changes;       // by pixel
    raster_changes sprite_changes;       // by pixel
    raster_changes next_line_changes;
    int have_changes;

    video_output *output;
    uint8_t *draw_ptr;       // current line, past the extra left border
    uint8_t *spare_line;     // target of sprites on lines not shown
    struct palette *palette;

    int xscroll;
    int yscroll;
    int scroll_cut_bits;
    int scroll_fill_pixels;
    int skip_frame;
    unsigned current_line;
    int border_color;
    int background_color;
    int idle_fill_color;
    int scroll_fill_color;
    int blank;
    int blank_this_line;
    int open_right_border;
    int open_left_border;
    int blank_off;
    int display_disabled;
    unsigned display_ystart, display_ystop;
    int display_xstart, display_xstop;
    int idle_state;
    unsigned row_counter;
    unsigned video_mode;

    raster_line_cache_entry *cache;
    unsigned cache_lines;
    int cache_enabled;
    int full_refresh_pending;
    unsigned full_refresh_lines;
    unsigned dirty_xmin, dirty_ymin, dirty_xmax, dirty_ymax;
    int dirty_empty;

    uint8_t foreground_mask_storage[RASTER_MASK_PAD + RASTER_MASK_SIZE];
    uint8_t blank_mask_storage[RASTER_MASK_PAD + RASTER_MASK_SIZE];
    uint8_t *foreground_mask;    // = foreground_mask_storage + RASTER_MASK_PAD
    uint8_t *blank_mask;         // = blank_mask_storage + RASTER_MASK_PAD, all zero

    int (*draw_cached_cb)(raster_state *raster, int *first_x, int *last_x, int unused);
    void (*sprite_post_draw_cb)(raster_state *raster, raster_line_cache_entry *entry);
    int (*sprite_cache_fill_cb)(raster_state *raster, raster_line_cache_entry *entry,
                                int *first_x, int *last_x);

    int realized;
    int canvas_open; // the host canvas was opened for the output

    // The draw buffer as raster_finish_line walks it, taken from the
    // geometry and the buffer while line_layout_valid is 0 and kept from
    // line to line: every change of geometry, buffer or output goes
    // through this module, which clears the flag.
    int line_layout_valid;
    uint8_t *line_row0;          // line 0 past the extra left border, or null
    unsigned line_pitch;         // bytes from one line to the next
    unsigned line_rows;          // lines with a place in the buffer
    unsigned line_first_displayed, line_last_displayed;
    unsigned line_displayed_count;
    unsigned line_screen_height;
    // In console mode nothing reads the dirty rectangle, so lines drawn
    // there only set this; a canvas that appears later gets the whole frame.
    int dirty_dropped;
};

// ---- change list helpers (inline: the chip adds them on its store path) --

// Appends a change; a full list applies the change at once instead (a
// program that stores faster than a line has change points, e.g. DMA from
// an expansion unit into a register, gets the effect early, never an
// overrun).
inline void raster_add_int_change(raster_state *raster, raster_changes *list, int x,
                                  int *target, int value)
{
    if (list->count >= RASTER_CHANGES_MAX) {
        *target = value;
        return;
    }
    raster_deferred_change &c = list->actions[list->count++];
    c.x = x;
    c.kind = RASTER_CHANGE_INT;
    c.target = target;
    c.value = value;
    if (list != &raster->next_line_changes)
        raster->have_changes = 1;
}

inline void raster_add_ptr_change(raster_state *raster, raster_changes *list, int x,
                                  uint8_t **target, uint8_t *value)
{
    if (list->count >= RASTER_CHANGES_MAX) {
        *target = value;
        return;
    }
    raster_deferred_change &c = list->actions[list->count++];
    c.x = x;
    c.kind = RASTER_CHANGE_PTR;
    c.target = target;
    c.value = reinterpret_cast<intptr_t>(value);
    if (list != &raster->next_line_changes)
        raster->have_changes = 1;
}

inline void raster_change_apply(const raster_deferred_change &c)
{
    if (c.kind == RASTER_CHANGE_INT)
        *static_cast<int *>(c.target) = static_cast<int>(c.value);
    else
        *static_cast<uint8_t **>(c.target) = reinterpret_cast<uint8_t *>(c.value);
}

// A change at pixel x of the current line: at once when x <= 0, into list
// while x is below the screen width, else into next_line_changes.
inline void raster_change_int_at_pixel(raster_state *raster, raster_changes *list, int x,
                                       int *target, int value)
{
    if (x <= 0)
        *target = value;
    else if (x < static_cast<int>(raster->geometry->screen_width))
        raster_add_int_change(raster, list, x, target, value);
    else
        raster_add_int_change(raster, &raster->next_line_changes, 0, target, value);
}

// A change at character column p: at once when p <= 0, into the foreground
// list while p is below the text width, else into next_line_changes.
inline void raster_change_int_at_column(raster_state *raster, int p, int *target, int value)
{
    if (p <= 0)
        *target = value;
    else if (p < static_cast<int>(raster->geometry->text_width))
        raster_add_int_change(raster, &raster->foreground_changes, p, target, value);
    else
        raster_add_int_change(raster, &raster->next_line_changes, 0, target, value);
}

inline void raster_change_ptr_at_column(raster_state *raster, int p, uint8_t **target,
                                        uint8_t *value)
{
    if (p <= 0)
        *target = value;
    else if (p < static_cast<int>(raster->geometry->text_width))
        raster_add_ptr_change(raster, &raster->foreground_changes, p, target, value);
    else
        raster_add_ptr_change(raster, &raster->next_line_changes, 0, target, value);
}

// ---- the renderer (raster.cpp) ------------------------------------------------

int raster_setup(raster_state *raster, unsigned num_modes);
void raster_reset(raster_state *raster);
void raster_change_geometry(raster_state *raster, unsigned visible_width,
                            unsigned visible_height, unsigned screen_width,
                            unsigned screen_height, unsigned gfx_width, unsigned gfx_height,
                            unsigned text_width, unsigned text_height, unsigned gfx_position_x,
                            unsigned gfx_position_y, int gfx_area_moves,
                            unsigned first_displayed_line, unsigned last_displayed_line,
                            unsigned extra_offscreen_border_left,
                            unsigned extra_offscreen_border_right);
int raster_open_output(raster_state *raster);
void raster_destroy(raster_state *raster);
// 0, or -1 when the canvas refuses the palette; on 0 the raster owns it.
int raster_replace_palette(raster_state *raster, palette *new_palette);
void raster_resize_all(void);
void raster_force_full_refresh(raster_state *raster);
void raster_set_title(raster_state *raster, const char *title);
void raster_set_skip_frame(raster_state *raster, int skip);
int raster_set_update_enabled(raster_state *raster, int enabled);
void raster_set_cache_enabled(raster_state *raster, int enabled);
struct screenshot_record;
void raster_fill_screenshot(raster_state *raster, screenshot_record *record);
struct raster_refresh_info {
    uint8_t *buffer;
    unsigned line_size;
    unsigned first_x;
    unsigned first_line;
};
void raster_get_refresh_info(raster_state *raster, raster_refresh_info *info);
unsigned raster_line_size(const raster_state *raster);
void raster_update_draw_pointer(raster_state *raster);
void raster_finish_line(raster_state *raster);
void raster_refresh_dirty_area(raster_state *raster);
// The draw buffer's line y (past the extra left border), or null.
uint8_t *raster_line_pointer(raster_state *raster, unsigned y);

// ---- line cache, mode table, sprite set (raster_cache.cpp) ------------------

int raster_modes_init(raster_mode_table *table, unsigned count);
void raster_modes_free(raster_mode_table *table);
void raster_modes_set(raster_mode_table *table, unsigned index, raster_fill_cache_fn fill_cache,
                      raster_draw_cached_fn draw_cached, raster_draw_line_fn draw_line,
                      raster_draw_background_fn draw_background,
                      raster_draw_foreground_fn draw_foreground);
int raster_modes_set_idle_mode(raster_mode_table *table, unsigned index);
// After raster_modes_set, which clears it.
void raster_modes_set_fill_draw(raster_mode_table *table, unsigned index,
                                raster_fill_draw_fn fill_draw);

int raster_sprite_set_new(raster_state *raster, unsigned count);
void raster_sprite_set_destroy(raster_state *raster);
void raster_sprites_clear(raster_sprite_set *set);
void raster_sprite_set_draw(raster_sprite_set *set, raster_sprite_draw_fn draw);
void raster_sprite_set_cached_collisions(raster_sprite_set *set,
                                         raster_sprite_cached_collisions_fn fn);
void raster_sprite_set_draw_range(raster_sprite_set *set, raster_sprite_draw_range_fn fn);

void raster_cache_entry_init(raster_line_cache_entry *entry, const raster_sprite_set *set);
void raster_cache_entry_free(raster_line_cache_entry *entry, const raster_sprite_set *set);
int raster_cache_resize(raster_state *raster, unsigned lines);
void raster_install_sprite_cache(raster_state *raster);
int raster_refill_cache(raster_state *raster, int *first_x, int *last_x);
int raster_sprite_cache_fill(raster_state *raster, raster_line_cache_entry *entry,
                             int *first_x, int *last_x);
void raster_sprite_post_draw(raster_state *raster, raster_line_cache_entry *entry);
int raster_draw_cached(raster_state *raster, int *first_x, int *last_x, int unused);
// The current line from the cache: refilled on a miss, else drawn through
// draw_cached_cb; the entry is no longer changed. 1 with the drawn range
// in *first_x .. *last_x, or 0 when nothing was drawn.
int raster_cache_draw_line(raster_state *raster, int *first_x, int *last_x);

// The chip's VideoCache setting (chip name + "VideoCache", factory 1) with
// the chip's video output created first; 0 or -1.
int video_register_cache_settings(const char *chip_name, raster_state *raster,
                                  video_chip_features *features);
// "-<chip>vcache" / "+<chip>vcache"; 0 or -1.
int video_register_cache_options(const char *chip_name, video_chip_features *features);
