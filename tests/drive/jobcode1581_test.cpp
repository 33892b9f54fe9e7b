// The 1581's job queue run on a D81: each job code's work and result in
// its slot, the slots' buffers, the track buffer of half a track at $0C00
// and when it is read again, a read-only disk, sectors the disk does not
// have, and no image at all.

#include "drive/jobcode1581.h"

#include <gtest/gtest.h>

#include <string>

#include "drive/wd1770.h"
#include "drive_chip_fixture.h"

using namespace drive_chip_test;

namespace {

// Clock value the unit is prepared with. It is nonzero, so an activity stamp taken from the clock
// can be told from the 0 that stands for no activity.
constexpr uint32_t T0 = 20000;

// Fixture for the job queue as drive code sees it: post() puts a request into drive RAM, run()
// lets the queue handler work through the slots, and result() reads the code byte again, which by
// then holds the outcome.
struct drive_1581_jobs : ::testing::Test {
    drivecpu_state *cpu = nullptr;
    wd1770_state *wd = nullptr;

    void SetUp() override
    {
        cpu = prepare_unit(0, DRIVE_TYPE_1581, T0);
        // Whatever the two inits log is captured and dropped, so it does not end up in the test
        // output.
        testing::internal::CaptureStderr();
        wd1770_init(cpu);
        jobcode1581_init();
        testing::internal::GetCapturedStderr();
        wd1770_reset(cpu);
        wd = wd1770_of(cpu);
    }
    void TearDown() override
    {
        // The image belongs to an image_file local to the test body, which is destroyed before
        // TearDown runs. The pointer would dangle while the unit is released.
        wd->image = nullptr;
        release_unit(cpu);
    }
    void post(int slot, uint8_t code, int track, int sector)
    {
        cpu->ram[JOB1581_CODES + slot] = code;
        // Track and sector take two bytes a slot: slot 4 has its track at offset 8 and its sector
        // at offset 9.
        cpu->ram[JOB1581_TRACK_SECTOR + 2 * slot] = static_cast<uint8_t>(track);
        cpu->ram[JOB1581_TRACK_SECTOR + 2 * slot + 1] = static_cast<uint8_t>(sector);
    }
    // A job's result replaces its code in the same byte, so this is the posted code until the job
    // has run.
    uint8_t result(int slot) const { return cpu->ram[JOB1581_CODES + slot]; }
    // The length is passed explicitly because a block may hold zero bytes, which would end a C
    // string early.
    std::string ram(int address, int length = 256) const
    {
        return std::string(reinterpret_cast<const char *>(cpu->ram) + address,
                           static_cast<size_t>(length));
    }
    // The buffers lie one page apart from $0300. Slot 8 has $0B00 to $0BFF, just below the track
    // buffer at $0C00.
    std::string slot_buffer(int slot) const { return ram(0x300 + 256 * slot); }
    void fill_slot_buffer(int slot, char byte)
    {
        memset(cpu->ram + 0x300 + 256 * slot, byte, 256);
    }
    std::vector<std::string> run() { return logged([&] { iec_family_run_1581_jobs(cpu); }); }
};

} // namespace

TEST_F(drive_1581_jobs, ReadJobsFillTheirSlotsBuffersAndMoveTheHead)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk);
    wd->image = &d81.handle;
    post(0, 0x80, 40, 0);
    post(4, 0x80, 1, 39);
    post(8, 0x80, 80, 17);
    post(5, 0x00, 3, 3); // idle: left alone
    // Moved off T0 so that the activity stamp checked below can only match if it was taken when
    // the jobs ran.
    drive_clocks[0] = T0 + 77;
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(result(0), 0);
    EXPECT_EQ(result(4), 0);
    EXPECT_EQ(result(8), 0);
    EXPECT_EQ(result(5), 0x00);
    EXPECT_EQ(slot_buffer(0), d81_block(disk, 40, 0));
    EXPECT_EQ(slot_buffer(4), d81_block(disk, 1, 39));
    EXPECT_EQ(slot_buffer(8), d81_block(disk, 80, 17));
    EXPECT_EQ(slot_buffer(5), std::string(256, '\0'));
    // The head position counts half tracks, twice the track number: track 80 of slot 8 gives 160.
    EXPECT_EQ(drive_units[0].half_track, 160); // the last job's track
    EXPECT_EQ(wd->activity_clk, T0 + 77);
}

TEST_F(drive_1581_jobs, AReadThatFailsReportsItAndLeavesTheBufferAlone)
{
    image_file d81("disk.d81", d81_blocks());
    wd->image = &d81.handle;
    struct failing_read { int track, sector; };
    // The values lie just outside the disk, which has tracks 1 to 80 and sectors 0 to 39, and at
    // the largest a byte can hold.
    const failing_read cases[] = {{0, 0}, {81, 0}, {40, 40}, {255, 255}};
    for (const failing_read &c : cases) {
        fill_slot_buffer(2, '\x55');
        // Half track 36 is track 18, which no case asks for, so any head movement would show.
        drive_units[0].half_track = 36;
        post(2, 0x80, c.track, c.sector);
        run();
        EXPECT_EQ(result(2), JOB1581_NOT_FOUND) << c.track << "," << c.sector;
        EXPECT_EQ(slot_buffer(2), std::string(256, '\x55')) << c.track << "," << c.sector;
        // Track 40 exists and only its sector is wrong, so the head position is checked just for
        // the tracks the disk lacks.
        if (c.track > 80 || c.track == 0) {
            EXPECT_EQ(drive_units[0].half_track, 36) << c.track;
        }
    }
}

TEST_F(drive_1581_jobs, WithoutAD81EveryPendingJobFindsNothing)
{
    disk_image_handle d64{};
    // The handle has a type and nothing else, so the jobs have to be turned down by the type
    // alone.
    d64.type = DISK_IMAGE_TYPE_D64;
    // The cast is needed because a braced list in a range for must have one element type, and a
    // bare nullptr has another.
    for (disk_image_handle *image : {static_cast<disk_image_handle *>(nullptr), &d64}) {
        wd->image = image;
        fill_slot_buffer(0, '\x11');
        post(0, 0x80, 1, 0);
        post(1, 0xb6, 1, 0);
        // $7f has bit 7 clear, so it is no pending job and must come back unchanged, unlike the
        // two codes above it.
        post(2, 0x7f, 1, 0);
        run();
        EXPECT_EQ(result(0), JOB1581_NOT_FOUND);
        EXPECT_EQ(result(1), JOB1581_NOT_FOUND);
        EXPECT_EQ(result(2), 0x7f);
        EXPECT_EQ(slot_buffer(0), std::string(256, '\x11'));
    }
}

TEST_F(drive_1581_jobs, WriteJobsPutTheSlotsBufferOnTheDisk)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk);
    wd->image = &d81.handle;
    fill_slot_buffer(3, '\xa5');
    post(3, 0x90, 40, 3);
    EXPECT_TRUE(run().empty());
    EXPECT_EQ(result(3), 0);
    // Track 40 sector 3 follows 39 tracks of 40 sectors plus 3 more, so it is block 1563.
    // Comparing the whole image also catches a write that strays into another block.
    disk.replace((39 * 40 + 3) * 256, 256, std::string(256, '\xa5'));
    EXPECT_EQ(d81.bytes(), disk);
    // Read back through a read job of another slot.
    post(6, 0x80, 40, 3);
    // Slot 3 now holds its result 0, which has bit 7 clear, so this run carries out just the new
    // job in slot 6.
    run();
    EXPECT_EQ(slot_buffer(6), std::string(256, '\xa5'));
}

TEST_F(drive_1581_jobs, AWriteThatFailsIsLoggedAndReported)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk);
    wd->image = &d81.handle;
    post(0, 0x90, 81, 0);
    std::vector<std::string> lines = run();
    EXPECT_EQ(result(0), JOB1581_NOT_FOUND);
    EXPECT_TRUE(contains(lines, "JOBCODE1581: Error - Could not update T:81 S:0 on disk image."))
        << testing::PrintToString(lines);
    EXPECT_EQ(d81.bytes(), disk);
}

TEST_F(drive_1581_jobs, AReadOnlyDiskIsReportedWriteProtected)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk, true);
    wd->image = &d81.handle;
    // Job $b6 answers whether the disk can be written: it gives the write-protect result here and
    // 0 for the writable image below.
    post(0, 0xb6, 1, 0);
    post(1, 0x90, 40, 0);
    post(2, 0x80, 40, 0);
    run();
    EXPECT_EQ(result(0), JOB1581_WRITE_PROTECTED);
    EXPECT_EQ(result(1), JOB1581_WRITE_PROTECTED);
    EXPECT_EQ(result(2), 0);
    EXPECT_EQ(d81.bytes(), disk);
    image_file writable("writable.d81", disk);
    wd->image = &writable.handle;
    post(0, 0xb6, 1, 0);
    run();
    EXPECT_EQ(result(0), 0);
}

// The jobs that only move the head or switch the motor: their result and
// whether they count as activity for the LED.
TEST_F(drive_1581_jobs, HeadAndMotorJobsSucceedAndMarkActivity)
{
    image_file d81("disk.d81", d81_blocks());
    wd->image = &d81.handle;
    struct motor_case { uint8_t code; bool activity; };
    const motor_case cases[] = {
        {0xa2, true}, {0xb0, true}, {0xc0, true}, {0x92, false}, {0x84, false}, {0xfe, false},
    };
    for (const motor_case &c : cases) {
        wd->activity_clk = 0;
        // Starts away from the target, so that 24, the half track of track 12, proves the job
        // moved the head.
        drive_units[0].half_track = 36;
        post(7, c.code, 12, 0);
        run();
        EXPECT_EQ(result(7), 0) << int(c.code);
        EXPECT_EQ(wd->activity_clk != 0, c.activity) << int(c.code);
        EXPECT_EQ(drive_units[0].half_track, 24) << int(c.code);
    }
    // Job $82 is the opposite case: it must clear a stamp that is already set, so this one starts
    // nonzero.
    wd->activity_clk = T0;
    post(7, 0x82, 12, 0);
    run();
    EXPECT_EQ(result(7), 0);
    EXPECT_EQ(wd->activity_clk, 0u);
}

TEST_F(drive_1581_jobs, TheTrackBufferHoldsHalfATrackFromTheSectorAsked)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk);
    wd->image = &d81.handle;
    auto buffered = [&](int k) { return ram(0x0c00 + 256 * k); };

    // The fill starts at the sector asked for and wraps within its half: places 0 to 16 get
    // sectors 3 to 19, places 17 to 19 get sectors 0 to 2.
    post(1, 0xaa, 40, 3);
    run();
    EXPECT_EQ(result(1), 0);
    // The byte at $9f plus the slot number receives the place of the wanted sector in the track
    // buffer.
    EXPECT_EQ(cpu->ram[0x9f + 1], 0);
    for (int k = 0; k < 20; k++)
        EXPECT_EQ(buffered(k), d81_block(disk, 40, (3 + k) % 20)) << k;

    // The same half: nothing read again, the sector's place reported.
    memset(cpu->ram + 0x0c00, 0xee, 256);
    post(2, 0xaa, 40, 7);
    run();
    EXPECT_EQ(result(2), 0);
    // Sector 7 lies 7 - 3 = 4 places after the sector the fill began with.
    EXPECT_EQ(cpu->ram[0x9f + 2], 4);
    EXPECT_EQ(buffered(0), std::string(256, '\xee'));
    post(2, 0xaa, 40, 1);
    run();
    // Sector 1 lies before the start and so wrapped round: 1 - 3 + 20 = 18.
    EXPECT_EQ(cpu->ram[0x9f + 2], 18);

    // The other half: read from sector 25 on, which is place 0.
    post(0, 0xaa, 40, 25);
    run();
    EXPECT_EQ(result(0), 0);
    EXPECT_EQ(cpu->ram[0x9f + 0], 0);
    for (int k = 0; k < 20; k++)
        EXPECT_EQ(buffered(k), d81_block(disk, 40, 20 + (25 + k) % 20)) << k;

    // Another track, same half: read again.
    post(0, 0xaa, 41, 25);
    run();
    EXPECT_EQ(buffered(0), d81_block(disk, 41, 25));
}

TEST_F(drive_1581_jobs, ATrackBufferThatFailsToFillIsNoBuffer)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk);
    wd->image = &d81.handle;
    post(0, 0xaa, 10, 0);
    run();
    ASSERT_EQ(result(0), 0);
    std::vector<std::string> lines;
    // Called directly, the function returns the code that a job would leave in its slot.
    lines = logged([&] { EXPECT_EQ(jobcode1581_buffer_track(cpu, 81, 0, 0), JOB1581_NOT_FOUND); });
    EXPECT_TRUE(contains(lines, "JOBCODE1581: Error - Cannot read T:81 S:0 from disk image."))
        << testing::PrintToString(lines);
    // Track 10 must be read again: the failed fill may have overwritten it.
    memset(cpu->ram + 0x0c00, 0xee, 256);
    EXPECT_EQ(jobcode1581_buffer_track(cpu, 10, 0, 0), 0);
    EXPECT_EQ(ram(0x0c00), d81_block(disk, 10, 0));
}

TEST_F(drive_1581_jobs, InitForgetsTheTrackBuffer)
{
    std::string disk = d81_blocks();
    image_file d81("disk.d81", disk);
    wd->image = &d81.handle;
    EXPECT_EQ(jobcode1581_buffer_track(cpu, 10, 0, 0), 0);
    // The marker survives if the buffer is still taken as valid, and is overwritten if the track
    // is read again.
    memset(cpu->ram + 0x0c00, 0xee, 256);
    jobcode1581_init();
    EXPECT_EQ(jobcode1581_buffer_track(cpu, 10, 0, 0), 0);
    EXPECT_EQ(ram(0x0c00), d81_block(disk, 10, 0));
}
