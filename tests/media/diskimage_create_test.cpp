// Blank images: the size of every format, the ZDI header, the formatted
// tracks of a blank G64, a blank TAP file, and refused types and paths.
#include "media/diskimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "disk_fixture.h"
#include "media/gcr.h"
#include "media/tape.h"
#include "support/temp_dir.h"

namespace {

// Creates blank images on disk, reads the raw bytes back and compares them with sizes, offsets and
// sector contents worked out here. Each test gets its own temp_dir with the logs already opened,
// and the refusal test matches text captured from stderr. le32_at supplies the G64 table entries,
// and the sector and tape images are also opened again to show that the readers accept them.
uint32_t le32_at(const std::string &bytes, size_t offset)
{
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.data() + offset);
    // The top byte is made unsigned before the shift: as a promoted int, 0x80 << 24 would not fit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

struct blank_image : ::testing::Test {
    temp_dir dir;
    void SetUp() override { disk_image_open_logs(); }
};

TEST_F(blank_image, SectorImagesAreZeroBlocksOfTheirFormatsSize)
{
    const struct {
        int type;
        const char *file;
        size_t size;
    } cases[] = {
        {DISK_IMAGE_TYPE_D64, "a.d64", 174848}, {DISK_IMAGE_TYPE_D71, "b.d71", 349696},
        {DISK_IMAGE_TYPE_D81, "c.d81", 819200}, {DISK_IMAGE_TYPE_D67, "d.d67", 176640},
        {DISK_IMAGE_TYPE_D80, "e.d80", 533248}, {DISK_IMAGE_TYPE_D82, "f.d82", 1066496},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(image_create_empty(dir.file(c.file).c_str(), c.type), 0) << c.file;
        // One comparison covers both length and content. The D64 size is 683 blocks of 256 bytes,
        // 174848.
        EXPECT_EQ(dir.read(c.file), std::string(c.size, '\0')) << c.file;
        open_image image(dir.file(c.file));
        ASSERT_EQ(image.open(), 0) << c.file;
        // The handle was given only a path, so the type must have been found by open.
        EXPECT_EQ(image.handle.type, c.type) << c.file;
    }
}

TEST_F(blank_image, ZdiImageIsItsHeaderAndA35TrackD64)
{
    ASSERT_EQ(disk_image_create(dir.file("z.zdi").c_str(), DISK_IMAGE_TYPE_ZDI), 0);
    EXPECT_EQ(dir.read("z.zdi"), zdi_header(35) + std::string(174848, '\0'));
}

TEST_F(blank_image, BlankG64HoldsFormattedTracksInTheirSpeedZones)
{
    ASSERT_EQ(disk_image_create(dir.file("b.g64").c_str(), DISK_IMAGE_TYPE_G64), 0);
    std::string bytes = dir.read("b.g64");
    ASSERT_EQ(bytes.size(), 333744u);
    EXPECT_EQ(bytes.substr(0, 12), g64_header(0, 84, 7928));
    // Table entries are 4 bytes per half track, so whole tracks lie 8 bytes apart and the entries
    // between them must be 0. The zone table follows 84 offsets, at 12 + 336, and the first record
    // follows both tables, at 684. Track 18 has i = 17: zone 2, offset 684 + 7930 * 17 = 135494.
    for (int i = 0; i < 42; i++) {
        int track = i + 1;
        int zone = track <= 17 ? 3 : track <= 24 ? 2 : track <= 30 ? 1 : 0;
        uint32_t offset = le32_at(bytes, 12 + 8 * i);
        ASSERT_EQ(offset, 684u + 7930u * i) << track;
        EXPECT_EQ(le32_at(bytes, 16 + 8 * i), 0u) << "half track " << track;
        EXPECT_EQ(le32_at(bytes, 12 + 336 + 8 * i), static_cast<uint32_t>(zone)) << track;
        EXPECT_EQ(le32_at(bytes, 12 + 336 + 4 + 8 * i), 0u) << track;
        const int lengths[4] = {6250, 6666, 7142, 7692};
        // The casts to uint8_t stop a char of 0x80 or more from being sign-extended into the
        // length.
        EXPECT_EQ(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8,
                  lengths[zone]) << track;
    }
    // Track 1: 21 sectors of 360 bytes, then 0xFF up to the record's end.
    const auto *track1 = reinterpret_cast<const uint8_t *>(bytes.data() + 686);
    for (int s = 0; s < 21; s++) {
        uint8_t header[4], expected[GCR_SECTOR_SIZE];
        // The first 5 bytes of a sector are skipped; the next GCR group decodes to the 4 header
        // bytes.
        gcr_decode_group(track1 + s * GCR_SECTOR_SIZE + 5, header);
        EXPECT_EQ(header[0], GCR_HEADER_MARKER) << s;
        EXPECT_EQ(header[2], s);
        EXPECT_EQ(header[3], 1);
        // The rest of the array is zeroed by the initialiser, so the expected sector carries an
        // all-zero block.
        uint8_t block[GCR_DATA_BLOCK_SIZE] = {GCR_DATA_MARKER};
        gcr_encode_sector(block, expected, 1, s, 0xa0, 0xa0, 0);
        EXPECT_EQ(memcmp(track1 + s * GCR_SECTOR_SIZE, expected, GCR_SECTOR_SIZE), 0) << s;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(track1) + 7560, 7928 - 7560),
              std::string(7928 - 7560, '\xff'));
}

TEST_F(blank_image, UnknownTypesAndUnwritablePlacesAreRefused)
{
    std::vector<std::string> lines = logged([&] {
        EXPECT_EQ(disk_image_create(dir.file("x.d99").c_str(), 1542), -1);
    });
    EXPECT_TRUE(contains(lines, "Disk Create: Error - Wrong image type.  Cannot create disk image."));
    EXPECT_EQ(dir.read("x.d99"), "");
    std::string nowhere = dir.file("no/such/dir/a.d64");
    lines = logged([&] { EXPECT_EQ(disk_image_create(nowhere.c_str(), DISK_IMAGE_TYPE_D64), -1); });
    EXPECT_TRUE(contains(lines, "Disk Create: Error - Cannot create disk image `" + nowhere + "'."));
}

TEST_F(blank_image, BlankTapeIsAnEmptyTapFileTheTapeLayerOpens)
{
    ASSERT_EQ(image_create_empty(dir.file("new.tap").c_str(), IMAGE_TYPE_TAP), 0);
    // The explicit length is needed because the literal contains zero bytes, where a plain
    // conversion would stop.
    EXPECT_EQ(dir.read("new.tap"), std::string("C64-TAPE-RAW\x01\0\0\0\x04\0\0\0\0\0\0\0", 24));
    tape_handle *tape = tape_open_standalone(dir.file("new.tap").c_str(), 0);
    ASSERT_NE(tape, nullptr);
    EXPECT_EQ(tape->kind, TAPE_KIND_TAP);
    EXPECT_EQ(tape_seek_to_next_file(tape, 1), -1);
    EXPECT_EQ(tape_close_standalone(tape), 0);
    EXPECT_EQ(image_create_empty(dir.file("no/such/dir/a.tap").c_str(), IMAGE_TYPE_TAP), -1);
}

} // namespace
