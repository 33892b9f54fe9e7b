// GCR codec: the Commodore 4-to-5 code, the formatted sector layout with its
// header errors, and the header and data search on track rings that wrap.
#include "media/gcr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The code as the 1541 manuals print it, packed here bit by bit.
const uint8_t commodore_code[16] = {0x0a, 0x0b, 0x12, 0x13, 0x0e, 0x0f, 0x16, 0x17,
                                    0x09, 0x19, 0x1a, 0x1b, 0x0d, 0x1d, 0x1e, 0x15};

// Reference packer that shares no code with the codec. Each byte gives the five bits of its high
// nibble, then those of its low nibble, so four input bytes make 8 * 5 = 40 bits, exactly the five
// output bytes.
std::vector<uint8_t> pack_by_hand(const uint8_t *bytes)
{
    std::vector<int> bits;
    for (int i = 0; i < 4; i++)
        for (int nibble : {bytes[i] >> 4, bytes[i] & 15})
            for (int b = 4; b >= 0; b--)
                bits.push_back((commodore_code[nibble] >> b) & 1);
    std::vector<uint8_t> out(5, 0);
    // Bit i goes to byte i / 8, counted from the top: bit 5, the first of the second code, lands
    // in byte 0 under mask 0x04.
    for (size_t i = 0; i < bits.size(); i++)
        out[i / 8] = static_cast<uint8_t>(out[i / 8] | bits[i] << (7 - i % 8));
    return out;
}

// The list must hold four bytes, since the codec gets a bare pointer without a length.
std::vector<uint8_t> encode(std::vector<uint8_t> bytes)
{
    std::vector<uint8_t> gcr(5);
    gcr_encode_group(bytes.data(), gcr.data());
    return gcr;
}

// Index 0 holds the marker, 1 to 256 the data and 257 the checksum, which stays 0 here.
std::vector<uint8_t> zero_data_block()
{
    std::vector<uint8_t> block(GCR_DATA_BLOCK_SIZE, 0);
    block[0] = GCR_DATA_MARKER;
    return block;
}

// The 8 header bytes of an encoded sector.
std::vector<uint8_t> decoded_header(const uint8_t *sector)
{
    std::vector<uint8_t> header(8);
    gcr_decode_group(sector + 5, header.data());
    gcr_decode_group(sector + 10, header.data() + 4);
    return header;
}

// Seeds that differ modulo 256 give blocks that differ at every index, so a mix-up of sectors
// shows. As 7 is odd, the 256 values are a permutation of 0 to 255 and their XOR is 0, which is
// why the zero checksum byte of zero_data_block() fits every pattern.
std::vector<uint8_t> pattern(int seed)
{
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; i++)
        data[i] = static_cast<uint8_t>(i * 7 + seed);
    return data;
}

// A track as the DOS formats it: every sector with its own data, then gap.
std::vector<uint8_t> formatted_track(int track, int sectors, int length)
{
    std::vector<uint8_t> ring(length, 0x55);
    for (int s = 0; s < sectors; s++) {
        std::vector<uint8_t> data = pattern(s), block = zero_data_block();
        memcpy(block.data() + 1, data.data(), 256);
        // The encoder writes straight into the ring, so sectors * GCR_SECTOR_SIZE must not exceed
        // length.
        gcr_encode_sector(block.data(), ring.data() + s * GCR_SECTOR_SIZE, track, s, 0x41, 0x42, 0);
    }
    return ring;
}

TEST(GcrCode, GroupsPackFiveBitCodesMostSignificantBitFirst)
{
    // The nibbles 0 8 0 0 0 1 0 0 become 01010 01001 01010 01010 01010 01011 01010 01010; cut into
    // eights, the first byte is 01010010, or 0x52.
    EXPECT_EQ(encode({0x08, 0x00, 0x01, 0x00}), (std::vector<uint8_t>{0x52, 0x54, 0xa5, 0x2d, 0x4a}));
    EXPECT_EQ(encode({0x07, 0x00, 0x00, 0x00}), (std::vector<uint8_t>{0x55, 0xd4, 0xa5, 0x29, 0x4a}));
    const std::vector<std::vector<uint8_t>> groups = {
        {0x01, 0x23, 0x45, 0x67}, {0x89, 0xab, 0xcd, 0xef}, {0xff, 0x00, 0xa5, 0x5a}};
    for (const auto &group : groups)
        EXPECT_EQ(encode(group), pack_by_hand(group.data()));
}

TEST(GcrCode, EveryByteInEveryPlaceDecodesBack)
{
    for (int v = 0; v < 256; v++) {
        // Each of the four expressions runs through all 256 byte values as v does, so every value
        // visits every position. For v = 100 the bytes are 100, 155, 44 (300 modulo 256) and 62.
        uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v),
                            static_cast<uint8_t>(v * 3), static_cast<uint8_t>(v ^ 0x5a)};
        uint8_t gcr[5], back[4];
        gcr_encode_group(bytes, gcr);
        gcr_decode_group(gcr, back);
        ASSERT_EQ(memcmp(bytes, back, 4), 0) << v;
    }
}

TEST(GcrCode, FiveBitValuesThatAreNoCodeDecodeToZero)
{
    // 0x00 and 0xFF hold only the non-codes 00000 and 11111.
    for (uint8_t fill : {0x00, 0xff}) {
        uint8_t gcr[5], bytes[4];
        memset(gcr, fill, sizeof gcr);
        gcr_decode_group(gcr, bytes);
        // The OR is 0 only if all four decoded bytes are.
        EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0) << int(fill);
    }
}

TEST(GcrSector, FormattedSectorHasSyncHeaderGapSyncDataGap)
{
    std::vector<uint8_t> block = zero_data_block(), out(GCR_SECTOR_SIZE);
    // The last step stores 256 cut to 8 bits, a 0, so the data again holds each byte value once
    // and has an XOR of 0.
    for (int i = 1; i <= 256; i++)
        block[i] = static_cast<uint8_t>(i);
    gcr_encode_sector(block.data(), out.data(), 18, 5, 0x41, 0x42, 0);
    // First and last bytes of the two syncs, 0 to 4 and 24 to 28. The ten GCR bytes of the header
    // lie between the first sync and the gap, at 5 to 14.
    for (int i : {0, 4, 24, 28})
        EXPECT_EQ(out[i], 0xff) << i;
    for (int i : {15, 23, 354, 359})
        EXPECT_EQ(out[i], 0x55) << i;
    EXPECT_EQ(decoded_header(out.data()),
              (std::vector<uint8_t>{0x08, 5 ^ 18 ^ 0x42 ^ 0x41, 5, 18, 0x42, 0x41, 0x0f, 0x0f}));
    std::vector<uint8_t> back(GCR_DATA_BLOCK_SIZE);
    // The block begins right after the second sync. Its GCR form fills bytes 29 to 353: 325 bytes,
    // or 65 groups of five, for 260 decoded bytes.
    gcr_decode_data_block(back.data(), 29, out.data(), GCR_SECTOR_SIZE);
    EXPECT_EQ(back, block);
}

TEST(GcrSector, ErrorBytesSpoilTheHeaderAsTheDriveWouldSeeIt)
{
    struct header_case {
        int error;
        std::vector<uint8_t> header;
    };
    const uint8_t sum = 3 ^ 1 ^ 0xa0 ^ 0x30;
    // Header order is marker, checksum, sector, track, second ID, first ID, then two 0x0f bytes.
    // The sum is 0x92, so error 27 stores 0x6d. Error 29 inverts the first ID from 0x30 to 0xcf
    // and sums again, which also gives 0x6d, but now the sum agrees with the header.
    const header_case cases[] = {
        {0, {0x08, sum, 3, 1, 0xa0, 0x30, 0x0f, 0x0f}},
        {20, {0xff, sum, 3, 1, 0xa0, 0x30, 0x0f, 0x0f}},           // header not found
        {27, {0x08, static_cast<uint8_t>(~sum), 3, 1, 0xa0, 0x30, 0x0f, 0x0f}}, // checksum
        // Wrong ID with a matching checksum: the drive reports 29, not 27.
        {29, {0x08, static_cast<uint8_t>(3 ^ 1 ^ 0xa0 ^ 0xcf), 3, 1, 0xa0, 0xcf, 0x0f, 0x0f}},
        {23, {0x08, sum, 3, 1, 0xa0, 0x30, 0x0f, 0x0f}},           // data errors are the caller's
    };
    std::vector<uint8_t> block = zero_data_block(), out(GCR_SECTOR_SIZE);
    for (const header_case &c : cases) {
        gcr_encode_sector(block.data(), out.data(), 1, 3, 0x30, 0xa0, c.error);
        EXPECT_EQ(decoded_header(out.data()), c.header) << c.error;
    }
}

TEST(GcrTrack, EverySectorOfAFormattedTrackReads)
{
    std::vector<uint8_t> ring = formatted_track(1, 21, 7692), data(256);
    for (int s = 0; s < 21; s++) {
        ASSERT_EQ(gcr_read_sector(ring.data(), 7692, data.data(), 1, s), 0) << s;
        EXPECT_EQ(data, pattern(s)) << s;
    }
    // Sectors count from 0, so 20 is the last one of 21.
    EXPECT_EQ(gcr_read_sector(ring.data(), 7692, data.data(), 1, 21), -1);
    EXPECT_EQ(gcr_read_sector(ring.data(), 7692, data.data(), 2, 0), -1) << "other track's header";
}

TEST(GcrTrack, WrittenSectorReadsBackAndLeavesItsNeighbours)
{
    std::vector<uint8_t> ring = formatted_track(20, 19, 7142), data(256);
    std::vector<uint8_t> fresh = pattern(99);
    ASSERT_EQ(gcr_write_sector(ring.data(), 7142, fresh.data(), 20, 7), 0);
    // All sectors are read again, because a block written at a wrong offset would damage a
    // neighbour rather than sector 7.
    for (int s = 0; s < 19; s++) {
        ASSERT_EQ(gcr_read_sector(ring.data(), 7142, data.data(), 20, s), 0);
        EXPECT_EQ(data, s == 7 ? fresh : pattern(s)) << s;
    }
    // The checksum of the new block is the XOR of its bytes.
    int start = gcr_skip_sync(gcr_locate_header(20, 7, ring.data(), 7142), ring.data(), 7142);
    std::vector<uint8_t> block(GCR_DATA_BLOCK_SIZE);
    // The search for the header ends before the data sync; skipping that sync gives the index of
    // the block's first GCR byte, where decoding has to begin to keep the groups of five aligned.
    gcr_decode_data_block(block.data(), start, ring.data(), 7142);
    uint8_t sum = 0;
    for (uint8_t b : fresh)
        sum ^= b;
    EXPECT_EQ(block[257], sum);
    EXPECT_EQ(gcr_write_sector(ring.data(), 7142, fresh.data(), 20, 19), -1);
}

TEST(GcrTrack, DataBlockAcrossTheEndOfTheRingIsReadAndWritten)
{
    const int length = 400;
    std::vector<uint8_t> block = zero_data_block(), sector(GCR_SECTOR_SIZE), ring(length, 0x55);
    std::vector<uint8_t> data = pattern(3);
    memcpy(block.data() + 1, data.data(), 256);
    gcr_encode_sector(block.data(), sector.data(), 9, 4, 1, 2, 0);
    // The data block (byte 29 of the sector) starts 3 bytes before the end.
    const int shift = length - 3 - 29;
    // The shift is 368, so sector byte 29 lands at 397 and byte 32 wraps to index 0. The first GCR
    // group is thus itself split, three bytes at the end and two at the start.
    for (int i = 0; i < GCR_SECTOR_SIZE; i++)
        ring[(i + shift) % length] = sector[i];
    std::vector<uint8_t> out(256);
    ASSERT_EQ(gcr_read_sector(ring.data(), length, out.data(), 9, 4), 0);
    EXPECT_EQ(out, data);
    std::vector<uint8_t> fresh = pattern(77);
    ASSERT_EQ(gcr_write_sector(ring.data(), length, fresh.data(), 9, 4), 0);
    ASSERT_EQ(gcr_read_sector(ring.data(), length, out.data(), 9, 4), 0);
    EXPECT_EQ(out, fresh);
    EXPECT_EQ(ring[length - 4], 0xff) << "the sync before the block stays";
}

TEST(GcrTrack, TracksWithoutUsableHeadersAreNotFoundWithoutLooping)
{
    std::vector<uint8_t> data(256);
    // One ring never starts a sync and the other never ends one, so both waits need a bound of
    // their own.
    std::vector<uint8_t> no_sync(7000, 0x55), all_sync(7000, 0xff);
    EXPECT_EQ(gcr_read_sector(no_sync.data(), 7000, data.data(), 1, 0), -1);
    EXPECT_EQ(gcr_read_sector(all_sync.data(), 7000, data.data(), 1, 0), -1);
    EXPECT_EQ(gcr_skip_sync(0, no_sync.data(), 7000), -1);

    // Headers without the marker (error 20) are skipped.
    std::vector<uint8_t> ring(6250, 0x55), block = zero_data_block();
    gcr_encode_sector(block.data(), ring.data(), 1, 0, 1, 2, 20);
    EXPECT_EQ(gcr_locate_header(1, 0, ring.data(), 6250), -1);

    // A data block whose marker is not 0x07 (error 22) reads as failure.
    block[0] = 0x06;
    // Error 0 keeps the header valid, so the header is found and the failing read can only come
    // from the data marker.
    gcr_encode_sector(block.data(), ring.data(), 1, 0, 1, 2, 0);
    EXPECT_GE(gcr_locate_header(1, 0, ring.data(), 6250), 0);
    EXPECT_EQ(gcr_read_sector(ring.data(), 6250, data.data(), 1, 0), -1);
}

TEST(GcrTrack, SyncIsLookedForAtMost500BytesAhead)
{
    std::vector<uint8_t> ring(2000, 0x55);
    ring[500] = 0xff;
    // The result is the index after the sync, not that of the sync itself. One 0xff byte is enough
    // to count as a sync here.
    EXPECT_EQ(gcr_skip_sync(0, ring.data(), 2000), 501);
    ring[500] = 0x55;
    ring[501] = 0xff;
    EXPECT_EQ(gcr_skip_sync(0, ring.data(), 2000), -1);
}

} // namespace
