// The drive memory maps of the serial-bus family: RAM and its mirrors, open
// bus, the VIA pages, the ROM, the wrap past $FFFF, the 1541's RAM
// expansions, the ROM start and the monitor's I/O lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/cia1571d.h"
#include "drive/cia1581d.h"
#include "drive/drivecpu_fixture.h"
#include "drive/ieeechips.h"
#include "drive/wd1770.h"
#include "drive/via1d1541.h"
#include "drive/riot.h"
#include "drive/via2d.h"
#include "monitor/mon_hooks.h"
#include "support/log_capture.h"

namespace {

// Works on the page tables of the drive CPU: the helpers go through the CPU's own byte access, so
// a test sees the same routing as a running program.
struct drivemem_test : drivecpu_test {
    uint8_t read(uint16_t address) { return drivecpu_read_byte(cpu, address); }
    void store(uint16_t address, uint8_t value) { drivecpu_write_byte(cpu, address, value); }
    void set_type(int type)
    {
        // The map is not derived from the type at each access, so changing the type has no effect
        // on it until it is rebuilt.
        drive->type = type;
        drivemem_build_map(cpu, type);
    }
    // Index n stands for the 8 KB block at $2000 * (n + 1): 0 is $2000, 3 is $8000 and 4 is $A000.
    // The flag alone changes nothing until the rebuild.
    void set_expansion(int index, int on)
    {
        drive->ram_expansion[index] = on;
        drivemem_build_map(cpu, drive->type);
    }
};

TEST_F(drivemem_test, a_1541_mirrors_its_2k_of_ram_and_reads_open_bus_elsewhere)
{
    store(0x0000, 0x5a);
    store(0x07ff, 0xa5);
    // Only the low 11 bits select a RAM byte: $2000 falls on offset 0, and $47FF on $7FF, the last
    // of the 2 KB.
    EXPECT_EQ(read(0x2000), 0x5a);
    EXPECT_EQ(read(0x47ff), 0xa5);
    EXPECT_EQ(read(0x6000), 0x5a);
    store(0x6001, 0x11);
    // A store through a mirror is checked in the array itself, which shows that the mirrors are
    // one memory and not copies kept alike.
    EXPECT_EQ(cpu->ram[1], 0x11);

    EXPECT_EQ(read(0x0800), 0x08) << "the high byte of the address";
    store(0x0800, 0x77);
    EXPECT_EQ(read(0x0800), 0x08) << "the store is lost";
    // $17FF is the last address before the VIA pages, so the open bus is checked right up to its
    // upper edge.
    EXPECT_EQ(read(0x17ff), 0x17);
    EXPECT_EQ(cpu->stack_page, cpu->ram + 0x100);
}

TEST_F(drivemem_test, the_via_pages_repeat_in_every_8k_block)
{
    // Each base is the high byte of an 8 KB block: with $60, VIA1 takes pages $78 to $7B and VIA2
    // $7C to $7F. Comparing the handlers tests the routing without touching a chip's registers.
    for (unsigned base : {0x00u, 0x20u, 0x40u, 0x60u}) {
        SCOPED_TRACE(base);
        for (unsigned page = base + 0x18; page <= base + 0x1b; page++) {
            EXPECT_EQ(cpu->read_table[page], via1d1541_read);
            EXPECT_EQ(cpu->store_table[page], via1d1541_store);
        }
        for (unsigned page = base + 0x1c; page <= base + 0x1f; page++) {
            EXPECT_EQ(cpu->read_table[page], via2d_read);
            EXPECT_EQ(cpu->store_table[page], via2d_store);
        }
    }
    // So $1810 and $3800 both reach VIA1, whose glue decodes the register
    // from the low four bits.
    EXPECT_EQ(cpu->read_table[0x1810 >> 8], cpu->read_table[0x3800 >> 8]);
}

TEST_F(drivemem_test, the_rom_fills_the_top_half_and_ignores_stores)
{
    // The ROM array covers $8000 to $FFFF, so an address maps to its offset less $8000 and $FFFF
    // is byte $7FFF.
    drive->rom_image[0x0000] = 0x12;
    drive->rom_image[0x7fff] = 0x34;
    EXPECT_EQ(read(0x8000), 0x12);
    EXPECT_EQ(read(0xffff), 0x34);
    store(0xffff, 0x00);
    EXPECT_EQ(read(0xffff), 0x34);
}

TEST_F(drivemem_test, an_access_past_ffff_wraps_to_page_0)
{
    // The tables have one entry more than there are pages. An indexed address may reach $10000,
    // whose page number is 256, and that entry has to repeat page 0.
    EXPECT_EQ(cpu->read_table[256], cpu->read_table[0]);
    EXPECT_EQ(cpu->store_table[256], cpu->store_table[0]);
    // LDA $FFFF,X with X = 1 reads $0000 through entry 256; STA $FFFF,X
    // stores there.
    asm6502 a(0xc000);
    a.ldx_imm(1);
    a.lda_absx(0xffff);
    // The loaded value is copied to $0010 because the last store overwrites $0000, so the read and
    // the write can be checked separately.
    a.sta_abs(0x0010);
    a.lda_imm(0x66);
    a.sta_absx(0xffff);
    a.label("end");
    // A jump to itself parks the CPU, so the rest of the run cannot execute whatever bytes follow
    // the program.
    a.jmp("end");
    boot(a);
    cpu->ram[0] = 0x3c;
    run(100);
    EXPECT_EQ(cpu->ram[0x10], 0x3c);
    EXPECT_EQ(cpu->ram[0], 0x66);
}

TEST_F(drivemem_test, the_1571_and_1581_maps)
{
    set_type(DRIVE_TYPE_1571);
    store(0x0001, 0x21);
    // $0801 shares its low 11 bits with $0001. The next page tested, $10, is already outside the
    // mirrored area and reads as its own high byte.
    EXPECT_EQ(read(0x0801), 0x21) << "2 KB mirrored up to $0FFF";
    EXPECT_EQ(read(0x1001), 0x10);
    EXPECT_EQ(cpu->read_table[0x18], via1d1541_read);
    EXPECT_EQ(cpu->read_table[0x1c], via2d_read);
    // The last page of the range is tested for reads and the first for stores, so both edges are
    // covered with two checks.
    EXPECT_EQ(cpu->read_table[0x2f], wd1770_read) << "the WD1770 at $2000-$2FFF";
    EXPECT_EQ(cpu->store_table[0x20], wd1770_store);
    EXPECT_EQ(cpu->read_table[0x40], cia1571d_read) << "the CIA at $4000-$7FFF";
    EXPECT_EQ(cpu->store_table[0x7f], cia1571d_store);
    EXPECT_EQ(read(0x3800), 0x38) << "no VIA mirror in the 1571";
    EXPECT_EQ(drive->rom_start, 0x8000);

    // The same CPU is rebuilt for another model, so entries left from the 1571 would show here,
    // such as its VIAs at $1800 or its WD1770 at $2000.
    set_type(DRIVE_TYPE_1581);
    store(0x1fff, 0x81);
    EXPECT_EQ(cpu->ram[0x1fff], 0x81);
    EXPECT_EQ(read(0x2000), 0x20);
    EXPECT_EQ(read(0x1800), cpu->ram[0x1800]) << "8 KB of RAM, no VIA";
    EXPECT_EQ(cpu->read_table[0x40], cia1581d_read) << "the CIA at $4000-$5FFF";
    EXPECT_EQ(cpu->read_table[0x5f], cia1581d_read);
    EXPECT_EQ(cpu->read_table[0x60], wd1770_read) << "the WD1770 at $6000-$7FFF";
    EXPECT_EQ(cpu->store_table[0x7f], wd1770_store);
    EXPECT_EQ(drive->rom_start, 0x8000);

    set_type(DRIVE_TYPE_1541II);
    // The 1541-II starts its ROM at $C000, while the plain 1541 starts at $8000.
    EXPECT_EQ(drive->rom_start, 0xc000);
}

TEST_F(drivemem_test, the_ram_expansions_overlay_their_8k_once_the_drives_run)
{
    // The flag is set while the drives have not been started, so the map must still show the
    // mirrored RAM at $2000.
    drive->ram_expansion[0] = 1;
    drivemem_build_map(cpu, DRIVE_TYPE_1541);
    store(0x0000, 0x5a);
    EXPECT_EQ(read(0x2000), 0x5a) << "before start-up no expansion is mapped";

    // From here on, a rebuild takes the expansion flags into account; setting this alone does not
    // change the existing map.
    drive_started = 1;
    set_expansion(0, 1);
    EXPECT_EQ(read(0x2000), 0x00);
    store(0x3fff, 0x44);
    EXPECT_EQ(read(0x3fff), 0x44);
    // As a mirror, $3FFF would have landed on RAM byte $7FF, so a zero there shows that the store
    // went elsewhere.
    EXPECT_EQ(cpu->ram[0x7ff], 0) << "the expansion is its own memory";
    EXPECT_EQ(read(0x1800 + 0x2000), 0x00) << "it covers the VIA mirrors of its block";

    // Offset $2000 of the ROM array is $A000, the first byte behind the expansion at $8000 to
    // $9FFF.
    drive->rom_image[0x2000] = 0xaa;
    set_expansion(3, 1);
    store(0x8000, 0x77);
    store(0x9fff, 0x78);
    EXPECT_EQ(read(0x8000), 0x77);
    EXPECT_EQ(read(0x9fff), 0x78);
    EXPECT_EQ(read(0xa000), 0xaa) << "$A000 stays ROM";
    EXPECT_EQ(drive->rom_start, 0xa000) << "opcodes at $8000 come from the expansion";

    // Other rebuilds and switching an expansion off and on keep contents.
    set_expansion(1, 1);
    // Taking the expansion out of the map uncovers the ROM below it but does not clear its memory,
    // so $77 is back when it is switched on again.
    set_expansion(3, 0);
    EXPECT_EQ(read(0x8000), drive->rom_image[0]);
    EXPECT_EQ(drive->rom_start, 0x8000);
    set_expansion(3, 1);
    EXPECT_EQ(read(0x8000), 0x77);
    EXPECT_EQ(read(0x3fff), 0x44);

    // With the blocks at $8000 and $A000 both mapped, the first address still served by ROM is
    // $C000.
    set_expansion(4, 1);
    EXPECT_EQ(drive->rom_start, 0xc000);

    // The expansion flags are still set at this point; the type alone keeps them out of the map.
    set_type(DRIVE_TYPE_1571);
    EXPECT_EQ(read(0x8000), drive->rom_image[0]) << "only the 1541s take expansions";
}

// Adds a second drive family and gives both RIOTs the callbacks they need, so that register
// accesses can go through the real chip code.
struct ieee_drivemem_test : drivemem_test {
    // Only the memory map callback is filled in, and the other members stay zero, so this family
    // serves for building maps and not for running a drive.
    static inline const machine_drive_family ieee_family = [] {
        machine_drive_family f{};
        f.name = "test IEEE-488";
        f.map_memory = ieee_family_map_memory;
        return f;
    }();
    static void port_write(riot_chip *, uint8_t) {}
    // Input lines that nothing drives read as ones.
    static uint8_t port_read(riot_chip *) { return 0xff; }
    static void set_irq(riot_chip *, int, uint32_t) {}
    static void restore_irq(riot_chip *, int) {}

    void SetUp() override
    {
        drivemem_test::SetUp();
        // The base SetUp has to run first, as it provides the CPU used below; the families are
        // then registered again with the IEEE-488 one added.
        machine_drives_set_families(&test_family, &ieee_family);
        for (riot_chip *chip : {&cpu->riot1, &cpu->riot2}) {
            riot_context_defaults(chip);
            chip->clk_ptr = cpu->clock_ptr;
            chip->rmw_flag_ptr = &cpu->rmw_store;
            chip->restore_pa = chip->restore_pb = chip->write_pa = chip->write_pb = port_write;
            chip->read_pa = chip->read_pb = port_read;
            chip->set_irq = set_irq;
            chip->restore_irq = restore_irq;
        }
    }
};

TEST_F(ieee_drivemem_test, a_4040_has_riot_ram_riots_and_mirrored_shared_ram)
{
    set_type(DRIVE_TYPE_4040);
    store(0x1000, 0x41);
    EXPECT_EQ(read(0x1400), 0x41);
    EXPECT_EQ(read(0x1800), 0x41);
    EXPECT_EQ(read(0x1c00), 0x41);
    // The shared RAM follows the 256 bytes of RIOT RAM in the array. Each $1000 block holds 1 KB
    // shown four times, so $1000 is offset $100 and $2000 is $500.
    EXPECT_EQ(cpu->ram[0x100], 0x41);
    store(0x2000, 0x42);
    EXPECT_EQ(cpu->ram[0x500], 0x42);
    store(0x50ff, 0x43);
    // Four blocks of 1 KB from offset $100 end at $10FF, so the page at $5000 takes $1100 to
    // $11FF. $5100 is already open bus.
    EXPECT_EQ(cpu->ram[0x11ff], 0x43) << "the page at $5000 is the last of the shared RAM";
    EXPECT_EQ(read(0x5100), 0x51);

    store(0x0080, 0x44);
    EXPECT_EQ(read(0x0180), 0x44) << "both pages of a group are the same 256 bytes";
    EXPECT_EQ(read(0x0480), 0x44);
    EXPECT_EQ(cpu->stack_page, cpu->ram) << "the stack is the zero page";

    // Address bit 7 chooses the chip: $0201 and $0281 are the same register of RIOT1 and RIOT2.
    // The pattern repeats every $400, so $0E81 less $0C00 is $0281 again.
    store(0x0201, 0x12); // DDRA
    store(0x0281, 0x34);
    EXPECT_EQ(cpu->riot1.regs[RIOT_DDRA], 0x12);
    EXPECT_EQ(cpu->riot2.regs[RIOT_DDRA], 0x34);
    EXPECT_EQ(read(0x0e81), 0x34) << "the RIOTs repeat in every group";

    drive->rom_image[0x5000] = 0xd0;
    EXPECT_EQ(read(0xd000), 0xd0);
    EXPECT_EQ(read(0xc000), 0xc0) << "below the 4040's ROM: open bus";
    EXPECT_EQ(drive->rom_start, 0xd000);
}

TEST_F(ieee_drivemem_test, rom_start_and_rom_pages_by_type)
{
    const struct {
        int type;
        uint16_t rom_start;
    } cases[] = {{DRIVE_TYPE_2031, 0xc000}, {DRIVE_TYPE_1001, 0xc000}, {DRIVE_TYPE_8250, 0xc000},
                 {DRIVE_TYPE_3040, 0xd000}, {DRIVE_TYPE_2040, 0xe000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        set_type(c.type);
        EXPECT_EQ(drive->rom_start, c.rom_start);
        // The byte is placed at the first ROM address of the type: for $E000 that is offset $6000.
        // The address below it must read open bus, $DF in that case.
        drive->rom_image[c.rom_start - 0x8000] = 0x5e;
        EXPECT_EQ(read(c.rom_start), 0x5e);
        EXPECT_EQ(read(static_cast<uint16_t>(c.rom_start - 1)), (c.rom_start - 1) >> 8);
    }
    set_type(DRIVE_TYPE_2031);
    store(0x0001, 0x31);
    EXPECT_EQ(read(0x6001), 0x31);
    EXPECT_EQ(cpu->read_table[0x1c], via2d_read);
    EXPECT_EQ(cpu->read_table[0x18], via1d2031_read) << "the 2031's VIA1";
    // Unlike the 4040, whose stack shares the zero page, the 2031 has its stack in page 1.
    EXPECT_EQ(cpu->stack_page, cpu->ram + 0x100);
}

TEST_F(drivemem_test, the_io_lists_by_type)
{
    // Turns the list into one string, so that a single comparison covers names, ranges, order and
    // number of entries. The list belongs to the caller and is freed before returning.
    auto names = [](int type) {
        std::string text;
        mon_io_area *list = drivemem_io_list(type);
        for (mon_io_area *a = list; a != nullptr; a = a->next) {
            char line[64];
            std::snprintf(line, sizeof line, "%s %04X-%04X;", a->name, a->start, a->end);
            text += line;
        }
        mon_io_area_list_free(list);
        return text;
    };
    EXPECT_EQ(names(DRIVE_TYPE_1541), "VIA1 1800-180F;VIA2 1C00-1C0F;");
    EXPECT_EQ(names(DRIVE_TYPE_1541II), "VIA1 1800-180F;VIA2 1C00-1C0F;");
    EXPECT_EQ(names(DRIVE_TYPE_1571), "VIA1 1800-180F;VIA2 1C00-1C0F;WD1770 2000-2003;CIA 4000-400F;");
    EXPECT_EQ(names(DRIVE_TYPE_1581), "CIA 4000-400F;WD1770 6000-6003;");
    EXPECT_EQ(names(DRIVE_TYPE_1551), "TPI 4000-4007;");
    EXPECT_EQ(names(DRIVE_TYPE_4040), "RIOT1 0200-021F;RIOT2 0280-029F;");

    testing::internal::CaptureStderr();
    // The list and the map each report the unknown type once, which accounts for the two equal
    // lines. The list comes back empty.
    EXPECT_EQ(names(1234), "");
    drivemem_build_map(cpu, 1234);
    EXPECT_EQ(default_log_lines(testing::internal::GetCapturedStderr()),
              (std::vector<std::string>{"DRIVEMEM: Unknown drive type `1234'.",
                                        "DRIVEMEM: Unknown drive type `1234'."}));
    EXPECT_EQ(read(0x0000), 0x00) << "an unknown type has open bus everywhere";
    EXPECT_EQ(read(0x8000), 0x80);
}

} // namespace
