// random.cpp - the emulator's own pseudo-random numbers (see random.h).
//
// SplitMix64: small, fast, and every 64-bit state gives a full-period
// sequence, so no seed can get stuck.

#include "core/random.h"

static constexpr uint64_t random_initial_state = 0x5141524e43363421ull;
static uint64_t random_state = random_initial_state;

uint32_t random_next(void)
{
    random_state += 0x9e3779b97f4a7c15ull;
    uint64_t z = random_state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return static_cast<uint32_t>(z >> 33);
}

void random_set_seed(uint64_t seed)
{
    random_state = seed;
}
