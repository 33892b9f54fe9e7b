// tfe.h - the ethernet cartridge (CS8900A), as the I/O area reaches it.
//
// While active the chip's 16 registers answer at $DE00-$DE0F (repeated
// through IO1). The cartridge is not built yet: until it is, it is never
// active.
#pragma once

#include <cstdint>

// ETHERNET_ACTIVE: the cartridge is switched on.
extern int tfe_enabled;

uint8_t tfe_read(uint16_t reg);
void tfe_store(uint16_t reg, uint8_t value);
