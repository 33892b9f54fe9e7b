// The I/O area: which chip answers each page, the order in which the
// devices on the expansion port's IO1 and IO2 pages are asked, the floating
// bus where nothing answers, the identification registers, and the
// monitor's banked view of memory with its I/O list and watch rows.

#include "machine/c64io.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/emuid.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/reu.h"
#include "machine/tfe/tfe.h"
#include "monitor/mon_hooks.h"
#include "sound/sid.h"
#include "video/vicii.h"

namespace {

constexpr uint8_t BUS = 0x3c;

struct io_area : ::testing::Test {
    void SetUp() override
    {
        restore_devices();
        mem_build_tables(); // configuration 7: BASIC, I/O, Kernal
        memset(mem_main_ram, 0x11, sizeof mem_main_ram);
        mem_main_ram[0x3fff] = BUS; // the byte the VIC-II leaves on the bus in bank 0
    }
    void TearDown() override
    {
        restore_devices();
        mem_watch_switch(0);
        mem_build_tables();
    }
    static void restore_devices()
    {
        cartridge_active_kind = -1;
        reu_enabled = 0;
        tfe_enabled = 0;
        sid_stereo = 0;
        sid_stereo_address_start = 0xde00;
        machine_emu_id = 0;
        mem_set_vbank(0);
    }
};

// What a chip holds in its register: the VIC-II and CIA registers read
// back, the SID's write-only registers are seen in its register file.
uint8_t sid_held(uint16_t address)
{
    return sid_register_file(0)[address & 0x1f];
}

TEST_F(io_area, each_page_reaches_its_chip)
{
    struct { uint16_t address; uint8_t (*chip_holds)(uint16_t); bool reads_back; } pages[] = {
        {0xd000, vicii_peek_register, true}, {0xd3c0, vicii_peek_register, true}, // registers repeat
        {0xd405, sid_held, false},           {0xd7e5, sid_held, false},
        {0xdc02, cia1_peek, true},           {0xdd03, cia2_peek, true},
    };
    uint8_t value = 0x40;
    for (auto p : pages) {
        SCOPED_TRACE(std::to_string(p.address));
        mem_cpu_write(p.address, ++value);
        EXPECT_EQ(p.chip_holds(p.address), value);
        if (p.reads_back) {
            EXPECT_EQ(mem_cpu_read(p.address), value);
        }
        EXPECT_EQ(mem_main_ram[p.address], 0x11) << "the RAM beneath is not touched";
        mem_io_store(p.address, ++value);
        EXPECT_EQ(p.chip_holds(p.address), value);
        if (p.reads_back) {
            EXPECT_EQ(mem_io_read(p.address), value);
        }
    }
    mem_cpu_write(0xdbff, 0x07);
    EXPECT_EQ(mem_color_ram[0x3ff], 0x07);
    EXPECT_EQ(mem_cpu_read(0xdbff), (BUS & 0xf0) | 0x07);
}

TEST_F(io_area, unclaimed_expansion_port_reads_give_the_vicii_bus_value)
{
    for (uint16_t address : {0xde00, 0xdeff, 0xdf00, 0xdf0f, 0xdfa0, 0xdfff}) {
        EXPECT_EQ(mem_cpu_read(address), BUS) << address;
        // The bus value is whatever the VIC-II fetched last.
        mem_main_ram[0x3fff] = 0x99;
        EXPECT_EQ(mem_cpu_read(address), 0x99) << address;
        mem_main_ram[0x3fff] = BUS;
    }
    // A store to an empty port changes nothing.
    mem_cpu_write(0xde00, 0x55);
    mem_cpu_write(0xdf00, 0x55);
    EXPECT_EQ(mem_cpu_read(0xde00), BUS);
    EXPECT_EQ(mem_main_ram[0xde00], 0x11);
}

TEST_F(io_area, identification_registers_answer_at_dfa0_only_with_emuid_on)
{
    machine_emu_id = 1;
    EXPECT_EQ(mem_cpu_read(0xdffe), 0x51);
    EXPECT_EQ(mem_cpu_read(0xdfa0), emulator_id_read(0));
    EXPECT_EQ(mem_cpu_read(0xdfa0), 'Q');
    // $DFFF inverts itself on every read: $AA, $55, $AA, $55 from power-on.
    uint8_t first = mem_cpu_read(0xdfff);
    EXPECT_TRUE(first == 0xaa || first == 0x55) << int(first);
    mem_cpu_write(0xdfff, 0x00); // the registers take no stores
    uint8_t expected[] = {static_cast<uint8_t>(first ^ 0xff), first, static_cast<uint8_t>(first ^ 0xff)};
    for (uint8_t e : expected)
        EXPECT_EQ(mem_cpu_read(0xdfff), e);
    // Just below the block the RAM expansion unit (or the bus) answers.
    EXPECT_EQ(mem_cpu_read(0xdf9f), BUS);
    reu_enabled = 1;
    EXPECT_EQ(mem_cpu_read(0xdf9f), reu_read(0x0f));
    EXPECT_EQ(mem_cpu_read(0xdffe), 0x51);

    machine_emu_id = 0;
    reu_enabled = 0;
    EXPECT_EQ(mem_cpu_read(0xdffe), BUS);
    EXPECT_EQ(mem_cpu_read(0xdfff), BUS);
}

TEST_F(io_area, stereo_sid_in_io1_answers_before_the_cartridge)
{
    sid_stereo = 1;
    cartridge_active_kind = 0;
    mem_cpu_write(0xde05, 0x42);
    EXPECT_EQ(sid_register_file(1)[0x05], 0x42);
    EXPECT_NE(sid_register_file(0)[0x05], 0x42);
    // Past the SID's 32 bytes the cartridge answers (inert here: the bus).
    EXPECT_EQ(mem_cpu_read(0xde20), BUS);

    // The stereo SID can sit in IO2, ahead of the identification registers.
    sid_stereo_address_start = 0xdfe0;
    machine_emu_id = 1;
    cartridge_active_kind = -1;
    mem_cpu_write(0xdffe, 0x24);
    EXPECT_EQ(sid_register_file(1)[0x1e], 0x24);
    EXPECT_EQ(mem_cpu_read(0xdfa0), 'Q');
}

TEST_F(io_area, monitor_banks_by_name)
{
    const char **names = mem_bank_names();
    std::vector<std::string> listed;
    for (int i = 0; names[i] != nullptr; i++)
        listed.push_back(names[i]);
    EXPECT_EQ(listed, (std::vector<std::string>{"default", "cpu", "ram", "rom", "io", "cart"}));
    struct { const char *name; int bank; } lookups[] = {
        {"default", 1}, {"cpu", 0}, {"ram", 1}, {"rom", 2}, {"io", 3}, {"cart", 4},
        {"Cart", -1},   {"RAM", -1}, {"", -1},  {"cpu ", -1},
    };
    for (auto l : lookups)
        EXPECT_EQ(mem_bank_from_name(l.name), l.bank) << "'" << l.name << "'";
    EXPECT_EQ(mem_bank_from_name(nullptr), -1);
}

TEST_F(io_area, monitor_banks_read_and_write_their_memories)
{
    memset(mem_basic_rom, 0xba, sizeof mem_basic_rom);
    memset(mem_kernal_rom, 0x4e, sizeof mem_kernal_rom);
    memset(mem_chargen_rom, 0xc6, sizeof mem_chargen_rom);
    memset(cartridge_roml_image, 0x81, 0x2000);
    memset(cartridge_romh_image, 0xa1, 0x2000);
    cartridge_roml_image[0x2000] = 0x82; // bank 1 is not shown
    vicii_write_register(0xd020, 0x0e);

    // Reads: bank, address, value.
    struct { int bank; uint16_t address; uint8_t value; } reads[] = {
        {MEM_BANK_CPU, 0xa000, 0xba}, {MEM_BANK_CPU, 0xd020, 0xfe}, {MEM_BANK_CPU, 0x8000, 0x11},
        {MEM_BANK_RAM, 0xa000, 0x11}, {MEM_BANK_RAM, 0xd020, 0x11}, {MEM_BANK_RAM, 0xe000, 0x11},
        {MEM_BANK_ROM, 0xa000, 0xba}, {MEM_BANK_ROM, 0xd020, 0xc6}, {MEM_BANK_ROM, 0xffff, 0x4e},
        {MEM_BANK_ROM, 0x8000, 0x11}, {MEM_BANK_ROM, 0xc000, 0x11},
        {MEM_BANK_IO, 0xd020, 0xfe},  {MEM_BANK_IO, 0xde00, BUS},   {MEM_BANK_IO, 0x8000, 0x81},
        {MEM_BANK_IO, 0xe000, 0x4e},  {MEM_BANK_IO, 0x1000, 0x11},
        {MEM_BANK_CART, 0x8000, 0x81}, {MEM_BANK_CART, 0x9fff, 0x81}, {MEM_BANK_CART, 0xa000, 0xa1},
        {MEM_BANK_CART, 0xd000, 0xc6}, {MEM_BANK_CART, 0x2000, 0x11},
        {7, 0xa000, 0x11}, {-1, 0xd020, 0x11},
    };
    for (auto r : reads) {
        EXPECT_EQ(mem_bank_read(r.bank, r.address), r.value) << "bank " << r.bank << " $" << r.address;
        EXPECT_EQ(mem_bank_peek(r.bank, r.address), r.value) << "bank " << r.bank << " $" << r.address;
    }

    // Writes: where the byte lands (RAM, or nowhere for the ROM areas).
    struct { int bank; uint16_t address; bool reaches_ram; } writes[] = {
        {MEM_BANK_CPU, 0xa000, true}, {MEM_BANK_CPU, 0xd021, false},
        {MEM_BANK_RAM, 0xd022, true}, {MEM_BANK_ROM, 0xa001, false}, {MEM_BANK_ROM, 0xe001, false},
        {MEM_BANK_ROM, 0xc001, true}, {MEM_BANK_IO, 0xd023, false},  {MEM_BANK_IO, 0xa002, false},
        {MEM_BANK_IO, 0x8001, true},  {MEM_BANK_CART, 0x8002, true}, {MEM_BANK_CART, 0xa003, true},
        {9, 0xe002, true},
    };
    for (auto w : writes) {
        mem_bank_write(w.bank, w.address, 0x77);
        EXPECT_EQ(mem_main_ram[w.address] == 0x77, w.reaches_ram) << "bank " << w.bank << " $" << w.address;
    }
    EXPECT_EQ(mem_basic_rom[0x0001], 0xba);
    EXPECT_EQ(mem_kernal_rom[0x0001], 0x4e);
    // Colour registers keep their low nibble and read with the rest set.
    EXPECT_EQ(vicii_peek_register(0xd021), 0xf7);
    EXPECT_EQ(vicii_peek_register(0xd023), 0xf7);
}

TEST_F(io_area, io_peek_reads_the_chips_without_side_effects_and_the_port_as_the_processor)
{
    vicii_write_register(0xd015, 0x5f);
    cia1_store(0xdc02, 0xff);
    cia2_store(0xdd02, 0x3f);
    sid_bus_store(0xd418, 0x0f);
    EXPECT_EQ(mem_bank_peek(MEM_BANK_IO, 0xdc02), 0xff);
    EXPECT_EQ(mem_bank_peek(MEM_BANK_IO, 0xd015), 0x5f);
    EXPECT_EQ(mem_bank_peek(MEM_BANK_IO, 0xdd02), 0x3f);
    EXPECT_EQ(mem_bank_peek(MEM_BANK_IO, 0xd418), sid_bus_read(0xd418));
    EXPECT_EQ(mem_io_peek(0xcfff), 0xff);
    EXPECT_EQ(mem_io_peek(0xe000), 0xff);
    // IO2 is read as the processor reads it: the identification toggle
    // turns over on a monitor peek too.
    machine_emu_id = 1;
    uint8_t first = mem_bank_peek(MEM_BANK_IO, 0xdfff);
    EXPECT_EQ(mem_bank_peek(MEM_BANK_IO, 0xdfff), first ^ 0xff);
    // The cpu bank reads through the processor's rows, side effects included.
    EXPECT_EQ(mem_bank_peek(MEM_BANK_CPU, 0xdfff), first);
}

TEST_F(io_area, io_list_names_the_chips_and_the_enabled_cartridges)
{
    using area = std::tuple<std::string, int, int>;
    auto list_of = [] {
        std::vector<area> areas;
        mon_io_area *list = mem_io_register_list();
        for (mon_io_area *a = list; a != nullptr; a = a->next)
            areas.emplace_back(a->name, a->start, a->end);
        mon_io_area_list_free(list);
        return areas;
    };
    std::vector<area> chips = {{"VIC-II", 0xd000, 0xd02e}, {"SID", 0xd400, 0xd41f},
                               {"CIA1", 0xdc00, 0xdc0f},   {"CIA2", 0xdd00, 0xdd0f}};
    EXPECT_EQ(list_of(), chips);
    reu_enabled = 1;
    tfe_enabled = 1;
    std::vector<area> all = chips;
    all.emplace_back("REU", 0xdf00, 0xdf0f);
    all.emplace_back("TFE", 0xde00, 0xde0f);
    EXPECT_EQ(list_of(), all);
}

TEST_F(io_area, watch_rows_serve_reads_and_stores_through_bank_and_configuration_changes)
{
    mem_watch_switch(1);
    EXPECT_EQ(mem_read_row, mem_watch_read_tab);
    EXPECT_EQ(mem_write_row, mem_watch_write_tab);
    EXPECT_EQ(mem_fetch_base_row, mem_fetch_base_tab[7]) << "the fetch rows are never watched";

    memset(mem_basic_rom, 0xba, sizeof mem_basic_rom);
    EXPECT_EQ(mem_cpu_read(0xa000), 0xba);
    mem_cpu_write(0x00, 0x2f);
    mem_cpu_write(0x01, 0x30); // all RAM, still watched
    EXPECT_EQ(mem_config, 0);
    EXPECT_EQ(mem_read_row, mem_watch_read_tab);
    EXPECT_EQ(mem_fetch_base_row, mem_fetch_base_tab[0]);
    EXPECT_EQ(mem_cpu_read(0xa000), 0x11);
    mem_set_vbank(1);
    EXPECT_EQ(mem_write_row, mem_watch_write_tab);
    mem_cpu_write(0x4000, 0x66);
    EXPECT_EQ(mem_main_ram[0x4000], 0x66);
    EXPECT_EQ(mem_cpu_read(0x0001), mem_processor_port.data_read);

    mem_watch_switch(0);
    EXPECT_EQ(mem_read_row, mem_read_tab[0]);
    EXPECT_EQ(mem_write_row, mem_write_tab[1][0]);
}

} // namespace
