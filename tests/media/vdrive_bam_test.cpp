// The virtual drive's attach and BAM: geometry of each DOS family, the
// layout of a new BAM, the allocation order of the DOS, chains, and
// refusal of blocks no DOS can address. What the drive wrote is checked by
// reading the image file's bytes here, not through the drive's own code.
#include "media/vdrive.h"
#include "media/vdrive_bam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "disk_fixture.h"
#include "support/disk_layout.h"
#include "support/temp_dir.h"

namespace {

// The unit points into the open image once attached, so the image has to outlive that link. The
// path is kept because file_bytes reads the same file again from outside the drive code.
struct drive_on_image : ::testing::Test {
    temp_dir dir;
    std::unique_ptr<open_image> image;
    std::unique_ptr<vdrive_unit> unit{new vdrive_unit{}};
    std::string path;

    void SetUp() override
    {
        disk_image_open_logs();
        vdrive_open_logs();
    }
    // Runs before the members are destroyed, so the unit is released while its image still exists.
    // It also meets units that were never set up and units a loop has already released, so
    // vdrive_release has to bear both.
    void TearDown() override { vdrive_release(unit.get()); }

    // Gives -1 when the image cannot be created or opened, otherwise the result of
    // vdrive_attach_image. The device is set up before the attach.
    int attach(const std::string &name, int type)
    {
        path = dir.file(name);
        if (disk_image_create(path.c_str(), type) != 0)
            return -1;
        // Assigning here destroys the image of an earlier call. A test that attaches repeatedly
        // must release the unit first, or it would keep a pointer to a handle that is gone.
        image = std::make_unique<open_image>(path);
        if (image->open() != 0)
            return -1;
        vdrive_device_setup(unit.get(), 8);
        return vdrive_attach_image(&image->handle, 8, unit.get());
    }

    // What the N command leaves: a new BAM with every block free but the
    // header, BAM and first directory blocks (and the 1571's BAM track).
    void format_disk(const char *name, const char *id)
    {
        vdrive_unit *u = unit.get();
        // The new BAM starts with no block free, so the loop below has to free each sector of each
        // track. The free counts then come from the same bit operations that the tests examine.
        vdrive_bam_create_empty(u, name, id);
        for (int t = 1; t <= u->tracks; t++)
            for (int s = 0; s < vdrive_max_sectors(u->format, t); s++)
                vdrive_bam_free_sector(u->format, u->bam, t, s);
        // Track 53 is the second side's counterpart of track 18 (18 + 35), and all its 19 sectors
        // are taken.
        if (u->format == VDRIVE_FORMAT_1571)
            for (int s = 0; s < 19; s++)
                vdrive_bam_allocate_sector(u->format, u->bam, 53, s);
        // A 1581 has its header and two BAM blocks in sectors 0 to 2, the other formats take
        // sector 0 here. The directory block follows separately because its sector differs, 3 on a
        // 1581 and 1 on a 1541.
        for (int s = 0; s <= (u->format == VDRIVE_FORMAT_1581 ? 2 : 0); s++)
            vdrive_bam_allocate_sector(u->format, u->bam, u->bam_track, s);
        vdrive_bam_allocate_sector(u->format, u->bam, u->dir_track, u->dir_sector);
        // A link to track 0 marks the last block of a chain, so the directory starts out as one
        // empty block.
        uint8_t first[256] = {0, 0xFF};
        ASSERT_EQ(disk_image_put_sector(u->image, first, u->dir_track, u->dir_sector), 0);
        // Comes last, because until then the changes exist only in the unit's memory and
        // file_bytes would not see them.
        ASSERT_EQ(vdrive_bam_write(u), 0);
    }

    // dir.read wants a name relative to the directory, so its path and one separator are cut off:
    // with "/tmp/x" and "/tmp/x/a.d64" the cut is at 7 and leaves "a.d64".
    std::string file_bytes() const { return dir.read(path.substr(dir.path.size() + 1)); }
};

TEST_F(drive_on_image, FamiliesTakeTheirGeometryFromTheImageType)
{
    struct geometry_case { const char *file; int type, format, tracks, bam_track, dir_sector, name; };
    static const geometry_case cases[] = {
        {"a.d64", DISK_IMAGE_TYPE_D64, VDRIVE_FORMAT_1541, 35, 18, 1, 144},
        {"b.d71", DISK_IMAGE_TYPE_D71, VDRIVE_FORMAT_1571, 70, 18, 1, 144},
        {"c.d81", DISK_IMAGE_TYPE_D81, VDRIVE_FORMAT_1581, 80, 40, 3, 4},
        {"d.d80", DISK_IMAGE_TYPE_D80, VDRIVE_FORMAT_8050, 77, 39, 1, 6},
        {"e.d67", DISK_IMAGE_TYPE_D67, VDRIVE_FORMAT_2040, 35, 18, 1, 144},
        {"f.g64", DISK_IMAGE_TYPE_G64, VDRIVE_FORMAT_1541, 35, 18, 1, 144},
    };
    for (const geometry_case &c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh unit for each case keeps geometry from the previous family from passing a check
        // by accident. It is released at the end of the round, before attach replaces the image it
        // points to.
        unit = std::make_unique<vdrive_unit>();
        logged([&] { ASSERT_EQ(attach(c.file, c.type), 0); });
        EXPECT_EQ(unit->format, c.format);
        EXPECT_EQ(unit->tracks, c.tracks);
        EXPECT_EQ(unit->bam_track, c.bam_track);
        EXPECT_EQ(unit->dir_track, c.bam_track);
        EXPECT_EQ(unit->dir_sector, c.dir_sector);
        EXPECT_EQ(unit->bam_name, c.name);
        EXPECT_EQ(unit->image, &image->handle);
        vdrive_release(unit.get());
    }
}

TEST_F(drive_on_image, FortyTrackD64KeepsItsTracks)
{
    // 35 tracks hold 683 blocks and five more tracks of 17 sectors add 85, which makes 768. The
    // file's size is the sole hint that there are 40 tracks, as its contents are all zero.
    path = dir.write("forty.d64", std::string(768 * 256, '\0'));
    image = std::make_unique<open_image>(path);
    ASSERT_EQ(image->open(), 0);
    vdrive_device_setup(unit.get(), 9);
    ASSERT_EQ(vdrive_attach_image(&image->handle, 9, unit.get()), 0);
    EXPECT_EQ(unit->format, VDRIVE_FORMAT_1541);
    EXPECT_EQ(unit->tracks, 40);
}

TEST_F(drive_on_image, UnreadableBamFailsTheAttachButKeepsTheImage)
{
    // A D64 with error bytes: 18/0 (block 357) carries a checksum error.
    std::string bytes(683 * 256, '\0');
    // One error byte per block follows the sectors, and 1 stands for no error. Tracks 1 to 17 have
    // 21 sectors each, so index 17 * 21 = 357 is the first block of track 18.
    std::string errors(683, '\x01');
    errors[357] = 5;
    path = dir.write("bad.d64", bytes + errors);
    image = std::make_unique<open_image>(path);
    ASSERT_EQ(image->open(), 0);
    vdrive_device_setup(unit.get(), 8);
    auto lines = logged([&] { EXPECT_EQ(vdrive_attach_image(&image->handle, 8, unit.get()), -1); });
    EXPECT_TRUE(contains(lines, "VDrive: Error - Cannot access BAM."));
    // A caller that gets -1 for this reason still has an image in the unit and must detach it.
    // With an unknown image type the unit's image stays null instead.
    EXPECT_EQ(unit->image, &image->handle);
}

TEST_F(drive_on_image, SetupLeavesOnlyTheCommandChannelOpen)
{
    // Dirties a channel first, so that the loop below shows setup resetting it and not just
    // finding it unused.
    unit->channels[3].mode = BUFFER_SEQUENTIAL;
    EXPECT_EQ(vdrive_device_setup(unit.get(), 10), 0);
    EXPECT_EQ(unit->unit, 10);
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(unit->channels[i].mode, BUFFER_NOT_IN_USE);
    EXPECT_EQ(unit->channels[15].mode, BUFFER_COMMAND_CHANNEL);
    ASSERT_NE(unit->channels[15].buffer, nullptr);
}

TEST_F(drive_on_image, UnknownImageTypeIsRefusedAndDetachForgetsTheImage)
{
    ASSERT_EQ(attach("a.d64", DISK_IMAGE_TYPE_D64), 0);
    // A plain copy with another type: it shares whatever the real handle points to, so it is
    // neither closed nor released here.
    disk_image_handle odd = image->handle;
    odd.type = 1234;
    vdrive_unit other{};
    EXPECT_EQ(vdrive_attach_image(&odd, 8, &other), -1);
    EXPECT_EQ(other.image, nullptr);
    auto lines = logged([&] { vdrive_detach_image(&image->handle, 8, unit.get()); });
    EXPECT_EQ(unit->image, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Unit 8: D64 disk image detached: "), std::string::npos);
}

TEST_F(drive_on_image, FreshlyFormattedDisksCountTheirFreeBlocks)
{
    struct count_case { const char *file; int type, free; };
    // The directory track does not count as free space: 683 - 19 = 664 for a D64 and 3200 - 40 =
    // 3160 for a D81. A D71 leaves out tracks 18 and 53, 1366 - 38 = 1328.
    static const count_case cases[] = {
        {"a.d64", DISK_IMAGE_TYPE_D64, 664},
        {"b.d71", DISK_IMAGE_TYPE_D71, 1328},
        {"c.d81", DISK_IMAGE_TYPE_D81, 3160},
    };
    for (const count_case &c : cases) {
        SCOPED_TRACE(c.file);
        unit = std::make_unique<vdrive_unit>();
        logged([&] { ASSERT_EQ(attach(c.file, c.type), 0); });
        format_disk("TEST", "AB");
        EXPECT_EQ(vdrive_bam_free_block_count(unit.get()), c.free);
        vdrive_release(unit.get());
    }
}

TEST_F(drive_on_image, NewD64BamIsLaidOutAsTheDosWritesIt)
{
    logged([&] { ASSERT_EQ(attach("a.d64", DISK_IMAGE_TYPE_D64), 0); });
    format_disk("TEST", "AB");
    std::string bytes = file_bytes();
    const auto *bam = reinterpret_cast<const uint8_t *>(bytes.data() + disk_offset(DISK_D64, 18, 0));
    EXPECT_EQ(bam[0], 18);
    EXPECT_EQ(bam[1], 1);
    EXPECT_EQ(bam[2], 'A');
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(bam + 144), 4), "TEST");
    // Starts behind the four letters of the name. The skipped positions hold the disk id and the
    // DOS type "2A"; the rest up to 170 is filled with shifted spaces.
    for (int i = 148; i < 171; i++) {
        if (i != 162 && i != 163 && i != 165 && i != 166) {
            EXPECT_EQ(bam[i], 0xA0) << i;
        }
    }
    EXPECT_EQ(bam[162], 'A');
    EXPECT_EQ(bam[163], 'B');
    EXPECT_EQ(bam[165], '2');
    EXPECT_EQ(bam[166], 'A');
    // Track 18: 19 sectors less the header and directory blocks.
    EXPECT_EQ(bam[4 * 18], 17);
    // A set bit means a free sector, lowest bit first: 0xFC has bits 0 and 1 clear for 18/0 and
    // 18/1.
    EXPECT_EQ(bam[4 * 18 + 1], 0xFC);
    EXPECT_EQ(bam[4 * 1], 21);
    // An entry is a count and three bitmap bytes. Track 1 has 21 free sectors, 8 + 8 + 5 bits, so
    // its last byte is 0x1F.
    EXPECT_EQ(bam[4 * 1 + 3], 0x1F);
}

TEST_F(drive_on_image, NewD81HasItsHeaderAt40_0AndDirectoryAt40_3)
{
    logged([&] { ASSERT_EQ(attach("c.d81", DISK_IMAGE_TYPE_D81), 0); });
    format_disk("DISK", "XY");
    std::string bytes = file_bytes();
    const auto *header = reinterpret_cast<const uint8_t *>(bytes.data() + disk_offset(DISK_D81, 40, 0));
    EXPECT_EQ(header[0], 40);
    EXPECT_EQ(header[1], 3);
    EXPECT_EQ(header[2], 'D');
    EXPECT_EQ(header[22], 'X');
    EXPECT_EQ(header[25], '3');
    const auto *bam1 = reinterpret_cast<const uint8_t *>(bytes.data() + disk_offset(DISK_D81, 40, 1));
    const auto *bam2 = reinterpret_cast<const uint8_t *>(bytes.data() + disk_offset(DISK_D81, 40, 2));
    // The first BAM block links to 40/2 and the second ends the chain. 0xBB is the complement of
    // the format letter 'D' (0x44).
    const uint8_t expect1[7] = {40, 2, 'D', 0xBB, 'X', 'Y', 0xC0};
    const uint8_t expect2[7] = {0, 0xFF, 'D', 0xBB, 'X', 'Y', 0xC0};
    EXPECT_EQ(memcmp(bam1, expect1, 7), 0);
    EXPECT_EQ(memcmp(bam2, expect2, 7), 0);
    // Track 40 in the first bitmap block: 40 less header, two BAM blocks, directory.
    EXPECT_EQ(bam1[16 + 6 * 39], 36);
    // Entries are six bytes long from offset 16, so track 40 is at 16 + 6 * 39 = 250. The low four
    // bits of 0xF0 are clear for sectors 0 to 3.
    EXPECT_EQ(bam1[16 + 6 * 39 + 1], 0xF0);
}

TEST_F(drive_on_image, EightFiftyBamBlocksCoverTheirTrackRanges)
{
    // No image is attached: building the BAM and freeing sectors need the format and the buffer
    // alone.
    vdrive_unit u{};
    u.format = VDRIVE_FORMAT_8050;
    vdrive_bam_create_empty(&u, "X", "12");
    // Each BAM block names its first track and the one after its last, so this one covers 1 to 50
    // and the next 51 to 77. The second block's link, 39/1, leads on to the directory.
    EXPECT_EQ(u.bam[256 + 4], 1);
    EXPECT_EQ(u.bam[256 + 5], 51);
    EXPECT_EQ(u.bam[512 + 0], 39);
    EXPECT_EQ(u.bam[512 + 1], 1);
    EXPECT_EQ(u.bam[512 + 4], 51);
    EXPECT_EQ(u.bam[512 + 5], 78);
    // Track 60 is covered by the second BAM block, track 78 by none.
    // (25 sectors there: 24 is its last, bit 0 of the fourth bitmap byte)
    EXPECT_EQ(vdrive_bam_free_sector(u.format, u.bam, 60, 24), 1);
    // Entries are five bytes long behind a six-byte header, and the second block starts at track
    // 51, so track 60 is entry 9.
    EXPECT_EQ(u.bam[512 + 6 + 5 * 9], 1);
    EXPECT_EQ(u.bam[512 + 6 + 5 * 9 + 4], 0x01);
    EXPECT_EQ(vdrive_bam_free_sector(u.format, u.bam, 60, 25), 0);
    EXPECT_EQ(vdrive_bam_free_sector(u.format, u.bam, 78, 0), 0);
}

TEST_F(drive_on_image, BlocksAreTakenNearTheDirectoryTrackWithoutInterleave)
{
    logged([&] { ASSERT_EQ(attach("a.d64", DISK_IMAGE_TYPE_D64), 0); });
    format_disk("TEST", "AB");
    vdrive_unit *u = unit.get();
    int t = 0, s = 0;
    ASSERT_EQ(vdrive_bam_alloc_first_free_sector(u, u->bam, &t, &s), 0);
    EXPECT_EQ(t, 17);
    EXPECT_EQ(s, 0);
    ASSERT_EQ(vdrive_bam_alloc_next_free_sector(u, u->bam, &t, &s), 0);
    EXPECT_EQ(t, 17);
    EXPECT_EQ(s, 1);
    // Uses up sectors 2 to 20 of track 17, so the next request has to move one track further away
    // from the directory.
    for (int i = 2; i < 21; i++)
        ASSERT_EQ(vdrive_bam_alloc_next_free_sector(u, u->bam, &t, &s), 0);
    EXPECT_EQ(s, 20);
    ASSERT_EQ(vdrive_bam_alloc_next_free_sector(u, u->bam, &t, &s), 0);
    EXPECT_EQ(t, 16);
    EXPECT_EQ(s, 0);

    // Fills the lower side by hand. 16/0 is already taken, and allocating it again changes
    // nothing. With track 17 full as well, the search must cross to the other side of the
    // directory track and finds 19/0.
    for (int track = 1; track <= 16; track++)
        for (int sector = 0; sector < 21; sector++)
            vdrive_bam_allocate_sector(u->format, u->bam, track, sector);
    t = 17;
    s = 20;
    ASSERT_EQ(vdrive_bam_alloc_next_free_sector(u, u->bam, &t, &s), 0);
    EXPECT_EQ(t, 19);
    EXPECT_EQ(s, 0);
    // The directory track is never a file's next track.
    t = 18;
    EXPECT_EQ(vdrive_bam_alloc_next_free_sector(u, u->bam, &t, &s), -1);
}

TEST_F(drive_on_image, AFullDiskHasNoFreeBlock)
{
    logged([&] { ASSERT_EQ(attach("a.d64", DISK_IMAGE_TYPE_D64), 0); });
    format_disk("TEST", "AB");
    vdrive_unit *u = unit.get();
    int t = 0, s = 0;
    int taken = 0;
    // Ends because each success marks its block as taken; a search that did not mark it would find
    // the same block for ever.
    while (vdrive_bam_alloc_first_free_sector(u, u->bam, &t, &s) == 0)
        taken++;
    EXPECT_EQ(taken, 664);
    EXPECT_EQ(vdrive_bam_free_block_count(u), 0);
    // Track 18's free blocks stay for the directory.
    EXPECT_TRUE(vdrive_bam_is_sector_free(u->format, u->bam, 18, 2));
}

TEST_F(drive_on_image, AllocatingAndFreingReportOnlyRealChanges)
{
    logged([&] { ASSERT_EQ(attach("a.d64", DISK_IMAGE_TYPE_D64), 0); });
    format_disk("TEST", "AB");
    vdrive_unit *u = unit.get();
    // The result tells whether the bit changed, 1 or 0. The count at 4 * 5 = 20 has to move with
    // it: 21 becomes 20, stays 20 on the repeat, and returns to 21 without going beyond.
    EXPECT_EQ(vdrive_bam_allocate_sector(u->format, u->bam, 5, 7), 1);
    EXPECT_EQ(u->bam[20], 20);
    EXPECT_EQ(vdrive_bam_allocate_sector(u->format, u->bam, 5, 7), 0);
    EXPECT_EQ(u->bam[20], 20);
    EXPECT_EQ(vdrive_bam_free_sector(u->format, u->bam, 5, 7), 1);
    EXPECT_EQ(vdrive_bam_free_sector(u->format, u->bam, 5, 7), 0);
    EXPECT_EQ(u->bam[20], 21);
}

TEST_F(drive_on_image, BlocksNoDosCanAddressLeaveTheBamAlone)
{
    struct block_case { int format, track, sector; };
    // Sector numbers start at 0, so 21 is the first one past the end of track 1 on a 1541 and 40
    // on a 1581. Negative values and a format number that does not exist are refused as well.
    static const block_case cases[] = {
        {VDRIVE_FORMAT_1541, 0, 0},   {VDRIVE_FORMAT_1541, 43, 0},  {VDRIVE_FORMAT_1541, 1, 21},
        {VDRIVE_FORMAT_1541, 1, -1},  {VDRIVE_FORMAT_1541, -5, 3},  {VDRIVE_FORMAT_1541, 255, 255},
        {VDRIVE_FORMAT_1571, 71, 0},  {VDRIVE_FORMAT_1581, 81, 0},  {VDRIVE_FORMAT_1581, 1, 40},
        {VDRIVE_FORMAT_8250, 155, 0}, {VDRIVE_FORMAT_8050, 1, 29},  {VDRIVE_FORMAT_2040, 36, 0},
        {9, 1, 0},
    };
    for (const block_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.track << "/" << c.sector);
        // The 16 bytes beyond the BAM's size are a guard area, so a write just past its end shows
        // up in the comparison too.
        uint8_t bam[VDRIVE_BAM_SIZE + 16];
        // 0x55 alternates set and clear bits, which gives stray allocations and stray frees
        // something to change.
        memset(bam, 0x55, sizeof bam);
        uint8_t before[sizeof bam];
        memcpy(before, bam, sizeof bam);
        logged([&] {
            EXPECT_EQ(vdrive_bam_allocate_sector(c.format, bam, c.track, c.sector), 0);
            EXPECT_EQ(vdrive_bam_free_sector(c.format, bam, c.track, c.sector), 0);
        });
        EXPECT_EQ(memcmp(bam, before, sizeof bam), 0);
    }
}

TEST_F(drive_on_image, ChainAllocationStopsAtCrossLinksAndBlocksOffTheDisk)
{
    logged([&] { ASSERT_EQ(attach("a.d64", DISK_IMAGE_TYPE_D64), 0); });
    format_disk("TEST", "AB");
    vdrive_unit *u = unit.get();
    uint8_t block[256] = {};
    // 1/0 -> 1/1 -> 1/2 (end)
    block[0] = 1; block[1] = 1;
    disk_image_put_sector(u->image, block, 1, 0);
    block[0] = 1; block[1] = 2;
    disk_image_put_sector(u->image, block, 1, 1);
    block[0] = 0; block[1] = 10;
    disk_image_put_sector(u->image, block, 1, 2);
    // The chain is followed through the blocks on the image, so they had to be written first.
    // Three blocks are taken from track 1's 21, which leaves 18.
    EXPECT_EQ(vdrive_bam_allocate_chain(u, 1, 0), 0);
    EXPECT_EQ(u->bam[4], 18);
    // A second file sharing 1/1.
    block[0] = 1; block[1] = 1;
    disk_image_put_sector(u->image, block, 2, 0);
    // 2/0 itself is free, but its link leads to 1/1, which the first file holds. The error
    // position names the block that was already taken, not the one linking to it.
    EXPECT_EQ(vdrive_bam_allocate_chain(u, 2, 0), 65);
    EXPECT_EQ(u->error_track, 1);
    EXPECT_EQ(u->error_sector, 1);
    // A link past the last sector of the track.
    block[0] = 3; block[1] = 21;
    disk_image_put_sector(u->image, block, 4, 0);
    // Track 3 ends at sector 20, so following the link from 4/0 gives 66 and reports the target of
    // the link.
    EXPECT_EQ(vdrive_bam_allocate_chain(u, 4, 0), 66);
    EXPECT_EQ(u->error_track, 3);
    EXPECT_EQ(u->error_sector, 21);
    // A chain that links back to itself is a cross-link too, not a hang.
    block[0] = 5; block[1] = 0;
    disk_image_put_sector(u->image, block, 5, 0);
    // 5/0 is marked before its link is followed, so coming back to it finds it taken. That order
    // is what ends a loop.
    EXPECT_EQ(vdrive_bam_allocate_chain(u, 5, 0), 65);
}

TEST_F(drive_on_image, ClearingEmptiesEveryTrackEntryButKeepsTheHeader)
{
    vdrive_unit u{};
    u.format = VDRIVE_FORMAT_1571;
    u.tracks = 70;
    u.dir_track = 18;
    vdrive_bam_create_empty(&u, "NAME", "ID");
    // Frees tracks 18 and 53 as well, yet the count is the same 1328 as on a formatted disk,
    // because counting leaves those two tracks out.
    for (int t = 1; t <= 70; t++)
        for (int s = 0; s < vdrive_max_sectors(u.format, t); s++)
            vdrive_bam_free_sector(u.format, u.bam, t, s);
    EXPECT_EQ(vdrive_bam_free_block_count(&u), 1328);
    vdrive_bam_clear_all(u.format, u.bam);
    EXPECT_EQ(vdrive_bam_free_block_count(&u), 0);
    EXPECT_EQ(u.bam[3], 0x80);
    EXPECT_EQ(u.bam[144], 'N');
    // Track 40 is on the second side, so clearing has to reach beyond the entries of the first 35
    // tracks.
    EXPECT_EQ(vdrive_bam_is_sector_free(u.format, u.bam, 40, 3), 0);
}

TEST(vdrive_last_read, OneRecordHoldsTheLastBlockRead)
{
    // The 256 values all differ, so a shifted or shortened block could not compare equal.
    uint8_t block[256];
    for (int i = 0; i < 256; i++)
        block[i] = static_cast<uint8_t>(i);
    vdrive_set_last_read(17, 4, block);
    int t = 0, s = 0;
    const uint8_t *copy = nullptr;
    // Neither call names a unit, so there is one record for all drives and a later read replaces
    // it. The block comes back as a pointer, not in a buffer of the caller's.
    vdrive_get_last_read(&t, &s, &copy);
    EXPECT_EQ(t, 17);
    EXPECT_EQ(s, 4);
    EXPECT_EQ(memcmp(copy, block, 256), 0);
}

} // namespace
