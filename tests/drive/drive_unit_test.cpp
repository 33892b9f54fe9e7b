// The drive units as a whole: start-up, true emulation switched on and off,
// the status bar's LED and track parts, the per-frame run of the drive
// processors, and the clock rebases of the machine and of the drives.

#include "drive/drive.h"

#include "drive_fixture.h"
#include "machine/c64iec.h"
#include "media/gcr.h"

namespace {

struct recorded_status {
    std::vector<int> repaints;
    int relayouts = 0;
};
recorded_status recorded;

void record_repaint(int part) { recorded.repaints.push_back(part); }
void record_relayout(void) { recorded.relayouts++; }
const ui_status_hooks recording_hooks = {record_repaint, record_relayout};

struct drive_unit_life : drive_units_fixture {
    void SetUp() override
    {
        drive_units_fixture::SetUp();
        recorded = recorded_status{};
        ui_status_set_hooks(&recording_hooks);
    }
    // Unit 8 as a running 1541 (with the test's ROMs when there are any).
    void start_with_1541()
    {
        if (!use_shared_roms())
            dir.write("dos1541", std::string(0x4000, '\xea'));
        ASSERT_EQ(drive_startup(), 0);
        ASSERT_EQ(drive_units[0].enable, 1);
    }
};

TEST_F(drive_unit_life, start_up_sets_both_units_up_once)
{
    start_with_1541();
    iec_bus_state *bus = iec_bus_state_get();
    EXPECT_EQ(bus->unit8_bus, 0xff);
    EXPECT_EQ(bus->unit8_port, 0xff);
    EXPECT_EQ(bus->unit9_bus, 0xff);
    EXPECT_EQ(bus->unit9_port, 0xff);
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        SCOPED_TRACE(unit);
        const drive_unit &drive = drive_units[unit];
        EXPECT_EQ(drive.clock_ptr, &drive_clocks[unit]);
        ASSERT_NE(drive.gcr, nullptr);
        EXPECT_EQ(drive.gcr_write_byte, 0x55);
        EXPECT_EQ(drive.half_track, 36);
        EXPECT_EQ(drive.clock_frequency, 1);
        for (int t = 0; t < GCR_NUM_TRACKS; t++)
            EXPECT_GT(drive.gcr->track_size[t], 0) << "track " << t + 1;
    }
    EXPECT_EQ(drivecpu_units[0].clk_conv_whole[4096], 4157u);
    // The status bar shows unit 8 only.
    EXPECT_EQ(ui_status_get()->drive_mask, UI_STATUS_DRIVE8);
    EXPECT_EQ(ui_status_get()->led_colors, drive_led_colours);
    gcr_track_store *store = drive_units[0].gcr;
    EXPECT_EQ(drive_startup(), 0);
    EXPECT_EQ(drive_units[0].gcr, store);
}

TEST_F(drive_unit_life, settings_before_start_up_only_store_and_drive_enable_refuses)
{
    EXPECT_EQ(drive_enable(0), -1);
    ASSERT_EQ(resource_set("DriveTrueEmulation", 0), 0);
    ASSERT_EQ(resource_set("Drive9Type", 1541), 0);
    EXPECT_EQ(drive_units[1].enable, 0);
    EXPECT_EQ(drive_units[1].type, 1541);
}

TEST_F(drive_unit_life, true_emulation_off_leaves_every_unit_to_the_traps_and_on_takes_them_back)
{
    start_with_1541();
    ASSERT_EQ(resource_set("DriveTrueEmulation", 0), 0);
    EXPECT_EQ(drive_units[0].enable, 0);
    EXPECT_EQ(serial_restricted_units(), 0u);
    EXPECT_EQ(ui_status_get()->drive_mask, 0);
    EXPECT_EQ(setting("Drive8Type"), 1541);
    ASSERT_EQ(resource_set("DriveTrueEmulation", 1), 0);
    EXPECT_EQ(drive_units[0].enable, 1);
    EXPECT_EQ(serial_restricted_units(), 1u << 8);
    EXPECT_EQ(ui_status_get()->drive_mask, UI_STATUS_DRIVE8);
    // A unit without a type runs nothing and answers nothing on the bus.
    ASSERT_EQ(resource_set("Drive8Type", 0), 0);
    EXPECT_EQ(drive_units[0].enable, 0);
    EXPECT_EQ(serial_restricted_units(), 0u);
}

TEST_F(drive_unit_life, the_status_bar_hears_only_of_changes)
{
    start_with_1541();
    drive_units[0].led_status = 1;
    drive_units[0].half_track = 37;
    recorded = recorded_status{};
    drive_update_ui_status();
    EXPECT_EQ(ui_status_get()->drive_led[0], 1);
    EXPECT_DOUBLE_EQ(ui_status_get()->drive_track[0], 18.5);
    EXPECT_EQ(recorded.repaints.size(), 2u);
    drive_update_ui_status();
    EXPECT_EQ(recorded.repaints.size(), 2u);
    // Skipping cycles: the LED shows off whatever the drive set.
    ASSERT_EQ(resource_set("Drive8IdleMethod", 1), 0);
    drive_update_ui_status();
    EXPECT_EQ(ui_status_get()->drive_led[0], 0);
    EXPECT_EQ(recorded.repaints.size(), 3u);
    // Unit 9 is not shown while it does not run.
    drive_units[1].half_track = 50;
    drive_update_ui_status();
    EXPECT_DOUBLE_EQ(ui_status_get()->drive_track[1], 0.0);
}

TEST_F(drive_unit_life, nothing_is_shown_in_console_or_tune_player_mode)
{
    start_with_1541();
    for (int *mode : {&startup_console_mode, &startup_tunebox_mode}) {
        *mode = 1;
        recorded = recorded_status{};
        drive_units[0].led_status = !drive_units[0].led_status;
        drive_units[0].half_track += 2;
        drive_update_ui_status();
        EXPECT_TRUE(recorded.repaints.empty());
        *mode = 0;
    }
}

TEST_F(drive_unit_life, a_dual_unit_8_shows_both_of_its_drives)
{
    start_with_1541();
    // Unit 8 as the IEEE-488 family leaves it when it runs an 8050.
    drive_units[0].type = 8050;
    drive_units[0].half_track = 76;
    drive_units[1].half_track = 40;
    drive_disable(1);
    EXPECT_EQ(ui_status_get()->drive_mask, UI_STATUS_DRIVE8 | UI_STATUS_DRIVE9);
    drive_update_ui_status();
    EXPECT_DOUBLE_EQ(ui_status_get()->drive_track[0], 38.0);
    EXPECT_DOUBLE_EQ(ui_status_get()->drive_track[1], 20.0);
    drive_units[0].type = 1541;
}

TEST_F(drive_unit_life, the_frame_runs_the_units_up_to_the_machine_clock_unless_they_skip_cycles)
{
    start_with_1541();
    maincpu_clock = 20000;
    drivecpu_units[0].last_sync_clk = 100;
    drivecpu_units[1].last_sync_clk = 100;
    ASSERT_EQ(resource_set("Drive8IdleMethod", 1), 0);
    drive_frame_tick();
    EXPECT_EQ(drivecpu_units[0].last_sync_clk, 100u);
    ASSERT_EQ(resource_set("Drive8IdleMethod", 2), 0);
    drive_frame_tick();
    EXPECT_EQ(drivecpu_units[0].last_sync_clk, 20000u);
    // Unit 9 does not run.
    EXPECT_EQ(drivecpu_units[1].last_sync_clk, 100u);
}

TEST_F(drive_unit_life, a_machine_clock_rebase_moves_each_units_sync_point)
{
    start_with_1541();
    // The machine clock has just been lowered by amount.
    maincpu_clock = 5000;
    struct rebase_case { const char *what; int enable; uint32_t amount, last_sync, after; };
    const rebase_case cases[] = {
        // An enabled unit keeps its distance to the machine clock.
        {"enabled, in step", 1, 0xfff00000u, 0xfff00000u + 4000, 4000},
        // One that had not reached amount runs up to the old clock first.
        {"enabled, behind", 1, 3000, 1000, 5000},
        // A disabled unit owes nothing: re-enabled, it starts from now.
        {"disabled", 0, 3000, 1000, 5000},
        {"disabled, far off", 0, 0xfff00000u, 0xfff00007u, 5000},
    };
    for (const rebase_case &c : cases) {
        SCOPED_TRACE(c.what);
        drive_units[0].enable = c.enable;
        drivecpu_units[0].last_sync_clk = c.last_sync;
        drive_prevent_clk_overflow(c.amount, 0);
        EXPECT_EQ(drivecpu_units[0].last_sync_clk, c.after);
    }
    // Nothing subtracted, nothing moved.
    drivecpu_units[0].last_sync_clk = 77;
    drive_prevent_clk_overflow(0, 0);
    EXPECT_EQ(drivecpu_units[0].last_sync_clk, 77u);
    std::vector<std::string> lines = drive_logged([] { drive_prevent_clk_overflow(10, 2); });
    EXPECT_TRUE(drive_log_has(lines, "Drive: Error - Unexpected drive number 2 in `drive_prevent_clk_overflow()'"));
}

TEST_F(drive_unit_life, a_drive_clock_rebase_lowers_the_running_windows_only)
{
    start_with_1541();
    drive_unit *drive = &drive_units[1];
    drive->attach_clk = 0xfff00100u;
    drive->detach_clk = 0;
    drive->attach_detach_clk = 0xfff00200u;
    drive_clk_overflow_callback(0xfff00000u, reinterpret_cast<void *>(intptr_t{1}));
    EXPECT_EQ(drive->attach_clk, 0x100u);
    EXPECT_EQ(drive->detach_clk, 0u);
    EXPECT_EQ(drive->attach_detach_clk, 0x200u);
    std::vector<std::string> lines =
        drive_logged([] { drive_clk_overflow_callback(5, reinterpret_cast<void *>(intptr_t{7})); });
    EXPECT_TRUE(drive_log_has(lines, "Drive: Error - Unexpected drive number 7 in drive_clk_overflow_callback"));
}

TEST_F(drive_unit_life, a_type_change_sets_clock_side_and_led_colour)
{
    if (!use_shared_roms())
        GTEST_SKIP() << "no drive ROMs";
    ASSERT_EQ(drive_startup(), 0);
    drive_units[0].side = 1;
    ASSERT_EQ(resource_set("Drive8Type", 1542), 0);
    EXPECT_EQ(drive_units[0].side, 0);
    EXPECT_EQ(drive_led_colours[0], 1);
    EXPECT_EQ(drive_units[0].clock_frequency, 1);
    ASSERT_EQ(resource_set("Drive8Type", 1541), 0);
    EXPECT_EQ(drive_led_colours[0], 0);
    // drive_set_type refuses a model without its ROM and changes nothing.
    EXPECT_EQ(drive_set_type(2040, 0), -1);
    EXPECT_EQ(drive_units[0].type, 1541);
}

} // namespace
