// reu.h - the RAM expansion unit (REU), as the I/O area reaches it.
//
// The unit's 16 registers answer at $DF00-$DF0F (repeated through IO2) while
// it is enabled; a transfer armed to start on a store to $FF00 begins when
// the memory map reports that store. The unit is not built yet: until it
// is, it is never enabled, so neither path is taken.
#pragma once

#include <cstdint>

extern int reu_enabled;

uint8_t reu_read(uint16_t reg);
void reu_store(uint16_t reg, uint8_t value);
// Runs or arms a transfer: 0 arms, a positive trigger runs at once, -1 runs
// only when one is armed (the memory map's call after a store to $FF00).
void reu_dma(int trigger);
