// ieeechips.h - the bus-side chips of the IEEE-488 drives wired to the
// IEEE-488 lines (drive/ieee488.h) through the unit's bus hooks.
//
// The 2031's VIA1: the data lines on port A (driven while the drive
// talks), the handshake and the talk/listen direction on port B, ATN on
// CA1 and port B bit 7; its ATN acknowledge on PB0 holds NDAC and NRFD
// asserted until the DOS has answered a change of ATN; with CA2 low PB0
// and PB1 read the device-number jumpers. The dual drives and the 1001:
// RIOT1 carries the data lines (port A in, port B out, released while ATN
// is asserted), RIOT2 the handshake lines, ATN on PA7 (its edge input),
// the device-number jumpers and the drive indicators. The 2031's disk side
// is the 1541 family's VIA2 (drive/via2d.h).
// Reference: Commodore 2031 and 4040/8050 schematics; MOS 6522 and 6532
// data sheets.
#pragma once

#include <cstdint>

struct drivecpu_state;
struct snapshot_file;

// Indices of drive_bus_hooks::ieee_line_hooks.
constexpr int IEEE_HOOK_EOI = 0, IEEE_HOOK_DAV = 1, IEEE_HOOK_NDAC = 2, IEEE_HOOK_NRFD = 3;

// Fill the chip records (names, callbacks, private records).
void via1d2031_setup_context(drivecpu_state *cpu);
void riot1_setup_context(drivecpu_state *cpu);
void riot2_setup_context(drivecpu_state *cpu);
// Logs, alarms and interrupt sources (once the unit's scheduler exists).
void via1d2031_init(drivecpu_state *cpu);
void riot1_init(drivecpu_state *cpu);
void riot2_init(drivecpu_state *cpu);

// The memory map's page functions: the 2031's VIA1 page, and the RIOT
// pages of the dual drives (address bit 7 selects RIOT2).
uint8_t via1d2031_read(drivecpu_state *cpu, uint16_t address);
void via1d2031_store(drivecpu_state *cpu, uint16_t address, uint8_t value);
uint8_t riotd_read(drivecpu_state *cpu, uint16_t address);
void riotd_store(drivecpu_state *cpu, uint16_t address, uint8_t value);

// ATN changed on the bus (1 asserted): each chip acts only on its types.
void via1d2031_signal_atn(drivecpu_state *cpu, int asserted);
void riot2_signal_atn(drivecpu_state *cpu, int asserted);
