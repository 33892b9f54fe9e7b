// random.h - the emulator's own pseudo-random numbers.
//
// The input latches draw their delays here, so that a run behaves the same
// on every host and C library (the host's rand() differs from one to the
// next). The generator starts from a fixed state and is never seeded from
// the clock; tests may set the state to pin a sequence down.
#pragma once

#include <cstdint>

// The next number, 0 to 0x7fffffff.
uint32_t random_next(void);
void random_set_seed(uint64_t seed);
