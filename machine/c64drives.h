// c64drives.h - what the computer's side knows of the drive units' DOS ROMs.
//
// The drive families answer from the DOS ROMs they loaded; a ROM that is
// not loaded leaves callers with their stand-in value.
#pragma once

#include <cstdint>

// The byte at the address of the DOS ROM of the drive type (its model
// number, 1001 for the 8050/8250 family); 0, or -1 when that ROM is not
// loaded.
int machine_drives_rom_byte(int drive_type, unsigned address, uint8_t *byte);
