// raster.cpp - the raster line renderer (see raster.h): set-up, geometry and
// draw buffer, the four ways a finished line reaches the draw buffer, the
// dirty rectangle and the end-of-frame refresh.
//
// There is no host canvas behind the output yet: opening the output keeps
// the record the settings created, and the canvas's palette hand-over is a
// no-op that succeeds. Resizes and refreshes go through the output's canvas
// hooks, which stay empty in console mode and in the tests that give none.
#include "video/raster.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/heap_string.h"
#include "core/startup_mode.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

// Every opened raster, for the resize after a change of the video standard.
std::vector<raster_state *> raster_list;

bool raster_has_canvas(void)
{
    return !startup_console_mode && !startup_tunebox_mode;
}

int raster_screen_width(const raster_state *raster)
{
    return static_cast<int>(raster->geometry->screen_width);
}

// Fills pixels x0..x1 (inclusive) of the current line. The bounds keep a
// fill inside the visible line whatever the chip's window values are.
void raster_fill(raster_state *raster, int x0, int x1, int color)
{
    x0 = std::max(x0, 0);
    x1 = std::min(x1, raster_screen_width(raster) - 1);
    if (x0 > x1)
        return;
    memset(raster->draw_ptr + x0, static_cast<uint8_t>(color), static_cast<size_t>(x1 - x0 + 1));
}

// Widens the dirty rectangle by x0..x1 on line y. A range that reaches past
// the line (a sprite's extent left of the screen) is cut to it, so that it
// cannot turn into a huge unsigned bound.
[[gnu::always_inline]] inline void raster_add_dirty(raster_state *raster, int x0, int x1,
                                                   unsigned y)
{
    if (!raster_has_canvas()) {
        raster->dirty_dropped = 1;
        return;
    }
    x0 = std::max(x0, 0);
    x1 = std::min(x1, raster_screen_width(raster) - 1);
    if (x0 > x1)
        return;
    unsigned ux0 = static_cast<unsigned>(x0), ux1 = static_cast<unsigned>(x1);
    if (raster->dirty_empty) {
        raster->dirty_xmin = ux0;
        raster->dirty_xmax = ux1;
        raster->dirty_ymin = raster->dirty_ymax = y;
        raster->dirty_empty = 0;
        return;
    }
    raster->dirty_xmin = std::min(raster->dirty_xmin, ux0);
    raster->dirty_ymin = std::min(raster->dirty_ymin, y);
    raster->dirty_xmax = std::max(raster->dirty_xmax, ux1);
    raster->dirty_ymax = std::max(raster->dirty_ymax, y);
}

void raster_add_dirty_line(raster_state *raster)
{
    raster_add_dirty(raster, 0, raster_screen_width(raster) - 1, raster->current_line);
}

// The entry of the mode in force, or none when the chip's mode index lies
// outside its table.
const raster_modes_entry *raster_current_mode(const raster_state *raster)
{
    const raster_mode_table *modes = raster->modes;
    if (!modes)
        return nullptr;
    unsigned m = raster->idle_state ? modes->idle_mode : raster->video_mode;
    return m < modes->count ? &modes->entries[m] : nullptr;
}

raster_line_cache_entry *raster_current_entry(raster_state *raster)
{
    if (!raster->cache || raster->current_line >= raster->cache_lines)
        return nullptr;
    return &raster->cache[raster->current_line];
}

void raster_apply_list(raster_changes *list)
{
    for (int i = 0; i < list->count; i++)
        raster_change_apply(list->actions[i]);
    list->count = 0;
}

void raster_clear_lists(raster_state *raster)
{
    raster->background_changes.count = 0;
    raster->foreground_changes.count = 0;
    raster->border_changes.count = 0;
    raster->sprite_changes.count = 0;
    raster->next_line_changes.count = 0;
    raster->have_changes = 0;
}

// Sprites of a line that is not shown still run, so that their collisions
// happen; they draw into the spare line against an empty foreground.
void raster_draw_hidden_sprites(raster_state *raster)
{
    raster_sprite_set *set = raster->sprites;
    if (set && set->draw && raster->spare_line)
        set->draw(raster->spare_line + raster->geometry->extra_offscreen_border_left,
                  raster->blank_mask);
}

void raster_free_cache(raster_state *raster)
{
    raster_cache_resize(raster, 0);
}

// ---- the draw buffer ---------------------------------------------------------

void raster_free_draw_buffer(raster_state *raster)
{
    raster->line_layout_valid = 0;
    if (!raster->output || !raster->output->draw_buffer)
        return;
    video_screen_buffer *db = raster->output->draw_buffer;
    if (!db->buffer)
        return;
    const video_screen_buffer_ops *ops = raster->output->buffer_ops;
    if (ops && ops->free)
        ops->free(raster->output, db->buffer);
    else
        heap_free(db->buffer);
    db->buffer = nullptr;
}

// A new cleared draw buffer of line size x screen height. The old one is
// freed first and the record never keeps a pointer to it: when the output's
// allocate operation fails the buffer is none and the old sizes stay.
int raster_alloc_draw_buffer(raster_state *raster)
{
    video_output *output = raster->output;
    video_screen_buffer *db = output->draw_buffer;
    unsigned width = raster_line_size(raster);
    unsigned height = raster->geometry->screen_height;
    raster_free_draw_buffer(raster);
    raster->line_layout_valid = 0;
    if (width == 0 || height == 0)
        return 0;
    uint8_t *buffer = nullptr;
    unsigned pitch = width;
    const video_screen_buffer_ops *ops = output->buffer_ops;
    if (ops && ops->allocate) {
        if (ops->allocate(output, &buffer, width, height, &pitch) != 0 || !buffer)
            return -1;
    } else {
        buffer = static_cast<uint8_t *>(heap_alloc(static_cast<size_t>(width) * height));
    }
    db->buffer = buffer;
    db->width = width;
    db->height = height;
    db->pitch = pitch;
    if (ops && ops->clear)
        ops->clear(output, buffer, 0, width, height, pitch);
    else
        memset(buffer, 0, static_cast<size_t>(pitch) * height);
    return 0;
}

void raster_resize_spare_line(raster_state *raster)
{
    heap_free(raster->spare_line);
    raster->spare_line = nullptr;
    unsigned size = raster_line_size(raster);
    if (size)
        raster->spare_line = static_cast<uint8_t *>(heap_alloc_zeroed(size, 1));
}

// ---- the four ways of drawing a line ---------------------------------------------

void raster_draw_blank_line(raster_state *raster)
{
    raster_line_cache_entry *entry = raster_current_entry(raster);
    if (raster->have_changes) {
        raster_apply_list(&raster->background_changes);
        raster_apply_list(&raster->foreground_changes);
        raster_apply_list(&raster->sprite_changes);
        // The border colour can change several times along a blank line.
        raster_changes &border = raster->border_changes;
        int x = 0;
        for (int i = 0; i < border.count; i++) {
            const raster_deferred_change &c = border.actions[i];
            if (c.x > x) {
                raster_fill(raster, x, c.x, raster->border_color);
                x = c.x;
            }
            raster_change_apply(c);
        }
        raster_fill(raster, x, raster_screen_width(raster) - 1, raster->border_color);
        border.count = 0;
        raster->have_changes = 0;
        if (entry) {
            // No real colour: the next frame's blank line is drawn again.
            entry->border_color = 255;
            entry->blank = 1;
        }
        raster_add_dirty_line(raster);
    } else if (raster->full_refresh_pending || !entry || entry->changed || !entry->blank
               || entry->border_color != static_cast<uint8_t>(raster->border_color)) {
        if (entry) {
            entry->border_color = static_cast<uint8_t>(raster->border_color);
            entry->blank = 1;
            entry->changed = 0;
        }
        raster_fill(raster, 0, raster_screen_width(raster) - 1, raster->border_color);
        raster_add_dirty_line(raster);
    }
    raster_draw_hidden_sprites(raster);
}

void raster_draw_background_pass(raster_state *raster)
{
    raster_changes &list = raster->background_changes;
    int x = 0;
    for (int i = 0; i < list.count; i++) {
        const raster_deferred_change &c = list.actions[i];
        if (c.x > x) {
            const raster_modes_entry *mode = raster_current_mode(raster);
            if (mode && mode->draw_background)
                mode->draw_background(x, c.x - 1);
            x = c.x;
        }
        raster_change_apply(c);
    }
    if (x < raster_screen_width(raster)) {
        const raster_modes_entry *mode = raster_current_mode(raster);
        if (mode && mode->draw_background)
            mode->draw_background(x, raster_screen_width(raster) - 1);
    }
}

void raster_draw_foreground_pass(raster_state *raster)
{
    raster_changes &list = raster->foreground_changes;
    int text_width = static_cast<int>(raster->geometry->text_width);
    int x = 0;
    for (int i = 0; i < list.count; i++) {
        const raster_deferred_change &c = list.actions[i];
        if (c.x > x) {
            const raster_modes_entry *mode = raster_current_mode(raster);
            if (mode && mode->draw_foreground)
                mode->draw_foreground(x, c.x - 1);
            x = c.x;
        }
        // The x-scroll cut holds for the columns up to its own change only.
        raster->scroll_cut_bits = 0;
        raster_change_apply(c);
    }
    if (x < text_width) {
        const raster_modes_entry *mode = raster_current_mode(raster);
        if (mode && mode->draw_foreground)
            mode->draw_foreground(x, text_width - 1);
    }
    raster->scroll_cut_bits = 0;
}

void raster_draw_sprite_pass(raster_state *raster)
{
    raster_changes &list = raster->sprite_changes;
    raster_sprite_set *set = raster->sprites;
    const raster_geometry *g = raster->geometry;
    int end = static_cast<int>(g->screen_width + g->extra_offscreen_border_right);
    int x = -static_cast<int>(g->extra_offscreen_border_left);
    bool ranged = set && set->draw_range;
    for (int i = 0; i < list.count; i++) {
        const raster_deferred_change &c = list.actions[i];
        if (c.x > x && ranged) {
            set->draw_range(raster->draw_ptr, raster->foreground_mask, x, c.x - 1);
            x = c.x;
        }
        raster_change_apply(c);
    }
    if (ranged) {
        if (x < end)
            set->draw_range(raster->draw_ptr, raster->foreground_mask, x, end - 1);
    } else if (set && set->draw) {
        set->draw(raster->draw_ptr, raster->foreground_mask);
    }
}

void raster_draw_border_pass(raster_state *raster)
{
    raster_changes &list = raster->border_changes;
    int i = 0;
    // Left border: the changes that fall before the display window.
    if (raster->open_left_border) {
        for (; i < list.count && list.actions[i].x <= raster->display_xstart - 1; i++)
            raster_change_apply(list.actions[i]);
    } else {
        int x = 0;
        for (; i < list.count && list.actions[i].x <= raster->display_xstart - 1; i++) {
            const raster_deferred_change &c = list.actions[i];
            if (c.x > x) {
                raster_fill(raster, x, c.x - 1, raster->border_color);
                x = c.x;
            }
            raster_change_apply(c);
        }
        raster_fill(raster, x, raster->display_xstart - 1, raster->border_color);
    }
    // Right border. A change inside the window can move the window's end
    // (the 38-column switch), so its end is read again after each change.
    if (raster->open_right_border) {
        for (; i < list.count; i++)
            raster_change_apply(list.actions[i]);
        return;
    }
    for (; i < list.count && list.actions[i].x <= raster->display_xstop; i++)
        raster_change_apply(list.actions[i]);
    int x = raster->display_xstop;
    for (; i < list.count; i++) {
        const raster_deferred_change &c = list.actions[i];
        if (c.x > x) {
            raster_fill(raster, x, c.x - 1, raster->border_color);
            x = c.x;
        }
        raster_change_apply(c);
    }
    raster_fill(raster, x, raster_screen_width(raster) - 1, raster->border_color);
}

[[gnu::noinline]] void raster_draw_with_changes(raster_state *raster)
{
    // Each pass replays the line from its start, so the mode and idle state
    // that the background pass changed are put back for the foreground.
    int saved_idle = raster->idle_state;
    unsigned saved_mode = raster->video_mode;
    raster_draw_background_pass(raster);
    raster->idle_state = saved_idle;
    raster->video_mode = saved_mode;
    raster_draw_foreground_pass(raster);
    raster_draw_sprite_pass(raster);
    raster_draw_border_pass(raster);

    raster->background_changes.count = 0;
    raster->foreground_changes.count = 0;
    raster->sprite_changes.count = 0;
    raster->border_changes.count = 0;
    raster->have_changes = 0;
    if (raster_line_cache_entry *entry = raster_current_entry(raster))
        entry->changed = 1;
    raster_add_dirty_line(raster);
}

// The open-border fill: the idle colour while idle, else the scroll fill.
int raster_open_border_color(const raster_state *raster)
{
    return raster->idle_state ? raster->idle_fill_color : raster->scroll_fill_color;
}

[[gnu::noinline]] void raster_draw_uncached(raster_state *raster)
{
    const raster_geometry *g = raster->geometry;
    int gx = static_cast<int>(g->gfx_position_x);
    int gw = static_cast<int>(g->gfx_width);
    int sw = raster_screen_width(raster);
    if (raster->xscroll)
        raster_fill(raster, gx, gx + raster->xscroll - 1, raster->scroll_fill_color);
    if (raster->open_left_border)
        raster_fill(raster, 0, gx + raster->xscroll - 1, raster_open_border_color(raster));
    if (raster->open_right_border)
        raster_fill(raster, gx + gw + raster->xscroll, sw - 1, raster_open_border_color(raster));

    const raster_modes_entry *mode = raster_current_mode(raster);
    if (mode && mode->draw_line)
        mode->draw_line();
    raster_sprite_set *set = raster->sprites;
    if (set && set->draw)
        set->draw(raster->draw_ptr, raster->foreground_mask);

    if (!raster->open_left_border)
        raster_fill(raster, 0, raster->display_xstart - 1, raster->border_color);
    if (!raster->open_right_border)
        raster_fill(raster, raster->display_xstop, sw - 1, raster->border_color);

    // Only the graphics can differ from last frame when nothing around them
    // did; sprites may reach anywhere, so a line with sprite DMA counts whole.
    raster_line_cache_entry *entry = raster_current_entry(raster);
    bool sprites_on = set && set->dma_mask;
    if (entry && !raster->full_refresh_pending && !sprites_on && !entry->changed && !entry->blank
        && entry->border_color == static_cast<uint8_t>(raster->border_color)
        && entry->open_left_border == raster->open_left_border
        && entry->open_right_border == raster->open_right_border
        && entry->scroll_fill_color == static_cast<uint8_t>(raster->scroll_fill_color)
        && entry->idle_fill_color == static_cast<uint8_t>(raster->idle_fill_color)) {
        raster_add_dirty(raster, gx, gx + gw - 1, raster->current_line);
        return;
    }
    if (entry) {
        entry->border_color = static_cast<uint8_t>(raster->border_color);
        entry->open_left_border = raster->open_left_border;
        entry->open_right_border = raster->open_right_border;
        entry->scroll_fill_color = static_cast<uint8_t>(raster->scroll_fill_color);
        entry->idle_fill_color = static_cast<uint8_t>(raster->idle_fill_color);
        entry->changed = 0;
        entry->blank = 0;
    }
    raster_add_dirty_line(raster);
}

void raster_draw_from_cache(raster_state *raster)
{
    int first = 0, last = 0;
    if (raster_cache_draw_line(raster, &first, &last))
        raster_add_dirty(raster, first, last, raster->current_line);
}

// Without a line to draw into (no buffer, or a line past a screen that
// just shrank) the chip's drawers still find a line of the right size.
uint8_t *raster_spare_draw_pointer(const raster_state *raster)
{
    if (!raster->spare_line)
        return nullptr;
    return raster->spare_line + raster->geometry->extra_offscreen_border_left;
}

// The layout raster_finish_line keeps: what raster_line_pointer would find
// for any line, and the displayed range.
[[gnu::noinline]] void raster_line_layout_update(raster_state *raster)
{
    const raster_geometry *g = raster->geometry;
    const video_screen_buffer *db = raster->output ? raster->output->draw_buffer : nullptr;
    bool buffer = db && db->buffer;
    raster->line_row0 = buffer ? db->buffer + g->extra_offscreen_border_left : nullptr;
    raster->line_pitch = raster_line_size(raster);
    raster->line_rows = buffer ? std::min(db->height, g->screen_height) : 0;
    raster->line_first_displayed = g->first_displayed_line;
    raster->line_last_displayed = g->last_displayed_line;
    raster->line_displayed_count = g->last_displayed_line - g->first_displayed_line + 1;
    raster->line_screen_height = g->screen_height;
    raster->line_layout_valid = 1;
}

bool raster_line_is_displayed(const raster_state *raster)
{
    const raster_geometry *g = raster->geometry;
    const video_screen_buffer *db = raster->output ? raster->output->draw_buffer : nullptr;
    return raster->current_line >= g->first_displayed_line
           && raster->current_line <= g->last_displayed_line
           && raster->current_line < g->screen_height && db && db->buffer;
}

} // namespace

// ---- life cycle ------------------------------------------------------------------

int raster_setup(raster_state *raster, unsigned num_modes)
{
    raster->realized = 0;
    if (raster->modes) {
        raster_modes_free(raster->modes);
        delete raster->modes;
    }
    raster->modes = new raster_mode_table{};
    raster_modes_init(raster->modes, num_modes);

    raster_clear_lists(raster);
    raster->current_line = 0;
    raster->xscroll = raster->yscroll = 0;
    raster->scroll_cut_bits = raster->scroll_fill_pixels = 0;
    raster->skip_frame = 0;
    raster->blank = raster->blank_this_line = 0;
    raster->open_right_border = raster->open_left_border = 0;
    raster->blank_off = raster->display_disabled = 0;
    raster->display_ystart = raster->display_ystop = 0;
    raster->display_xstart = raster->display_xstop = 0;
    raster->idle_state = 0;
    raster->row_counter = 0;
    raster->video_mode = 0;
    // A second set-up starts afresh without leaking what the first made.
    if (raster->palette)
        palette_delete(raster->palette);
    raster->palette = nullptr;
    raster_free_cache(raster);
    raster->cache_enabled = 0;
    heap_free(raster->spare_line);
    raster->spare_line = nullptr;
    raster->border_color = raster->background_color = 0;
    raster->idle_fill_color = raster->scroll_fill_color = 0;
    memset(raster->foreground_mask_storage, 0, sizeof raster->foreground_mask_storage);
    memset(raster->blank_mask_storage, 0, sizeof raster->blank_mask_storage);
    raster->foreground_mask = raster->foreground_mask_storage + RASTER_MASK_PAD;
    raster->blank_mask = raster->blank_mask_storage + RASTER_MASK_PAD;
    raster->full_refresh_pending = 1;
    raster->full_refresh_lines = 0;
    raster->dirty_empty = 1;

    // The output normally comes from the chip's cache settings; a raster set
    // up without them gets its own, so that it always has one.
    if (!raster->output)
        raster->output = video_output_new();
    video_output_attach_raster(raster->output, raster);
    raster->draw_ptr = nullptr;
    raster->line_layout_valid = 0;
    raster->dirty_dropped = 0;
    raster->output->initialised = 1;
    raster->viewport->update = 1;
    return 0;
}

void raster_reset(raster_state *raster)
{
    raster_clear_lists(raster);
    raster->current_line = 0;
    raster->xscroll = raster->yscroll = 0;
    raster->scroll_cut_bits = raster->scroll_fill_pixels = 0;
    raster->skip_frame = 0;
    raster->blank_off = 0;
    raster->blank = raster->blank_this_line = 0;
    raster->open_right_border = raster->open_left_border = 0;
    raster->display_disabled = 0;
    raster->idle_state = 0;
    raster->row_counter = 0;
    raster->video_mode = 0;
}

void raster_change_geometry(raster_state *raster, unsigned visible_width,
                            unsigned visible_height, unsigned screen_width,
                            unsigned screen_height, unsigned gfx_width, unsigned gfx_height,
                            unsigned text_width, unsigned text_height, unsigned gfx_position_x,
                            unsigned gfx_position_y, int gfx_area_moves,
                            unsigned first_displayed_line, unsigned last_displayed_line,
                            unsigned extra_offscreen_border_left,
                            unsigned extra_offscreen_border_right)
{
    raster_geometry *g = raster->geometry;
    raster->line_layout_valid = 0;
    if (screen_height != g->screen_height || !raster->cache)
        raster_cache_resize(raster, screen_height);

    if (screen_width != g->screen_width || screen_height != g->screen_height
        || extra_offscreen_border_left != g->extra_offscreen_border_left
        || extra_offscreen_border_right != g->extra_offscreen_border_right) {
        g->screen_width = screen_width;
        g->screen_height = screen_height;
        g->extra_offscreen_border_left = extra_offscreen_border_left;
        g->extra_offscreen_border_right = extra_offscreen_border_right;
        raster_alloc_draw_buffer(raster);
        // Sprites draw into the spare line whatever became of the buffer, so
        // it always has the new line size.
        raster_resize_spare_line(raster);
    }

    g->gfx_width = gfx_width;
    g->gfx_height = gfx_height;
    g->text_width = text_width;
    g->text_height = text_height;
    g->gfx_position_x = gfx_position_x;
    g->gfx_position_y = gfx_position_y;
    g->gfx_area_moves = gfx_area_moves;
    g->first_displayed_line = first_displayed_line;
    g->last_displayed_line = last_displayed_line;
    raster->output->draw_buffer->visible_width = visible_width;
    raster->output->draw_buffer->visible_height = visible_height;
}

int raster_open_output(raster_state *raster)
{
    raster->realized = 1;
    raster->line_layout_valid = 0;
    // In console and tune-player mode there is no canvas; otherwise the
    // canvas is the host's part of the output record, which stays ours.
    video_output *output = raster->output;
    output->initialised = 1;
    const video_screen_buffer *db = output->draw_buffer;
    bool buffer_fits = db->buffer && db->width == raster_line_size(raster)
                       && db->height == raster->geometry->screen_height;
    if (!buffer_fits && raster_alloc_draw_buffer(raster) < 0)
        return -1;
    if (output->canvas.open && !raster->canvas_open) {
        unsigned width = output->draw_buffer->visible_width;
        unsigned height = output->draw_buffer->visible_height;
        if (output->canvas.open(output, &width, &height, raster->palette) < 0)
            return -1;
        raster->canvas_open = 1;
    }
    // Computing the viewport also resizes the canvas and refreshes all of it.
    video_output_compute_viewport(output);
    if (std::find(raster_list.begin(), raster_list.end(), raster) == raster_list.end())
        raster_list.push_back(raster);
    return 0;
}

void raster_destroy(raster_state *raster)
{
    raster_free_draw_buffer(raster);
    raster_free_cache(raster);
    if (raster->modes) {
        raster_modes_free(raster->modes);
        delete raster->modes;
        raster->modes = nullptr;
    }
    heap_free(raster->spare_line);
    raster->spare_line = nullptr;
    // The canvas goes first; then the output's records and the record.
    if (raster->canvas_open && raster->output->canvas.close)
        raster->output->canvas.close(raster->output);
    raster->canvas_open = 0;
    video_output_free(raster->output);
    raster->output = nullptr;
    raster->viewport = nullptr;
    raster->geometry = nullptr;
    raster->draw_ptr = nullptr;
    raster->line_layout_valid = 0;
    if (raster->palette)
        palette_delete(raster->palette);
    raster->palette = nullptr;
    raster_list.erase(std::remove(raster_list.begin(), raster_list.end(), raster),
                      raster_list.end());
    raster->realized = 0;
}

// ---- palette, refresh and the small setters ---------------------------------------

int raster_replace_palette(raster_state *raster, palette *new_palette)
{
    // An open canvas takes the palette first; one that refuses it keeps
    // its host colours, and the raster still draws with the new indices.
    video_output *output = raster->output;
    if (raster->canvas_open && output->canvas.set_palette)
        output->canvas.set_palette(output, new_palette);
    if (raster->palette && raster->palette != new_palette)
        palette_delete(raster->palette);
    raster->palette = new_palette;
    raster->full_refresh_pending = 1;
    return 0;
}

void raster_resize_all(void)
{
    for (raster_state *raster : raster_list) {
        // (A canvas that refused the raster's palette would skip it here.)
        raster_force_full_refresh(raster);
        // The viewport computation resizes the canvas to the visible size.
        video_output_compute_viewport(raster->output);
    }
}

void raster_force_full_refresh(raster_state *raster)
{
    raster->full_refresh_pending = 1;
    raster->full_refresh_lines = 0;
}

void raster_set_title(raster_state *raster, const char *title)
{
    string_assign(&raster->viewport->title, title);
}

void raster_set_skip_frame(raster_state *raster, int skip)
{
    raster->skip_frame = skip;
}

int raster_set_update_enabled(raster_state *raster, int enabled)
{
    int old = raster->viewport->update;
    raster->viewport->update = enabled;
    return old;
}

void raster_set_cache_enabled(raster_state *raster, int enabled)
{
    raster->cache_enabled = enabled;
    raster_force_full_refresh(raster);
}

void raster_fill_screenshot(raster_state *raster, screenshot_record *record)
{
    const raster_geometry *g = raster->geometry;
    record->palette = raster->palette;
    record->max_width = g->screen_width;
    record->max_height = g->screen_height;
    record->x_offset = g->extra_offscreen_border_left;
    record->x_size_factor = 1;
    record->y_size_factor = 1;
    record->first_displayed_line = g->first_displayed_line;
    record->last_displayed_line = g->last_displayed_line;
    record->first_x = raster->viewport->first_x + g->extra_offscreen_border_left;
    record->draw_buffer = raster->output->draw_buffer->buffer;
    record->line_size = raster_line_size(raster);
}

void raster_get_refresh_info(raster_state *raster, raster_refresh_info *info)
{
    const raster_geometry *g = raster->geometry;
    const video_render_settings *render = raster->output->render;
    info->buffer = raster->output->draw_buffer->buffer;
    info->line_size = raster_line_size(raster);
    info->first_x = raster->viewport->first_x + g->extra_offscreen_border_left;
    info->first_line = g->first_displayed_line;
    if (render && render->doublesizex)
        info->first_x *= 2;
    if (render && render->doublesizey)
        info->first_line *= 2;
}

unsigned raster_line_size(const raster_state *raster)
{
    const raster_geometry *g = raster->geometry;
    return g->screen_width + g->extra_offscreen_border_left + g->extra_offscreen_border_right;
}

void raster_update_draw_pointer(raster_state *raster)
{
    uint8_t *line = raster_line_pointer(raster, raster->current_line);
    raster->draw_ptr = line != nullptr ? line : raster_spare_draw_pointer(raster);
}

uint8_t *raster_line_pointer(raster_state *raster, unsigned y)
{
    if (!raster->output || !raster->output->draw_buffer)
        return nullptr;
    const video_screen_buffer *db = raster->output->draw_buffer;
    if (!db->buffer || y >= db->height || y >= raster->geometry->screen_height)
        return nullptr;
    return db->buffer + static_cast<size_t>(raster_line_size(raster)) * y
           + raster->geometry->extra_offscreen_border_left;
}

// ---- the line ------------------------------------------------------------------------

void raster_finish_line(raster_state *raster)
{
    if (!raster->line_layout_valid)
        raster_line_layout_update(raster);
    const unsigned y = raster->current_line;
    uint8_t *line = y < raster->line_rows
                        ? raster->line_row0 + static_cast<size_t>(raster->line_pitch) * y
                        : nullptr;
    raster->draw_ptr = line != nullptr ? line : raster_spare_draw_pointer(raster);

    if (raster->current_line == raster->display_ystart
        && (!raster->display_disabled || raster->blank_off))
        raster->blank = 0;
    if (raster->current_line == raster->display_ystop)
        raster->blank = 1;

    // A line with a place in the buffer has passed all but the range test.
    bool displayed = line != nullptr
                         ? y >= raster->line_first_displayed && y <= raster->line_last_displayed
                         : raster_line_is_displayed(raster);
    if (!displayed) {
        raster_draw_hidden_sprites(raster);
        if (raster->have_changes) {
            raster_apply_list(&raster->background_changes);
            raster_apply_list(&raster->foreground_changes);
            raster_apply_list(&raster->border_changes);
            raster_apply_list(&raster->sprite_changes);
            raster->have_changes = 0;
        }
    } else {
        if ((raster->blank || raster->blank_this_line) && !raster->open_left_border) {
            raster_draw_blank_line(raster);
        } else {
            if (raster->have_changes)
                raster_draw_with_changes(raster);
            else if (!raster->cache_enabled || raster->open_left_border
                     || raster->open_right_border)
                raster_draw_uncached(raster);
            else
                raster_draw_from_cache(raster);
            if (raster->idle_state)
                raster->scroll_fill_color = raster->idle_fill_color;
        }
        if (++raster->full_refresh_lines >= raster->line_displayed_count) {
            raster->full_refresh_pending = 0;
            raster->full_refresh_lines = 0;
        }
    }

    if (++raster->current_line >= raster->line_screen_height) {
        raster->current_line = 0;
        raster_refresh_dirty_area(raster);
    }

    raster_apply_list(&raster->next_line_changes);
    raster->open_left_border = raster->open_right_border;
    raster->open_right_border = 0;
    if (raster->sprites)
        raster->sprites->dma_mask = raster->sprites->new_dma_mask;
    raster->blank_this_line = 0;
}

void raster_refresh_dirty_area(raster_state *raster)
{
    video_output *output = raster->output;
    const video_visible_area *vp = raster->viewport;
    if (!raster_has_canvas() || raster->skip_frame || vp->update <= 0)
        return;
    if (raster->full_refresh_pending) {
        video_output_refresh_all(output);
        return;
    }
    if (raster->dirty_dropped) {
        // Lines drawn while there was no canvas: the whole frame.
        const raster_geometry *g = raster->geometry;
        raster->dirty_dropped = 0;
        if (g->screen_width && g->screen_height) {
            raster->dirty_xmin = raster->dirty_ymin = 0;
            raster->dirty_xmax = g->screen_width - 1;
            raster->dirty_ymax = g->screen_height - 1;
            raster->dirty_empty = 0;
        }
    }
    if (raster->dirty_empty)
        return;

    int source_x = static_cast<int>(raster->dirty_xmin);
    int source_y = static_cast<int>(raster->dirty_ymin);
    int width = static_cast<int>(raster->dirty_xmax - raster->dirty_xmin) + 1;
    int height = static_cast<int>(raster->dirty_ymax - raster->dirty_ymin) + 1;
    int target_x = source_x - static_cast<int>(vp->first_x);
    int target_y = source_y - static_cast<int>(vp->first_line);

    // The PAL emulation blends each pixel with its neighbours and the line
    // below, so a change reaches 4 pixels to each side and one line down.
    if (video_render_pal_emulation()) {
        source_x -= 4;
        target_x -= 4;
        width += 8;
        height += 1;
    }
    if (target_x < 0) {
        source_x -= target_x;
        width += target_x;
        target_x = 0;
    }
    if (target_y < 0) {
        source_y -= target_y;
        height += target_y;
        target_y = 0;
    }
    source_x += static_cast<int>(raster->geometry->extra_offscreen_border_left);
    target_x += static_cast<int>(vp->x_offset);
    target_y += static_cast<int>(vp->y_offset);

    const video_screen_buffer *db = output->draw_buffer;
    int visible_width = static_cast<int>(db->visible_width);
    int visible_height = static_cast<int>(db->visible_height);
    if (visible_height >= target_y) {
        width = std::min(visible_width - target_x, width);
        height = std::min(visible_height - target_y, height);
        // Nor may the copy read past the draw buffer (the widening above can
        // reach one line below the last).
        width = std::min(width, static_cast<int>(db->width) - source_x);
        height = std::min(height, static_cast<int>(db->height) - source_y);
        // A rectangle that ends up empty or negative is never handed on.
        if (width > 0 && height > 0 && source_x >= 0 && output->canvas.refresh)
            output->canvas.refresh(output, static_cast<unsigned>(source_x),
                                   static_cast<unsigned>(source_y),
                                   static_cast<unsigned>(target_x),
                                   static_cast<unsigned>(target_y), static_cast<unsigned>(width),
                                   static_cast<unsigned>(height));
    }
    raster->dirty_empty = 1;
}
