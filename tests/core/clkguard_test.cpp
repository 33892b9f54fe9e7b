// Clock-overflow guard: the rebase amount, when a rebase happens, the order
// of the callbacks, and a whole processor's clocks moving together.

#include "core/clkguard.h"

#include "core/alarm.h"
#include "core/interrupt.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lines times cycles per line. A rebase amount that is a multiple of the frame length leaves the
// clock's remainder, and so its position within the frame, unchanged.
constexpr uint32_t PAL_CYCLES_PER_FRAME = 312 * 63;  // 19656
constexpr uint32_t NTSC_CYCLES_PER_FRAME = 263 * 65; // 17095

TEST(ClockGuardTest, LimitTooLowForAUsefulRebaseIsRefused)
{
    uint32_t clock = 0;
    // The rebase keeps 0xfffff cycles, so this limit would give an amount of 0x1ffffd. The lowest
    // accepted limit, one higher, gives 0x1ffffe, exactly twice what is kept.
    EXPECT_EQ(clk_overflow_guard_create(&clock, 0x2ffffc), nullptr);
    clk_overflow_guard *guard = clk_overflow_guard_create(&clock, 0x2ffffd);
    ASSERT_NE(guard, nullptr);
    clk_overflow_guard_delete(guard);
}

struct amount_case {
    const char *name;
    uint32_t limit;
    uint32_t base;
    uint32_t amount;
};

// Without a base the amount is the limit less 0xfffff: 0x2ffffd gives 0x1ffffe. A base rounds that
// down to whole frames. For PAL, 0xffe00001 is 4292870145, which holds 218399 frames of 19656
// cycles, so the amount is 4292850744 and the remaining 19401 cycles stay on the clock.
const amount_case amount_cases[] = {
    {"no base: limit less the kept megacycle", CLK_OVERFLOW_LIMIT, 0, 0xffe00001u},
    {"PAL frames", CLK_OVERFLOW_LIMIT, PAL_CYCLES_PER_FRAME, 4292850744u},
    {"NTSC frames", CLK_OVERFLOW_LIMIT, NTSC_CYCLES_PER_FRAME, 0xffe00001u / 17095u * 17095u},
    {"lowest limit", 0x2ffffd, 0, 0x1ffffe},
};

TEST(ClockGuardTest, AmountIsWholeFramesOfTheBase)
{
    uint32_t clock = 1234;
    clk_overflow_guard *guard = clk_overflow_guard_create(&clock, CLK_OVERFLOW_LIMIT);
    for (const amount_case &c : amount_cases) {
        SCOPED_TRACE(c.name);
        // Writing the field directly lets one guard serve all rows. The base is set afterwards, so
        // that the amount is worked out from the new limit.
        guard->limit = c.limit;
        clk_overflow_set_base(guard, c.base);
        EXPECT_EQ(clk_overflow_amount(guard), c.amount);
        if (c.base != 0) {
            EXPECT_EQ(clk_overflow_amount(guard) % c.base, 0u);
        }
    }
    EXPECT_EQ(clock, 1234u); // asking for the amount moves nothing
    clk_overflow_guard_delete(guard);
}

// Three parallel lists, one element per callback call. The clock is held by pointer because the
// test needs its value at the moment of each call, not at the start.
struct callback_log {
    std::vector<int> order;
    std::vector<uint32_t> amounts;
    std::vector<uint32_t> clocks_seen;
    const uint32_t *clock;
};

// Both registrations use the same function, so the id in the data pointer is what tells them
// apart. Tags and log must live as long as the guard can call back.
struct callback_tag {
    callback_log *log;
    int id;
};

void callback_record(uint32_t amount, void *data)
{
    auto *tag = static_cast<callback_tag *>(data);
    tag->log->order.push_back(tag->id);
    tag->log->amounts.push_back(amount);
    tag->log->clocks_seen.push_back(*tag->log->clock);
}

TEST(ClockGuardTest, RebaseHappensAtTheLimitAndCallsNewestFirst)
{
    // One cycle below the limit of 0xfff00000, so the first check must return 0 and call nobody.
    uint32_t clock = 0xffefffffu;
    callback_log log{{}, {}, {}, &clock};
    callback_tag a{&log, 1}, b{&log, 2};
    clk_overflow_guard *guard = clk_overflow_guard_create(&clock, CLK_OVERFLOW_LIMIT);
    clk_overflow_set_base(guard, PAL_CYCLES_PER_FRAME);
    clk_overflow_add_callback(guard, callback_record, &a);
    clk_overflow_add_callback(guard, callback_record, &b);

    EXPECT_EQ(clk_overflow_check(guard), 0u);
    EXPECT_EQ(clock, 0xffefffffu);
    EXPECT_TRUE(log.order.empty());

    // Reaching the limit is enough; it need not be passed. The clock falls by 4292850744 to
    // 1067976, which is the kept 1048575 cycles plus the 19401 that did not fill a frame.
    clock = CLK_OVERFLOW_LIMIT;
    uint32_t amount = clk_overflow_check(guard);
    EXPECT_EQ(amount, 4292850744u);
    EXPECT_EQ(clock, CLK_OVERFLOW_LIMIT - amount);
    EXPECT_GE(clock, 0xfffffu);
    EXPECT_EQ(log.order, (std::vector<int>{2, 1}));
    EXPECT_EQ(log.amounts, (std::vector<uint32_t>{amount, amount}));
    // The clock is lowered before anyone is told.
    EXPECT_EQ(log.clocks_seen, (std::vector<uint32_t>{clock, clock}));

    EXPECT_EQ(clk_overflow_check(guard), 0u); // one rebase per crossing
    clk_overflow_guard_delete(guard);
}

// A processor as the main one is wired: its scheduler and interrupt state
// follow the clock through one rebase callback, alarms first.
struct processor {
    uint32_t clock;
    alarm_scheduler *scheduler;
    interrupt_state *interrupts;
};

// The factor -1 moves both sets of clocks down by the same amount the guard has already taken off
// the processor's clock. Leaving one out would change its distances to that clock.
void processor_rebase_clocks(uint32_t amount, void *data)
{
    auto *p = static_cast<processor *>(data);
    alarm_scheduler_shift(p->scheduler, amount, -1);
    interrupt_shift_clocks(p->interrupts, amount, -1);
}

std::vector<int32_t> rebase_lateness;
void rebase_alarm_fired(int32_t lateness) { rebase_lateness.push_back(lateness); }
// The alarm callback receives only a lateness, so the alarm it must unset and the list it fills
// are kept at namespace level.
struct alarm *rebase_alarm;
void rebase_alarm_once(int32_t lateness)
{
    rebase_alarm_fired(lateness);
    alarm_unset(rebase_alarm);
}

TEST(ClockGuardTest, RebaseKeepsEveryDistanceBetweenTheProcessorsClocks)
{
    rebase_lateness.clear();
    // Starting 17 cycles past the limit shows that the overshoot survives a rebase.
    processor p{CLK_OVERFLOW_LIMIT + 17, alarm_scheduler_create("MainCPU"), interrupt_state_create()};
    interrupt_state_setup(p.interrupts, nullptr);
    clk_overflow_guard *guard = clk_overflow_guard_create(&p.clock, CLK_OVERFLOW_LIMIT);
    clk_overflow_set_base(guard, PAL_CYCLES_PER_FRAME);
    clk_overflow_add_callback(guard, processor_rebase_clocks, &p);

    rebase_alarm = alarm_create(p.scheduler, "Event", rebase_alarm_once);
    struct alarm *later = alarm_create(p.scheduler, "Keyboard", rebase_alarm_fired);
    alarm_set(rebase_alarm, p.clock + 100);
    alarm_set(later, p.clock + 5000);
    int source = interrupt_add_source(p.interrupts, "CIA1");
    interrupt_set_irq(p.interrupts, source, 1, p.clock - 50);
    interrupt_set_nmi(p.interrupts, source, 1, p.clock - 10);
    // Stealing 3 cycles advances the clock, so the alarm set 100 ahead is then 97 away and the
    // other 4997. The interrupt clocks move along with it, which is why their distances are still
    // 50 and 10 below.
    interrupt_steal_cycles(p.interrupts, &p.clock, p.clock, 3, 0);
    uint32_t before = p.clock;
    uint32_t raster_before = before % PAL_CYCLES_PER_FRAME;

    uint32_t amount = clk_overflow_check(guard);
    ASSERT_NE(amount, 0u);
    EXPECT_EQ(p.clock, before - amount);
    EXPECT_EQ(p.clock % PAL_CYCLES_PER_FRAME, raster_before);
    EXPECT_EQ(p.scheduler->next_clock - p.clock, 97u);
    EXPECT_EQ(p.scheduler->pending[later->pending_index].clock - p.clock, 4997u);
    EXPECT_EQ(p.clock - p.interrupts->irq_clock, 50u);
    EXPECT_EQ(p.clock - p.interrupts->nmi_clock, 10u);
    EXPECT_EQ(p.interrupts->stolen_run_end, p.clock);
    EXPECT_EQ(p.interrupts->stolen_run_length, 3u);

    // Lands exactly on the first alarm, so its lateness must be 0. The second is still 4900 cycles
    // away and must not add an entry.
    p.clock += 97;
    alarm_dispatch(p.scheduler, &p.clock);
    EXPECT_EQ(rebase_lateness, (std::vector<int32_t>{0}));

    clk_overflow_guard_delete(guard);
    interrupt_state_delete(p.interrupts);
    alarm_scheduler_delete(p.scheduler);
}

} // namespace
