// Disk image layer: the sector layout of every Commodore format checked
// against the standard layouts (computed here, zone by zone), sector reads
// and writes on image files, D64 error bytes as drive DOS codes, read-only
// images, and files that are no image refused without harm.
#include "media/diskimage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/heap_string.h"
#include "disk_fixture.h"
#include "support/temp_dir.h"

namespace {

// The standard layouts: sectors per track of each format, by zone.
int standard_sectors(int type, int track)
{
    // The bounds are tried from the lowest up, so the first match wins: track 18 fails t <= 17 and
    // gets 19. The first 35 tracks sum to 17*21 + 7*19 + 6*18 + 5*17 = 683 blocks. Tracks above 35
    // stay at 17 sectors, which brings 42 tracks to 802.
    auto cbm = [](int t) { return t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17; };
    // Differs from cbm in the second zone alone, with 20 sectors instead of 19. Its seven tracks
    // add seven blocks: 690 against 683.
    auto dos1 = [](int t) { return t <= 17 ? 21 : t <= 24 ? 20 : t <= 30 ? 18 : 17; };
    // One side of 77 tracks holds 39*29 + 14*27 + 11*25 + 13*23 = 2083 blocks.
    auto cbm8050 = [](int t) { return t <= 39 ? 29 : t <= 53 ? 27 : t <= 64 ? 25 : 23; };
    switch (type) {
    case DISK_IMAGE_TYPE_D64: return track <= 42 ? cbm(track) : 0;
    // The second side starts the zones afresh, so its tracks are brought back to 1-35 first: track
    // 53 becomes 18 and has 19 sectors. Without the subtraction it would get 17.
    case DISK_IMAGE_TYPE_D71: return track <= 35 ? cbm(track) : track <= 70 ? cbm(track - 35) : 0;
    case DISK_IMAGE_TYPE_D67: return track <= 35 ? dos1(track) : 0;
    case DISK_IMAGE_TYPE_D81: return track <= 80 ? 40 : 0;
    case DISK_IMAGE_TYPE_D80: return track <= 77 ? cbm8050(track) : 0;
    case DISK_IMAGE_TYPE_D82: return track <= 77 ? cbm8050(track) : track <= 154 ? cbm8050(track - 77) : 0;
    }
    // A type with no layout here has no sectors on any track.
    return 0;
}

// tracks is the highest track the walk visits and blocks the total it must reach. D64 is taken at
// its limit of 42 tracks, hence 802 and not the 683 of a 35-track image.
struct format_case {
    const char *name;
    int type, tracks, blocks;
};
const format_case formats[] = {
    {"D64", DISK_IMAGE_TYPE_D64, 42, 802}, {"D71", DISK_IMAGE_TYPE_D71, 70, 1366},
    {"D81", DISK_IMAGE_TYPE_D81, 80, 3200}, {"D67", DISK_IMAGE_TYPE_D67, 35, 690},
    {"D80", DISK_IMAGE_TYPE_D80, 77, 2083}, {"D82", DISK_IMAGE_TYPE_D82, 154, 4166},
};

struct disk_image : ::testing::Test {
    temp_dir dir;
    void SetUp() override { disk_image_open_logs(); }
};

// Walks the addresses in track and sector order and expects block numbers that rise by one from 0.
// A gap, an overlap or a misplaced zone border therefore shows at the first address it shifts.
TEST_F(disk_image, BlocksFollowTrackBySectorInEveryFormat)
{
    for (const format_case &f : formats) {
        // No file is opened: the block number has to come from a handle that holds just a type and
        // a track count.
        disk_image_handle image{};
        image.type = f.type;
        image.tracks = f.tracks;
        int expected = 0;
        for (int t = 1; t <= f.tracks; t++) {
            int sectors = standard_sectors(f.type, t);
            // The zone table knows no 1581, and gives a D82's second side
            // as the tracks of the first.
            bool in_table = f.type != DISK_IMAGE_TYPE_D81 && (f.type != DISK_IMAGE_TYPE_D82 || t <= 77);
            if (in_table) {
                ASSERT_EQ(disk_image_sectors_on_track(f.type, t), sectors) << f.name << " " << t;
            }
            // The gtest macro evaluates its arguments once, so expected moves on by exactly one
            // block per address.
            for (int s = 0; s < sectors; s++)
                ASSERT_EQ(disk_image_check_sector(&image, t, s), expected++) << f.name << " " << t << "/" << s;
            // Sectors count from 0, so the sector count is itself the first number past the end:
            // 21 on track 1 of a D64, whose last sector is 20.
            EXPECT_EQ(disk_image_check_sector(&image, t, sectors), -1) << f.name << " " << t;
        }
        EXPECT_EQ(expected, f.blocks) << f.name;
        // Tracks count from 1. Track 0, the track after the last and a negative sector must give
        // -1 rather than a number outside the image.
        EXPECT_EQ(disk_image_check_sector(&image, 0, 0), -1) << f.name;
        EXPECT_EQ(disk_image_check_sector(&image, f.tracks + 1, 0), -1) << f.name;
        EXPECT_EQ(disk_image_check_sector(&image, 1, -1), -1) << f.name;
    }
}

// These numbers are written out and do not come from standard_sectors, so a mistake shared by that
// function and the tested code would still show.
TEST_F(disk_image, KnownBlocksOfTheStandardLayouts)
{
    struct block_case {
        int type, track, sector, block;
    };
    // By hand: D64 18/0 follows 17 tracks of 21, 357; D71 36/0 follows a whole side, 683, and 53/0
    // is 683 + 357 = 1040; D82 78/0 follows 2083 blocks; D81 40/3 is 39*40 + 3 = 1563. A G64 has
    // no block numbers, so even 1/0 gives -1.
    const block_case cases[] = {
        {DISK_IMAGE_TYPE_D64, 18, 0, 357}, {DISK_IMAGE_TYPE_D71, 36, 0, 683},
        {DISK_IMAGE_TYPE_D71, 53, 0, 1040}, {DISK_IMAGE_TYPE_D82, 78, 0, 2083},
        {DISK_IMAGE_TYPE_D81, 40, 3, 1563}, {DISK_IMAGE_TYPE_D64, 1, 21, -1},
        {DISK_IMAGE_TYPE_G64, 1, 0, -1},
    };
    for (const block_case &c : cases) {
        // tracks stays 0 here, yet valid addresses must resolve: the limits of this check come
        // from the layout of the type. Refusing a track that an opened file lacks is up to the
        // sector reads and writes.
        disk_image_handle image{};
        image.type = c.type;
        EXPECT_EQ(disk_image_check_sector(&image, c.track, c.sector), c.block) << c.type;
    }
    EXPECT_EQ(disk_image_sectors_on_track(DISK_IMAGE_TYPE_D81, 1), 0) << "1581 has no zone table";
    // Past track 42 the answer is 0 sectors, not the 17 of the last zone carried on.
    EXPECT_EQ(disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, 43), 0);
}

// The zone functions take an index from 0, not a track number: index 17 is track 18 and belongs to
// zone 2.
TEST_F(disk_image, SpeedZonesOfTheOuterTracksAreFaster)
{
    for (int i = 0; i < 42; i++) {
        int t = i + 1;
        EXPECT_EQ(disk_image_zone_1541(i), t <= 17 ? 3 : t <= 24 ? 2 : t <= 30 ? 1 : 0) << t;
    }
    // The second side repeats the zones of the first: index 35 is track 36, 35 % 35 is 0, and the
    // zone is 3 again.
    for (int i = 0; i < 70; i++)
        EXPECT_EQ(disk_image_zone_1571(i), disk_image_zone_1541(i % 35)) << i;
}

// The blocks carry their own numbers, so block_number_of tells which part of the file a read came
// from. The test gives the handle neither type nor track count; open has to find both.
TEST_F(disk_image, EveryFormatOpensAndReadsItsBlocksWhereTheLayoutPutsThem)
{
    struct open_case {
        const char *file;
        int type, blocks, tracks;
        int track, sector, block; // a block on the last track or the second side
    };
    // The D64 files of 683, 768 and 802 blocks have 35, 40 and 42 tracks, and each is read at its
    // last block. D67 24/19 is block 496, the end of the 20-sector zone; in the D64 layout track
    // 24 stops at sector 18.
    const open_case cases[] = {
        {"a.d64", DISK_IMAGE_TYPE_D64, 683, 35, 35, 16, 682},
        {"b.d64", DISK_IMAGE_TYPE_D64, 768, 40, 40, 16, 767},
        {"c.d64", DISK_IMAGE_TYPE_D64, 802, 42, 42, 16, 801},
        {"d.d67", DISK_IMAGE_TYPE_D67, 690, 35, 24, 19, 17 * 21 + 6 * 20 + 19},
        {"e.d71", DISK_IMAGE_TYPE_D71, 1366, 70, 53, 0, 1040},
        {"f.d81", DISK_IMAGE_TYPE_D81, 3200, 80, 40, 3, 1563},
        {"g.d80", DISK_IMAGE_TYPE_D80, 2083, 77, 77, 22, 2082},
        {"h.d82", DISK_IMAGE_TYPE_D82, 4166, 154, 154, 22, 4165},
    };
    for (const open_case &c : cases) {
        std::string name = dir.write(c.file, numbered_blocks(c.blocks));
        open_image image(name);
        ASSERT_EQ(image.open(), 0) << c.file;
        EXPECT_EQ(image.handle.type, c.type) << c.file;
        EXPECT_EQ(image.handle.tracks, c.tracks) << c.file;
        // These files end with their last block, so there are no error bytes to load.
        EXPECT_EQ(image.handle.error_info, nullptr) << c.file;
        uint8_t buffer[256];
        ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, c.track, c.sector), 0) << c.file;
        EXPECT_EQ(block_number_of(buffer), c.block) << c.file;
        // Going back to block 0 after a read further on shows that a read seeks its own position
        // and does not carry on from the one before.
        ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, 1, 0), 0);
        EXPECT_EQ(block_number_of(buffer), 0);
    }
}

// The header takes 64 bytes, so block 357 (18/0) starts at 64 + 357*256 = 91456. Reads and writes
// must both add that offset.
TEST_F(disk_image, ZdiBlocksLieBehindTheHeader)
{
    std::string name = dir.write("z.zdi", zdi_header(35) + numbered_blocks(683));
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image.handle.type, DISK_IMAGE_TYPE_ZDI);
    EXPECT_EQ(image.handle.tracks, 35);
    uint8_t buffer[256];
    ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, 18, 0), 0);
    EXPECT_EQ(block_number_of(buffer), 357);
    std::vector<uint8_t> fresh(256, 0xab);
    ASSERT_EQ(disk_image_put_sector(&image.handle, fresh.data(), 18, 0), 0);
    // The image is closed before the file is read by another path, so that buffered writes have
    // reached it.
    image.close();
    std::string bytes = dir.read("z.zdi");
    EXPECT_EQ(bytes.size(), 64u + 174848u);
    EXPECT_EQ(bytes.substr(91456, 256), std::string(256, '\xab'));
}

TEST_F(disk_image, ErrorBytesReadAsDriveDosCodesWithTheDataDelivered)
{
    // Pairs of error byte and expected code. Bytes 0 and 1 both stand for a good sector, and 6, 12
    // and 255, which have no code of their own, read as good too. The codes do not simply rise
    // with the bytes: 11 gives 29, 15 gives 74 and 16 gives 24.
    const int byte_to_code[][2] = {{0, 0}, {1, 0}, {2, 20}, {3, 21}, {4, 22}, {5, 23}, {6, 0},
                                   {7, 25}, {8, 26}, {9, 27}, {10, 28}, {11, 29}, {12, 0},
                                   {15, 74}, {16, 24}, {255, 0}};
    const int count = sizeof byte_to_code / sizeof byte_to_code[0];
    // All blocks start as good, then sixteen test bytes go in from block 100. That range crosses a
    // track border: blocks 100-104 are 5/16 to 5/20, and 105-115 are 6/0 to 6/10.
    std::string errors(683, '\1');
    for (int i = 0; i < count; i++)
        errors[100 + i] = static_cast<char>(byte_to_code[i][0]);
    // One error byte per block behind the data makes 683*257 bytes. Open must take that length for
    // 35 tracks with error bytes, not for a longer disk.
    std::string name = dir.write("e.d64", numbered_blocks(683) + errors);
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    ASSERT_NE(image.handle.error_info, nullptr);
    EXPECT_EQ(image.handle.tracks, 35);
    for (int i = 0; i < count; i++) {
        int block = 100 + i; // track 5 holds blocks 84-104, track 6 105-125
        int track = block < 105 ? 5 : 6, sector = block < 105 ? block - 84 : block - 105;
        // Cleared for each read, so the block number checked below cannot be left over from the
        // read before.
        uint8_t buffer[256] = {};
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, track, sector), byte_to_code[i][1])
            << "error byte " << byte_to_code[i][0];
        EXPECT_EQ(block_number_of(buffer), block);
    }
    // Past the blocks lie the error bytes: no track there to write on.
    uint8_t data[256] = {};
    // The D64 layout does know track 36, as block 683, but this image was opened with 35 tracks.
    // Offset 683*256 is where the error bytes begin, so the track count of the handle has to be
    // the limit.
    EXPECT_EQ(disk_image_put_sector(&image.handle, data, 36, 0), -1);
    EXPECT_EQ(disk_image_get_sector(&image.handle, data, 36, 0), 66);
    // Writing leaves the error bytes as they were.
    ASSERT_EQ(disk_image_put_sector(&image.handle, data, 6, 8), 0); // error byte 15
    // The write succeeded, yet the sector still reads as 74: new data does not make a bad sector
    // good, that takes disk_image_clear_error.
    EXPECT_EQ(disk_image_get_sector(&image.handle, data, 6, 8), 74);
    image.close();
    EXPECT_EQ(dir.read("e.d64").substr(683 * 256), errors);
}

// Clearing has to show in two places: in reads through the handle while the image is open, and in
// the file, which is read after the inner block has ended the life of the image.
TEST_F(disk_image, ClearingAnErrorByteMakesTheSectorGoodInTheFileToo)
{
    std::string errors(683, '\1');
    errors[100] = 5; // 5/16: 23 READ ERROR
    errors[101] = 5; // 5/17 stays bad
    std::string name = dir.write("e.d64", numbered_blocks(683) + errors);
    {
        open_image image(name);
        ASSERT_EQ(image.open(), 0);
        EXPECT_EQ(disk_image_clear_error(&image.handle, 5, 16), 0);
        // 5/0 is block 84, whose byte is 1 already; clearing it again is no failure.
        EXPECT_EQ(disk_image_clear_error(&image.handle, 5, 0), 0) << "a good sector stays good";
        uint8_t buffer[256];
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 5, 16), 0);
        // The byte of 5/17 lies right behind that of 5/16, so an index one too high would show
        // here.
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 5, 17), 23);
        EXPECT_EQ(disk_image_clear_error(&image.handle, 36, 0), -1) << "no such sector";
    }
    std::string bytes = dir.read("e.d64");
    // The length is asserted first because substr throws when its start lies past the end.
    ASSERT_EQ(bytes.size(), 683u * 257);
    // A cleared byte becomes 1, not 0, although both read as good.
    errors[100] = 1;
    EXPECT_EQ(bytes.substr(683 * 256), errors);
    EXPECT_EQ(bytes.substr(0, 683 * 256), numbered_blocks(683)) << "no block touched";

    // An image without error bytes has nothing to clear and is not grown.
    std::string plain = dir.write("p.d64", numbered_blocks(683));
    open_image image(plain);
    ASSERT_EQ(image.open(), 0);
    // Success, since there is no error to clear. Adding error bytes would turn the 174848 bytes
    // into 175531.
    EXPECT_EQ(disk_image_clear_error(&image.handle, 5, 16), 0);
    image.close();
    EXPECT_EQ(dir.read("p.d64").size(), 683u * 256);
}

// A read reports failure as a DOS code, 66 for an address outside the disk and 74 for a drive
// without one, while a write or close returns -1.
TEST_F(disk_image, SectorsOutOfRangeAndMissingFilesGiveDosCodes)
{
    std::string name = dir.write("a.d64", numbered_blocks(683));
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    uint8_t buffer[256];
    std::vector<std::string> lines = logged([&] {
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 1, 21), 66);
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 0, 0), 66);
        EXPECT_EQ(disk_image_put_sector(&image.handle, buffer, 0, 0), -1);
    });
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Track 1, Sector 21 out of bounds."));
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Track: 0, Sector: 0 out of bounds."));
    // From here on the address is valid but the image is closed, so the read gives 74 instead of
    // 66. The second close fails, and its message shows that the handle still knows the file name.
    image.close();
    lines = logged([&] {
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 1, 0), 74);
        EXPECT_EQ(disk_image_put_sector(&image.handle, buffer, 1, 0), -1);
        EXPECT_EQ(disk_image_close(&image.handle), -1);
    });
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Attempt to read without disk image."));
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Attempt to write without disk image."));
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Cannot close file `" + name + "'."));
}

TEST_F(disk_image, WrittenSectorsReachTheFileInPlace)
{
    // 53/0 lies on the second side, at block 683 + 357 = 1040.
    std::string name = dir.write("w.d71", numbered_blocks(1366));
    {
        open_image image(name);
        ASSERT_EQ(image.open(), 0);
        EXPECT_EQ(image.handle.read_only, 0);
        std::vector<uint8_t> fresh(256, 0x5c);
        ASSERT_EQ(disk_image_put_sector(&image.handle, fresh.data(), 53, 0), 0);
    }
    std::string bytes = dir.read("w.d71");
    EXPECT_EQ(bytes.size(), 349696u);
    EXPECT_EQ(bytes.substr(1040 * 256, 256), std::string(256, '\x5c'));
    // The block behind the written one is unchanged, so the write stopped after its 256 bytes.
    EXPECT_EQ(bytes.substr(1041 * 256, 256), numbered_blocks(1366).substr(1041 * 256, 256));
}

TEST_F(disk_image, GzippedImageOpensAndTakesWritesBackAtClose)
{
    std::string name = dir.file("g.d64.gz");
    std::string plain = numbered_blocks(683);
    gzFile gz = gzopen(name.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    // gzwrite returns the number of uncompressed bytes it took, hence the comparison with the size
    // of plain.
    ASSERT_EQ(gzwrite(gz, plain.data(), static_cast<unsigned>(plain.size())), static_cast<int>(plain.size()));
    gzclose(gz);
    {
        // The format has to be found from the unpacked contents, as the length of the compressed
        // file fits no layout.
        open_image image(name);
        ASSERT_EQ(image.open(), 0);
        EXPECT_EQ(image.handle.type, DISK_IMAGE_TYPE_D64);
        std::vector<uint8_t> fresh(256, 0x99);
        ASSERT_EQ(disk_image_put_sector(&image.handle, fresh.data(), 18, 1), 0);
    }
    // One byte more than expected: had the file grown, gzread would return more than plain.size()
    // and the check of n would fail.
    std::string unpacked(plain.size() + 1, '\0');
    gz = gzopen(name.c_str(), "rb");
    ASSERT_NE(gz, nullptr);
    int n = gzread(gz, unpacked.data(), static_cast<unsigned>(unpacked.size()));
    gzclose(gz);
    ASSERT_EQ(n, static_cast<int>(plain.size()));
    EXPECT_EQ(unpacked.substr(358 * 256, 256), std::string(256, '\x99'));
    EXPECT_EQ(unpacked.substr(0, 358 * 256), plain.substr(0, 358 * 256));
}

TEST_F(disk_image, ReadOnlyImagesRefuseWrites)
{
    std::string name = dir.write("r.d64", numbered_blocks(683));
    open_image image(name);
    // Set before open, which must keep the flag although the file itself could be written.
    image.handle.read_only = 1;
    ASSERT_EQ(image.open(), 0);
    uint8_t buffer[256] = {};
    std::vector<std::string> lines =
        logged([&] { EXPECT_EQ(disk_image_put_sector(&image.handle, buffer, 1, 0), -1); });
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Attempt to write to read-only disk image."));
    // A refused write leaves the image open and readable.
    EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 1, 0), 0);
    image.close();
    EXPECT_EQ(dir.read("r.d64"), numbered_blocks(683));
}

TEST_F(disk_image, ImageThatCannotBeOpenedForWritingBecomesReadOnly)
{
    // An archive member is never written back, so "r+" is refused.
    if (std::system("command -v zip >/dev/null && command -v unzip >/dev/null") != 0)
        GTEST_SKIP() << "zip and unzip are needed";
    dir.write("a.d64", numbered_blocks(683));
    // The cd makes zip store the member as plain a.d64, without directories, and the quotes keep a
    // path with blanks in one piece.
    std::string command = "cd '" + dir.path + "' && zip -q a.zip a.d64";
    ASSERT_EQ(std::system(command.c_str()), 0);
    open_image image(dir.file("a.zip"));
    ASSERT_EQ(image.open(), 0);
    // Open succeeds and sets the flag by itself, so a caller that means to write has to look at
    // read_only and not just at the result.
    EXPECT_EQ(image.handle.read_only, 1);
    uint8_t buffer[256] = {};
    std::vector<std::string> lines =
        logged([&] { EXPECT_EQ(disk_image_put_sector(&image.handle, buffer, 1, 0), -1); });
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Attempt to write to read-only disk image."));
    ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, 18, 0), 0);
    EXPECT_EQ(block_number_of(buffer), 357);
}

TEST_F(disk_image, OpeningLogsTheFormatAndReadOnlyState)
{
    std::string name = dir.write("a.d64", numbered_blocks(683));
    open_image image(name);
    image.handle.read_only = 1;
    // A failing ASSERT_EQ leaves just the lambda, so the checks of the log below still run.
    std::vector<std::string> lines = logged([&] { ASSERT_EQ(image.open(), 0); });
    EXPECT_TRUE(contains(lines, "Filesystem Image Probe: D64 disk image recognised: " + name +
                                    ", 35 tracks (read only)."));
    // The attach messages go to the log the caller passes in, which is why they start with this
    // name. Unit number and format text come from the caller too.
    log_id log = log_register_name("Drive");
    lines = logged([&] {
        disk_image_log_attached(&image.handle, log, 8, "D64");
        disk_image_log_detached(&image.handle, log, 8, "D64");
    });
    EXPECT_TRUE(contains(lines, "Drive: Unit 8: D64 disk image attached: " + name + "."));
    EXPECT_TRUE(contains(lines, "Drive: Unit 8: D64 disk image detached: " + name + "."));
}

TEST_F(disk_image, FilesOfNoKnownFormatAreRefused)
{
    // bytes is a std::string because the contents hold zero bytes and their exact length matters.
    // 695 blocks lie between the 690 of a D67 and the 768 of a 40-track D64. The four G64 headers
    // each move one value away from version 0, 84 half tracks and track size 7928.
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "x"},
        {"one byte short of a D64", numbered_blocks(683).substr(1)},
        {"one byte over a D64", numbered_blocks(683) + "x"},
        {"between block counts", numbered_blocks(695)},
        {"a D64 with half its error bytes", numbered_blocks(683) + std::string(300, '\0')},
        {"D71 plus one", numbered_blocks(1366) + "x"},
        {"ZDI header with 43 tracks", zdi_header(43) + numbered_blocks(683)},
        {"short ZDI header", zdi_header(35).substr(0, 40)},
        {"GCR signature only", std::string("GCR-1541")},
        {"G64 version 1", g64_header(1, 84, 7928) + std::string(700, '\0')},
        {"G64 of 69 half tracks", g64_header(0, 69, 7928) + std::string(700, '\0')},
        {"G64 track size 7929", g64_header(0, 84, 7929) + std::string(700, '\0')},
        {"G64 track size 4999", g64_header(0, 84, 4999) + std::string(700, '\0')},
    };
    for (const auto &c : cases) {
        std::string name = dir.write("bad.img", c.bytes);
        open_image image(name);
        std::vector<std::string> lines = logged([&] { EXPECT_EQ(image.open(), -1) << c.what; });
        EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Unknown disk image `" + name + "'."))
            << c.what;
        // After a failed open the handle holds neither a stream nor error bytes, so nothing of the
        // refused file stays behind.
        EXPECT_EQ(disk_image_file_stream(&image.handle), nullptr) << c.what;
        EXPECT_EQ(image.handle.error_info, nullptr) << c.what;
    }
    open_image missing(dir.file("none.d64"));
    // A file that is not there gets a message of its own; the one about an unknown image is for
    // files that opened but matched no format.
    std::vector<std::string> lines = logged([&] { EXPECT_EQ(missing.open(), -1); });
    EXPECT_TRUE(contains(lines, "Filesystem Image: Error - Cannot open file `" + dir.file("none.d64") + "'."));
}

TEST_F(disk_image, SizesDecideBeforeHeaders)
{
    // A D64-sized file is a D64 even when it starts with the ZDI magic.
    std::string d64 = numbered_blocks(683);
    std::string zdi = zdi_header(35);
    // Puts in as many bytes as it takes out, so the length stays 683*256.
    d64.replace(0, zdi.size(), zdi);
    open_image image(dir.write("magic.d64", d64));
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image.handle.type, DISK_IMAGE_TYPE_D64);
    // A G64 header with 86 half tracks is refused and then tried as ZDI.
    open_image g64(dir.write("86.g64", g64_header(0, 86, 7928) + std::string(700, '\0')));
    std::vector<std::string> lines = logged([&] { EXPECT_EQ(g64.open(), -1); });
    // 86 half tracks are 43 tracks, one more than the 42 of the longest D64. The reason has to
    // reach the log even though open goes on to try another format.
    EXPECT_TRUE(contains(lines, "Filesystem Image Probe: Error - Import GCR: Invalid number of tracks (86)."));
}

TEST_F(disk_image, OtherMediaThanFilesAreRefused)
{
    disk_image_handle image{};
    // A device number the layer does not handle. Create must leave media null, and the calls after
    // it have to notice that instead of following the pointer.
    image.device = 1;
    uint8_t buffer[256];
    std::vector<std::string> lines = logged([&] {
        disk_image_media_create(&image);
        EXPECT_EQ(disk_image_open(&image), -1);
        // This gives -1, not the 74 of a file image that is closed.
        EXPECT_EQ(disk_image_get_sector(&image, buffer, 1, 0), -1);
    });
    EXPECT_EQ(image.media, nullptr);
    EXPECT_TRUE(contains(lines, "Disk Access: Error - Unknow image device 1."));
    // The block number needs no medium: even this handle, with no type set, resolves 1/0 to block
    // 0.
    EXPECT_EQ(disk_image_check_sector(&image, 1, 0), 0);
}

} // namespace
