// gcr.cpp - GCR code tables, sector layout and the search on track rings.
#include "media/gcr.h"

#include <cstring>

#include "core/heap_string.h"

namespace {

constexpr uint8_t gcr_encode_table[16] = {0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                          0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15};

// The inverse over all 32 five-bit values; the 16 that are no code give 0.
constexpr auto gcr_decode_table = [] {
    struct table {
        uint8_t nibble[32];
    } t{};
    for (int n = 0; n < 16; n++)
        t.nibble[gcr_encode_table[n]] = static_cast<uint8_t>(n);
    return t;
}();

// A sync of ten one bits needs at least this many 0xFF bytes ahead of a
// block; the DOS writes five.
constexpr int GCR_SYNC_BYTES = 5;
// How far the DOS looks for the data sync behind a header, and how far a
// sync is looked for anywhere, before it gives up (a sector without data
// block must not hang the search).
constexpr int GCR_DATA_SYNC_LIMIT = 499;
constexpr int GCR_SYNC_LIMIT = 500;

int ring_next(int position, int length)
{
    return position + 1 < length ? position + 1 : 0;
}

// Steps to the next 0xFF byte (at most limit steps), then past the run of
// 0xFF bytes; -1 when none comes, or when the ring is nothing but sync.
int ring_skip_sync(int position, const uint8_t *ring, int length, int limit)
{
    for (int steps = 0; ring[position] != 0xff; steps++) {
        if (steps >= limit)
            return -1;
        position = ring_next(position, length);
    }
    for (int steps = 0; ring[position] == 0xff; steps++) {
        if (steps >= length)
            return -1;
        position = ring_next(position, length);
    }
    return position;
}

// Where the data block of a sector starts, behind its header's sync.
int gcr_locate_data(int track, int sector, const uint8_t *ring, int length)
{
    int position = gcr_locate_header(track, sector, ring, length);
    if (position < 0)
        return -1;
    return ring_skip_sync(position, ring, length, GCR_DATA_SYNC_LIMIT);
}

void gcr_build_data_block(uint8_t *block, const uint8_t *data)
{
    block[0] = GCR_DATA_MARKER;
    memcpy(block + 1, data, 256);
    uint8_t checksum = 0;
    for (int i = 0; i < 256; i++)
        checksum ^= data[i];
    block[257] = checksum;
    block[258] = 0;
    block[259] = 0;
}

bool ring_valid(const uint8_t *ring, int length)
{
    return ring != nullptr && length > 0 && length <= GCR_MAX_TRACK_SIZE;
}

} // namespace

gcr_track_store *gcr_track_store_alloc(void)
{
    return static_cast<gcr_track_store *>(heap_alloc_zeroed(1, sizeof(gcr_track_store)));
}

void gcr_track_store_free(gcr_track_store *store)
{
    heap_free(store);
}

void gcr_encode_group(const uint8_t *bytes, uint8_t *gcr)
{
    uint64_t bits = 0;
    for (int i = 0; i < 4; i++) {
        bits = (bits << 5) | gcr_encode_table[bytes[i] >> 4];
        bits = (bits << 5) | gcr_encode_table[bytes[i] & 0x0f];
    }
    for (int i = 4; i >= 0; i--) {
        gcr[i] = static_cast<uint8_t>(bits & 0xff);
        bits >>= 8;
    }
}

void gcr_decode_group(const uint8_t *gcr, uint8_t *bytes)
{
    uint64_t bits = 0;
    for (int i = 0; i < 5; i++)
        bits = (bits << 8) | gcr[i];
    for (int i = 3; i >= 0; i--) {
        uint8_t low = gcr_decode_table.nibble[bits & 0x1f];
        bits >>= 5;
        uint8_t high = gcr_decode_table.nibble[bits & 0x1f];
        bits >>= 5;
        bytes[i] = static_cast<uint8_t>((high << 4) | low);
    }
}

void gcr_encode_sector(const uint8_t *data_block, uint8_t *out, int track, int sector,
                       uint8_t id1, uint8_t id2, int error_code)
{
    if (error_code == 29)
        id1 = static_cast<uint8_t>(~id1);
    uint8_t header[8];
    header[0] = error_code == 20 ? 0xff : GCR_HEADER_MARKER;
    header[2] = static_cast<uint8_t>(sector);
    header[3] = static_cast<uint8_t>(track);
    header[4] = id2;
    header[5] = id1;
    header[6] = 0x0f;
    header[7] = 0x0f;
    header[1] = static_cast<uint8_t>(header[2] ^ header[3] ^ id2 ^ id1);
    if (error_code == 27)
        header[1] = static_cast<uint8_t>(~header[1]);

    uint8_t *p = out;
    memset(p, 0xff, GCR_SYNC_BYTES);
    p += GCR_SYNC_BYTES;
    gcr_encode_group(header, p);
    gcr_encode_group(header + 4, p + 5);
    p += 10;
    memset(p, 0x55, 9);
    p += 9;
    memset(p, 0xff, GCR_SYNC_BYTES);
    p += GCR_SYNC_BYTES;
    for (int i = 0; i < GCR_DATA_BLOCK_SIZE; i += 4, p += 5)
        gcr_encode_group(data_block + i, p);
    memset(p, 0x55, 6);
}

int gcr_locate_header(int track, int sector, const uint8_t *ring, int length)
{
    if (!ring_valid(ring, length))
        return -1;
    int position = 0, steps = 0;
    bool wrapped = false;
    do {
        while (position < length && ring[position] != 0xff)
            position++;
        if (position >= length)
            return -1;
        while (ring[position] == 0xff) {
            position = ring_next(position, length);
            wrapped |= position == 0;
            if (++steps >= length)
                return -1;
        }
        uint8_t gcr[5], header[4];
        for (int i = 0; i < 5; i++) {
            gcr[i] = ring[position];
            position = ring_next(position, length);
            wrapped |= position == 0;
        }
        gcr_decode_group(gcr, header);
        if (header[0] == GCR_HEADER_MARKER && header[2] == sector && header[3] == track)
            return position;
    } while (position < length && !wrapped);
    return -1;
}

int gcr_skip_sync(int position, const uint8_t *ring, int length)
{
    if (!ring_valid(ring, length) || position < 0 || position >= length)
        return -1;
    return ring_skip_sync(position, ring, length, GCR_SYNC_LIMIT);
}

void gcr_decode_data_block(uint8_t *block, int position, const uint8_t *ring, int length)
{
    for (int group = 0; group < GCR_DATA_BLOCK_SIZE / 4; group++) {
        uint8_t gcr[5];
        for (int i = 0; i < 5; i++) {
            gcr[i] = ring[position];
            position = ring_next(position, length);
        }
        gcr_decode_group(gcr, block + group * 4);
    }
}

int gcr_read_sector(const uint8_t *ring, int length, uint8_t *data, int track, int sector)
{
    int position = gcr_locate_data(track, sector, ring, length);
    if (position < 0)
        return -1;
    uint8_t block[GCR_DATA_BLOCK_SIZE];
    gcr_decode_data_block(block, position, ring, length);
    // The data checksum is not checked: the DOS reports it, the image
    // layer only delivers the bytes.
    if (block[0] != GCR_DATA_MARKER)
        return -1;
    memcpy(data, block + 1, 256);
    return 0;
}

int gcr_write_sector(uint8_t *ring, int length, const uint8_t *data, int track, int sector)
{
    int position = gcr_locate_data(track, sector, ring, length);
    if (position < 0)
        return -1;
    uint8_t block[GCR_DATA_BLOCK_SIZE], gcr[GCR_DATA_BLOCK_GCR_SIZE];
    gcr_build_data_block(block, data);
    for (int i = 0; i < GCR_DATA_BLOCK_SIZE / 4; i++)
        gcr_encode_group(block + i * 4, gcr + i * 5);
    for (int i = 0; i < GCR_DATA_BLOCK_GCR_SIZE; i++) {
        ring[position] = gcr[i];
        position = ring_next(position, length);
    }
    return 0;
}
