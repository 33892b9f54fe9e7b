// The C64's memory map: what reads, stores and the instruction fetch reach
// in each of the 32 banking configurations, the 6510's processor port with
// its pull-ups, floating bits and datasette lines, the VIC-II's view of
// stores into its bank, colour RAM's floating upper nibble, page $FF and the
// Expert cartridge's tables.

#include "machine/c64mem.h"
#include "machine/c64cia.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/raminit.h"
#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"
#include "media/datasette.h"
#include "video/vicii.h"

namespace {

// Markers: each image holds its own byte at every probe address.
constexpr uint8_t RAM_MARK = 0x5a, BASIC_MARK = 0xba, KERNAL_MARK = 0x4e, KERNAL_FETCH_MARK = 0x7e,
                  CHARGEN_MARK = 0xc6, ROML_MARK = 0x81, ROMH_MARK = 0xa1, VIC_MARK = 0x1d,
                  BUS_MARK = 0xb5, STORED = 0x77;

// One probe address in each 4 KB area; $x345 keeps clear of the port at
// $00/$01, of page $FF and of the VIC-II bus byte at $3FFF. At $D345 the
// I/O area shows VIC-II register 5.
constexpr uint16_t probe(int area)
{
    return static_cast<uint16_t>(area * 0x1000 + 0x345);
}

struct memory_map : ::testing::Test {
    uintptr_t fetch_base = 0;
    int32_t fetch_limit = 0;

    void SetUp() override
    {
        cartridge_active_kind = -1;
        mem_tape_sense = 0;
        mem_set_vbank(0);
        mem_build_tables();
        fill_markers();
    }
    void TearDown() override
    {
        mem_attach_cpu_fetch_window(nullptr, nullptr);
        cartridge_active_kind = -1;
        mem_tape_sense = 0;
        mem_set_vbank(0);
        mem_build_tables();
    }

    void fill_markers()
    {
        memset(mem_main_ram, RAM_MARK, sizeof mem_main_ram);
        memset(mem_basic_rom, BASIC_MARK, sizeof mem_basic_rom);
        memset(mem_kernal_rom, KERNAL_MARK, sizeof mem_kernal_rom);
        memset(mem_kernal_trap_rom, KERNAL_FETCH_MARK, sizeof mem_kernal_trap_rom);
        memset(mem_chargen_rom, CHARGEN_MARK, sizeof mem_chargen_rom);
        memset(cartridge_roml_image, ROML_MARK, 0x2000);
        memset(cartridge_romh_image, ROMH_MARK, 0x2000);
        mem_main_ram[0x3fff] = BUS_MARK;
        vicii_write_register(0xd005, VIC_MARK);
    }

    // The port drives LORAM, HIRAM and CHAREN; the cartridge the two lines.
    void select_config(int config)
    {
        mem_cpu_write(0x00, 0x2f);
        mem_cpu_write(0x01, static_cast<uint8_t>(0x30 | (config & 7)));
        mem_exrom = (config >> 3) & 1;
        mem_game = (config >> 4) & 1;
        mem_update_config();
    }

    // The processor's window for a PC, as the memory map leaves it after a
    // configuration update.
    void window_at(uint16_t pc)
    {
        mem_attach_cpu_fetch_window(&fetch_base, &fetch_limit);
        maincpu_window_pc = pc;
        mem_update_config();
    }
};

// What each area shows to reads: R RAM, B BASIC, K Kernal, C character ROM,
// I I/O, L ROML, H ROMH, U an ultimax-only area of the cartridge. The fetch
// limits per area: F $FFFD, D $DFFD, C $CFFD, B $BFFD, 9 $9FFD, 7 $7FFD,
// 0 $0FFD, - no direct fetch.
struct config_case {
    int config;
    const char *reads;
    const char *limits;
};
const config_case config_cases[] = {
    {0, "RRRRRRRRRRRRRRRR", "FFFFFFFFFFFFFFFF"},  {1, "RRRRRRRRRRRRRCRR", "CCCCCCCCCCCCCDFF"},
    {2, "RRRRRRRRRRRRRCKK", "CCCCCCCCCCCCCDFF"},  {3, "RRRRRRRRRRBBRCKK", "9999999999BBCDFF"},
    {4, "RRRRRRRRRRRRRRRR", "FFFFFFFFFFFFFFFF"},  {5, "RRRRRRRRRRRRRIRR", "CCCCCCCCCCCCC-FF"},
    {6, "RRRRRRRRRRRRRIKK", "CCCCCCCCCCCCC-FF"},  {7, "RRRRRRRRRRBBRIKK", "9999999999BBC-FF"},
    {8, "RRRRRRRRRRRRRRRR", "FFFFFFFFFFFFFFFF"},  {9, "RRRRRRRRRRRRRCRR", "CCCCCCCCCCCCCDFF"},
    {10, "RRRRRRRRRRRRRCKK", "9999999999--CDFF"}, {11, "RRRRRRRRLLBBRCKK", "77777777----CDFF"},
    {12, "RRRRRRRRRRRRRRRR", "FFFFFFFFFFFFFFFF"}, {13, "RRRRRRRRRRRRRIRR", "CCCCCCCCCCCCC-FF"},
    {14, "RRRRRRRRRRRRRIKK", "9999999999--C-FF"}, {15, "RRRRRRRRLLBBRIKK", "77777777----C-FF"},
    {16, "RUUUUUUULLUUUIHH", "0---------------"}, {17, "RUUUUUUULLUUUIHH", "0---------------"},
    {18, "RUUUUUUULLUUUIHH", "0---------------"}, {19, "RUUUUUUULLUUUIHH", "0---------------"},
    {20, "RUUUUUUULLUUUIHH", "0---------------"}, {21, "RUUUUUUULLUUUIHH", "0---------------"},
    {22, "RUUUUUUULLUUUIHH", "0---------------"}, {23, "RUUUUUUULLUUUIHH", "0---------------"},
    {24, "RRRRRRRRRRRRRRRR", "FFFFFFFFFFFFFFFF"}, {25, "RRRRRRRRRRRRRCRR", "CCCCCCCCCCCCCDFF"},
    {26, "RRRRRRRRRRHHRCKK", "9999999999--CDFF"}, {27, "RRRRRRRRLLHHRCKK", "77777777----CDFF"},
    {28, "RRRRRRRRRRRRRRRR", "FFFFFFFFFFFFFFFF"}, {29, "RRRRRRRRRRRRRIRR", "CCCCCCCCCCCCC-FF"},
    {30, "RRRRRRRRRRHHRIKK", "9999999999--C-FF"}, {31, "RRRRRRRRLLHHRIKK", "77777777----C-FF"},
};

uint8_t read_mark(char shows)
{
    switch (shows) {
    case 'B': return BASIC_MARK;
    case 'K': return KERNAL_MARK;
    case 'C': return CHARGEN_MARK;
    case 'I': return VIC_MARK;
    case 'L': return ROML_MARK;
    case 'H': return ROMH_MARK;
    case 'U': return BUS_MARK; // the inert port floats there
    default: return RAM_MARK;
    }
}

// The instruction fetch sees the Kernal's fetch copy, not the image.
uint8_t fetch_mark(char shows)
{
    return shows == 'K' ? KERNAL_FETCH_MARK : read_mark(shows);
}

int32_t limit_value(char code)
{
    switch (code) {
    case 'F': return 0xfffd;
    case 'D': return 0xdffd;
    case 'C': return 0xcffd;
    case 'B': return 0xbffd;
    case '9': return 0x9ffd;
    case '7': return 0x7ffd;
    case '0': return 0x0ffd;
    default: return -1;
    }
}

// The cartridge handler an ultimax configuration stores through, or null
// where the store goes to RAM (or, at $D000, to I/O).
mem_store_fn ultimax_store(int area)
{
    if (area >= 0x1 && area <= 0x7)
        return cartridge_ultimax_1000_store;
    if (area == 0x8 || area == 0x9)
        return cartridge_roml_store;
    if (area == 0xa || area == 0xb)
        return cartridge_ultimax_a000_store;
    if (area == 0xc)
        return cartridge_ultimax_c000_store;
    return nullptr;
}

TEST_F(memory_map, each_configuration_routes_reads_stores_and_fetches_of_every_area)
{
    for (const config_case &c : config_cases) {
        bool ultimax = c.config >= 16 && c.config <= 23;
        for (int area = 0; area < 16; area++) {
            SCOPED_TRACE("configuration " + std::to_string(c.config) + ", area $" +
                         "0123456789ABCDEF"[area] + "000");
            fill_markers();
            select_config(c.config);
            ASSERT_EQ(mem_config, c.config);
            uint16_t at = probe(area);
            char shows = c.reads[area];

            EXPECT_EQ(mem_cpu_read(at), read_mark(shows));
            EXPECT_EQ(mem_kernal_visible(at), shows == 'K' ? 1 : 0);

            mem_cpu_write(at, STORED);
            if (shows == 'I') {
                EXPECT_EQ(vicii_peek_register(0xd005), STORED) << "the VIC-II takes the store";
                EXPECT_EQ(mem_main_ram[at], RAM_MARK);
            } else if (ultimax && ultimax_store(area) != nullptr) {
                EXPECT_EQ(mem_write_row[at >> 8], ultimax_store(area));
                EXPECT_EQ(mem_main_ram[at], RAM_MARK) << "the cartridge takes the store";
            } else {
                EXPECT_EQ(mem_main_ram[at], STORED) << "the store reaches the RAM beneath";
                // A ROM stays in view over what was stored beneath it.
                EXPECT_EQ(mem_cpu_read(at), shows == 'R' ? STORED : read_mark(shows));
            }

            fill_markers();
            window_at(at);
            EXPECT_EQ(fetch_limit, limit_value(c.limits[area]));
            if (fetch_limit >= 0) {
                EXPECT_EQ(*reinterpret_cast<const uint8_t *>(fetch_base + at), fetch_mark(shows));
            }
        }
    }
}

TEST_F(memory_map, page_zero_and_the_entry_past_the_top_are_the_port_never_fetched_directly)
{
    for (int config = 0; config < MEM_CONFIG_COUNT; config++) {
        SCOPED_TRACE("configuration " + std::to_string(config));
        EXPECT_EQ(mem_read_tab[config][0x100], mem_read_tab[config][0x00]);
        EXPECT_EQ(mem_fetch_base_tab[config][0x100], mem_fetch_base_tab[config][0x00]);
        EXPECT_EQ(mem_fetch_limit_tab[config][0x00], -1);
        EXPECT_EQ(mem_fetch_limit_tab[config][0x100], -1);
        for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
            EXPECT_EQ(mem_write_tab[bank][config][0x100], mem_write_tab[bank][config][0x00]);
        // Wherever there is no plain memory there is no direct fetch.
        for (int page = 0; page < MEM_ROW_LENGTH; page++)
            if (mem_fetch_base_tab[config][page] == nullptr) {
                EXPECT_EQ(mem_fetch_limit_tab[config][page], -1) << "page " << page;
            }
    }
    // An index carried past $FFFF reaches the port, as page $00 does.
    mem_main_ram[0x0001] = RAM_MARK;
    EXPECT_EQ(mem_read_row[0x100](0x0001), mem_processor_port.data_read);
    mem_write_row[0x100](0x0000, 0x2f);
    EXPECT_EQ(mem_processor_port.dir, 0x2f);
    mem_write_row[0x100](0x0042, STORED);
    EXPECT_EQ(mem_main_ram[0x0042], STORED);
}

// The port as the processor reads it back after a sequence of stores to $00
// (direction) and $01 (data).
struct port_case {
    const char *name;
    int tape_sense;
    struct { uint8_t dir, data; } stores[3];
    uint8_t dir_read, data_read;
};
const port_case port_cases[] = {
    {"Kernal's set-up", 0, {{0x2f, 0x37}}, 0x2f, 0x37},
    {"Kernal's set-up, play pressed", 1, {{0x2f, 0x37}}, 0x2f, 0x27},
    {"play pressed while bit 4 is an output", 1, {{0x3f, 0x37}}, 0x3f, 0x37},
    {"inputs 0-2 and 4 are pulled up", 0, {{0x28, 0x00}}, 0x28, 0x17},
    {"bit 5 as an input reads 0 even after driving 1", 0, {{0x2f, 0x37}, {0x0f, 0x37}}, 0x0f, 0x17},
    {"bits 6 and 7 keep the 1s they drove", 0, {{0xef, 0xf7}, {0x2f, 0x37}}, 0x2f, 0xf7},
    {"bits 6 and 7 keep the 0s they drove", 0, {{0xef, 0xf7}, {0xef, 0x37}, {0x2f, 0xf7}}, 0x2f, 0x37},
    {"bit 3 as an input keeps the 0 it drove", 0, {{0x2f, 0x37}, {0x27, 0x3f}}, 0x27, 0x37},
    {"bit 3 as an input keeps the 1 it drove", 0, {{0x2f, 0x3f}, {0x27, 0x37}}, 0x27, 0x3f},
};

TEST_F(memory_map, processor_port_reads_back_driven_pulled_up_and_floating_bits)
{
    for (const port_case &c : port_cases) {
        SCOPED_TRACE(c.name);
        // Power-on: the output latch has never driven anything.
        mem_processor_port.data_out = 0;
        mem_build_tables();
        mem_set_tape_sense(c.tape_sense);
        for (auto s : c.stores) {
            if (s.dir == 0 && s.data == 0)
                break;
            mem_cpu_write(0x00, s.dir);
            mem_cpu_write(0x01, s.data);
        }
        EXPECT_EQ(mem_cpu_read(0x0000), c.dir_read);
        EXPECT_EQ(mem_cpu_read(0x0001), c.data_read);
        mem_set_tape_sense(0);
    }
}

TEST_F(memory_map, reset_sets_the_port_to_inputs_but_keeps_what_bits_6_and_7_drove)
{
    mem_processor_port.data_out = 0;
    mem_build_tables();
    EXPECT_EQ(mem_cpu_read(0x0000), 0x00);
    EXPECT_EQ(mem_cpu_read(0x0001), 0x17);
    EXPECT_EQ(mem_config, 7);
    mem_set_tape_sense(1);
    EXPECT_EQ(mem_cpu_read(0x0001), 0x07);
    mem_set_tape_sense(0);

    mem_cpu_write(0x00, 0xef);
    mem_cpu_write(0x01, 0xf7);
    mem_build_tables();
    EXPECT_EQ(mem_cpu_read(0x0000), 0x00);
    EXPECT_EQ(mem_cpu_read(0x0001), 0xd7);
}

TEST_F(memory_map, port_store_puts_the_bus_value_in_the_ram_beneath_even_without_a_change)
{
    select_config(7);
    for (uint16_t reg : {0x0000, 0x0001}) {
        for (int vbank : {0, 2}) {
            SCOPED_TRACE("register $" + std::to_string(reg) + ", VIC-II bank " + std::to_string(vbank));
            mem_set_vbank(vbank);
            mem_main_ram[vbank * 0x4000 + 0x3fff] = static_cast<uint8_t>(0x40 + vbank);
            mem_main_ram[reg] = RAM_MARK;
            uint8_t same = reg == 0 ? mem_processor_port.dir : mem_processor_port.data;
            mem_cpu_write(reg, same);
            EXPECT_EQ(mem_main_ram[reg], 0x40 + vbank);
            EXPECT_EQ(mem_config, 7);
        }
    }
    mem_set_vbank(0);
    // Other zero-page cells are plain RAM.
    mem_cpu_write(0x0002, STORED);
    EXPECT_EQ(mem_main_ram[0x0002], STORED);
    EXPECT_EQ(mem_cpu_read(0x0002), STORED);
}

TEST_F(memory_map, datasette_lines_follow_the_port_and_are_reported_only_on_change)
{
    select_config(7); // motor bit driven 1 (off), write line driven 0
    EXPECT_EQ(datasette_motor_on, 0);
    EXPECT_EQ(datasette_write_level, 0);

    datasette_motor_on = 42;
    datasette_write_level = 42;
    mem_cpu_write(0x01, 0x36); // LORAM only: neither line changes
    EXPECT_EQ(datasette_motor_on, 42);
    EXPECT_EQ(datasette_write_level, 42);

    mem_cpu_write(0x01, 0x17); // motor bit driven 0: the motor runs
    EXPECT_EQ(datasette_motor_on, 1);
    EXPECT_EQ(datasette_write_level, 42);
    mem_cpu_write(0x01, 0x1f); // write line driven high
    EXPECT_EQ(datasette_write_level, 8);
    mem_cpu_write(0x00, 0x27); // write line as an input: still high
    datasette_write_level = 42;
    mem_cpu_write(0x01, 0x17);
    EXPECT_EQ(datasette_write_level, 42);

    // A reset leaves the motor bit an input (reads as motor on) and the
    // write line high: only the motor is reported, having been off.
    mem_cpu_write(0x00, 0x2f);
    mem_cpu_write(0x01, 0x3f);
    datasette_motor_on = 42;
    datasette_write_level = 42;
    mem_build_tables();
    EXPECT_EQ(datasette_motor_on, 1);
    EXPECT_EQ(datasette_write_level, 42);
}

TEST_F(memory_map, cartridge_exrom_line_brings_roml_in)
{
    select_config(7);
    mem_set_exrom_line(0);
    EXPECT_EQ(mem_config, 15);
    EXPECT_EQ(mem_cpu_read(probe(8)), ROML_MARK);
    mem_set_exrom_line(1);
    EXPECT_EQ(mem_config, 7);
    EXPECT_EQ(mem_cpu_read(probe(8)), RAM_MARK);
}

TEST_F(memory_map, stores_into_the_video_banks_pages_go_through_the_vicii)
{
    for (int bank = 0; bank < MEM_VBANK_COUNT; bank++) {
        for (int page = 0x01; page <= 0xfe; page++) {
            mem_store_fn expected = mem_ram_store;
            if (page / 0x40 == bank)
                expected = (page & 0x3f) == 0x39   ? vicii_ram_write_idle_ecm
                           : (page & 0x3f) == 0x3f ? vicii_ram_write_idle
                                                   : vicii_ram_write;
            EXPECT_EQ(mem_write_tab[bank][0][page], expected) << "bank " << bank << " page " << page;
        }
    }
    // The current store row follows the bank.
    select_config(0);
    mem_set_vbank(2);
    EXPECT_EQ(mem_write_row[0x80], vicii_ram_write);
    EXPECT_EQ(mem_write_row[0x40], mem_ram_store);
}

TEST_F(memory_map, page_ff_stores_reach_ram_in_every_bank)
{
    select_config(7);
    for (int bank = 0; bank < MEM_VBANK_COUNT; bank++) {
        mem_set_vbank(bank);
        EXPECT_EQ(mem_write_row[0xff], mem_page_ff_store);
        // $FF00 also tells the RAM expansion unit (which is absent here).
        mem_cpu_write(0xff00, static_cast<uint8_t>(bank));
        mem_cpu_write(0xfffe, static_cast<uint8_t>(0x10 + bank));
        EXPECT_EQ(mem_main_ram[0xff00], bank);
        EXPECT_EQ(mem_main_ram[0xfffe], 0x10 + bank);
        EXPECT_EQ(mem_cpu_read(0xfffe), KERNAL_MARK);
    }
}

TEST_F(memory_map, color_ram_keeps_a_nibble_and_reads_the_bus_above_it)
{
    select_config(7);
    mem_main_ram[0x3fff] = 0xa5;
    mem_cpu_write(0xd800, 0xff);
    mem_cpu_write(0xdbff, 0x13);
    EXPECT_EQ(mem_color_ram[0x000], 0x0f);
    EXPECT_EQ(mem_cpu_read(0xd800), 0xaf);
    EXPECT_EQ(mem_cpu_read(0xdbff), 0xa3);
    // The bus value comes from the VIC-II's current bank.
    mem_main_ram[0x7fff] = 0x60;
    mem_set_vbank(1);
    EXPECT_EQ(mem_cpu_read(0xd800), 0x6f);

    uint8_t saved[0x400], copy[0x400];
    mem_color_ram_copy_out(saved);
    memset(copy, 0x05, sizeof copy);
    mem_color_ram_copy_in(copy);
    EXPECT_EQ(mem_color_ram[0x123], 0x05);
    mem_color_ram_copy_in(saved);
    EXPECT_EQ(mem_color_ram[0x000], 0x0f);
}

TEST_F(memory_map, rom_images_by_address_and_the_kernals_fetch_copy)
{
    struct { uint16_t address; uint8_t *cell; } roms[] = {
        {0xa000, &mem_basic_rom[0x0000]}, {0xbfff, &mem_basic_rom[0x1fff]},
        {0xd000, &mem_chargen_rom[0x000]}, {0xdfff, &mem_chargen_rom[0xfff]},
        {0xe000, &mem_kernal_rom[0x0000]}, {0xffff, &mem_kernal_rom[0x1fff]},
    };
    for (auto r : roms) {
        mem_rom_store(r.address, 0x99);
        EXPECT_EQ(*r.cell, 0x99) << r.address;
        EXPECT_EQ(mem_rom_read(r.address), 0x99) << r.address;
    }
    // Outside the ROMs: nothing is read and nothing changes.
    for (uint16_t address : {0x0000, 0x9fff, 0xc000, 0xcfff}) {
        mem_rom_store(address, 0x99);
        EXPECT_EQ(mem_rom_read(address), 0) << address;
        EXPECT_EQ(mem_main_ram[address], RAM_MARK) << address;
    }
    EXPECT_EQ(mem_kernal_trap_read(0xe123), KERNAL_FETCH_MARK);
    mem_kernal_trap_store(0xe123, 0x00);
    EXPECT_EQ(mem_kernal_trap_rom[0x0123], 0x00);
    EXPECT_EQ(mem_kernal_rom[0x0123], KERNAL_MARK);
    EXPECT_EQ(mem_kernal_trap_read(0xdfff), 0);
    mem_kernal_trap_store(0xdfff, 0x00);
    EXPECT_EQ(mem_chargen_rom[0xfff], 0x99);
    mem_chargen_store(0x1abc, 0x42);
    EXPECT_EQ(mem_chargen_rom[0xabc], 0x42);
}

TEST_F(memory_map, banking_the_kernal_in_moves_the_processors_window)
{
    // The processor runs at $E100 from RAM; a store to $01 brings the
    // Kernal's fetch copy there without a jump.
    select_config(5);
    window_at(0xe100);
    EXPECT_EQ(*reinterpret_cast<const uint8_t *>(fetch_base + 0xe100), RAM_MARK);
    mem_cpu_write(0x01, 0x37);
    EXPECT_EQ(mem_config, 7);
    EXPECT_EQ(fetch_limit, 0xfffd);
    EXPECT_EQ(*reinterpret_cast<const uint8_t *>(fetch_base + 0xe100), KERNAL_FETCH_MARK);
    // Into I/O: no direct fetch at all.
    maincpu_window_pc = 0xd100;
    mem_update_config();
    EXPECT_EQ(fetch_limit, -1);
    EXPECT_EQ(fetch_base, 0u);
}

TEST_F(memory_map, expert_cartridge_takes_roml_in_configurations_8_to_15_and_lends_ultimax_the_ram)
{
    cartridge_active_kind = 6;
    mem_build_tables();
    fill_markers();
    for (int config = 8; config <= 15; config++) {
        SCOPED_TRACE("configuration " + std::to_string(config));
        select_config(config);
        EXPECT_EQ(mem_cpu_read(0x8345), ROML_MARK);
        mem_cpu_write(0x8345, STORED);
        EXPECT_EQ(mem_main_ram[0x8345], RAM_MARK) << "the cartridge takes the store";
        EXPECT_EQ(mem_fetch_base_row[0x83], nullptr);
        EXPECT_EQ(mem_fetch_limit_row[0x83], -1);
        // Code running up from RAM must leave the window before $8000.
        for (int page = 0x01; page <= 0x7f; page++)
            EXPECT_LE(mem_fetch_limit_row[page], 0x7ffd) << "page " << page;
        EXPECT_EQ(mem_fetch_limit_row[0x40], 0x7ffd);
    }
    for (int config : {11, 15, 16, 23, 27, 31}) {
        SCOPED_TRACE("configuration " + std::to_string(config));
        EXPECT_EQ(mem_write_tab[0][config][0x80], cartridge_roml_store);
        EXPECT_EQ(mem_write_tab[3][config][0x9f], cartridge_roml_store);
    }
    // Ultimax: $1000-$7FFF and $C000-$CFFF as in configuration N-16, and
    // $A000-$BFFF read as there (BASIC under configuration 19 = 3 + 16).
    select_config(19);
    EXPECT_EQ(mem_cpu_read(0x1345), RAM_MARK);
    EXPECT_EQ(mem_cpu_read(0xc345), RAM_MARK);
    EXPECT_EQ(mem_cpu_read(0xa345), BASIC_MARK);
    EXPECT_EQ(mem_cpu_read(0x8345), ROML_MARK);
    EXPECT_EQ(mem_cpu_read(0xe345), ROMH_MARK);
    mem_cpu_write(0x5345, STORED);
    mem_cpu_write(0xa345, STORED);
    mem_cpu_write(0xc345, STORED);
    EXPECT_EQ(mem_main_ram[0x5345], STORED);
    EXPECT_EQ(mem_main_ram[0xa345], STORED);
    EXPECT_EQ(mem_main_ram[0xc345], STORED);
    EXPECT_EQ(mem_fetch_base_row[0x53], mem_main_ram + 0x5300);
    EXPECT_EQ(mem_fetch_base_row[0xa3], nullptr);
    EXPECT_EQ(mem_write_tab[2][19][0x13], vicii_ram_write) << "bank 0's handlers in every bank";

    // Without the cartridge the next reset builds the ordinary tables.
    cartridge_active_kind = -1;
    mem_build_tables();
    select_config(11);
    EXPECT_EQ(mem_fetch_limit_row[0x40], 0x7ffd);
    select_config(8);
    EXPECT_EQ(mem_fetch_limit_row[0x40], 0xfffd);
    EXPECT_EQ(mem_cpu_read(0x8345), RAM_MARK);
}

TEST_F(memory_map, basic_pointers_and_screen_geometry)
{
    mem_basic_pointers_set(0x0801, 0x1234);
    const struct { uint16_t at, value; } cells[] = {
        {0x2b, 0x0801}, {0xac, 0x0801}, {0x2d, 0x1234}, {0x2f, 0x1234}, {0x31, 0x1234}, {0xae, 0x1234},
    };
    for (auto c : cells)
        EXPECT_EQ(mem_main_ram[c.at] | mem_main_ram[c.at + 1] << 8, c.value) << "$" << c.at;
    uint16_t start = 0, end = 0;
    mem_basic_pointers_get(&start, nullptr);
    mem_basic_pointers_get(nullptr, &end);
    EXPECT_EQ(start, 0x0801);
    EXPECT_EQ(end, 0x1234);

    // CIA2's port A selects VIC-II bank 0 (PA0/PA1 high, inverted).
    cia2_store(0xdd02, 0x03);
    cia2_store(0xdd00, 0x03);
    vicii_write_register(0xd018, 0x15);
    uint16_t base = 0;
    uint8_t rows = 0, columns = 0;
    mem_screen_geometry(&base, &rows, &columns);
    EXPECT_EQ(base, 0x0400);
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 40);
    vicii_write_register(0xd018, 0xf0);
    mem_screen_geometry(&base, &rows, &columns);
    EXPECT_EQ(base, 0x3c00);
}

TEST_F(memory_map, power_up_pattern_fills_ram_and_the_cartridge_ram)
{
    static uint8_t pattern[0x10000];
    raminit_fill(pattern, sizeof pattern);
    memset(cartridge_ram, 0, sizeof cartridge_ram);
    mem_fill_powerup_pattern();
    EXPECT_EQ(memcmp(mem_main_ram, pattern, sizeof pattern), 0);
    EXPECT_EQ(cartridge_ram[0], 0xff);
    EXPECT_EQ(cartridge_ram[0x7fff], 0xff);
}

} // namespace
