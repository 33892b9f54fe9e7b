// G64 images: sectors read and written inside raw GCR tracks, through the
// file and through the true drive's track store; new track records;
// speed-zone blocks; the zone checks that refuse a track before anything
// is written; and damaged tables refused without reading past buffers.
#include "media/diskimage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "media/gcr.h"
#include "support/temp_dir.h"

namespace {

// Patches, writes and reopens G64 files to check the image layer against exact bytes. SetUp leaves
// a freshly created blank on disk and a copy in memory; a test alters such a copy with put_le32_at
// or writes sectors through a handle, then looks at the file, the track store or the log. A store
// has to be attached to the handle before open, because open is what fills it. Handles are closed
// before the file is compared, and a second handle without a store shows what really reached the
// disk.
void put_le32_at(std::string &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// XOR with the seed gives each of the 256 byte values exactly once, so two seeds differ at each
// position. pattern(0x11) begins 0x11, 0x10, which cannot be mistaken for a blank sector.
std::vector<uint8_t> pattern(int seed)
{
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; i++)
        data[i] = static_cast<uint8_t>(i ^ seed);
    return data;
}

// Pairs gcr_track_store_alloc with its own free function. The tests declare the store before the
// image that points to it, so the image is closed and destroyed first and never holds a dangling
// pointer.
struct store_deleter {
    void operator()(gcr_track_store *store) const { gcr_track_store_free(store); }
};
using store_ptr = std::unique_ptr<gcr_track_store, store_deleter>;

struct g64_image : ::testing::Test {
    temp_dir dir;
    std::string name;
    std::string blank;
    // A failed ASSERT here makes googletest skip the test body, so tests can rely on the file
    // existing and on blank holding its bytes. Tests change copies of blank, which stays the
    // reference for "nothing was written".
    void SetUp() override
    {
        disk_image_open_logs();
        name = dir.file("disk.g64");
        ASSERT_EQ(disk_image_create(name.c_str(), DISK_IMAGE_TYPE_G64), 0);
        blank = dir.read("disk.g64");
    }
};

TEST_F(g64_image, EverySectorOfABlankG64ReadsAsZeros)
{
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    EXPECT_EQ(image.handle.type, DISK_IMAGE_TYPE_G64);
    EXPECT_EQ(image.handle.tracks, 42);
    uint8_t buffer[256];
    for (int t = 1; t <= 42; t++)
        for (int s = 0; s < disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, t); s++) {
            // The filler makes a read that returns 0 without touching the buffer fail the zero
            // check.
            memset(buffer, 0x33, sizeof buffer);
            ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, t, s), 0) << t << "/" << s;
            ASSERT_EQ(buffer[0] | buffer[255], 0) << t << "/" << s;
        }
    // Track 1 has sectors 0 to 20, so 21 is one too many, as track 43 is after 42; track 0 lies
    // below the range. A missing sector and a track out of bounds are logged with different
    // messages.
    std::vector<std::string> lines = logged([&] {
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 1, 21), -1);
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 43, 0), -1);
        EXPECT_EQ(disk_image_get_sector(&image.handle, buffer, 0, 0), -1);
    });
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Cannot find track: 1 sector: 21 within GCR image."));
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Track 43 out of bounds.  Cannot read GCR track."));
}

TEST_F(g64_image, WrittenSectorStaysInItsTrackRecord)
{
    {
        open_image image(name);
        ASSERT_EQ(image.open(), 0);
        ASSERT_EQ(disk_image_put_sector(&image.handle, pattern(0x11).data(), 18, 3), 0);
    }
    std::string bytes = dir.read("disk.g64");
    // An unchanged size means the sector was replaced in place and no second record was appended.
    EXPECT_EQ(bytes.size(), blank.size());
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    uint8_t buffer[256];
    ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, 18, 3), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(0x11));
    // The neighbouring sector must still be blank: had the pattern spilled into it, the first two
    // bytes would give 0x11 | 0x10, not 0.
    ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, 18, 4), 0);
    EXPECT_EQ(buffer[0] | buffer[1], 0);
}

TEST_F(g64_image, StoreReceivesTheWholeImageAndWritesGoToBoth)
{
    store_ptr store(gcr_track_store_alloc());
    // Filling the store first exposes whatever open fails to set, since leftover 0x77 bytes match
    // none of the values expected below.
    memset(store.get(), 0x77, sizeof *store);
    {
        open_image image(name);
        image.handle.gcr = store.get();
        ASSERT_EQ(image.open(), 0);
        for (int t = 1; t <= 42; t++) {
            std::vector<uint8_t> track(GCR_MAX_TRACK_SIZE);
            int length = 0;
            ASSERT_EQ(disk_image_read_gcr_track(&image.handle, t, track.data(), &length), 0);
            EXPECT_EQ(store->track_size[t - 1], length) << t;
            EXPECT_EQ(memcmp(store->data + (t - 1) * GCR_MAX_TRACK_SIZE, track.data(), length), 0) << t;
            // The store keeps one zone entry per GCR byte; entry 100 is a sample from inside the
            // track. Both the store index and the argument of disk_image_zone_1541 count tracks
            // from 0.
            EXPECT_EQ(store->speed_zone[(t - 1) * GCR_MAX_TRACK_SIZE + 100], disk_image_zone_1541(t - 1)) << t;
        }
        // Tracks the image does not hold are blank (no sync anywhere), not
        // left as they were.
        for (int t = 43; t <= GCR_NUM_TRACKS; t++) {
            EXPECT_EQ(store->track_size[t - 1], GCR_DEFAULT_TRACK_SIZE) << t;
            EXPECT_EQ(store->data[(t - 1) * GCR_MAX_TRACK_SIZE + 17], 0) << t;
            EXPECT_EQ(store->speed_zone[(t - 1) * GCR_MAX_TRACK_SIZE + 17], 0) << t;
        }
        ASSERT_EQ(disk_image_put_sector(&image.handle, pattern(0x42).data(), 35, 16), 0);
        uint8_t buffer[256];
        // Decodes straight from the store, bypassing the handle, to prove that the write reached
        // memory. Track 35 is at index 34. The handle opened after this scope has no store and
        // proves the same for the file.
        ASSERT_EQ(gcr_read_sector(store->data + 34 * GCR_MAX_TRACK_SIZE, store->track_size[34], buffer, 35, 16), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(0x42));
    }
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    uint8_t buffer[256];
    ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, 35, 16), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(0x42));
}

TEST_F(g64_image, TrackOfMixedZonesIsRefusedBeforeAnythingIsWritten)
{
    store_ptr store(gcr_track_store_alloc());
    open_image image(name);
    image.handle.gcr = store.get();
    ASSERT_EQ(image.open(), 0);
    // A single differing entry is enough to make the track mixed. It is changed after open, which
    // would otherwise overwrite it.
    store->speed_zone[100] = 2; // track 1 is zone 3 elsewhere
    // Taken before the refused write: the new sector must not be encoded into the store and then
    // left there when saving fails.
    std::vector<uint8_t> before(store->data, store->data + GCR_MAX_TRACK_SIZE);
    std::vector<std::string> lines = logged(
        [&] { EXPECT_EQ(disk_image_put_sector(&image.handle, pattern(9).data(), 1, 0), -1); });
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Saving different speed zones is not supported yet."));
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Failed writing track 1 to disk image."));
    EXPECT_EQ(std::vector<uint8_t>(store->data, store->data + GCR_MAX_TRACK_SIZE), before);
    // Closing first means that anything still buffered for the file would show up in the
    // comparison.
    image.close();
    EXPECT_EQ(dir.read("disk.g64"), blank);
}

// A track without a record is unformatted in the store: no byte of it is
// sync, or a drive's DOS waiting there for a header would wait for ever.
TEST_F(g64_image, TrackWithoutARecordLoadsWithoutSync)
{
    std::string bytes = blank;
    // Whole track t has its offset at 12 + 8 * (t - 1), here 140. An offset of 0 means that the
    // track has no record.
    put_le32_at(bytes, 12 + 8 * 16, 0); // track 17
    dir.write("disk.g64", bytes);
    store_ptr store(gcr_track_store_alloc());
    open_image image(name);
    image.handle.gcr = store.get();
    ASSERT_EQ(image.open(), 0);
    const uint8_t *track17 = store->data + 16 * GCR_MAX_TRACK_SIZE;
    // The count has to equal the whole slot, not just the default track length, so no stale byte
    // remains after the end of the track. Sync is a run of one bits, which zeros cannot contain.
    EXPECT_EQ(std::count(track17, track17 + GCR_MAX_TRACK_SIZE, 0), GCR_MAX_TRACK_SIZE);
    EXPECT_EQ(store->track_size[16], GCR_DEFAULT_TRACK_SIZE);
    uint8_t buffer[256];
    // Track 16 lies directly before the blanked slot, so it shows that the clearing did not start
    // too early.
    EXPECT_EQ(gcr_read_sector(store->data + 15 * GCR_MAX_TRACK_SIZE, store->track_size[15], buffer, 16, 0), 0)
        << "track 16 as it was";
}

TEST_F(g64_image, NewTrackRecordIsAppendedAndFoundAgain)
{
    // Track 36 without a record: it reads as an empty track.
    std::string bytes = blank;
    put_le32_at(bytes, 12 + 8 * 35, 0);
    dir.write("disk.g64", bytes);
    open_image image(name);
    ASSERT_EQ(image.open(), 0);
    std::vector<uint8_t> track(GCR_MAX_TRACK_SIZE, 0);
    int length = 0;
    // A missing record is not an error for a raw track read. The caller gets a default length and
    // 0xFF filler, unlike the store, where the same track is loaded as zeros.
    ASSERT_EQ(disk_image_read_gcr_track(&image.handle, 36, track.data(), &length), 0);
    EXPECT_EQ(length, GCR_DEFAULT_TRACK_SIZE);
    // The AND is 0xff only if both bytes are.
    EXPECT_EQ(track[0] & track[7927], 0xff);

    std::vector<uint8_t> sector(GCR_SECTOR_SIZE), block(GCR_DATA_BLOCK_SIZE, 0);
    // The block is a marker, 256 data bytes and a tail left at zero. Zero also agrees with an XOR
    // checksum over this pattern, because the values 0 to 255 XOR to 0.
    block[0] = GCR_DATA_MARKER;
    memcpy(block.data() + 1, pattern(5).data(), 256);
    // Encoded over the start of the track just read, so the remainder keeps its 0xFF filler.
    gcr_encode_sector(block.data(), track.data(), 36, 0, 0x30, 0x31, 0);
    ASSERT_EQ(disk_image_put_gcr_track(&image.handle, 36, 6250, nullptr, track.data()), 0);
    image.close();

    // The file grows by a length word and a full-size record, although only 6250 bytes of the
    // track are in use. A record sized to the data would leave no room for a longer track later.
    EXPECT_EQ(dir.read("disk.g64").size(), blank.size() + 2 + GCR_MAX_TRACK_SIZE);
    open_image again(name);
    ASSERT_EQ(again.open(), 0);
    uint8_t buffer[256];
    ASSERT_EQ(disk_image_get_sector(&again.handle, buffer, 36, 0), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(5));
}

TEST_F(g64_image, SpeedZoneBlockGivesEachGcrByteItsZone)
{
    // Zones 3, 2, 1, 0 repeating over track 1, from a block at the end.
    std::string bytes = blank;
    // A zone entry holds either a zone number from 0 to 3 or, as here, the file offset of a block
    // of zones. The size before appending is the offset at which the block will start.
    put_le32_at(bytes, 12 + 4 * 84, static_cast<uint32_t>(bytes.size()));
    // Zones are packed four to a byte, highest bits first: 0xe4 is 11 10 01 00, giving 3, 2, 1, 0.
    // The 7692 bytes of track 1 need 1923 such bytes.
    bytes += std::string((7692 + 3) / 4, '\xe4');
    dir.write("disk.g64", bytes);
    store_ptr store(gcr_track_store_alloc());
    open_image image(name);
    image.handle.gcr = store.get();
    ASSERT_EQ(image.open(), 0);
    // Index 4 crosses into the second packed byte, and 7691 is the last byte of the track: 7691 %
    // 4 = 3, so zone 0.
    for (int i : {0, 1, 2, 3, 4, 7691})
        EXPECT_EQ(store->speed_zone[i], 3 - i % 4) << i;
    // Mixed zones that came from the file block a write just as those set in memory do.
    std::vector<std::string> lines = logged(
        [&] { EXPECT_EQ(disk_image_put_sector(&image.handle, pattern(1).data(), 1, 0), -1); });
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Saving different speed zones is not supported yet."));
}

TEST_F(g64_image, OddHalfTrackCountKeepsTheSpeedTableInItsPlace)
{
    // 71 half tracks: the speed table starts 4 x 71 bytes after the offsets.
    std::string bytes = g64_header(0, 71, 7928) + std::string(8 * 71, '\0');
    // Both tables take 8 * 71 bytes, so the record begins at 580, right after them.
    uint32_t record = static_cast<uint32_t>(bytes.size());
    put_le32_at(bytes, 12, record);
    // The zone of track 1 is at 12 + 284 = 296. A reader that rounded 71 down to 70 would look at
    // 292, find the empty offset of the last half track and report zone 0 instead of 2.
    put_le32_at(bytes, 12 + 4 * 71, 2);
    std::string track(2 + GCR_MAX_TRACK_SIZE, '\x55');
    track[0] = static_cast<char>(7142 & 0xff);
    track[1] = static_cast<char>(7142 >> 8);
    bytes += track;
    dir.write("disk.g64", bytes);
    store_ptr store(gcr_track_store_alloc());
    open_image image(name);
    image.handle.gcr = store.get();
    ASSERT_EQ(image.open(), 0);
    // 71 / 2 in whole numbers: the unpaired half track does not count as a track.
    EXPECT_EQ(image.handle.tracks, 35);
    EXPECT_EQ(store->track_size[0], 7142);
    EXPECT_EQ(store->speed_zone[0], 2);
}

TEST_F(g64_image, DamagedTrackRecordsFailCleanly)
{
    // Each case damages one field of the blank image. 0x7fffff00 lies far beyond the end of the
    // file yet stays positive as a signed 32-bit number, and 7929 is one more than the 7928 given
    // in the header. Offset 684 is the length word of track 1, and 12 + 336 is its zone entry.
    const struct {
        const char *what;
        size_t offset; // patched 32-bit or 16-bit field
        uint32_t value;
        bool word;
        const char *message;
    } cases[] = {
        {"offset past the end", 12, 0x7fffff00u, false, "Could not read GCR disk image."},
        {"length 4999", 684, 4999, true, "Track field length 4999 is not supported."},
        {"length 7929", 684, 7929, true, "Track field length 7929 is not supported."},
        {"speed block past the end", 12 + 336, 0x7fffff00u, false, "Could not read GCR disk image."},
    };
    for (const auto &c : cases) {
        // Starting from blank each time keeps the damage of one case out of the next.
        std::string bytes = blank;
        if (c.word) {
            bytes[c.offset] = static_cast<char>(c.value & 0xff);
            bytes[c.offset + 1] = static_cast<char>(c.value >> 8);
        } else {
            put_le32_at(bytes, c.offset, c.value);
        }
        dir.write("disk.g64", bytes);
        store_ptr store(gcr_track_store_alloc());
        open_image loaded(name);
        loaded.handle.gcr = store.get();
        // With a store attached, open loads the tracks and their zones at once, so one bad record
        // fails the whole open.
        std::vector<std::string> lines = logged([&] { EXPECT_EQ(loaded.open(), -1) << c.what; });
        EXPECT_TRUE(contains(lines, std::string("Filesystem Image GCR: Error - ") + c.message)) << c.what;

        // Without a store the image opens; only the damaged track fails.
        open_image plain(name);
        ASSERT_EQ(plain.open(), 0) << c.what;
        uint8_t buffer[256];
        // (A sector read takes no zones from the file.)
        bool damages_track_1 = c.offset != 12 + 336;
        EXPECT_EQ(disk_image_get_sector(&plain.handle, buffer, 1, 0), damages_track_1 ? -1 : 0) << c.what;
        // The neighbouring track must stay readable, so the damage is confined to the track that
        // has it.
        EXPECT_EQ(disk_image_get_sector(&plain.handle, buffer, 2, 0), 0) << c.what;
    }
}

// The blank image with records of 7692 data bytes, as some tools write
// them: the header says 7692 and every record is 2 + 7692 bytes long.
std::string with_7692_byte_records(const std::string &blank)
{
    constexpr size_t tables = 12 + 8 * 84, old_record = 2 + 7928, new_record = 2 + 7692;
    // Both tables are copied from the blank image. The zones stay valid as they are, while the
    // offsets are replaced in the loop because the records move closer together: track 2 goes from
    // 684 + 7930 to 684 + 7694 = 8378.
    std::string bytes = g64_header(0, 84, 7692) + blank.substr(12, tables - 12);
    for (size_t i = 0; i < 42; i++) {
        put_le32_at(bytes, 12 + 8 * i, static_cast<uint32_t>(tables + new_record * i));
        // Keeps the length word and the first 7692 bytes. Zone 3 tracks, the longest, use exactly
        // 7692, so only filler is cut off.
        bytes += blank.substr(tables + old_record * i, new_record);
    }
    return bytes;
}

TEST_F(g64_image, ImageWithSmallerTrackRecordsReadsAndWritesInsideThem)
{
    const std::string small = with_7692_byte_records(blank);
    // The same checks run for both write paths, since each has to respect the record size of the
    // file and not the larger maximum.
    for (bool through_store : {false, true}) {
        SCOPED_TRACE(through_store ? "through a track store" : "through the file");
        // Written anew for each pass, because the pass before changed two tracks.
        dir.write("disk.g64", small);
        store_ptr store(gcr_track_store_alloc());
        {
            open_image image(name);
            if (through_store)
                image.handle.gcr = store.get();
            ASSERT_EQ(image.open(), 0);
            EXPECT_EQ(image.handle.tracks, 42);
            uint8_t buffer[256];
            // The first and last tracks, and the pair on either side of the change from zone 3 to
            // zone 2.
            for (int t : {1, 17, 18, 42})
                for (int s = 0; s < disk_image_sectors_on_track(DISK_IMAGE_TYPE_D64, t); s++)
                    ASSERT_EQ(disk_image_get_sector(&image.handle, buffer, t, s), 0) << t << "/" << s;
            // The last sector of track 1 ends 132 bytes before its record does.
            ASSERT_EQ(disk_image_put_sector(&image.handle, pattern(0x21).data(), 1, 20), 0);
            // Track 17 also fills its record to the last byte, so a write using the 7928-byte
            // maximum would run over the start of track 18.
            ASSERT_EQ(disk_image_put_sector(&image.handle, pattern(0x17).data(), 17, 0), 0);
        }
        std::string after = dir.read("disk.g64");
        ASSERT_EQ(after.size(), small.size());
        // Only the data of the two written tracks changed.
        for (size_t i = 0; i < small.size(); i++) {
            // Maps a file offset to its record: byte 684 is track 1, position 0, and byte 8378 is
            // track 2, position 0. Below 684 the unsigned subtraction wraps, but track is then 0
            // and in_record is not consulted.
            size_t track = i < 684 ? 0 : (i - 684) / 7694 + 1, in_record = (i - 684) % 7694;
            // Positions 0 and 1 are still compared, so the length words of the written tracks must
            // not change either.
            if ((track == 1 || track == 17) && in_record >= 2)
                continue;
            ASSERT_EQ(after[i], small[i]) << "byte " << i << " (track " << track << ")";
        }
        open_image again(name);
        ASSERT_EQ(again.open(), 0);
        uint8_t buffer[256];
        ASSERT_EQ(disk_image_get_sector(&again.handle, buffer, 1, 20), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(0x21));
        ASSERT_EQ(disk_image_get_sector(&again.handle, buffer, 17, 0), 0);
        EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 256), pattern(0x17));
        // Track 2 follows the rewritten track 1, so an overrun would damage it first.
        ASSERT_EQ(disk_image_get_sector(&again.handle, buffer, 2, 0), 0);
        EXPECT_EQ(buffer[0] | buffer[255], 0);
    }
}

TEST_F(g64_image, TrackLongerThanTheHeadersLimitIsRefused)
{
    // Track 1 says 7693 bytes in an image whose records hold 7692.
    std::string bytes = with_7692_byte_records(blank);
    // One byte too long: byte 7693 of the track would be the first byte of track 2's length word.
    // The limit therefore has to come from the header, as 7693 is still below the maximum of 7928.
    bytes[684] = static_cast<char>(7693 & 0xff);
    bytes[685] = static_cast<char>(7693 >> 8);
    dir.write("disk.g64", bytes);
    store_ptr store(gcr_track_store_alloc());
    open_image loaded(name);
    loaded.handle.gcr = store.get();
    std::vector<std::string> lines = logged([&] { EXPECT_EQ(loaded.open(), -1); });
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Track field length 7693 is not supported."));

    open_image plain(name);
    ASSERT_EQ(plain.open(), 0);
    uint8_t buffer[256];
    lines = logged([&] {
        EXPECT_EQ(disk_image_get_sector(&plain.handle, buffer, 1, 0), -1);
        EXPECT_EQ(disk_image_get_sector(&plain.handle, buffer, 2, 0), 0);
        // Nor is a track of 7693 bytes written into a 7692-byte record.
        std::vector<uint8_t> track(GCR_MAX_TRACK_SIZE, 0x55);
        // The length is checked on writing too, even though the buffer is large enough to supply
        // 7693 bytes.
        EXPECT_EQ(disk_image_put_gcr_track(&plain.handle, 2, 7693, nullptr, track.data()), -1);
    });
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Track field length 7693 is not supported."));
    plain.close();
    // Compared with the patched bytes, not with the blank, to show that the refused write left the
    // file as it was.
    EXPECT_EQ(dir.read("disk.g64"), bytes);
}

TEST_F(g64_image, ReadOnlyG64RefusesTrackWrites)
{
    open_image image(name);
    // Set before open so that the file is opened under this restriction.
    image.handle.read_only = 1;
    ASSERT_EQ(image.open(), 0);
    std::vector<uint8_t> track(GCR_MAX_TRACK_SIZE, 0x55);
    std::vector<std::string> lines = logged([&] {
        // Raw track writes and sector writes are separate entry points, and both have to be
        // refused. The byte comparison after closing confirms that neither changed the file before
        // failing.
        EXPECT_EQ(disk_image_put_gcr_track(&image.handle, 1, 7692, nullptr, track.data()), -1);
        EXPECT_EQ(disk_image_put_sector(&image.handle, pattern(1).data(), 1, 0), -1);
    });
    EXPECT_TRUE(contains(lines, "Filesystem Image GCR: Error - Attempt to write to read-only disk image."));
    image.close();
    EXPECT_EQ(dir.read("disk.g64"), blank);
}

} // namespace
