// The drive settings: which drive types the buses and the dual drives let
// each unit have, the values the setters refuse, the family's settings,
// the command-line options with their help texts, and the tables that turn
// machine cycles into drive cycles.

#include "drive/drive_settings.h"

#include "drive_fixture.h"

namespace {

using drive_settings = drive_units_fixture;

// Sets drive settings by name through the settings store or the command line, then checks the
// value read back and the fields the setters write into the global unit records. What a setter
// accepts depends on state outside the setting, mainly the active cartridge, which decides whether
// IEEE-488 types are possible, and the type of the other unit; tests put that state in place
// first. The fixture restores factory values before each test without starting the drives, so
// tests of behaviour after start-up call the start-up themselves. The clock tests read the
// conversion tables in the processor records.
TEST_F(drive_settings, factory_values_are_a_1541_on_unit_8_under_true_emulation)
{
    EXPECT_EQ(setting("Drive8Type"), 1541);
    EXPECT_EQ(setting("Drive9Type"), 0);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    EXPECT_EQ(setting("Drive8IdleMethod"), 2);
    EXPECT_EQ(setting("Drive9ParallelCable"), 0);
    EXPECT_EQ(setting_text("DosName1541"), "dos1541");
    EXPECT_EQ(setting_text("DosName1541ii"), "d1541II");
    EXPECT_EQ(setting_text("DosName1571"), "dos1571");
    EXPECT_EQ(setting_text("DosName1581"), "dos1581");
    // Settings only store before start-up: no unit runs yet.
    EXPECT_EQ(drive_units[0].enable, 0);
}

TEST_F(drive_settings, a_type_the_buses_do_not_carry_becomes_the_serial_drive)
{
    // Here unit is the device number 8 or 9, which picks the setting's name; it is not an index
    // into the unit records.
    struct bus_case { int caps_ieee; int unit; int value; int stored; };
    const bus_case cases[] = {
        {0, 8, 8050, 1541}, {0, 8, 2031, 1541}, {0, 9, 1001, 1541},
        {1, 8, 2031, 2031}, {0, 8, 1581, 1581}, {0, 8, 0, 0},
    };
    for (const bus_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " value " << c.value);
        cartridge_active_kind = c.caps_ieee ? CARTRIDGE_IEEE488 : CARTRIDGE_NONE;
        const char *name = c.unit == 8 ? "Drive8Type" : "Drive9Type";
        // An unsuitable type is replaced, not refused: the call still returns 0, so only reading
        // the setting back shows that 8050 became 1541.
        ASSERT_EQ(resource_set(name, c.value), 0);
        EXPECT_EQ(setting(name), c.stored);
        // Emptying the unit keeps a 1541 stored by one case from making the next one pass by
        // itself.
        resource_set(name, 0);
    }
}

TEST_F(drive_settings, unknown_types_and_policies_are_refused_and_the_old_value_stays)
{
    EXPECT_LT(resource_set("Drive8Type", 1234), 0);
    EXPECT_EQ(setting("Drive8Type"), 1541);
    // The accepted range is 0 to 2, so 3 and -1 test the values just outside both ends.
    EXPECT_LT(resource_set("Drive8ExtendImagePolicy", 3), 0);
    EXPECT_LT(resource_set("Drive9ExtendImagePolicy", -1), 0);
    EXPECT_EQ(setting("Drive8ExtendImagePolicy"), 0);
    EXPECT_EQ(resource_set("Drive9ExtendImagePolicy", 2), 0);
    // Reading the unit record directly shows that the setter of unit 9 wrote to index 1 and not to
    // unit 8.
    EXPECT_EQ(drive_units[1].extend_image_policy, 2);
    EXPECT_LT(resource_set("Drive8IdleMethod", 3), 0);
    EXPECT_LT(resource_set("Drive8IdleMethod", -1), 0);
    EXPECT_EQ(setting("Drive8IdleMethod"), 2);
    EXPECT_EQ(resource_set("Drive9IdleMethod", 1), 0);
    EXPECT_EQ(drive_units[1].idle_method, 1);
}

TEST_F(drive_settings, a_dual_drive_on_unit_8_switches_unit_9_off_with_a_warning)
{
    // Without the IEEE-488 cartridge the dual type would itself be replaced by the serial drive,
    // and unit 9 would keep its 1541.
    cartridge_active_kind = CARTRIDGE_IEEE488;
    ASSERT_EQ(resource_set("Drive9Type", 1541), 0);
    // The dual drive is accepted with a return of 0; the loss of unit 9 shows only in the log and
    // in that unit's own setting.
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(resource_set("Drive8Type", 2040), 0); });
    EXPECT_EQ(setting("Drive8Type"), 2040);
    EXPECT_EQ(setting("Drive9Type"), 0);
    EXPECT_TRUE(drive_log_has(lines, "Drive 8: Warning - Dual disk drive disables second emulated drive"));
    EXPECT_EQ(drive_units[0].half_track, 36);
    // The 8050 family starts on its directory track.
    ASSERT_EQ(resource_set("Drive8Type", 8050), 0);
    // Half-track 76 is track 38, where the 2040 above started at 36, which is track 18.
    EXPECT_EQ(drive_units[0].half_track, 76);
}

TEST_F(drive_settings, unit_9_gets_no_type_while_unit_8_runs_a_dual_drive)
{
    cartridge_active_kind = CARTRIDGE_IEEE488;
    // Unit 8 as the IEEE-488 family leaves it when it runs a 4040.
    drive_units[0].type = 4040;
    drive_units[0].enable = 1;
    // The request returns 0 although nothing is stored, so a caller can't tell from the result
    // that unit 9 stayed empty.
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(resource_set("Drive9Type", 1541), 0); });
    EXPECT_EQ(setting("Drive9Type"), 0);
    EXPECT_TRUE(drive_log_has(lines, "Drive 9: Warning - Dual disk drive disables second emulated drive"));
    EXPECT_EQ(drive_type_allowed(1541, 1), 0);
    // The flag was raised by hand without starting the unit, so it is lowered by hand before the
    // fixture's teardown releases the drives.
    drive_units[0].enable = 0;
}

TEST_F(drive_settings, the_selection_rules_follow_buses_duals_and_roms)
{
    // In this table unit is the index 0 or 1, not the device number. A type of 0 means an empty
    // unit.
    struct allowed_case { int ieee; int unit8_type; int type; int unit; int allowed; };
    const allowed_case cases[] = {
        {0, 0, 1541, 0, 1},    {0, 0, 1541, 1, 1},    {0, 0, 8050, 0, 0},
        {1, 0, 8050, 0, 1},    // before start-up every ROM counts as there
        {1, 8050, 1541, 1, 0}, {0, 0, 0, 1, 1},       {0, 0, 1551, 0, 0}, // no 1551 ROM exists
    };
    for (const allowed_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " on unit index " << c.unit);
        cartridge_active_kind = c.ieee ? CARTRIDGE_IEEE488 : CARTRIDGE_NONE;
        // The type is written straight into the record, past the setter and its replacements. Unit
        // 8 isn't enabled here, so a dual type alone is enough to bar a drive from index 1.
        drive_units[0].type = c.unit8_type;
        EXPECT_EQ(drive_type_allowed(c.type, c.unit), c.allowed);
    }
    // Bus and dual rules alone: a dual type only for unit 8 with unit 9 empty.
    cartridge_active_kind = CARTRIDGE_IEEE488;
    drive_units[0].type = 0;
    drive_units[1].type = 1541;
    EXPECT_EQ(drive_type_fits_units(4040, 0), 0);
    drive_units[1].type = 0;
    EXPECT_EQ(drive_type_fits_units(4040, 0), 1);
    // Both units are empty at this point, so the refusal comes only from asking for a dual type on
    // index 1.
    EXPECT_EQ(drive_type_fits_units(4040, 1), 0);
}

TEST_F(drive_settings, capability_questions)
{
    for (int type : {1541, 1542, 1551, 1571, 1581, 2031, 8050}) {
        SCOPED_TRACE(type);
        bool serial_1541 = type == 1541 || type == 1542;
        // Comparing with a bool demands exactly 1 or 0; an answer of some other nonzero value
        // would fail.
        EXPECT_EQ(drive_type_has_idle_method(type), serial_1541);
        EXPECT_EQ(drive_type_has_parallel_cable(type), serial_1541);
        EXPECT_EQ(drive_type_has_extend_policy(type),
                  serial_1541 || type == 1551 || type == 1571 || type == 2031);
        // The call writes the default into the record of the given index: 2 for the 1551 and the
        // 1581, 1 for the other types listed.
        drive_default_clock(type, 0);
        EXPECT_EQ(drive_units[0].clock_frequency, type == 1551 || type == 1581 ? 2 : 1);
    }
}

TEST_F(drive_settings, the_clock_tables_carry_the_fraction_of_each_drive_cycle)
{
    // The frequencies must be set before the rate, because the call that sets the rate builds both
    // units' tables from them.
    drive_units[0].clock_frequency = 1;
    drive_units[1].clock_frequency = 2;
    drive_set_machine_clock_rate(985248);
    // The factor is drive cycles at 1 MHz per machine cycle in 1/65536 steps: 65536 * 1000000 /
    // 985248 = 66517, fraction dropped.
    EXPECT_EQ(drive_cycle_factor, 66517u);
    // 4096 * 66517 = 272453632, which is 4157 * 65536 + 20480. At twice the frequency both parts
    // double, and since 40960 is still below 65536 nothing carries into the whole part.
    EXPECT_EQ(drivecpu_units[0].clk_conv_whole[4096], 4157u);
    EXPECT_EQ(drivecpu_units[0].clk_conv_frac[4096], 20480u);
    EXPECT_EQ(drivecpu_units[1].clk_conv_whole[4096], 8314u);
    EXPECT_EQ(drivecpu_units[1].clk_conv_frac[4096], 40960u);
    EXPECT_EQ(drivecpu_units[0].clk_conv_whole[0], 0u);
    EXPECT_EQ(drivecpu_units[0].clk_conv_whole[1], 1u);
    EXPECT_EQ(drivecpu_units[0].clk_conv_frac[1], 66517u - 65536u);
    drive_set_machine_clock_rate(1022730);
    // A machine faster than 1 MHz gives a factor below 65536, so one machine cycle is worth less
    // than one drive cycle.
    EXPECT_EQ(drive_cycle_factor, 64079u);
    // An unknown rate keeps the tables.
    drive_set_machine_clock_rate(0);
    EXPECT_EQ(drive_cycle_factor, 64079u);
}

TEST_F(drive_settings, the_options_set_their_settings_with_their_help_texts)
{
    struct option_case { const char *name; const char *help; };
    const option_case cases[] = {
        {"-truedrive", "Enable hardware-level emulation of disk drives"},
        {"+truedrive", "Disable hardware-level emulation of disk drives"},
        {"-drive8type", "Set drive type (0: no drive)"},
        {"-drive9type", "Set drive type (0: no drive)"},
        {"-drive8extend", "Set drive 8 40 track extension policy (0: never, 1: ask, 2: on access)"},
        {"-drive9extend", "Set drive 9 40 track extension policy (0: never, 1: ask, 2: on access)"},
        {"-parallel8", "Enable SpeedDOS-compatible parallel cable"},
        {"+parallel9", "Disable SpeedDOS-compatible parallel cable"},
        {"-drive9idle", "Set drive idling method (0: no traps, 1: skip cycles, 2: trap idle)"},
        {"-dos1541", "Specify name of 1541 DOS ROM image"},
        {"-dos1541II", "Specify name of 1541-II DOS ROM image"},
        {"-dos1571", "Specify name of 1571 DOS ROM image"},
        {"-dos1581", "Specify name of 1581 DOS ROM image"},
        {"-dos2031", "Specify name of 2031 DOS ROM image"},
        {"-dos4040", "Specify name of 4040 DOS ROM image"},
        {"-dos1001", "Specify name of 1001/8050/8250 DOS ROM image"},
        {"-drive8ram2000", "Enable 8KB RAM expansion from $2000-$3FFF"},
        {"+drive9ram4000", "Disable 8KB RAM expansion from $4000-$5FFF"},
        {"-drive9ram6000", "Enable 8KB RAM expansion from $6000-$7FFF"},
        {"+drive8ram8000", "Disable 8KB RAM expansion from $8000-$9FFF"},
        {"-drive8rama000", "Enable 8KB RAM expansion from $A000-$BFFF"},
    };
    for (const option_case &c : cases) {
        SCOPED_TRACE(c.name);
        int ambiguous = 0;
        const option_declaration *option = cmdline_find_option(c.name, &ambiguous);
        ASSERT_NE(option, nullptr);
        // The exact name matters because some options begin with another one's name: "-dos1541"
        // must not yield "-dos1541II".
        EXPECT_STREQ(option->name, c.name);
        EXPECT_STREQ(option->description, c.help);
        ASSERT_NE(option->resource_name, nullptr);
        // An option may name a setting that was never registered; looking it up here catches a
        // misspelt name.
        EXPECT_TRUE(resource_exists(option->resource_name));
    }

    // These are arrays because argv holds pointers to writable characters, which string literals
    // can't supply.
    char prog[] = "qarn", dos[] = "-dos1541II", name[] = "my1541ii", ram[] = "-drive9rama000",
         par[] = "-parallel8", off[] = "+truedrive";
    char *argv[] = {prog, dos, name, ram, par, off};
    // The count includes the program name and the separate value "my1541ii" that follows its
    // option.
    int argc = 6;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    EXPECT_EQ(setting_text("DosName1541ii"), "my1541ii");
    // The index counts 8 KB blocks from $2000, so $A000 is (0xa000 - 0x2000) / 0x2000 = 4.
    EXPECT_EQ(drive_units[1].ram_expansion[4], 1);
    EXPECT_EQ(drive_units[0].parallel_cable, 1);
    EXPECT_EQ(setting("DriveTrueEmulation"), 0);
}

TEST_F(drive_settings, a_ram_expansion_without_a_drive_type_is_only_stored)
{
    ASSERT_EQ(resource_set("Drive8Type", 0), 0);
    // The unit is emptied before start-up, so the setter below runs with the drives started but no
    // drive on unit 8.
    ASSERT_EQ(drive_startup(), 0);
    ASSERT_EQ(resource_set("Drive8RAM4000", 1), 0);
    EXPECT_EQ(drive_units[0].ram_expansion[1], 1);
    EXPECT_EQ(drive_units[0].type, 0);
    EXPECT_EQ(setting("Drive9RAM4000"), 0);
}

TEST_F(drive_settings, the_2mhz_switch_rebuilds_only_after_start_up)
{
    // The fixture sets no machine rate, and the table values checked below hold only for this one.
    drive_set_machine_clock_rate(985248);
    drive_units[0].clock_frequency = 1;
    drive_set_2mhz(1, 0);
    EXPECT_EQ(drive_units[0].clock_frequency, 1);
    ASSERT_EQ(drive_startup(), 0);
    // The same call as before start-up now takes effect: the frequency becomes 2 and entry 4096
    // doubles from 4157 to 8314 without the rate being set again.
    drive_set_2mhz(1, 0);
    EXPECT_EQ(drive_units[0].clock_frequency, 2);
    EXPECT_EQ(drivecpu_units[0].clk_conv_whole[4096], 8314u);
    drive_set_2mhz(0, 0);
    EXPECT_EQ(drivecpu_units[0].clk_conv_whole[4096], 4157u);
}

} // namespace
