// c64io.h - the I/O area $D000-$DFFF and the monitor's view of memory.
//
// In every configuration that shows I/O the pages $D000-$DFFF belong to the
// chips: $D0-$D3 VIC-II, $D4-$D7 SID, $D8-$DB colour RAM, $DC CIA1, $DD CIA2,
// $DE and $DF the expansion port's IO1 and IO2, which the devices on the port
// share in a fixed order. An address no device claims reads as the byte the
// VIC-II left on the bus (the C64's data bus floats to it).
//
// The monitor gets banked access (cpu, ram, rom, io, cart), reads with and
// without side effects, the list of I/O areas, and the watch rows.
#pragma once

#include <cstdint>

uint8_t mem_io1_read(uint16_t address);
void mem_io1_store(uint16_t address, uint8_t value);
uint8_t mem_io2_read(uint16_t address);
void mem_io2_store(uint16_t address, uint8_t value);

// $D000-$DFFF by page, for the monitor's "io" bank; the peek reads the
// VIC-II and CIA registers without side effects (SID, IO1 and IO2 are read
// as the processor reads them) and gives $FF outside the I/O area.
uint8_t mem_io_read(uint16_t address);
uint8_t mem_io_peek(uint16_t address);
void mem_io_store(uint16_t address, uint8_t value);

// Monitor banks.
enum mem_bank : int { MEM_BANK_CPU = 0, MEM_BANK_RAM = 1, MEM_BANK_ROM = 2, MEM_BANK_IO = 3,
                      MEM_BANK_CART = 4 };
// "default", "cpu", "ram", "rom", "io", "cart", then a null entry.
const char **mem_bank_names(void);
// The bank of an exactly matching name ("default" is RAM), or -1.
int mem_bank_from_name(const char *name);
uint8_t mem_bank_read(int bank, uint16_t address);
uint8_t mem_bank_peek(int bank, uint16_t address);
void mem_bank_write(int bank, uint16_t address, uint8_t value);
// The machine's I/O areas for the monitor's io command: a new list (built
// with mon_io_area_append) that the caller frees.
struct mon_io_area;
mon_io_area *mem_io_register_list(void);

// Watch rows: note the access for the monitor, then the real handler.
uint8_t mem_watch_read(uint16_t address);
void mem_watch_store(uint16_t address, uint8_t value);
void mem_watch_switch(int on);
