// The drives' DOS ROMs: loading along the search path with the 1541 sum
// check, the 16 KB mirror, files refused by size, a missing ROM leaving
// its unit to the virtual drive, the ROM bytes the virtual drive reads,
// and the idle and job-code patches, which go only over the code they were
// written for.

#include "drive/driverom.h"

#include "drive_fixture.h"
#include "machine/c64drives.h"

namespace {

using drive_roms = drive_units_fixture;

// The three tables run in parallel: entry i of the originals and of the patch belongs to address
// i. The fifth address lies apart from the others, so the bytes cannot be compared as one block.
constexpr uint16_t IDLE_ADDRESSES[5] = {0xeae4, 0xeae5, 0xeae8, 0xeae9, 0xec9b};
const std::vector<uint8_t> IDLE_ORIGINAL = {0xd0, 0x39, 0xd0, 0xdf, 0x4c};
const std::vector<uint8_t> IDLE_PATCHED = {0xea, 0xea, 0xea, 0xea, 0x00};

// Collects the five patched places from the unit's own ROM area, where $EAE4 is offset $6AE4.
std::vector<uint8_t> idle_bytes(int unit)
{
    std::vector<uint8_t> bytes;
    for (uint16_t a : IDLE_ADDRESSES)
        bytes.push_back(drive_units[unit].rom_image[a - 0x8000]);
    return bytes;
}

// Copies the area, so a result taken before a change stays as it was. The address must be $8000 or
// above, and the range must end within the unit's ROM.
std::vector<uint8_t> rom_area(int unit, unsigned from, size_t size)
{
    const uint8_t *at = drive_units[unit].rom_image + (from - 0x8000);
    return std::vector<uint8_t>(at, at + size);
}

// Converts characters to unsigned bytes, so that values from 0x80 up compare equal to ROM bytes
// even where char is signed.
std::vector<uint8_t> bytes_of(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST_F(drive_roms, the_1541_rom_loads_with_its_sum_checked_and_mirrored_into_the_unit)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    // Start-up runs inside the logging helper because the sum warning is written during loading
    // and would otherwise be missed.
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(drive_startup(), 0); });
    EXPECT_TRUE(drive_log_has(lines, "IECDriveROM: Warning - Unknown 1541 ROM image.  Sum: 1991711."));
    EXPECT_TRUE(drive_log_has(lines, "Drive: Finished loading ROM images."));
    EXPECT_FALSE(drive_log_has(lines, "No ROM image found at all"));
    // True emulation and a 1541 by factory values: unit 8 runs at hardware level.
    EXPECT_EQ(drive_units[0].enable, 1);
    EXPECT_EQ(drive_units[0].type, 1541);
    // The mask is indexed by unit number and not by position in the array, so unit 8 is bit 8.
    EXPECT_EQ(serial_restricted_units(), 1u << 8);

    std::vector<uint8_t> file = bytes_of(shared_rom("dos1541"));
    ASSERT_EQ(file.size(), 0x4000u);
    // The idle patch aside, both halves show the 16 KB image.
    std::vector<uint8_t> low = rom_area(0, 0x8000, 0x4000), high = rom_area(0, 0xc000, 0x4000);
    EXPECT_EQ(low, file);
    // Only the upper half carries the patch, so its five bytes are put back from the file before
    // the whole half is compared. $EAE4 is offset $2AE4 there.
    for (uint16_t a : IDLE_ADDRESSES)
        high[a - 0xc000] = file[a - 0xc000];
    EXPECT_EQ(high, file);

    uint8_t byte = 0;
    EXPECT_EQ(machine_drives_rom_byte(1541, 0xc000, &byte), 0);
    EXPECT_EQ(byte, file[0]);
    // A 16 KB ROM answers below $C000 as well, through its mirror: $8123 gives file byte $123.
    EXPECT_EQ(machine_drives_rom_byte(1541, 0x8123, &byte), 0);
    EXPECT_EQ(byte, file[0x123]);
    EXPECT_EQ(machine_drives_rom_byte(1571, 0x8000, &byte), 0);
    EXPECT_EQ(byte, static_cast<uint8_t>(shared_rom("dos1571")[0]));
    // A model without a loaded ROM and an address below the ROM area both give -1 instead of a
    // byte.
    EXPECT_EQ(machine_drives_rom_byte(2040, 0xe000, &byte), -1);
    EXPECT_EQ(machine_drives_rom_byte(1541, 0x7fff, &byte), -1);
}

TEST_F(drive_roms, another_1541_revision_warns_with_its_sum_and_still_loads)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    ASSERT_EQ(resource_set("DosName1541", "dos1541-05"), 0);
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(drive_startup(), 0); });
    // The count has to be exactly one: the warning belongs to the load and must not be repeated
    // when the unit is set up.
    EXPECT_EQ(drive_log_count(lines, "Unknown 1541 ROM image.  Sum: 1991711."), 1);
    EXPECT_EQ(drive_units[0].enable, 1);
    // The sum check on demand sums the loaded bytes again.
    lines = drive_logged([] { iec_family_check_rom_sum(&drive_units[0]); });
    EXPECT_EQ(drive_log_count(lines, "Unknown 1541 ROM image.  Sum: 1991711."), 1);
}

TEST_F(drive_roms, a_missing_rom_leaves_the_unit_to_the_virtual_drive_and_keeps_the_choice)
{
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(drive_startup(), 0); });
    EXPECT_EQ(drive_log_count(lines, "1541 ROM image not found.  Hardware-level 1541 emulation is not available."), 1);
    EXPECT_EQ(setting("Drive8Type"), 1541);
    EXPECT_EQ(setting("DriveTrueEmulation"), 1);
    // The type and the true emulation setting keep what the user chose; only enable and the
    // restricted mask say that the unit does not run.
    EXPECT_EQ(drive_units[0].enable, 0);
    EXPECT_EQ(serial_restricted_units(), 0u);
    EXPECT_EQ(drive_type_allowed(1541, 0), 0);

    // Choosing the type again says nothing new and still runs nothing.
    lines = drive_logged([] { EXPECT_EQ(resource_set("Drive8Type", 1541), 0); });
    EXPECT_FALSE(drive_log_has(lines, "ROM image not found"));
    EXPECT_EQ(drive_units[0].enable, 0);
    EXPECT_EQ(serial_restricted_units(), 0u);

    // The ROM arrives: the waiting unit starts.
    if (roms_dir.empty())
        return;
    use_shared_roms();
    // A different name is set because giving the name already in use would load nothing. The load
    // then starts the waiting unit without a new choice of type.
    ASSERT_EQ(resource_set("DosName1541", "dos1541-05"), 0);
    EXPECT_EQ(drive_units[0].enable, 1);
    EXPECT_EQ(serial_restricted_units(), 1u << 8);
    EXPECT_EQ(idle_bytes(0), IDLE_PATCHED);
}

TEST_F(drive_roms, a_1571_or_1581_with_its_rom_runs_at_hardware_level)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    ASSERT_EQ(resource_set("Drive9Type", 1571), 0);
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(drive_startup(), 0); });
    EXPECT_FALSE(drive_log_has(lines, "1571 emulation is not available"));
    EXPECT_EQ(drive_units[1].enable, 1);
    EXPECT_EQ(setting("Drive9Type"), 1571);
    // Units 8 and 9 give bits 8 and 9, so the mask is 0x300. It must be the same after the change
    // to a 1581.
    EXPECT_EQ(serial_restricted_units(), (1u << 8) | (1u << 9));
    lines = drive_logged([] { EXPECT_EQ(resource_set("Drive9Type", 1581), 0); });
    EXPECT_FALSE(drive_log_has(lines, "1581 emulation is not available"));
    EXPECT_EQ(drive_units[1].enable, 1);
    EXPECT_EQ(drive_units[1].type, 1581);
    EXPECT_EQ(serial_restricted_units(), (1u << 8) | (1u << 9));
}

TEST_F(drive_roms, files_of_the_wrong_size_are_refused_and_the_loaded_image_stays)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    ASSERT_EQ(drive_startup(), 0);
    // Taken from the running unit with its idle patch in place, so the comparison below also shows
    // that the refused load did not disturb the patch.
    std::vector<uint8_t> before = rom_area(0, 0xc000, 0x4000);
    dir.write("short1541", std::string(0x2000, '\x11'));
    // The call reports the failure, yet the new name is kept as the setting. The 1541 stays
    // available, because the image loaded earlier is still in memory.
    std::vector<std::string> lines = drive_logged([] { EXPECT_LT(resource_set("DosName1541", "short1541"), 0); });
    EXPECT_TRUE(drive_log_has(lines, "short file."));
    EXPECT_TRUE(drive_log_has(lines, "IECDriveROM: Error - 1541 ROM image not found.  Hardware-level 1541 emulation is not available."));
    EXPECT_EQ(setting_text("DosName1541"), "short1541");
    EXPECT_EQ(rom_area(0, 0xc000, 0x4000), before);
    EXPECT_EQ(iec_family_rom_available(1541), 0);
    // The sum of the image still loaded, not of nothing.
    lines = drive_logged([] { iec_family_check_rom_sum(&drive_units[0]); });
    EXPECT_TRUE(drive_log_has(lines, "Sum: 1991711."));

    // A 1571 image must fill its 32 KB.
    dir.write("half1571", shared_rom("dos1571").substr(0, 0x4000));
    // The 16 KB cut from a good 1571 ROM would be enough for a 1541, but here it is refused. The
    // byte read afterwards still comes from the first image.
    lines = drive_logged([] { EXPECT_LT(resource_set("DosName1571", "half1571"), 0); });
    EXPECT_TRUE(drive_log_has(lines, "1571 ROM image not found.  Hardware-level 1571 emulation is not available."));
    uint8_t byte = 0;
    EXPECT_EQ(machine_drives_rom_byte(1571, 0x8000, &byte), 0);
    EXPECT_EQ(byte, static_cast<uint8_t>(shared_rom("dos1571")[0]));
}

TEST_F(drive_roms, the_same_rom_name_again_loads_nothing)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    ASSERT_EQ(drive_startup(), 0);
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(resource_set("DosName1571", "dos1571"), 0); });
    EXPECT_FALSE(drive_log_has(lines, "Loading system file"));
    lines = drive_logged([] { EXPECT_EQ(resource_set("DosName1541ii", "d1541II"), 0); });
    EXPECT_FALSE(drive_log_has(lines, "Loading system file"));
    // The copy has the same contents under another name and is loaded, so it is the name that
    // decides and not the data.
    dir.write("other1571", shared_rom("dos1571"));
    lines = drive_logged([] { EXPECT_EQ(resource_set("DosName1571", "other1571"), 0); });
    EXPECT_TRUE(drive_log_has(lines, "Loading system file"));
}

TEST_F(drive_roms, a_16_kb_image_is_mirrored_and_a_larger_one_fills_the_area)
{
    // Synthetic images: each byte tells its offset's page.
    std::string image16(0x4000, '\0'), image20(0x5000, '\0');
    // Pages of the small image read $00 to $3F and those of the large one $80 to $CF, so any byte
    // tells which image and which page it came from. None of the large image's bytes is 0, which
    // sets it apart from the empty area below it.
    for (size_t i = 0; i < image16.size(); i++)
        image16[i] = static_cast<char>(i >> 8);
    for (size_t i = 0; i < image20.size(); i++)
        image20[i] = static_cast<char>(0x80 | (i >> 8));
    dir.write("dos1541", image16);
    dir.write("big1541ii", image20);
    ASSERT_EQ(resource_set("DosName1541ii", "big1541ii"), 0);
    ASSERT_EQ(resource_set("Drive9Type", 1542), 0);
    ASSERT_EQ(drive_startup(), 0);
    // These images do not hold the code that the idle patch expects, so the area can be compared
    // without putting any bytes back.
    EXPECT_EQ(rom_area(0, 0x8000, 0x4000), bytes_of(image16));
    EXPECT_EQ(rom_area(0, 0xc000, 0x100), bytes_of(image16.substr(0, 0x100)));
    // 20 KB sit at the top, below them nothing.
    EXPECT_EQ(rom_area(1, 0x8000, 0x100), std::vector<uint8_t>(0x100, 0));
    // An image of $5000 bytes that ends at $FFFF starts at $B000.
    EXPECT_EQ(rom_area(1, 0xb000, 0x5000), bytes_of(image20));
    EXPECT_EQ(drive_units[1].enable, 1);
    EXPECT_EQ(drive_led_colours[1], 1);
    EXPECT_EQ(serial_restricted_units(), (1u << 8) | (1u << 9));
}

TEST_F(drive_roms, the_idle_patch_comes_and_goes_with_the_idle_method)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    ASSERT_EQ(drive_startup(), 0);
    EXPECT_EQ(idle_bytes(0), IDLE_PATCHED);
    // The bytes replaced by the patch are kept in the unit, and switching the method restores the
    // ROM from them.
    EXPECT_EQ(std::vector<uint8_t>(drive_units[0].rom_idle_bytes, drive_units[0].rom_idle_bytes + 5),
              IDLE_ORIGINAL);
    ASSERT_EQ(resource_set("Drive8IdleMethod", 0), 0);
    EXPECT_EQ(idle_bytes(0), IDLE_ORIGINAL);
    ASSERT_EQ(resource_set("Drive8IdleMethod", 2), 0);
    EXPECT_EQ(idle_bytes(0), IDLE_PATCHED);
    // Choosing the patching method twice must not save the patch itself as the original. Method 1
    // then brings the true bytes back, which would fail if it had.
    ASSERT_EQ(resource_set("Drive8IdleMethod", 2), 0);
    ASSERT_EQ(resource_set("Drive8IdleMethod", 1), 0);
    EXPECT_EQ(idle_bytes(0), IDLE_ORIGINAL);
    // A type change fills the area afresh and patches it again.
    ASSERT_EQ(resource_set("Drive8IdleMethod", 2), 0);
    // Passing through the 1541-II replaces the ROM contents under the saved bytes, so both the
    // patch and the saved originals are checked again after the return.
    ASSERT_EQ(resource_set("Drive8Type", 1542), 0);
    ASSERT_EQ(resource_set("Drive8Type", 1541), 0);
    EXPECT_EQ(idle_bytes(0), IDLE_PATCHED);
    EXPECT_EQ(std::vector<uint8_t>(drive_units[0].rom_idle_bytes, drive_units[0].rom_idle_bytes + 5),
              IDLE_ORIGINAL);
    // The 1541-II is never patched.
    ASSERT_EQ(resource_set("Drive9Type", 1542), 0);
    EXPECT_EQ(idle_bytes(1), IDLE_ORIGINAL);
}

TEST_F(drive_roms, a_rom_with_other_code_at_the_idle_loop_is_left_unpatched)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    std::string changed = shared_rom("dos1541");
    // One byte of the five differs: $EAE8 is offset $2AE8 in the file and entry 2 in the tables.
    // That is enough to keep the other four from being patched too.
    changed[0xeae8 - 0xc000] = '\x60';
    dir.write("odd1541", changed);
    ASSERT_EQ(resource_set("DosName1541", "odd1541"), 0);
    // The search path is narrowed to the test's directory, where the changed image was written.
    use_path(dir.path);
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(drive_startup(), 0); });
    EXPECT_TRUE(drive_log_has(lines, "Drive 8: Warning - The 1541 ROM does not hold the expected idle loop"));
    std::vector<uint8_t> expected = IDLE_ORIGINAL;
    expected[2] = 0x60;
    EXPECT_EQ(idle_bytes(0), expected);
    EXPECT_EQ(setting("Drive8IdleMethod"), 2);
    // Switching the method off and on leaves the ROM as it is.
    ASSERT_EQ(resource_set("Drive8IdleMethod", 0), 0);
    // Nothing was patched, so switching the method off has nothing to restore and must not write
    // five expected bytes over this ROM.
    EXPECT_EQ(idle_bytes(0), expected);
    ASSERT_EQ(resource_set("Drive8IdleMethod", 2), 0);
    EXPECT_EQ(idle_bytes(0), expected);
}

TEST_F(drive_roms, the_1581_job_patch_goes_only_over_the_code_it_expects)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    ASSERT_EQ(drive_startup(), 0);
    drive_unit *drive = &drive_units[1];
    // The 1581 does not run yet; its ROM area is filled as a type change would.
    drive->type = 1581;
    // The copy has to come before the patch, which compares the unit's ROM area with the code it
    // expects.
    iec_family_copy_rom(drive);
    driverom_apply_patches(1);
    EXPECT_EQ(rom_area(1, 0xaf6f, 3), (std::vector<uint8_t>{0x4c, 0xca, 0xaf}));
    EXPECT_EQ(rom_area(1, 0xc0be, 1), std::vector<uint8_t>{0x00});
    // A second call meets its own patch and must leave it as it is.
    driverom_apply_patches(1);
    EXPECT_EQ(rom_area(1, 0xaf6f, 3), (std::vector<uint8_t>{0x4c, 0xca, 0xaf}));

    iec_family_copy_rom(drive);
    drive->rom_image[0xc0be - 0x8000] = 0xea;
    std::vector<std::string> lines = drive_logged([] { driverom_apply_patches(1); });
    EXPECT_TRUE(drive_log_has(lines, "Drive 9: Warning - The 1581 ROM does not hold the expected code"));
    // Only the byte at $C0BE was changed, but the place at $AF6F keeps its original code as well:
    // the patch goes in completely or not at all.
    EXPECT_EQ(rom_area(1, 0xaf6f, 3), (std::vector<uint8_t>{0xe6, 0x40, 0xa2}));
    // The type was set behind the settings' back, so it is put back to none before the fixture
    // goes on to clean up.
    drive->type = 0;
}

TEST_F(drive_roms, the_ieee_488_roms_sit_at_the_top_of_their_units_space)
{
    DRIVE_REQUIRE_SHARED_ROMS();
    // A 2031 image saved with a load address loses its first two bytes.
    std::string image2031 = shared_rom("dos2031");
    // The length is given because the first byte is zero and would end the string at once. The two
    // bytes are the address $C000, low byte first.
    dir.write("prg2031", std::string("\x00\xc0", 2) + image2031);
    ASSERT_EQ(resource_set("DosName2031", "prg2031"), 0);
    std::vector<std::string> lines = drive_logged([] { EXPECT_EQ(drive_startup(), 0); });
    EXPECT_TRUE(drive_log_has(lines, "two bytes too large - removing assumed start address."));
    EXPECT_TRUE(drive_log_has(lines, "IEEEDriveROM: Error - 2040 ROM image not found.  Hardware-level 2040 emulation is not available."));
    EXPECT_TRUE(drive_log_has(lines, "IEEEDriveROM: Error - 3040 ROM image not found.  Hardware-level 3040 emulation is not available."));
    EXPECT_FALSE(drive_log_has(lines, "1001 ROM image not found"));
    uint8_t byte = 0;
    EXPECT_EQ(machine_drives_rom_byte(2031, 0xc000, &byte), 0);
    EXPECT_EQ(byte, static_cast<uint8_t>(image2031[0]));
    EXPECT_EQ(machine_drives_rom_byte(2031, 0xbfff, &byte), -1);
    std::string image4040 = shared_rom("dos4040"), image1001 = shared_rom("dos1001");
    EXPECT_EQ(machine_drives_rom_byte(4040, 0xd001, &byte), 0);
    EXPECT_EQ(byte, static_cast<uint8_t>(image4040[1]));
    // The three models share one image of 16 KB, so $FFFC is byte $3FFC for each of them.
    for (int type : {1001, 8050, 8250}) {
        EXPECT_EQ(machine_drives_rom_byte(type, 0xfffc, &byte), 0);
        EXPECT_EQ(byte, static_cast<uint8_t>(image1001[0x3ffc]));
    }
    EXPECT_EQ(machine_drives_rom_byte(2040, 0xe000, &byte), -1);
    EXPECT_EQ(ieee_family_rom_available(2040), -1);
    EXPECT_EQ(ieee_family_rom_available(8250), 0);
    // Each family answers only for its own models: a 1541 is unknown here even when its ROM is
    // loaded.
    EXPECT_EQ(ieee_family_rom_available(1541), -1);

    // With the IEEE-488 cartridge a 2031 can be chosen; with its ROM it
    // runs at hardware level, the image in its unit's space.
    cartridge_active_kind = CARTRIDGE_IEEE488;
    EXPECT_EQ(drive_type_allowed(2031, 1), 1);
    ASSERT_EQ(resource_set("Drive9Type", 2031), 0);
    EXPECT_EQ(drive_units[1].enable, 1);
    EXPECT_EQ(setting("Drive9Type"), 2031);
    EXPECT_EQ(drive_units[1].rom_image[0xc000 - 0x8000], static_cast<uint8_t>(image2031[0]));
}

TEST_F(drive_roms, availability_before_and_after_start_up)
{
    // Before start-up every model of the family counts as present.
    EXPECT_EQ(iec_family_rom_available(1541), 0);
    EXPECT_EQ(iec_family_rom_available(1581), 0);
    EXPECT_EQ(iec_family_rom_available(DRIVEROM_ANY_TYPE), 0);
    EXPECT_EQ(iec_family_rom_available(2031), -1);
    EXPECT_EQ(iec_family_rom_available(0), 0);
    // A full 32 KB image for the 1581 alone, so that after start-up one model is present and the
    // others are not.
    dir.write("dos1581", std::string(0x8000, '\x01'));
    ASSERT_EQ(drive_startup(), 0);
    EXPECT_EQ(iec_family_rom_available(1541), -1);
    EXPECT_EQ(iec_family_rom_available(1581), 0);
    // One loaded ROM is enough for the question about any type to be answered with 0.
    EXPECT_EQ(iec_family_rom_available(DRIVEROM_ANY_TYPE), 0);
    EXPECT_EQ(machine_drives_rom_available(1571), -1);
}

} // namespace
