// chip_bench.h - what a chip core needs around it when a test drives it
// directly, as its owner's processor would: a local clock and
// read-modify-write flag, an alarm scheduler, an interrupt state and a
// clock guard, and the processor's loop that runs the alarms as the clock
// reaches them. A fixture takes the record as a base, so its cases name
// the clock, the scheduler and the guard as their own.
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"

struct chip_bench {
    uint32_t clock = 0;
    int32_t rmw = 0;
    alarm_scheduler *alarms = nullptr;
    interrupt_state *interrupts = nullptr;
    clk_overflow_guard *guard = nullptr;
};

inline void chip_bench_shift_alarms(uint32_t amount, void *data)
{
    alarm_scheduler_shift(static_cast<chip_bench *>(data)->alarms, amount, -1);
}

// With shift_alarms the scheduler follows a clock rebase: registered before
// the chip's own callback, it runs after it.
inline void chip_bench_open(chip_bench *b, bool shift_alarms)
{
    b->alarms = alarm_scheduler_create("test");
    b->interrupts = interrupt_state_create();
    b->guard = clk_overflow_guard_create(&b->clock, 0x300000);
    if (shift_alarms)
        clk_overflow_add_callback(b->guard, chip_bench_shift_alarms, b);
}

inline void chip_bench_close(chip_bench *b)
{
    alarm_scheduler_delete(b->alarms);
    interrupt_state_delete(b->interrupts);
    clk_overflow_guard_delete(b->guard);
}

// Alarms run when the clock reaches them, before the access at t; one due
// at t itself is left to the chip's catch-up.
inline void chip_bench_advance(chip_bench *b, uint32_t t)
{
    while (b->alarms->next_clock < t) {
        b->clock = b->alarms->next_clock;
        alarm_dispatch(b->alarms, &b->clock);
    }
    b->clock = t;
}
