// video_output.cpp - the video output record and the render dispatch (see
// video_output.h).
#include "video/video_output.h"

#include "core/heap_string.h"
#include "core/startup_mode.h"
#include "video/video_host.h"
#include "video/raster.h"
#include "video/render.h"
#include "video/render_pal.h"
#include "video/video_settings.h"

// Builds and frees the output record with its four heap records, places the visible window on the
// emulated screen, and turns palette indices into host pixels. The four records exist before the
// front end's prepare step runs, so that step can already use them. A geometry or size change goes
// through video_output_compute_viewport, which stores the window and ends in a refresh through the
// canvas hook. Painting comes back through video_output_render, which supplies the draw buffer to
// the dispatch. While initialised is 0, viewport computation and refresh return at once.
video_output *video_output_new(void)
{
    video_output *output = new video_output{};
    output->render = new video_render_settings{};
    output->draw_buffer = new video_screen_buffer{};
    output->viewport = new video_visible_area{};
    output->geometry = new raster_geometry{};
    video_output_host_prepare(output);
    return output;
}

// The raster receives the same pointers, not copies, so geometry it writes is what the viewport
// computation reads. The output keeps ownership, and the raster must not use them after the
// records are freed.
void video_output_attach_raster(video_output *output, raster_state *raster)
{
    raster->viewport = output->viewport;
    raster->geometry = output->geometry;
}

// The pointers are cleared at the end, so a second call deletes only null pointers and has no
// effect. The output record itself stays allocated.
void video_output_free_records(video_output *output)
{
    if (!output)
        return;
    delete output->render;
    delete output->draw_buffer;
    // The title hangs off the viewport record, so it has to go before the record that holds its
    // pointer.
    if (output->viewport)
        heap_free(output->viewport->title);
    delete output->viewport;
    delete output->geometry;
    output->render = nullptr;
    output->draw_buffer = nullptr;
    output->viewport = nullptr;
    output->geometry = nullptr;
}

void video_output_free(video_output *output)
{
    if (!output)
        return;
    // The records are reached through output, so they are released before output itself.
    video_output_free_records(output);
    heap_free(output->title);
    delete output;
}

static bool output_has_canvas(void)
{
    return !startup_console_mode && !startup_tunebox_mode;
}

// Passes the hook a rectangle limited both to what is left of the screen beyond the window's
// origin and to the visible size of the draw buffer.
void video_output_refresh_all(video_output *output)
{
    if (!output->initialised || !output_has_canvas() || !output->canvas.refresh)
        return;
    const video_visible_area *vp = output->viewport;
    const raster_geometry *g = output->geometry;
    const video_screen_buffer *db = output->draw_buffer;
    // The fields are unsigned, so the comparison keeps an origin beyond the screen from wrapping
    // to a huge width. A 384-pixel screen with first_x 32 leaves 352.
    unsigned width = g->screen_width > vp->first_x ? g->screen_width - vp->first_x : 0;
    unsigned height = g->screen_height > vp->first_line ? g->screen_height - vp->first_line : 0;
    if (db->visible_width < width)
        width = db->visible_width;
    if (db->visible_height < height)
        height = db->visible_height;
    // first_x leaves out the extra left border, but draw-buffer lines include it, so it is added
    // back to get the source column.
    output->canvas.refresh(output, vp->first_x + g->extra_offscreen_border_left, vp->first_line,
                           vp->x_offset, vp->y_offset, width, height);
}

// Handles each axis separately: a canvas smaller than the screen crops it and has offset 0, while
// a larger or equal one shows it whole and centres it with an offset.
void video_output_compute_viewport(video_output *output)
{
    if (!output->initialised)
        return;
    video_visible_area *vp = output->viewport;
    const raster_geometry *g = output->geometry;
    unsigned w = output->draw_buffer->visible_width;
    unsigned h = output->draw_buffer->visible_height;

    if (w < g->screen_width) {
        vp->x_offset = 0;
        // With a moving graphics area the crop is centred on the screen: width 384 and canvas 320
        // give first_x 32.
        if (g->gfx_area_moves) {
            vp->first_x = (g->screen_width - w) / 2;
        } else {
            vp->first_x = g->gfx_position_x;
            // A fixed graphics area is centred by splitting the spare width: position 32, graphics
            // width 320 and canvas 352 give 32 - 16 = 16. A canvas no wider than the graphics
            // starts at their left edge.
            if (w > g->gfx_width)
                vp->first_x -= (w - g->gfx_width) / 2;
        }
    } else {
        vp->x_offset = (w - g->screen_width) / 2;
        vp->first_x = 0;
    }

    if (h < g->screen_height) {
        vp->y_offset = 0;
        if (g->gfx_area_moves) {
            vp->first_line = (g->screen_height - h) / 2;
        } else {
            vp->first_line = g->gfx_position_y;
            if (h > g->gfx_height) {
                unsigned excess = h - g->gfx_height;
                vp->first_line = excess > g->gfx_position_y ? 0 : g->gfx_position_y - excess / 2;
            }
        }
        // last_line is inclusive, hence the minus 1: first_line 31 with 240 lines ends at 270.
        vp->last_line = vp->first_line + h - 1;
    } else {
        vp->y_offset = (h - g->screen_height) / 2;
        vp->first_line = 0;
        vp->last_line = g->screen_height - 1;
    }

    if (output_has_canvas() && output->canvas.resize)
        output->canvas.resize(output, w, h);

    // A window that shows none of the displayed lines would stay blank.
    bool before = vp->first_line < g->first_displayed_line && vp->last_line < g->last_displayed_line;
    bool after = vp->first_line > g->first_displayed_line && vp->last_line > g->last_displayed_line;
    // The window is moved as a block to start at the first displayed line, keeping its height of h
    // lines.
    if (before || after) {
        vp->first_line = g->first_displayed_line;
        vp->last_line = g->first_displayed_line + h - 1;
    }

    video_output_refresh_all(output);
}

void video_output_render(video_output *output, uint8_t *target, int width, int height,
                         int source_x, int source_y, int target_x, int target_y,
                         int target_pitch, int depth)
{
    const video_screen_buffer *db = output->draw_buffer;
    // The source pitch is the buffer's full line width, not its visible width, so that stepping
    // down one row lands on the same column.
    video_render_dispatch(output->render, db->buffer, target, width, height, source_x, source_y,
                          target_x, target_y, static_cast<int>(db->width), target_pitch, depth);
}

typedef void (*render_1x1_fn)(const render_args &);
typedef void (*render_2x_fn)(const render_args &, int);

void video_render_dispatch(const video_render_settings *settings, const uint8_t *source,
                           uint8_t *target, int width, int height, int source_x, int source_y,
                           int target_x, int target_y, int source_pitch, int target_pitch,
                           int depth)
{
    static const render_1x1_fn r1x1[] = {render_1x1_8, render_1x1_16, render_1x1_24,
                                         render_1x1_32};
    static const render_2x_fn r1x2[] = {render_1x2_8, render_1x2_16, render_1x2_24,
                                        render_1x2_32};
    static const render_2x_fn r2x2[] = {render_2x2_8, render_2x2_16, render_2x2_24,
                                        render_2x2_32};
    static const render_1x1_fn rscale[] = {render_scale2x_8, render_scale2x_16,
                                           render_scale2x_24, render_scale2x_32};
    if (width <= 0 || height <= 0)
        return;
    // These four depths are the only ones the routine tables cover, and the check keeps the index
    // computed below within 0 to 3.
    if (depth != 8 && depth != 16 && depth != 24 && depth != 32)
        return;
    int mode = settings->rendermode;
    // The PAL modes take the whole settings record rather than just the colour table, so they
    // branch off before the arguments are packed.
    if (mode == VIDEO_RENDER_PAL_1X1 || mode == VIDEO_RENDER_PAL_2X2) {
        video_render_pal_dispatch(settings, source, target, width, height, source_x, source_y,
                                  target_x, target_y, source_pitch, target_pitch, depth);
        return;
    }
    render_args a = render_args_make(settings->colortab, source, target, width, height, source_x,
                                     source_y, target_x, target_y, source_pitch, target_pitch);
    // Maps 8, 16, 24 and 32 bits to table slots 0, 1, 2 and 3.
    int i = depth / 8 - 1;
    switch (mode) {
    case VIDEO_RENDER_RGB_1X1: r1x1[i](a); break;
    case VIDEO_RENDER_RGB_1X2: r1x2[i](a, settings->doublescan); break;
    case VIDEO_RENDER_RGB_2X2:
        // Scale2x takes precedence here, and doublescan then has no influence.
        if (settings->scale2x)
            rscale[i](a);
        else
            r2x2[i](a, settings->doublescan);
        break;
    default: break;
    }
}

void video_render_set_host_color(video_render_settings *settings, unsigned index, uint32_t value,
                                 int depth)
{
    if (index > 255)
        return;
    // The 2x-wide routines store two pixels of 8 or 16 bits in one word.
    switch (depth) {
    // Multiplying by 0x0101 copies the low byte into the next one: 0x12 becomes 0x1212. The 16-bit
    // case does the same with halves of the word.
    case 8: value = (value & 0xff) * 0x0101u; break;
    case 16: value = (value & 0xffff) * 0x00010001u; break;
    case 24: value &= 0xffffff; break;
    default: break;
    }
    settings->colortab[index] = value;
}

// Mode VIDEO_RENDER_NULL makes the dispatch draw nothing until another mode is set. The features,
// size and scale2x fields keep their values.
void video_render_settings_clear(video_render_settings *settings)
{
    settings->rendermode = VIDEO_RENDER_NULL;
    settings->doublescan = 0;
    for (uint32_t &c : settings->colortab)
        c = 0;
}

int video_render_pal_emulation(void)
{
    return video_colors.pal_emulation;
}
