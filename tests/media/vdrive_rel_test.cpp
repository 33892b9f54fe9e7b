// Relative files on the virtual drive: a file laid out as the 1541 DOS
// writes it is read record by record through P and the channel, the
// positions the DOS refuses answer their status, and broken side sectors
// or record lengths end in a status, never a read outside the file.
#include "media/vdrive_rel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/vdrive.h"
#include "support/d64_image.h"
#include "vdrive_bus_fixture.h"

namespace {

// Record n (from 1) of length 100: its number, then bytes that differ in
// every record and position, so a record read from the wrong place shows.
std::string numbered_record(int n, int length = 100)
{
    std::string r(static_cast<size_t>(length), '\0');
    // Byte i of record n is n * 37 + i * 3 + 1, cut to eight bits: byte 1 of record 1 is 41, byte
    // 1 of record 2 is 78. A read that is off by one byte or one record therefore fails the
    // comparison.
    for (int i = 0; i < length; i++)
        r[i] = static_cast<char>((n * 37 + i * 3 + 1) & 0xff);
    // Overwrites the pattern's first byte, so a failing comparison shows at once which record was
    // read. The number fits the byte up to 255.
    r[0] = static_cast<char>(n);
    return r;
}

std::vector<std::string> numbered_records(int count, int length = 100)
{
    std::vector<std::string> records;
    for (int n = 1; n <= count; n++)
        records.push_back(numbered_record(n, length));
    return records;
}

// A disk image with one relative file, CARDS, built in memory. The test may change image until
// attach() writes it to a file and opens the unit on that file. After that image is the reference
// copy: comparing it with file_bytes() shows whether the drive wrote anything.
struct rel_disk {
    temp_dir dir;
    std::string path;
    vdrive_unit *unit = nullptr;
    d64_image image = d64_formatted("RELATIVE", "RL");
    std::vector<std::pair<int, int>> data_blocks;

    rel_disk(int record_length, int records)
    {
        disk_image_open_logs();
        vdrive_open_logs();
        data_blocks = d64_add_rel(image, "CARDS", record_length,
                                  numbered_records(records, record_length));
    }
    // The destructor body runs before the members are destroyed, so the unit is closed while dir
    // still exists. The unit is null when attach() was not called or its open failed.
    ~rel_disk()
    {
        if (unit != nullptr)
            quietly([&] { return vdrive_internal_close_image(unit); });
    }
    // Writes a snapshot: later changes to image do not reach the file. The ASSERT needs a void
    // function, and when it fails it leaves attach() alone, not the calling test.
    void attach()
    {
        path = dir.write("rel.d64", std::string(image.bytes.begin(), image.bytes.end()));
        unit = quietly([&] {
            return vdrive_internal_open_image(path.c_str(), VDRIVE_INTERNAL_UNIT, 0);
        });
        ASSERT_NE(unit, nullptr);
        // The status is read and dropped here, so that whatever opening the image left is not
        // mistaken for the answer to a test's first command.
        drive_status(unit);
    }
    std::string file_bytes() const { return dir.read("rel.d64"); }
};

// Builds the P command: channel plus 96, the record number low byte first, then the position.
// position(2, 300, 1) gives 'P', 98, 44, 1, 1, since 300 is 1 * 256 + 44. The braced list keeps
// zero bytes, such as the high byte of a small record number, where a C string would end.
std::string position(int channel, int record, int pos)
{
    return std::string{'P', static_cast<char>(96 + channel), static_cast<char>(record & 0xff),
                       static_cast<char>(record >> 8), static_cast<char>(pos)};
}

} // namespace

TEST(VdriveRel, RecordsReadBackWholeAndFromAPosition)
{
    rel_disk d(100, 7);  // 700 bytes: three blocks, 192 of them in the last
    d.attach();
    // The length after L is one raw byte: \x64 is 100, the same character as the "d" in the other
    // tests.
    ASSERT_EQ(open_channel(d.unit, "CARDS,L," + std::string(1, '\x64'), 2), 0);
    struct record_case { int record, pos; std::string bytes; };
    // The position counts from 1 within the record, so position 60 starts at substr(59). For
    // record 3 that is file byte 2 * 100 + 59 = 259, already in block 1, because a block holds 254
    // data bytes.
    const record_case cases[] = {
        {1, 0, numbered_record(1)},
        {1, 1, numbered_record(1)},                  // 0 and 1: the first byte
        {3, 1, numbered_record(3)},                  // bytes 200-299: across blocks 0 and 1
        {3, 60, numbered_record(3).substr(59)},
        {5, 100, numbered_record(5).substr(99)},     // the last byte alone
        {6, 1, numbered_record(6)},                  // 500-599: across blocks 1 and 2
        {7, 1, numbered_record(7)},                  // the last record, in the last block
        {0, 1, numbered_record(1)},                  // record 0 is record 1
    };
    // The channel stays open over all cases, so the position also has to move backwards, from
    // record 7 to record 1. A read ends with EOF at the end of the record, not at the end of the
    // file.
    for (const record_case &c : cases) {
        EXPECT_EQ(send_command(d.unit, position(2, c.record, c.pos)), "00, OK,00,00\r")
            << c.record << "," << c.pos;
        read_result r = read_to_end(d.unit, 2);
        EXPECT_EQ(r.bytes, c.bytes) << c.record << "," << c.pos;
        EXPECT_EQ(r.status, VDRIVE_STATUS_EOF);
        EXPECT_EQ(r.end_byte, VDRIVE_END_OF_DATA_BYTE);
    }
}

TEST(VdriveRel, RecordsListedInTheSecondSideSectorRead)
{
    rel_disk d(254, 125);  // one record per block: blocks 120-124 in side sector 1
    // The rest of the test relies on this count. A side sector lists 120 blocks, so with fewer
    // than 121 the second one would not be used.
    ASSERT_EQ(d.data_blocks.size(), 125u);
    d.attach();
    ASSERT_EQ(open_channel(d.unit, "CARDS,L", 2), 0);
    // 120 is the last block listed in side sector 0 and 121 the first in side sector 1, the two
    // sides of the switch. 125 is the last record.
    for (int record : {1, 120, 121, 125}) {
        EXPECT_EQ(send_command(d.unit, position(2, record, 1)), "00, OK,00,00\r") << record;
        EXPECT_EQ(read_to_end(d.unit, 2).bytes, numbered_record(record, 254)) << record;
    }
    EXPECT_EQ(send_command(d.unit, position(2, 126, 1)), "70,NO CHANNEL,00,00\r");
}

TEST(VdriveRel, RefusedPositionsAnswerTheirStatus)
{
    rel_disk d(100, 7);
    d.attach();
    ASSERT_EQ(open_channel(d.unit, "CARDS,L,d", 2), 0);
    // Channel 3 is open, but on the directory. The last case thus tests a channel of the wrong
    // kind rather than a closed one.
    ASSERT_EQ(open_channel(d.unit, "$", 3), 0);
    struct refusal { const char *what; std::string command; const char *status, *log; };
    // Position 101 is the first one past a record of 100 bytes. Record 8 would start at byte 700,
    // right behind the data but still within the third block, while record 300 would start at byte
    // 29900, in block 117 of a file that lists three.
    const refusal cases[] = {
        {"position = record length", position(2, 1, 101), "66,ILLEGAL TRACK OR SECTOR,00,00\r",
         "VDriveREL: Error - Position larger than record!?"},
        {"past the last record", position(2, 8, 1), "70,NO CHANNEL,00,00\r",
         "VDriveREL: Error - Enlarging REL files is not supported."},
        {"past the listed blocks", position(2, 300, 1), "70,NO CHANNEL,00,00\r",
         "VDriveREL: Error - Enlarging REL files is not supported."},
        {"four bytes", position(2, 1, 1).substr(0, 4), "50,RECORD NOT PRESENT,00,00\r", ""},
        {"not a relative channel", position(3, 1, 1), "70,NO CHANNEL,00,00\r", ""},
    };
    for (const refusal &c : cases) {
        std::string status;
        std::vector<std::string> lines = drive_log([&] { status = send_command(d.unit, c.command); });
        EXPECT_EQ(status, c.status) << c.what;
        // An empty log text means that no particular line is expected; it does not demand that the
        // log stays empty.
        if (*c.log != '\0') {
            EXPECT_TRUE(contains(lines, c.log)) << c.what << testing::PrintToString(lines);
        }
        // A refused position leaves nothing to read.
        EXPECT_EQ(read_to_end(d.unit, 2).bytes, "") << c.what;
    }
    EXPECT_EQ(d.file_bytes(), std::string(d.image.bytes.begin(), d.image.bytes.end()));
}

TEST(VdriveRel, NewRelativeFileIsNeitherCreatedNorWritten)
{
    rel_disk d(100, 7);
    d.attach();
    std::vector<std::string> lines;
    // Opening a missing name with L succeeds and only logs the fact. The refusal comes later, with
    // the first position or write.
    lines = drive_log([&] { EXPECT_EQ(open_channel(d.unit, "NEWREL,L,\x20", 2), 0); });
    EXPECT_TRUE(contains(lines, "Open new REL file.")) << testing::PrintToString(lines);
    lines = drive_log([&] {
        EXPECT_EQ(send_command(d.unit, position(2, 1, 1)), "70,NO CHANNEL,00,00\r");
    });
    EXPECT_TRUE(contains(lines, "VDriveREL: Error - Enlarging REL files is not supported."));
    EXPECT_EQ(write_bytes(d.unit, 2, "RECORD"), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(drive_status(d.unit), "64,FILE TYPE MISMATCH,00,00\r");
    quietly([&] { return vdrive_channel_close(d.unit, 2); });
    // A relative file is opened with L only; a name of another type is not
    // a relative file.
    EXPECT_EQ(open_channel(d.unit, "CARDS", 4), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(drive_status(d.unit), "64,FILE TYPE MISMATCH,00,00\r");
    // Makes a real sequential file, which is closed so that its name can be opened again, this
    // time as a relative file. The image is changed by this, so the test ends by looking for
    // NEWREL in the directory instead of comparing all bytes.
    EXPECT_EQ(open_channel(d.unit, "NOTREL,S,W", 3), 0);
    quietly([&] { return vdrive_channel_close(d.unit, 3); });
    EXPECT_EQ(open_channel(d.unit, "NOTREL,L,\x20", 2), VDRIVE_STATUS_ERROR);
    EXPECT_EQ(drive_status(d.unit), "64,FILE TYPE MISMATCH,00,00\r");
    d64_reader disk(d.file_bytes());
    EXPECT_FALSE(disk.find("NEWREL").has_value());
}

// Broken files from elsewhere: each ends in a status or a log line, and
// the image is never written.
TEST(VdriveRel, BrokenSideSectorsAndRecordLengthsEndInAStatus)
{
    // spoil is a plain function pointer, so the lambdas capture nothing and work on the disk they
    // are given. They run before attach(), while the change still reaches the file.
    struct broken_case {
        const char *what;
        void (*spoil)(rel_disk &);
        int record;
        const char *status, *log;
    };
    const broken_case cases[] = {
        {"chain loops on itself",
         [](rel_disk &d) {
             // Bytes 21 and 22 of the first directory sector hold the track and sector of the
             // file's first side sector. Its link now leads back to itself, so the chain's second
             // sector carries number 0 where 1 is due.
             uint8_t *e = d.image.block(18, 1);
             uint8_t *s = d.image.block(e[21], e[22]);
             s[0] = e[21];
             s[1] = e[22];
         },
         300, "66,ILLEGAL TRACK OR SECTOR,00,00\r", "Side sector number do not match."},
        {"side sector off the disk",
         [](rel_disk &d) {
             // Only the track of the side sector is changed. A 35-track disk has no track 40, so
             // there is no block list to look a record up in.
             d.image.block(18, 1)[21] = 40;
         },
         1, "70,NO CHANNEL,00,00\r", "Cannot read side sector."},
        {"data block off the disk",
         [](rel_disk &d) {
             // Byte 16 of the side sector is the track of the first data block. The sector byte
             // stays as it was, which is why the log names sector 1.
             uint8_t *e = d.image.block(18, 1);
             d.image.block(e[21], e[22])[16] = 36;
         },
         1, "66,ILLEGAL TRACK OR SECTOR,00,00\r", "Cannot read track 36 sector 1."},
        {"record length 0",
         [](rel_disk &d) {
             // Byte 3 of the side sector is the record length. Valid lengths run from 1 to 254, so
             // 0 and 255 are the nearest values outside on either side.
             uint8_t *e = d.image.block(18, 1);
             d.image.block(e[21], e[22])[3] = 0;
         },
         1, "66,ILLEGAL TRACK OR SECTOR,00,00\r", "VDriveREL: Error - Record length 0 is not valid."},
        {"record length 255",
         [](rel_disk &d) {
             uint8_t *e = d.image.block(18, 1);
             d.image.block(e[21], e[22])[3] = 255;
         },
         1, "66,ILLEGAL TRACK OR SECTOR,00,00\r", "VDriveREL: Error - Record length 255 is not valid."},
    };
    for (const broken_case &c : cases) {
        rel_disk d(100, 7);
        c.spoil(d);
        d.attach();
        // Both the open and the position run under the log capture, so the line may come from
        // either. The open succeeds in all cases; the position reports the damage.
        std::vector<std::string> lines = drive_log([&] {
            EXPECT_EQ(open_channel(d.unit, "CARDS,L,d", 2), 0) << c.what;
            EXPECT_EQ(send_command(d.unit, position(2, c.record, 1)), c.status) << c.what;
            // The result is not checked: after a failed position the read only has to return.
            read_to_end(d.unit, 2);
        });
        EXPECT_TRUE(contains(lines, c.log)) << c.what << testing::PrintToString(lines);
        EXPECT_EQ(d.file_bytes(), std::string(d.image.bytes.begin(), d.image.bytes.end()))
            << c.what;
    }
}

namespace {

// Tracks count from 1 and sectors from 0, with 40 sectors on each track. Block (39,2) is number 38
// * 40 + 2 = 1522, at byte 389632.
size_t d81_offset(int track, int sector)
{
    return (static_cast<size_t>(track - 1) * 40 + static_cast<size_t>(sector)) * 256;
}

// A relative file laid out as the 1581 DOS writes it, on a formatted D81:
// the directory entry names the super side sector (39,0), which leads to
// side sector 0 (39,1), which lists the data blocks from (39,2) on.
void d81_add_rel(std::string &disk, const std::string &name, int length, int records)
{
    std::string data;
    for (int n = 1; n <= records; n++)
        data += numbered_record(n, length);
    // Rounds up to whole blocks of 254 data bytes: 700 bytes give 953 / 254 = 3.
    int blocks = static_cast<int>((data.size() + 253) / 254);
    auto block = [&](int t, int s) { return reinterpret_cast<uint8_t *>(&disk[d81_offset(t, s)]); };
    for (int i = 0; i < blocks; i++) {
        uint8_t *b = block(39, 2 + i);
        size_t from = static_cast<size_t>(i) * 254, count = std::min<size_t>(254, data.size() - from);
        memcpy(b + 2, data.data() + from, count);
        // A block links to the next one on track 39. The last has track 0 and, as its sector, the
        // index of its last used byte: 192 bytes from index 2 on end at 193.
        b[0] = i + 1 < blocks ? 39 : 0;
        b[1] = static_cast<uint8_t>(i + 1 < blocks ? 3 + i : count + 1);
    }
    uint8_t *side = block(39, 1);
    side[0] = 0;
    // The same last-byte rule for the side sector: the block list starts at byte 16, so three
    // pairs end at 15 + 6 = 21.
    side[1] = static_cast<uint8_t>(15 + 2 * blocks);
    side[2] = 0;
    side[3] = static_cast<uint8_t>(length);
    side[4] = 39;
    side[5] = 1;
    // The data stays on track 39 from sector 2 on, so a file may have at most 38 blocks here.
    for (int i = 0; i < blocks; i++) {
        side[16 + 2 * i] = 39;
        side[17 + 2 * i] = static_cast<uint8_t>(2 + i);
    }
    uint8_t *super = block(39, 0);
    super[0] = 39;
    super[1] = 1;
    // 0xfe marks the super side sector. The pairs from byte 3 on name the first side sector of
    // each group; one group is enough here.
    super[2] = 0xfe;
    super[3] = 39;
    super[4] = 1;
    uint8_t *entry = block(40, 3);
    // 0x84 is a relative file (4) that was properly closed (0x80). The name is padded with 0xa0
    // and may have at most 16 characters.
    entry[2] = 0x84;
    entry[3] = 39;
    entry[4] = 2;
    memset(entry + 5, 0xa0, 16);
    memcpy(entry + 5, name.data(), name.size());
    entry[21] = 39;
    entry[22] = 0;
    entry[23] = static_cast<uint8_t>(length);
    // The block count includes the side sector and the super side sector: 3 + 2 = 5. The block map
    // is not updated, so the disk suits tests that only read.
    entry[30] = static_cast<uint8_t>(blocks + 2);
}

} // namespace

TEST(VdriveRel, A1581FileIsReadThroughItsSuperSideSector)
{
    drive_on_disk d(DISK_IMAGE_TYPE_D81, "rel.d81");
    // The image is edited as a string between close and open, so that the drive reads the new
    // bytes when it opens the file.
    d.close();
    std::string disk = d.file_bytes();
    d81_add_rel(disk, "CARDS", 100, 7);
    d.dir.write("rel.d81", disk);
    d.open(false);
    ASSERT_EQ(open_channel(d.unit, "CARDS,L,d", 2), 0);
    for (int record : {1, 3, 7}) {
        EXPECT_EQ(send_command(d.unit, position(2, record, 1)), "00, OK,00,00\r") << record;
        EXPECT_EQ(read_to_end(d.unit, 2).bytes, numbered_record(record)) << record;
    }
    EXPECT_EQ(send_command(d.unit, position(2, 8, 1)), "70,NO CHANNEL,00,00\r");
    quietly([&] { return vdrive_channel_close(d.unit, 2); });

    // A super side sector whose group leads off the disk: no records.
    d.close();
    // Byte 3 is the track of the first group, and a D81 ends at track 80. The link in bytes 0 and
    // 1 still leads to the good side sector, so the refusal shows that the group list is what
    // counts.
    disk[d81_offset(39, 0) + 3] = 90;
    d.dir.write("rel.d81", disk);
    d.open(false);
    std::vector<std::string> lines = drive_log([&] {
        EXPECT_EQ(open_channel(d.unit, "CARDS,L,d", 2), 0);
        EXPECT_EQ(send_command(d.unit, position(2, 1, 1)), "70,NO CHANNEL,00,00\r");
    });
    EXPECT_TRUE(contains(lines, "Cannot read side sector.")) << testing::PrintToString(lines);
    EXPECT_EQ(d.file_bytes(), disk);
}
