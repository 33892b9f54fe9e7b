// maincpu_clock.cpp - the main processor's clock and scheduling spine.

#include "core/maincpu_clock.h"

uint32_t maincpu_clock = 0;
interrupt_state *maincpu_interrupts = nullptr;
alarm_scheduler *maincpu_alarms = nullptr;
clk_overflow_guard *maincpu_clk_guard = nullptr;

void interrupt_request_maincpu_trap(interrupt_trap_fn fn, void *data)
{
    interrupt_request_trap(maincpu_interrupts, fn, data);
}
