// clkguard.h - clock-overflow guard of one processor clock.
//
// Processor clocks are unsigned 32-bit cycle counts. Before a clock wraps,
// the guard lowers it by a fixed amount (a multiple of its base, for the main
// processor a whole number of frames, so the beam position derived from the
// clock stays put) and tells every registered component to lower its stored
// clocks by the same amount.
#pragma once

#include <cstdint>

typedef void (*clk_overflow_callback)(uint32_t amount, void *data);

struct clk_overflow_callback_entry {
    clk_overflow_callback callback;
    void *data;
    clk_overflow_callback_entry *next;
};

struct clk_overflow_guard {
    uint32_t *clock;
    uint32_t base;  // 0: amounts are not rounded
    uint32_t limit; // never below 0x2ffffd
    clk_overflow_callback_entry *callbacks; // newest first
};

constexpr uint32_t CLK_OVERFLOW_LIMIT = 0xfff00000u;

clk_overflow_guard *clk_overflow_guard_create(uint32_t *clock, uint32_t limit);
void clk_overflow_guard_delete(clk_overflow_guard *guard);
void clk_overflow_set_base(clk_overflow_guard *guard, uint32_t base);
void clk_overflow_add_callback(clk_overflow_guard *guard, clk_overflow_callback callback, void *data);
uint32_t clk_overflow_amount(const clk_overflow_guard *guard);
uint32_t clk_overflow_check(clk_overflow_guard *guard);
