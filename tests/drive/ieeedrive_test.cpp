// The IEEE-488 drive family without a drive processor: the unit's line
// drivers, the 2031's VIA1 and the dual drives' RIOTs on the bus lines
// (ATN acknowledge, device-number jumpers, indicators, the data lines
// under ATN, the PA7 edge), the family's memory map, the chips' snapshot
// modules, and the DOS ROM settings with their loaders.

#include "drive/ieeedrive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/cmdline.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/sysfile.h"
#include "drive/drivecpu.h"
#include "drive/driverom.h"
#include "drive/fdc.h"
#include "drive/ieee488.h"
#include "drive/ieeechips.h"
#include "drive_chip_fixture.h"
#include "support/snapshot_files.h"
#include "support/testdata.h"

namespace {

using drive_chip_test::prepare_unit;
using drive_chip_test::release_unit;

constexpr uint8_t CPU = IEEE488_OWNER_CPU;

struct drive_ieee_unit : ::testing::Test {
    drivecpu_state *cpu = nullptr;

    void SetUp() override
    {
        ieee488_bus_init();
        // With the virtual device off, answers on the bus come from the unit's own chips alone.
        ieee488_set_virtual_device(0);
    }
    void TearDown() override
    {
        // A unit with an alarm context was prepared by the test; the others have nothing to
        // release.
        for (drivecpu_state &unit : drivecpu_units)
            if (unit.alarms != nullptr)
                release_unit(&unit);
        drive_units[0].enable = drive_units[1].enable = 0;
        ieee488_bus_init();
        ieee488_set_virtual_device(1);
    }

    // A unit of the type with the family's chips and map, reset.
    drivecpu_state *unit_of(int unit, int type)
    {
        drivecpu_state *c = prepare_unit(unit, type, 1000);
        ieee_family_setup_chip_contexts(c);
        testing::internal::CaptureStderr();
        ieee_family_init_chips(c);
        testing::internal::GetCapturedStderr();
        // Fills the whole map with open bus first. Pages that the family does not map then read as
        // the high byte of their address, which the map tests check.
        for (int page = 0; page < DRIVE_PAGE_ENTRIES; page++) {
            c->read_table_plain[page] = drive_chip_test::open_bus;
            c->store_table_plain[page] = drive_chip_test::store_ignored;
        }
        ieee_family_map_memory(c, type);
        for (int page = 0; page < DRIVE_PAGE_ENTRIES; page++) {
            // Entry 256 repeats page 0, so a page number one beyond 255 still finds a handler.
            c->read_table[page] = c->read_table_plain[page == 256 ? 0 : page];
            c->store_table[page] = c->store_table_plain[page == 256 ? 0 : page];
        }
        ieee_family_reset_chips(c);
        // Enabled after map and reset are done, because an enabled unit reacts to ATN on the bus.
        drive_units[unit].enable = 1;
        return c;
    }
    // Goes through the same page tables as the drive processor, so reading a chip register has its
    // usual side effects.
    static uint8_t peek(drivecpu_state *c, uint16_t a) { return c->read_table[a >> 8](c, a); }
    static void poke(drivecpu_state *c, uint16_t a, uint8_t v) { c->store_table[a >> 8](c, a, v); }
};

TEST_F(drive_ieee_unit, each_unit_drives_the_lines_with_its_own_owner_bit)
{
    drivecpu_state *c = unit_of(1, DRIVE_TYPE_2031);
    // The computer holds the line as well, to show that the unit's hook sets and clears its own
    // bit without touching the other.
    set_ndac(CPU);
    c->bus_hooks.ieee_line_hooks[IEEE_HOOK_NDAC](1);
    EXPECT_EQ(ieee488_bus.ndac_line, CPU | IEEE488_OWNER_UNIT9);
    c->bus_hooks.ieee_line_hooks[IEEE_HOOK_NDAC](0);
    EXPECT_EQ(ieee488_bus.ndac_line, CPU);
    c->bus_hooks.ieee_set_bus(0x12);
    EXPECT_EQ(ieee488_bus.drv1_bus, 0x12);
    drivecpu_state *c8 = unit_of(0, DRIVE_TYPE_2031);
    c8->bus_hooks.ieee_line_hooks[IEEE_HOOK_EOI](1);
    EXPECT_EQ(ieee488_bus.eoi_line, IEEE488_OWNER_UNIT8);
}

TEST_F(drive_ieee_unit, a_2031_reads_its_device_number_while_ca2_is_low)
{
    for (int unit : {0, 1}) {
        drivecpu_state *c = unit_of(unit, DRIVE_TYPE_2031);
        poke(c, 0x1802, 0x03); // PB0 and PB1 outputs, high
        poke(c, 0x1800, 0x03);
        // In the VIA's peripheral control register 0x0c makes CA2 a low output and 0x0e a high
        // one. While it is low the jumpers override port B: the two bits were written as 3 but
        // read 0 on unit 8 and 1 on unit 9.
        poke(c, 0x180c, 0x0c); // CA2 low
        EXPECT_EQ(peek(c, 0x1800) & 0x03, unit) << "unit " << unit + 8;
        poke(c, 0x180c, 0x0e); // CA2 high
        EXPECT_EQ(peek(c, 0x1800) & 0x03, 0x03);
    }
}

TEST_F(drive_ieee_unit, a_listening_2031_holds_ndac_and_nrfd_until_it_acknowledges_atn)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_2031);
    poke(c, 0x1802, 0x17); // PB0-2 and PB4 outputs
    // 0x06 sets PB1 and PB2 and leaves PB0, the ATN acknowledge, and PB4, the talk switch, low.
    poke(c, 0x1800, 0x06); // listening, NRFD and NDAC released, no acknowledge
    EXPECT_EQ(ieee488_bus.ndac_line, 0);
    EXPECT_EQ(ieee488_bus.nrfd_line, 0);
    // The edge must be chosen before ATN is asserted. The interrupt flag checked below is set by
    // the edge itself, not by the level.
    poke(c, 0x180c, 0x01); // CA1 on the rising edge: ATN asserted
    set_atn(CPU);
    EXPECT_EQ(ieee488_bus.ndac_line, IEEE488_OWNER_UNIT8);
    EXPECT_EQ(ieee488_bus.nrfd_line, IEEE488_OWNER_UNIT8);
    EXPECT_EQ(peek(c, 0x1800) & 0x80, 0x80) << "PB7 shows ATN";
    EXPECT_NE(c->via1d2031.ifr & VIA_IM_CA1, 0) << "ATN on CA1";
    // Same value with PB0 set. The acknowledge now matches the asserted ATN, and the unit lets
    // both handshake lines go.
    poke(c, 0x1800, 0x07);
    EXPECT_EQ(ieee488_bus.ndac_line, 0);
    EXPECT_EQ(ieee488_bus.nrfd_line, 0);
}

TEST_F(drive_ieee_unit, a_talking_2031_drives_data_dav_and_eoi)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_2031);
    poke(c, 0x1803, 0xff);
    poke(c, 0x1801, 0xa5);
    poke(c, 0x1802, 0x5f);
    // 0x17 is PB0, PB1, PB2 and PB4 high. PB3 and PB6 are outputs and low, which asserts EOI and
    // DAV.
    poke(c, 0x1800, 0x17); // talk, DAV and EOI asserted, acknowledge set (ATN released: holds)
    EXPECT_EQ(ieee488_bus.drv0_bus, 0xa5);
    EXPECT_EQ(ieee488_bus.dav_line, IEEE488_OWNER_UNIT8);
    EXPECT_EQ(ieee488_bus.eoi_line, IEEE488_OWNER_UNIT8);
    // PB3 and PB6 are still low and port A still holds 0xa5, yet the lines and the data bus are
    // released, because PB4 low turns the drivers to listening.
    poke(c, 0x1800, 0x06); // listening again
    EXPECT_EQ(ieee488_bus.drv0_bus, 0xff);
    EXPECT_EQ(ieee488_bus.dav_line, 0);
}

TEST_F(drive_ieee_unit, a_dual_drive_lights_unit_9s_indicator_and_a_1001_does_not)
{
    struct { int type; int unit9_led; } cases[] = {{DRIVE_TYPE_4040, 3}, {DRIVE_TYPE_1001, 0}};
    for (const auto &k : cases) {
        drivecpu_state *c = unit_of(0, k.type);
        EXPECT_EQ(drive_units[0].led_status, 3) << "reset lights it";
        // Cleared after the reset, so that a 0 on unit 9 below means that the write did not touch
        // it.
        drive_units[1].led_status = 0;
        poke(c, 0x0283, 0x38);
        // PB3 to PB5 are outputs and PB4 stays low. Unit 8 then shows 2; on the 4040 unit 9 shows
        // 3, on the single-drive 1001 it keeps its 0.
        poke(c, 0x0282, 0x28); // PB3 and PB5
        EXPECT_EQ(drive_units[0].led_status, 2);
        EXPECT_EQ(drive_units[1].led_status, k.unit9_led) << k.type;
    }
}

TEST_F(drive_ieee_unit, riot1_leaves_the_data_lines_released_while_atn_is_asserted)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_8050);
    poke(c, 0x0203, 0xff);
    poke(c, 0x0202, 0x5a);
    EXPECT_EQ(ieee488_bus.drv0_bus, 0x5a);
    set_atn(CPU);
    EXPECT_EQ(ieee488_bus.drv0_bus, 0xff) << "ATN releases the data lines";
    // A write under ATN is kept in the port but not put on the bus; it appears as 0x66 once ATN is
    // released.
    poke(c, 0x0202, 0x66);
    EXPECT_EQ(ieee488_bus.drv0_bus, 0xff);
    clr_atn(static_cast<uint8_t>(~CPU));
    EXPECT_EQ(ieee488_bus.drv0_bus, 0x66);
    // The unit's own output must be 0xff here, or it would pull lines low and be mixed into the
    // computer's 0x0f.
    poke(c, 0x0202, 0xff);
    cpu_set_bus(0x0f);
    EXPECT_EQ(peek(c, 0x0200), 0x0f) << "port A reads the bus";
}

TEST_F(drive_ieee_unit, riot2_reads_the_lines_and_takes_atn_on_pa7)
{
    drivecpu_state *c = unit_of(1, DRIVE_TYPE_1001);
    poke(c, 0x0281, 0x1f); // PA0-4 outputs
    // 0x1c sets PA2, PA3 and PA4 and leaves PA0 and PA1 low, which holds no handshake line as long
    // as ATN is released.
    poke(c, 0x0280, 0x1c); // ready for data, acknowledge matching no ATN, EOI and DAV released
    EXPECT_EQ(ieee488_bus.nrfd_line, 0);
    EXPECT_EQ(ieee488_bus.ndac_line, 0);
    // Selected before set_atn, since the flag records an edge that happens after the choice.
    poke(c, 0x0285, RIOT_EDGE_RISING); // edge control: rising edge
    set_atn(CPU);
    EXPECT_NE(c->riot2.irq_flags & RIOT_FLAG_PA7, 0) << "ATN's edge on PA7";
    EXPECT_EQ(ieee488_bus.nrfd_line, IEEE488_OWNER_UNIT9) << "not acknowledged yet";
    EXPECT_EQ(ieee488_bus.ndac_line, IEEE488_OWNER_UNIT9);
    EXPECT_EQ(peek(c, 0x0280) & 0xe0, 0xe0) << "ATN high bit, DAV and EOI released";
    set_dav(CPU);
    // PA6 alone has dropped, from 0xe0 to 0xa0: it follows DAV and reads low while the line is
    // asserted.
    EXPECT_EQ(peek(c, 0x0280) & 0xe0, 0xa0);
    // 0x39 has its two top bits clear for the asserted handshake lines and bit 0 set for unit 9.
    EXPECT_EQ(peek(c, 0x0282), 0x39) << "NRFD and NDAC asserted, jumpers, unit 9";
}

TEST_F(drive_ieee_unit, the_dual_drives_map_their_ram_riots_and_shared_ram)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_4040);
    // The 1 KB block at $1000 repeats through $1FFF, so one write is seen at four addresses.
    poke(c, 0x1000, 0x77);
    for (uint16_t a : {0x1400, 0x1800, 0x1c00})
        EXPECT_EQ(peek(c, a), 0x77) << std::hex << a;
    // The RIOTs' 256 bytes come first in the RAM array and the shared RAM follows. $1000 is index
    // 0x100, and $5000, four 1 KB blocks on, is 0x1100.
    EXPECT_EQ(c->ram[0x100], 0x77);
    // The zero page and the stack page are the same memory on these drives, so $0080 and $0180 are
    // one byte.
    poke(c, 0x0080, 0x44);
    EXPECT_EQ(peek(c, 0x0180), 0x44);
    poke(c, 0x5000, 0x99);
    EXPECT_EQ(c->ram[0x1100], 0x99);
    poke(c, 0x0202, 0x3c);
    EXPECT_EQ(c->riot1.regs[RIOT_ORB], 0x3c);
    poke(c, 0x0282, 0x3c);
    EXPECT_EQ(c->riot2.regs[RIOT_ORB], 0x3c);
    // The image array starts at $8000: index 0x7fff is $FFFF and 0x5000 is $D000, where the 4040's
    // ROM begins.
    c->drive->rom_image[0x7fff] = 0xe2;
    c->drive->rom_image[0x5000] = 0xd0;
    EXPECT_EQ(peek(c, 0xffff), 0xe2);
    EXPECT_EQ(peek(c, 0xd000), 0xd0);
    EXPECT_EQ(peek(c, 0xc000), 0xc0) << "below the 4040's ROM: open bus";
    EXPECT_EQ(c->stack_page, c->ram) << "the stack page is the zero page";
}

TEST_F(drive_ieee_unit, the_2031_maps_2_kb_of_ram_and_its_rom)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_2031);
    poke(c, 0x0123, 0x55);
    // The 2 KB at $0000 appear again at $2000 and $6000, but $0923 lies just above them and reads
    // as open bus.
    EXPECT_EQ(peek(c, 0x2123), 0x55);
    EXPECT_EQ(peek(c, 0x6123), 0x55);
    EXPECT_EQ(peek(c, 0x0923), 0x09) << "open bus";
    c->drive->rom_image[0x4000] = 0x31;
    EXPECT_EQ(peek(c, 0xc000), 0x31);
    // Unlike the dual drives, the 2031 has a stack page of its own, one page above the zero page.
    EXPECT_EQ(c->stack_page, c->ram + 0x100);
}

TEST_F(drive_ieee_unit, a_unit_switched_off_mid_handshake_lets_go_of_the_bus)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_2031);
    poke(c, 0x1802, 0x17);
    poke(c, 0x1800, 0x06);
    set_atn(CPU); // the drive holds NDAC and NRFD: ATN not acknowledged
    ASSERT_EQ(ieee488_bus.ndac_line, IEEE488_OWNER_UNIT8);
    // The unit is marked as off before its lines are released, so that the ATN change further down
    // finds it switched off.
    drive_units[0].enable = 0;
    ieee_family_release_lines(0);
    EXPECT_EQ(ieee488_bus.ndac_line, 0);
    EXPECT_EQ(ieee488_bus.nrfd_line, 0);
    EXPECT_EQ(ieee488_bus.drv0_bus, 0xff);
    // ATN going away is another bus event, and a unit that still listened could pull its lines
    // again.
    clr_atn(static_cast<uint8_t>(~CPU));
    EXPECT_EQ(ieee488_bus.ndac_line, 0) << "a switched-off unit hears no ATN";
}

TEST_F(drive_ieee_unit, resetting_a_serial_bus_unit_leaves_the_ieee_bus_and_its_indicator_alone)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_1541);
    drive_units[0].led_status = 0;
    // unit_of() has already reset the chips once; this second reset runs with the indicator at 0,
    // so lighting it would show.
    ieee_family_reset_chips(c);
    EXPECT_EQ(ieee488_bus.nrfd_line, 0);
    EXPECT_EQ(ieee488_bus.ndac_line, 0);
    EXPECT_EQ(drive_units[0].led_status, 0);
}

struct drive_ieee_modules : drive_ieee_unit {
    temp_dir dir;
    // Built from dir, which therefore has to be declared before it: members are initialised in the
    // order of their declaration.
    std::string file_name = dir.file("ieee.qsf");

    int save(drivecpu_state *c)
    {
        return snapshot_files_save(file_name, [c](snapshot_file *f) { return ieee_family_write_chip_modules(c, f); });
    }
    int load(drivecpu_state *c)
    {
        return snapshot_files_load(file_name, [c](snapshot_file *f) {
            // The log text is caught and dropped because some tests make the read fail on purpose;
            // the result is what counts.
            testing::internal::CaptureStderr();
            int r = ieee_family_read_chip_modules(c, f);
            testing::internal::GetCapturedStderr();
            return r;
        });
    }
};

TEST_F(drive_ieee_modules, a_4040_saves_and_restores_its_riots_and_controller)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_4040);
    poke(c, 0x0203, 0xf0);
    poke(c, 0x0283, 0x0f);
    fdc_units[0].last_track = 18;
    fdc_units[0].last_sector = 7;
    ASSERT_EQ(save(c), 0);
    // Overwrites what was saved, so that the values checked below can only come from the file.
    poke(c, 0x0203, 0x00);
    poke(c, 0x0283, 0x00);
    fdc_units[0].last_track = 1;
    fdc_units[0].state = FDC_OFF;
    ASSERT_EQ(load(c), 0);
    EXPECT_EQ(c->riot1.regs[RIOT_DDRB], 0xf0);
    EXPECT_EQ(c->riot2.regs[RIOT_DDRB], 0x0f);
    EXPECT_EQ(fdc_units[0].last_track, 18);
    EXPECT_EQ(fdc_units[0].last_sector, 7);
    EXPECT_EQ(fdc_units[0].state, FDC_START);
}

TEST_F(drive_ieee_modules, a_2031_restores_its_via1_and_drives_the_lines_again)
{
    drivecpu_state *c = unit_of(1, DRIVE_TYPE_2031);
    poke(c, 0x1803, 0xff);
    poke(c, 0x1801, 0x3c);
    poke(c, 0x1802, 0x5f);
    poke(c, 0x1800, 0x17); // talking with DAV and EOI asserted
    ASSERT_EQ(save(c), 0);
    // Puts the unit back to listening with the data lines free. DAV reappearing after the load
    // proves that the restored registers were applied to the bus, not merely stored.
    poke(c, 0x1800, 0x06);
    poke(c, 0x1801, 0xff);
    ASSERT_EQ(ieee488_bus.dav_line, 0);
    ASSERT_EQ(load(c), 0);
    EXPECT_EQ(c->via1d2031.regs[VIA_PRB], 0x17);
    EXPECT_EQ(ieee488_bus.drv1_bus, 0x3c) << "the restored port drives the data lines";
    EXPECT_EQ(ieee488_bus.dav_line, IEEE488_OWNER_UNIT9);
}

TEST_F(drive_ieee_modules, a_missing_riot_module_fails_the_whole_read)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_2031);
    ASSERT_EQ(save(c), 0); // only the VIA1 module
    // With the type changed, the reader looks for RIOT modules in a file that holds just the
    // VIA1's. Switching back and loading the same file shows that the type was the cause.
    c->drive->type = DRIVE_TYPE_4040;
    EXPECT_EQ(load(c), -1);
    c->drive->type = DRIVE_TYPE_2031;
    EXPECT_EQ(load(c), 0);
}

TEST_F(drive_ieee_modules, a_controller_state_beyond_running_is_refused)
{
    drivecpu_state *c = unit_of(0, DRIVE_TYPE_8250);
    // Writing does not check the state, so the bad value reaches the file. The reader has to
    // refuse it, and the live state must remain as it was before the load.
    fdc_units[0].state = 5;
    ASSERT_EQ(save(c), 0);
    fdc_units[0].state = FDC_RUNNING;
    EXPECT_EQ(load(c), -1);
    EXPECT_EQ(fdc_units[0].state, FDC_RUNNING);
}

struct drive_ieee_roms : ::testing::Test {
    std::string roms;

    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(rom_dir, "roms/DRIVES");
        roms = std::filesystem::absolute(rom_dir).string();
        resource_store_free();
        resource_store_create("C64");
        system_file_setup("C64");
        ASSERT_EQ(system_file_register_resources(), 0);
        ASSERT_EQ(ieee_family_register_resources(), 0);
        resource_set("Directory", roms.c_str());
        resource_apply_factory_values();
        // Set a second time because applying the factory values also puts Directory back to its
        // default.
        resource_set("Directory", roms.c_str());
        // Switched on last, when the directory and the ROM names have their values.
        driverom_loading_enabled = 1;
    }
    void TearDown() override
    {
        // These globals outlive the test, so they are put back here; otherwise later tests would
        // find ROM loading on or a drive type set.
        driverom_loading_enabled = 0;
        drive_started = 0;
        drive_units[0].type = 0;
        ieee_family_free_resources();
        system_file_release();
        system_file_release_directory();
        resource_store_free();
    }
};

TEST_F(drive_ieee_roms, the_present_images_load_and_the_missing_ones_say_so)
{
    testing::internal::CaptureStderr();
    // One missing image makes the result -1, but the loader carries on with the rest: both
    // messages appear, and the 2031, 8250 and 4040 images are available afterwards.
    EXPECT_EQ(ieee_family_load_roms(), -1) << "no 2040 or 3040 image here";
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("2040 ROM image not found.  Hardware-level 2040 emulation is not available."),
              std::string::npos) << log;
    EXPECT_NE(log.find("3040 ROM image not found.  Hardware-level 3040 emulation is not available."),
              std::string::npos);
    EXPECT_EQ(log.find("2031 ROM image not found"), std::string::npos);
    drive_started = 1;
    EXPECT_EQ(ieee_family_rom_available(DRIVE_TYPE_2031), 0);
    EXPECT_EQ(ieee_family_rom_available(DRIVE_TYPE_8250), 0);
    EXPECT_EQ(ieee_family_rom_available(DRIVE_TYPE_4040), 0);
    EXPECT_EQ(ieee_family_rom_available(DRIVE_TYPE_2040), -1);
    EXPECT_EQ(ieee_family_rom_available(DRIVE_TYPE_1541), -1);
    // A number that is no drive type gives 0, while the 1541, a drive of another family, gives -1.
    // A 0 therefore does not prove that the type exists.
    EXPECT_EQ(ieee_family_rom_available(9999), 0);
    uint8_t byte = 0;
    EXPECT_EQ(ieee_family_rom_byte(DRIVE_TYPE_2040, 0xe000, &byte), -1);
    EXPECT_EQ(ieee_family_rom_byte(DRIVE_TYPE_8050, 0xfffc, &byte), 0);
    // A unit of the type takes its image, at its place.
    drive_units[0].type = DRIVE_TYPE_4040;
    // Cleared first, so that the byte just below the 4040's ROM, index 0x4fff or $CFFF, shows
    // whether the install wrote too low.
    memset(drive_units[0].rom_image, 0, DRIVE_ROM_SIZE);
    ieee_family_install_rom(&drive_units[0]);
    EXPECT_EQ(ieee_family_rom_byte(DRIVE_TYPE_4040, 0xfffc, &byte), 0);
    // $FFFC minus the array's start at $8000 gives index 0x7ffc.
    EXPECT_EQ(drive_units[0].rom_image[0x7ffc], byte);
    EXPECT_EQ(drive_units[0].rom_image[0x4fff], 0) << "nothing below $D000";
}

TEST_F(drive_ieee_roms, a_name_that_finds_nothing_keeps_the_image_loaded)
{
    testing::internal::CaptureStderr();
    ieee_family_load_roms();
    testing::internal::GetCapturedStderr();
    drive_started = 1;
    testing::internal::CaptureStderr();
    // The setting is refused, and the image from the first load must survive: the old one may be
    // replaced only after the new file has been read.
    EXPECT_EQ(resource_set("DosName2031", "nothing-here"), -1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("2031 ROM image not found."), std::string::npos);
    EXPECT_EQ(ieee_family_rom_available(DRIVE_TYPE_2031), 0);
}

TEST_F(drive_ieee_roms, a_2031_file_with_a_load_address_loads_without_it)
{
    temp_dir here;
    // 16 KB of ROM plus two bytes of load address, low byte first: 00 C0 is $C000. File offset 2
    // then belongs at $C000 and offset 0x4001 at $FFFF, which the two marker bytes check.
    std::string file(0x4002, '\0');
    file[0] = 0x00;
    file[1] = static_cast<char>(0xc0);
    file[2] = 0x42;
    file[0x4001] = 0x24;
    here.write("dos2031x", file);
    // Points the search at the temporary directory, so the name is found there and not among the
    // ROM images.
    resource_set("Directory", here.path.c_str());
    drive_started = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(resource_set("DosName2031", "dos2031x"), 0);
    testing::internal::GetCapturedStderr();
    uint8_t byte = 0;
    ASSERT_EQ(ieee_family_rom_byte(DRIVE_TYPE_2031, 0xc000, &byte), 0);
    EXPECT_EQ(byte, 0x42);
    ASSERT_EQ(ieee_family_rom_byte(DRIVE_TYPE_2031, 0xffff, &byte), 0);
    EXPECT_EQ(byte, 0x24);
}

TEST(drive_ieee_options, each_dos_rom_has_its_option)
{
    ASSERT_EQ(cmdline_table_create(), 0);
    ASSERT_EQ(ieee_family_register_options(), 0);
    struct { const char *option, *setting, *help; } rows[] = {
        {"-dos2031", "DosName2031", "Specify name of 2031 DOS ROM image"},
        {"-dos2040", "DosName2040", "Specify name of 2040 DOS ROM image"},
        {"-dos3040", "DosName3040", "Specify name of 3040 DOS ROM image"},
        {"-dos4040", "DosName4040", "Specify name of 4040 DOS ROM image"},
        {"-dos1001", "DosName1001", "Specify name of 1001/8050/8250 DOS ROM image"},
    };
    for (const auto &row : rows) {
        int ambiguous = 0;
        const option_declaration *o = cmdline_find_option(row.option, &ambiguous);
        // The lookup returns null for an unknown option, so this must stop the test before the
        // fields are read.
        ASSERT_NE(o, nullptr) << row.option;
        EXPECT_STREQ(o->resource_name, row.setting);
        EXPECT_STREQ(o->param_name, "<name>");
        EXPECT_STREQ(o->description, row.help);
    }
    cmdline_table_free();
}

} // namespace
