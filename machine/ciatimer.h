// ciatimer.h - one 16-bit interval timer of the MOS 6526.
//
// Models: the chip's timer as a pipeline of state bits that moves one step
// per processor cycle, so start, stop, force load, one-shot stop, reload and
// cascading take effect with the delays the real chip shows (a start takes
// two cycles to reach the counter, a reload cycle does not count, a cascaded
// timer sees the other timer's underflow one cycle late). The next state of
// every one of the 16384 states is precomputed once.
// Stepping is lazy: a timer is advanced from the cycle of its last step to a
// wanted cycle in one call, with shortcuts for steady counting that give
// exactly what cycle-by-cycle stepping gives.
// Not modelled: counting pulses on the CNT pin (no device drives it here);
// a timer switched to count CNT stops once its pipeline has drained.
// Reference: MOS 6526 data sheet; the CIA timing notes published with the
// C64 emulator test suite.
#pragma once

#include <cstdint>

#include "core/alarm.h"

struct snapshot_module;

// State bits, one pipeline stage each.
constexpr uint16_t CIAT_START = 0x0001;      // control bit 0; cleared by a one-shot underflow
constexpr uint16_t CIAT_CNT2 = 0x0002;       // count pipeline, second stage
constexpr uint16_t CIAT_STEP = 0x0004;       // one count pulse from outside (cascade), lasts one cycle
constexpr uint16_t CIAT_CR_ONESHOT = 0x0008; // control bit 3
constexpr uint16_t CIAT_CR_FLOAD = 0x0010;   // control bit 4, the force-load strobe
constexpr uint16_t CIAT_PHI2 = 0x0020;       // counts processor cycles
constexpr uint16_t CIAT_CNT3 = 0x0040;       // the counter decrements in the next step
constexpr uint16_t CIAT_LOAD1 = 0x0080;      // load pipeline, first stage
constexpr uint16_t CIAT_ONESHOT0 = 0x0100;   // one-shot pipeline, first stage
constexpr uint16_t CIAT_LOAD = 0x0200;       // the counter takes the latch in this cycle
constexpr uint16_t CIAT_OUT = 0x0400;        // underflow in this cycle (PB6/PB7 pulse)
constexpr uint16_t CIAT_CNT = 0x0800;        // the counter decremented in this cycle
constexpr uint16_t CIAT_ONESHOT = 0x1000;    // one-shot pipeline, second stage

constexpr uint32_t CIA_TIMER_STATES = 16384;
constexpr uint32_t CIA_TIMER_NO_ALARM = 0xffffffffu;

struct cia_timer {
    const char *name; // the timer's alarm name; diagnostics only
    uint16_t state;   // valid at clk
    uint16_t latch;
    uint16_t count; // valid at clk
    uint32_t next_alarm_clk; // clock of the pending underflow alarm, CIA_TIMER_NO_ALARM when none
    uint32_t clk;            // the cycle up to which state and count have been advanced
    struct alarm *alarm;
};

// Entry s is the state one cycle after state s, before the counter rules.
// Shared by every chip, the drives' included.
extern uint16_t cia_timer_table[CIA_TIMER_STATES];

// Fills cia_timer_table; once at machine start, before any chip access.
void cia_timer_build_table(void);

// Advances state, count and clk to target and returns the number of
// underflows on the way; nothing happens when clk is not before target.
uint32_t cia_timer_catch_up(cia_timer *timer, uint32_t target);

// Sets the timer's alarm at its next underflow as seen from its own clk, or
// unsets it when no underflow can come without further input. The clock
// argument is not used: the walk starts at the timer's clk.
void cia_timer_schedule(cia_timer *timer, uint32_t clock);

// One cycle of the pipeline, exactly: the reference the shortcuts of
// catch-up must agree with. Returns 1 on an underflow in this cycle.
uint32_t cia_timer_step(cia_timer *timer);

// Snapshot pieces; version is the owner's module version, major * 256 +
// minor. The state word exists from version 1.1 on (written for anything
// above 0x00FF, read for anything above 0x0100).
int cia_timer_write_state(cia_timer *timer, uint32_t clock, snapshot_module *module, int version);
// Sets count, latch and clk = clock, takes the state word from the module
// or, for a 1.0 module, rebuilds it from the control byte (bit 0 start, bit
// 3 one-shot, bit 5 set: not counting processor cycles), then schedules the
// timer. -1 when the state word cannot be read (the timer keeps the rest).
int cia_timer_restore(cia_timer *timer, uint32_t clock, uint16_t count, uint16_t latch,
                      uint8_t control, snapshot_module *module, int version);
