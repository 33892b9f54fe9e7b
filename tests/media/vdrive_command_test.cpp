// Channel 15 of the virtual drive: every DOS command with the status line a
// program reads back, their effect on the disk (checked in the D64 file's
// own bytes), the rule that the first error stays until it is read, and
// numbers from the program that lie outside the disk or the channels.
#include "media/vdrive_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/vdrive.h"
#include "media/vdrive_bam.h"
#include "media/vdrive_dir.h"
#include "vdrive_bus_fixture.h"

namespace {

// A disk with three programs: ONE (300 bytes), TWO and THREE (10 each).
struct disk_with_files : drive_on_disk {
    disk_with_files()
    {
        EXPECT_EQ(save_file(unit, "ONE", program_bytes(300)), 0);
        EXPECT_EQ(save_file(unit, "TWO", "second file"), 0);
        EXPECT_EQ(save_file(unit, "THREE", "third file"), 0);
        drive_status(unit);
    }
    d64_reader disk() const { return d64_reader(file_bytes()); }
};

TEST(VdriveCommand, EveryCommandAnswersItsStatusLine)
{
    struct command_case { std::string command; const char *status; };
    const command_case cases[] = {
        {"I", "00, OK,00,00\r"},
        {"I\r", "00, OK,00,00\r"},
        {"V", "00, OK,00,00\r"},
        {"S:T*", "02,FILES SCRATCHED,01,00\r"},
        {"S0:NOTHING", "62,FILE NOT FOUND,00,00\r"},
        {"R:NEW=ONE", "00, OK,00,00\r"},
        {"R0:TWO=ONE", "63,FILE EXISTS,00,00\r"},
        {"R:NEW=NOTHING", "62,FILE NOT FOUND,00,00\r"},
        {"R:NEW", "30,SYNTAX ERROR,00,00\r"},
        {"C:COPY=ONE", "00, OK,00,00\r"},
        {"C:COPY=NOTHING", "62,FILE NOT FOUND,00,00\r"},
        {"C:ONE=TWO", "63,FILE EXISTS,00,00\r"},
        {"N", "30,SYNTAX ERROR,00,00\r"},
        {"N:EMPTY,XY", "00, OK,00,00\r"},
        {"B-A 0 1 0", "00, OK,00,00\r"},
        {"B-A: 0,18,0", "65,NO BLOCK,00,00\r"},
        {"B-F 0 17 0", "00, OK,00,00\r"},
        {"B-A 0 1 0 7X", "30,SYNTAX ERROR,00,00\r"},
        {"B-E 0 1 0", "31,SYNTAX ERROR,00,00\r"},
        {"B-P 2 0", "70,NO CHANNEL,00,00\r"},
        {"B-R 2 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"B-R", "00, OK,00,00\r"},
        {std::string("M-W\x00\x05\x01\x00", 7), "30,SYNTAX ERROR,00,00\r"},
        {std::string("M-E\x00\x05", 5), "30,SYNTAX ERROR,00,00\r"},
        {"U0", "00, OK,00,00\r"},
        {"UI+", "00, OK,00,00\r"},
        {"UI-", "00, OK,00,00\r"},
        {"UI", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"},
        {"UJ", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"},
        {"U:", "73,VIRTUAL DRIVE EMULATION V2.2,00,00\r"},
        {"U3", "74,DRIVE NOT READY,00,00\r"},
        {std::string("P\x62\x01\x00\x01", 5), "70,NO CHANNEL,00,00\r"},
        {std::string("P\x62\x01\x00", 4), "50,RECORD NOT PRESENT,00,00\r"},
        {"X", "31,SYNTAX ERROR,00,00\r"},
        {"D", "31,SYNTAX ERROR,00,00\r"},
        {"ZAP", "31,SYNTAX ERROR,00,00\r"},
    };
    for (const command_case &c : cases) {
        disk_with_files d;
        EXPECT_EQ(send_command(d.unit, c.command), c.status) << c.command;
    }
}

TEST(VdriveCommand, CommandOfMoreThan128BytesIsTooLong)
{
    disk_with_files d;
    EXPECT_EQ(send_command(d.unit, "I" + std::string(128, ' ')), "32,SYNTAX ERROR,00,00\r");
    EXPECT_EQ(send_command(d.unit, "I" + std::string(127, ' ')), "00, OK,00,00\r");
}

TEST(VdriveCommand, CommandInTheOpenNameRunsAtTheEndOfTheCommandPhase)
{
    disk_with_files d;
    ASSERT_EQ(open_channel(d.unit, "S:ONE", 15), 0);
    vdrive_channel_flush(d.unit, 15);
    EXPECT_EQ(drive_status(d.unit), "01,FILES SCRATCHED,01,00\r");
}

TEST(VdriveCommand, FirstErrorStaysUntilTheStatusIsRead)
{
    disk_with_files d;
    EXPECT_EQ(quietly([&] {
                  write_bytes(d.unit, 15, "S:NOTHING");
                  vdrive_channel_flush(d.unit, 15);
                  write_bytes(d.unit, 15, "X");
                  vdrive_channel_flush(d.unit, 15);
                  return drive_status(d.unit);
              }),
              "62,FILE NOT FOUND,00,00\r");
    EXPECT_EQ(send_command(d.unit, "X"), "31,SYNTAX ERROR,00,00\r");
    // A command that succeeds replaces any error.
    write_bytes(d.unit, 15, "X");
    vdrive_channel_flush(d.unit, 15);
    EXPECT_EQ(send_command(d.unit, "I"), "00, OK,00,00\r");
}

TEST(VdriveCommand, ScratchWithOnePatternRemovesEveryMatchAndFreesTheirBlocks)
{
    disk_with_files d;
    EXPECT_EQ(send_command(d.unit, "S:*"), "03,FILES SCRATCHED,01,00\r");
    d64_reader disk = d.disk();
    EXPECT_TRUE(disk.directory().empty());
    EXPECT_EQ(disk.blocks_free(), 664);
    EXPECT_TRUE(disk.block_free(17, 0));
}

TEST(VdriveCommand, ReadOnlyImageRefusesEveryCommandThatWrites)
{
    disk_with_files d;
    d.reopen(true);
    for (const char *command : {"S:ONE", "R:NEW=ONE", "N:NEW,ID", "V"})
        EXPECT_EQ(send_command(d.unit, command), "26,WRITE PROTECT ON,00,00\r") << command;
    EXPECT_EQ(d.disk().directory().size(), 3u);
}

TEST(VdriveCommand, RenameKeepsTheFileClosedWhenItChangesItsType)
{
    disk_with_files d;
    EXPECT_EQ(send_command(d.unit, "R:LETTER,S=ONE"), "00, OK,00,00\r");
    auto f = d.disk().find("LETTER");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->type, 0x81);
    // A validate keeps it and its blocks.
    EXPECT_EQ(send_command(d.unit, "V"), "00, OK,00,00\r");
    EXPECT_EQ(load_file(d.unit, "LETTER").bytes, program_bytes(300));
    EXPECT_FALSE(d.disk().block_free(f->track, f->sector));
}

TEST(VdriveCommand, CopyJoinsItsSourcesIntoANewFile)
{
    disk_with_files d;
    EXPECT_EQ(send_command(d.unit, "C0:BOTH=0:TWO,THREE"), "00, OK,00,00\r");
    auto f = d.disk().find("BOTH");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(d.disk().contents(f->track, f->sector), "second filethird file");
}

// A copy that runs out of room, for its blocks or for its directory entry,
// answers 72 and leaves no copy behind.
TEST(VdriveCommand, CopyThatDoesNotFitLeavesNoCopy)
{
    for (bool directory_full : {false, true}) {
        disk_with_files d;
        if (directory_full) {
            for (int i = 3; i < 144; i++) {
                std::string name = std::to_string(i);
                name.insert(name.begin(), 'F');
                ASSERT_EQ(save_file(d.unit, name, "x"), 0) << i;
            }
        } else {
            // One block left; ONE needs two.
            ASSERT_EQ(save_file(d.unit, "FILLER", program_bytes(659 * 254)), 0);
        }
        int free_before = d.disk().blocks_free();
        EXPECT_EQ(send_command(d.unit, "C:COPY=ONE"), "72,DISK FULL,00,00\r") << directory_full;
        d64_reader disk = d.disk();
        EXPECT_FALSE(disk.find("COPY").has_value()) << directory_full;
        EXPECT_EQ(disk.blocks_free(), free_before) << directory_full;
        EXPECT_EQ(vdrive_bam_free_block_count(d.unit), free_before) << directory_full;
    }
}

TEST(VdriveCommand, FormatGivesAnEmptyDirectoryWith664BlocksFree)
{
    disk_with_files d;
    EXPECT_EQ(send_command(d.unit, "N:GAMES,G1"), "00, OK,00,00\r");
    read_result listing = load_file(d.unit, "$");
    ASSERT_EQ(listing.bytes.size(), 2u + 30 + 32);
    EXPECT_EQ(listing.bytes.substr(6, 25), "\x12\"GAMES           \" G1 2A");
    const auto *last = reinterpret_cast<const uint8_t *>(listing.bytes.data()) + 32;
    EXPECT_EQ(last[2] | last[3] << 8, 664);
    d64_reader disk = d.disk();
    EXPECT_TRUE(disk.directory().empty());
    EXPECT_EQ(disk.blocks_free(), 664);
    EXPECT_FALSE(disk.block_free(18, 0));
    EXPECT_FALSE(disk.block_free(18, 1));
}

TEST(VdriveCommand, ValidateFreesStrayBlocksAndDropsUnclosedFiles)
{
    disk_with_files d;
    EXPECT_EQ(send_command(d.unit, "B-A 0 30 5"), "00, OK,00,00\r");
    ASSERT_EQ(vdrive_bam_write(d.unit), 0); // as the next closed file would
    // An entry whose file was never closed: type PRG without the flag.
    vdrive_dir_find_first_slot(d.unit, reinterpret_cast<const uint8_t *>("TWO"), 3, 0);
    ASSERT_NE(vdrive_dir_find_next_slot(d.unit), nullptr);
    d.unit->dir_buffer[32 * d.unit->dir_index + 2] = 0x02;
    ASSERT_EQ(disk_image_put_sector(d.unit->image, d.unit->dir_buffer, d.unit->dir_cur_track,
                                    d.unit->dir_cur_sector), 0);
    auto two = d.disk().find("TWO");
    ASSERT_TRUE(two.has_value());

    EXPECT_EQ(send_command(d.unit, "V"), "00, OK,00,00\r");
    d64_reader disk = d.disk();
    EXPECT_FALSE(disk.find("TWO").has_value());
    EXPECT_TRUE(disk.block_free(30, 5));
    EXPECT_TRUE(disk.block_free(two->track, two->sector));
    EXPECT_EQ(disk.blocks_free(), 664 - 2 - 1);
}

TEST(VdriveCommand, ValidateStopsAtACrossLinkAndKeepsTheBam)
{
    disk_with_files d;
    // THREE's entry made to start in ONE's chain: ONE's second block is
    // then used twice.
    auto one = d.disk().find("ONE");
    ASSERT_TRUE(one.has_value());
    std::vector<std::pair<int, int>> chain;
    d.disk().contents(one->track, one->sector, &chain);
    ASSERT_EQ(chain.size(), 2u);
    vdrive_dir_find_first_slot(d.unit, reinterpret_cast<const uint8_t *>("THREE"), 5, 0);
    ASSERT_NE(vdrive_dir_find_next_slot(d.unit), nullptr);
    uint8_t *entry = d.unit->dir_buffer + 32 * d.unit->dir_index;
    entry[3] = static_cast<uint8_t>(chain[1].first);
    entry[4] = static_cast<uint8_t>(chain[1].second);
    ASSERT_EQ(disk_image_put_sector(d.unit->image, d.unit->dir_buffer, d.unit->dir_cur_track,
                                    d.unit->dir_cur_sector), 0);
    std::string bam_on_disk = d.disk().image.substr(d64_reader::offset(18, 0), 256);

    char expected[64];
    snprintf(expected, sizeof expected, "65,NO BLOCK,%02d,%02d\r", chain[1].first, chain[1].second);
    EXPECT_EQ(send_command(d.unit, "V"), expected);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(d.unit->bam), 256), bam_on_disk);
}

TEST(VdriveCommand, BlockAllocateOnAUsedBlockNamesTheNextFreeOneAndChangesNothing)
{
    disk_with_files d;
    // ONE holds 17/0 and 17/1, TWO 17/2, THREE 17/3.
    uint8_t bam_before[VDRIVE_BAM_SIZE];
    memcpy(bam_before, d.unit->bam, VDRIVE_BAM_SIZE);
    EXPECT_EQ(send_command(d.unit, "B-A 0 17 1"), "65,NO BLOCK,17,04\r");
    EXPECT_EQ(memcmp(bam_before, d.unit->bam, VDRIVE_BAM_SIZE), 0);
    EXPECT_EQ(send_command(d.unit, "B-A 0 17 4"), "00, OK,00,00\r");
    EXPECT_FALSE(vdrive_bam_is_sector_free(d.unit->format, d.unit->bam, 17, 4));
    EXPECT_EQ(send_command(d.unit, "B-F 0 17 4"), "00, OK,00,00\r");
    EXPECT_TRUE(vdrive_bam_is_sector_free(d.unit->format, d.unit->bam, 17, 4));
}

// Numbers a program sends are checked before they reach the BAM, a buffer
// or the image.
TEST(VdriveCommand, BlockCommandsOutsideTheDiskOrTheChannelsAreRefused)
{
    struct refused_case { const char *command; const char *status; };
    const refused_case cases[] = {
        {"B-A 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r"},
        {"B-A 0 1 21", "66,ILLEGAL TRACK OR SECTOR,01,21\r"},
        {"B-A 0 0 0", "66,ILLEGAL TRACK OR SECTOR,00,00\r"},
        {"B-F 0 -3 0", "66,ILLEGAL TRACK OR SECTOR,-3,00\r"},
        {"B-F 0 255 200", "66,ILLEGAL TRACK OR SECTOR,255,200\r"},
        {"B-F 0 99999999999 0", "66,ILLEGAL TRACK OR SECTOR,100000,00\r"},
        {"U1 2 0 36 0", "66,ILLEGAL TRACK OR SECTOR,36,00\r"},
        {"B-W 2 0 35 17", "66,ILLEGAL TRACK OR SECTOR,35,17\r"},
        {"U1 99 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"U2 -1 0 18 0", "70,NO CHANNEL,00,00\r"},
        {"B-P 16 0", "70,NO CHANNEL,00,00\r"},
    };
    for (const refused_case &c : cases) {
        disk_with_files d;
        ASSERT_EQ(open_channel(d.unit, "#", 2), 0);
        memset(d.unit->channels[2].buffer, 0xEE, 256);
        std::string image_before = d.file_bytes();
        uint8_t bam_before[VDRIVE_BAM_SIZE];
        memcpy(bam_before, d.unit->bam, VDRIVE_BAM_SIZE);
        EXPECT_EQ(send_command(d.unit, c.command), c.status) << c.command;
        EXPECT_EQ(memcmp(bam_before, d.unit->bam, VDRIVE_BAM_SIZE), 0) << c.command;
        EXPECT_TRUE(d.file_bytes() == image_before) << c.command;
    }
}

TEST(VdriveCommand, DirectBufferReadsAndWritesRawBlocks)
{
    disk_with_files d;
    ASSERT_EQ(open_channel(d.unit, "#", 2), 0);
    EXPECT_EQ(send_command(d.unit, "U1 2 0 18 0"), "00, OK,00,00\r");
    read_result block = read_to_end(d.unit, 2);
    EXPECT_EQ(block.bytes, d.disk().image.substr(d64_reader::offset(18, 0), 256));
    EXPECT_EQ(block.status, VDRIVE_STATUS_EOF);

    EXPECT_EQ(send_command(d.unit, "B-P 2 144"), "00, OK,00,00\r");
    uint8_t byte = 0;
    ASSERT_EQ(vdrive_channel_read(d.unit, &byte, 2), 0);
    EXPECT_EQ(byte, 'T'); // the disk name

    EXPECT_EQ(send_command(d.unit, "B-P 2 0"), "00, OK,00,00\r");
    std::string pattern(256, '\0');
    for (int i = 0; i < 256; i++)
        pattern[static_cast<size_t>(i)] = static_cast<char>(255 - i);
    ASSERT_EQ(write_bytes(d.unit, 2, pattern), 0);
    EXPECT_EQ(write_bytes(d.unit, 2, "!"), VDRIVE_STATUS_ERROR); // the buffer is full
    EXPECT_EQ(send_command(d.unit, "U2:2,0,30,3"), "00, OK,00,00\r");
    EXPECT_EQ(d.disk().image.substr(d64_reader::offset(30, 3), 256), pattern);
    EXPECT_EQ(send_command(d.unit, "B-R:2 0 17 0"), "00, OK,00,00\r");
    EXPECT_EQ(read_to_end(d.unit, 2).bytes, d.disk().image.substr(d64_reader::offset(17, 0), 256));
}

TEST(VdriveCommand, BlockReadWithoutNumbersIsLoggedAndIgnored)
{
    disk_with_files d;
    ASSERT_EQ(open_channel(d.unit, "#", 2), 0);
    std::vector<std::string> lines = drive_log([&] {
        write_bytes(d.unit, 15, "B-R");
        vdrive_channel_flush(d.unit, 15);
    });
    EXPECT_TRUE(contains(lines, "VDriveCommand: Error - B-R/W invalid parameter C:0 D:0 T:0 S:0."));
    EXPECT_EQ(drive_status(d.unit), "00, OK,00,00\r");
}

TEST(VdriveCommand, MemoryReadDeliversAsManyBytesAsTheCommandHas)
{
    struct memory_case { std::string command; std::string answer; };
    const memory_case cases[] = {
        // Below $8000 there is no drive memory to show.
        {std::string("M-R\x00\x00\x06", 6), std::string(6, '\0')},
        // The DOS ROM is not loaded: its stand-in bytes.
        {std::string("M-R\x00\xC0\x06\r", 7), std::string(7, '\x55')},
        // Address bytes the command does not carry are 0.
        {"M-R", std::string(3, '\0')},
    };
    for (const memory_case &c : cases) {
        disk_with_files d;
        read_result r = quietly([&] {
            write_bytes(d.unit, 15, c.command);
            vdrive_channel_flush(d.unit, 15);
            return read_to_end(d.unit, 15);
        });
        EXPECT_EQ(r.bytes, c.answer);
        EXPECT_EQ(r.status, VDRIVE_STATUS_EOF);
        EXPECT_EQ(drive_status(d.unit), "00, OK,00,00\r");
    }
}

TEST(VdriveCommand, ErrorTextsAreTheDosMessages)
{
    struct text_case { int code; const char *text; };
    const text_case cases[] = {
        {0, " OK"}, {1, "FILES SCRATCHED"}, {2, "SELECTED PARTITION"}, {3, "UNIMPLEMENTED"},
        {20, "READ ERROR"}, {27, "READ ERROR"}, {25, "WRITE ERROR"}, {28, "WRITE ERROR"},
        {26, "WRITE PROTECT ON"}, {29, "DISK ID MISMATCH"}, {30, "SYNTAX ERROR"},
        {39, "SYNTAX ERROR"}, {50, "RECORD NOT PRESENT"}, {60, "WRITE FILE OPEN"},
        {61, "FILE NOT OPEN"}, {62, "FILE NOT FOUND"}, {63, "FILE EXISTS"},
        {64, "FILE TYPE MISMATCH"}, {65, "NO BLOCK"}, {66, "ILLEGAL TRACK OR SECTOR"},
        {67, "ILLEGAL SYSTEM T OR S"}, {70, "NO CHANNEL"}, {72, "DISK FULL"},
        {73, "VIRTUAL DRIVE EMULATION V2.2"}, {74, "DRIVE NOT READY"},
        {77, "SELECTED PARTITION ILLEGAL"}, {80, "DIRECTORY NOT EMPTY"},
        {81, "PERMISSION DENIED"}, {4, "UNKNOWN ERROR NUMBER"}, {38, "UNKNOWN ERROR NUMBER"},
        {255, "UNKNOWN ERROR NUMBER"},
    };
    for (const text_case &c : cases)
        EXPECT_STREQ(vdrive_command_error_text(c.code), c.text) << c.code;
}

TEST(VdriveCommand, ErrorsAreLoggedButNotTheOkOrPowerUpLines)
{
    disk_with_files d;
    std::vector<std::string> lines = drive_log([&] {
        write_bytes(d.unit, 15, "S:NOTHING");
        vdrive_channel_flush(d.unit, 15);
        drive_status(d.unit);
        write_bytes(d.unit, 15, "UJ");
        vdrive_channel_flush(d.unit, 15);
    });
    EXPECT_TRUE(contains(lines, "VDriveCommand: ERR = 62, FILE NOT FOUND, 00, 00"));
    EXPECT_EQ(lines.size(), 2u); // that line and the scratch's own
}

// PETSCII from the bus reaches the log as readable text: a line end or a
// control code in a name never splits or garbles a log line.
TEST(VdriveCommand, NamesInTheLogAreReadableText)
{
    disk_with_files d;
    std::vector<std::string> lines = drive_log([&] {
        write_bytes(d.unit, 15, "S:T\x0aW\xc1*");
        vdrive_channel_flush(d.unit, 15);
        write_bytes(d.unit, 15, "Z\x0dQ\x93");
        vdrive_channel_flush(d.unit, 15);
    });
    EXPECT_TRUE(contains(lines, "VDriveCommand: Error - Wrong command `zMq.'."))
        << testing::PrintToString(lines);
    bool scratch_logged = false;
    for (const std::string &line : lines)
        scratch_logged |= line.rfind("remove name= 'tJwA*' len=5", 0) == 0;
    EXPECT_TRUE(scratch_logged) << testing::PrintToString(lines);
}

TEST(VdriveCommand, FormatAndValidateOfA1571KeepTheSecondBamTrack)
{
    drive_on_disk d(DISK_IMAGE_TYPE_D71, "two.d71");
    EXPECT_EQ(send_command(d.unit, "V"), "00, OK,00,00\r");
    EXPECT_EQ(vdrive_bam_free_block_count(d.unit), 1328);
    for (int s = 0; s < 19; s++)
        EXPECT_FALSE(vdrive_bam_is_sector_free(d.unit->format, d.unit->bam, 53, s)) << s;
}

} // namespace
