// gcr.h - Commodore group code recording (GCR) and the drive's track store.
//
// Disks of the 1541 family hold their bytes as 5-bit codes (no code has more
// than two zero bits in a row, so the read head never loses the clock)
// between sync marks of ten or more one bits. This module keeps a whole disk
// as raw GCR tracks (the true drive's view of the medium) and turns sectors
// into and out of that form: the code tables, the 360-byte layout the DOS
// writes when it formats a track, the search for a header and its data block
// on a track that wraps around, and the header errors that D64 error bytes
// stand for (missing header, bad checksum, wrong disk ID).
// Not modelled: bit-level sync (tracks are byte aligned), data-block error
// codes (the caller builds the block with the marker and checksum it wants),
// more than one speed zone inside a track when sectors are written.
// Reference: Commodore 1541 user's guide and service manual (GCR table,
// header and data block layout); "Inside Commodore DOS".
#pragma once

#include <cstdint>

constexpr int GCR_NUM_TRACKS = 70;
constexpr int GCR_MAX_TRACK_SIZE = 7928;
// A track of which nothing else is known holds the zone-0 amount.
constexpr int GCR_DEFAULT_TRACK_SIZE = 6250;
constexpr int GCR_SECTOR_SIZE = 360;       // one sector as the DOS formats it
constexpr int GCR_DATA_BLOCK_SIZE = 260;   // marker, 256 bytes, checksum, 0, 0
constexpr int GCR_DATA_BLOCK_GCR_SIZE = 325;
constexpr uint8_t GCR_HEADER_MARKER = 0x08, GCR_DATA_MARKER = 0x07;

// One disk in GCR form; track t (from 1) starts (t-1) x 7928 bytes into
// data and speed_zone.
struct gcr_track_store {
    uint8_t data[GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE];
    uint8_t speed_zone[GCR_NUM_TRACKS * GCR_MAX_TRACK_SIZE]; // zone 0-3 per GCR byte
    int32_t track_size[GCR_NUM_TRACKS]; // valid bytes of each track ring
};
static_assert(sizeof(gcr_track_store) == 1110200, "the store is one block of fixed size");

gcr_track_store *gcr_track_store_alloc(void);
void gcr_track_store_free(gcr_track_store *store);

// 4 bytes <-> 5 GCR bytes (each byte high nibble first, codes packed most
// significant bit first). Five-bit values that are no code decode to 0.
void gcr_encode_group(const uint8_t *bytes, uint8_t *gcr);
void gcr_decode_group(const uint8_t *gcr, uint8_t *bytes);

// One formatted sector (sync, header, gap, sync, data block, gap) of the
// 260-byte data block. Error 20 drops the header marker, 27 spoils the
// header checksum, 29 writes a wrong first ID byte with a matching checksum.
void gcr_encode_sector(const uint8_t *data_block, uint8_t *out, int track, int sector,
                       uint8_t id1, uint8_t id2, int error_code);

// Ring positions are indexes into a track of length bytes; -1 is "none".
// The position just after the first 5 GCR bytes of the wanted header.
int gcr_locate_header(int track, int sector, const uint8_t *ring, int length);
// The first byte after the next sync, or -1 when no sync comes within 500 bytes.
int gcr_skip_sync(int position, const uint8_t *ring, int length);
// 65 groups (325 GCR bytes) from position, wrapping at the end of the ring.
void gcr_decode_data_block(uint8_t *block, int position, const uint8_t *ring, int length);

// A sector's 256 data bytes out of a track ring, or into it (the header,
// syncs and gaps stay as they are); 0 or -1.
int gcr_read_sector(const uint8_t *ring, int length, uint8_t *data, int track, int sector);
int gcr_write_sector(uint8_t *ring, int length, const uint8_t *data, int track, int sector);
