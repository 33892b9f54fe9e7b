// color.h - colour generation: from the video chip's colour model to the
// palette and to the tables the render routines use.
//
// A colour model gives each colour a luminance and a colour angle on the
// PAL colour wheel (the VIC-II's output is a luminance level plus a chroma
// phase, not RGB). The palette is computed from it through Y/U/V with the
// user's saturation, contrast, brightness and gamma. With PAL emulation the
// palette holds every pair (colour of the line above, colour of this line)
// with the two chromas averaged, as a PAL delay-line decoder shows them.
// The module also builds the gamma tables (full brightness and darkened for
// scan lines, levels -256..511) and the per-colour Y/U/V tables of the PAL
// renderer. The host pixel format comes from the canvas through the level
// tables.
// With an external palette chosen, the colours come from the palette file
// instead (not read in console or tune-player mode, where nothing is shown).
// Not modelled: measured colours (the model is the formula one).
// Reference: ITU-R BT.470 (PAL Y/U/V weights); VIC-II data sheet levels.
#pragma once

#include <cstdint>

struct palette;
struct raster_state;

struct video_color_model_entry {
    float luminance; // 0-256
    float angle;     // degrees on the colour wheel
    int direction;   // 0 no chroma, 1 as given, -1 negated
    const char *name;
};

struct video_color_model {
    int count;
    const video_color_model_entry *entries;
    float saturation;
    float phase; // degrees added to every angle
};

// The VIC-II's two models: the first chips' luminances and the later ones'
// (setting VICIINewLuminances chooses).
extern const video_color_model vicii_color_model_old;
extern const video_color_model vicii_color_model_new;

constexpr int VIDEO_GAMMA_TABLE_SIZE = 768; // levels -256..511
constexpr int VIDEO_GAMMA_TABLE_ZERO = 256; // index of level 0

// Tables the render routines read. The level tables hold the host pixel bits
// of each red, green and blue level (filled by the canvas); the gamma tables
// hold the host bits after brightness, contrast and gamma, the scan-line
// ones also darkened by PALScanLineShade; pal_y/u/v are per palette index.
struct video_render_tables {
    uint32_t level_red[256], level_green[256], level_blue[256];
    uint32_t gamma_red[VIDEO_GAMMA_TABLE_SIZE];
    uint32_t gamma_green[VIDEO_GAMMA_TABLE_SIZE];
    uint32_t gamma_blue[VIDEO_GAMMA_TABLE_SIZE];
    uint32_t scan_red[VIDEO_GAMMA_TABLE_SIZE];
    uint32_t scan_green[VIDEO_GAMMA_TABLE_SIZE];
    uint32_t scan_blue[VIDEO_GAMMA_TABLE_SIZE];
    int32_t pal_y[256], pal_u[256], pal_v[256];
};

extern video_render_tables video_tables;

void video_color_set_model(const video_color_model *model);
void video_color_set_raster(raster_state *raster);

// Until the raster module exists, the palette is handed over through this
// hook (it takes the place of raster_replace_palette). On 0 the receiver
// owns the palette; on -1 it stays the caller's, who frees it.
typedef int (*video_color_palette_sink)(raster_state *raster, palette *new_palette);
void video_color_set_palette_sink(video_color_palette_sink sink);

// 0 and nothing done until model and raster are known; else rebuilds the
// gamma and PAL tables, makes the palette (computed, or loaded from
// PaletteFile when ExternalPalette is set) and hands it to the raster;
// -1 when no palette could be made or the raster refused it.
int video_color_rebuild_palette(void);
void video_render_update_gamma_tables(void);
void video_render_set_rgb_levels(unsigned level, uint32_t red, uint32_t green, uint32_t blue);

// A new palette (palette_delete frees it) of the model under the current
// colour settings: the PAL mixed palette of count x count entries when PAL
// emulation is on and the model has at most 16 colours. Entries have no name.
palette *video_color_make_palette(const video_color_model *model);
void video_color_update_pal_tables(const video_color_model *model);
