// c64mem.cpp - the C64's memory map and the 6510's processor port.

#include "machine/c64mem.h"

#include <cstring>

#include "core/raminit.h"
#include "machine/c64.h"
#include "machine/c64io.h"
#include "machine/c64cia.h"
#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"
#include "machine/reu.h"
#include "media/datasette.h"
#include "sound/sid.h"
#include "video/vicii.h"

uint8_t mem_main_ram[0x10000];
uint8_t mem_color_ram[0x400];
uint8_t mem_basic_rom[0x2000];
uint8_t mem_kernal_rom[0x2000];
// The KERNAL as instructions are fetched from it: the fetch base of the KERNAL pages points here,
// while data reads go to mem_kernal_rom. A patch made here is executed but stays invisible to a
// program that reads the ROM.
uint8_t mem_kernal_trap_rom[0x2000];
uint8_t mem_chargen_rom[0x1000];

processor_port mem_processor_port;

// 1 means the cartridge pulls the line low, the reverse of the electrical level.
uint8_t mem_exrom = 0, mem_game = 0;
int mem_tape_sense = 0;
int mem_vbank = 0;
// Index into the tables below: bits 0-2 are the low three port bits, bit 3 is mem_exrom and bit 4
// mem_game. The value 7 is the plain machine with BASIC, I/O and KERNAL visible.
int mem_config = 7;

// Tables by configuration and page. Entry $100 repeats page 0, so a page index one past $FF acts
// like the address wrapped to zero.
mem_read_fn mem_read_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
mem_store_fn mem_write_tab[MEM_VBANK_COUNT][MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
// The host address of a page's first byte, or null where bytes must come from the read handler. A
// PC at or above the page's limit may not be fetched directly, and -1 rules that out for the whole
// page.
uint8_t *mem_fetch_base_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
int32_t mem_fetch_limit_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
mem_read_fn mem_watch_read_tab[MEM_ROW_LENGTH];
mem_store_fn mem_watch_write_tab[MEM_ROW_LENGTH];

// The rows in force. They are pointers into the tables, so a handler changed in the current
// configuration works at once, but a new configuration or bank needs the rows selected again.
mem_read_fn *mem_read_row = mem_read_tab[7];
mem_store_fn *mem_write_row = mem_write_tab[0][7];
uint8_t **mem_fetch_base_row = mem_fetch_base_tab[7];
int32_t *mem_fetch_limit_row = mem_fetch_limit_tab[7];

namespace {

// Port bits 0-2 and 4 have pull-ups on the board: as inputs they read 1.
// Bits 3, 5, 6 and 7 float and read what they last drove.
constexpr uint8_t PORT_PULLUPS = 0x17;
constexpr uint8_t PORT_CASSETTE_WRITE = 0x08, PORT_CASSETTE_SENSE = 0x10,
                  PORT_CASSETTE_MOTOR = 0x20;

// Configurations that show the character ROM: port bit 2 is 0 and bit 0 or 1 is set. The ultimax
// numbers 16-23 are absent because they show I/O whatever the port holds.
constexpr int CONFIG_CHARGEN[] = {1, 2, 3, 9, 10, 11, 25, 26, 27};
constexpr int CONFIG_BASIC[] = {3, 7, 11, 15};
constexpr int CONFIG_IO[] = {5, 6, 7, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 29, 30, 31};
constexpr int CONFIG_KERNAL[] = {2, 3, 6, 7, 10, 11, 14, 15, 26, 27, 30, 31};
// $8000-$9FFF shows ROML when EXROM is low and port bits 0 and 1 are both 1 (11 is 8 + 3, 31 is 16
// + 8 + 7), and in the ultimax range regardless of the port.
constexpr int CONFIG_ROML[] = {11, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 31};
constexpr int CONFIG_ROMH_A000[] = {26, 27, 30, 31};
// GAME low with EXROM high gives 16 plus any port value, so 16 to 23.
constexpr int CONFIG_ULTIMAX_FIRST = 16, CONFIG_ULTIMAX_LAST = 23;
constexpr int CONFIG_EXPERT_ROML_STORE[] = {11, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 31};
constexpr int CARTRIDGE_KIND_EXPERT = 6;

// The fetch limits: the end of the continuous host block that holds the
// area, minus 2, so that the processor's four-byte opcode read at any PC
// below the limit stays inside the block. Configurations 8-15 take the
// values of 24-31.
constexpr int32_t F = 0xfffd, D = 0xdffd, C = 0xcffd, B = 0xbffd, L9 = 0x9ffd, L7 = 0x7ffd,
                  L0 = 0x0ffd, N = -1;
// One limit per configuration for a range of pages. In configuration 7 RAM runs on from page $01
// until the BASIC ROM, so the limit is $9FFD: a fetch at $9FFC takes $9FFC-$9FFF, and one at $9FFD
// would need a byte of BASIC.
struct fetch_limit_area {
    int first_page, last_page;
    int32_t limit[MEM_CONFIG_COUNT];
};
constexpr fetch_limit_area fetch_limit_areas[] = {
    {0x01, 0x0f, {F, C, C, L9, F, C, C, L9,  F, C, L9, L7, F, C, L9, L7,
                  L0, L0, L0, L0, L0, L0, L0, L0,  F, C, L9, L7, F, C, L9, L7}},
    {0x10, 0x7f, {F, C, C, L9, F, C, C, L9,  F, C, L9, L7, F, C, L9, L7,
                  N, N, N, N, N, N, N, N,  F, C, L9, L7, F, C, L9, L7}},
    {0x80, 0x9f, {F, C, C, L9, F, C, C, L9,  F, C, L9, N, F, C, L9, N,
                  N, N, N, N, N, N, N, N,  F, C, L9, N, F, C, L9, N}},
    {0xa0, 0xbf, {F, C, C, B, F, C, C, B,  F, C, N, N, F, C, N, N,
                  N, N, N, N, N, N, N, N,  F, C, N, N, F, C, N, N}},
    {0xc0, 0xcf, {F, C, C, C, F, C, C, C,  F, C, C, C, F, C, C, C,
                  N, N, N, N, N, N, N, N,  F, C, C, C, F, C, C, C}},
    {0xd0, 0xdf, {F, D, D, D, F, N, N, N,  F, D, D, D, F, N, N, N,
                  N, N, N, N, N, N, N, N,  F, D, D, D, F, N, N, N}},
    {0xe0, 0xff, {F, F, F, F, F, F, F, F,  F, F, F, F, F, F, F, F,
                  N, N, N, N, N, N, N, N,  F, F, F, F, F, F, F, F}},
};

// The I/O pages, the same in every configuration that shows I/O.
struct io_page_range {
    int first_page, last_page;
    mem_read_fn read;
    mem_store_fn store;
};
const io_page_range io_pages[] = {
    {0xd0, 0xd3, vicii_read_register, vicii_write_register},
    {0xd4, 0xd7, sid_bus_read, sid_bus_store},
    {0xd8, 0xdb, mem_color_ram_read, mem_color_ram_store},
    {0xdc, 0xdc, cia1_read, cia1_store},
    {0xdd, 0xdd, cia2_read, cia2_store},
    {0xde, 0xde, mem_io1_read, mem_io1_store},
    {0xdf, 0xdf, mem_io2_read, mem_io2_store},
};

// The processor's fetch window, once it has attached it.
uintptr_t *mem_cpu_fetch_base = nullptr;
int32_t *mem_cpu_fetch_limit = nullptr;

// The datasette lines as last reported; $FF so that the first port update
// reports both.
uint8_t mem_last_motor = 0xff, mem_last_write = 0xff;

// While set, the data rows are the watch tables; the fetch rows keep following the configuration.
int mem_watch_active = 0;

void mem_port_update(void)
{
    processor_port &p = mem_processor_port;
    // Output bits take the new data and input bits keep what they last drove. With direction $2F,
    // data $37 and nothing driven before, data_out is $27; the pull-ups then make the read $37, or
    // $27 while a tape key is down.
    p.data_out = static_cast<uint8_t>((p.data_out & ~p.dir) | (p.data & p.dir));
    uint8_t read = static_cast<uint8_t>((p.data | ~p.dir) & (p.data_out | PORT_PULLUPS));
    // Nothing drives the motor line back into the port: as an input the bit
    // reads 0. The play key grounds the sense line.
    if (!(p.dir & PORT_CASSETTE_MOTOR))
        read &= static_cast<uint8_t>(~PORT_CASSETTE_MOTOR);
    if (mem_tape_sense && !(p.dir & PORT_CASSETTE_SENSE))
        read &= static_cast<uint8_t>(~PORT_CASSETTE_SENSE);
    p.data_read = read;

    // As an input the motor bit counts as 0 here, and 0 makes the second argument 1. Data $37 with
    // direction $2F gives $20 and 0, data $17 gives 0 and 1.
    uint8_t motor = p.data & p.dir & PORT_CASSETTE_MOTOR;
    if (motor != mem_last_motor) {
        mem_last_motor = motor;
        datasette_motor_line(motor, motor == 0);
    }
    // An input bit counts as high on the write line, the opposite of the motor line. The datasette
    // hears of a change only, so repeated port stores produce no false edges.
    uint8_t write = (p.data | static_cast<uint8_t>(~p.dir)) & PORT_CASSETTE_WRITE;
    if (write != mem_last_write) {
        mem_last_write = write;
        datasette_write_edge(write);
    }
    p.dir_read = p.dir;
}

void mem_refresh_cpu_fetch_window(void)
{
    // The tables can be built before the processor attaches its window; until then there is
    // nothing to refresh.
    if (mem_cpu_fetch_base == nullptr || mem_cpu_fetch_limit == nullptr)
        return;
    uint32_t pc = maincpu_window_pc & 0xffff;
    // For PC $E5CF with the KERNAL visible the page pointer is the trap image plus $500. Less
    // $E500 that is the image minus $E000, so adding the full PC lands at offset $5CF.
    uint8_t *page = mem_fetch_base_row[pc >> 8];
    // An address, not a pointer: base + PC is only ever formed for a PC
    // inside the page's block.
    *mem_cpu_fetch_base = page != nullptr ? reinterpret_cast<uintptr_t>(page) - (pc & 0xff00) : 0;
    *mem_cpu_fetch_limit = mem_fetch_limit_row[pc >> 8];
}

// Has to run after a change of configuration or watch state. The window refresh comes last because
// it reads the fetch rows set just before it.
void mem_select_config_rows(void)
{
    if (mem_watch_active) {
        mem_read_row = mem_watch_read_tab;
        mem_write_row = mem_watch_write_tab;
    } else {
        mem_read_row = mem_read_tab[mem_config];
        mem_write_row = mem_write_tab[mem_vbank][mem_config];
    }
    mem_fetch_base_row = mem_fetch_base_tab[mem_config];
    mem_fetch_limit_row = mem_fetch_limit_tab[mem_config];
    mem_refresh_cpu_fetch_window();
}

// The RAM cell beneath $00/$01 receives whatever the VIC-II leaves on the
// bus: the port answers the processor, but the RAM chips see the write
// cycle with the floating bus.
void mem_port_cell_store(uint16_t address)
{
    uint8_t bus = vicii_bus_value_compute();
    // In bank 0 the cell lies in the VIC-II's own 16 KB, so the store takes the VIC-II's path. In
    // the other banks RAM is written directly and the video is brought up to date separately.
    if (mem_vbank == 0) {
        vicii_ram_write(address, bus);
    } else {
        mem_main_ram[address] = bus;
        machine_catch_up_video(maincpu_rmw_pending + 1);
    }
}

// base is the memory of first_page and later pages follow in steps of 256 bytes. With null the
// pages have no direct fetch. The limits are not touched; they come from fetch_limit_areas.
void mem_set_pages(int config, int first_page, int last_page, mem_read_fn read, uint8_t *base)
{
    for (int page = first_page; page <= last_page; page++) {
        mem_read_tab[config][page] = read;
        mem_fetch_base_tab[config][page] = base != nullptr ? base + (page - first_page) * 0x100 : nullptr;
    }
}

void mem_set_page_stores(int config, int first_page, int last_page, mem_store_fn store)
{
    for (int page = first_page; page <= last_page; page++)
        for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
            mem_write_tab[bank][config][page] = store;
}

// A RAM page as bank b stores to it: the VIC-II sees the stores into its
// own bank, and the pages that hold the idle bytes it reads at $39FF and
// $3FFF of the bank get their own hooks.
mem_store_fn mem_ram_store_for_bank(int page, int bank)
{
    // Bank 1 owns pages $40-$7F. Page $79 lies inside it and has $39 as its low six bits, so it
    // gets the hook for $39FF of the bank; under bank 0 the same page is plain RAM.
    if ((page & 0xc0) != bank * 0x40)
        return mem_ram_store;
    if ((page & 0x3f) == 0x39)
        return vicii_ram_write_idle_ecm;
    if ((page & 0x3f) == 0x3f)
        return vicii_ram_write_idle;
    return vicii_ram_write;
}

void mem_build_fetch_limits(void)
{
    for (int config = 0; config < MEM_CONFIG_COUNT; config++) {
        // Page 0 and its copy are never fetched directly: $00 and $01 are the processor port, and
        // the RAM array does not hold what the processor reads there.
        mem_fetch_limit_tab[config][0x00] = -1;
        mem_fetch_limit_tab[config][0x100] = -1;
        for (const fetch_limit_area &area : fetch_limit_areas)
            for (int page = area.first_page; page <= area.last_page; page++)
                mem_fetch_limit_tab[config][page] = area.limit[config];
    }
}

// Lays RAM under the whole map. The later steps overwrite just the pages where something else
// shows, so a read overlay such as BASIC keeps these stores and writes go to the RAM beneath.
void mem_build_ram_config(int config)
{
    mem_read_tab[config][0x00] = mem_zero_page_read;
    mem_fetch_base_tab[config][0x00] = mem_main_ram;
    for (int page = 0x01; page <= 0xfe; page++) {
        mem_read_tab[config][page] = mem_ram_read;
        mem_fetch_base_tab[config][page] = mem_main_ram + page * 0x100;
        for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
            mem_write_tab[bank][config][page] = mem_ram_store_for_bank(page, bank);
    }
    mem_read_tab[config][0xff] = mem_ram_read;
    mem_fetch_base_tab[config][0xff] = mem_main_ram + 0xff00;
    for (int bank = 0; bank < MEM_VBANK_COUNT; bank++) {
        mem_write_tab[bank][config][0x00] = mem_zero_page_store;
        mem_write_tab[bank][config][0xff] = mem_page_ff_store;
    }
}

void mem_build_io_config(int config)
{
    for (const io_page_range &io : io_pages) {
        // The null base sends instruction fetches through the chip's read handler as well, so code
        // executed in this area has the same effects as data reads.
        mem_set_pages(config, io.first_page, io.last_page, io.read, nullptr);
        mem_set_page_stores(config, io.first_page, io.last_page, io.store);
    }
}

// RAM remains at $0000-$0FFF. The reads of $8000-$9FFF and $E000-$FFFF and the I/O pages are set
// by mem_build_tables; here come the gaps between them and the ROML stores.
void mem_build_ultimax_config(int config)
{
    mem_set_pages(config, 0x10, 0x7f, cartridge_ultimax_1000_read, nullptr);
    mem_set_page_stores(config, 0x10, 0x7f, cartridge_ultimax_1000_store);
    mem_set_page_stores(config, 0x80, 0x9f, cartridge_roml_store);
    mem_set_pages(config, 0xa0, 0xbf, cartridge_ultimax_a000_read, nullptr);
    mem_set_page_stores(config, 0xa0, 0xbf, cartridge_ultimax_a000_store);
    mem_set_pages(config, 0xc0, 0xcf, cartridge_ultimax_c000_read, nullptr);
    mem_set_page_stores(config, 0xc0, 0xcf, cartridge_ultimax_c000_store);
}

// Has to follow the builders, since it copies whatever page 0 holds at that moment.
void mem_copy_page_zero_entries(int config)
{
    mem_read_tab[config][0x100] = mem_read_tab[config][0x00];
    mem_fetch_base_tab[config][0x100] = mem_fetch_base_tab[config][0x00];
    for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
        mem_write_tab[bank][config][0x100] = mem_write_tab[bank][config][0x00];
}

// The Expert cartridge decodes $8000-$9FFF itself and, in the ultimax
// configurations, hands the rest of the map back to the computer.
void mem_build_expert_tables(void)
{
    // Without this, the configurations outside the ultimax range would store to the RAM beneath
    // the cartridge.
    for (int config : CONFIG_EXPERT_ROML_STORE)
        mem_set_page_stores(config, 0x80, 0x9f, cartridge_roml_store);
    for (int config = 8; config <= 15; config++) {
        mem_set_pages(config, 0x80, 0x9f, cartridge_roml_read, nullptr);
        mem_set_page_stores(config, 0x80, 0x9f, cartridge_roml_store);
        for (int page = 0x80; page <= 0x9f; page++)
            mem_fetch_limit_tab[config][page] = -1;
        // Code running straight from RAM below $8000 must not run on into
        // $8000 out of RAM: the window has to end where the cartridge
        // begins.
        for (int page = 0x01; page <= 0x7f; page++)
            if (mem_fetch_limit_tab[config][page] > 0x7ffd)
                mem_fetch_limit_tab[config][page] = 0x7ffd;
    }
    struct { int first_page, last_page; bool fetch; } areas[] = {
        {0x10, 0x7f, true}, {0xa0, 0xbf, false}, {0xc0, 0xcf, true}};
    for (int config = CONFIG_ULTIMAX_FIRST; config <= CONFIG_ULTIMAX_LAST; config++) {
        // The same port bits without a cartridge: 23 takes its pages from 7, 16 from 0. This
        // requires configurations 0-7 to be complete.
        int from = config - 16;
        for (auto &area : areas) {
            for (int page = area.first_page; page <= area.last_page; page++) {
                mem_read_tab[config][page] = mem_read_tab[from][page];
                if (area.fetch)
                    mem_fetch_base_tab[config][page] = mem_fetch_base_tab[from][page];
                for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
                    mem_write_tab[bank][config][page] = mem_write_tab[0][from][page];
            }
        }
    }
}

} // namespace

uint8_t mem_zero_page_read(uint16_t address)
{
    // The cast drops the page, so the handler fits table entry $100 as well as 0.
    return mem_zero_page_read_inline(static_cast<uint8_t>(address));
}

void mem_zero_page_store(uint16_t address, uint8_t value)
{
    mem_zero_page_store_inline(static_cast<uint8_t>(address), value);
}

// A store to $00 (direction) or $01 (data).
void mem_port_store(uint16_t address, uint8_t value)
{
    // This comes before the comparison below, because the RAM cell is written even when the
    // register keeps its value.
    mem_port_cell_store(address);
    uint8_t &reg = address == 0 ? mem_processor_port.dir : mem_processor_port.data;
    // An unchanged register cannot alter the memory map or the tape lines, so the costlier update
    // is skipped.
    if (reg == value)
        return;
    reg = value;
    mem_update_config();
}

uint8_t mem_ram_read(uint16_t address)
{
    return mem_main_ram[address];
}

void mem_ram_store(uint16_t address, uint8_t value)
{
    mem_main_ram[address] = value;
}

void mem_page_ff_store(uint16_t address, uint8_t value)
{
    // Page $FF belongs to bank 3 and holds $FFFF, that bank's idle byte. The value is stored
    // before the transfer is triggered, so a transfer started by $FF00 finds the new byte in RAM.
    if (mem_vbank == 3)
        vicii_ram_write_idle(address, value);
    else
        mem_main_ram[address] = value;
    // A transfer of the RAM expansion unit may wait for this store.
    if (address == 0xff00)
        reu_dma(-1);
}

uint8_t mem_basic_read(uint16_t address)
{
    return mem_basic_rom[address & 0x1fff];
}

// Data reads get this image; instructions fetched through the window come from
// mem_kernal_trap_rom.
uint8_t mem_kernal_read(uint16_t address)
{
    return mem_kernal_rom[address & 0x1fff];
}

uint8_t mem_chargen_read(uint16_t address)
{
    return mem_chargen_rom[address & 0xfff];
}

// Colour RAM is four bits wide: the upper nibble of a read is what the
// VIC-II left on the data bus.
uint8_t mem_color_ram_read(uint16_t address)
{
    return static_cast<uint8_t>((vicii_bus_value() & 0xf0) | (mem_color_ram[address & 0x3ff] & 0x0f));
}

// The upper four bits are dropped, as the chip has no cells for them.
void mem_color_ram_store(uint16_t address, uint8_t value)
{
    mem_color_ram[address & 0x3ff] = value & 0x0f;
}

void mem_chargen_store(uint16_t address, uint8_t value)
{
    mem_chargen_rom[address & 0xfff] = value;
}

// Covers $E000-$FFFF; lower addresses give 0, and the matching store ignores them.
uint8_t mem_kernal_trap_read(uint16_t address)
{
    if (address < 0xe000)
        return 0;
    return mem_kernal_trap_rom[address & 0x1fff];
}

void mem_kernal_trap_store(uint16_t address, uint8_t value)
{
    if (address >= 0xe000)
        mem_kernal_trap_rom[address & 0x1fff] = value;
}

uint8_t mem_rom_read(uint16_t address)
{
    if (address >= 0xe000)
        return mem_kernal_rom[address & 0x1fff];
    if (address >= 0xd000)
        return mem_chargen_rom[address & 0xfff];
    if (address >= 0xa000 && address < 0xc000)
        return mem_basic_rom[address & 0x1fff];
    return 0;
}

// Changes the image itself; addresses without a ROM are ignored. A KERNAL byte written here does
// not reach the trap image, so code that is fetched directly needs mem_kernal_trap_store too.
void mem_rom_store(uint16_t address, uint8_t value)
{
    if (address >= 0xe000)
        mem_kernal_rom[address & 0x1fff] = value;
    else if (address >= 0xd000)
        mem_chargen_rom[address & 0xfff] = value;
    else if (address >= 0xa000 && address < 0xc000)
        mem_basic_rom[address & 0x1fff] = value;
}

uint8_t mem_cpu_read(uint16_t address)
{
    return mem_read_row[address >> 8](address);
}

void mem_cpu_write(uint16_t address, uint8_t value)
{
    mem_write_row[address >> 8](address, value);
}

void mem_attach_cpu_fetch_window(uintptr_t *base, int32_t *limit)
{
    // The pointers are just kept; the window receives values at the next refresh, for example
    // through mem_update_config.
    mem_cpu_fetch_base = base;
    mem_cpu_fetch_limit = limit;
}

int mem_kernal_visible(uint16_t address)
{
    // Bit per configuration: 2, 3, 6, 7, 10, 11, 14, 15, 26, 27, 30, 31.
    constexpr uint32_t kernal_configs = 0xcc00cccc;
    // Shifting by the configuration brings its bit to position 0: 7 gives 1, 5 gives 0. The mask
    // has to agree with CONFIG_KERNAL.
    return address >= 0xe000 && ((kernal_configs >> mem_config) & 1) != 0;
}

// The order matters: RAM fills each configuration first, the ROM, I/O and cartridge steps
// overwrite parts of it, page 0 is copied, and the Expert changes come last since they edit
// finished entries and limits.
void mem_build_tables(void)
{
    vicii_set_memory_images(mem_chargen_rom, mem_color_ram);
    mem_build_fetch_limits();
    for (int page = 0; page < MEM_ROW_LENGTH; page++) {
        mem_watch_read_tab[page] = mem_watch_read;
        mem_watch_write_tab[page] = mem_watch_store;
    }
    for (int config = 0; config < MEM_CONFIG_COUNT; config++)
        mem_build_ram_config(config);
    for (int config : CONFIG_CHARGEN)
        mem_set_pages(config, 0xd0, 0xdf, mem_chargen_read, mem_chargen_rom);
    for (int config : CONFIG_BASIC)
        mem_set_pages(config, 0xa0, 0xbf, mem_basic_read, mem_basic_rom);
    for (int config : CONFIG_IO)
        mem_build_io_config(config);
    // The handler and the fetch base differ on purpose: reads see the KERNAL, execution sees the
    // trap image.
    for (int config : CONFIG_KERNAL)
        mem_set_pages(config, 0xe0, 0xff, mem_kernal_read, mem_kernal_trap_rom);
    for (int config : CONFIG_ROML)
        mem_set_pages(config, 0x80, 0x9f, cartridge_roml_read, nullptr);
    for (int config = CONFIG_ULTIMAX_FIRST; config <= CONFIG_ULTIMAX_LAST; config++)
        mem_set_pages(config, 0xe0, 0xff, cartridge_romh_read, nullptr);
    for (int config : CONFIG_ROMH_A000)
        mem_set_pages(config, 0xa0, 0xbf, cartridge_romh_read, nullptr);
    for (int config = CONFIG_ULTIMAX_FIRST; config <= CONFIG_ULTIMAX_LAST; config++)
        mem_build_ultimax_config(config);
    for (int config = 0; config < MEM_CONFIG_COUNT; config++)
        mem_copy_page_zero_entries(config);
    if (cartridge_active_kind == CARTRIDGE_KIND_EXPERT)
        mem_build_expert_tables();
    // Masked with $7000, both $1000 and $9000 give $1000: the places where the VIC-II sees the
    // character ROM in banks 0 and 2.
    vicii_set_chargen_match(0x7000, 0x1000);

    // With the port bits as inputs and both cartridge lines released, the formula in
    // mem_update_config also yields 7.
    mem_processor_port.dir = 0;
    mem_processor_port.data = 0xff;
    mem_exrom = 0;
    mem_game = 0;
    mem_config = 7;
    mem_port_update();
    mem_select_config_rows();
    cartridge_init_config();
}

void mem_update_config(void)
{
    const processor_port &p = mem_processor_port;
    // A port bit set to input counts as 1 because of its pull-up. Direction $2F with data $37
    // gives 7, data $35 gives 5 (BASIC and KERNAL off, I/O on); EXROM low adds 8.
    mem_config = ((static_cast<uint8_t>(~p.dir) | p.data) & 7) | (mem_exrom ? 8 : 0) | (mem_game ? 16 : 0);
    mem_port_update();
    mem_select_config_rows();
}

void mem_set_exrom_line(int level)
{
    mem_exrom = level == 0 ? 1 : 0;
    mem_update_config();
}

void mem_set_tape_sense(int sense)
{
    mem_tape_sense = sense;
    // The sense line has no part in the configuration number; the call is needed for its port
    // update, which puts the key into the value read at $01.
    mem_update_config();
}

void mem_set_vbank(int bank)
{
    mem_vbank = bank & 3;
    // Reads do not depend on the bank, so the store row alone changes. While watching, it stays on
    // the watch table, which consults mem_vbank itself.
    if (!mem_watch_active)
        mem_write_row = mem_write_tab[mem_vbank][mem_config];
    vicii_set_vbank(mem_vbank);
}

// Page 0 is written to its copy at $100 too, so the two never differ. The fetch tables stay as
// they are: a page with a direct base also needs mem_set_fetch_base before instructions pass
// through the handler.
void mem_set_read_fn(int config, int page, mem_read_fn handler)
{
    if (config < 0 || config >= MEM_CONFIG_COUNT || page < 0 || page >= MEM_ROW_LENGTH)
        return;
    mem_read_tab[config][page] = handler;
    if (page == 0)
        mem_read_tab[config][0x100] = handler;
}

// Sets the handler for the four VIC-II banks, replacing the bank-dependent RAM hooks of that page.
void mem_set_store_fn(int config, int page, mem_store_fn handler)
{
    if (config < 0 || config >= MEM_CONFIG_COUNT || page < 0 || page >= MEM_ROW_LENGTH)
        return;
    for (int bank = 0; bank < MEM_VBANK_COUNT; bank++) {
        mem_write_tab[bank][config][page] = handler;
        if (page == 0)
            mem_write_tab[bank][config][0x100] = handler;
    }
}

// A base that is not null leaves the limit alone, so a page at -1 stays without direct fetch. The
// processor's window follows at its next refresh.
void mem_set_fetch_base(int config, int page, uint8_t *base)
{
    if (config < 0 || config >= MEM_CONFIG_COUNT || page < 0 || page >= MEM_ROW_LENGTH)
        return;
    mem_fetch_base_tab[config][page] = base;
    // A page without plain memory must never be fetched from directly.
    if (base == nullptr)
        mem_fetch_limit_tab[config][page] = -1;
}

void mem_select_rows(int watch)
{
    // Reduced to 0 or 1, so any nonzero argument switches watching on.
    mem_watch_active = watch != 0;
    mem_select_config_rows();
}

void mem_fill_powerup_pattern(void)
{
    raminit_fill(mem_main_ram, sizeof mem_main_ram);
    memset(cartridge_ram, 0xff, sizeof cartridge_ram);
}

// Pointers are stored low byte first: $01 at $2B and $08 at $2C give $0801. Either argument may be
// null.
void mem_basic_pointers_get(uint16_t *start, uint16_t *end)
{
    if (start != nullptr)
        *start = static_cast<uint16_t>(mem_main_ram[0x2b] | (mem_main_ram[0x2c] << 8));
    if (end != nullptr)
        *end = static_cast<uint16_t>(mem_main_ram[0x2d] | (mem_main_ram[0x2e] << 8));
}

void mem_basic_pointers_set(uint16_t start, uint16_t end)
{
    // $2B is the start of the BASIC text. The end goes to the starts of variables and arrays and
    // to the end of arrays, which leaves a program without variables, and also to $AE, where a
    // load keeps its end address.
    for (uint16_t at : {0x2b, 0xac}) {
        mem_main_ram[at] = static_cast<uint8_t>(start);
        mem_main_ram[at + 1] = static_cast<uint8_t>(start >> 8);
    }
    for (uint16_t at : {0x2d, 0x2f, 0x31, 0xae}) {
        mem_main_ram[at] = static_cast<uint8_t>(end);
        mem_main_ram[at + 1] = static_cast<uint8_t>(end >> 8);
    }
}

void mem_screen_geometry(uint16_t *base, uint8_t *rows, uint8_t *columns)
{
    // The port holds the bank inverted. The bits above the lowest two vanish in the 16-bit cast,
    // since 4 * $4000 is $10000. With $97 at $DD00 and $15 at $D018 the bank adds 0 and $10 * 64
    // gives $0400.
    uint32_t bank = static_cast<uint8_t>(~cia2_peek(0xdd00));
    uint32_t screen = vicii_peek_register(0xd018) & 0xf0;
    if (base != nullptr)
        *base = static_cast<uint16_t>(bank * 0x4000 + screen * 64);
    if (rows != nullptr)
        *rows = 25;
    if (columns != nullptr)
        *columns = 40;
}

// The buffer has to hold 1024 bytes, one per cell.
void mem_color_ram_copy_out(uint8_t *buffer)
{
    memcpy(buffer, mem_color_ram, sizeof mem_color_ram);
}

// Bytes are taken unmasked; mem_color_ram_read ignores their upper nibbles.
void mem_color_ram_copy_in(const uint8_t *buffer)
{
    memcpy(mem_color_ram, buffer, sizeof mem_color_ram);
}
