// cia1571d.h - the 6526 CIA of the 1571 at $4000.
//
// On the 1571 the CIA serves the fast serial link; its ports are not wired
// to anything this machine emulates (the fast serial shift register over
// SRQ is not modelled, the computer side has none), so port reads give the
// output latch for output bits and 1 for input bits. Timers, time of day
// (one tick every 100000 drive cycles) and the interrupt line to the drive
// processor work as on any CIA; the chip is the machine's cia_chip core.
// Reference: 1571 user's guide and service manual (CIA wiring).
#pragma once

#include <cstdint>

struct drivecpu_state;

// Fills the unit's cia1571 record: name "CIA1571D<unit index>", clock,
// read-modify-write flag and callbacks. Before cia1571d_init.
void cia1571d_setup_context(drivecpu_state *cpu);
// The core's set-up on the unit's scheduler, interrupt state and clock
// guard; once, when the drive processors are prepared.
void cia1571d_init(drivecpu_state *cpu);
void cia1571d_reset(drivecpu_state *cpu);

// Page functions for the memory map ($4000-$7FFF, 16 registers mirrored).
void cia1571d_store(drivecpu_state *cpu, uint16_t address, uint8_t value);
uint8_t cia1571d_read(drivecpu_state *cpu, uint16_t address);
uint8_t cia1571d_peek(drivecpu_state *cpu, uint16_t address);
