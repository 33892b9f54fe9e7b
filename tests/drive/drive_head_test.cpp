// The head of unit 8 over the half-tracks of a GCR store of the test's own:
// the end stops of each drive type, the angle kept across tracks of other
// lengths, the 1571's sides and the gap between them, and the write-protect
// light barrier through a disk change.

#include "drive/drive.h"

#include <gtest/gtest.h>

#include "media/gcr.h"

namespace {

// Puts the global record of unit 8 on a private GCR store, moves its head through the drive calls,
// and checks the half-track, the track pointer and the scaled offset left in that record.
// Half-track h belongs to track h / 2 and so to store index h / 2 - 1. The write-protect test
// moves no head; it sets clock stamps by hand and samples the sense line at chosen clocks. The
// record outlives each test, so the fixture resets the fields used here and places the head last,
// once type and track lengths are known.
struct drive_head : ::testing::Test {
    drive_unit *drive = &drive_units[0];

    void SetUp() override
    {
        drive->unit_index = 0;
        drive->clock_ptr = &drive_clocks[0];
        drive->gcr = gcr_track_store_alloc();
        for (int t = 0; t < GCR_NUM_TRACKS; t++)
            drive->gcr->track_size[t] = GCR_DEFAULT_TRACK_SIZE;
        // Index 16 is track 17 and index 17 is track 18. Their lengths must differ from each other
        // and from the default, or the angle test would have nothing to scale.
        drive->gcr->track_size[16] = 7692;
        drive->gcr->track_size[17] = 7142;
        drive->type = DRIVE_TYPE_1541;
        drive->image = nullptr;
        drive->gcr_dirty = 0;
        drive->gcr_track_size = 0;
        drive->gcr_head_offset = 0;
        drive->mechanism_bits = 0;
        drive->side = 0;
        drive_set_half_track(36, drive);
    }
    void TearDown() override
    {
        gcr_track_store_free(drive->gcr);
        drive->gcr = nullptr;
    }
};

struct clamp_case {
    int type, requested, expected;
};

TEST_F(drive_head, every_type_stops_at_its_end_stops_and_inside_the_store)
{
    const clamp_case cases[] = {
        {DRIVE_TYPE_1541, 200, 84},   {DRIVE_TYPE_1541II, 85, 84}, {DRIVE_TYPE_1551, 90, 84},
        {DRIVE_TYPE_2031, 100, 84},   {DRIVE_TYPE_1541, 0, 2},     {DRIVE_TYPE_1541, -7, 2},
        {DRIVE_TYPE_1571, 150, 140},  {DRIVE_TYPE_1571, 140, 140}, {DRIVE_TYPE_4040, 510, 140},
        {DRIVE_TYPE_8250, 1, 2},      {DRIVE_TYPE_1571, 84, 84},
    };
    for (const clamp_case &c : cases) {
        drive->type = c.type;
        drive_set_half_track(c.requested, drive);
        EXPECT_EQ(drive->half_track, c.expected) << c.type << " " << c.requested;
        // The division drops the odd half-track: 84 gives index 41, 140 gives 69, and the lower
        // stop 2 gives 0, the start of the store.
        EXPECT_EQ(drive->gcr_track_data,
                  drive->gcr->data + (c.expected / 2 - 1) * GCR_MAX_TRACK_SIZE);
    }
}

TEST_F(drive_head, head_keeps_its_angle_on_a_track_of_another_length)
{
    EXPECT_EQ(drive->gcr_track_size, 7142u);
    // Half of 7142, so the same angle on track 17 is half of 7692, which is 3846. The later move
    // to track 35 gives 6250 * 3846 / 7692 = 3125.
    drive->gcr_head_offset = 3571;
    drive_set_half_track(34, drive);
    EXPECT_EQ(drive->gcr_track_size, 7692u);
    EXPECT_EQ(drive->gcr_head_offset, 3846u);
    EXPECT_EQ(drive->gcr_track_data, drive->gcr->data + 16 * GCR_MAX_TRACK_SIZE);
    drive_set_half_track(35, drive); // a half-track: still track 17
    EXPECT_EQ(drive->gcr_head_offset, 3846u);
    drive_set_half_track(70, drive);
    EXPECT_EQ(drive->gcr_track_size, 6250u);
    EXPECT_EQ(drive->gcr_head_offset, 6250u * 3846u / 7692u);

    // A store without a length for the track leaves the head at its start.
    drive->gcr->track_size[34] = 0;
    drive_set_half_track(70, drive);
    EXPECT_EQ(drive->gcr_track_size, 0u);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
    drive->gcr->track_size[34] = 99999;
    // The head stays on half-track 70, yet the call must read the store's length again. A length
    // as large as 99999 has to count as no length at all.
    drive_set_half_track(70, drive);
    EXPECT_EQ(drive->gcr_track_size, 0u);
}

TEST_F(drive_head, stepping_stops_at_the_end_and_skips_nothing_on_a_1571)
{
    drive_set_half_track(84, drive);
    drive_move_head(2, 0);
    EXPECT_EQ(drive->half_track, 84);
    drive_move_head(-1, 0);
    EXPECT_EQ(drive->half_track, 83);

    drive->type = DRIVE_TYPE_1571;
    drive_set_half_track(70, drive);
    drive_move_head(1, 0);
    EXPECT_EQ(drive->half_track, 70) << "half-track 71 lies between the sides";
    // Half-track 72 is the lowest of side one (2 + 70), so a single step down is refused here just
    // as a step up is at 70.
    drive_set_half_track(72, drive);
    drive_move_head(-1, 0);
    EXPECT_EQ(drive->half_track, 72);
    drive_move_head(2, 0);
    EXPECT_EQ(drive->half_track, 74);
}

TEST_F(drive_head, side_one_of_a_1571_lies_seventy_half_tracks_up)
{
    drive->type = DRIVE_TYPE_1571;
    drive_set_half_track(36, drive);
    drive_set_side(1, 0);
    EXPECT_EQ(drive->side, 1);
    EXPECT_EQ(drive->half_track, 106);
    EXPECT_EQ(drive->gcr_track_data, drive->gcr->data + 52 * GCR_MAX_TRACK_SIZE);
    // Choosing the side already in use must not add the 70 half-tracks a second time.
    drive_set_side(1, 0);
    EXPECT_EQ(drive->half_track, 106);
    drive_set_side(0, 0);
    EXPECT_EQ(drive->half_track, 36);
}

struct sense_step {
    uint32_t clock;
    uint8_t expected;
};

TEST_F(drive_head, write_protect_light_follows_a_disk_change)
{
    constexpr uint32_t T = 1000;
    drive->detach_clk = drive->attach_detach_clk = drive->attach_clk = 0;
    drive->gcr_image_loaded = 0;
    drive->attach_sense_pending = 0;
    drive_clocks[0] = T;
    EXPECT_EQ(drive_write_protect_sense(drive), 0) << "no disk blocks the light";

    // A writable disk attached at T with no earlier detach.
    drive->gcr_image_loaded = 1;
    drive->read_only = 0;
    drive->attach_clk = T;
    drive->attach_sense_pending = 1;
    // The settled level of a writable disk is 0x10, which is also the level during the wait. The
    // single sample of 0 at exactly T + 1800000 is therefore the one visible sign of the change.
    const sense_step attach[] = {{T, 0x10}, {T + 1799999, 0x10}, {T + 1800000, 0}, {T + 1800001, 0x10},
                                 {T + 5000000, 0x10}};
    for (const sense_step &s : attach) {
        drive_clocks[0] = s.clock;
        EXPECT_EQ(drive_write_protect_sense(drive), s.expected) << s.clock - T;
    }

    // A swap to a read-only disk: detach at D, attach at A.
    const uint32_t D = T + 10000000, A = D + 100000;
    // The first limit, 600000, counts from the detach even though the new disk is in by then: D +
    // 600000 is A + 500000. The limits 1200000 and 1800000 count from the attach.
    drive->detach_clk = D;
    drive->attach_detach_clk = A;
    drive->attach_clk = A;
    drive->attach_sense_pending = 1;
    drive->read_only = 1;
    const sense_step swap[] = {{D + 599999, 0x10}, {D + 600000, 0},   {A + 1199999, 0},
                               {A + 1200000, 0x10}, {A + 1799999, 0x10}, {A + 1800000, 0x10},
                               {A + 1800001, 0},   {A + 9000000, 0}};
    // Keep the samples in rising clock order: the sense call also changes the record, and clears
    // the three stamps by the end of the swap.
    for (const sense_step &s : swap) {
        drive_clocks[0] = s.clock;
        EXPECT_EQ(drive_write_protect_sense(drive), s.expected) << s.clock - D;
    }
    EXPECT_EQ(drive->detach_clk | drive->attach_detach_clk | drive->attach_clk, 0u);
}

} // namespace
