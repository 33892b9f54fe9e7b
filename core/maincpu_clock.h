// maincpu_clock.h - the main processor's clock and the spine that hangs on
// it: the "MainCPU" alarm scheduler, the clock guard that rebases the clock
// and the main interrupt state.
//
// The processor (machine/maincpu.h) creates and runs them; the core's own
// services (frame pacing, event recording and playback) read the clock and
// schedule on it without knowing the processor.
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"

extern uint32_t maincpu_clock;
extern interrupt_state *maincpu_interrupts;
extern alarm_scheduler *maincpu_alarms;
extern clk_overflow_guard *maincpu_clk_guard;

// Runs fn at the main processor's next instruction boundary.
void interrupt_request_maincpu_trap(interrupt_trap_fn fn, void *data);
