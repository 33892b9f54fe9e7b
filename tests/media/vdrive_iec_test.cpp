// The virtual drive on the bus: OPEN names ("$", "#", files with options),
// sequential files block by block, the statuses a program sees, files
// finished when the image goes away, every image kind formatted, written
// and read back, and the snapshot modules. What the drive wrote is checked
// by reading the D64 file's own bytes.
#include "media/vdrive_iec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/snapshot.h"
#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_command.h"
#include "vdrive_bus_fixture.h"

namespace {

// Offset of a line of the "$" listing: the load address, the 30-byte
// header line, then 32-byte lines.
size_t listing_line_start(size_t line)
{
    return line == 0 ? 2 : 32 + 32 * (line - 1);
}

std::string listing_line_text(const std::string &listing, size_t line, size_t length)
{
    return listing.substr(listing_line_start(line) + 4, length);
}

int listing_line_number(const std::string &listing, size_t line)
{
    const auto *b = reinterpret_cast<const uint8_t *>(listing.data()) + listing_line_start(line);
    return b[2] | b[3] << 8;
}

// The first block whose BAM bit disagrees with the files on the disk (in
// use exactly when a file's chain or the directory holds it), or a track
// whose free count disagrees with its bits; "" when the BAM is true.
std::string bam_mismatch(const d64_reader &disk)
{
    std::set<std::pair<int, int>> used;
    std::vector<std::pair<int, int>> chain;
    for (const d64_reader::file &f : disk.directory())
        disk.contents(f.track, f.sector, &chain);
    used.insert(chain.begin(), chain.end());
    for (int t = 1; t <= 35; t++) {
        if (t == 18)
            continue;
        int sectors = t <= 17 ? 21 : t <= 24 ? 19 : t <= 30 ? 18 : 17, free_bits = 0;
        for (int s = 0; s < sectors; s++) {
            bool in_use = used.count({t, s}) != 0;
            if (disk.block_free(t, s) == in_use)
                return std::to_string(t) + "/" + std::to_string(s)
                       + (in_use ? " used by a file, free in the BAM" : " in no file, used");
            free_bits += disk.block_free(t, s) ? 1 : 0;
        }
        if (disk.block(18, 0)[4 * t] != free_bits)
            return "track " + std::to_string(t) + " free count";
    }
    return "";
}

TEST(VdriveBus, PowerUpStatusIsTheDosMessageThenOk)
{
    drive_on_disk d;
    vdrive_device_setup(d.unit, 8);
    read_result first = read_to_end(d.unit, 15);
    EXPECT_EQ(first.bytes, "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r");
    EXPECT_EQ(first.status, VDRIVE_STATUS_EOF);
    EXPECT_EQ(first.end_byte, VDRIVE_END_OF_DATA_BYTE);
    EXPECT_EQ(drive_status(d.unit), "00, OK,00,00\r");
}

TEST(VdriveBus, DirectoryOnChannelZeroIsTheBasicListing)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "HELLO", program_bytes(600)), 0);
    read_result r = load_file(d.unit, "$");
    EXPECT_EQ(r.status, VDRIVE_STATUS_EOF);
    EXPECT_EQ(r.end_byte, VDRIVE_END_OF_DATA_BYTE);
    ASSERT_EQ(r.bytes.size(), 2u + 30 + 32 + 32);
    EXPECT_EQ(r.bytes.substr(0, 2), std::string("\x01\x04", 2));
    EXPECT_EQ(listing_line_text(r.bytes, 0, 26),
              std::string("\x12\"TEST            \" AB 2A\0", 26));
    EXPECT_EQ(listing_line_number(r.bytes, 1), 3);
    EXPECT_EQ(listing_line_text(r.bytes, 1, 25), "   \"HELLO\"            PRG");
    EXPECT_EQ(listing_line_number(r.bytes, 2), 661);
    EXPECT_EQ(listing_line_text(r.bytes, 2, 26), std::string("BLOCKS FREE.             \0", 26));
    EXPECT_EQ(r.bytes.substr(r.bytes.size() - 2), std::string(2, '\0'));
}

TEST(VdriveBus, DirectoryOnOtherChannelsIsTheRawHeaderAndDirectoryBlocks)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "HELLO", "x"), 0);
    d64_reader disk(d.file_bytes());
    read_result r = load_file(d.unit, "$", 2);
    std::string header(reinterpret_cast<const char *>(disk.block(18, 0)) + 2, 254);
    std::string first_dir(reinterpret_cast<const char *>(disk.block(18, 1)) + 2, 254);
    // The last directory block ends at its link's index byte (255).
    ASSERT_EQ(r.bytes.size(), 254u + 254u);
    EXPECT_EQ(r.bytes.substr(0, 254), header);
    EXPECT_EQ(r.bytes.substr(254), first_dir);
    EXPECT_EQ(r.status, VDRIVE_STATUS_EOF);
}

// A written file as another program finds it on the disk: the entry with
// its closed flag and size, the chain, the data and the BAM bits.
TEST(VdriveBus, SavedFileIsOnTheDiskAndLoadsBackByNameStarOrPattern)
{
    drive_on_disk d;
    std::string data = program_bytes(1000);
    ASSERT_EQ(save_file(d.unit, "PROGRAM", data), 0);
    EXPECT_EQ(drive_status(d.unit), "00, OK,00,00\r");

    d64_reader disk(d.file_bytes());
    auto f = disk.find("PROGRAM");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->type, 0x82); // closed PRG
    EXPECT_EQ(f->blocks, 4);
    std::vector<std::pair<int, int>> chain;
    EXPECT_EQ(disk.contents(f->track, f->sector, &chain), data);
    ASSERT_EQ(chain.size(), 4u);
    EXPECT_EQ(chain[0], std::make_pair(17, 0));
    for (auto [t, s] : chain)
        EXPECT_FALSE(disk.block_free(t, s)) << t << "/" << s;
    EXPECT_EQ(disk.blocks_free(), 664 - 4);

    for (const char *name : {"PROGRAM", "*", "PRO*", "PR?GRAM", "0:PROGRAM"}) {
        read_result r = load_file(d.unit, name);
        EXPECT_EQ(r.bytes, data) << name;
        EXPECT_EQ(r.status, VDRIVE_STATUS_EOF) << name;
        EXPECT_EQ(r.end_byte, VDRIVE_END_OF_DATA_BYTE) << name;
    }
}

TEST(VdriveBus, FileSizeDecidesBlocksAndTheLastBlockIndex)
{
    struct size_case { size_t bytes; int blocks; int last_index; };
    const size_case cases[] = {
        {1, 1, 2}, {254, 1, 255}, {255, 2, 2}, {508, 2, 255}, {509, 3, 2},
    };
    for (const size_case &c : cases) {
        drive_on_disk d;
        std::string data = program_bytes(c.bytes);
        ASSERT_EQ(save_file(d.unit, "F", data), 0);
        d64_reader disk(d.file_bytes());
        auto f = disk.find("F");
        ASSERT_TRUE(f.has_value()) << c.bytes;
        std::vector<std::pair<int, int>> chain;
        EXPECT_EQ(disk.contents(f->track, f->sector, &chain), data) << c.bytes;
        ASSERT_EQ(static_cast<int>(chain.size()), c.blocks) << c.bytes;
        EXPECT_EQ(f->blocks, c.blocks) << c.bytes;
        const uint8_t *last = disk.block(chain.back().first, chain.back().second);
        EXPECT_EQ(last[0], 0) << c.bytes;
        EXPECT_EQ(last[1], c.last_index) << c.bytes;
        EXPECT_EQ(load_file(d.unit, "F").bytes, data) << c.bytes;
    }
}

TEST(VdriveBus, SequentialFileTypeAndReadWriteOptions)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "NOTES,S,W", "LINE\r", 2), 0);
    d64_reader disk(d.file_bytes());
    auto f = disk.find("NOTES");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->type, 0x81);
    EXPECT_EQ(load_file(d.unit, "NOTES,S,R", 2).bytes, "LINE\r");
    // Without options a channel other than 0 and 1 reads.
    EXPECT_EQ(load_file(d.unit, "NOTES", 5).bytes, "LINE\r");
}

TEST(VdriveBus, ExistingNameIsRefusedUnlessReplaced)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "GAME", program_bytes(600)), 0);
    EXPECT_EQ(save_file(d.unit, "GAME", "new"), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(drive_status(d.unit), "63,FILE EXISTS,00,00\r");
    EXPECT_EQ(load_file(d.unit, "GAME").bytes, program_bytes(600));

    ASSERT_EQ(save_file(d.unit, "@:GAME", "new"), 0);
    d64_reader disk(d.file_bytes());
    EXPECT_EQ(disk.directory().size(), 1u);
    EXPECT_EQ(load_file(d.unit, "GAME").bytes, "new");
    // The old file's three blocks are free again.
    EXPECT_EQ(disk.blocks_free(), 664 - 1);
}

TEST(VdriveBus, RefusedOpensAnswerTheirDosError)
{
    struct open_case {
        const char *what, *name;
        unsigned secondary;
        int status;
        const char *line;
    };
    const open_case cases[] = {
        {"missing file", "NOTHERE", 0, 2, "62,FILE NOT FOUND,00,00\r"},
        {"channel above 15", "FILE", 16, 2, "70,NO CHANNEL,00,00\r"},
        {"pattern as a new name", "A*", 1, 2, "33,SYNTAX ERROR,00,00\r"},
        {"empty name", "", 2, 128, "00, OK,00,00\r"},
    };
    for (const open_case &c : cases) {
        drive_on_disk d;
        EXPECT_EQ(open_channel(d.unit, c.name, c.secondary), c.status) << c.what;
        EXPECT_EQ(drive_status(d.unit), c.line) << c.what;
    }
}

TEST(VdriveBus, ChannelMisuseAnswersItsDosError)
{
    drive_on_disk d;
    uint8_t byte = 0;
    EXPECT_EQ(quietly([&] { return vdrive_channel_read(d.unit, &byte, 3); }), 2);
    EXPECT_EQ(drive_status(d.unit), "61,FILE NOT OPEN,00,00\r");

    ASSERT_EQ(open_channel(d.unit, "$", 0), 0);
    EXPECT_EQ(write_bytes(d.unit, 0, "x"), 2);
    EXPECT_EQ(drive_status(d.unit), "60,WRITE FILE OPEN,00,00\r");
    EXPECT_EQ(open_channel(d.unit, "$", 0), 2);
    EXPECT_EQ(drive_status(d.unit), "70,NO CHANNEL,00,00\r");
    EXPECT_EQ(quietly([&] { return vdrive_channel_read(d.unit, &byte, 16); }), 2);
    EXPECT_EQ(drive_status(d.unit), "70,NO CHANNEL,00,00\r");
}

TEST(VdriveBus, WithoutImageOnlyCommandsAndBuffersOpen)
{
    drive_on_disk d;
    vdrive_unit *u = d.unit;
    disk_image_handle *image = u->image;
    quietly([&] {
        vdrive_detach_image(image, 100, u);
        return 0;
    });
    EXPECT_EQ(open_channel(u, "FILE", 2), 2);
    EXPECT_EQ(drive_status(u), "74,DRIVE NOT READY,18,00\r");
    EXPECT_EQ(open_channel(u, "#", 3), 0);
    EXPECT_EQ(send_command(u, "U1 3 0 18 0"), "74,DRIVE NOT READY,00,00\r");
    u->image = image; // so the fixture closes it
}

TEST(VdriveBus, ReadOnlyImageRefusesWritesWithWriteProtect)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "KEEP", "data"), 0);
    d.reopen(true);
    EXPECT_EQ(save_file(d.unit, "NEW", "data"), 2);
    EXPECT_EQ(drive_status(d.unit), "26,WRITE PROTECT ON,00,00\r");
    EXPECT_EQ(load_file(d.unit, "KEEP").bytes, "data");
}

// A program that has not closed its file when the image goes (a new image
// attached, the unit reset or the image detached) still finds it later.
TEST(VdriveBus, FileOpenForWritingIsFinishedWhenTheImageGoes)
{
    for (const char *how : {"detach", "reset"}) {
        drive_on_disk d;
        std::string data = program_bytes(700);
        ASSERT_EQ(open_channel(d.unit, "UNCLOSED", 1), 0);
        ASSERT_EQ(write_bytes(d.unit, 1, data), 0);
        vdrive_unit *u = d.unit;
        disk_image_handle *image = u->image;
        quietly([&] {
            if (std::string(how) == "detach")
                vdrive_detach_image(image, 100, u);
            else
                vdrive_device_setup(u, 100);
            return 0;
        });
        u->image = image;
        d64_reader disk(d.file_bytes());
        auto f = disk.find("UNCLOSED");
        ASSERT_TRUE(f.has_value()) << how;
        EXPECT_EQ(f->type, 0x82) << how;
        EXPECT_EQ(disk.contents(f->track, f->sector), data) << how;
        EXPECT_EQ(u->channels[1].mode, BUFFER_NOT_IN_USE) << how;
    }
}

// A SAVE that runs out of room leaves no file that looks whole: the part
// that fitted is taken out again, its blocks free, the DOS error kept.
TEST(VdriveBus, FullDiskTakesTheCutOffFileOutAndAnswersDiskFull)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "KEEP", program_bytes(600)), 0);
    std::string data = program_bytes(700 * 254);
    ASSERT_EQ(open_channel(d.unit, "BIG", 1), 0);
    EXPECT_EQ(write_bytes(d.unit, 1, data), VDRIVE_STATUS_ERROR);
    // Given back at once, and the bytes that still come take nothing.
    EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 664 - 3);
    EXPECT_EQ(write_bytes(d.unit, 1, data.substr(0, 600)), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 664 - 3);
    EXPECT_EQ(quietly([&] { return vdrive_channel_close(d.unit, 1); }), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(d.unit->channels[1].mode, BUFFER_NOT_IN_USE);
    EXPECT_EQ(drive_status(d.unit), "72,DISK FULL,00,00\r");

    d64_reader disk(d.file_bytes());
    EXPECT_FALSE(disk.find("BIG").has_value());
    EXPECT_EQ(disk.blocks_free(), 664 - 3);
    EXPECT_EQ(bam_mismatch(disk), "");
    EXPECT_EQ(load_file(d.unit, "KEEP").bytes, program_bytes(600));
    // The room is there for the next file.
    ASSERT_EQ(save_file(d.unit, "NEXT", data.substr(0, 100 * 254)), 0);
    EXPECT_EQ(load_file(d.unit, "NEXT").bytes, data.substr(0, 100 * 254));
}

// "@" writes the new file beside the old one, which stays whole and
// loadable until the new one is closed complete; a replacement that does
// not fit leaves the old file as it was.
TEST(VdriveBus, ReplacedFileStaysUntilItsReplacementIsComplete)
{
    drive_on_disk d;
    std::string old_data = program_bytes(600), new_data = program_bytes(900);
    ASSERT_EQ(save_file(d.unit, "GAME", old_data), 0);
    ASSERT_EQ(open_channel(d.unit, "@0:GAME", 1), 0);
    ASSERT_EQ(write_bytes(d.unit, 1, new_data), 0);
    EXPECT_EQ(load_file(d.unit, "GAME").bytes, old_data);
    ASSERT_EQ(quietly([&] { return vdrive_channel_close(d.unit, 1); }), 0);
    EXPECT_EQ(load_file(d.unit, "GAME").bytes, new_data);
    d64_reader replaced(d.file_bytes());
    EXPECT_EQ(replaced.directory().size(), 1u);
    EXPECT_EQ(replaced.blocks_free(), 664 - 4);
    EXPECT_EQ(bam_mismatch(replaced), "");

    // Leave five blocks: the old four and a six-block replacement do not
    // both fit.
    ASSERT_EQ(save_file(d.unit, "FILLER", program_bytes((664 - 4 - 5) * 254)), 0);
    EXPECT_EQ(save_file(d.unit, "@0:GAME", program_bytes(6 * 254)), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(drive_status(d.unit), "72,DISK FULL,00,00\r");
    d64_reader disk(d.file_bytes());
    EXPECT_EQ(disk.directory().size(), 2u);
    auto f = disk.find("GAME");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->type, 0x82);
    EXPECT_EQ(disk.contents(f->track, f->sector), new_data);
    EXPECT_EQ(disk.blocks_free(), 5);
    EXPECT_EQ(bam_mismatch(disk), "");
}

// The image file refusing writes, as on a host file system that is full:
// the drive's stream is swapped for one that only reads the same file.
struct image_refusing_writes {
    disk_image_file *media;
    FILE *kept;
    explicit image_refusing_writes(const drive_on_disk &d)
        : media(d.unit->image->media), kept(media->fd)
    {
        media->fd = fopen(d.path.c_str(), "rb");
        EXPECT_NE(media->fd, nullptr);
    }
    void end()
    {
        if (media == nullptr)
            return;
        if (media->fd != nullptr && media->fd != kept)
            fclose(media->fd);
        media->fd = kept;
        media = nullptr;
    }
    ~image_refusing_writes() { end(); }
};

// A block the image file refuses ends the file with the DOS's write error:
// the block taken for the next link is given back, the file's blocks too,
// no byte after it takes another block, and the BAM stays true.
TEST(VdriveBus, HostWriteErrorEndsTheFileAndGivesItsBlocksBack)
{
    struct refusal_case {
        const char *what, *name;
        size_t bytes_after;  // written once the image refuses, two blocks in
        const char *status;
    };
    const refusal_case cases[] = {
        {"a full block", "LOG", 2000, "25,WRITE ERROR,17,04\r"},
        {"the last block, at close", "LOG", 0, "25,WRITE ERROR,17,04\r"},
        {"a replacement", "@:KEEP", 2000, "25,WRITE ERROR,17,04\r"},
    };
    for (const refusal_case &c : cases) {
        drive_on_disk d;
        ASSERT_EQ(save_file(d.unit, "KEEP", program_bytes(400)), 0) << c.what;
        ASSERT_EQ(open_channel(d.unit, c.name, 1), 0) << c.what;
        ASSERT_EQ(write_bytes(d.unit, 1, program_bytes(700)), 0) << c.what;
        image_refusing_writes refusing(d);
        if (c.bytes_after > 0) {
            EXPECT_EQ(write_bytes(d.unit, 1, program_bytes(c.bytes_after)), VDRIVE_STATUS_ERROR)
                << c.what;
            EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 664 - 2) << c.what;
            // Every further byte is refused without taking a block.
            for (int i = 0; i < 300; i++)
                EXPECT_EQ(write_bytes(d.unit, 1, "x"), VDRIVE_STATUS_ERROR) << c.what;
            EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 664 - 2) << c.what;
        }
        EXPECT_EQ(quietly([&] { return vdrive_channel_close(d.unit, 1); }), VDRIVE_STATUS_ERROR)
            << c.what;
        refusing.end();
        EXPECT_EQ(drive_status(d.unit), c.status) << c.what;
        EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 664 - 2) << c.what;

        d.reopen();
        d64_reader disk(d.file_bytes());
        EXPECT_FALSE(disk.find("LOG").has_value()) << c.what;
        EXPECT_EQ(disk.directory().size(), 1u) << c.what;
        EXPECT_EQ(disk.blocks_free(), 664 - 2) << c.what;
        EXPECT_EQ(bam_mismatch(disk), "") << c.what;
        EXPECT_EQ(load_file(d.unit, "KEEP").bytes, program_bytes(400)) << c.what;
    }
}

TEST(VdriveBus, FullDirectoryRefusesTheNextFileWithDiskFull)
{
    drive_on_disk d;
    // Track 18 holds the header and 18 directory blocks of 8 entries.
    for (int i = 0; i < 144; i++) {
        std::string name = std::to_string(i);
        name.insert(name.begin(), 'F');
        ASSERT_EQ(save_file(d.unit, name, "x"), 0) << i;
    }
    EXPECT_EQ(save_file(d.unit, "ONE MORE", "x"), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(drive_status(d.unit), "72,DISK FULL,00,00\r");
    d64_reader disk(d.file_bytes());
    EXPECT_EQ(disk.directory().size(), 144u);
    EXPECT_EQ(disk.blocks_free(), 664 - 144);
    // The refused file's block is not lost to the next BAM written.
    EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 664 - 144);
}

TEST(VdriveBus, DosErrorIsKeptPerUnit)
{
    drive_on_disk a, b;
    EXPECT_EQ(open_channel(a.unit, "NOTHERE", 0), 2);
    EXPECT_EQ(send_command(b.unit, "XYZ"), "31,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(drive_status(a.unit), "62,FILE NOT FOUND,00,00\r");
}

TEST(VdriveBus, LastReadBlockIsTheOneAFileStartedAt)
{
    drive_on_disk d;
    ASSERT_EQ(save_file(d.unit, "BOOT", "abc"), 0);
    ASSERT_EQ(open_channel(d.unit, "BOOT", 0), 0);
    int track = 0, sector = 0;
    const uint8_t *block = nullptr;
    vdrive_get_last_read(&track, &sector, &block);
    EXPECT_EQ(track, 17);
    EXPECT_EQ(sector, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block) + 2, 3), "abc");
    quietly([&] { return vdrive_channel_close(d.unit, 0); });
}

// Every kind of image the drive serves: made blank, formatted, written and
// read back by a drive that opened the file afresh.
TEST(VdriveBus, EveryImageKindIsFormattedWrittenAndReadBack)
{
    struct kind_case { int type; const char *file; int blocks_free; };
    const kind_case cases[] = {
        {DISK_IMAGE_TYPE_D64, "a.d64", 664}, {DISK_IMAGE_TYPE_D71, "b.d71", 1328},
        {DISK_IMAGE_TYPE_D81, "c.d81", 3160}, {DISK_IMAGE_TYPE_D67, "d.d67", 670},
        {DISK_IMAGE_TYPE_D80, "e.d80", 2052}, {DISK_IMAGE_TYPE_D82, "f.d82", 4133},
        {DISK_IMAGE_TYPE_G64, "g.g64", 664}, {DISK_IMAGE_TYPE_ZDI, "h.zdi", 664},
    };
    std::string data = program_bytes(3000);
    for (const kind_case &c : cases) {
        drive_on_disk d(c.type, c.file);
        ASSERT_NE(d.unit, nullptr) << c.file;
        EXPECT_EQ(vdrive_bam_free_block_count(d.unit), c.blocks_free) << c.file;
        ASSERT_EQ(save_file(d.unit, "DATA", data), 0) << c.file;
        d.reopen();
        EXPECT_EQ(load_file(d.unit, "DATA").bytes, data) << c.file;
        EXPECT_EQ(vdrive_bam_free_block_count(d.unit), c.blocks_free - 12) << c.file;
        read_result listing = load_file(d.unit, "$");
        EXPECT_NE(listing.bytes.find("\"DATA\""), std::string::npos) << c.file;
    }
}

TEST(VdriveBus, FormattedD81HasItsHeaderAt40_0AndDirectoryAt40_3)
{
    drive_on_disk d(DISK_IMAGE_TYPE_D81, "new.d81");
    std::string bytes = d.file_bytes();
    auto block = [&](int t, int s) {
        return reinterpret_cast<const uint8_t *>(bytes.data()) + ((t - 1) * 40 + s) * 256;
    };
    EXPECT_EQ(block(40, 0)[0], 40);
    EXPECT_EQ(block(40, 0)[1], 3);
    EXPECT_EQ(block(40, 0)[2], 'D');
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(block(40, 0)) + 4, 4), "TEST");
    EXPECT_EQ(block(40, 3)[0], 0);
    EXPECT_EQ(block(40, 3)[1], 0xFF);
}

TEST(VdriveBus, SnapshotHoldsOneModulePerUnitWithAnImage)
{
    drive_on_disk eight, ten;
    vdrive_unit nine{};
    vdrive_unit *units[VDRIVE_SNAPSHOT_UNITS] = {eight.unit, &nine, ten.unit, nullptr};
    std::string file = eight.dir.file("s.qsf");
    snapshot_file *out = snapshot_file_create(file.c_str(), 1, 0, "C64");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(vdrive_snapshot_write_images(units, out, 8), 0);
    ASSERT_EQ(snapshot_file_close(out), 0);

    uint8_t major = 0, minor = 0;
    snapshot_file *in = snapshot_file_open(file.c_str(), &major, &minor, "C64");
    ASSERT_NE(in, nullptr);
    for (const char *present : {"VDRIVEIMAGE8", "VDRIVEIMAGE10"}) {
        snapshot_module *m = snapshot_module_find(in, present, &major, &minor);
        ASSERT_NE(m, nullptr) << present;
        EXPECT_EQ(major, 1);
        EXPECT_EQ(minor, 0);
        snapshot_module_finish(m);
    }
    EXPECT_EQ(snapshot_module_find(in, "VDRIVEIMAGE9", nullptr, nullptr), nullptr);
    std::vector<std::string> lines;
    lines = logged([&] { EXPECT_EQ(vdrive_snapshot_read_images(units, in, 8), 0); });
    EXPECT_TRUE(lines.empty());
    snapshot_file_close(in);
}

TEST(VdriveBus, SnapshotModuleOfANewerVersionIsReported)
{
    drive_on_disk d;
    std::string file = d.dir.file("s.qsf");
    snapshot_file *out = snapshot_file_create(file.c_str(), 1, 0, "C64");
    ASSERT_NE(out, nullptr);
    snapshot_module_finish(snapshot_module_start(out, "VDRIVEIMAGE8", 1, 1));
    ASSERT_EQ(snapshot_file_close(out), 0);
    uint8_t major = 0, minor = 0;
    snapshot_file *in = snapshot_file_open(file.c_str(), &major, &minor, "C64");
    ASSERT_NE(in, nullptr);
    vdrive_unit *units[VDRIVE_SNAPSHOT_UNITS] = {d.unit, nullptr, nullptr, nullptr};
    std::vector<std::string> lines =
        logged([&] { EXPECT_EQ(vdrive_snapshot_read_images(units, in, 8), 0); });
    EXPECT_TRUE(contains(
        lines, "VDriveSnapshot: Error - Snapshot module version (1.1) newer than 1.0."));
    snapshot_file_close(in);
}

} // namespace
