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
// The earliest of the others is found on the way: every clock that is not
// the minimum found so far, or stops being it, is one of them.
void alarm_scheduler_rescan(alarm_scheduler *scheduler)
{
    uint32_t minimum = ALARM_NONE_PENDING;
    uint32_t others = ALARM_NONE_PENDING;
    int32_t index = -1;
    for (uint32_t i = 0; i < scheduler->count; i++) {
        uint32_t clock = scheduler->pending[i].clock;
        if (clock <= minimum) {
            others = minimum < others ? minimum : others;
            minimum = clock;
            index = static_cast<int32_t>(i);
        } else if (clock < others) {
            others = clock;
        }
    }
    scheduler->next_clock = minimum;
    scheduler->next_index = index;
    scheduler->later_bound = others;
}

void alarm_report_overflow(void)
{
    log_write_error(LOG_DEFAULT, "alarm_set(): Too many alarms set!");
}
