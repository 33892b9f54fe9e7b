// c64mem_snapshot.h - the memory map's snapshot modules.
//
// "C64MEM" (version 0.0): the processor port's data and direction
// registers, the cartridge's EXROM and GAME lines, the 64 KB of RAM.
// "C64ROM" (version 0.0, optional): the Kernal, BASIC and character ROM
// images. A snapshot with ROMs replaces all three and identifies the Kernal
// and BASIC again; one without keeps the machine's own.
// After them, while the RAM expansion unit is enabled, its "REU1764"
// module (reu.h); a snapshot without one switches the unit off.
#pragma once

#include <cstdint>

struct snapshot_file;

// 0, or -1 when a module cannot be written.
int mem_write_snapshot(snapshot_file *file, int save_roms);
// 0, or -1 when "C64MEM" is absent, either module has another version
// ("Snapshot module version (%d.%d) newer than %d.%d." on the C64MEM log)
// or is cut short. ROM images are taken only when all three were read.
int mem_read_snapshot(snapshot_file *file);
// 0 when "C64MEM" or "C64ROM" of this version can be read, else -1 with the
// version message; the reader and the machine's check of the whole file
// both judge by it.
int mem_snapshot_check_version(uint8_t major, uint8_t minor);
