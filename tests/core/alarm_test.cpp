// Alarm scheduler: which alarm is due next, ties, moving and removing
// pending alarms, the 256-slot bound and the lateness told to callbacks.

#include "core/alarm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Three alarms are set, moved and removed on a scheduler made anew for each test, and the pending
// array is checked against the rules for which alarm comes next. A callback appends its alarm's
// number and lateness to runs, then takes the alarm off or sets it again. run_until() stores the
// time in clock_now before it dispatches, because the callbacks compute their new clocks from that
// variable. expect_consistent() checks the slots, their owners and the earliest clock against each
// other, and alarm_model repeats the same rules in plain form for a long pseudo-random comparison.
constexpr int ALARM_COUNT = 3; // A, B, C

struct run_record {
    int alarm;
    int32_t lateness;
};

// Alarm callbacks get no context, so the fixture's state is file-wide.
std::vector<run_record> runs;
struct alarm *alarms[ALARM_COUNT];
uint32_t clock_now;
// What each callback does after recording: 0 unsets its alarm, otherwise
// sets it that many cycles after the current clock.
uint32_t reschedule_after[ALARM_COUNT];
// When >= 0, callback A also sets this alarm to the current clock - 1.
int chain_target = -1;

// The callback is told only its lateness, so the alarm's number is a template argument, which
// selects the entry in alarms and reschedule_after.
template <int N> void alarm_record(int32_t lateness)
{
    runs.push_back({N, lateness});
    if (reschedule_after[N] == 0)
        alarm_unset(alarms[N]);
    else
        alarm_set(alarms[N], clock_now + reschedule_after[N]);
    // The target is cleared once used, so a later run of A does not set that alarm again.
    if (N == 0 && chain_target >= 0) {
        alarm_set(alarms[chain_target], clock_now - 1);
        chain_target = -1;
    }
}

// Entry i must be alarm_record<i>, since SetUp() pairs it with alarms[i] and the callback changes
// alarms[N].
const alarm_callback callbacks[ALARM_COUNT] = {alarm_record<0>, alarm_record<1>, alarm_record<2>};

class AlarmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These variables outlive the fixture object, so what one test leaves in them has to be
        // cleared before the next.
        runs.clear();
        chain_target = -1;
        clock_now = 0;
        scheduler = alarm_scheduler_create("MainCPU");
        const char *names[ALARM_COUNT] = {"A", "B", "C"};
        for (int i = 0; i < ALARM_COUNT; i++) {
            alarms[i] = alarm_create(scheduler, names[i], callbacks[i]);
            reschedule_after[i] = 0;
        }
    }
    void TearDown() override { alarm_scheduler_delete(scheduler); }

    // The invariants that the processor loop relies on.
    void expect_consistent()
    {
        // With no slot in use the loop leaves this value, which is also what next_clock must hold
        // then.
        uint32_t lowest = ALARM_NONE_PENDING;
        for (uint32_t i = 0; i < scheduler->count; i++) {
            // An alarm finds its slot through pending_index, so the two links must agree after
            // each move of a slot.
            EXPECT_EQ(scheduler->pending[i].owner->pending_index, static_cast<int32_t>(i));
            lowest = std::min(lowest, scheduler->pending[i].clock);
        }
        EXPECT_EQ(scheduler->next_clock, lowest);
        if (scheduler->count == 0) {
            EXPECT_EQ(scheduler->next_index, -1);
        } else {
            ASSERT_GE(scheduler->next_index, 0);
            // Only the clock is compared: with ties, any slot holding the lowest clock passes
            // here. Which of them must win is left to the tie tests.
            EXPECT_EQ(scheduler->pending[scheduler->next_index].clock, lowest);
        }
    }
    // Needs a pending alarm, since next_index is -1 without one.
    struct alarm *next_alarm() { return scheduler->pending[scheduler->next_index].owner; }
    void run_until(uint32_t clock)
    {
        clock_now = clock;
        alarm_dispatch(scheduler, &clock_now);
    }

    alarm_scheduler *scheduler = nullptr;
};

TEST_F(AlarmTest, NothingPendingMeansNoAlarmIsEverDue)
{
    EXPECT_EQ(scheduler->next_clock, ALARM_NONE_PENDING);
    EXPECT_EQ(scheduler->next_index, -1);
    // Even a clock close to the top of the 32-bit range must not reach the value that stands for
    // nothing pending.
    run_until(0xfff00000u);
    EXPECT_TRUE(runs.empty());
    EXPECT_STREQ(scheduler->name, "MainCPU");
}

TEST_F(AlarmTest, AlarmsDueAtOneClockRunInTheOrderTheyWereSet)
{
    for (int i = 0; i < ALARM_COUNT; i++)
        alarm_set(alarms[i], 100);
    // The order survives the slot moves. A in slot 0 is next, as later ties do not take over.
    // Removing A puts C into slot 0, leaving C, B; the rescan prefers the higher slot, so B runs
    // before C.
    run_until(100);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].alarm, 0);
    EXPECT_EQ(runs[1].alarm, 1);
    EXPECT_EQ(runs[2].alarm, 2);
    EXPECT_EQ(scheduler->count, 0u);
    expect_consistent();
}

struct tie_case {
    const char *name;
    int64_t initial[2]; // clocks of A and B, set in that order; -1: not set
    int moved;          // alarm set by the step
    uint32_t clock;
    int next;           // alarm due next afterwards
};

// In the first row A and B both wait at 50 and A is next. Setting A again, though to the same
// clock, forces a rescan in which the last of equal clocks wins, so B follows. In the second row A
// only ties B and was not next, so no rescan happens and B stays.
const tie_case tie_cases[] = {
    {"re-setting the next alarm to its tied clock passes to the higher slot", {50, 50}, 0, 50, 1},
    {"moving another alarm onto the next clock keeps the next", {100, 50}, 0, 50, 1},
    {"moving another alarm earlier takes over", {100, 50}, 0, 40, 0},
    {"a new alarm tying the next does not take over", {50, -1}, 1, 50, 0},
    {"a new earlier alarm takes over", {50, -1}, 1, 49, 1},
    {"moving the next alarm later hands over to the earliest", {40, 50}, 0, 60, 1},
    {"moving another alarm later keeps the next", {40, 50}, 1, 70, 0},
};

TEST_F(AlarmTest, NextAlarmFollowsTheTieRules)
{
    for (const tie_case &c : tie_cases) {
        SCOPED_TRACE(c.name);
        // The rows share one scheduler. Emptying it first makes A take slot 0 and B slot 1 again,
        // on which the tie results depend.
        alarm_unset(alarms[0]);
        alarm_unset(alarms[1]);
        for (int i = 0; i < 2; i++)
            if (c.initial[i] >= 0)
                alarm_set(alarms[i], static_cast<uint32_t>(c.initial[i]));
        // The same call adds an alarm that is not pending and moves one that is, so a row covers
        // either case by its initial clocks.
        alarm_set(alarms[c.moved], c.clock);
        expect_consistent();
        EXPECT_EQ(next_alarm(), alarms[c.next]);
    }
}

TEST_F(AlarmTest, UnsetMovesTheLastSlotAndTheNextFollows)
{
    alarm_set(alarms[0], 10);
    alarm_set(alarms[1], 20);
    alarm_set(alarms[2], 5); // next, in the last slot
    alarm_unset(alarms[0]);  // C moves into slot 0 and stays next
    expect_consistent();
    EXPECT_EQ(alarms[2]->pending_index, 0);
    // The index was 2 before the move. Left there, it would point past the two slots still in use.
    EXPECT_EQ(scheduler->next_index, 0);
    EXPECT_EQ(alarms[0]->pending_index, -1);

    alarm_unset(alarms[0]); // not pending: nothing changes
    EXPECT_EQ(scheduler->count, 2u);

    alarm_unset(alarms[2]); // the next one goes: B takes over
    expect_consistent();
    EXPECT_EQ(next_alarm(), alarms[1]);
    alarm_unset(alarms[1]);
    EXPECT_EQ(scheduler->count, 0u);
    expect_consistent();
}

TEST_F(AlarmTest, RemovingTheNextAlarmFindsTheOneMovedIntoItsSlot)
{
    alarm_set(alarms[0], 10); // next, slot 0
    alarm_set(alarms[1], 30);
    alarm_set(alarms[2], 20);
    // C, from the last slot, fills slot 0, so the array reads C 20, B 30. The next index is 0
    // before and after, but the clock has to change from 10 to 20.
    alarm_unset(alarms[0]);
    expect_consistent();
    EXPECT_EQ(next_alarm(), alarms[2]);
    EXPECT_EQ(scheduler->next_index, 0);
    EXPECT_EQ(scheduler->next_clock, 20u);
}

TEST_F(AlarmTest, CallbacksAreToldHowLateTheyRun)
{
    reschedule_after[0] = 10;
    alarm_set(alarms[0], 100);
    alarm_set(alarms[1], 50);
    run_until(99); // B was due at 50
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].alarm, 1);
    // Lateness is the clock at dispatch minus the clock the alarm was set to: 99 - 50.
    EXPECT_EQ(runs[0].lateness, 49);
    run_until(103); // A late by 3, re-set to 113
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].lateness, 3);
    // The new clock counts from 103, when the callback ran, and not from the 100 A was due at,
    // because the callback adds to clock_now and ignores its lateness.
    EXPECT_EQ(scheduler->next_clock, 113u);
    run_until(113);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2].lateness, 0);
}

TEST_F(AlarmTest, AlarmSetInThePastRunsAtTheNextCheck)
{
    clock_now = 200;
    alarm_set(alarms[0], 50);
    run_until(200);
    ASSERT_EQ(runs.size(), 1u);
    // The past clock is kept as given and not raised to the current one, so the lateness is the
    // full 200 - 50.
    EXPECT_EQ(runs[0].lateness, 150);
}

TEST_F(AlarmTest, AlarmMadeDueByACallbackRunsInTheSameLoop)
{
    alarm_set(alarms[0], 100);
    // A's callback sets C to 99 while the clock is 100. The single dispatch below must therefore
    // run both, C with a lateness of 1.
    chain_target = 2;
    run_until(100);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].alarm, 2);
    EXPECT_EQ(runs[1].lateness, 1);
    EXPECT_EQ(scheduler->count, 0u);
}

// Fills slots in a test that never dispatches, so it has nothing to record.
void alarm_ignore(int32_t) {}

TEST_F(AlarmTest, The257thPendingAlarmIsRefusedAndNothingChanges)
{
    std::vector<struct alarm *> extra;
    for (int i = 0; i < ALARM_MAX_PENDING; i++) {
        extra.push_back(alarm_create(scheduler, "Extra", alarm_ignore));
        // The clocks run from 1000 to 1255, so the 5 and the 7 used below would each become the
        // earliest if accepted. A, B and C exist but take no slot until they are set.
        alarm_set(extra.back(), 1000 + static_cast<uint32_t>(i));
    }
    alarm_pending_slot before[ALARM_MAX_PENDING];
    // A byte copy of all slots shows a change in any of them, not only in the earliest.
    std::memcpy(before, scheduler->pending, sizeof(before));
    uint32_t next_clock = scheduler->next_clock;
    int32_t next_index = scheduler->next_index;

    testing::internal::CaptureStderr();
    alarm_set(alarms[0], 5);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("alarm_set(): Too many alarms set!"), std::string::npos) << log;

    EXPECT_EQ(alarms[0]->pending_index, -1);
    EXPECT_EQ(scheduler->count, 256u);
    EXPECT_EQ(std::memcmp(before, scheduler->pending, sizeof(before)), 0);
    EXPECT_EQ(scheduler->next_clock, next_clock);
    EXPECT_EQ(scheduler->next_index, next_index);

    // This alarm already owns a slot, so a full array is no obstacle: its clock goes from 1200 to
    // 7 and it becomes the next.
    alarm_set(extra[200], 7); // moving a pending alarm still works
    EXPECT_EQ(next_alarm(), extra[200]);
    EXPECT_EQ(scheduler->count, 256u);
    expect_consistent();
}

TEST_F(AlarmTest, ShiftMovesEveryPendingClockAlike)
{
    alarm_set(alarms[0], 5000);
    alarm_set(alarms[1], 3000);
    // The last argument is the direction: -1 subtracts the amount, 0 leaves the clocks alone and 1
    // adds it.
    alarm_scheduler_shift(scheduler, 1000, -1);
    EXPECT_EQ(alarms[0]->scheduler->pending[alarms[0]->pending_index].clock, 4000u);
    EXPECT_EQ(scheduler->next_clock, 2000u);
    alarm_scheduler_shift(scheduler, 1000, 0);
    EXPECT_EQ(scheduler->next_clock, 2000u);
    alarm_scheduler_shift(scheduler, 500, 1);
    EXPECT_EQ(scheduler->next_clock, 2500u);
    expect_consistent();

    alarm_unset(alarms[0]);
    alarm_unset(alarms[1]);
    // The value for nothing pending is no clock and must not be shifted, or an empty scheduler
    // would seem to have an alarm due.
    alarm_scheduler_shift(scheduler, 1000, -1);
    EXPECT_EQ(scheduler->next_clock, ALARM_NONE_PENDING);
}

// The pending array and its earliest alarm as moving, adding and removing
// alarms leave them when every change that may touch the earliest looks at
// all slots again: the order the scheduler has to keep.
struct alarm_model {
    // Holds alarm numbers, 0 to 2. Only the first count entries of owner and clock are meaningful.
    int owner[ALARM_COUNT];
    uint32_t clock[ALARM_COUNT];
    int count = 0;
    uint32_t next_clock = ALARM_NONE_PENDING;
    int next_index = -1;

    int slot_of(int a) const
    {
        for (int i = 0; i < count; i++)
            if (owner[i] == a)
                return i;
        return -1;
    }
    // The comparison is <= so that the last of equal clocks wins: 50, 50 gives slot 1.
    void rescan()
    {
        next_clock = ALARM_NONE_PENDING;
        next_index = -1;
        for (int i = 0; i < count; i++) {
            if (clock[i] <= next_clock) {
                next_clock = clock[i];
                next_index = i;
            }
        }
    }
    void set(int a, uint32_t c)
    {
        int i = slot_of(a);
        if (i < 0) {
            owner[count] = a;
            clock[count] = c;
            // A new alarm needs a strictly earlier clock to take over, unlike in rescan(), where a
            // tie goes to the later slot.
            if (c < next_clock) {
                next_clock = c;
                next_index = count;
            }
            count++;
            return;
        }
        clock[i] = c;
        // The old next alarm is looked at again even if its clock did not change, since a tied
        // alarm in a higher slot then replaces it. A move of another alarm that only ties changes
        // nothing.
        if (c < next_clock || i == next_index)
            rescan();
    }
    void unset(int a)
    {
        int i = slot_of(a);
        if (i < 0)
            return;
        // The last slot fills the gap, so the array stays dense but not in the order of setting.
        // If the removed slot is the last one, it is copied onto itself.
        int last = --count;
        owner[i] = owner[last];
        clock[i] = clock[last];
        if (count == 0) {
            next_clock = ALARM_NONE_PENDING;
            next_index = -1;
        } else if (i == next_index) {
            rescan();
        } else if (last == next_index) {
            // The next alarm sat in the last slot and has just moved to i. Its clock is the same,
            // so no rescan is needed, and one could pick another of several ties.
            next_index = i;
        }
    }
};

TEST_F(AlarmTest, TheNextAlarmIsTheOneAFullRescanAfterEveryChangeWouldKeep)
{
    // Clocks from a small range, so that ties are everywhere.
    alarm_model model;
    uint32_t seed = 12345;
    for (int step = 0; step < 20000; step++) {
        // The unsigned arithmetic wraps, and the fixed seed makes each run repeat the same steps.
        // The choices below use the higher bits, as the low bits of such a generator repeat after
        // a short period.
        seed = seed * 1103515245u + 12345u;
        int a = static_cast<int>((seed >> 16) % ALARM_COUNT);
        uint32_t c = 100 + (seed >> 20) % 8;
        // Of eight values, one removes, one shifts and six set an alarm, which keeps the array
        // mostly filled.
        switch ((seed >> 28) % 8) {
        case 0:
            alarm_unset(alarms[a]);
            model.unset(a);
            break;
        case 1:
            alarm_scheduler_shift(scheduler, 3, (seed >> 24) & 1 ? 1 : -1);
            for (int i = 0; i < model.count; i++)
                model.clock[i] += (seed >> 24) & 1 ? 3 : -3;
            // An equal shift keeps the order, so only the clock is refreshed. With no alarm
            // pending next_index is -1 and must not be used.
            if (model.count > 0)
                model.next_clock = model.clock[model.next_index];
            break;
        default:
            alarm_set(alarms[a], c);
            model.set(a, c);
            break;
        }
        ASSERT_EQ(scheduler->count, static_cast<uint32_t>(model.count)) << step;
        ASSERT_EQ(scheduler->next_clock, model.next_clock) << step;
        ASSERT_EQ(scheduler->next_index, model.next_index) << step;
        // The slot order is compared too, because later ties are decided by it.
        for (int i = 0; i < model.count; i++)
            ASSERT_EQ(scheduler->pending[i].owner, alarms[model.owner[i]]) << step;
    }
}

TEST_F(AlarmTest, DeletingAPendingAlarmTakesItOffFirst)
{
    EXPECT_EQ(scheduler->alarms, alarms[2]); // newest first
    alarm_set(alarms[1], 10);
    alarm_set(alarms[2], 20);
    // B leaves both structures: C moves from slot 1 to slot 0 of the pending array, and in the
    // list C and A are linked to each other.
    alarm_delete(alarms[1]);
    expect_consistent();
    EXPECT_EQ(scheduler->count, 1u);
    EXPECT_EQ(next_alarm(), alarms[2]);
    EXPECT_EQ(alarms[2]->next, alarms[0]);
    EXPECT_EQ(alarms[0]->previous, alarms[2]);

    alarm_delete(alarms[2]); // the list head
    EXPECT_EQ(scheduler->alarms, alarms[0]);
    EXPECT_EQ(alarms[0]->previous, nullptr);
    EXPECT_EQ(scheduler->count, 0u);
    alarm_delete(nullptr);
    // The deleted alarms' pointers are cleared; A stays with the scheduler until TearDown(), and
    // the next SetUp() fills all three again.
    alarms[1] = alarms[2] = nullptr;
}

} // namespace
