// c64mem.h - the C64's memory map as the processor sees it.
//
// Every processor access goes through a handler chosen per 256-byte page from
// the current rows; each row has 257 entries, the last one repeating page $00
// so that an access one page past $FFFF (an index carried beyond the top)
// lands on page $00. The same rows tell the processor where it may fetch
// opcodes straight from host memory (the fetch window).
//
// Built so far: the 64 KB RAM, the tables with plain RAM in every page and
// every configuration, the zero-page path and the fetch window link. Not yet
// here (they come with the full memory map): the 6510 processor port at
// $00/$01 and the banking it drives (the configuration stays 7), the BASIC,
// Kernal and character ROMs, colour RAM, the I/O area, the cartridge areas,
// the VIC-II bank and its RAM write path, and the monitor's watch rows.
// Reference: Commodore 64 Programmer's Reference Guide, memory map chapter.
#pragma once

#include <cstdint>

typedef uint8_t (*mem_read_fn)(uint16_t address);
typedef void (*mem_store_fn)(uint16_t address, uint8_t value);

constexpr int MEM_CONFIG_COUNT = 32, MEM_VBANK_COUNT = 4, MEM_ROW_LENGTH = 257;

extern uint8_t mem_main_ram[0x10000];

// The tables, by configuration (and, for stores, VIC-II bank) and page.
extern mem_read_fn mem_read_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
extern mem_store_fn mem_write_tab[MEM_VBANK_COUNT][MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
// The first byte of the page's memory, or null where the page is no plain
// memory; the processor may fetch directly while PC is below the limit
// (-1: never), which keeps its four-byte read inside the host block.
extern uint8_t *mem_fetch_base_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];
extern int32_t mem_fetch_limit_tab[MEM_CONFIG_COUNT][MEM_ROW_LENGTH];

// The current rows, those of the current configuration and VIC-II bank.
extern mem_read_fn *mem_read_row;
extern mem_store_fn *mem_write_row;
extern uint8_t **mem_fetch_base_row;
extern int32_t *mem_fetch_limit_row;

extern int mem_config;
extern int mem_vbank;

uint8_t mem_zero_page_read(uint16_t address);
void mem_zero_page_store(uint16_t address, uint8_t value);
uint8_t mem_ram_read(uint16_t address);
void mem_ram_store(uint16_t address, uint8_t value);

// One access exactly as the processor makes it, through the current rows.
uint8_t mem_cpu_read(uint16_t address);
void mem_cpu_write(uint16_t address, uint8_t value);

// The processor's fetch base (a host address such that base + PC is the
// byte at PC, 0 when there is none) and fetch limit; the memory map
// recomputes them from `maincpu_window_pc` when the banking changes.
void mem_attach_cpu_fetch_window(uintptr_t *base, int32_t *limit);
// The window for PC from the current rows, into the attached variables.
void mem_refresh_cpu_fetch_window(void);

// 1 when a BRK at address may be a ROM trap: the Kernal is seen there.
int mem_kernal_visible(uint16_t address);
void mem_fill_powerup_pattern(void);
void mem_build_tables(void);
