// sid.h - the SID chips as the machine's I/O area reaches them.
//
// The processor's reads and stores of SID registers ($D400-$D7FF, and the
// stereo SID's 32-byte window wherever it is placed). The sound engines are
// not built yet: until they are, the registers are plain register files, a
// read returns the value last stored (0 after power-up) and nothing sounds.
#pragma once

#include <cstdint>

// The stereo SID: on or off (the setting SidStereo) and the start of its
// 32-byte window (SidStereoAddressStart, $DE00 by default).
extern int sid_stereo;
extern int sid_stereo_address_start;

// Setter of SidStereoAddressStart (declared in the machine's table): an
// address the machine refuses for a second SID changes nothing (-1).
int sid_set_stereo_address(int address, int param);

// 1 when the address lies in the stereo SID's window while it is on.
int sid_stereo_window_contains(uint16_t address);

// Register (address AND $1F) of the stereo SID inside its window, else of
// the first SID.
uint8_t sid_bus_read(uint16_t address);
void sid_bus_store(uint16_t address, uint8_t value);
// Register (address AND $1F) of the stereo SID.
uint8_t sid_bus_read_stereo(uint16_t address);
void sid_bus_store_stereo(uint16_t address, uint8_t value);
