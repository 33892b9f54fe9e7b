// alarm.h - the alarm scheduler of one emulated processor.
//
// All timed work of the emulated chips is alarms: callbacks that run when
// the owning processor's clock reaches a given value. Each processor owns one
// scheduler; its loop compares the clock with next_clock before every
// instruction and calls the due alarm (see alarm_dispatch). Pending alarms sit
// unsorted in a fixed array of 256 slots; the earliest is cached, ties going
// to the alarm that was next already (on a new alarm) or to the highest slot
// (on a rescan). A lower bound of the other alarms' clocks is kept beside it,
// so that the next alarm, moved on to a clock still before that bound, stays
// next without a rescan (the one a rescan would find: it is the only
// earliest). After a rescan the earliest of the others is known too, with a
// bound of the rest: while it is the only one there, the next alarm moved
// past it hands over to it without a rescan (two chips' alarms taking turns).
// The array never grows, so placing an alarm never allocates.
// Emulated time only: the scheduler never looks at host time.
//
// The record's name `alarm` is also the POSIX alarm() function, which hides
// the type wherever <unistd.h> is seen; this header includes it so that the
// rule is the same in every file: write `struct alarm *`.
#pragma once

#include <unistd.h>

#include <cassert>
#include <cstdint>

typedef void (*alarm_callback)(int32_t lateness);

struct alarm_scheduler;

struct alarm {
    char *name;
    alarm_scheduler *scheduler;
    alarm_callback callback;
    int32_t pending_index; // slot in the owner's pending array, -1 when not pending
    struct alarm *next;
    struct alarm *previous;
};

constexpr int ALARM_MAX_PENDING = 256;
constexpr uint32_t ALARM_NONE_PENDING = 0xffffffffu;

struct alarm_pending_slot {
    struct alarm *owner;
    uint32_t clock;
};

struct alarm_scheduler {
    char *name;
    struct alarm *alarms; // every alarm of this scheduler, newest first
    alarm_pending_slot pending[ALARM_MAX_PENDING];
    uint32_t count;
    uint32_t next_clock; // ALARM_NONE_PENDING while nothing is pending
    int32_t next_index;  // -1 while nothing is pending
    uint32_t later_bound; // no pending alarm but the next is due before it
    int32_t later_index;  // an alarm due at later_bound, -1 when not known
    uint32_t rest_bound;  // while later_index is known: the others but it are due no earlier
};

alarm_scheduler *alarm_scheduler_create(const char *name);
void alarm_scheduler_delete(alarm_scheduler *scheduler);
void alarm_scheduler_shift(alarm_scheduler *scheduler, uint32_t amount, int direction);

struct alarm *alarm_create(alarm_scheduler *scheduler, const char *name, alarm_callback callback);
void alarm_delete(struct alarm *a);

// Out of line helpers of alarm_set/alarm_unset: the rare paths.
void alarm_scheduler_rescan(alarm_scheduler *scheduler);
// The next alarm moved to clock, at or after later_bound.
void alarm_scheduler_pass_on(alarm_scheduler *scheduler, uint32_t clock);
void alarm_report_overflow(void);

// An alarm other than the next is now pending at clock.
inline void alarm_note_other(alarm_scheduler *s, uint32_t clock)
{
    if (clock < s->later_bound)
        s->later_bound = clock;
    s->later_index = -1;
}

// Places the alarm at clock, or moves it there when it is pending already.
inline void alarm_set(struct alarm *a, uint32_t clock)
{
    alarm_scheduler *s = a->scheduler;
    int32_t index = a->pending_index;
    if (index < 0) {
        if (s->count >= ALARM_MAX_PENDING) {
            alarm_report_overflow();
            return;
        }
        index = static_cast<int32_t>(s->count++);
        s->pending[index].owner = a;
        s->pending[index].clock = clock;
        a->pending_index = index;
        if (clock < s->next_clock) {
            alarm_note_other(s, s->next_clock);
            s->next_clock = clock;
            s->next_index = index;
        } else {
            alarm_note_other(s, clock);
        }
        return;
    }
    s->pending[index].clock = clock;
    if (index == s->next_index) {
        if (clock < s->later_bound)
            s->next_clock = clock;
        else
            alarm_scheduler_pass_on(s, clock);
    } else if (clock < s->next_clock) {
        // Before every other alarm: what a rescan would find.
        alarm_note_other(s, s->next_clock);
        s->next_clock = clock;
        s->next_index = index;
    } else {
        alarm_note_other(s, clock);
    }
}

// Takes the alarm off the pending array; an alarm not pending is left alone.
inline void alarm_unset(struct alarm *a)
{
    int32_t index = a->pending_index;
    if (index < 0)
        return;
    alarm_scheduler *s = a->scheduler;
    a->pending_index = -1;
    if (s->count <= 1) {
        s->count = 0;
        s->next_clock = ALARM_NONE_PENDING;
        s->next_index = -1;
        s->later_bound = ALARM_NONE_PENDING;
        s->later_index = -1;
        return;
    }
    s->later_index = -1;
    int32_t last = static_cast<int32_t>(--s->count);
    if (index != last) {
        s->pending[index] = s->pending[last];
        s->pending[index].owner->pending_index = index;
    }
    if (index == s->next_index)
        alarm_scheduler_rescan(s);
    else if (last == s->next_index)
        s->next_index = index;
}

// Runs every alarm that is due at *clock. The callbacks may move the clock
// and change the scheduler, so both are read again after each call. Every
// callback must unset its alarm or set it later than the current clock.
inline void alarm_dispatch(alarm_scheduler *s, const uint32_t *clock)
{
    while (*clock >= s->next_clock) {
        struct alarm *due = s->pending[s->next_index].owner;
        uint32_t due_clock = s->next_clock;
        due->callback(static_cast<int32_t>(*clock - due_clock));
        // A callback that leaves its alarm where it was would run forever.
        assert(due->pending_index < 0 || s->pending[due->pending_index].clock != due_clock);
        (void)due_clock;
    }
}
