// alarm.cpp - creation, deletion, rescan and rebase of alarm schedulers.

#include "core/alarm.h"

#include "core/heap_string.h"
#include "core/log.h"

alarm_scheduler *alarm_scheduler_create(const char *name)
{
    auto *s = static_cast<alarm_scheduler *>(heap_alloc_zeroed(1, sizeof(alarm_scheduler)));
    s->name = string_dup(name);
    s->alarms = nullptr;
    s->count = 0;
    s->next_clock = ALARM_NONE_PENDING;
    s->next_index = -1;
    s->later_bound = ALARM_NONE_PENDING;
    s->later_index = -1;
    return s;
}

static void alarm_free(struct alarm *a)
{
    heap_free(a->name);
    heap_free(a);
}

void alarm_scheduler_delete(alarm_scheduler *scheduler)
{
    if (scheduler == nullptr)
        return;
    struct alarm *a = scheduler->alarms;
    while (a != nullptr) {
        struct alarm *next = a->next;
        alarm_unset(a);
        alarm_free(a);
        a = next;
    }
    heap_free(scheduler->name);
    heap_free(scheduler);
}

void alarm_scheduler_shift(alarm_scheduler *scheduler, uint32_t amount, int direction)
{
    if (direction == 0 || scheduler->count == 0)
        return;
    for (uint32_t i = 0; i < scheduler->count; i++) {
        if (direction > 0)
            scheduler->pending[i].clock += amount;
        else
            scheduler->pending[i].clock -= amount;
    }
    if (direction > 0)
        scheduler->next_clock += amount;
    else
        scheduler->next_clock -= amount;
    // The bound may lie below every clock: it is taken afresh, not moved.
    uint32_t bound = ALARM_NONE_PENDING;
    for (uint32_t i = 0; i < scheduler->count; i++) {
        if (static_cast<int32_t>(i) != scheduler->next_index && scheduler->pending[i].clock < bound)
            bound = scheduler->pending[i].clock;
    }
    scheduler->later_bound = bound;
    scheduler->later_index = -1;
}

struct alarm *alarm_create(alarm_scheduler *scheduler, const char *name, alarm_callback callback)
{
    auto *a = static_cast<struct alarm *>(heap_alloc_zeroed(1, sizeof(struct alarm)));
    a->name = string_dup(name);
    a->scheduler = scheduler;
    a->callback = callback;
    a->pending_index = -1;
    a->previous = nullptr;
    a->next = scheduler->alarms;
    if (scheduler->alarms != nullptr)
        scheduler->alarms->previous = a;
    scheduler->alarms = a;
    return a;
}

void alarm_delete(struct alarm *a)
{
    if (a == nullptr)
        return;
    alarm_unset(a);
    if (a->previous != nullptr)
        a->previous->next = a->next;
    else
        a->scheduler->alarms = a->next;
    if (a->next != nullptr)
        a->next->previous = a->previous;
    alarm_free(a);
}

// Lowest clock wins; "<=" hands a tie to the highest slot. The order in which
// alarms due at one clock run follows from this rule and the swap-with-last
// of alarm_unset; chips that share a clock depend on it staying exactly so.
// Then the earliest of the others and the earliest of the rest.
void alarm_scheduler_rescan(alarm_scheduler *scheduler)
{
    uint32_t minimum = ALARM_NONE_PENDING;
    int32_t index = -1;
    for (uint32_t i = 0; i < scheduler->count; i++) {
        if (scheduler->pending[i].clock <= minimum) {
            minimum = scheduler->pending[i].clock;
            index = static_cast<int32_t>(i);
        }
    }
    uint32_t later = ALARM_NONE_PENDING, rest = ALARM_NONE_PENDING;
    int32_t later_index = -1;
    for (uint32_t i = 0; i < scheduler->count; i++) {
        uint32_t clock = scheduler->pending[i].clock;
        if (static_cast<int32_t>(i) == index)
            continue;
        if (clock <= later) {
            rest = later < rest ? later : rest;
            later = clock;
            later_index = static_cast<int32_t>(i);
        } else if (clock < rest) {
            rest = clock;
        }
    }
    scheduler->next_clock = minimum;
    scheduler->next_index = index;
    scheduler->later_bound = later;
    scheduler->later_index = later_index;
    scheduler->rest_bound = rest;
}

// When the earliest of the others is the only one at its clock and the next
// alarm went past it, a rescan would find it: it becomes the next, and the
// moved alarm the earliest of the others if it is due before the rest.
void alarm_scheduler_pass_on(alarm_scheduler *scheduler, uint32_t clock)
{
    int32_t later = scheduler->later_index;
    uint32_t bound = scheduler->later_bound;
    if (later < 0 || clock <= bound || scheduler->rest_bound <= bound) {
        alarm_scheduler_rescan(scheduler);
        return;
    }
    int32_t moved = scheduler->next_index;
    scheduler->next_index = later;
    scheduler->next_clock = bound;
    if (clock < scheduler->rest_bound) {
        scheduler->later_index = moved;
        scheduler->later_bound = clock;
    } else {
        scheduler->later_index = -1;
        scheduler->later_bound = scheduler->rest_bound;
    }
}

void alarm_report_overflow(void)
{
    log_write_error(LOG_DEFAULT, "alarm_set(): Too many alarms set!");
}
