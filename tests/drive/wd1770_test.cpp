// The WD1770 of the 1571 and 1581 as the drive processor sees it through
// its four registers: every command kind with the head, the track register
// and the status bits it leaves; the busy, spin-up and seek-complete times
// counted in cycles of the unit's clock; the read-address ID field; write
// protect from the image; attaching only D81 images; the 1581's activity
// LED; the clock rebase.

#include "drive/wd1770.h"

#include <gtest/gtest.h>

#include "drive_chip_fixture.h"

using namespace drive_chip_test;

namespace {

// Start times are kept as clock values, and 0 in motor_clk or activity_clk reads as stopped or
// idle, so the tests start from a clock that is not 0.
constexpr uint32_t T0 = 10000;

// Gives each test a freshly reset 1581 on unit index 0 with its clock at T0. Time passes by
// writing drive_clocks directly; the next status read reflects the new clock without any other
// call in between.
struct drive_wd1770 : ::testing::Test {
    drivecpu_state *cpu = nullptr;
    wd1770_state *wd = nullptr;
    disk_image_handle protected_d81{};

    void SetUp() override { use_unit(0, DRIVE_TYPE_1581); }
    void TearDown() override
    {
        // The image may be a handle local to the test body, which is gone by now, so the pointer
        // is dropped before the unit is released.
        wd->image = nullptr;
        release_unit(cpu);
    }
    void use_unit(int unit, int type)
    {
        // A test that switches to another drive has already had unit 0 prepared by SetUp; that one
        // is released first, while wd still points to its state.
        if (cpu != nullptr)
            TearDown();
        cpu = prepare_unit(unit, type, T0);
        wd1770_init(cpu);
        wd1770_reset(cpu);
        wd = wd1770_of(cpu);
        protected_d81.type = DISK_IMAGE_TYPE_D81;
        protected_d81.read_only = 1;
    }
    // The low two address bits pick the register, so 0x6000 reaches command and status on the 1571
    // as well.
    void command(uint8_t value) { wd1770_store(cpu, 0x6000, value); }
    uint8_t status() { return wd1770_read(cpu, 0x6000); }
    // Takes an absolute clock, whereas pass() moves it by an amount. The clock stays there for
    // whatever the test does next, and the read itself can clear a bit that is reported once.
    uint8_t status_at(uint32_t clock)
    {
        drive_clocks[cpu->unit_index] = clock;
        return status();
    }
    void pass(uint32_t cycles) { drive_clocks[cpu->unit_index] += cycles; }
};

} // namespace

TEST_F(drive_wd1770, ResetPutsTheHeadOnTrack20WithClearRegisters)
{
    // Every register gets a value other than 0 and the motor is started, so the zeros below come
    // from the reset and not from the fresh state.
    wd1770_store(cpu, 0x6001, 5);
    wd1770_store(cpu, 0x6002, 6);
    wd1770_store(cpu, 0x6003, 7);
    command(0x08);
    wd1770_reset(cpu);
    EXPECT_EQ(wd->head_track, 20);
    EXPECT_EQ(wd->id_index, -1);
    EXPECT_EQ(status(), 0);
    for (uint16_t reg = 1; reg < 4; reg++)
        EXPECT_EQ(wd1770_read(cpu, static_cast<uint16_t>(0x6000 + reg)), 0) << reg;
}

TEST_F(drive_wd1770, TrackSectorAndDataRegistersHoldWhatIsWrittenInEveryMirror)
{
    // Only the low two bits of the address count: 0x6012 ends in binary 10 and is the sector
    // register, 0x7ff7 ends in 11 and is data, and 0x6ff5 ends in 01 and reads back the track.
    wd1770_store(cpu, 0x6001, 0x27);
    wd1770_store(cpu, 0x6012, 0x11);
    wd1770_store(cpu, 0x7ff7, 0x99);
    EXPECT_EQ(wd1770_read(cpu, 0x6ff5), 0x27);
    EXPECT_EQ(wd1770_read(cpu, 0x6002), 0x11);
    EXPECT_EQ(wd1770_read(cpu, 0x6003), 0x99);
    EXPECT_EQ(wd1770_peek(cpu, 0x6003), 0x99);
}

// Each command kind from the head on track 20 with the track register at
// 20, on a 1581 with a write-protected D81.
TEST_F(drive_wd1770, EveryCommandKindLeavesItsHeadTrackAndStatus)
{
    struct command_case {
        const char *what;
        uint8_t command;
        int head_track;
        uint8_t track_register;
        uint8_t status; // right after the command (busy included)
    };
    // In restore and the step commands 0x08 starts the motor (0x80 in the status); seek leaves the
    // motor as it was, here off. In the steps 0x10 copies the new head track to the track
    // register. Write protect (0x40) shows after the head movements and the writes, not after the
    // reads.
    const command_case cases[] = {
        {"restore, motor on", 0x08, 0, 0, 0x80 | 0x40 | 0x01},
        {"restore, motor off", 0x00, 0, 0, 0x40 | 0x01},
        {"seek", 0x18, 20, 20, 0x40 | 0x01},
        {"step", 0x20, 20, 20, 0x40 | 0x01},
        {"step in", 0x48, 21, 20, 0x80 | 0x40 | 0x01},
        {"step in, update", 0x58, 21, 21, 0x80 | 0x40 | 0x01},
        {"step out", 0x68, 19, 20, 0x80 | 0x40 | 0x01},
        {"step out, update", 0x70, 19, 19, 0x40 | 0x01},
        {"read sector", 0x80, 20, 20, 0x01},
        {"write sector", 0xa0, 20, 20, 0x40 | 0x01},
        {"read address", 0xc0, 20, 20, 0x02 | 0x01},
        {"force interrupt", 0xd0, 20, 20, 0x01},
        {"read track", 0xe0, 20, 20, 0x01},
        {"write track", 0xf0, 20, 20, 0x40 | 0x01},
    };
    for (const command_case &c : cases) {
        // Reset puts the head back on 20 and stops the motor left on by an earlier row, but it
        // also clears the track register, so 20 is stored after it.
        wd1770_reset(cpu);
        wd->image = &protected_d81;
        wd1770_store(cpu, 0x6001, 20);
        command(c.command);
        EXPECT_EQ(wd->head_track, c.head_track) << c.what;
        EXPECT_EQ(wd1770_read(cpu, 0x6001), c.track_register) << c.what;
        EXPECT_EQ(status(), c.status) << c.what;
    }
}

TEST_F(drive_wd1770, BusyReadsOneFor100CyclesAfterEachCommand)
{
    command(0x20);
    // Busy lasts while fewer than 100 cycles have passed: ages 0 and 99 are busy, 100 is not.
    EXPECT_EQ(status_at(T0) & WD1770_ST_BUSY, WD1770_ST_BUSY);
    EXPECT_EQ(status_at(T0 + 99) & WD1770_ST_BUSY, WD1770_ST_BUSY);
    EXPECT_EQ(status_at(T0 + 100) & WD1770_ST_BUSY, 0);
    // A new command starts its own 100 cycles.
    command(0x80);
    // The second command was given at T0 + 100, where the last status_at left the clock, so its
    // busy time ends at T0 + 200.
    EXPECT_EQ(status_at(T0 + 199) & WD1770_ST_BUSY, WD1770_ST_BUSY);
    EXPECT_EQ(status_at(T0 + 200) & WD1770_ST_BUSY, 0);
}

TEST_F(drive_wd1770, MotorOnShowsAtOnceAndSpinUpAfterMoreThan50Cycles)
{
    command(0x08);
    // At age 0 the motor bit is set and spin-up is not. Spin-up needs an age above 50, so 50 still
    // reads clear and 51 reads set.
    EXPECT_EQ(status_at(T0) & (WD1770_ST_MOTOR_ON | WD1770_ST_SPIN_UP), WD1770_ST_MOTOR_ON);
    EXPECT_EQ(status_at(T0 + 50) & WD1770_ST_SPIN_UP, 0);
    EXPECT_EQ(status_at(T0 + 51) & WD1770_ST_SPIN_UP, WD1770_ST_SPIN_UP);
    // A further command with the motor flag finds it running: spin-up stays.
    command(0x48);
    // The motor's start time must survive this command: restarted at T0 + 51, its age would be 0
    // and spin-up would vanish.
    EXPECT_EQ(status() & (WD1770_ST_MOTOR_ON | WD1770_ST_SPIN_UP),
              WD1770_ST_MOTOR_ON | WD1770_ST_SPIN_UP);
    // Without the flag a type I command stops the motor.
    command(0x60);
    EXPECT_EQ(status() & (WD1770_ST_MOTOR_ON | WD1770_ST_SPIN_UP), 0);
    // A start time of 0 is how a stopped motor is stored.
    EXPECT_EQ(wd->motor_clk, 0u);
}

TEST_F(drive_wd1770, SeekCompleteShowsMoreThan5000CyclesAfterASeek)
{
    command(0x10);
    // The limit is exclusive: an age of 5000 is not enough, 5001 is. The bit is the one that
    // signals a data request during read address.
    EXPECT_EQ(status_at(T0 + 5000) & WD1770_ST_INDEX_DRQ, 0);
    EXPECT_EQ(status_at(T0 + 5001) & WD1770_ST_INDEX_DRQ, WD1770_ST_INDEX_DRQ);
    // Reported once: the next read has it clear again.
    EXPECT_EQ(status_at(T0 + 5002) & WD1770_ST_INDEX_DRQ, 0);
}

TEST_F(drive_wd1770, TheHeadStopsAtTrack79InwardsAndTrack0Outwards)
{
    // The head is set directly on the last track. Step in with update must then store 79, not 80,
    // in the track register, so the limit applies before the copy.
    wd->head_track = 79;
    command(0x58);
    EXPECT_EQ(wd->head_track, 79);
    EXPECT_EQ(wd1770_read(cpu, 0x6001), 79);
    wd->head_track = 0;
    // The register still holds 79 from the step before, so reading 0 shows that the update
    // happened and that the track did not go below 0.
    command(0x78);
    EXPECT_EQ(wd->head_track, 0);
    EXPECT_EQ(wd1770_read(cpu, 0x6001), 0);
    // A hundred steps from track 0 are more than the 79 available; the surplus ones must leave the
    // head where it is.
    for (int i = 0; i < 100; i++)
        command(0x48);
    EXPECT_EQ(wd->head_track, 79);
}

TEST_F(drive_wd1770, ReadAddressDeliversTheIdFieldBackwardsThenTheDataRegister)
{
    // A value that differs from all the ID bytes, so the seventh read can be told apart from them.
    wd1770_store(cpu, 0x6003, 0x5a);
    command(0xc0);
    std::vector<int> bytes;
    std::vector<int> busy;
    for (int i = 0; i < 7; i++) {
        // Each 1000 cycles are well beyond the 100 of a command, so busy can come only from the ID
        // bytes still waiting. Status is read before the data, because the data read uses up a
        // byte.
        pass(1000);
        busy.push_back(status() & (WD1770_ST_BUSY | WD1770_ST_INDEX_DRQ));
        bytes.push_back(wd1770_read(cpu, 0x6003));
    }
    // Six reads empty the ID field; the seventh falls through to the data register, which the
    // command left untouched.
    EXPECT_EQ(bytes, (std::vector<int>{0x00, 0x00, 0x01, 0x02, 0xff, 0xff, 0x5a}));
    // Busy and data request while ID bytes wait, long after the command.
    EXPECT_EQ(busy, (std::vector<int>{3, 3, 3, 3, 3, 3, 0}));
}

TEST_F(drive_wd1770, ReadAddressOnA1571FindsNoRecord)
{
    use_unit(1, DRIVE_TYPE_1571);
    command(0xc0);
    EXPECT_EQ(status() & (WD1770_ST_RECORD_NOT_FOUND | WD1770_ST_INDEX_DRQ),
              WD1770_ST_RECORD_NOT_FOUND);
    // No ID byte is waiting, so this is the data register as reset left it.
    EXPECT_EQ(wd1770_read(cpu, 0x2003), 0);
    // Record not found stays until a command clears the status.
    pass(1000);
    EXPECT_EQ(status(), WD1770_ST_RECORD_NOT_FOUND);
    command(0xd0);
    // Force interrupt drops record not found but has a busy time of its own, so the status is 0
    // only 100 cycles later.
    EXPECT_EQ(status(), WD1770_ST_BUSY);
    pass(100);
    EXPECT_EQ(status(), 0);
}

TEST_F(drive_wd1770, ForceInterruptClearsTheStatusAndWriteProtect)
{
    wd->image = &protected_d81;
    command(0x08);
    // 160 cycles outlast both the busy time of 100 and the spin-up wait of 50, so the whole status
    // can be compared exactly.
    pass(160);
    ASSERT_EQ(status(), WD1770_ST_MOTOR_ON | WD1770_ST_SPIN_UP | WD1770_ST_WRITE_PROTECT);
    command(0xd8);
    pass(100);
    // The motor bits must be gone too, not just write protect.
    EXPECT_EQ(status(), 0);
}

TEST_F(drive_wd1770, WriteProtectFollowsTheImageOnWritingCommands)
{
    struct protect_case {
        const char *what;
        disk_image_handle *image;
        int read_only;
        uint8_t command;
        uint8_t bit;
    };
    disk_image_handle d81{};
    d81.type = DISK_IMAGE_TYPE_D81;
    const protect_case cases[] = {
        {"read-only image, write sector", &d81, 1, 0xa0, WD1770_ST_WRITE_PROTECT},
        {"writable image, write sector", &d81, 0, 0xa0, 0},
        {"no image, write track", nullptr, 0, 0xf0, 0},
        {"read-only image, read sector", &d81, 1, 0x80, 0},
        {"read-only image, step", &d81, 1, 0x20, WD1770_ST_WRITE_PROTECT},
    };
    // The rows share one handle, so its read_only flag is set again for each. The bit needs both a
    // read-only image and a command that reports it: a sector read on the same image shows 0.
    for (const protect_case &c : cases) {
        wd1770_reset(cpu);
        d81.read_only = c.read_only;
        wd->image = c.image;
        command(c.command);
        EXPECT_EQ(status() & WD1770_ST_WRITE_PROTECT, c.bit) << c.what;
    }
}

TEST_F(drive_wd1770, OnlyD81ImagesOnUnits8And9Attach)
{
    disk_image_handle d64{}, d81{};
    d64.type = DISK_IMAGE_TYPE_D64;
    d81.type = DISK_IMAGE_TYPE_D81;
    // Refusals for a wrong image type, a wrong unit or a null image return -1 and log nothing.
    std::vector<std::string> lines = logged([&] {
        EXPECT_EQ(wd1770_attach_image(&d64, 8), -1);
        EXPECT_EQ(wd1770_attach_image(&d81, 10), -1);
        EXPECT_EQ(wd1770_attach_image(nullptr, 8), -1);
    });
    EXPECT_TRUE(lines.empty()) << testing::PrintToString(lines);
    EXPECT_EQ(wd1770_units[0].image, nullptr);

    lines = logged([&] {
        EXPECT_EQ(wd1770_attach_image(&d81, 9), 0);
        EXPECT_EQ(wd1770_units[1].image, &d81);
        EXPECT_EQ(wd1770_units[0].image, nullptr);
        // Another image going away leaves this unit's in place.
        disk_image_handle other{};
        other.type = DISK_IMAGE_TYPE_D81;
        // Detaching an image that is not the attached one succeeds without effect or log line,
        // while a D64 is refused with -1. The exact comparison of the two lines below covers both.
        EXPECT_EQ(wd1770_detach_image(&other, 9), 0);
        EXPECT_EQ(wd1770_units[1].image, &d81);
        EXPECT_EQ(wd1770_detach_image(&d64, 9), -1);
        EXPECT_EQ(wd1770_detach_image(&d81, 9), 0);
        EXPECT_EQ(wd1770_units[1].image, nullptr);
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"WD1770: Unit 9: D81 disk image attached: .",
                                               "WD1770: Unit 9: D81 disk image detached: ."}));
}

TEST_F(drive_wd1770, AttachingAD81FileLogsItForTheUnit)
{
    // Here the handle belongs to a real file, so its path must appear in both messages.
    image_file d81("disk.d81", d81_blocks());
    std::vector<std::string> lines = logged([&] {
        EXPECT_EQ(wd1770_attach_image(&d81.handle, 8), 0);
        EXPECT_EQ(wd1770_detach_image(&d81.handle, 8), 0);
    });
    EXPECT_TRUE(contains(lines, "WD1770: Unit 8: D81 disk image attached: " + d81.path + "."))
        << testing::PrintToString(lines);
    EXPECT_TRUE(contains(lines, "WD1770: Unit 8: D81 disk image detached: " + d81.path + "."))
        << testing::PrintToString(lines);
}

TEST_F(drive_wd1770, The1581LedGoesOutAMillionCyclesAfterTheLastJob)
{
    struct led_case { uint32_t since; int led; };
    const led_case cases[] = {{0, 1}, {1000000, 1}, {1000001, 0}};
    for (const led_case &c : cases) {
        // The last row clears the time, so each row sets it anew. At exactly 1000000 cycles the
        // LED is still lit; one more puts it out and resets the time to 0, which marks the drive
        // idle.
        wd->activity_clk = T0;
        drive_clocks[0] = T0 + c.since;
        wd1770_update_leds();
        EXPECT_EQ(drive_units[0].led_status, c.led) << c.since;
        EXPECT_EQ(wd->activity_clk != 0, c.led == 1) << c.since;
    }
    // Idle stays dark; a 1571 is left alone.
    wd1770_update_leds();
    EXPECT_EQ(drive_units[0].led_status, 0);
    drive_units[0].type = DRIVE_TYPE_1571;
    drive_units[0].led_status = 1;
    wd1770_update_leds();
    EXPECT_EQ(drive_units[0].led_status, 1);
}

TEST_F(drive_wd1770, AClockRebaseKeepsTheTimesStillToRun)
{
    drive_clocks[0] = 0x200000;
    command(0x08);
    // The seek adds a seek time while the motor keeps the start time from the restore, so three
    // times equal 0x200000 and the activity time lies 0x100 before them.
    command(0x18);
    wd->activity_clk = 0x1fff00;
    drive_clocks[0] += 40;
    clk_overflow_callback_entry *e = cpu->clk_guard->callbacks;
    ASSERT_NE(e, nullptr);
    // The test plays the clock guard itself: it takes 0x100000 off the clock and tells every
    // callback the same amount. Each stored time must drop equally, as 0x1fff00 does to 0x0fff00,
    // or its age would change.
    drive_clocks[0] -= 0x100000;
    for (; e != nullptr; e = e->next)
        e->callback(0x100000, e->data);
    EXPECT_EQ(wd->command_clk, 0x100000u);
    EXPECT_EQ(wd->motor_clk, 0x100000u);
    EXPECT_EQ(wd->seek_clk, 0x100000u);
    EXPECT_EQ(wd->activity_clk, 0x0fff00u);
    // Still busy, spin-up not yet due: 40 cycles have passed.
    EXPECT_EQ(status() & (WD1770_ST_BUSY | WD1770_ST_SPIN_UP), WD1770_ST_BUSY);
}

TEST_F(drive_wd1770, ACommandAtClockZeroStillCounts)
{
    drive_clocks[0] = 0;
    command(0x08);
    EXPECT_EQ(status() & WD1770_ST_BUSY, WD1770_ST_BUSY);
    // 0 means a stopped motor, so a start at clock 0 needs another stored value. Checking at 52
    // leaves room for a start kept as 1: 52 - 1 = 51, still above 50.
    drive_clocks[0] = 52;
    EXPECT_EQ(status() & WD1770_ST_SPIN_UP, WD1770_ST_SPIN_UP);
}
