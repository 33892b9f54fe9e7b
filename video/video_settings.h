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
// Not here yet: the per-chip display settings (double size, double scan,
// Scale2x).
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
