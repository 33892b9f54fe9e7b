// via1d1541.h - VIA1 of the 1541, 1541-II and 1571 at $1800: the serial
// bus, the parallel cable (1541) and the side select and 2 MHz switch
// (1571).
#pragma once

#include <cstdint>

struct drivecpu_state;

void via1d1541_setup_context(drivecpu_state *cpu);
void via1d1541_init(drivecpu_state *cpu);
void via1d1541_reset(drivecpu_state *cpu);
void via1d1541_store(drivecpu_state *cpu, uint16_t address, uint8_t value);
uint8_t via1d1541_read(drivecpu_state *cpu, uint16_t address);
uint8_t via1d1541_peek(drivecpu_state *cpu, uint16_t address);
