// screenshot.cpp - screenshots and the graphics output driver list.

#include "video/screenshot.h"

#include <cstring>
#include <vector>

#include "core/heap_string.h"
#include "core/log.h"
#include "video/palette.h"
#include "video/video_settings.h"

namespace {

log_id graphics_output_log = LOG_DEFAULT;
bool graphics_output_log_open = false;
log_id screenshot_log = LOG_DEFAULT;
bool screenshot_log_open = false;

std::vector<const graphics_output_driver *> graphics_output_drivers;
size_t graphics_output_iteration = 0;

screenshot_capture_fn screenshot_capture = nullptr;

// The raster's palette is the PAL mixed one exactly when PAL emulation is on
// without an external palette: 16 x 16 pairs of a 16-colour chip.
constexpr uint32_t SCREENSHOT_MIXED_ENTRIES = 256;

bool screenshot_palette_is_mixed(const palette *colors)
{
    return video_colors.pal_emulation && !video_colors.external_palette
           && colors->num_entries == SCREENSHOT_MIXED_ENTRIES;
}

// The palette index of picture pixel `column` of a draw-buffer row. The
// mixed palette's entry pairs the pixel with the one a line up and a column
// left (the window's PAL renderer reads the same neighbour); at the draw
// buffer's first row or column the pixel is its own neighbour.
uint8_t screenshot_pixel_index(const screenshot_record *record, const uint8_t *row,
                               unsigned int column)
{
    uint8_t here = row[column];
    if (!record->pal_mixed)
        return record->color_map[here];
    const uint8_t *above = row == record->draw_buffer ? row : row - record->line_size;
    uint8_t neighbour = above[column > 0 ? column - 1 : column];
    return record->color_map[(neighbour * 16 + here) & 0xff];
}

// Every picture line holds whole groups of four pixels, which keeps the
// 4-bit BMP rows byte-aligned.
constexpr unsigned int SCREENSHOT_WIDTH_STEP = 4;

} // namespace

int graphics_output_init(void)
{
    if (!graphics_output_log_open) {
        graphics_output_log = log_register_name("Graphics Output");
        graphics_output_log_open = true;
    }
    graphics_output_drivers.clear();
    graphics_output_iteration = 0;
    bmp_output_register();
    png_output_register();
    return 0;
}

int graphics_output_register(const graphics_output_driver *driver)
{
    graphics_output_drivers.push_back(driver);
    return 0;
}

int graphics_output_driver_count(void)
{
    return static_cast<int>(graphics_output_drivers.size());
}

const graphics_output_driver *graphics_output_first_driver(void)
{
    graphics_output_iteration = 0;
    return graphics_output_next_driver();
}

const graphics_output_driver *graphics_output_next_driver(void)
{
    if (graphics_output_iteration >= graphics_output_drivers.size())
        return nullptr;
    return graphics_output_drivers[graphics_output_iteration++];
}

const graphics_output_driver *graphics_output_find_driver(const char *name)
{
    if (name != nullptr) {
        for (const graphics_output_driver *driver : graphics_output_drivers) {
            if (strcmp(driver->name, name) == 0)
                return driver;
        }
    }
    log_write_error(graphics_output_log, "Requested graphics output driver %s not found.", name);
    return nullptr;
}

void graphics_output_shutdown(void)
{
    graphics_output_drivers.clear();
    graphics_output_drivers.shrink_to_fit();
    graphics_output_iteration = 0;
}

int screenshot_open_log(void)
{
    if (!screenshot_log_open) {
        screenshot_log = log_register_name("Screenshot");
        screenshot_log_open = true;
    }
    return 0;
}

void screenshot_set_capture(screenshot_capture_fn capture)
{
    screenshot_capture = capture;
}

int screenshot_take(const char *driver_name, const char *file_name, video_output *canvas)
{
    const graphics_output_driver *driver = graphics_output_find_driver(driver_name);
    if (driver == nullptr)
        return -1;

    screenshot_record record = {};
    if (screenshot_capture == nullptr || screenshot_capture(&record, canvas) < 0
        || record.palette == nullptr) {
        log_write_error(screenshot_log, "Retrieving screen geometry failed.");
        return -1;
    }

    record.width = record.max_width / SCREENSHOT_WIDTH_STEP * SCREENSHOT_WIDTH_STEP;
    record.y_offset = record.first_displayed_line;
    // The displayed lines are an inclusive range (the raster's screen height
    // is last - first + 1): PAL's 16..287 make 272 picture lines.
    record.height = record.last_displayed_line >= record.first_displayed_line
                        ? record.last_displayed_line - record.first_displayed_line + 1
                        : 0;

    record.color_map = static_cast<uint8_t *>(heap_alloc_zeroed(256, 1));
    for (uint32_t i = 0; i < record.palette->num_entries && i < 256; i++)
        record.color_map[i] = static_cast<uint8_t>(i);
    record.pal_mixed = screenshot_palette_is_mixed(record.palette);
    record.convert_line = screenshot_convert_line;

    int result = driver->save(&record, file_name);
    heap_free(record.color_map);
    if (result < 0) {
        log_write_error(screenshot_log, "Saving failed...");
        return -1;
    }
    return 0;
}

void screenshot_convert_line(screenshot_record *record, uint8_t *dest, int line, int mode)
{
    if (line < 0 || static_cast<unsigned int>(line) >= record->height) {
        log_write_error(screenshot_log, "Invalild line `%i' request.", line);
        return;
    }
    if (mode != 0 && mode != 1) {
        log_write_error(screenshot_log, "Invalid mode %i.", mode);
        return;
    }

    const uint8_t *row = record->draw_buffer
                         + static_cast<size_t>(line + record->y_offset) * record->y_size_factor
                               * record->line_size;
    const palette *colors = record->palette;
    for (unsigned int i = 0; i < record->width; i++) {
        uint8_t index =
            screenshot_pixel_index(record, row, record->x_offset + i * record->x_size_factor);
        if (mode == 0) {
            dest[i] = index;
            continue;
        }
        // A map entry past the palette (a map built for a larger one) shows
        // as black rather than reading past the entries.
        uint8_t *pixel = dest + 4 * static_cast<size_t>(i);
        if (index < colors->num_entries) {
            pixel[0] = colors->entries[index].red;
            pixel[1] = colors->entries[index].green;
            pixel[2] = colors->entries[index].blue;
        } else {
            pixel[0] = pixel[1] = pixel[2] = 0;
        }
        pixel[3] = 0;
    }
}
