// Unit 8's GCR disk filled from disk image files and written back: a D64
// built by the test encoded with its error bytes (checked through the GCR
// decoder), sector positions on the ring, a changed sector back in the
// file, the 40-track extension under each policy (with a scripted answer),
// tracks past the format that are never written, a G64 moved whole, and
// attaches refused without leaving anything behind.

#include "drive/driveimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/ui_services.h"
#include "drive/drive.h"
#include "media/diskimage.h"
#include "media/gcr.h"
#include "support/d64_image.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// A handle on an image file, closed and freed at the end of its scope.
struct image_file {
    // The wrapper owns this handle's media and error table, so the handle must outlive any
    // attachment that points at it; tests that leave the image attached clear drive->image
    // themselves.
    disk_image_handle handle{};
    explicit image_file(const std::string &name)
    {
        // The media part must exist before the handle is given a name. string_dup makes a heap
        // copy, so the handle does not depend on the lifetime of the caller's string.
        disk_image_media_create(&handle);
        disk_image_set_name(&handle, string_dup(name.c_str()));
    }
    ~image_file()
    {
        // Tests often close the image themselves to read the file back, so the destructor closes
        // only a handle that still has a stream. The media goes after that, because the stream is
        // reached through it.
        if (disk_image_file_stream(&handle) != nullptr)
            disk_image_close(&handle);
        disk_image_media_destroy(&handle);
        // The error bytes are a heap block of their own, released here separately from the media.
        heap_free(handle.error_info);
    }
    // A copy would share the media and error table, and both destructors would free them, so
    // copying is ruled out.
    image_file(const image_file &) = delete;
    image_file &operator=(const image_file &) = delete;
};

// Reads a sector through a fresh handle, so a test sees what reached the file and not what the
// drive still holds in memory. A failed open or a negative read result gives an empty vector,
// which cannot equal a 256-byte pattern.
std::vector<uint8_t> sector_of(const std::string &name, int track, int sector)
{
    image_file image(name);
    std::vector<uint8_t> data(256, 0);
    if (disk_image_open(&image.handle) != 0 ||
        disk_image_get_sector(&image.handle, data.data(), track, sector) < 0)
        return {};
    return data;
}

// Byte i is i * 7 + seed modulo 256: with seed 0, byte 40 is 280 - 256 = 24. As 7 is odd, all 256
// values occur once in a block, and different seeds below 256 give blocks that differ in every
// byte.
std::vector<uint8_t> pattern(int seed)
{
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; i++)
        data[i] = static_cast<uint8_t>(i * 7 + seed);
    return data;
}

// The decoded data block (marker, 256 bytes, checksum) of a sector on a ring.
bool data_block_of(const uint8_t *ring, int size, int track, int sector, uint8_t *block)
{
    // Finding the header is only half of the way: the data block sits behind the next sync, so the
    // position is moved past that sync before decoding. True means that a block was found and
    // decoded, not that its marker or checksum is right; callers look at those in block
    // themselves.
    int position = gcr_locate_header(track, sector, ring, size);
    if (position < 0)
        return false;
    position = gcr_skip_sync(position, ring, size);
    if (position < 0)
        return false;
    gcr_decode_data_block(block, position, ring, size);
    return true;
}

// Counts the questions put to the user and holds the reply to give. The default is yes, so a test
// that expects no growth cannot pass just because nobody agreed.
struct scripted_answers {
    int asked = 0;
    int answer = UI_ANSWER_YES;
};
// Shared state, because the box callback receives no context pointer. SetUp resets it, and loops
// that count questions per case reset it again.
scripted_answers script;

// Ignores the texts and the third argument; only the number of calls and the reply matter to these
// tests.
int scripted_box(const char *, const char *, int)
{
    script.asked++;
    return script.answer;
}
int one_window(void) { return 1; }
const ui_services scripted_front_end = {scripted_box, one_window, nullptr};

// Puts unit 8 in a known state without starting the drive system: a 1541 with an empty GCR store,
// its head on track 18 and a scripted user interface.
struct drive_image : ::testing::Test {
    temp_dir dir;
    // The unit is a global that survives from test to test, which is why SetUp assigns each field
    // the tests rely on.
    drive_unit *drive = &drive_units[0];

    void SetUp() override
    {
        disk_image_open_logs();
        drive_image_open_log();
        drive->log = log_keep_name(drive->log, "Drive 8");
        drive->unit_index = 0;
        drive->clock_ptr = &drive_clocks[0];
        // A clock other than zero lets a test tell a recorded attach or detach time (5000) from a
        // field that was never set (0).
        drive_clocks[0] = 5000;
        drive->type = DRIVE_TYPE_1541;
        drive->image = nullptr;
        drive->gcr = gcr_track_store_alloc();
        // The store is filled with 0xAA so that the blank-store test proves the clearing done by
        // drive_init_track_sizes, instead of finding zeros that were there from the allocation.
        memset(drive->gcr, 0xaa, sizeof *drive->gcr);
        drive->gcr_track_size = 0;
        drive->gcr_head_offset = 0;
        drive->gcr_dirty = 0;
        drive->gcr_image_loaded = 0;
        drive->attach_sense_pending = 0;
        drive->attach_clk = drive->detach_clk = drive->attach_detach_clk = 0;
        drive->extend_image_policy = 0;
        // This needs the store allocated above, and it has to come before the head is placed,
        // since the head takes its track length from the store. Half track 36 is track 18.
        drive_init_track_sizes(0);
        drive_set_half_track(36, drive);
        script = scripted_answers{};
        ui_services_set(&scripted_front_end);
    }
    void TearDown() override
    {
        // The scripted front end is removed first, then the image pointer is dropped: the test's
        // image_file has already gone out of scope, so the pointer may be stale by now.
        ui_services_set(nullptr);
        drive->image = nullptr;
        gcr_track_store_free(drive->gcr);
        drive->gcr = nullptr;
    }
    // Error bytes are simply appended to the sectors: 683 * 256 bytes plus 683 error bytes make a
    // file of 175531 bytes. Each call reuses the same name and so replaces the previous image.
    std::string write_d64(const d64_image &d, const std::string &errors = "")
    {
        std::string bytes(d.bytes.begin(), d.bytes.end());
        return dir.write("disk.d64", bytes + errors);
    }
    // Tracks count from 1 and each has a slot of GCR_MAX_TRACK_SIZE bytes, however short its ring
    // is, so track 18 starts at 17 slots. Only the first size(t) bytes of a slot belong to the
    // ring.
    uint8_t *track(int t) { return drive->gcr->data + (t - 1) * GCR_MAX_TRACK_SIZE; }
    int size(int t) { return drive->gcr->track_size[t - 1]; }
};

TEST_F(drive_image, start_up_store_is_blank_with_a_length_for_every_track)
{
    // The tracks chosen lie on or next to the edges of the speed zones, with 42, 43 and 70
    // covering the store beyond the 35 tracks of a plain D64.
    for (int t : {1, 17, 18, 25, 31, 42, 43, 70}) {
        const int expected = t <= 17 ? 7692 : t <= 24 ? 7142 : t <= 30 ? 6666 : 6250;
        EXPECT_EQ(size(t), expected) << t;
        EXPECT_EQ(drive->gcr->speed_zone[(t - 1) * GCR_MAX_TRACK_SIZE + 100],
                  t <= 17 ? 3 : t <= 24 ? 2 : t <= 30 ? 1 : 0);
    }
    for (size_t i = 0; i < sizeof drive->gcr->data; i++)
        ASSERT_EQ(drive->gcr->data[i], 0) << i;
    // The unit's own copy of the length must follow the head: on track 18 that is 7142, where
    // SetUp had put 0 before placing the head.
    EXPECT_EQ(drive->gcr_track_size, 7142u);
}

TEST_F(drive_image, d64_is_encoded_with_its_error_bytes_as_damaged_gcr)
{
    d64_image d = d64_formatted("ERRORS", "AB");
    // Track 1 has 21 sectors, and each gets its own seed so that a sector encoded in the wrong
    // place shows up as wrong data.
    for (int s = 0; s < 21; s++)
        memcpy(d.block(1, s), pattern(s).data(), 256);
    // One byte per sector in disk order, with 1 meaning no error. Tracks 1 and 2 take 21 entries
    // each, so index 42 is the first sector of track 3.
    std::string errors(683, '\x01');
    errors[2] = 4;  // T1 S2: 22, no data block
    errors[3] = 5;  // T1 S3: 23, checksum
    errors[4] = 9;  // T1 S4: 27, header checksum
    errors[42] = 3; // T3 S0: 21, no sync on the whole track
    image_file image(write_d64(d, errors));
    ASSERT_EQ(disk_image_open(&image.handle), 0);
    ASSERT_EQ(drive_image_insert(&image.handle, 8), 0);
    EXPECT_EQ(drive->image, &image.handle);
    // Attaching links both ways: the unit keeps the handle's address and the handle borrows the
    // unit's GCR store. The store still belongs to the unit and is freed by the fixture.
    EXPECT_EQ(image.handle.gcr, drive->gcr);
    EXPECT_EQ(drive->gcr_image_loaded, 1);
    EXPECT_EQ(drive->disk_id[0], 'A');
    EXPECT_EQ(drive->disk_id[1], 'B');
    EXPECT_EQ(drive->attach_clk, 5000u);
    EXPECT_EQ(drive->attach_sense_pending, 1);

    // Sector s of a 21-sector track of 7692 bytes starts at 7692 s / 21,
    // with its five sync bytes; the gaps between the sectors are 0xFF.
    const uint8_t *t1 = track(1);
    // The position returned lies behind the first GCR group of the header: five sync bytes and
    // five bytes of GCR make 10. For sector 1, 7692 / 21 is cut to 366, giving 376.
    EXPECT_EQ(gcr_locate_header(1, 0, t1, size(1)), 10);
    EXPECT_EQ(gcr_locate_header(1, 1, t1, size(1)), 366 + 10);
    // Bytes 360 to 365 are the end of sector 0's gap and 366 to 370 the sync of sector 1. Both are
    // 0xFF, so one loop covers the seam.
    for (int i = 360; i < 366 + 5; i++)
        EXPECT_EQ(t1[i], 0xff) << i;

    uint8_t block[GCR_DATA_BLOCK_SIZE];
    ASSERT_TRUE(data_block_of(t1, size(1), 1, 0, block));
    EXPECT_EQ(block[0], GCR_DATA_MARKER);
    EXPECT_EQ(std::vector<uint8_t>(block + 1, block + 257), pattern(0));
    // The checksum is the XOR of the 256 data bytes, without the marker, and is stored right after
    // them at index 257.
    uint8_t checksum = 0;
    for (int i = 1; i <= 256; i++)
        checksum ^= block[i];
    EXPECT_EQ(block[257], checksum);

    // The block is still found and decoded, since error 22 leaves the sync in place and spoils
    // only the marker.
    ASSERT_TRUE(data_block_of(t1, size(1), 1, 2, block));
    EXPECT_EQ(block[0], 0xff) << "error 22: the block ID is not a data block's";
    ASSERT_TRUE(data_block_of(t1, size(1), 1, 3, block));
    EXPECT_EQ(block[0], GCR_DATA_MARKER);
    checksum = 0;
    for (int i = 1; i <= 256; i++)
        checksum ^= block[i];
    // The pattern holds each byte value once, so its XOR is 0 and the damaged checksum on the ring
    // is 0xFF.
    EXPECT_EQ(block[257], static_cast<uint8_t>(~checksum)) << "error 23: inverted checksum";

    // Error 27 reaches the encoder: the header's checksum does not match.
    int after = gcr_locate_header(1, 4, t1, size(1));
    ASSERT_GT(after, 0);
    uint8_t header[4];
    // The header position is just past the first group, so five bytes back is its start. The group
    // decodes to four bytes: the marker, the checksum, the sector and the track.
    gcr_decode_group(t1 + after - 5, header);
    EXPECT_NE(header[1], static_cast<uint8_t>(header[2] ^ header[3] ^ 'A' ^ 'B'));

    // One sector with error 21 blanks the whole ring, as a track without sync has no readable
    // sector. Track 2 is checked next to show that the damage stays within its own track.
    for (int i = 0; i < size(3); i++)
        ASSERT_EQ(track(3)[i], 0) << "error 21 leaves track 3 without sync, byte " << i;
    EXPECT_EQ(gcr_locate_header(2, 0, track(2), size(2)), 10);
    uint8_t data[256];
    ASSERT_EQ(gcr_read_sector(track(18), size(18), data, 18, 0), 0);
    EXPECT_EQ(0, memcmp(data, d.block(18, 0), 256));
    // The last sector of the last track: 35 has 17 sectors on 6250 bytes, and 6250 * 16 / 17 is
    // cut to 5882, so the header is found at 5892.
    EXPECT_EQ(gcr_locate_header(35, 16, track(35), size(35)), 6250 * 16 / 17 + 10);
}

TEST_F(drive_image, changed_sector_is_written_back_when_the_head_moves)
{
    std::string name = write_d64(d64_formatted("WRITE", "ZZ"));
    // Taken before the drive touches the image, so that the neighbour of the changed sector can be
    // compared at the end.
    const std::vector<uint8_t> before = sector_of(name, 18, 6);
    image_file image(name);
    ASSERT_EQ(disk_image_open(&image.handle), 0);
    ASSERT_EQ(drive_image_insert(&image.handle, 8), 0);

    // What the drive's DOS leaves on track 18 after writing sector 5.
    ASSERT_EQ(gcr_write_sector(drive->gcr_track_data, static_cast<int>(drive->gcr_track_size),
                               pattern(99).data(), 18, 5),
              0);
    // gcr_write_sector changes only the ring, so the test sets the flag that marks the track as
    // changed.
    drive->gcr_dirty = 1;
    // Two half tracks inward, from 36 to 38. The write-back has to happen before the head leaves,
    // because gcr_track_data and the half track then describe another track.
    drive_move_head(2, 0);
    EXPECT_EQ(drive->gcr_dirty, 0);
    EXPECT_EQ(drive->half_track, 38);
    // The image is closed before the file is read through a second handle, so nothing can be left
    // in the first stream's buffer.
    disk_image_close(&image.handle);
    EXPECT_EQ(sector_of(name, 18, 5), pattern(99));
    EXPECT_EQ(sector_of(name, 18, 6), before);
}

// One policy with the user's reply and what must follow: how many questions two write-backs may
// ask and whether the file grows to 40 tracks.
struct extend_case {
    const char *name;
    int policy;
    int answer;
    int asked;
    bool grows;
};

TEST_F(drive_image, writing_track_36_of_a_35_track_image_follows_the_policy)
{
    // The replies under policies 0 and 2 contradict the expected result on purpose: a yes does not
    // grow the image under 0, and a no does not stop it under 2, so the answer is shown to be
    // unused there.
    const extend_case cases[] = {
        {"never", 0, UI_ANSWER_YES, 0, false},
        {"ask, yes", 1, UI_ANSWER_YES, 1, true},
        {"ask, no", 1, UI_ANSWER_NO, 1, false},
        {"on access", 2, UI_ANSWER_NO, 0, true},
    };
    for (const extend_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = write_d64(d64_formatted("GROW", "GR"));
        image_file image(name);
        ASSERT_EQ(disk_image_open(&image.handle), 0);
        ASSERT_EQ(drive_image_insert(&image.handle, 8), 0);
        drive->extend_image_policy = c.policy;
        script = scripted_answers{};
        script.answer = c.answer;

        // Track 36 holds one sector the drive formatted and wrote.
        drive_set_half_track(72, drive);
        // The rest of the block starts as zeros, which the loop below needs: it XORs the checksum
        // together in place at index 257.
        uint8_t block[GCR_DATA_BLOCK_SIZE] = {GCR_DATA_MARKER};
        memcpy(block + 1, pattern(36).data(), 256);
        for (int i = 1; i <= 256; i++)
            block[257] ^= block[i];
        // Offset 1000 is arbitrary, since sectors are found by searching the ring for their
        // header. Only sector 3 exists on this track.
        gcr_encode_sector(block, drive->gcr_track_data + 1000, 36, 3, 'G', 'R', 0);
        // The second attempt shows that the user's decision is remembered. After a no the track
        // stays dirty and the question is not repeated; after a yes the second write goes to an
        // image that already has 40 tracks.
        for (int attempt = 0; attempt < 2; attempt++) {
            drive->gcr_dirty = 1;
            drive_gcr_write_back(0);
            EXPECT_EQ(drive->gcr_dirty, c.grows ? 0 : 1) << attempt;
        }
        EXPECT_EQ(script.asked, c.asked) << "asked once per attachment at most";
        EXPECT_EQ(image.handle.tracks, c.grows ? 40 : 35);
        disk_image_close(&image.handle);
        // Five more tracks of 17 sectors add 85 to 683, giving 768 sectors. Without growth the
        // file keeps its exact old length.
        EXPECT_EQ(dir.read("disk.d64").size(), c.grows ? 768u * 256 : 683u * 256);
        if (c.grows) {
            EXPECT_EQ(sector_of(name, 36, 3), pattern(36));
            // Sector 16 of track 40 is the last one in the grown file, so reading it as zeros
            // shows that the extension was filled to its end and not just up to the written track.
            EXPECT_EQ(sector_of(name, 40, 16), std::vector<uint8_t>(256, 0));
        }
        // The handle is destroyed at the end of this pass, so the unit must stop pointing at it
        // before the next case attaches another.
        drive->image = nullptr;
    }
}

TEST_F(drive_image, image_with_error_bytes_is_not_grown_over_them)
{
    std::string name = write_d64(d64_formatted("KEEP", "KE"), std::string(683, '\x01'));
    image_file image(name);
    ASSERT_EQ(disk_image_open(&image.handle), 0);
    ASSERT_EQ(drive_image_insert(&image.handle, 8), 0);
    // Policy 2 would grow the image without asking, so the refusal below can only come from the
    // error bytes, which start at 683 * 256, exactly where track 36 would go.
    drive->extend_image_policy = 2;
    drive_set_half_track(72, drive);
    drive->gcr_dirty = 1;
    drive_gcr_write_back(0);
    EXPECT_EQ(drive->gcr_dirty, 1);
    EXPECT_EQ(image.handle.tracks, 35);
    disk_image_close(&image.handle);
    // The file still ends with its 683 error bytes, and the track stays dirty because it was not
    // written.
    EXPECT_EQ(dir.read("disk.d64").size(), 683u * 256 + 683);
    drive->image = nullptr;
}

TEST_F(drive_image, tracks_past_the_format_are_never_written)
{
    struct past_case {
        const char *name;
        int drive_type;
        std::string bytes;
        int half_track;
    };
    d64_image forty;
    forty.bytes.resize(768 * 256);
    // Each case aims one track past its format: half track 82 is track 41 of a 40-track D64, and
    // 142 is track 71 of a D71, whose 1366 sectors are twice 683.
    const past_case cases[] = {
        {"D64 track 41", DRIVE_TYPE_1541, std::string(forty.bytes.begin(), forty.bytes.end()), 82},
        {"D71 track 71", DRIVE_TYPE_1571, std::string(1366 * 256, '\0'), 142},
    };
    for (const past_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name = dir.write(c.drive_type == DRIVE_TYPE_1571 ? "disk.d71" : "disk.d64", c.bytes);
        drive->type = c.drive_type;
        drive->extend_image_policy = 2;
        image_file image(name);
        ASSERT_EQ(disk_image_open(&image.handle), 0);
        ASSERT_EQ(drive_image_insert(&image.handle, 8), 0);
        drive_set_half_track(c.half_track, drive);
        // The head cannot step there; a drive that got there anyway (as a
        // bad snapshot would put it) still writes nothing.
        drive->half_track = c.half_track;
        drive->gcr_dirty = 1;
        drive_gcr_write_back(0);
        EXPECT_EQ(drive->gcr_dirty, 1);
        // The script is not reset within this loop, so the count covers both cases: a track
        // outside the format is turned down before the user is asked.
        EXPECT_EQ(script.asked, 0);
        disk_image_close(&image.handle);
        EXPECT_EQ(dir.read(c.drive_type == DRIVE_TYPE_1571 ? "disk.d71" : "disk.d64"), c.bytes);
        drive->image = nullptr;
    }
}

TEST_F(drive_image, g64_is_moved_whole_and_its_track_written_back_raw)
{
    std::string name = dir.file("disk.g64");
    ASSERT_EQ(disk_image_create(name.c_str(), DISK_IMAGE_TYPE_G64), 0);
    {
        // The inner scope destroys the handle, and with it closes the file, before the sector is
        // read back below.
        image_file image(name);
        ASSERT_EQ(disk_image_open(&image.handle), 0);
        ASSERT_EQ(drive_image_insert(&image.handle, 8), 0);
        EXPECT_EQ(drive->gcr_image_loaded, 1);
        // The length under the head must be the one in the store after the attach, not a value
        // left over from before it.
        EXPECT_EQ(drive->gcr_track_size, static_cast<unsigned>(size(18)));
        ASSERT_EQ(gcr_write_sector(drive->gcr_track_data, static_cast<int>(drive->gcr_track_size),
                                   pattern(64).data(), 18, 3),
                  0);
        drive->gcr_dirty = 1;
        // Detaching with a dirty track has to write it back before the store is cleared. The
        // handle stays open and is closed by its own destructor.
        EXPECT_EQ(drive_image_remove(&image.handle, 8), 0);
        EXPECT_EQ(drive->image, nullptr);
        EXPECT_EQ(image.handle.gcr, nullptr);
        EXPECT_EQ(drive->detach_clk, 5000u);
        EXPECT_EQ(track(18)[0], 0) << "the store is cleared at detach";
    }
    EXPECT_EQ(sector_of(name, 18, 3), pattern(64));
}

TEST_F(drive_image, refused_attach_leaves_the_unit_as_it_was)
{
    std::string d81 = dir.write("disk.d81", std::string(819200, '\0'));
    // Only the signature and four more bytes, so the file ends within the header and has no track
    // table to read.
    std::string g64 = dir.write("bad.g64", "GCR-1541" + std::string(4, '\0'));
    drive->type = DRIVE_TYPE_1581;
    {
        image_file image(d81);
        ASSERT_EQ(disk_image_open(&image.handle), 0);
        // The image itself opens without error, so the refusal comes from the unit's type and not
        // from the file.
        EXPECT_EQ(drive_image_insert(&image.handle, 8), -1) << "a 1581's image is its family's";
        EXPECT_EQ(drive_image_insert(&image.handle, 10), -1);
    }
    drive->type = DRIVE_TYPE_1541;
    {
        image_file image(g64);
        image.handle.type = DISK_IMAGE_TYPE_G64; // as a probe that let it pass would leave it
        image.handle.tracks = 42;
        // The handle is filled in by hand to get past disk_image_open, which leaves the header
        // check of the attach itself as the thing under test.
        image.handle.media->fd = fopen(g64.c_str(), "rb");
        EXPECT_EQ(drive_image_insert(&image.handle, 8), -1);
        fclose(image.handle.media->fd);
        // The test opened this stream and has closed it, so the pointer is cleared to keep the
        // destructor from closing it a second time.
        image.handle.media->fd = nullptr;
    }
    EXPECT_EQ(drive->image, nullptr);
    EXPECT_EQ(drive->gcr_image_loaded, 0);
    EXPECT_EQ(drive->attach_clk, 0u);
    EXPECT_EQ(drive->attach_sense_pending, 0);

    testing::internal::CaptureStderr();
    // Detaching from a unit with nothing attached succeeds quietly, while unit number 7 is
    // refused; neither may write to the log.
    EXPECT_EQ(drive_image_remove(nullptr, 8), 0);
    EXPECT_EQ(drive_image_remove(nullptr, 7), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
