// emuid.h - the emulator identification registers at $DFA0-$DFFF.
//
// Programs find out that they run on this emulator by reading 96 bytes in
// the IO2 page while the EmuID setting is on: an identification text at
// offsets 0-88 that names the product and its version, 0 at 89-91, 1 at 92
// and 93, 'Q' ($51) at 94, and at 95 a byte that inverts itself on every
// read ($AA, $55, $AA, ... from power-on), so that a program can tell these
// registers from open bus or a cartridge ROM.
#pragma once

#include <cstdint>

// offset = address - $DFA0; 96 and above is taken modulo 96.
uint8_t emulator_id_read(unsigned offset);
