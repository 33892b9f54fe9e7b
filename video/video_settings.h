// video_settings.h - the colour settings of the video layer.
//
// The values the colour generation and the PAL emulation renderer read:
// saturation, contrast, brightness and gamma of the colour model (0-2000,
// 1000 neutral), the PAL emulation switch, the darkness of its scan lines
// (0-1000) and its filter mode. Each setter applies its change at once by
// rebuilding the palette and the render tables, except PALMode, which the
// renderer reads at every rectangle.
// The palette settings choose between the computed colours and a palette
// file (ExternalPalette, PaletteFile); their setters rebuild the palette
// and return its result, so a file that cannot be loaded is refused.
// Each video chip has its own display settings, named after the chip
// (VICIIDoubleSize, VICIIDoubleScan, VICIIScale2x): how its draw buffer is
// scaled onto the canvas. They act on the chip's output as the raster holds
// it at the moment of the change, so a re-opened output is seen.
// Not modelled: the per-chip full-screen group. It exists only for hosts that
// list full-screen devices per chip; this host lists none (full screen is
// the desktop front end's own).
#pragma once

struct video_color_settings {
    int saturation = 1000;
    int contrast = 1000;
    int brightness = 1000;
    int gamma = 880;
    int pal_emulation = 0;
    int pal_scanline_shade = 667;
    // 1 YUV with crisp luminance, 2 YUV with soft luminance, else the
    // mixed-palette variant.
    int pal_mode = 2;
    // ExternalPalette: a palette file replaces the computed colours.
    int external_palette = 0;
};

extern video_color_settings video_colors;
// PaletteFile: the palette file's name, found along the system-file path.
extern char *video_palette_file;

// Registers ColorSaturation, ColorContrast, ColorBrightness, ColorGamma,
// PALEmulation, PALScanLineShade and PALMode; 0 or -1.
int video_register_color_settings(void);
// Registers ExternalPalette and PaletteFile; 0 or -1.
int video_register_palette_settings(void);

// What a video chip offers the display settings (filled by the chip before
// its settings are registered). The full-screen part is the front end's.
struct video_chip_mode {
    int size_x, size_y;
    int render_mode;
};

struct video_chip_features {
    int double_size_allowed;
    int double_size_factory;
    int double_size_width_limit, double_size_height_limit; // 0: none
    int double_scan_allowed;
    int scale2x_allowed;
    video_chip_mode single_mode;
    video_chip_mode double_mode;
    int fullscreen_device_count;
    const char *const *fullscreen_device_names;
};

struct video_output;

// The chip's DoubleScan, Scale2x and DoubleSize (names: chip name + these),
// as the features allow; output is the raster's output field. Sets the
// render settings to the single-size mode first. 0 or -1. A chip without
// features offers none.
int video_register_chip_settings(const char *chip_name, video_output **output,
                                 video_chip_features *features);
// "-<chip>dsize"/"+<chip>dsize", "-<chip>dscan"/"+<chip>dscan",
// "-<chip>scale2x"/"+<chip>scale2x", as the features allow; 0 or -1.
int video_register_chip_options(const char *chip_name, const video_chip_features *features);
