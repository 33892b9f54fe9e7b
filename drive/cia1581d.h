// cia1581d.h - the 6526 CIA of the 1581 at $4000: its serial-bus port.
//
// The 1581 has no VIA: port B carries the serial bus (bit 0 DATA in, 1 DATA
// out, 2 CLK in, 3 CLK out, 4 ATN acknowledge, 5 fast-serial direction, 6
// write-protect sense, 7 ATN in), port A the device-number jumpers (bit 3
// set on unit 9) and the activity LED (bit 6). The computer asserting ATN
// reaches the chip's FLAG input (machine/c64iec.cpp). The ATN acknowledge
// pulls DATA only while it is set and ATN is asserted.
// Not modelled: the fast serial shift register over SRQ (the direction bit
// is handed to the machine, which has no fast serial); the disk-change,
// motor, side and ready bits of port A, which belong to the mechanism that
// the job-code emulation (jobcode1581.h) stands in for.
// Reference: 1581 user's guide and service manual (CIA wiring).
#pragma once

#include <cstdint>

struct drivecpu_state;

// Fills the unit's cia1581 record: name "CIA1581D<unit index>", clock,
// read-modify-write flag and callbacks. Before cia1581d_init.
void cia1581d_setup_context(drivecpu_state *cpu);
void cia1581d_init(drivecpu_state *cpu);
void cia1581d_reset(drivecpu_state *cpu);

// Page functions for the memory map ($4000-$5FFF, 16 registers mirrored).
void cia1581d_store(drivecpu_state *cpu, uint16_t address, uint8_t value);
uint8_t cia1581d_read(drivecpu_state *cpu, uint16_t address);
uint8_t cia1581d_peek(drivecpu_state *cpu, uint16_t address);
