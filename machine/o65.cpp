// o65.cpp - o65 text-segment relocation (see o65.h).
#include "machine/o65.h"

#include <cstring>

namespace {

constexpr uint16_t O65_MODE_32BIT = 0x2000, O65_MODE_PAGED = 0x4000;
constexpr size_t O65_HEADER_SIZE = 26;
constexpr uint8_t O65_SEG_UNDEFINED = 0, O65_SEG_TEXT = 2, O65_SEG_DATA = 3, O65_SEG_BSS = 4,
                  O65_SEG_ZERO = 5;
constexpr uint8_t O65_KIND_WORD = 0x80, O65_KIND_HIGH = 0x40, O65_KIND_LOW = 0x20;

// A cursor over the image that refuses to move past its end.
struct o65_reader {
    uint8_t *image;
    size_t length;
    size_t pos;
    bool failed;
};

bool o65_has(o65_reader *r, size_t count)
{
    if (r->failed || count > r->length - r->pos) {
        r->failed = true;
        return false;
    }
    return true;
}

int o65_read_byte(o65_reader *r)
{
    if (!o65_has(r, 1))
        return 0;
    return r->image[r->pos++];
}

unsigned o65_read_word(o65_reader *r)
{
    unsigned low = o65_read_byte(r);
    return low | (o65_read_byte(r) << 8);
}

void o65_skip(o65_reader *r, size_t count)
{
    if (o65_has(r, count))
        r->pos += count;
}

void o65_skip_name(o65_reader *r)
{
    while (!r->failed && o65_read_byte(r) != 0) {
    }
}

unsigned o65_header_word(const uint8_t *image, size_t offset)
{
    return image[offset] | (image[offset + 1] << 8);
}

struct o65_segment {
    uint8_t *bytes;
    size_t length;
};

// Patches one segment's relocation table; the text segment alone moves.
bool o65_apply_table(o65_reader *r, o65_segment segment, int text_delta)
{
    // The first offset counts from one byte before the segment.
    long position = -1;
    for (;;) {
        int offset = o65_read_byte(r);
        if (r->failed)
            return false;
        if (offset == 0)
            return true;
        if (offset == 255) {
            position += 254;
            continue;
        }
        position += offset;
        int type = o65_read_byte(r);
        int kind = type & 0xe0;
        int seg = type & 0x07;
        int low_from_entry = 0;
        size_t low_at = 0;
        if (kind == O65_KIND_HIGH) {
            low_at = r->pos;
            low_from_entry = o65_read_byte(r);
        }
        if (seg == O65_SEG_UNDEFINED)
            o65_skip(r, 2);
        if (r->failed)
            return false;
        size_t width = kind == O65_KIND_WORD ? 2 : 1;
        if (position < 0 || static_cast<size_t>(position) + width > segment.length)
            return false;
        if (kind != O65_KIND_WORD && kind != O65_KIND_HIGH && kind != O65_KIND_LOW)
            return false;
        int delta = seg == O65_SEG_TEXT ? text_delta : 0;
        if (delta == 0)
            continue;
        uint8_t *at = segment.bytes + position;
        if (kind == O65_KIND_WORD) {
            unsigned value = (at[0] | (at[1] << 8)) + delta;
            at[0] = static_cast<uint8_t>(value);
            at[1] = static_cast<uint8_t>(value >> 8);
        } else if (kind == O65_KIND_HIGH) {
            unsigned value = ((at[0] << 8) | low_from_entry) + delta;
            at[0] = static_cast<uint8_t>(value >> 8);
            r->image[low_at] = static_cast<uint8_t>(value);
        } else {
            at[0] = static_cast<uint8_t>(at[0] + delta);
        }
    }
}

bool o65_apply_globals(o65_reader *r, int text_delta)
{
    unsigned count = o65_read_word(r);
    for (unsigned i = 0; i < count && !r->failed; i++) {
        o65_skip_name(r);
        int seg = o65_read_byte(r);
        if (!o65_has(r, 2))
            return false;
        if (seg == O65_SEG_TEXT) {
            unsigned value = o65_header_word(r->image, r->pos) + text_delta;
            r->image[r->pos] = static_cast<uint8_t>(value);
            r->image[r->pos + 1] = static_cast<uint8_t>(value >> 8);
        }
        r->pos += 2;
    }
    return !r->failed;
}

} // namespace

int o65_relocate(uint8_t *image, size_t *length, uint16_t address)
{
    static const uint8_t magic[] = {0x01, 0x00, 'o', '6', '5'};
    if (image == nullptr || *length < O65_HEADER_SIZE || memcmp(image, magic, sizeof magic) != 0)
        return 0;
    unsigned mode = o65_header_word(image, 6);
    if (mode & (O65_MODE_32BIT | O65_MODE_PAGED))
        return 0;
    unsigned text_base = o65_header_word(image, 8);
    size_t text_length = o65_header_word(image, 10);
    size_t data_length = o65_header_word(image, 14);
    int text_delta = address - static_cast<int>(text_base);

    o65_reader r = {image, *length, O65_HEADER_SIZE, false};
    for (;;) {
        int option_length = o65_read_byte(&r);
        if (r.failed)
            return 0;
        if (option_length == 0)
            break;
        o65_skip(&r, option_length - 1);
    }
    size_t text_at = r.pos;
    o65_skip(&r, text_length);
    size_t data_at = r.pos;
    o65_skip(&r, data_length);
    unsigned undefined = o65_read_word(&r);
    for (unsigned i = 0; i < undefined && !r.failed; i++)
        o65_skip_name(&r);
    if (r.failed)
        return 0;
    if (!o65_apply_table(&r, {image + text_at, text_length}, text_delta)
        || !o65_apply_table(&r, {image + data_at, data_length}, text_delta)
        || !o65_apply_globals(&r, text_delta))
        return 0;
    image[8] = static_cast<uint8_t>(address);
    image[9] = static_cast<uint8_t>(address >> 8);
    memmove(image, image + text_at, text_length);
    *length = text_length;
    return 1;
}
