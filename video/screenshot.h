// screenshot.h - screenshots and the graphics output drivers.
//
// A screenshot copies the displayed part of the VIC-II's draw buffer into a
// picture file. With PAL emulation on, its colours are those the window's
// PAL renderer draws from the mixed palette (the Y/U/V filter's horizontal
// chroma spread is not repeated). The picture writers ("BMP", "PNG") are graphics output
// drivers: records of operations registered in a list under their names.
// The front end lists them and asks for a screenshot by driver name; the
// printer writes its page images through the same drivers. A driver never
// reads the draw buffer itself: it asks the record's convert_line for each
// line, as palette indices (mode 0) or as red, green, blue, 0 (mode 1).
// BMP: uncompressed Windows bitmap (BITMAPINFOHEADER) with a colour table,
// 4 or 8 bits per pixel. PNG: 8-bit RGBA through libpng, fully opaque.
// Filling the record from the screen is the machine's (it knows which canvas
// is the VIC-II's): the machine installs it with screenshot_set_capture.
// Reference: Microsoft's BMP file format (BITMAPFILEHEADER,
// BITMAPINFOHEADER); the PNG specification (W3C/ISO 15948); libpng manual.
#pragma once

#include <cstdint>

struct palette;
struct video_output;

struct screenshot_record;
// Writes line `line` of the picture to dest: mode 0 one palette index per
// pixel, mode 1 four bytes per pixel (red, green, blue, 0).
typedef void (*screenshot_convert_line_fn)(screenshot_record *record, uint8_t *dest,
                                           int line, int mode);

struct screenshot_record {
    struct palette *palette;   // the colours the picture uses
    uint8_t *color_map;        // 256 entries: draw-buffer byte -> palette index
    // Nonzero when the palette is the PAL mixed one (colour of the line
    // above x 16 + colour here): each pixel then pairs with the draw-buffer
    // pixel one line up and one to the left, as the PAL renderer pairs them.
    int pal_mixed;
    uint8_t *draw_buffer;      // first byte of the draw buffer, one byte a pixel
    unsigned int line_size;    // bytes per draw-buffer line
    unsigned int width;        // pixels per picture line
    unsigned int height;       // picture lines
    unsigned int max_width, max_height; // the raster's screen size
    unsigned int first_displayed_line, last_displayed_line; // inclusive
    unsigned int x_offset;     // draw-buffer column of each line's first pixel
    unsigned int y_offset;     // draw-buffer line of picture line 0
    unsigned int x_size_factor, y_size_factor; // draw-buffer step per picture pixel
    unsigned int first_x;      // canvas column of the first pixel (writers ignore it)
    screenshot_convert_line_fn convert_line;
    void *driver_data;         // the driver's state between open and close
};

struct graphics_output_driver {
    const char *name;              // compared exactly
    const char *default_extension; // without the dot
    int (*open)(screenshot_record *record, const char *file_name);
    int (*close)(screenshot_record *record);
    int (*write_line)(screenshot_record *record);
    int (*save)(screenshot_record *record, const char *file_name);
};

// Driver list.
int graphics_output_init(void);
int graphics_output_register(const graphics_output_driver *driver);
int graphics_output_driver_count(void);
const graphics_output_driver *graphics_output_first_driver(void);
const graphics_output_driver *graphics_output_next_driver(void);
const graphics_output_driver *graphics_output_find_driver(const char *name);
void graphics_output_shutdown(void);

// Screenshots.
int screenshot_open_log(void);
int screenshot_take(const char *driver_name, const char *file_name, video_output *canvas);
void screenshot_convert_line(screenshot_record *record, uint8_t *dest, int line, int mode);

// The machine's part of a screenshot (machine_capture_screen: fill the
// record from the VIC-II's raster, or -1 when the canvas is not the
// VIC-II's), installed at the machine's set-up; without one, every canvas
// is refused. The video layer stays free of the machine this way.
typedef int (*screenshot_capture_fn)(screenshot_record *record, video_output *canvas);
void screenshot_set_capture(screenshot_capture_fn capture);

// The BMP writer (driver "BMP", extension "bmp").
int bmp_output_begin(screenshot_record *record, const char *file_name);
int bmp_output_line(screenshot_record *record);
int bmp_output_end(screenshot_record *record);
int bmp_output_write_all(screenshot_record *record, const char *file_name);
int bmp_output_register(void);

// The PNG writer (driver "PNG", extension "png").
int png_output_begin(screenshot_record *record, const char *file_name);
int png_output_line(screenshot_record *record);
int png_output_end(screenshot_record *record);
int png_output_write_all(screenshot_record *record, const char *file_name);
int png_output_register(void);
