// color.cpp - colour generation (see color.h).
#include "video/color.h"

#include <cmath>

#include "core/startup_mode.h"
#include "video/palette.h"
#include "video/video_settings.h"

// Angles and directions are shared by both models: the chip's chroma phases
// did not change between revisions, only the luminance ladder did.
static const video_color_model_entry vicii_entries_old[16] = {
    {0.0f, -45.0f, 0, "Black"},       {256.0f, 157.5f, 0, "White"},
    {56.0f, 112.5f, 1, "Red"},        {191.0f, 112.5f, -1, "Cyan"},
    {128.0f, -135.0f, -1, "Purple"},  {128.0f, -135.0f, 1, "Green"},
    {56.0f, 0.0f, 1, "Blue"},         {191.0f, 0.0f, -1, "Yellow"},
    {128.0f, -45.0f, -1, "Orange"},   {56.0f, 157.5f, 1, "Brown"},
    {128.0f, 112.5f, 1, "Light Red"}, {56.0f, 112.5f, 0, "Dark Grey"},
    {128.0f, -135.0f, 0, "Medium Grey"}, {191.0f, -135.0f, 1, "Light Green"},
    {128.0f, 0.0f, 1, "Light Blue"},  {191.0f, 0.0f, 0, "Light Grey"},
};
// An entry's position is its colour index. Nine luminance steps appear here against five in the
// table above, so Red (74) and Blue (56), both 56 there, differ in brightness here.
static const video_color_model_entry vicii_entries_new[16] = {
    {0.0f, -45.0f, 0, "Black"},       {256.0f, 157.5f, 0, "White"},
    {74.0f, 112.5f, 1, "Red"},        {163.0f, 112.5f, -1, "Cyan"},
    {92.0f, -135.0f, -1, "Purple"},   {128.0f, -135.0f, 1, "Green"},
    {56.0f, 0.0f, 1, "Blue"},         {199.0f, 0.0f, -1, "Yellow"},
    {92.0f, -45.0f, -1, "Orange"},    {56.0f, 157.5f, 1, "Brown"},
    {128.0f, 112.5f, 1, "Light Red"}, {74.0f, 112.5f, 0, "Dark Grey"},
    {117.0f, -135.0f, 0, "Medium Grey"}, {199.0f, -135.0f, 1, "Light Green"},
    {117.0f, 0.0f, 1, "Light Blue"},  {163.0f, 0.0f, 0, "Light Grey"},
};

const video_color_model vicii_color_model_old = {16, vicii_entries_old, 48.0f, -4.5f};
const video_color_model vicii_color_model_new = {16, vicii_entries_new, 48.0f, -4.5f};

// Level, gamma, scanline and PAL tables share this one object. The gamma and scanline tables hold
// copies taken from the level tables, so they go stale when the levels change.
video_render_tables video_tables;

static const video_color_model *color_model;
static raster_state *color_raster;
static video_color_palette_sink color_sink;

// The setters only store what they are given, so model and raster must outlive their use here, and
// nothing changes until video_color_rebuild_palette runs.
void video_color_set_model(const video_color_model *model) { color_model = model; }
void video_color_set_raster(raster_state *raster) { color_raster = raster; }
void video_color_set_palette_sink(video_color_palette_sink sink) { color_sink = sink; }

// Sets the host pixel parts for one 8-bit level. Call it for the levels before
// video_render_update_gamma_tables, which copies them.
void video_render_set_rgb_levels(unsigned level, uint32_t red, uint32_t green, uint32_t blue)
{
    if (level > 255)
        return;
    video_tables.level_red[level] = red;
    video_tables.level_green[level] = green;
    video_tables.level_blue[level] = blue;
}

// The user's settings as factors, except bright, which is an offset on the 0 to 255 scale.
struct color_adjust {
    double sat, bright, con, gamma;
};

static color_adjust color_adjust_from_settings(void)
{
    // A setting of 1000 is neutral throughout: factor 1.0, or brightness offset 0. Brightness 2000
    // adds 128 and 0 subtracts 128.
    return {video_colors.saturation / 1000.0, (video_colors.brightness - 1000) * 0.128,
            video_colors.contrast / 1000.0, video_colors.gamma / 1000.0};
}

// The gamma curve 255^(1-g) * x^g maps 255 to 255 whatever g is.
static double color_gamma_curve(double x, double g)
{
    // Brightness and chroma can push a component below zero, where pow with a fractional exponent
    // would give NaN.
    if (!(x > 0.0))
        return 0.0;
    double value = std::pow(255.0, 1.0 - g) * std::pow(x, g);
    return value < 0.0 ? 0.0 : value;
}

static uint8_t color_level(double x, double g)
{
    double value = color_gamma_curve(x, g);
    // The limit comes before the cast because converting an out-of-range double to uint8_t is
    // undefined. White's luminance of 256 ends up as 255; fractions are cut off, not rounded.
    return value >= 255.0 ? 255 : static_cast<uint8_t>(value);
}

// U and V of a model entry before the user's saturation: the chroma vector
// at the entry's angle, scaled back by the PAL U and V weights.
static void color_entry_chroma(const video_color_model *model, const video_color_model_entry *e,
                               double *u, double *v)
{
    // For Red, 112.5 - 4.5 gives 108 degrees, so u is about -30.1 and v about 52.0.
    double a = (model->phase + e->angle) * M_PI / 180.0;
    *u = std::cos(a) * model->saturation / 0.493111;
    *v = std::sin(a) * model->saturation / 0.877283;
    // Direction 0 marks a colour without chroma, whose angle is ignored; a negative one turns the
    // vector by 180 degrees.
    if (e->direction == 0) {
        *u = 0.0;
        *v = 0.0;
    } else if (e->direction < 0) {
        *u = -*u;
        *v = -*v;
    }
}

// Here u is blue minus luminance and v is red minus luminance, so only green needs weights. With
// neutral settings the old model's Red (y 56) gives 108, 35, 25.
static void color_from_yuv(palette_color *out, double y, double u, double v,
                           const color_adjust &adj)
{
    u *= adj.sat;
    v *= adj.sat;
    double r = (y + v + adj.bright) * adj.con;
    double g = (y - 0.19519264 * u - 0.5095466 * v + adj.bright) * adj.con;
    double b = (y + u + adj.bright) * adj.con;
    out->red = color_level(r, adj.gamma);
    out->green = color_level(g, adj.gamma);
    out->blue = color_level(b, adj.gamma);
    out->dither = 0;
}

// Returns a new palette that the caller owns: n * n entries for PAL emulation, otherwise one per
// colour.
palette *video_color_make_palette(const video_color_model *model)
{
    color_adjust adj = color_adjust_from_settings();
    int n = model->count > 256 ? 256 : model->count;
    // More than 16 colours would need over 256 pair entries, so such a model gets the plain
    // palette even with PAL emulation on.
    if (video_colors.pal_emulation && n <= 16) {
        // Entry i * n + j: colour i on the line above, colour j on this one;
        // the delay line averages their chroma, the luminance is this line's.
        palette *p = palette_new(static_cast<uint32_t>(n * n), nullptr);
        for (int i = 0; i < n; i++) {
            double ui, vi;
            color_entry_chroma(model, &model->entries[i], &ui, &vi);
            for (int j = 0; j < n; j++) {
                double uj, vj;
                color_entry_chroma(model, &model->entries[j], &uj, &vj);
                // With 16 colours, Red (2) above Blue (6) lands in entry 38.
                color_from_yuv(&p->entries[i * n + j], model->entries[j].luminance,
                               (ui + uj) / 2.0, (vi + vj) / 2.0, adj);
            }
        }
        return p;
    }
    palette *p = palette_new(static_cast<uint32_t>(n), nullptr);
    for (int i = 0; i < n; i++) {
        double u, v;
        color_entry_chroma(model, &model->entries[i], &u, &v);
        color_from_yuv(&p->entries[i], model->entries[i].luminance, u, v, adj);
    }
    return p;
}

// Precomputes brightness, contrast and gamma for each component value, so the settings take effect
// only after another run.
void video_render_update_gamma_tables(void)
{
    color_adjust adj = color_adjust_from_settings();
    double shade = video_colors.pal_scanline_shade / 1000.0;
    video_render_tables &t = video_tables;
    for (int i = 0; i < VIDEO_GAMMA_TABLE_SIZE; i++) {
        // The index is shifted by VIDEO_GAMMA_TABLE_ZERO so that negative components have a slot
        // too.
        double x = (i - VIDEO_GAMMA_TABLE_ZERO + adj.bright) * adj.con;
        double value = color_gamma_curve(x, adj.gamma);
        unsigned level = value >= 255.0 ? 255u : static_cast<unsigned>(value);
        // The shade applies after the gamma curve: a value of 200 with a shade setting of 750
        // gives 150.
        double shaded_value = value * shade;
        unsigned shaded = shaded_value >= 255.0 ? 255u : static_cast<unsigned>(shaded_value);
        t.gamma_red[i] = t.level_red[level];
        t.gamma_green[i] = t.level_green[level];
        t.gamma_blue[i] = t.level_blue[level];
        t.scan_red[i] = t.level_red[shaded];
        t.scan_green[i] = t.level_green[shaded];
        t.scan_blue[i] = t.level_blue[shaded];
    }
}

void video_color_update_pal_tables(const video_color_model *model)
{
    // Saturation 1000 becomes 256, so U and V carry eight fractional bits like the luminance,
    // where 56 is stored as 14336. Brightness, contrast and gamma are left to the gamma tables.
    double s = video_colors.saturation * 0.256;
    int n = model->count > 256 ? 256 : model->count;
    for (int i = 0; i < n; i++) {
        double u, v;
        color_entry_chroma(model, &model->entries[i], &u, &v);
        video_tables.pal_y[i] = static_cast<int32_t>(model->entries[i].luminance * 256.0);
        video_tables.pal_u[i] = static_cast<int32_t>(u * s);
        video_tables.pal_v[i] = static_cast<int32_t>(v * s);
    }
}

// Needs color_model set, which the caller checks. Returns nullptr when loading fails, with the
// palette already deleted.
static palette *color_load_external_palette(void)
{
    palette *p = palette_new(static_cast<uint32_t>(color_model->count), nullptr);
    // Without a screen the file is not read; the palette stays as created.
    if (startup_console_mode || startup_tunebox_mode)
        return p;
    if (palette_load_file(video_palette_file ? video_palette_file : "", p) < 0) {
        palette_delete(p);
        return nullptr;
    }
    return p;
}

// Returns 0 on success or when there is nothing to do yet, and -1 when no palette could be made or
// the sink refused it. The tables are already updated by then, even on failure.
int video_color_rebuild_palette(void)
{
    if (!color_model || !color_raster)
        return 0;
    video_render_update_gamma_tables();
    video_color_update_pal_tables(color_model);
    palette *p = video_colors.external_palette ? color_load_external_palette()
                                               : video_color_make_palette(color_model);
    if (!p)
        return -1;
    if (!color_sink) {
        palette_delete(p);
        return 0;
    }
    // A sink that accepts the palette takes it over; one that returns a negative value must leave
    // it intact, since it is deleted here.
    if (color_sink(color_raster, p) < 0) {
        palette_delete(p);
        return -1;
    }
    return 0;
}
