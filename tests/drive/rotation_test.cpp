// The disk turning under the head of unit 8, on a track ring of the test's
// own: bit counting by speed zone and its carries, bytes latched and
// written, byte-ready, SYNC marks around the head (with the ring's wrap),
// the blank reads after an attach and the snapshot staging of the state.

#include "drive/rotation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives the rotation code by hand: a test moves unit 8's drive clock, lets the disk catch up,
// then reads head offset, latched byte and byte-ready. The fixture owns the ring that the drive
// points at, and the unit's rotation record keeps the bits not yet making a byte. Zone and tables
// have to be set before time passes, because the elapsed cycles are turned into bits through the
// table selected at that moment. The start clock is not zero, since an attach clock of zero stands
// for no disk change in progress.
constexpr uint32_t T0 = 100000;

struct disk_rotation_unit : ::testing::Test {
    drive_unit *drive = &drive_units[0];
    // 0x55 never has two one bits in a row, so the default ring holds no SYNC mark that could hold
    // back byte-ready.
    std::vector<uint8_t> ring = std::vector<uint8_t>(7692, 0x55);

    // Some tests call this again halfway to start over from T0. The clock is set before
    // rotation_init, which takes it as the reference clock, and the ring keeps its bytes because
    // it is resized to its present size.
    void SetUp() override
    {
        drive->unit_index = 0;
        drive_clocks[0] = T0;
        drive->clock_ptr = &drive_clocks[0];
        use_ring(ring.size());
        drive->gcr_head_offset = 0;
        drive->head_mode = 1;
        drive->mechanism_bits = DRIVE_MECH_TURNING;
        drive->gcr_dirty = 0;
        drive->byte_ready_level = drive->byte_ready_edge = 0;
        drive->attach_clk = drive->attach_detach_clk = drive->detach_clk = 0;
        drive->gcr_write_byte = 0x5a;
        rotation_build_speed_tables(0, 0);
        rotation_init(0);
    }
    // Resizing may move the vector's storage, so pointer and length are handed to the drive
    // together each time.
    void use_ring(size_t size)
    {
        ring.resize(size);
        drive->gcr_track_data = ring.data();
        drive->gcr_track_size = static_cast<unsigned>(size);
    }
    void run(uint32_t cycles)
    {
        drive_clocks[0] += cycles;
        rotation_rotate_disk(drive);
    }
    disk_rotation &rot() { return drive_rotations[0]; }
};

// Zone 3 passes 4/13 bit per cycle, so 26 cycles should be exactly 8 bits. The table entry is cut
// down to 7 + 65535/65536, which leaves the byte incomplete until cycle 27.
TEST_F(disk_rotation_unit, zone_three_needs_twenty_seven_cycles_for_a_byte)
{
    rotation_set_zone(3, 0);
    EXPECT_EQ(rot().zone_table[26].whole, 7u);
    EXPECT_EQ(rot().zone_table[26].frac, 65535u);
    run(26);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
    EXPECT_EQ(rot().bits_into_byte, 7u);
    EXPECT_EQ(rot().ref_clk, T0) << "less than a byte commits nothing";
    EXPECT_EQ(drive->byte_ready_edge, 0);
    run(1);
    EXPECT_EQ(drive->gcr_head_offset, 1u);
    EXPECT_EQ(rot().ref_clk, T0 + 27);
    EXPECT_EQ(drive->byte_ready_edge, 1);
}

// Zone 0 passes a bit every 4 cycles. Small steps must not lose their quarter bits: fifteen runs
// of 2 cycles give 7.5 bits, and the byte is complete at cycle 32, just as after a single run of
// 31 and one more cycle.
TEST_F(disk_rotation_unit, frequent_and_rare_updates_complete_a_byte_on_the_same_cycle)
{
    rotation_set_zone(0, 0);
    for (int cycle = 2; cycle <= 30; cycle += 2) {
        run(2);
        ASSERT_EQ(drive->gcr_head_offset, 0u) << cycle;
    }
    run(1);
    EXPECT_EQ(drive->gcr_head_offset, 0u) << "31 cycles are 7.75 bits";
    run(1);
    EXPECT_EQ(drive->gcr_head_offset, 1u);

    SetUp();
    rotation_set_zone(0, 0);
    run(31);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
    drive_clocks[0] = T0 + 32;
    rotation_rotate_disk(drive);
    EXPECT_EQ(drive->gcr_head_offset, 1u);
}

TEST_F(disk_rotation_unit, long_intervals_count_in_chunks_with_the_fraction_carried)
{
    rotation_set_zone(0, 0);
    run(10000); // 2500 bits: 312 bytes and 4 bits
    EXPECT_EQ(drive->gcr_head_offset, 312u);
    EXPECT_EQ(rot().bits_into_byte, 4u);
    EXPECT_EQ(rot().frac_accum, 0u);

    SetUp();
    rotation_set_zone(3, 0);
    // 100000 * 4/13 is 30769.23, so the head ends at byte 3846 with 1 bit over. Fractions cut off
    // in the tables may add up to less than 0.23 bit before this count would come out one short.
    run(100000); // 30769.2 bits
    EXPECT_EQ(drive->gcr_head_offset, 30769u / 8 % 7692);
    EXPECT_EQ(rot().bits_into_byte, 30769u % 8);
}

TEST_F(disk_rotation_unit, head_latches_the_byte_and_wraps_at_the_ring_end)
{
    use_ring(100);
    // Each byte holds its own offset, so the latched value tells which byte the head read.
    for (int i = 0; i < 100; i++)
        ring[i] = static_cast<uint8_t>(i);
    rotation_set_zone(0, 0);
    run(32 * 99);
    EXPECT_EQ(drive->gcr_head_offset, 99u);
    EXPECT_EQ(drive->gcr_read_byte, 99);
    // Three bytes on from 99 is 102, which wraps to offset 2 on a ring of 100.
    run(32 * 3);
    EXPECT_EQ(drive->gcr_head_offset, 2u);
    EXPECT_EQ(drive->gcr_read_byte, 2);
    EXPECT_EQ(drive->gcr_dirty, 0);
}

TEST_F(disk_rotation_unit, all_sync_track_never_raises_byte_ready)
{
    std::fill(ring.begin(), ring.end(), 0xff);
    for (int i = 0; i < 200; i++) {
        // 37 cycles are 9.25 bits in zone 0, so the checks fall at shifting bit positions and not
        // just on byte boundaries.
        run(37);
        ASSERT_EQ(rotation_sync_found(drive), 0);
    }
    EXPECT_GT(drive->gcr_head_offset, 0u);
    EXPECT_EQ(drive->byte_ready_edge, 0);
    EXPECT_EQ(drive->byte_ready_level, 0);
}

// One head position: the three bytes around the offset, how many bits have passed, and the result,
// where 0 means a mark and 0x80 means none.
struct sync_case {
    const char *name;
    unsigned offset;
    uint8_t prev, cur, next;
    uint32_t passed_bits;
    uint8_t expected;
};

// The first two cases count 8 + 2 = 10 and 7 + 2 = 9 ones across the ring's start. At offset 99
// the next byte is byte 0, and 0xff needs two passed bits of 0xc0 to reach ten. 0x3f gives six
// ones, so four bits of 0xf0 must have passed.
TEST_F(disk_rotation_unit, sync_is_ten_one_bits_around_the_head_across_the_ring_ends)
{
    const sync_case cases[] = {
        {"last byte before offset 0 counts", 0, 0xff, 0xc0, 0x00, 0, 0},
        {"nine bits are no mark", 0, 0x7f, 0xc0, 0x00, 0, 0x80},
        {"passed bits of byte 0 after the last", 99, 0x00, 0xff, 0xc0, 2, 0},
        {"bits not yet under the head do not count", 99, 0x00, 0xff, 0xc0, 1, 0x80},
        {"low bits of the head byte and the next", 50, 0x00, 0x3f, 0xf0, 4, 0},
        {"a zero bit breaks the run", 50, 0x00, 0x3f, 0xf0, 3, 0x80},
    };
    use_ring(100);
    for (const sync_case &c : cases) {
        std::fill(ring.begin(), ring.end(), 0x00);
        // Adding 99 modulo 100 steps back one byte without going below zero: offset 0 gives 99.
        ring[(c.offset + 99) % 100] = c.prev;
        ring[c.offset] = c.cur;
        ring[(c.offset + 1) % 100] = c.next;
        drive->gcr_head_offset = c.offset;
        rot().bits_into_byte = c.passed_bits;
        EXPECT_EQ(rotation_sync_found(drive), c.expected) << c.name;
    }
    // No mark is seen in write mode or while a disk slides in.
    std::fill(ring.begin(), ring.end(), 0xff);
    // With the ring all ones a mark is found here, so the two 0x80 results below can come only
    // from the attach clock and the last head mode.
    EXPECT_EQ(rotation_sync_found(drive), 0);
    drive->attach_clk = T0;
    EXPECT_EQ(rotation_sync_found(drive), 0x80);
    drive->attach_clk = 0;
    rot().last_head_mode = 0;
    EXPECT_EQ(rotation_sync_found(drive), 0x80);
}

TEST_F(disk_rotation_unit, write_mode_lays_down_bytes_with_byte_ready_and_marks_dirty)
{
    std::fill(ring.begin(), ring.end(), 0xff);
    drive->head_mode = 0;
    rotation_head_mode_changed(0);
    rotation_set_zone(0, 0);
    // The byte in progress is finished in read mode; the 8 bits it takes
    // leave nothing to write, but the track is dirty all the same.
    run(32);
    EXPECT_EQ(rot().finish_byte, 0);
    EXPECT_EQ(rot().last_head_mode, 0);
    EXPECT_EQ(drive->gcr_head_offset, 1u);
    EXPECT_EQ(drive->gcr_dirty, 1);
    EXPECT_EQ(ring[1], 0xff);
    EXPECT_EQ(drive->byte_ready_edge, 1) << "no SYNC is seen while writing";

    for (unsigned i = 1; i <= 3; i++) {
        // Cleared by hand, so that each byte written has to raise the edge anew.
        drive->byte_ready_edge = 0;
        run(32);
        EXPECT_EQ(drive->byte_ready_edge, 1);
        EXPECT_EQ(drive->gcr_head_offset, 1 + i);
    }
    EXPECT_EQ(ring[1], 0x5a);
    EXPECT_EQ(ring[3], 0x5a);
    // The head has just arrived at offset 4, so bytes 1 to 3 are written and this one is still
    // untouched.
    EXPECT_EQ(ring[4], 0xff);
}

TEST_F(disk_rotation_unit, reads_are_blank_while_a_new_disk_slides_in)
{
    // Three distinct values tell the outcomes apart: 0 is a blank read, 0x77 an untouched latch,
    // 0x12 the ring's byte.
    ring[0] = 0x12;
    drive->gcr_read_byte = 0x77;
    drive->attach_clk = T0;
    drive_clocks[0] = T0 + 1799999;
    rotation_read_catch_up(drive);
    EXPECT_EQ(drive->gcr_read_byte, 0);
    EXPECT_EQ(drive->attach_clk, T0);
    drive_clocks[0] = T0 + 1800000;
    drive->gcr_read_byte = 0x77;
    rotation_read_catch_up(drive);
    EXPECT_EQ(drive->attach_clk, 0u);
    EXPECT_EQ(drive->gcr_read_byte, 0x77) << "the window's end reads nothing new";

    // The second window, after a disk swap, is shorter: it still blanks at 1199999 cycles and is
    // over at 1200000.
    drive->attach_detach_clk = drive_clocks[0];
    drive_clocks[0] += 1199999;
    rotation_read_catch_up(drive);
    EXPECT_EQ(drive->gcr_read_byte, 0);
    drive_clocks[0] += 1;
    rotation_read_catch_up(drive);
    EXPECT_EQ(drive->attach_detach_clk, 0u);
    rotation_read_catch_up(drive);
    EXPECT_NE(drive->gcr_head_offset, 0u) << "then the disk turns again";
}

// A length of zero leaves no offset to wrap to and the data pointer is null, so the head must stay
// at 0 both in read mode and in write mode.
TEST_F(disk_rotation_unit, track_without_length_turns_without_touching_memory)
{
    drive->gcr_track_data = nullptr;
    drive->gcr_track_size = 0;
    run(5000);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
    EXPECT_EQ(rotation_sync_found(drive), 0x80);
    drive->head_mode = 0;
    rotation_head_mode_changed(0);
    run(5000);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
}

// Offsets are distances into a unit's speed tables, 4096 entries per zone, so zone 2 is saved as
// 8192. The test never sets bits_into_byte; its 5 has to follow from bit_accum.
TEST_F(disk_rotation_unit, state_round_trips_and_a_bad_zone_offset_is_refused)
{
    rotation_build_speed_tables(0, 1);
    rotation_init(1);
    rotation_set_zone(2, 0);
    rotation_set_zone(1, 1);
    rot().bit_accum = 5;
    rot().frac_accum = 0x1234;
    rot().finish_byte = 1;
    rot().ref_clk = 4242;
    uint32_t offsets[DRIVE_UNITS];
    rotation_save_state(offsets);
    EXPECT_EQ(offsets[0], 8192u);
    EXPECT_EQ(offsets[1], 4096u);
    EXPECT_EQ(drive->rotation_saved[0], 5u);
    EXPECT_EQ(drive->rotation_saved[1], 0x1234u);
    EXPECT_EQ(drive->rotation_saved[4], 4242u);

    rotation_init(0);
    rotation_init(1);
    EXPECT_EQ(rotation_restore_state(offsets), 0);
    EXPECT_EQ(rot().zone_table, rot().speed_tables + 8192);
    EXPECT_EQ(rot().bit_accum, 5u);
    EXPECT_EQ(rot().bits_into_byte, 5u);
    EXPECT_EQ(rot().frac_accum, 0x1234u);
    EXPECT_EQ(rot().finish_byte, 1);
    EXPECT_EQ(rot().ref_clk, 4242u);
    EXPECT_EQ(drive_rotations[1].zone_table, drive_rotations[1].speed_tables + 4096);

    rotation_init(0);
    // 5 is not the start of a table, 16384 lies one table past zone 3, and 0xfffff000 is a
    // multiple of 4096 far out of range. Unit 9's valid 12288 is still restored although the call
    // returns -1.
    for (uint32_t bad : {5u, 16384u, 0xfffff000u}) {
        const uint32_t mixed[DRIVE_UNITS] = {bad, 12288};
        EXPECT_EQ(rotation_restore_state(mixed), -1) << bad;
        EXPECT_EQ(rot().zone_table, rot().speed_tables) << "unit 8 keeps its state";
        EXPECT_EQ(rot().ref_clk, T0);
        EXPECT_EQ(drive_rotations[1].zone_table, drive_rotations[1].speed_tables + 12288);
    }
}

// At 2 MHz a zone 0 bit takes 8 cycles, so 63 cycles are 7.875 bits and the 64th completes the
// byte.
TEST_F(disk_rotation_unit, two_mhz_tables_count_half_the_bits)
{
    rotation_build_speed_tables(1, 0);
    rotation_set_zone(0, 0);
    run(63);
    EXPECT_EQ(drive->gcr_head_offset, 0u);
    run(1);
    EXPECT_EQ(drive->gcr_head_offset, 1u);
}

} // namespace
