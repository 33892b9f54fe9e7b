// c64drives.h - what the computer's side knows of the drive units' DOS ROMs.
//
// The drive units (true drive emulation) are not built yet: no DOS ROM is
// ever loaded, so every ROM byte is unavailable and callers take their
// stand-in value.
#pragma once

#include <cstdint>

// The byte at the address of the DOS ROM of the drive type (its model
// number, 1001 for the 8050/8250 family); 0, or -1 when that ROM is not
// loaded.
int machine_drives_rom_byte(int drive_type, unsigned address, uint8_t *byte);
