// video_settings.cpp - the colour settings (see video_settings.h).
#include "video/video_settings.h"

#include "video/video_host.h"

#include "core/resources.h"
#include "video/color.h"

// Holds the colour and palette settings as globals and registers them as resources, each with a
// setter that stores the new value. Setters that affect colours store first and then call
// video_color_rebuild_palette, which takes no arguments and so has to find the values in place.
// The two register functions hand their tables to the resource layer, and the palette one adds the
// host's settings.
video_color_settings video_colors;
char *video_palette_file;

static int settings_clamp(int value, int high)
{
    return value < 0 ? 0 : value > high ? high : value;
}

// param selects the field: the four colour-model values share one setter.
enum { SET_SATURATION, SET_CONTRAST, SET_BRIGHTNESS, SET_GAMMA };

// Values outside 0 to 2000 are clamped rather than refused, so 2500 is stored as 2000 and the call
// still returns 0.
static int settings_set_color_value(int value, int param)
{
    // The order must match the SET_ constants, because param indexes this array directly.
    int *field[] = {&video_colors.saturation, &video_colors.contrast, &video_colors.brightness,
                    &video_colors.gamma};
    *field[param] = settings_clamp(value, 2000);
    video_color_rebuild_palette();
    return 0;
}

static int settings_set_pal_emulation(int value, int param)
{
    int old = video_colors.pal_emulation;
    video_colors.pal_emulation = value;
    // A failed rebuild puts the old switch value back and reports -1, so the setting does not
    // claim a mode whose tables could not be built.
    if (video_color_rebuild_palette() < 0) {
        video_colors.pal_emulation = old;
        return -1;
    }
    return 0;
}

static int settings_set_scanline_shade(int value, int param)
{
    video_colors.pal_scanline_shade = settings_clamp(value, 1000);
    video_color_rebuild_palette();
    return 0;
}

static int settings_set_pal_mode(int value, int param)
{
    video_colors.pal_mode = value;
    return 0;
}

// The defaults equal the initial values in video_color_settings, so a change to one belongs in the
// other too.
static const resource_declaration color_resources[] = {
    resource_int("ColorSaturation", 1000, &video_colors.saturation, settings_set_color_value,
                 SET_SATURATION),
    resource_int("ColorContrast", 1000, &video_colors.contrast, settings_set_color_value,
                 SET_CONTRAST),
    resource_int("ColorBrightness", 1000, &video_colors.brightness, settings_set_color_value,
                 SET_BRIGHTNESS),
    resource_int("ColorGamma", 880, &video_colors.gamma, settings_set_color_value, SET_GAMMA),
    resource_int("PALEmulation", 0, &video_colors.pal_emulation, settings_set_pal_emulation),
    resource_int("PALScanLineShade", 667, &video_colors.pal_scanline_shade,
                 settings_set_scanline_shade),
    resource_int("PALMode", 2, &video_colors.pal_mode, settings_set_pal_mode),
    resource_end(),
};

int video_register_color_settings(void)
{
    return resource_add_table(color_resources);
}

static int settings_set_external_palette(int value, int param)
{
    video_colors.external_palette = value;
    return video_color_rebuild_palette();
}

static int settings_set_palette_file(const char *value, int param)
{
    string_assign(&video_palette_file, value);
    return video_color_rebuild_palette();
}

static const resource_declaration palette_resources[] = {
    resource_int("ExternalPalette", 0, &video_colors.external_palette,
                 settings_set_external_palette),
    resource_string("PaletteFile", "default", &video_palette_file, settings_set_palette_file),
    resource_end(),
};

int video_register_palette_settings(void)
{
    // The bitwise or runs both registrations even when the first fails, and -1 from either one
    // makes the result -1.
    return resource_add_table(palette_resources) | video_host_register_settings();
}
