// c64mem.h - the C64's memory map and the 6510's processor port.
//
// Every processor access goes through a handler chosen per 256-byte page from
// the current rows. There is one row per banking configuration (32 of them:
// LORAM, HIRAM and CHAREN from the processor port, EXROM and GAME from the
// expansion port) and, for stores, per VIC-II bank, because a store into
// the bank the VIC-II is looking at must go through the VIC-II. Each row has
// 257 entries, the last one repeating page $00, so that an access one page
// past $FFFF (an index carried beyond the top) lands on page $00. The same
// rows tell the processor where it may fetch opcodes straight from host
// memory (the fetch window).
//
// Modelled: RAM, colour RAM (a nibble per byte; the upper nibble reads as
// whatever the VIC-II left on the bus), BASIC, Kernal and character ROM, the
// Kernal's fetch copy that holds the ROM traps, the processor port with its
// pull-ups, its floating bits that keep the value last driven and the
// datasette lines, the cartridge areas and the ultimax configurations.
// The I/O pages are dispatched in c64io.h; the ROM files are loaded in
// c64rom.h.
// Reference: Commodore 64 Programmer's Reference Guide (memory map); the
// 6510 data sheet (processor port); PLA equations as published from the
// 906114-01 PLA.
#pragma once

#include <cstdint>

#include "video/vicii.h"

typedef uint8_t (*mem_read_fn)(uint16_t address);
typedef void (*mem_store_fn)(uint16_t address, uint8_t value);

constexpr int MEM_CONFIG_COUNT = 32, MEM_VBANK_COUNT = 4, MEM_ROW_LENGTH = 257;

// Memory images, for the program's life.
extern uint8_t mem_main_ram[0x10000];
extern uint8_t mem_color_ram[0x400];
extern uint8_t mem_basic_rom[0x2000];
extern uint8_t mem_kernal_rom[0x2000];
// The Kernal as the instruction fetch sees it: the ROM traps put their
// opcode here, so data reads of the Kernal still see the real ROM.
extern uint8_t mem_kernal_trap_rom[0x2000];
extern uint8_t mem_chargen_rom[0x1000];

// The 6510's on-chip port at $00 (direction) and $01 (data).
struct processor_port {
    uint8_t dir;       // written at $00; a set bit is an output
    uint8_t data;      // written at $01
    uint8_t dir_read;  // what $00 reads
    uint8_t data_read; // what $01 reads
    uint8_t data_out;  // the output latch: inputs keep what they last drove
};
extern processor_port mem_processor_port;

// Banking inputs.
extern uint8_t mem_exrom, mem_game; // 1 while the cartridge asserts the line
extern int mem_tape_sense;          // nonzero while the datasette's play key is down
extern int mem_vbank;               // VIC-II bank 0-3, base mem_vbank * $4000
extern int mem_config;              // LORAM | HIRAM << 1 | CHAREN << 2 | EXROM << 3 | GAME << 4

// The tables, by configuration (and, for stores, VIC-II bank) and page.
extern mem_read_fn mem_read_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
extern mem_store_fn mem_write_tab[MEM_VBANK_COUNT][MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
// The first byte of the page's memory, or null where the page is no plain
// memory; the processor may fetch directly while PC is below the limit
// (-1: never), which keeps its four-byte read inside the host block.
extern uint8_t *mem_fetch_base_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
extern int32_t mem_fetch_limit_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
// The rows used while the monitor watches loads or stores: every entry
// notes the access and then calls the real handler.
extern mem_read_fn mem_watch_read_tab[MEM_ROW_LENGTH];
extern mem_store_fn mem_watch_write_tab[MEM_ROW_LENGTH];

// The current rows, those of the current configuration and VIC-II bank (or
// the watch rows for reads and stores while watchpoints are set).
extern mem_read_fn *mem_read_row;
extern mem_store_fn *mem_write_row;
extern uint8_t **mem_fetch_base_row;
extern int32_t *mem_fetch_limit_row;

// The zero page as the processor's own zero-page addressing reaches it,
// inline because every zero-page operand comes here: only $00 and $01 are
// the port; other cells are RAM, which the VIC-II sees while it looks at
// bank 0. The port's own store (the RAM cell beneath, then the register).
void mem_port_store(uint16_t address, uint8_t value);

inline uint8_t mem_zero_page_read_inline(uint8_t address)
{
    if (address > 1)
        return mem_main_ram[address];
    return address == 0 ? mem_processor_port.dir_read : mem_processor_port.data_read;
}

inline void mem_zero_page_store_inline(uint8_t address, uint8_t value)
{
    if (address <= 1)
        mem_port_store(address, value);
    else if (mem_vbank == 0)
        vicii_ram_write(address, value);
    else
        mem_main_ram[address] = value;
}

// Handlers placed in the tables.
uint8_t mem_zero_page_read(uint16_t address);
void mem_zero_page_store(uint16_t address, uint8_t value);
uint8_t mem_ram_read(uint16_t address);
void mem_ram_store(uint16_t address, uint8_t value);
void mem_page_ff_store(uint16_t address, uint8_t value);
uint8_t mem_basic_read(uint16_t address);
uint8_t mem_kernal_read(uint16_t address);
uint8_t mem_chargen_read(uint16_t address);
uint8_t mem_color_ram_read(uint16_t address);
void mem_color_ram_store(uint16_t address, uint8_t value);
// Beside them: the character ROM image, the Kernal's fetch copy ($E000-$FFFF
// only: elsewhere a read gives 0 and a store does nothing; the memory of the
// ROM traps) and any ROM image by address ($A000 BASIC, $D000 character
// ROM, $E000 Kernal; the ROM checks and the Kernal patcher).
void mem_chargen_store(uint16_t address, uint8_t value);
uint8_t mem_kernal_trap_read(uint16_t address);
void mem_kernal_trap_store(uint16_t address, uint8_t value);
uint8_t mem_rom_read(uint16_t address);
void mem_rom_store(uint16_t address, uint8_t value);

// One access exactly as the processor makes it, through the current rows;
// I/O side effects happen.
uint8_t mem_cpu_read(uint16_t address);
void mem_cpu_write(uint16_t address, uint8_t value);

// The processor's fetch base (a host address such that base + PC is the
// byte at PC, 0 when there is none) and fetch limit; the memory map
// recomputes them from `maincpu_window_pc` when the banking changes.
void mem_attach_cpu_fetch_window(uintptr_t *base, int32_t *limit);

// 1 when a BRK at address may be a ROM trap: the Kernal is seen there.
int mem_kernal_visible(uint16_t address);

// Builds every table and restarts the port (once per machine reset, after
// the chips were reset).
void mem_build_tables(void);
void mem_update_config(void);
void mem_set_exrom_line(int level);
void mem_set_tape_sense(int sense);
void mem_set_vbank(int bank);
// Table setters used while the tables are built (the cartridge port).
void mem_set_read_fn(int config, int page, mem_read_fn handler);
void mem_set_store_fn(int config, int page, mem_store_fn handler);
void mem_set_fetch_base(int config, int page, uint8_t *base);
// While the monitor has load or store watchpoints the watch rows serve the
// reads and stores (c64io.cpp switches them through this).
void mem_select_rows(int watch);

void mem_fill_powerup_pattern(void);
// BASIC's program start ($2B/$2C) and end ($2D/$2E); either may be null.
void mem_basic_pointers_get(uint16_t *start, uint16_t *end);
void mem_basic_pointers_set(uint16_t start, uint16_t end);
// Where the text screen is, for the monitor's screen commands.
void mem_screen_geometry(uint16_t *base, uint8_t *rows, uint8_t *columns);
void mem_color_ram_copy_out(uint8_t *buffer);
void mem_color_ram_copy_in(const uint8_t *buffer);
