// gfxoutput_bmp.cpp - the "BMP" graphics output driver.
//
// Writes uncompressed Windows bitmaps (BITMAPFILEHEADER + BITMAPINFOHEADER,
// colour table, rows bottom-up, each padded to four bytes), 4 bits per pixel
// for palettes of up to 16 colours, else 8. The header goes out at open, the
// rows collect in memory and go out at close, so a producer may hand its
// lines one at a time (the printer) in top-down order.

#include <cstdio>
#include <cstring>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

constexpr size_t BMP_FILE_HEADER_SIZE = 14;
constexpr size_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint32_t BMP_PIXELS_PER_METRE = 4000;
constexpr uint32_t BMP_MAX_COLORS = 256;

struct bmp_state {
    FILE *file;
    char *file_name;
    uint8_t *line_buffer;    // width palette indices
    uint8_t *picture_buffer; // row_size x height, bottom row first
    size_t row_size;
    unsigned int lines_written;
    unsigned int bits_per_pixel;
    bool failed;             // a write went wrong: the file is not kept
};

void bmp_store_le16(uint8_t *dest, uint16_t value)
{
    dest[0] = static_cast<uint8_t>(value);
    dest[1] = static_cast<uint8_t>(value >> 8);
}

// Bytes per stored row; an odd width at 4 bits keeps its last pixel in a
// half-filled byte.
size_t bmp_row_size(unsigned int width, unsigned int bits_per_pixel)
{
    size_t bytes = bits_per_pixel == 4 ? (static_cast<size_t>(width) + 1) / 2 : width;
    return (bytes + 3) & ~static_cast<size_t>(3);
}

int bmp_output_write_file_header(const screenshot_record *record, const bmp_state *state)
{
    uint32_t colors = record->palette->num_entries;
    uint32_t data_offset = static_cast<uint32_t>(BMP_FILE_HEADER_SIZE + BMP_INFO_HEADER_SIZE) + 4 * colors;
    uint8_t header[BMP_FILE_HEADER_SIZE] = {'B', 'M'};
    store_le32(header + 2, data_offset + static_cast<uint32_t>(state->row_size * record->height));
    store_le32(header + 6, 0);
    store_le32(header + 10, data_offset);
    return fwrite(header, sizeof header, 1, state->file) == 1 ? 0 : -1;
}

int bmp_output_write_info(const screenshot_record *record, const bmp_state *state)
{
    uint32_t colors = record->palette->num_entries;
    uint8_t info[BMP_INFO_HEADER_SIZE] = {};
    store_le32(info + 0, BMP_INFO_HEADER_SIZE);
    store_le32(info + 4, record->width);
    // Positive: the rows are stored bottom-up.
    store_le32(info + 8, record->height);
    bmp_store_le16(info + 12, 1);
    bmp_store_le16(info + 14, static_cast<uint16_t>(state->bits_per_pixel));
    store_le32(info + 16, 0); // no compression
    store_le32(info + 20, 0); // image size left to the reader
    store_le32(info + 24, BMP_PIXELS_PER_METRE);
    store_le32(info + 28, BMP_PIXELS_PER_METRE);
    store_le32(info + 32, colors);
    store_le32(info + 36, colors);
    if (fwrite(info, sizeof info, 1, state->file) != 1)
        return -1;

    for (uint32_t i = 0; i < colors; i++) {
        const palette_color &color = record->palette->entries[i];
        uint8_t quad[4] = {color.blue, color.green, color.red, 0};
        if (fwrite(quad, sizeof quad, 1, state->file) != 1)
            return -1;
    }
    return 0;
}

// Closes the file and frees the state; a file that did not get all its bytes
// is removed, so that nothing half-written looks like a good picture.
int bmp_output_finish(screenshot_record *record, bmp_state *state)
{
    bool good = !state->failed;
    if (fclose(state->file) != 0)
        good = false;
    if (!good)
        host_remove(state->file_name);
    heap_free(state->file_name);
    heap_free(state->line_buffer);
    heap_free(state->picture_buffer);
    heap_free(state);
    record->driver_data = nullptr;
    return good ? 0 : -1;
}

const graphics_output_driver bmp_driver = {
    "BMP", "bmp", bmp_output_begin, bmp_output_end, bmp_output_line, bmp_output_write_all,
};

} // namespace

int bmp_output_begin(screenshot_record *record, const char *file_name)
{
    record->driver_data = nullptr;
    if (record->palette->num_entries > BMP_MAX_COLORS) {
        log_write_error(LOG_DEFAULT, "Max 256 colors supported.");
        return -1;
    }

    bmp_state *state = static_cast<bmp_state *>(heap_alloc_zeroed(1, sizeof(bmp_state)));
    state->bits_per_pixel = record->palette->num_entries <= 16 ? 4 : 8;
    state->row_size = bmp_row_size(record->width, state->bits_per_pixel);
    state->file_name = path_with_extension(file_name, "bmp");
    state->file = state->file_name != nullptr ? fopen(state->file_name, "wb") : nullptr;
    if (state->file == nullptr) {
        heap_free(state->file_name);
        heap_free(state);
        return -1;
    }
    state->line_buffer = static_cast<uint8_t *>(heap_alloc_zeroed(record->width + 1, 1));
    state->picture_buffer =
        static_cast<uint8_t *>(heap_alloc_zeroed(state->row_size * record->height + 1, 1));
    if (bmp_output_write_file_header(record, state) < 0 || bmp_output_write_info(record, state) < 0) {
        state->failed = true;
        bmp_output_finish(record, state);
        return -1;
    }
    state->lines_written = 0;
    record->driver_data = state;
    return 0;
}

int bmp_output_line(screenshot_record *record)
{
    bmp_state *state = static_cast<bmp_state *>(record->driver_data);
    // Lines past the picture have no row to go to.
    if (state == nullptr || state->lines_written >= record->height)
        return -1;

    record->convert_line(record, state->line_buffer, static_cast<int>(state->lines_written), 0);
    uint8_t *row = state->picture_buffer
                   + state->row_size * (record->height - 1 - state->lines_written);
    if (state->bits_per_pixel == 8) {
        memcpy(row, state->line_buffer, record->width);
    } else {
        for (unsigned int x = 0; x < record->width; x += 2) {
            uint8_t left = state->line_buffer[x] & 0x0f;
            uint8_t right = x + 1 < record->width ? state->line_buffer[x + 1] & 0x0f : 0;
            row[x / 2] = static_cast<uint8_t>(left << 4 | right);
        }
    }
    state->lines_written++;
    return 0;
}

int bmp_output_end(screenshot_record *record)
{
    bmp_state *state = static_cast<bmp_state *>(record->driver_data);
    if (state == nullptr)
        return -1;
    size_t size = state->row_size * record->height;
    if (size != 0 && fwrite(state->picture_buffer, size, 1, state->file) != 1)
        state->failed = true;
    return bmp_output_finish(record, state);
}

int bmp_output_write_all(screenshot_record *record, const char *file_name)
{
    if (bmp_output_begin(record, file_name) < 0)
        return -1;
    for (unsigned int line = 0; line < record->height; line++)
        bmp_output_line(record);
    return bmp_output_end(record);
}

int bmp_output_register(void)
{
    return graphics_output_register(&bmp_driver);
}
