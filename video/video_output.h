// video_output.h - the meeting point of a video chip's raster and a host
// canvas, and the render dispatch.
//
// The record holds what the emulator side owns: the draw buffer (one
// palette index per pixel), the viewport (which part of the screen is
// visible where in the canvas), the screen geometry and the render settings
// (how the canvas turns the draw buffer into host pixels). The canvas paints
// through video_output_render, which picks the render routine by render
// mode, depth, double scan and Scale2x.
// The front end prepares its part of every new record (its draw-buffer
// operations); the canvas's resize and refresh are reached through the hooks
// of video_canvas_ops, and an absent hook (console mode, tests) makes them
// no-ops.
#pragma once

#include <cstdint>

struct video_chip_features;

// The screen geometry: the raster sets it, the viewport computation and
// the refresh read it.
struct raster_geometry {
    unsigned screen_width, screen_height;     // line width without extra borders, lines
    unsigned gfx_width, gfx_height;           // 320 x 200 on the VIC-II
    unsigned text_width, text_height;         // 40 x 25
    unsigned gfx_position_x, gfx_position_y;
    int gfx_area_moves;
    unsigned first_displayed_line, last_displayed_line;
    unsigned extra_offscreen_border_left, extra_offscreen_border_right;
};

// Render modes.
enum video_render_mode : int {
    VIDEO_RENDER_NULL = 0,
    VIDEO_RENDER_PAL_1X1 = 1, // single size, PAL-capable chip
    VIDEO_RENDER_PAL_2X2 = 2, // double size, PAL-capable chip
    VIDEO_RENDER_RGB_1X1 = 3,
    VIDEO_RENDER_RGB_1X2 = 4,
    VIDEO_RENDER_RGB_2X2 = 5,
};

struct video_render_settings {
    const video_chip_features *features;
    int rendermode;
    int doublesizex, doublesizey;
    int doublescan;
    int scale2x;
    // Host colour per palette index, stored as video_render_set_host_color
    // says (the 2x-wide routines depend on the repetition).
    uint32_t colortab[256];
};

struct video_screen_buffer {
    uint8_t *buffer;
    unsigned width; // = line size
    unsigned height;
    unsigned pitch;
    unsigned visible_width, visible_height; // the canvas's picture in emulated pixels
};

struct video_visible_area {
    char *title;
    unsigned x_offset, y_offset;
    unsigned first_line, last_line;
    unsigned first_x; // screen coordinates, without the extra left border
    int update;       // refreshes happen only while positive
};

struct video_output;

struct video_screen_buffer_ops {
    int (*allocate)(video_output *output, uint8_t **buffer, unsigned width, unsigned height,
                    unsigned *pitch);
    void (*free)(video_output *output, uint8_t *buffer);
    void (*clear)(video_output *output, uint8_t *buffer, uint8_t value, unsigned width,
                  unsigned height, unsigned pitch);
};

struct palette;

// What the canvas offers the video layer; absent slots are no-ops. open
// gets the output size (draw-buffer pixels; it may double it) and the
// palette, and returns 0 or -1 (the output is not opened then); close
// destroys the canvas's host part (the video layer frees the records);
// set_palette hands over a new palette (0 or -1).
struct video_canvas_ops {
    void (*resize)(video_output *output, unsigned width, unsigned height);
    void (*refresh)(video_output *output, unsigned source_x, unsigned source_y,
                    unsigned target_x, unsigned target_y, unsigned width, unsigned height);
    int (*open)(video_output *output, unsigned *width, unsigned *height, const palette *colors);
    void (*close)(video_output *output);
    int (*set_palette)(video_output *output, const palette *colors);
};

struct video_output {
    int initialised;
    // Host part: filled and used by the front end.
    char *title;
    unsigned width, height, depth;
    float refresh_rate; // the display's, in Hz; 0 when unknown
    void *host;         // the front end's own canvas record
    video_canvas_ops canvas;
    const video_screen_buffer_ops *buffer_ops;

    video_render_settings *render;
    video_screen_buffer *draw_buffer;
    video_visible_area *viewport;
    raster_geometry *geometry;
};

struct raster_state;

video_output *video_output_new(void);
// Gives the raster the output's viewport and geometry records.
void video_output_attach_raster(video_output *output, raster_state *raster);
void video_output_free_records(video_output *output);
// Frees the records and the record itself (the front end's close).
void video_output_free(video_output *output);
void video_output_compute_viewport(video_output *output);
void video_output_refresh_all(video_output *output);
void video_output_render(video_output *output, uint8_t *target, int width, int height,
                         int source_x, int source_y, int target_x, int target_y,
                         int target_pitch, int depth);

void video_render_dispatch(const video_render_settings *settings, const uint8_t *source,
                           uint8_t *target, int width, int height, int source_x, int source_y,
                           int target_x, int target_y, int source_pitch, int target_pitch,
                           int depth);
void video_render_set_host_color(video_render_settings *settings, unsigned index, uint32_t value,
                                 int depth);
void video_render_settings_clear(video_render_settings *settings);
int video_render_pal_emulation(void);
