// The 6526 core driven directly, as its owner drives it: a local processor
// clock, its own alarm scheduler, interrupt state and clock guard. Checks
// the interrupt timing (flag, IR bit and line relative to the underflow, the
// ICR read in the cycles around it, mask writes), timer registers, PB6/PB7
// outputs, cascading, time of day, the serial register, FLAG, peeks,
// read-modify-write stores and the clock rebase.

#include "machine/cia.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "support/chip_bench.h"

namespace {

// Drives a 6526 core through a fixture that owns the clock and logs every callback the tests
// check. A test moves the clock with advance, store, read or peek; the chip and its timer and
// clock alarms then run and call back into the fixture, which appends line changes, port stores,
// PC pulses and serial bytes to vectors. Expectations compare those logs and the register values
// with cycle numbers worked out from the store that started things. The static current pointer
// links the plain function callbacks to the running test, so one fixture lives at a time. Clocks
// passed to the helpers must not go backwards, and forget separates the setup's events from those
// under test.
struct line_event {
    int value;
    uint32_t clock;
    // Both the value and the exact clock must match, so a line change that comes one cycle early
    // or late fails a vector comparison.
    bool operator==(const line_event &o) const { return value == o.value && clock == o.clock; }
};

// Lets a failed EXPECT_EQ on a line log print value and clock instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const line_event &e)
{
    return os << "{" << e.value << " @" << e.clock << "}";
}

constexpr int IRQ = CIA_IRQ_KIND_IRQ;
constexpr int NMI = CIA_IRQ_KIND_NMI;

struct cia_core : ::testing::Test, chip_bench {
    // The chip and alarm callbacks are plain function pointers, and the alarm ones receive only a
    // lateness, so they reach the fixture through this pointer. SetUp sets it before the chip can
    // call back.
    static cia_core *current;

    cia_chip chip{};

    // One entry per set_int call: value 0 is a release, any other value is the kind of line
    // raised.
    std::vector<line_event> lines;
    std::vector<uint8_t> sdr_out;
    std::vector<uint32_t> pc_pulses;
    std::vector<std::pair<uint32_t, uint8_t>> pb_stores;
    // Counts on_reset calls. Unlike the logs it is not cleared by forget, and SetUp's own reset
    // has already raised it, so a test must zero it before counting.
    int resets = 0;
    uint8_t pb_in = 0xff;
    int icr_hook_flags = 0; // what read_icr raises, through FLAG

    static void store_port(cia_chip *, uint32_t, uint8_t) {}
    static void store_pb(cia_chip *, uint32_t clock, uint8_t v) { current->pb_stores.push_back({clock, v}); }
    static void store_sdr(cia_chip *, uint8_t v) { current->sdr_out.push_back(v); }
    static uint8_t read_port(cia_chip *) { return 0xff; }
    // Port B as the pins show it: the outputs, the inputs pulled to
    // pb_in.
    static uint8_t read_pb(cia_chip *c)
    {
        // A pin reads 1 only if neither side pulls it low. With PRB 0x10, DDRB 0xff and pb_in 0x0f
        // the result is 0x0f & 0x10 = 0x00; with DDRB 0 the port contributes 0xff and pb_in alone
        // decides.
        return static_cast<uint8_t>(current->pb_in & (c->regs[CIA_PRB] | ~c->regs[CIA_DDRB]));
    }
    static void read_icr(cia_chip *c)
    {
        // Runs inside the chip's ICR read, so a flag raised here must still appear in the value
        // that same read returns.
        if (current->icr_hook_flags)
            cia_set_flag(c);
    }
    static void nothing(cia_chip *) {}
    static void set_int(cia_chip *, int value, uint32_t clock) { current->lines.push_back({value, clock}); }
    static void restore_int(cia_chip *, int) {}
    static void on_reset(cia_chip *) { current->resets++; }
    static void pulse_pc(cia_chip *, uint32_t clock) { current->pc_pulses.push_back(clock); }
    // The scheduler passes only how late it is; the wrapper adds the chip. Without these three the
    // timers and the clock would never be brought to their due events.
    static void ta_alarm(int32_t lateness) { cia_timer_a_alarm(&current->chip, lateness); }
    static void tb_alarm(int32_t lateness) { cia_timer_b_alarm(&current->chip, lateness); }
    static void tod_alarm(int32_t lateness) { cia_tod_alarm(&current->chip, lateness); }

    void SetUp() override
    {
        current = this;
        cia_timer_build_table();
        chip_bench_open(this, true);

        // The defaults go in first so that the settings below are the ones that stand.
        cia_context_defaults(&chip);
        std::strcpy(chip.name, "CIA1");
        // The chip shares the bench's clock and read-modify-write flag by address: moving the
        // clock is enough for it to see the new time, and it can clear the flag itself.
        chip.clk_ptr = &clock;
        chip.rmw_flag = &rmw;
        chip.tod_ticks = CIA_TOD_TICKS_DEFAULT;
        chip.irq_kind = IRQ;
        // The restore hooks get the stub that does nothing, so only real port B stores land in
        // pb_stores.
        chip.restore_pa = store_port;
        chip.restore_pb = store_port;
        chip.store_pa = store_port;
        chip.store_pb = store_pb;
        chip.store_sdr = store_sdr;
        chip.read_pa = read_port;
        chip.read_pb = read_pb;
        chip.read_icr = read_icr;
        chip.read_sdr = nothing;
        chip.set_int = set_int;
        chip.restore_int = restore_int;
        chip.on_reset = on_reset;
        chip.pulse_pc = pulse_pc;
        cia_init_desc desc{&chip, ta_alarm, tb_alarm, tod_alarm};
        cia_chip_init(&desc, alarms, interrupts, guard);
        // The clock is set before the reset because the reset counts its deadlines from it, the
        // first time-of-day tick being due at clock + tod_ticks. Starting well above zero also
        // keeps the helpers' t - 8 from wrapping.
        clock = 1000;
        cia_chip_reset(&chip);
        // The reset itself reports a line release, which would otherwise be the first entry of
        // each test's log.
        forget();
    }

    void TearDown() override
    {
        chip_bench_close(this);
        // Cleared after the bench closes, so a callback made while closing would still find the
        // fixture.
        current = nullptr;
    }

    // Empties the logs only. Chip flags, mask and line state stay as they are, so a flag already
    // set can still show up in a later ICR read.
    void forget()
    {
        lines.clear();
        pc_pulses.clear();
        pb_stores.clear();
        sdr_out.clear();
    }

    void advance(uint32_t t) { chip_bench_advance(this, t); }
    // A store made at owner's clock t: the chip sees it at t - 1.
    void store(uint32_t t, uint8_t reg, uint8_t value)
    {
        // The clock moves first, so everything due before t has happened by the time the write
        // lands.
        advance(t);
        cia_write_register(&chip, reg, value);
    }
    uint8_t read(uint32_t t, uint8_t reg)
    {
        advance(t);
        return cia_read_register(&chip, reg);
    }
    // Same as read but through the peek entry, which returns the register without the side effects
    // of a read, such as clearing the ICR or latching the time.
    uint8_t peek(uint32_t t, uint8_t reg)
    {
        advance(t);
        return cia_peek_register(&chip, reg);
    }
    // Timer A's counter at cycle t (two register reads at one clock would
    // see two cycles, so the read brings the timer up and the counter is
    // taken whole).
    uint16_t timer_a(uint32_t t)
    {
        read(t, CIA_TAL);
        return chip.ta.count;
    }
    // Latch and counter of a stopped timer, written before t.
    void load_timer_a(uint32_t t, uint16_t value)
    {
        // The low byte must go first: writing the high byte is what copies the whole latch into a
        // stopped counter. The stores take place at t - 8 and t - 4, so the clock must not be past
        // t - 8 on entry. On a running timer this changes the latch only.
        store(t - 8, CIA_TAL, value & 0xff);
        store(t - 4, CIA_TAH, value >> 8);
    }
    void load_timer_b(uint32_t t, uint16_t value)
    {
        store(t - 8, CIA_TBL, value & 0xff);
        store(t - 4, CIA_TBH, value >> 8);
    }
};

cia_core *cia_core::current = nullptr;

// ---- interrupt control timing ----

TEST_F(cia_core, started_timer_signals_one_cycle_after_its_underflow)
{
    // The values cover the shortest counts, both sides of the low byte's carry and a long run. The
    // chip sees the start at t - 1 and a counter of N needs N + 2 cycles, which gives the
    // underflow at t + N + 1: for N = 4000, t + 4001, with the line following at t + 4002.
    for (uint16_t n : {0, 1, 2, 255, 256, 4000}) {
        SCOPED_TRACE(n);
        const uint32_t t = clock + 100;
        load_timer_a(t - 10, n);
        store(t - 10, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
        // Drops whatever the setup logged, so the first entry checked below is the timer's own.
        forget();
        store(t, CIA_CRA, CIA_CR_START | CIA_CR_ONESHOT);
        advance(t + n + 1);
        // In the underflow cycle the flag and IR are already visible to a peek while the line has
        // not moved yet.
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(peek(t + n + 1, CIA_ICR), CIA_IM_TA | CIA_IR) << "underflow at t + N + 1";
        advance(t + n + 2);
        EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, t + n + 2}}));
        EXPECT_EQ(read(t + n + 10, CIA_ICR), CIA_IR | CIA_IM_TA);
        EXPECT_EQ(lines.back(), (line_event{0, t + n + 11})) << "released the cycle after the read";
        cia_chip_reset(&chip);
    }
}

struct read_before_case {
    const char *name;
    int kind;
    bool line_expected;
};

// The read falls one cycle before the underflow, so it returns 0, and what happens next depends on
// irq_kind. Both kinds keep the timer's flag; only the NMI kind goes on to set IR and raise the
// line.
TEST_F(cia_core, reading_icr_in_the_cycle_before_an_underflow)
{
    const read_before_case cases[] = {
        {"IRQ-kind chip: the interrupt is swallowed", IRQ, false},
        {"NMI-kind chip: the interrupt still comes", NMI, true},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        chip.irq_kind = k.kind;
        const uint32_t t = clock + 100;
        // The timer runs continuously so that the chip is in a steady rhythm of underflow and
        // acknowledge before the critical read, not in its first cycles after a start.
        const uint16_t latch = 9; // an underflow every 10 cycles
        load_timer_a(t, latch);
        store(t, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
        store(t + 4, CIA_CRA, CIA_CR_START);
        // With the start stored at t + 4 and a latch of 9, the first underflow is at t + 14. The
        // loop adds 10 per pass, leaving u at the fourth, t + 44.
        uint32_t u = t + 4 + latch + 1;
        // The first three underflows are taken and acknowledged.
        for (int i = 0; i < 3; i++, u += latch + 1) {
            forget();
            advance(u + 1);
            EXPECT_EQ(lines, (std::vector<line_event>{{k.kind, u + 1}}));
            EXPECT_EQ(read(u + 3, CIA_ICR), CIA_IR | CIA_IM_TA);
        }
        forget();
        // Nothing is pending yet, so the read returns 0, but it still drives a release at u, which
        // is why both expected logs begin with a zero entry.
        EXPECT_EQ(read(u - 1, CIA_ICR), 0);
        advance(u + 5);
        if (k.line_expected) {
            EXPECT_EQ(lines, (std::vector<line_event>{{0, u}, {k.kind, u + 1}}));
            EXPECT_EQ(peek(u + 5, CIA_ICR), CIA_IR | CIA_IM_TA);
        } else {
            EXPECT_EQ(lines, (std::vector<line_event>{{0, u}}));
            EXPECT_EQ(peek(u + 5, CIA_ICR), CIA_IM_TA) << "the flag stays, without IR";
        }
        cia_chip_reset(&chip);
    }
}

// One cycle later than the previous case, both kinds behave alike: the read returns the flag
// without IR and clears it, and the line never rises. A peek in the same cycle would show IR as
// well, so the two entries are not interchangeable here.
TEST_F(cia_core, reading_icr_in_the_underflow_cycle_takes_the_flag_and_no_interrupt)
{
    for (int kind : {IRQ, NMI}) {
        SCOPED_TRACE(kind == IRQ ? "IRQ-kind chip" : "NMI-kind chip");
        chip.irq_kind = kind;
        const uint32_t t = clock + 100;
        load_timer_a(t, 20);
        store(t, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
        store(t + 4, CIA_CRA, CIA_CR_START | CIA_CR_ONESHOT);
        // Latch 20 started at t + 4 underflows 21 cycles later, at t + 25.
        const uint32_t u = t + 4 + 21;
        forget();
        EXPECT_EQ(read(u, CIA_ICR), CIA_IM_TA);
        // Not even a one-cycle pulse: the NMI input would latch it.
        EXPECT_EQ(lines, (std::vector<line_event>{{0, u + 1}}));
        EXPECT_EQ(peek(u + 3, CIA_ICR), 0);
        cia_chip_reset(&chip);
    }
}

// For timer B an ICR read in the cycle before the underflow costs more than the interrupt: the
// flag never appears and PB7 keeps its level. The loop runs the same sequence without the read as
// the reference.
TEST_F(cia_core, reading_icr_just_before_a_timer_b_underflow_loses_flag_and_toggle)
{
    for (bool read_before : {false, true}) {
        SCOPED_TRACE(read_before ? "ICR read in the cycle before" : "no read");
        const uint32_t t = clock + 100;
        load_timer_b(t, 15);
        store(t, CIA_ICR, CIA_IM_SET | CIA_IM_TB);
        store(t + 4, CIA_CRB, CIA_CR_START | CIA_CR_PBON | CIA_CR_TOGGLE | CIA_CR_ONESHOT);
        const uint32_t u = t + 4 + 16;
        EXPECT_EQ(read(u - 2, CIA_PRB) & 0x80, 0x80) << "a start sets the toggle";
        if (read_before) {
            EXPECT_EQ(read(u - 1, CIA_ICR), 0);
        }
        // PRB is read before ICR, three cycles after the underflow, when the toggle would long
        // have changed.
        uint8_t prb = read(u + 3, CIA_PRB);
        uint8_t icr = read(u + 5, CIA_ICR);
        if (read_before) {
            EXPECT_EQ(prb & 0x80, 0x80);
            EXPECT_EQ(icr, 0);
        } else {
            // DDRB is 0 after the reset, so the plain port would read 1 on this pin. A 0 can only
            // come from the timer output taking the bit over.
            EXPECT_EQ(prb & 0x80, 0);
            EXPECT_EQ(icr, CIA_IR | CIA_IM_TB);
        }
        cia_chip_reset(&chip);
    }
}

// The flag is collected even while its source is masked, so setting the mask bit later is itself
// an interrupt event. The delay is counted from the store: mask written at t + 60, line up at t +
// 61.
TEST_F(cia_core, enabling_a_source_whose_flag_is_set_signals_one_cycle_after_the_store)
{
    const uint32_t t = clock + 100;
    load_timer_a(t, 5);
    store(t, CIA_CRA, CIA_CR_START | CIA_CR_ONESHOT);
    advance(t + 50);
    EXPECT_EQ(peek(t + 50, CIA_ICR), CIA_IM_TA) << "masked: flag only";
    EXPECT_TRUE(lines.empty());
    store(t + 60, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, t + 61}}));
    // Clearing the mask bit does not release the line; the read does.
    store(t + 70, CIA_ICR, CIA_IM_TA);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(chip.irq_asserted, 1);
    EXPECT_EQ(read(t + 80, CIA_ICR), CIA_IR | CIA_IM_TA);
    EXPECT_EQ(lines.back(), (line_event{0, t + 81}));
    EXPECT_EQ(chip.irq_asserted, 0);
}

// Bit 7 of the written value chooses between setting and clearing the other bits that are 1; bits
// written as 0 keep their state. From 0x03, writing 0x9c adds 0x1c and gives 0x1f; writing 0x05
// then removes bits 0 and 2 and gives 0x1a. The steps build on each other, so their order matters.
TEST_F(cia_core, mask_register_sets_and_clears_by_bit_7)
{
    struct { uint8_t write, mask; } steps[] = {
        {0x83, 0x03}, {0x9c, 0x1f}, {0x05, 0x1a}, {0xff, 0x7f}, {0x7f, 0x00}, {0x80, 0x00},
    };
    uint32_t t = clock + 10;
    for (const auto &s : steps) {
        store(t += 4, CIA_ICR, s.write);
        EXPECT_EQ(chip.regs[CIA_ICR], s.mask) << std::hex << int(s.write);
    }
}

// Unlike a timer underflow, an edge on FLAG has no cycle of delay: the line event carries the very
// clock of the call.
TEST_F(cia_core, flag_edge_signals_at_once)
{
    store(clock + 4, CIA_ICR, CIA_IM_SET | CIA_IM_FLG);
    forget();
    advance(clock + 10);
    cia_set_flag(&chip);
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, clock}}));
    EXPECT_EQ(read(clock + 4, CIA_ICR), CIA_IR | CIA_IM_FLG);

    // Masked: the flag only.
    store(clock + 4, CIA_ICR, CIA_IM_FLG);
    forget();
    cia_set_flag(&chip);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(read(clock + 4, CIA_ICR), CIA_IM_FLG);
}

// Each source's event, enabled and masked: IR reads set exactly when the
// line went active, whatever the source (a program polling bit 7 must see
// them all), on either kind of line.
struct icr_source_case {
    const char *name;
    uint8_t source;
    // Runs on a freshly reset chip with the mask already written and the log emptied, and must
    // advance the clock far enough for its event to have happened on return.
    void (*event)(cia_core &t);
};

const icr_source_case icr_source_cases[] = {
    {"timer A", CIA_IM_TA,
     [](cia_core &t) {
         t.load_timer_a(t.clock + 10, 3);
         t.store(t.clock + 10, CIA_CRA, CIA_CR_START | CIA_CR_ONESHOT);
         t.advance(t.clock + 20);
     }},
    {"timer B", CIA_IM_TB,
     [](cia_core &t) {
         t.load_timer_b(t.clock + 10, 3);
         t.store(t.clock + 10, CIA_CRB, CIA_CR_START | CIA_CR_ONESHOT);
         t.advance(t.clock + 20);
     }},
    {"time of day alarm", CIA_IM_TOD,
     [](cia_core &t) {
         // The alarm bit in CRB sends the following time writes to the alarm, and the later CRB
         // store of 0 sends them back to the clock. The reset leaves the clock at 1:00:00.0, so
         // writing its tenths completes the match.
         t.store(t.clock + 4, CIA_CRB, CIA_CRB_ALARM);
         t.store(t.clock + 4, CIA_TOD_HR, 0x01);
         t.store(t.clock + 4, CIA_TOD_MIN, 0x00);
         t.store(t.clock + 4, CIA_TOD_SEC, 0x00);
         t.store(t.clock + 4, CIA_TOD_TEN, 0x00);
         t.store(t.clock + 4, CIA_CRB, 0);
         t.store(t.clock + 4, CIA_TOD_TEN, 0x00); // the clock at the alarm time
     }},
    {"serial output done", CIA_IM_SDR,
     [](cia_core &t) {
         t.load_timer_a(t.clock + 10, 3);
         t.store(t.clock + 10, CIA_CRA, CIA_CR_START | CIA_CRA_SPMODE);
         t.store(t.clock + 2, CIA_SDR, 0x5a);
         // The byte is done one cycle after the ninth underflow, 37 cycles from the CRA store.
         // This wait ends 50 cycles from it, so it leaves room to spare.
         t.advance(t.clock + 12 * 4);
     }},
    {"serial input byte", CIA_IM_SDR, [](cia_core &t) { cia_set_sdr(&t.chip, 0x42); }},
    {"FLAG edge", CIA_IM_FLG, [](cia_core &t) { cia_set_flag(&t.chip); }},
};

TEST_F(cia_core, every_enabled_source_sets_ir_with_the_line)
{
    for (const icr_source_case &c : icr_source_cases) {
        for (int kind : {IRQ, NMI}) {
            for (bool enabled : {true, false}) {
                SCOPED_TRACE(::testing::Message() << c.name << (kind == IRQ ? ", IRQ" : ", NMI")
                                                  << (enabled ? ", enabled" : ", masked"));
                chip.irq_kind = kind;
                cia_chip_reset(&chip);
                // Writing 0 has bit 7 clear and names no source, so it leaves the mask at the zero
                // the reset gave it.
                store(clock + 4, CIA_ICR, enabled ? (CIA_IM_SET | c.source) : 0);
                forget();
                c.event(*this);
                // Copied before the ICR read, because that read logs a release of its own and the
                // masked case expects no entry whatsoever.
                std::vector<line_event> raised = lines;
                uint8_t icr = read(clock + 4, CIA_ICR);
                // Only the tested source's bit is compared: serial output also leaves the timer A
                // flag set, since the timer clocks it.
                EXPECT_EQ(icr & c.source, c.source);
                if (enabled) {
                    ASSERT_FALSE(raised.empty());
                    EXPECT_EQ(raised.front().value, kind);
                    EXPECT_EQ(icr & CIA_IR, CIA_IR);
                } else {
                    EXPECT_TRUE(raised.empty());
                    EXPECT_EQ(icr & CIA_IR, 0);
                }
            }
        }
    }
}

// The mask is zero after the reset, so the flag comes back without IR.
TEST_F(cia_core, icr_read_hook_may_raise_flag_before_the_flags_are_taken)
{
    icr_hook_flags = 1;
    EXPECT_EQ(read(clock + 4, CIA_ICR), CIA_IM_FLG);
}

// A second read at the same owner clock counts as one cycle later, c then c + 1. The offset does
// not build up: once the clock has moved to c + 10, the next read is taken at c + 10 exactly.
TEST_F(cia_core, reads_at_one_processor_clock_see_successive_cycles)
{
    advance(clock + 40);
    const uint32_t c = clock;
    cia_read_register(&chip, CIA_ICR);
    EXPECT_EQ(chip.icr_read_clk, c);
    cia_read_register(&chip, CIA_ICR);
    EXPECT_EQ(chip.icr_read_clk, c + 1);
    advance(c + 10);
    cia_read_register(&chip, CIA_ICR);
    EXPECT_EQ(chip.icr_read_clk, c + 10);
}

// ---- timers ----

TEST_F(cia_core, latch_high_byte_loads_a_stopped_timer_only)
{
    const uint32_t t = clock + 100;
    load_timer_a(t, 0x1234);
    EXPECT_EQ(timer_a(t), 0x1234) << "stopped: the counter takes the latch";
    store(t + 10, CIA_CRA, CIA_CR_START);
    store(t + 20, CIA_TAL, 0x00);
    store(t + 24, CIA_TAH, 0x40);
    uint16_t running = timer_a(t + 30);
    EXPECT_LT(running, 0x1234) << "running: the counter goes on";
    EXPECT_GT(running, 0x1200);
    // At the next underflow the new latch comes in.
    EXPECT_EQ(timer_a(t + 10 + 0x1234 + 2), 0x4000);
}

TEST_F(cia_core, force_load_reaches_the_counter_two_cycles_after_the_store)
{
    const uint32_t t = clock + 100;
    load_timer_a(t, 0x0100);
    store(t, CIA_TAL, 0x55); // latch $0155, counter still $0100
    store(t + 10, CIA_CRA, CIA_CR_LOAD);
    // The chip sees the strobe at t + 9 and the load lands at t + 11. The low byte therefore still
    // reads 0x00 from 0x0100 here and 0x55 from 0x0155 one cycle later.
    EXPECT_EQ(read(t + 10, CIA_TAL), 0x00);
    EXPECT_EQ(read(t + 11, CIA_TAL), 0x55);
    EXPECT_EQ(read(t + 12, CIA_CRA), 0x00) << "the strobe is not stored";
}

TEST_F(cia_core, one_shot_timer_reads_as_stopped_after_its_underflow)
{
    const uint32_t t = clock + 100;
    load_timer_a(t, 30);
    store(t, CIA_CRA, CIA_CR_START | CIA_CR_ONESHOT);
    EXPECT_EQ(read(t + 10, CIA_CRA), CIA_CR_START | CIA_CR_ONESHOT);
    // The underflow at t + 31 has cleared the start bit in what CRA returns, while the one-shot
    // bit stays.
    EXPECT_EQ(read(t + 40, CIA_CRA), CIA_CR_ONESHOT);
    EXPECT_EQ(timer_a(t + 50), 30);
    EXPECT_EQ(timer_a(t + 500), 30);
    EXPECT_EQ(peek(t + 500, CIA_ICR), CIA_IM_TA);
}

// PB6 (timer A) and PB7 (timer B) seen through PRB reads around the
// underflows of a timer with latch 4 whose start the chip sees at cycle 0:
// underflows at 6, 11, 16, 21.
struct pb_output_case {
    const char *name;
    bool timer_b;
    uint8_t cr;
    std::vector<uint32_t> high; // cycles among 1..25 at which the bit reads 1
};

TEST_F(cia_core, timer_outputs_on_port_b)
{
    const pb_output_case cases[] = {
        {"PB6 pulse: high in the underflow cycle only", false, CIA_CR_START | CIA_CR_PBON,
         {6, 11, 16, 21}},
        {"PB6 toggle: high from the start, flips at each underflow", false,
         CIA_CR_START | CIA_CR_PBON | CIA_CR_TOGGLE,
         {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 21, 22, 23, 24, 25}},
        {"PB7 pulse", true, CIA_CR_START | CIA_CR_PBON, {6, 11, 16, 21}},
        {"PB7 toggle, one-shot: flips once", true,
         CIA_CR_START | CIA_CR_PBON | CIA_CR_TOGGLE | CIA_CR_ONESHOT, {1, 2, 3, 4, 5}},
        {"no output: the port's own bit", false, CIA_CR_START, {}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Reset on every pass, so that the toggle, the flags and the other timer's settings do not
        // carry over into the next case.
        cia_chip_reset(&chip);
        const uint32_t base = clock + 100;
        store(base - 20, CIA_DDRB, 0xff); // PRB = 0: the port drives both bits low
        if (k.timer_b)
            load_timer_b(base - 4, 4);
        else
            load_timer_a(base - 4, 4);
        // Stored at base + 1 so that the chip sees the start at base, which makes the loop index
        // below equal to the cycle number in the table.
        store(base + 1, k.timer_b ? CIA_CRB : CIA_CRA, k.cr);
        uint8_t bit = k.timer_b ? 0x80 : 0x40;
        std::vector<uint32_t> high;
        for (uint32_t t = 1; t <= 25; t++)
            if (read(base + t, CIA_PRB) & bit)
                high.push_back(t);
        EXPECT_EQ(high, k.high);
    }
}

// The timer's bit is merged into what goes out to port B, not only into what a PRB read returns.
TEST_F(cia_core, timer_output_changes_reach_the_port_b_store)
{
    load_timer_a(clock + 100, 100);
    store(clock + 4, CIA_DDRB, 0xff);
    pb_stores.clear();
    // Switching the output on in toggle mode with the start: PB6 goes high.
    store(clock + 4, CIA_CRA, CIA_CR_START | CIA_CR_PBON | CIA_CR_TOGGLE);
    store(clock + 4, CIA_PRB, 0x01);
    // The only store logged is the PRB write's. Its value is the written 0x01 with the timer's
    // 0x40 added, giving 0x41.
    ASSERT_EQ(pb_stores.size(), 1u);
    EXPECT_EQ(pb_stores[0], (std::pair<uint32_t, uint8_t>{clock, 0x41}));
}

// Timer B is started first, so that it misses none of timer A's underflows. Timer A underflows at
// t + 14, t + 24 and t + 34, and timer B, holding 2, underflows at t + 35, with the line at t +
// 36.
TEST_F(cia_core, cascaded_timer_b_counts_timer_a_underflows)
{
    const uint32_t t = clock + 100;
    load_timer_b(t - 20, 2);
    load_timer_a(t - 10, 9); // timer A underflows every 10 cycles
    store(t - 6, CIA_ICR, CIA_IM_SET | CIA_IM_TB);
    store(t, CIA_CRB, CIA_CR_START | CIA_CRB_INMODE_TA);
    forget();
    store(t + 4, CIA_CRA, CIA_CR_START);
    const uint32_t a1 = t + 4 + 10; // timer A's first underflow
    // N = 2 in timer B: it underflows one cycle after the third A underflow.
    const uint32_t b = a1 + 20 + 1;
    advance(b);
    EXPECT_TRUE(lines.empty());
    // Only timer B is enabled, yet timer A's flag shows too: the ICR returns masked sources along
    // with the one that set IR.
    EXPECT_EQ(peek(b, CIA_ICR), CIA_IR | CIA_IM_TB | CIA_IM_TA);
    advance(b + 1);
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, b + 1}}));
    // Read the counter: B decrements two cycles after each A underflow.
    EXPECT_EQ(read(b + 10, CIA_TBL), 2);
    EXPECT_EQ(read(b + 10 + 1, CIA_TBL), 1);
}

// With CIA_CR_INMODE added, timer B must still count timer A. Holding 1, it needs two underflows,
// at t + 9 and t + 14, and sets its own flag at t + 15.
TEST_F(cia_core, cascade_counts_with_the_cnt_gate_bit_too)
{
    const uint32_t t = clock + 100;
    load_timer_b(t - 20, 1);
    load_timer_a(t, 4);
    store(t, CIA_CRB, CIA_CR_START | CIA_CRB_INMODE_TA | CIA_CR_INMODE);
    store(t + 4, CIA_CRA, CIA_CR_START);
    EXPECT_EQ(peek(t + 4 + 5 + 5 + 1, CIA_ICR), CIA_IM_TA | CIA_IM_TB);
}

// ---- serial register ----

TEST_F(cia_core, serial_output_sends_a_byte_every_eight_timer_a_underflows)
{
    const uint32_t t = clock + 100;
    load_timer_a(t, 3); // an underflow every 4 cycles
    store(t, CIA_ICR, CIA_IM_SET | CIA_IM_SDR);
    store(t + 4, CIA_CRA, CIA_CR_START | CIA_CRA_SPMODE);
    const uint32_t u0 = t + 4 + 4;
    store(u0 - 2, CIA_SDR, 0xa5); // before the first underflow
    forget();
    const uint32_t ninth = u0 + 8 * 4;
    store(u0 + 3 * 4 + 2, CIA_SDR, 0x3c); // waits for the shifter
    advance(ninth);
    EXPECT_TRUE(sdr_out.empty());
    advance(ninth + 1);
    EXPECT_EQ(sdr_out, std::vector<uint8_t>{0xa5});
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, ninth + 1}}));
    EXPECT_EQ(read(ninth + 3, CIA_ICR), CIA_IR | CIA_IM_SDR | CIA_IM_TA);
    advance(ninth + 8 * 4);
    EXPECT_EQ(sdr_out.size(), 1u);
    advance(ninth + 8 * 4 + 1);
    EXPECT_EQ(sdr_out, (std::vector<uint8_t>{0xa5, 0x3c}));
    advance(ninth + 40 * 4);
    // A further eight byte times or so of running timer produce nothing, so the last byte is not
    // sent again.
    EXPECT_EQ(sdr_out.size(), 2u) << "nothing more to send";
}

TEST_F(cia_core, serial_input_delivers_whole_bytes_in_input_mode_only)
{
    store(clock + 4, CIA_ICR, CIA_IM_SET | CIA_IM_SDR);
    // In input mode a store to SDR is simply replaced by the next byte received; the read below
    // returns 0x42, not 0x11.
    store(clock + 4, CIA_SDR, 0x11);
    forget();
    cia_set_sdr(&chip, 0x42);
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, clock}}));
    EXPECT_EQ(read(clock + 4, CIA_SDR), 0x42);
    EXPECT_EQ(read(clock + 4, CIA_ICR), CIA_IR | CIA_IM_SDR);

    store(clock + 4, CIA_CRA, CIA_CRA_SPMODE);
    forget();
    // In output mode an incoming byte is dropped whole: no flag, no line, and SDR keeps the
    // earlier 0x42.
    cia_set_sdr(&chip, 0x99);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(read(clock + 4, CIA_SDR), 0x42);
    EXPECT_EQ(read(clock + 4, CIA_ICR), 0);
}

// ---- time of day ----

struct tod_write_case {
    const char *name;
    bool alarm;
    uint8_t written, stored;
};

TEST_F(cia_core, hour_writes_flip_am_pm_at_twelve_on_the_clock_only)
{
    const tod_write_case cases[] = {
        {"12 AM on the clock is stored as 12 PM", false, 0x12, 0x92},
        {"12 PM on the clock is stored as 12 AM", false, 0x92, 0x12},
        {"11 PM stays", false, 0x91, 0x91},
        {"bits 5 and 6 are not stored", false, 0x61, 0x01},
        {"12 on the alarm stays", true, 0x12, 0x12},
        {"12 PM on the alarm stays", true, 0x92, 0x92},
    };
    for (const auto &k : cases) {
        store(clock + 4, CIA_CRB, k.alarm ? CIA_CRB_ALARM : 0);
        store(clock + 4, CIA_TOD_HR, k.written);
        // The alarm is kept apart from the registers, with its hours at index 3, so the test looks
        // inside the chip instead of reading the hours back.
        uint8_t got = k.alarm ? chip.tod_alarm_time[3] : chip.regs[CIA_TOD_HR];
        EXPECT_EQ(got, k.stored) << k.name;
    }
}

// Writing the hours stops the clock and writing the tenths starts it, so a program can set all
// four fields without a carry in between. After the reset it is stopped in the same way.
TEST_F(cia_core, clock_starts_at_one_am_and_stands_still_until_tenths_are_written)
{
    const uint32_t ticks = CIA_TOD_TICKS_DEFAULT;
    advance(clock + 5 * ticks);
    EXPECT_EQ(read(clock, CIA_TOD_HR), 0x01);
    EXPECT_EQ(read(clock, CIA_TOD_MIN), 0x00);
    EXPECT_EQ(read(clock, CIA_TOD_SEC), 0x00);
    EXPECT_EQ(read(clock, CIA_TOD_TEN), 0x00);

    store(clock + 4, CIA_TOD_HR, 0x05);
    store(clock + 4, CIA_TOD_MIN, 0x59);
    store(clock + 4, CIA_TOD_SEC, 0x59);
    advance(clock + 3 * ticks);
    EXPECT_EQ(peek(clock, CIA_TOD_TEN), 0x00) << "stopped after the hours write";
    store(clock + 4, CIA_TOD_TEN, 0x08);
    // A tick due at a clock is carried out once the clock has passed it, hence the + 1. From
    // 5:59:59.8 the first tick gives .9 and the second carries through every field to 6:00:00.0.
    advance(chip.tod_next_clk + ticks + 1); // two ticks
    EXPECT_EQ(read(clock, CIA_TOD_HR), 0x06);
    EXPECT_EQ(read(clock, CIA_TOD_MIN), 0x00);
    EXPECT_EQ(read(clock, CIA_TOD_SEC), 0x00);
    EXPECT_EQ(read(clock, CIA_TOD_TEN), 0x00);
}

// Reading the hours captures the time and reading the tenths lets it go. A reader that takes hours
// first and tenths last gets one consistent time even if ticks fall in between.
TEST_F(cia_core, reading_hours_freezes_the_four_reads_until_tenths_are_read)
{
    const uint32_t ticks = CIA_TOD_TICKS_DEFAULT;
    store(clock + 4, CIA_TOD_HR, 0x03);
    store(clock + 4, CIA_TOD_TEN, 0x00);
    const uint32_t next_tick = chip.tod_next_clk;
    EXPECT_EQ(read(next_tick - 1, CIA_TOD_HR), 0x03);
    // Ticks fall at next_tick and at 24 further intervals, 25 tenths in all.
    advance(next_tick + 24 * ticks + 1); // 25 ticks: 3:00:02.5
    EXPECT_EQ(read(clock, CIA_TOD_SEC), 0x00) << "latched";
    EXPECT_EQ(peek(clock, CIA_TOD_SEC), 0x02) << "the running clock";
    EXPECT_EQ(read(clock, CIA_TOD_TEN), 0x00) << "latched; this read releases";
    EXPECT_EQ(read(clock, CIA_TOD_SEC), 0x02);
    EXPECT_EQ(read(clock, CIA_TOD_TEN), 0x05);
}

struct tod_tick_case {
    const char *name;
    uint8_t from[4]; // hours, minutes, seconds, tenths
    uint8_t to[4];
};

TEST_F(cia_core, time_of_day_carries)
{
    const tod_tick_case cases[] = {
        {"tenths", {0x01, 0x00, 0x00, 0x03}, {0x01, 0x00, 0x00, 0x04}},
        {"into seconds", {0x01, 0x00, 0x09, 0x09}, {0x01, 0x00, 0x10, 0x00}},
        {"into minutes", {0x01, 0x00, 0x59, 0x09}, {0x01, 0x01, 0x00, 0x00}},
        {"9 to 10 o'clock", {0x09, 0x59, 0x59, 0x09}, {0x10, 0x00, 0x00, 0x00}},
        {"11 AM to 12 PM", {0x11, 0x59, 0x59, 0x09}, {0x92, 0x00, 0x00, 0x00}},
        {"11 PM to 12 AM", {0x91, 0x59, 0x59, 0x09}, {0x12, 0x00, 0x00, 0x00}},
        {"12 PM to 1 PM", {0x92, 0x59, 0x59, 0x09}, {0x81, 0x00, 0x00, 0x00}},
        {"12 AM to 1 AM", {0x12, 0x59, 0x59, 0x09}, {0x01, 0x00, 0x00, 0x00}},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // The registers are set directly because a store would flip AM/PM at twelve and stop the
        // clock. The stop flag is then cleared by hand, and one tick is run.
        chip.regs[CIA_TOD_HR] = k.from[0];
        chip.regs[CIA_TOD_MIN] = k.from[1];
        chip.regs[CIA_TOD_SEC] = k.from[2];
        chip.regs[CIA_TOD_TEN] = k.from[3];
        chip.tod_stopped = 0;
        advance(chip.tod_next_clk + 1);
        EXPECT_EQ(chip.regs[CIA_TOD_HR], k.to[0]);
        EXPECT_EQ(chip.regs[CIA_TOD_MIN], k.to[1]);
        EXPECT_EQ(chip.regs[CIA_TOD_SEC], k.to[2]);
        EXPECT_EQ(chip.regs[CIA_TOD_TEN], k.to[3]);
    }
}

TEST_F(cia_core, time_of_day_alarm_signals_with_ir_at_the_tick)
{
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "masked: the flag only");
        cia_chip_reset(&chip);
        store(clock + 4, CIA_ICR, enabled ? (CIA_IM_SET | CIA_IM_TOD) : 0);
        store(clock + 4, CIA_CRB, CIA_CRB_ALARM);
        store(clock + 4, CIA_TOD_HR, 0x01);
        store(clock + 4, CIA_TOD_MIN, 0x00);
        store(clock + 4, CIA_TOD_SEC, 0x00);
        // The alarm at 1:00:00.2 is two ticks away from 1:00:00.0, so the match comes on the
        // second tick.
        store(clock + 4, CIA_TOD_TEN, 0x02);
        store(clock + 4, CIA_CRB, 0);
        store(clock + 4, CIA_TOD_TEN, 0x00); // the clock runs from 1:00:00.0
        forget();
        const uint32_t second_tick = chip.tod_next_clk + CIA_TOD_TICKS_DEFAULT;
        // With the clock exactly at the due time the tick has not run yet. It runs one cycle later
        // but reports the due clock, so the event below carries second_tick.
        advance(second_tick);
        EXPECT_TRUE(lines.empty());
        advance(second_tick + 1);
        if (enabled) {
            EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, second_tick}}));
            EXPECT_EQ(read(clock + 4, CIA_ICR), CIA_IR | CIA_IM_TOD);
        } else {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(read(clock + 4, CIA_ICR), CIA_IM_TOD);
        }
    }
}

TEST_F(cia_core, writing_the_alarm_time_of_the_running_clock_signals_at_once)
{
    advance(chip.tod_next_clk + 1); // far from the next tick
    store(clock + 4, CIA_ICR, CIA_IM_SET | CIA_IM_TOD);
    store(clock + 4, CIA_TOD_TEN, 0x00); // runs at 1:00:00.0
    store(clock + 4, CIA_CRB, CIA_CRB_ALARM);
    // Tenths of 5 keep the alarm different from the running clock while its other fields are
    // written. Only the last store completes the match, so the interrupt can be pinned to that
    // clock.
    store(clock + 4, CIA_TOD_TEN, 0x05);
    store(clock + 4, CIA_TOD_HR, 0x01);
    store(clock + 4, CIA_TOD_MIN, 0x00);
    store(clock + 4, CIA_TOD_SEC, 0x00);
    forget();
    store(clock + 4, CIA_TOD_TEN, 0x00);
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, clock}}));
}

// ---- peeks, read-modify-write, reset, rebase ----

TEST_F(cia_core, peeks_leave_icr_prb_and_tod_latch_alone)
{
    load_timer_a(clock + 100, 5);
    store(clock + 4, CIA_CRA, CIA_CR_START | CIA_CR_ONESHOT);
    advance(clock + 20);
    EXPECT_EQ(peek(clock, CIA_ICR), CIA_IM_TA);
    EXPECT_EQ(peek(clock, CIA_ICR), CIA_IM_TA) << "not cleared";
    pc_pulses.clear();
    peek(clock, CIA_PRB);
    EXPECT_TRUE(pc_pulses.empty());
    read(clock, CIA_PRB);
    // The PC pulse belongs to the real read; the peek just before it left the log empty.
    EXPECT_EQ(pc_pulses, std::vector<uint32_t>{clock});
    peek(clock, CIA_TOD_HR);
    EXPECT_EQ(chip.tod_latched, 0);
    EXPECT_EQ(read(clock, CIA_ICR), CIA_IM_TA);
}

TEST_F(cia_core, read_modify_write_stores_the_old_value_one_cycle_earlier)
{
    store(clock + 4, CIA_DDRB, 0xff);
    store(clock + 4, CIA_PRB, 0x10);
    pb_in = 0x0f; // a key pulls PB4 low: the read differs from the output
    // INC $DC01: the read, then the value read, then the incremented one.
    advance(clock + 4);
    uint8_t v = cia_read_register(&chip, CIA_PRB);
    // The pin levels give 0x0f & 0x10 = 0x00, whereas the output register holds 0x10. The two
    // differ on purpose, so the first value stored below shows which of them was used.
    EXPECT_EQ(v, 0x00);
    pc_pulses.clear();
    pb_stores.clear();
    advance(clock + 2);
    const uint32_t t = clock;
    rmw = 1;
    cia_write_register(&chip, CIA_PRB, static_cast<uint8_t>(v + 1));
    // The write consumes the flag, so the next store is a plain one, and the clock the chip
    // stepped back for the first store is restored.
    EXPECT_EQ(rmw, 0);
    EXPECT_EQ(clock, t);
    EXPECT_EQ(pc_pulses, (std::vector<uint32_t>{t - 2, t - 1}));
    EXPECT_EQ(pb_stores, (std::vector<std::pair<uint32_t, uint8_t>>{{t - 1, 0x00}, {t, 0x01}}))
        << "the value read went out first";
}

TEST_F(cia_core, reset_state)
{
    store(clock + 4, CIA_DDRA, 0x12);
    store(clock + 4, CIA_ICR, 0x9f);
    load_timer_a(clock + 20, 3);
    store(clock + 4, CIA_CRA, CIA_CR_START);
    forget();
    // SetUp's reset has been counted already.
    resets = 0;
    cia_chip_reset(&chip);
    // The reset reports the line as released even though no interrupt was up at this point.
    EXPECT_EQ(lines, (std::vector<line_event>{{0, clock}}));
    EXPECT_EQ(resets, 1);
    uint8_t expected[16] = {};
    expected[CIA_TOD_HR] = 0x01;
    EXPECT_EQ(std::memcmp(chip.regs, expected, 16), 0);
    EXPECT_EQ(chip.old_pa, 0xff);
    EXPECT_EQ(chip.old_pb, 0xff);
    EXPECT_EQ(chip.tod_stopped, 1);
    EXPECT_EQ(chip.ta.next_alarm_clk, CIA_TIMER_NO_ALARM);
    // The timer's alarm must be gone from the scheduler too; a leftover one would fire for a timer
    // that no longer runs.
    EXPECT_EQ(chip.ta_alarm->pending_index, -1);
    EXPECT_EQ(chip.tod_next_clk, clock + CIA_TOD_TICKS_DEFAULT);
    EXPECT_EQ(timer_a(clock + 10), 0xffff);
    EXPECT_EQ(read(clock + 10, CIA_ICR), 0);
}

TEST_F(cia_core, clock_rebase_keeps_the_next_underflow_at_the_same_distance)
{
    advance(0x2ffe00);
    const uint32_t t = clock + 100;
    load_timer_a(t, 999);
    store(t, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
    store(t + 4, CIA_CRA, CIA_CR_START);
    const uint32_t u = t + 4 + 1000; // past the guard's limit
    advance(0x300000);
    // Measured before the rebase, because u belongs to the old time scale. Here u is 0x300250, so
    // 0x250 cycles remain.
    const uint32_t distance = u - clock;
    const uint32_t amount = clk_overflow_check(guard);
    // Without a nonzero amount nothing was rebased and the checks below would prove nothing.
    ASSERT_NE(amount, 0u);
    forget();
    // The clock has moved down by the rebased amount, and so must every deadline the chip and
    // scheduler hold. The line then rises one cycle after the remaining distance, as it would have
    // without the rebase.
    advance(clock + distance + 1);
    EXPECT_EQ(lines, (std::vector<line_event>{{IRQ, clock}}));
    EXPECT_EQ(read(clock + 2, CIA_ICR), CIA_IR | CIA_IM_TA);
}

} // namespace
