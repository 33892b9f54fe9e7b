// ciatimer.cpp - the 6526 timer pipeline: transition table, single step,
// catch-up with its shortcuts, and the walk to the next underflow.

#include "machine/ciatimer.h"

#include "core/snapshot.h"

uint16_t cia_timer_table[CIA_TIMER_STATES];

// Only the bits the table knows index it: a state word from outside (a
// snapshot) can never reach past the table's end.
static constexpr uint16_t CIAT_INDEX_MASK = CIA_TIMER_STATES - 1;

static constexpr uint16_t CIAT_ONESHOT_BITS = CIAT_CR_ONESHOT | CIAT_ONESHOT0 | CIAT_ONESHOT;
static constexpr uint16_t CIAT_LOAD_BITS = CIAT_CR_FLOAD | CIAT_LOAD1 | CIAT_LOAD;

// A timer running on processor cycles, nothing loading: the counter goes
// down by one every cycle.
static constexpr uint16_t CIAT_STEADY_MASK =
    CIAT_CNT | CIAT_LOAD | CIAT_LOAD1 | CIAT_CNT3 | CIAT_PHI2 | CIAT_CR_FLOAD | CIAT_CNT2 | CIAT_START;
static constexpr uint16_t CIAT_STEADY =
    CIAT_CNT | CIAT_CNT3 | CIAT_PHI2 | CIAT_CNT2 | CIAT_START;

// The state right after an underflow of a continuous timer whose counter and
// latch hold 1: it underflows again two cycles later and is back here.
static constexpr uint16_t CIAT_PERIOD2 =
    CIAT_START | CIAT_CNT2 | CIAT_PHI2 | CIAT_LOAD | CIAT_OUT | CIAT_CNT;
// The state of a continuous timer with latch 0 once it underflows every
// cycle: each step gives the same state and one underflow.
static constexpr uint16_t CIAT_PERIOD1 = CIAT_START | CIAT_CNT2 | CIAT_PHI2 | CIAT_LOAD | CIAT_OUT;

void cia_timer_build_table(void)
{
    for (uint32_t s = 0; s < CIA_TIMER_STATES; s++) {
        uint32_t n = s & (CIAT_START | CIAT_CR_ONESHOT | CIAT_PHI2);
        if ((s & CIAT_START) && (s & CIAT_PHI2))
            n |= CIAT_CNT2;
        if ((s & CIAT_CNT2) || ((s & CIAT_START) && (s & CIAT_STEP)))
            n |= CIAT_CNT3;
        if (s & CIAT_CNT3)
            n |= CIAT_CNT;
        if (s & CIAT_CR_FLOAD)
            n |= CIAT_LOAD1;
        if (s & CIAT_LOAD1)
            n |= CIAT_LOAD;
        if (s & CIAT_CR_ONESHOT)
            n |= CIAT_ONESHOT0;
        if (s & CIAT_ONESHOT0)
            n |= CIAT_ONESHOT;
        cia_timer_table[s] = static_cast<uint16_t>(n);
    }
}

static inline uint16_t cia_timer_next_state(uint16_t state)
{
    return cia_timer_table[state & CIAT_INDEX_MASK];
}

static inline bool cia_timer_oneshot_uniform(uint16_t state)
{
    uint16_t bits = state & CIAT_ONESHOT_BITS;
    return bits == 0 || bits == CIAT_ONESHOT_BITS;
}

static inline bool cia_timer_is_steady(uint16_t state)
{
    return (state & CIAT_STEADY_MASK) == CIAT_STEADY && cia_timer_oneshot_uniform(state);
}

static inline bool cia_timer_is_stopped(uint16_t state)
{
    if (state & (CIAT_CNT2 | CIAT_CNT3 | CIAT_CNT))
        return false;
    if ((state & CIAT_START) && (state & (CIAT_STEP | CIAT_PHI2)))
        return false;
    return cia_timer_oneshot_uniform(state);
}

// Step rules 3 to 5, on the state and count just reached: the underflow,
// the reload, the one-shot stop. Returns 1 on an underflow.
static inline uint32_t cia_timer_settle(uint16_t *state, uint16_t *count, uint16_t latch)
{
    uint32_t underflow = 0;
    if (*count == 0 && (*state & CIAT_CNT3)) {
        *state |= CIAT_LOAD | CIAT_OUT;
        underflow = 1;
    }
    if (*state & CIAT_LOAD) {
        *count = latch;
        // The reload cycle does not count: no decrement in the next step.
        *state &= static_cast<uint16_t>(~CIAT_CNT3);
    }
    if ((*state & CIAT_OUT) && (*state & (CIAT_ONESHOT0 | CIAT_ONESHOT)))
        *state &= static_cast<uint16_t>(~(CIAT_START | CIAT_CNT2));
    return underflow;
}

static inline uint32_t cia_timer_step_values(uint16_t *state, uint16_t *count, uint16_t latch)
{
    if (*count != 0 && (*state & CIAT_CNT3))
        (*count)--;
    *state = cia_timer_next_state(*state);
    return cia_timer_settle(state, count, latch);
}

uint32_t cia_timer_step(cia_timer *timer)
{
    uint32_t underflow = cia_timer_step_values(&timer->state, &timer->count, timer->latch);
    timer->clk++;
    return underflow;
}

// Steady counting with count > 0: runs up to target or to the underflow,
// and past it over whole periods when the timer reloads and keeps going.
static uint32_t cia_timer_run_steady(cia_timer *t, uint32_t target)
{
    uint32_t distance = target - t->clk;
    if (t->count > distance) {
        t->count = static_cast<uint16_t>(t->count - distance);
        t->clk = target;
        // What stepping does to a steady state: the one-cycle bits go.
        t->state = cia_timer_next_state(t->state);
        return 0;
    }
    t->clk += t->count;
    t->count = 0;
    t->state = cia_timer_next_state(t->state);
    uint32_t n = cia_timer_settle(&t->state, &t->count, t->latch);
    // A continuous timer with latch L is back in this very state every L + 1
    // cycles. With latch 0 the state after the next underflow differs (the
    // counter no longer passes through a decrement), so that case is left to
    // the every-cycle shortcut.
    if (!(t->state & (CIAT_CR_ONESHOT | CIAT_ONESHOT0)) && t->latch != 0) {
        uint32_t period = static_cast<uint32_t>(t->latch) + 1;
        uint32_t periods = (target - t->clk) / period;
        t->clk += periods * period;
        n += periods;
    }
    return n;
}

uint32_t cia_timer_catch_up(cia_timer *timer, uint32_t target)
{
    uint32_t n = 0;
    while (timer->clk < target) {
        uint16_t state = timer->state;
        if (timer->count != 0 && cia_timer_is_steady(state)) {
            n += cia_timer_run_steady(timer, target);
        } else if (cia_timer_is_stopped(state) && !(state & CIAT_LOAD_BITS)) {
            timer->state = cia_timer_next_state(state);
            timer->clk = target;
        } else if (state == CIAT_PERIOD2 && timer->count == 1 && timer->latch == 1 &&
                   target - timer->clk >= 2) {
            uint32_t even = (target - timer->clk) & ~1u;
            timer->clk += even;
            n += even / 2;
        } else if (state == CIAT_PERIOD1 && timer->count == 0 && timer->latch == 0) {
            n += target - timer->clk;
            timer->clk = target;
        } else {
            n += cia_timer_step(timer);
        }
    }
    return n;
}

void cia_timer_schedule(cia_timer *timer, uint32_t clock)
{
    (void)clock;
    uint32_t clk = timer->clk;
    uint16_t state = timer->state;
    uint16_t count = timer->count;
    uint32_t due = CIA_TIMER_NO_ALARM;
    for (;;) {
        if (count != 0 && cia_timer_is_steady(state)) {
            due = clk + count;
            break;
        }
        if (cia_timer_is_stopped(state))
            break;
        clk++;
        if (cia_timer_step_values(&state, &count, timer->latch)) {
            due = clk;
            break;
        }
    }
    timer->next_alarm_clk = due;
    if (timer->alarm == nullptr)
        return;
    if (due == CIA_TIMER_NO_ALARM)
        alarm_unset(timer->alarm);
    else
        alarm_set(timer->alarm, due);
}

int cia_timer_write_state(cia_timer *timer, uint32_t clock, snapshot_module *module, int version)
{
    (void)clock;
    if (version <= 0x00ff)
        return 0;
    return snapshot_put_word(module, timer->state);
}

// A 1.0 module has the control register only: a running timer is taken as
// counting steadily, a one-shot timer with its pipeline full.
static uint16_t cia_timer_state_from_control(uint8_t control)
{
    uint16_t state = 0;
    if (!(control & 0x20))
        state |= CIAT_PHI2;
    if (control & 0x01)
        state |= CIAT_START | CIAT_CNT | CIAT_CNT3 | CIAT_CNT2;
    if (control & 0x08)
        state |= CIAT_CR_ONESHOT | CIAT_ONESHOT | CIAT_ONESHOT0;
    return state;
}

int cia_timer_restore(cia_timer *timer, uint32_t clock, uint16_t count, uint16_t latch,
                      uint8_t control, snapshot_module *module, int version)
{
    int result = 0;
    timer->count = count;
    timer->clk = clock;
    timer->latch = latch;
    if (version > 0x0100) {
        uint16_t state = 0;
        if (snapshot_get_word(module, &state) == 0)
            timer->state = state & CIAT_INDEX_MASK;
        else
            result = -1;
    } else {
        timer->state = cia_timer_state_from_control(control);
    }
    cia_timer_schedule(timer, clock);
    return result;
}
