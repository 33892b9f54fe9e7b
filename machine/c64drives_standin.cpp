// c64drives_standin.cpp - no drive DOS ROM is loaded yet (see c64drives.h).
#include "machine/c64drives.h"

int machine_drives_rom_byte(int drive_type, unsigned address, uint8_t *byte)
{
    return -1;
}
