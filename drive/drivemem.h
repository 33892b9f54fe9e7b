// drivemem.h - the drive processors' address spaces as page tables.
//
// Every drive processor reaches its memory through per-page function
// tables in its record (drivecpu.h): plain tables with the chip and memory
// functions of each page, watch tables that report each access to the
// monitor first, and the active tables the processor uses (copies of one
// or the other). This module builds them for a unit's drive type and gives
// the monitor the list of I/O chips of each type.
#pragma once

#include <cstdint>

struct drive_unit;
struct drivecpu_state;
struct mon_io_area;

void drivemem_build_map(drivecpu_state *cpu, int type);
mon_io_area *drivemem_io_list(int type);

// Page functions the families' maps share.
uint8_t drivemem_read_open_bus(drivecpu_state *cpu, uint16_t address);
void drivemem_store_ignore(drivecpu_state *cpu, uint16_t address, uint8_t value);

// The IEEE-488 family's part of the map (2031, 2040, 3040, 4040, 1001,
// 8050, 8250), for that family's record; nothing for other types.
void ieee_family_map_memory(drivecpu_state *cpu, int type);

// The serial-bus family's RAM expansions (1541, 1541-II): 1 when the page
// reads an expansion in the plain table.
int drivemem_page_is_ram_expansion(const drivecpu_state *cpu, unsigned page);
// Frees a unit's expansion buffers (their contents survive map rebuilds
// until then).
void drivemem_free_ram_expansions(drive_unit *drive);
