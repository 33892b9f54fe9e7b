// gfxoutput_png.cpp - the "PNG" graphics output driver.
//
// Writes 8-bit RGBA pictures (colour type 6, not interlaced, compression
// level 9) through libpng, one row per line. The converter gives 0 as the
// fourth byte of each pixel; libpng's alpha inversion stores that as 255, so
// every picture is opaque.
//
// libpng reports an error by a longjmp to the jump buffer set by the last
// setjmp, so every entry point that calls into libpng sets its own: a jump
// never lands in a frame that has already returned. Between each setjmp
// and the libpng calls there are no objects with destructors.

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "video/screenshot.h"

namespace {

constexpr int PNG_OUTPUT_COMPRESSION_LEVEL = 9;

struct png_state {
    FILE *file;
    char *file_name;
    png_structp png;
    png_infop info;
    uint8_t *row_buffer; // 4 x width bytes
    unsigned int lines_written;
    bool failed; // libpng gave up, or a write went wrong: the file is not kept
};

// Destroys libpng's structures, closes the file and frees the state; a file
// that did not get all its bytes is removed, so that nothing half-written
// looks like a good picture.
int png_output_finish(screenshot_record *record, png_state *state)
{
    bool good = !state->failed;
    png_destroy_write_struct(&state->png, &state->info);
    if (state->file != nullptr && fclose(state->file) != 0)
        good = false;
    if (!good && state->file != nullptr)
        host_remove(state->file_name);
    heap_free(state->file_name);
    heap_free(state->row_buffer);
    heap_free(state);
    record->driver_data = nullptr;
    return good ? 0 : -1;
}

// The libpng part of opening; 0, or -1 when libpng refused the picture.
int png_output_start(screenshot_record *record, png_state *state)
{
    if (setjmp(png_jmpbuf(state->png)))
        return -1;
    png_init_io(state->png, state->file);
    png_set_compression_level(state->png, PNG_OUTPUT_COMPRESSION_LEVEL);
    png_set_IHDR(state->png, state->info, record->width, record->height, 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(state->png, state->info);
    png_set_invert_alpha(state->png);
    return 0;
}

int png_output_write_row(png_state *state)
{
    if (setjmp(png_jmpbuf(state->png)))
        return -1;
    png_write_row(state->png, state->row_buffer);
    return 0;
}

int png_output_write_end(png_state *state)
{
    if (setjmp(png_jmpbuf(state->png)))
        return -1;
    png_write_end(state->png, state->info);
    return 0;
}

const graphics_output_driver png_driver = {
    "PNG", "png", png_output_begin, png_output_end, png_output_line, png_output_write_all,
};

} // namespace

int png_output_begin(screenshot_record *record, const char *file_name)
{
    record->driver_data = nullptr;
    png_state *state = static_cast<png_state *>(heap_alloc_zeroed(1, sizeof(png_state)));
    // The installed library's own version: libpng refuses a caller built
    // against another major.minor version, which would fail every save.
    state->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (state->png != nullptr)
        state->info = png_create_info_struct(state->png);
    if (state->info == nullptr) {
        png_output_finish(record, state);
        return -1;
    }

    state->file_name = path_with_extension(file_name, "png");
    state->file = state->file_name != nullptr ? fopen(state->file_name, "wb") : nullptr;
    if (state->file == nullptr) {
        png_output_finish(record, state);
        return -1;
    }
    state->row_buffer = static_cast<uint8_t *>(heap_alloc_zeroed(4 * static_cast<size_t>(record->width) + 4, 1));
    if (png_output_start(record, state) < 0) {
        state->failed = true;
        png_output_finish(record, state);
        return -1;
    }
    state->lines_written = 0;
    record->driver_data = state;
    return 0;
}

int png_output_line(screenshot_record *record)
{
    png_state *state = static_cast<png_state *>(record->driver_data);
    if (state == nullptr || state->failed || state->lines_written >= record->height)
        return -1;
    record->convert_line(record, state->row_buffer, static_cast<int>(state->lines_written), 1);
    state->lines_written++;
    if (png_output_write_row(state) < 0) {
        state->failed = true;
        return -1;
    }
    return 0;
}

int png_output_end(screenshot_record *record)
{
    png_state *state = static_cast<png_state *>(record->driver_data);
    if (state == nullptr)
        return -1;
    // libpng would refuse to end a picture that lacks rows; after an error
    // its structure must not be used again.
    if (!state->failed && (state->lines_written != record->height || png_output_write_end(state) < 0))
        state->failed = true;
    return png_output_finish(record, state);
}

int png_output_write_all(screenshot_record *record, const char *file_name)
{
    if (png_output_begin(record, file_name) < 0)
        return -1;
    for (unsigned int line = 0; line < record->height; line++)
        png_output_line(record);
    return png_output_end(record);
}

int png_output_register(void)
{
    return graphics_output_register(&png_driver);
}
