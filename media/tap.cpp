// tap.cpp - TAP files and the Kernal-encoding decoder (see tap.h).
#include "media/tap.h"

#include <cstring>

#include "core/heap_string.h"
#include "core/zfile.h"

namespace {

const char *const tap_magics[] = {"C64-TAPE-RAW", "C16-TAPE-RAW"};

// Pulse classes as pulse bytes (cycles / 8), set by the machine's limits.
struct tap_pulse_limits {
    int short_min, short_max, medium_min, medium_max, long_min, long_max;
};
tap_pulse_limits tap_limits = {36, 54, 55, 73, 74, 100};

constexpr int TAP_EOF = -1, TAP_NO_BYTE = -2;
constexpr int TAP_PILOT_BLOCK = 256, TAP_PILOT_BLOCKS = 4;
constexpr int TAP_SYNC_FIRST = 0x89, TAP_SYNC_COUNT = 9;
// Type, start, end, name and the rest of the Kernal's 192-byte header
// block, then its check byte.
constexpr int TAP_HEADER_BLOCK = 192, TAP_HEADER_REST = TAP_HEADER_BLOCK - 1 - 4 - TAP_NAME_LENGTH;

bool tap_is_short(int p)
{
    return p >= tap_limits.short_min && p <= tap_limits.short_max;
}

bool tap_is_medium(int p)
{
    return p >= tap_limits.medium_min && p <= tap_limits.medium_max;
}

bool tap_is_long(int p)
{
    return p >= tap_limits.long_min && p <= tap_limits.long_max;
}

// One pulse in units of 8 cycles, or TAP_EOF. A version-1 zero byte carries
// the length in the next three bytes; a version-0 zero is an overflow pulse,
// longer than any class.
int tap_read_pulse(tap_handle *handle)
{
    int c = fgetc(handle->file);
    if (c == EOF)
        return TAP_EOF;
    if (c != 0)
        return c;
    if (handle->version == 0)
        return 0x7fffffff;
    uint8_t b[3];
    if (fread(b, 1, 3, handle->file) != 3)
        return TAP_EOF;
    return static_cast<int>((b[0] | b[1] << 8 | b[2] << 16) / 8);
}

// Two pulses in a row; -1 at the tape's end.
int tap_read_pulse_pair(tap_handle *handle, int *first, int *second)
{
    *first = tap_read_pulse(handle);
    if (*first == TAP_EOF)
        return -1;
    *second = tap_read_pulse(handle);
    return *second == TAP_EOF ? -1 : 0;
}

// A bit is two pulses: medium then short is a 1, any other pair a 0.
int tap_read_bit(tap_handle *handle)
{
    int first, second;
    if (tap_read_pulse_pair(handle, &first, &second) < 0)
        return TAP_EOF;
    return tap_is_medium(first) && tap_is_short(second) ? 1 : 0;
}

long tap_stream_position(const tap_handle *handle)
{
    return ftell(handle->file) - handle->data_start;
}

// The header block after the countdown: 0 with the current entry filled,
// TAP_NO_BYTE for a decoding error or a wrong check byte, TAP_EOF.
int tap_read_header(tap_handle *handle)
{
    uint8_t block[TAP_HEADER_BLOCK];
    uint8_t check = 0;
    for (int i = 0; i < TAP_HEADER_BLOCK; i++) {
        int b = tap_read_byte(handle);
        if (b < 0)
            return b;
        block[i] = static_cast<uint8_t>(b);
        check ^= block[i];
    }
    int b = tap_read_byte(handle);
    if (b < 0)
        return b;
    if (b != check)
        return TAP_NO_BYTE;
    tap_file_record *entry = handle->current_entry;
    entry->type = block[0];
    entry->start_address = static_cast<uint16_t>(block[1] | block[2] << 8);
    entry->end_address = static_cast<uint16_t>(block[3] | block[4] << 8);
    memcpy(entry->name, block + 5, TAP_NAME_LENGTH);
    entry->name[TAP_NAME_LENGTH] = 0;
    static_assert(5 + TAP_NAME_LENGTH + TAP_HEADER_REST == TAP_HEADER_BLOCK);
    return 0;
}

// After a pilot: the rest of its short pulses; the first other byte is
// left for the countdown. -1 at the end of the data.
int tap_skip_pilot(tap_handle *handle)
{
    for (;;) {
        int c = fgetc(handle->file);
        if (c == EOF)
            return -1;
        if (!tap_is_short(c))
            return fseek(handle->file, -1, SEEK_CUR) == 0 ? 0 : -1;
    }
}

// The countdown $89..$81 of a first copy: 0, TAP_NO_BYTE, TAP_EOF. The
// repeated copy of a block counts $09..$01 and is never taken.
int tap_read_sync(tap_handle *handle)
{
    for (int i = 0; i < TAP_SYNC_COUNT; i++) {
        int b = tap_read_byte(handle);
        if (b < 0)
            return b;
        if (b != TAP_SYNC_FIRST - i)
            return TAP_NO_BYTE;
    }
    return 0;
}

bool tap_magic_valid(const uint8_t *magic)
{
    for (const char *m : tap_magics)
        if (memcmp(magic, m, TAP_MAGIC_SIZE) == 0)
            return true;
    return false;
}

void tap_free(tap_handle *handle)
{
    heap_free(handle->name);
    heap_free(handle->current_entry);
    heap_free(handle);
}

void tap_rewind(tap_handle *handle)
{
    handle->current_file = -1;
    tap_seek_start(handle);
}

} // namespace

void tap_set_pulse_limits(const uint32_t limits[6])
{
    tap_limits = {static_cast<int>(limits[0] / 8), static_cast<int>(limits[1] / 8),
                  static_cast<int>(limits[2] / 8), static_cast<int>(limits[3] / 8),
                  static_cast<int>(limits[4] / 8), static_cast<int>(limits[5] / 8)};
}

tap_handle *tap_open(const char *name, int *read_only)
{
    if (name == nullptr || read_only == nullptr)
        return nullptr;
    FILE *file = nullptr;
    if (!*read_only)
        file = zfile_open_stream(name, "r+b");
    if (file == nullptr) {
        file = zfile_open_stream(name, "rb");
        if (file == nullptr)
            return nullptr;
        *read_only = 1;
    }
    uint8_t header[TAP_HEADER_SIZE];
    long file_length = -1;
    if (fread(header, 1, sizeof header, file) == sizeof header && tap_magic_valid(header)
        && fseek(file, 0, SEEK_END) == 0)
        file_length = ftell(file);
    // The header's own size field is not trusted: the file's length is.
    if (file_length < 0 || file_length - TAP_HEADER_SIZE <= 2
        || file_length - TAP_HEADER_SIZE > static_cast<long>(INT32_MAX)) {
        zfile_close_stream(file);
        return nullptr;
    }
    tap_handle *handle = static_cast<tap_handle *>(heap_alloc_zeroed(1, sizeof(tap_handle)));
    handle->name = string_dup(name);
    handle->file = file;
    handle->size = static_cast<uint32_t>(file_length - TAP_HEADER_SIZE);
    memcpy(handle->magic, header, TAP_MAGIC_SIZE);
    handle->version = header[12];
    handle->system = header[13];
    handle->current_file = -1;
    handle->position = 0;
    handle->data_start = TAP_DATA_START;
    handle->current_entry =
        static_cast<tap_file_record *>(heap_alloc_zeroed(1, sizeof(tap_file_record)));
    handle->read_only = *read_only;
    fseek(file, TAP_DATA_START, SEEK_SET);
    return handle;
}

int tap_close(tap_handle *handle)
{
    if (handle == nullptr)
        return -1;
    if (handle->changed) {
        uint8_t size[4];
        store_le32(size, handle->size);
        if (fseek(handle->file, 16, SEEK_SET) == 0)
            fwrite(size, 1, sizeof size, handle->file);
    }
    int result = zfile_close_stream(handle->file);
    tap_free(handle);
    return result;
}

int tap_create(const char *name)
{
    static const uint8_t blank[24] = {'C', '6', '4', '-', 'T', 'A', 'P', 'E', '-', 'R', 'A', 'W',
                                      1,   0,   0,   0,   4,   0,   0,   0,   0,   0,   0,   0};
    FILE *file = fopen(name, "wb");
    if (file == nullptr)
        return -1;
    bool written = fwrite(blank, 1, sizeof blank, file) == sizeof blank;
    if (fclose(file) != 0 || !written)
        return -1;
    return 0;
}

int tap_seek_start(tap_handle *handle)
{
    handle->position = 0;
    fseek(handle->file, handle->data_start, SEEK_SET);
    return 0;
}

int tap_seek_to_next_file(tap_handle *handle, int allow_wrap)
{
    if (handle == nullptr)
        return -1;
    if (tap_find_next_header(handle) < 0) {
        if (!allow_wrap)
            return -1;
        tap_rewind(handle);
        if (tap_find_next_header(handle) < 0)
            return -1;
    }
    handle->current_file++;
    return 0;
}

int tap_seek_to_file(tap_handle *handle, int n)
{
    if (handle == nullptr)
        return -1;
    tap_rewind(handle);
    for (int i = 0; i < n; i++)
        if (tap_seek_to_next_file(handle, 1) < 0)
            return -1;
    return 0;
}

void tap_get_header(const tap_handle *handle, uint8_t *out)
{
    memcpy(out, handle->magic, TAP_MAGIC_SIZE);
}

const tap_file_record *tap_current_entry(const tap_handle *handle)
{
    return handle != nullptr ? handle->current_entry : nullptr;
}

int tap_read_byte(tap_handle *handle)
{
    // The byte marker: a long pulse, then a medium one.
    int first, second;
    if (tap_read_pulse_pair(handle, &first, &second) < 0)
        return TAP_EOF;
    if (!tap_is_long(first) || !tap_is_medium(second))
        return TAP_NO_BYTE;
    int value = 0, ones = 0;
    for (int i = 0; i < 9; i++) {
        int bit = tap_read_bit(handle);
        if (bit == TAP_EOF)
            return TAP_EOF;
        if (i < 8)
            value |= bit << i;
        ones += bit;
    }
    return (ones & 1) ? value : TAP_NO_BYTE;
}

int tap_find_pilot(tap_handle *handle)
{
    uint8_t block[TAP_PILOT_BLOCK];
    int counted = 0;
    long first_start = 0;
    for (;;) {
        long start = tap_stream_position(handle);
        if (fread(block, 1, sizeof block, handle->file) != sizeof block)
            return -1;
        bool all_short = true;
        for (uint8_t p : block)
            all_short = all_short && tap_is_short(p);
        if (!all_short) {
            counted = 0;
            continue;
        }
        if (counted++ == 0)
            first_start = start;
        if (counted == TAP_PILOT_BLOCKS) {
            handle->position = static_cast<int>(first_start);
            return 0;
        }
    }
}

int tap_find_next_header(tap_handle *handle)
{
    for (;;) {
        if (tap_find_pilot(handle) < 0 || tap_skip_pilot(handle) < 0)
            return -1;
        int result = tap_read_sync(handle);
        if (result == 0)
            result = tap_read_header(handle);
        if (result == 0)
            return 0;
        if (result == TAP_EOF)
            return -1;
        // A damaged block or the repeated copy: look for the next pilot.
    }
}
