// The 6526 timer pipeline on its own: the delays of start, reload, force
// load, one-shot stop and cascade; catch-up over long runs agreeing with
// cycle-by-cycle stepping; the walk to the next underflow.

#include "machine/ciatimer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

struct timer_pipeline : ::testing::Test {
    static void SetUpTestSuite() { cia_timer_build_table(); }

    // A timer as a control-register write at clock c leaves it.
    static cia_timer make(uint32_t c, uint16_t state, uint16_t count, uint16_t latch)
    {
        cia_timer t{};
        t.name = "test_TA";
        t.state = state;
        t.count = count;
        t.latch = latch;
        t.clk = c;
        t.next_alarm_clk = CIA_TIMER_NO_ALARM;
        t.alarm = nullptr;
        return t;
    }

    // Clocks of the first `wanted` underflows within `limit` cycles, stepping.
    static std::vector<uint32_t> underflows(cia_timer t, size_t wanted, uint32_t limit)
    {
        std::vector<uint32_t> at;
        for (uint32_t i = 0; i < limit && at.size() < wanted; i++)
            if (cia_timer_step(&t))
                at.push_back(t.clk);
        return at;
    }
};

constexpr uint16_t RUN = CIAT_START | CIAT_PHI2;

TEST_F(timer_pipeline, transition_table_moves_each_pipeline_one_stage)
{
    struct { uint16_t from, to; } rows[] = {
        {0, 0},
        {CIAT_START, CIAT_START},                                  // start alone counts nothing
        {RUN, RUN | CIAT_CNT2},
        {RUN | CIAT_CNT2, RUN | CIAT_CNT2 | CIAT_CNT3},
        {RUN | CIAT_CNT2 | CIAT_CNT3, RUN | CIAT_CNT2 | CIAT_CNT3 | CIAT_CNT},
        {CIAT_START | CIAT_STEP, CIAT_START | CIAT_CNT3},          // a cascade pulse
        {CIAT_STEP, 0},                                            // not started: the pulse is lost
        {CIAT_CR_FLOAD, CIAT_LOAD1},
        {CIAT_LOAD1, CIAT_LOAD},
        {CIAT_LOAD | CIAT_OUT | CIAT_CNT, 0},                      // one-cycle bits go
        {CIAT_CR_ONESHOT, CIAT_CR_ONESHOT | CIAT_ONESHOT0},
        {CIAT_ONESHOT0, CIAT_ONESHOT},
        {CIAT_PHI2 | CIAT_CNT2, CIAT_PHI2 | CIAT_CNT3},            // stopped: the pipeline drains
    };
    for (const auto &r : rows)
        EXPECT_EQ(cia_timer_table[r.from], r.to) << std::hex << r.from;
}

struct first_underflow_case {
    const char *name;
    uint16_t state; // as the control write at clock 1000 leaves it
    uint16_t count, latch;
    std::vector<uint32_t> expected; // clocks of the first underflows
};

TEST_F(timer_pipeline, start_reload_and_one_shot_delays)
{
    const uint32_t c = 1000;
    const first_underflow_case cases[] = {
        {"counter 0 underflows two cycles after the start", RUN, 0, 0, {c + 2, c + 3, c + 4, c + 5}},
        {"counter 1 underflows three cycles after the start", RUN, 1, 1, {c + 3, c + 5, c + 7, c + 9}},
        {"counter N underflows at c+N+2, then every latch+1", RUN, 10, 4, {c + 12, c + 17, c + 22, c + 27}},
        {"full counter", RUN, 0xffff, 0xffff, {c + 0x10001, c + 0x20001}},
        {"one-shot stops at its underflow", RUN | CIAT_CR_ONESHOT, 3, 3, {c + 5}},
        {"counting CNT never underflows", CIAT_START, 3, 3, {}},
        {"stopped never underflows", CIAT_PHI2, 3, 3, {}},
    };
    for (const auto &k : cases)
        EXPECT_EQ(underflows(make(c, k.state, k.count, k.latch), 4, 0x30000), k.expected) << k.name;
}

TEST_F(timer_pipeline, one_shot_stops_with_the_counter_reloaded)
{
    cia_timer t = make(0, RUN | CIAT_CR_ONESHOT, 5, 40);
    EXPECT_EQ(cia_timer_catch_up(&t, 7), 1u);
    EXPECT_FALSE(t.state & CIAT_START);
    EXPECT_EQ(t.count, 40);
    EXPECT_EQ(cia_timer_catch_up(&t, 1000), 0u);
    EXPECT_EQ(t.count, 40);
}

TEST_F(timer_pipeline, force_load_lands_two_cycles_after_the_strobe)
{
    cia_timer t = make(50, CIAT_PHI2 | CIAT_CR_FLOAD, 0x1234, 0x0042);
    cia_timer_schedule(&t, 50);
    EXPECT_EQ(t.next_alarm_clk, CIA_TIMER_NO_ALARM) << "a stopped timer never underflows";
    cia_timer_catch_up(&t, 51);
    EXPECT_EQ(t.count, 0x1234);
    cia_timer_catch_up(&t, 52);
    EXPECT_EQ(t.count, 0x0042);
    cia_timer_catch_up(&t, 500);
    EXPECT_EQ(t.count, 0x0042);
}

TEST_F(timer_pipeline, force_load_on_a_running_timer_restarts_the_count)
{
    // Running steadily with 100 left; the strobe at 10 reloads at 12, and
    // the reload cycle does not count.
    cia_timer t = make(10, RUN | CIAT_CNT2 | CIAT_CNT3 | CIAT_CNT | CIAT_CR_FLOAD, 100, 7);
    EXPECT_EQ(underflows(t, 2, 100), (std::vector<uint32_t>{12 + 8, 12 + 16}));
}

TEST_F(timer_pipeline, switching_to_cnt_stops_after_the_two_decrements_in_flight)
{
    cia_timer t = make(0, RUN, 1000, 1000);
    cia_timer_catch_up(&t, 100);
    uint16_t before = t.count;
    t.state &= static_cast<uint16_t>(~CIAT_PHI2); // control write: count CNT pulses
    cia_timer_catch_up(&t, 200);
    EXPECT_EQ(t.count, before - 2);
    cia_timer_schedule(&t, 200);
    EXPECT_EQ(t.next_alarm_clk, CIA_TIMER_NO_ALARM);
}

TEST_F(timer_pipeline, cascaded_timer_sees_each_pulse_one_cycle_late)
{
    // Timer B with 2 in its counter, fed a pulse at clocks 100, 200, 300.
    cia_timer t = make(0, CIAT_START, 2, 5);
    std::vector<uint32_t> decrements, under;
    for (uint32_t pulse : {100u, 200u, 300u}) {
        cia_timer_catch_up(&t, pulse);
        t.state |= CIAT_STEP;
        for (uint32_t i = 0; i < 5; i++) {
            uint16_t was = t.count;
            if (cia_timer_step(&t))
                under.push_back(t.clk);
            else if (t.count != was)
                decrements.push_back(t.clk);
        }
    }
    EXPECT_EQ(decrements, (std::vector<uint32_t>{102, 202}));
    EXPECT_EQ(under, (std::vector<uint32_t>{301})) << "N in the counter: N + 1 pulses";
    EXPECT_EQ(t.count, 5);
}

TEST_F(timer_pipeline, catch_up_to_a_past_clock_changes_nothing)
{
    cia_timer t = make(500, RUN, 3, 3);
    cia_timer before = t;
    EXPECT_EQ(cia_timer_catch_up(&t, 500), 0u);
    EXPECT_EQ(cia_timer_catch_up(&t, 10), 0u);
    EXPECT_EQ(t.clk, before.clk);
    EXPECT_EQ(t.state, before.state);
    EXPECT_EQ(t.count, before.count);
}

// Catch-up must be indistinguishable from stepping: same state, count and
// number of underflows.
void expect_catch_up_matches_steps(cia_timer t, uint32_t target, const char *what)
{
    cia_timer stepped = t;
    uint32_t n_steps = 0;
    while (stepped.clk < target)
        n_steps += cia_timer_step(&stepped);
    uint32_t n = cia_timer_catch_up(&t, target);
    ASSERT_EQ(n, n_steps) << what;
    ASSERT_EQ(t.state, stepped.state) << what;
    ASSERT_EQ(t.count, stepped.count) << what;
    ASSERT_EQ(t.clk, stepped.clk) << what;
}

TEST_F(timer_pipeline, short_latches_over_a_million_cycles)
{
    for (uint16_t latch : {0, 1, 2}) {
        cia_timer t = make(0, RUN, latch, latch);
        expect_catch_up_matches_steps(t, 1000000, "from the start");
        cia_timer_catch_up(&t, 12345);
        expect_catch_up_matches_steps(t, 1012345, "from mid-run");
    }
    cia_timer t = make(0, RUN, 0, 0);
    EXPECT_EQ(cia_timer_catch_up(&t, 1000001), 1000000u) << "latch 0: every cycle";
    t = make(0, RUN, 1, 1);
    EXPECT_EQ(cia_timer_catch_up(&t, 2000002), 1000000u) << "latch 1: every second cycle";
}

// Drives a timer through random control writes, cascade pulses and counter
// writes; after each, catch-up over a random distance must agree with
// stepping, and the scheduled underflow with the first one stepping finds.
TEST_F(timer_pipeline, random_histories_agree_with_stepping)
{
    std::mt19937 rng(6526);
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    cia_timer t = make(0, 0, 0xffff, 0xffff);
    for (int round = 0; round < 1000; round++) {
        switch (pick(5)) {
        case 0: { // control write
            uint16_t keep = t.state & static_cast<uint16_t>(
                                ~(CIAT_START | CIAT_CR_ONESHOT | CIAT_CR_FLOAD | CIAT_PHI2));
            uint32_t cr = pick(64);
            t.state = keep | static_cast<uint16_t>((cr & 1 ? CIAT_START : 0) |
                                                   (cr & 8 ? CIAT_CR_ONESHOT : 0) |
                                                   (cr & 16 ? CIAT_CR_FLOAD : 0) |
                                                   (cr & 32 ? 0 : CIAT_PHI2));
            break;
        }
        case 1:
            t.state |= CIAT_STEP;
            break;
        case 2: { // latch high byte
            static const uint16_t latches[] = {0, 1, 2, 3, 7, 100, 0x1234, 0xffff};
            t.latch = latches[pick(8)];
            if ((t.state & (CIAT_LOAD | CIAT_START)) != CIAT_START)
                t.count = t.latch;
            break;
        }
        default:
            break;
        }
        cia_timer_schedule(&t, t.clk);
        std::vector<uint32_t> first = underflows(t, 1, 0x10010);
        if (t.next_alarm_clk == CIA_TIMER_NO_ALARM) {
            // No underflow without further input (a pending force load may
            // still reach the counter, but that is no underflow).
            ASSERT_TRUE(first.empty()) << "round " << round << " state " << std::hex << t.state;
        } else {
            ASSERT_EQ(first, std::vector<uint32_t>{t.next_alarm_clk})
                << "round " << round << " state " << std::hex << t.state;
        }
        static const uint32_t distances[] = {1, 2, 3, 5, 17, 300, 5000, 70000};
        uint32_t target = t.clk + distances[pick(8)];
        expect_catch_up_matches_steps(t, target, "random history");
        cia_timer_catch_up(&t, target);
    }
}

} // namespace
