// The 6522 core driven directly, as a drive processor drives it: a local
// clock, its own alarm scheduler, interrupt state and clock guard. Checks
// the register file, both timers counted in cycles (one-shot, free run,
// timer 2 past $FFFF), the PB7 output, the ports and their callbacks, the
// control lines in their input and output modes, the interrupt flags and
// enables, read-modify-write stores, the clock rebase and the snapshot
// module with its old shared name.

#include "drive/via.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/snapshot.h"
#include "support/chip_bench.h"
#include "support/log_capture.h"
#include "support/snapshot_files.h"
#include "support/temp_dir.h"

namespace {

// The non-zero value fill() gives the chip as irq_kind. The chip passes it to set_int to assert
// the line and 0 to release it, so irq_line() compares equal to one or the other.
constexpr int IRQ = 2;
// SetUp sets the clock to this before the reset, so tests give their times as offsets from it.
constexpr uint32_t T0 = 1000;

// One call of a port callback. The equality and stream operators let gtest compare whole vectors
// of these and print them readably when they differ, so a test checks the values, order and clock
// of the writes at once.
struct port_write {
    uint8_t value, old_value;
    int reg;
    uint32_t clock;
    bool operator==(const port_write &o) const
    {
        return value == o.value && old_value == o.old_value && reg == o.reg && clock == o.clock;
    }
};

std::ostream &operator<<(std::ostream &os, const port_write &w)
{
    return os << "{" << int(w.value) << " was " << int(w.old_value) << " reg " << w.reg << " @"
              << w.clock << "}";
}

// The chip reaches its surroundings through plain function pointers, so the callbacks here are
// static and find the fixture through current. They record what the chip does, and the tests move
// the clock and then compare the records. The clock, alarms, interrupts, guard and rmw flag come
// from chip_bench.
struct via_core : ::testing::Test, chip_bench {
    // Set first in SetUp and cleared last in TearDown. The callbacks dereference it without a
    // check, so the chip may only be used between the two.
    static via_core *current;

    via_chip chip{};

    std::vector<int> line;  // every set_int value
    std::vector<uint32_t> asserted_at; // clocks at which set_int asserted after a release
    std::vector<int> ca2, cb2;
    std::vector<port_write> pa_writes, pb_writes;
    std::vector<std::string> restores;
    // Stays -1 until restore_int runs, so a restore with 0 can be told from no restore. Neither
    // this nor resets is cleared by forget().
    int restored_int = -1;
    int resets = 0;
    // What the read callbacks return as the state of the pins. Tests change these directly.
    uint8_t pa_in = 0xff, pb_in = 0xff;

    // line takes each value, repeats included, while asserted_at takes the clock only when the
    // line goes from released to asserted. The test on line.back() therefore has to come before
    // the push.
    static void set_int(via_chip *, int, int value)
    {
        via_core *t = current;
        if (value != 0 && (t->line.empty() || t->line.back() == 0))
            t->asserted_at.push_back(t->clock);
        t->line.push_back(value);
    }
    // Kept apart from set_int, so loading a snapshot changes neither line nor asserted_at.
    static void restore_int(via_chip *, int, int value) { current->restored_int = value; }
    static void set_ca2(via_chip *, int level) { current->ca2.push_back(level); }
    static void set_cb2(via_chip *, int level) { current->cb2.push_back(level); }
    static void write_pa(via_chip *, uint8_t v, uint8_t old, int reg)
    {
        current->pa_writes.push_back({v, old, reg, current->clock});
    }
    static void write_pb(via_chip *, uint8_t v, uint8_t old, int reg)
    {
        current->pb_writes.push_back({v, old, reg, current->clock});
    }
    // This and write_byte do nothing: the tests check these registers through the chip itself and
    // not through the callbacks.
    static void write_reg(via_chip *, uint8_t, int) {}
    static void write_byte(via_chip *, uint8_t) {}
    // The four restore callbacks share one list, so a test can check their order as well as their
    // values. The values are in decimal: 0xf5 shows as "pa 245".
    static void restore_pa(via_chip *, uint8_t v) { current->restores.push_back("pa " + std::to_string(v)); }
    static void restore_pb(via_chip *, uint8_t v) { current->restores.push_back("pb " + std::to_string(v)); }
    static void restore_pcr(via_chip *, uint8_t v) { current->restores.push_back("pcr " + std::to_string(v)); }
    static void restore_acr(via_chip *, uint8_t v) { current->restores.push_back("acr " + std::to_string(v)); }
    static uint8_t read_pa(via_chip *, int) { return current->pa_in; }
    static uint8_t read_pb(via_chip *) { return current->pb_in; }
    static void on_reset(via_chip *) { current->resets++; }
    // Both alarm functions ignore their argument and run the timers of the fixture's own chip,
    // whichever chip they were registered for.
    static void t1_alarm(int32_t) { via_t1_alarm(&current->chip); }
    static void t2_alarm(int32_t) { via_t2_alarm(&current->chip); }

    // Wires a chip to this fixture's clock, rmw flag and callbacks. It reads current, so that must
    // be set before. The defaults go in first, so that the values assigned after them stand. The
    // names must fit the chip's arrays.
    static void fill(via_chip *c, const char *name, const char *module_name)
    {
        via_context_defaults(c);
        std::strcpy(c->name, name);
        std::strcpy(c->module_name, module_name);
        // The chip holds a pointer to the bench's clock and no copy, so a test that assigns clock
        // directly moves the chip's time too.
        c->clk_ptr = &current->clock;
        c->rmw_flag_ptr = &current->rmw;
        c->irq_kind = IRQ;
        c->restore_pa = restore_pa;
        c->restore_pb = restore_pb;
        c->restore_pcr = restore_pcr;
        c->restore_acr = restore_acr;
        c->write_pa = write_pa;
        c->write_pb = write_pb;
        c->write_pcr = write_reg;
        c->write_acr = write_reg;
        c->write_sr = write_byte;
        c->write_t2_latch_low = write_byte;
        c->read_pa = read_pa;
        c->read_pb = read_pb;
        c->set_int = set_int;
        c->restore_int = restore_int;
        c->set_ca2 = set_ca2;
        c->set_cb2 = set_cb2;
        c->reset = on_reset;
    }

    // The order matters: fill() needs current, and via_chip_init needs the alarms, interrupts and
    // guard, so the bench is opened before it. The clock is set before the reset so that the chip
    // starts at T0. forget() then drops the calls made by the reset, and each test starts with
    // empty records but with resets already at 1.
    void SetUp() override
    {
        current = this;
        chip_bench_open(this, true);
        fill(&chip, "Drive0Via2", "VIA2D0");
        via_init_desc desc{&chip, t1_alarm, t2_alarm};
        via_chip_init(&desc, alarms, interrupts, guard);
        clock = T0;
        via_chip_reset(&chip);
        forget();
    }

    // current is cleared last, so it is still valid while the bench closes.
    void TearDown() override
    {
        chip_bench_close(this);
        current = nullptr;
    }

    // Empties the lists only; the chip is not touched. Afterwards irq_line() gives 0 until the
    // chip calls set_int again, and the next assertion counts as a new one in asserted_at even if
    // the line was never released.
    void forget()
    {
        line.clear();
        asserted_at.clear();
        ca2.clear();
        cb2.clear();
        pa_writes.clear();
        pb_writes.clear();
        restores.clear();
    }

    // Runs the alarms that fall due on the way. The clock stands at an alarm's own expiry while it
    // runs, which is why asserted_at shows c + 17 even when a test advances to c + 18.
    void advance(uint32_t t) { chip_bench_advance(this, t); }
    void store(uint32_t t, uint8_t reg, uint8_t v)
    {
        advance(t);
        via_store(&chip, reg, v);
    }
    uint8_t read(uint32_t t, uint8_t reg)
    {
        advance(t);
        return via_read(&chip, reg);
    }
    // Peeks both halves at one clock, so they belong to the same count. Real reads would not do:
    // reading the low byte takes the timer's flag, and a second read at one clock counts as a
    // cycle later.
    uint16_t t1_at(uint32_t t)
    {
        advance(t);
        return static_cast<uint16_t>(via_peek(&chip, VIA_T1CH) << 8 | via_peek(&chip, VIA_T1CL));
    }
    uint16_t t2_at(uint32_t t)
    {
        advance(t);
        return static_cast<uint16_t>(via_peek(&chip, VIA_T2CH) << 8 | via_peek(&chip, VIA_T2CL));
    }
    int irq_line() const { return line.empty() ? 0 : line.back(); }
};

via_core *via_core::current = nullptr;

TEST_F(via_core, init_names_the_alarms_and_the_interrupt_source_after_the_chip)
{
    EXPECT_STREQ(chip.t1_alarm->name, "Drive0Via2T1");
    EXPECT_STREQ(chip.t2_alarm->name, "Drive0Via2T2");
    EXPECT_GE(chip.int_num, 0);
    EXPECT_NE(chip.log, LOG_SILENT) << "a log named after the module";
}

// address is where the value is written and reg where it is read back. The cases build on each
// other: storing 0x7f in IER removes every enable and reads back 0x80, as bit 7 always reads set,
// and the next case then adds 0x85 to an empty register.
TEST_F(via_core, plain_registers_read_back_what_was_written_and_wrap_every_16)
{
    struct reg_case { uint16_t address; uint8_t written; uint8_t reg; uint8_t read_back; };
    const reg_case cases[] = {
        {VIA_DDRB, 0x5a, VIA_DDRB, 0x5a}, {VIA_DDRA, 0xa5, VIA_DDRA, 0xa5},
        {VIA_T1LL, 0x12, VIA_T1LL, 0x12}, {VIA_T1LH, 0x34, VIA_T1LH, 0x34},
        {VIA_T1CL, 0x56, VIA_T1LL, 0x56}, // the counter's low byte goes to the latch
        {VIA_SR, 0x77, VIA_SR, 0x77},     {VIA_ACR, 0x1c, VIA_ACR, 0x1c},
        {VIA_PCR, 0xee, VIA_PCR, 0xee},   {VIA_IER, 0x7f, VIA_IER, 0x80}, // bit 7 clear removes
        {VIA_IER, 0x85, VIA_IER, 0x85},   {0x1b, 0x3c, VIA_ACR, 0x3c},
        {0xfff2, 0x0f, VIA_DDRB, 0x0f},
    };
    uint32_t t = T0 + 10;
    for (const reg_case &c : cases) {
        SCOPED_TRACE(c.address);
        advance(t++);
        via_store(&chip, c.address, c.written);
        EXPECT_EQ(read(t++, c.reg), c.read_back);
        // An offset of 0x30 leaves the low four bits alone, so the peek must ignore the higher
        // address bits just as the store does for 0x1b (register 11) and 0xfff2 (register 2).
        EXPECT_EQ(via_peek(&chip, c.reg + 0x30), c.read_back);
    }
}

TEST_F(via_core, reset_clears_the_registers_but_keeps_the_shift_register)
{
    store(T0 + 1, VIA_SR, 0x42);
    for (uint8_t reg : {VIA_PRB, VIA_PRA, VIA_DDRB, VIA_DDRA, VIA_ACR, VIA_PCR})
        store(T0 + 2, reg, 0x5f);
    store(T0 + 3, VIA_IER, 0xff);
    via_set_control_line(&chip, VIA_SIG_CA1, 0);
    forget();
    advance(T0 + 50);
    via_chip_reset(&chip);

    // Registers 4 to 9, the timer counters and latches, go to 0xff, and register 10, the shift
    // register, keeps the 0x42 stored above. The others are 0.
    const uint8_t expected[16] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x42, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(chip.regs[i], expected[i]) << "register " << i;
    EXPECT_EQ(chip.ifr, 0);
    EXPECT_EQ(chip.ier, 0);
    EXPECT_EQ(line, std::vector<int>{0}) << "the line is released";
    EXPECT_EQ(ca2, std::vector<int>{1});
    EXPECT_EQ(cb2, std::vector<int>{1});
    // With both direction registers at 0 all pins are inputs and count as high. This is the old
    // value that the next port write will report.
    EXPECT_EQ(chip.old_pa, 0xff);
    EXPECT_EQ(chip.old_pb, 0xff);
    // One reset from SetUp and one from this test, as forget() does not zero the count.
    EXPECT_EQ(resets, 2);
    EXPECT_TRUE(pa_writes.empty()) << "no port write on reset";
}

// Latch 16 loaded at c: 16 at c, 0 at c + 16, $FFFF with the flag at
// c + 17, a period of latch + 2.
TEST_F(via_core, timer_1_one_shot_counts_latch_to_ffff_then_reloads_without_a_new_flag)
{
    const uint32_t c = T0 + 100;
    store(c, VIA_T1CL, 0x10);
    // Storing the high byte is what loads the counter and starts it, so c is the clock of this
    // store. The low byte before it only went to the latch.
    store(c, VIA_T1CH, 0x00);
    EXPECT_EQ(t1_at(c), 0x0010);
    EXPECT_EQ(t1_at(c + 1), 0x000f);
    EXPECT_EQ(t1_at(c + 16), 0x0000);
    EXPECT_EQ(chip.ifr & VIA_IM_T1, 0);
    EXPECT_EQ(t1_at(c + 17), 0xffff);
    EXPECT_EQ(chip.ifr & VIA_IM_T1, VIA_IM_T1);
    EXPECT_EQ(t1_at(c + 18), 0x0010) << "the counter reloads from the latch";

    EXPECT_EQ(read(c + 20, VIA_T1CH), 0x00);
    EXPECT_EQ(chip.ifr & VIA_IM_T1, VIA_IM_T1) << "reading the high byte leaves the flag";
    read(c + 21, VIA_T1CL);
    EXPECT_EQ(chip.ifr & VIA_IM_T1, 0) << "reading the low byte takes it";
    // Five further periods of 18 cycles after the flag at c + 17. The counter has gone through
    // $FFFF each time without setting the flag again.
    advance(c + 17 + 18 * 5);
    EXPECT_EQ(via_peek(&chip, VIA_IFR) & VIA_IM_T1, 0) << "one-shot: no second flag";
}

TEST_F(via_core, timer_1_free_run_interrupts_every_latch_plus_2_cycles)
{
    store(T0 + 5, VIA_IER, VIA_IM_SET | VIA_IM_T1);
    store(T0 + 6, VIA_ACR, VIA_ACR_T1_FREE_RUN);
    const uint32_t c = T0 + 100;
    store(c, VIA_T1CL, 0x10);
    store(c, VIA_T1CH, 0x00);
    for (int k = 0; k < 4; k++) {
        // One cycle past each expiry: c + 18, c + 36, c + 54 and c + 72.
        advance(c + 17 + 18 * k + 1);
        EXPECT_EQ(irq_line(), IRQ) << k;
        // Needed for the list below as well: asserted_at only grows when the line was released
        // before, so without this read just the first expiry would be recorded.
        read(clock, VIA_T1CL); // acknowledge
        EXPECT_EQ(irq_line(), 0);
    }
    EXPECT_EQ(asserted_at, (std::vector<uint32_t>{c + 17, c + 35, c + 53, c + 71}));
}

TEST_F(via_core, writing_the_latch_high_byte_clears_the_flag_and_leaves_the_count)
{
    const uint32_t c = T0 + 100;
    store(c, VIA_T1CL, 0x05);
    store(c, VIA_T1CH, 0x00);
    // Latch 5 gives the flag at c + 6 and the reload at c + 7, so at c + 10 the count has come
    // down to 2.
    advance(c + 10);
    ASSERT_EQ(via_peek(&chip, VIA_IFR) & VIA_IM_T1, VIA_IM_T1);
    uint16_t before = t1_at(c + 10);
    store(c + 10, VIA_T1LH, 0x01);
    EXPECT_EQ(chip.ifr & VIA_IM_T1, 0);
    EXPECT_EQ(t1_at(c + 10), before);
    store(c + 11, VIA_T1LL, 0x99);
    // The count goes from 2 to 1 as if nothing had been written; the new latch would only be used
    // at the next reload.
    EXPECT_EQ(t1_at(c + 11), static_cast<uint16_t>(before - 1)) << "a latch write loads nothing";
}

TEST_F(via_core, timer_2_flags_once_per_load_and_counts_on_past_ffff)
{
    store(T0 + 1, VIA_IER, VIA_IM_SET | VIA_IM_T2);
    const uint32_t c = T0 + 100;
    store(c, VIA_T2CL, 0x05);
    store(c, VIA_T2CH, 0x00);
    EXPECT_EQ(t2_at(c), 5);
    EXPECT_EQ(t2_at(c + 5), 0);
    EXPECT_EQ(irq_line(), 0);
    // Timer 2 does not reload from its latch: after 0 it goes on through $FFFF and $FFFE, so its
    // later wraps are 0x10000 cycles apart whatever was loaded.
    EXPECT_EQ(t2_at(c + 6), 0xffff);
    EXPECT_EQ(irq_line(), IRQ);
    EXPECT_EQ(t2_at(c + 7), 0xfffe);
    read(c + 8, VIA_T2CL);
    EXPECT_EQ(irq_line(), 0);
    EXPECT_EQ(t2_at(c + 6 + 0x10000), 0xffff) << "wrapped once";
    // Two full turns of 0x10000 after the flag plus 5 cycles, so 0xffff - 5 = 0xfffa.
    EXPECT_EQ(t2_at(c + 6 + 0x20005), 0xfffa);
    EXPECT_EQ(chip.ifr & VIA_IM_T2, 0) << "no flag at the later wraps";
    EXPECT_EQ(asserted_at, std::vector<uint32_t>{c + 6});

    // Storing the high byte alone is enough to start the timer again and arm its flag. The latch
    // still holds the low byte 5, so the expiry is again 6 cycles after the store.
    store(c + 0x30000, VIA_T2CH, 0x00); // reload with latch 5
    advance(c + 0x30000 + 7);
    EXPECT_EQ(asserted_at.size(), 2u);
    EXPECT_EQ(asserted_at.back(), c + 0x30000 + 6);
}

TEST_F(via_core, timer_2_ignores_the_pulse_counting_bit)
{
    // On a 6522 this bit makes timer 2 count pulses on PB6. This core goes on counting cycles:
    // 0x0120 less 0x100 cycles leaves 0x0020.
    store(T0 + 1, VIA_ACR, 0x20);
    store(T0 + 10, VIA_T2CL, 0x20);
    store(T0 + 10, VIA_T2CH, 0x01);
    EXPECT_EQ(t2_at(T0 + 10 + 0x100), 0x0020);
}

// PB7 goes low when timer 1 is loaded and toggles at each zero in free
// run; in one-shot it goes high at the end and stays there.
TEST_F(via_core, pb7_shows_the_timer_1_output_in_both_modes)
{
    // levels[i] is bit 7 of port B at c + i. In free run it changes at i = 4, 9 and 14, in
    // one-shot only at i = 4.
    struct pb7_case { const char *name; uint8_t acr; std::vector<int> levels; };
    // Latch 3 loaded at c: zeros at c + 4, c + 9, c + 14 (period 5).
    const pb7_case cases[] = {
        {"free run", VIA_ACR_T1_PB7 | VIA_ACR_T1_FREE_RUN,
         {0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1}},
        {"one-shot", VIA_ACR_T1_PB7, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    // All pins low and DDRB 0 from the reset, so a 1 in bit 7 can only come from the timer.
    pb_in = 0x00;
    uint32_t c = T0 + 100;
    for (const pb7_case &k : cases) {
        SCOPED_TRACE(k.name);
        store(c - 10, VIA_ACR, k.acr);
        store(c, VIA_T1CL, 0x03);
        store(c, VIA_T1CH, 0x00);
        std::vector<int> seen;
        for (uint32_t i = 0; i < k.levels.size(); i++)
            seen.push_back(read(c + i, VIA_PRB) >> 7);
        EXPECT_EQ(seen, k.levels);
        // Takes the timer off PB7 and ends free run before the next case sets its own mode and
        // loads the timer again, 1000 cycles later.
        store(c + 50, VIA_ACR, 0);
        c += 1000;
    }
}

TEST_F(via_core, two_reads_at_one_clock_are_taken_as_successive_cycles)
{
    pb_in = 0x00;
    store(T0 + 1, VIA_ACR, VIA_ACR_T1_PB7 | VIA_ACR_T1_FREE_RUN);
    const uint32_t c = T0 + 100;
    store(c, VIA_T1CL, 0x03);
    store(c, VIA_T1CH, 0x00);
    // The last cycle before the output toggles. The first read sees c + 3 and the second, with the
    // clock unmoved, is taken as c + 4, where PB7 goes high.
    advance(c + 3);
    EXPECT_EQ(via_read(&chip, VIA_PRB) >> 7, 0);
    EXPECT_EQ(via_read(&chip, VIA_PRB) >> 7, 1) << "the second read is the zero cycle";
}

TEST_F(via_core, a_peek_clears_no_flag_and_leaves_the_next_access_alone)
{
    store(T0 + 1, VIA_IER, 0xff);
    // With pulse outputs a real access to either port could move CA2 or CB2, so the empty lists at
    // the end show that a peek does not.
    store(T0 + 2, VIA_PCR, 0xaa); // CA2 and CB2 pulse outputs
    store(T0 + 3, VIA_ACR, VIA_ACR_T1_PB7);
    pa_in = 0x12;
    pb_in = 0x34;
    // Two reads at one clock leave read_offset at 1. A peek that counted as an access would change
    // it, or last_read, and so shift the next real read.
    read(T0 + 10, VIA_SR);
    read(T0 + 10, VIA_SR);
    // Set directly in the chip, so that every flag is up for a peek to clear. The last inputs get
    // values that differ from pa_in and pb_in, so a peek that stored what it read would show.
    chip.ifr = 0x7f;
    chip.last_pa_in = 0x0a;
    chip.last_pb_in = 0x0b;
    forget();
    for (uint16_t reg = 0; reg < 16; reg++) {
        SCOPED_TRACE(reg);
        via_peek(&chip, reg);
        EXPECT_EQ(chip.ifr, 0x7f);
        EXPECT_EQ(chip.read_clk, T0 + 10);
        EXPECT_EQ(chip.read_offset, 1u);
        EXPECT_EQ(chip.last_read, chip.regs[VIA_SR]);
        EXPECT_EQ(chip.last_pa_in, 0x0a) << "the inputs last read stay for the snapshot";
        EXPECT_EQ(chip.last_pb_in, 0x0b);
    }
    EXPECT_TRUE(ca2.empty());
    EXPECT_TRUE(cb2.empty());
    EXPECT_TRUE(pa_writes.empty());
}

TEST_F(via_core, ports_hand_out_outputs_with_inputs_high_and_merge_port_b_reads)
{
    store(T0 + 1, VIA_DDRA, 0x0f);
    store(T0 + 2, VIA_PRA, 0x35);
    store(T0 + 3, VIA_PRA_NHS, 0x3a);
    store(T0 + 4, VIA_DDRB, 0xf0);
    store(T0 + 5, VIA_PRB, 0x5c);
    // The value handed out is the output register with the input bits set: with DDRA 0x0f, 0x35
    // gives 0x35 | 0xf0 = 0xf5. A change of the direction register is reported too, each write
    // carries the value before it, and a store to register 15 is reported as VIA_PRA.
    EXPECT_EQ(pa_writes, (std::vector<port_write>{{0xf0, 0xff, VIA_DDRA, T0 + 1},
                                                  {0xf5, 0xf0, VIA_PRA, T0 + 2},
                                                  {0xfa, 0xf5, VIA_PRA, T0 + 3}}));
    EXPECT_EQ(pb_writes, (std::vector<port_write>{{0x0f, 0xff, VIA_DDRB, T0 + 4},
                                                  {0x5f, 0x0f, VIA_PRB, T0 + 5}}));
    EXPECT_EQ(chip.regs[VIA_PRA], 0x3a) << "register 15 is port A";

    pb_in = 0xa3;
    // (0xa3 & 0x0f) | (0x5c & 0xf0) = 0x53. The chip does this merge for port B only; for port A
    // the callback must return the finished value, as the 0x81 below shows with DDRA at 0x0f.
    EXPECT_EQ(read(T0 + 6, VIA_PRB), 0x53) << "pins where input, ORB where output";
    EXPECT_EQ(chip.last_pb_in, 0xa3);
    pa_in = 0x81;
    EXPECT_EQ(read(T0 + 7, VIA_PRA), 0x81) << "port A as the owner gives it";
    EXPECT_EQ(read(T0 + 8, VIA_PRA_NHS), 0x81);
    EXPECT_EQ(chip.last_pa_in, 0x81);
}

TEST_F(via_core, control_line_inputs_flag_their_active_edge_or_level)
{
    // In PCR bit 0 selects the rising edge for CA1 and bit 4 for CB1. Bits 1 to 3 set the mode of
    // CA2 and bits 5 to 7 that of CB2; as an output a line sets no flag.
    struct line_case { const char *name; uint8_t pcr; int line; int level; int flag; };
    const line_case cases[] = {
        {"CA1 falling, low", 0x00, VIA_SIG_CA1, 0, VIA_IM_CA1},
        {"CA1 falling, high", 0x00, VIA_SIG_CA1, 1, 0},
        {"CA1 rising, high", 0x01, VIA_SIG_CA1, 1, VIA_IM_CA1},
        {"CA1 rising, low", 0x01, VIA_SIG_CA1, 0, 0},
        {"CB1 falling", 0x00, VIA_SIG_CB1, 0, VIA_IM_CB1},
        {"CB1 rising", 0x10, VIA_SIG_CB1, 1, VIA_IM_CB1},
        {"CB1 rising, low", 0x10, VIA_SIG_CB1, 0, 0},
        {"CA2 negative input", 0x00, VIA_SIG_CA2, 0, VIA_IM_CA2},
        {"CA2 negative, high", 0x00, VIA_SIG_CA2, 1, 0},
        {"CA2 positive input", 0x04, VIA_SIG_CA2, 1, VIA_IM_CA2},
        {"CA2 independent", 0x02, VIA_SIG_CA2, 0, VIA_IM_CA2},
        {"CA2 an output", 0x08, VIA_SIG_CA2, 0, 0},
        {"CA2 manual high", 0x0e, VIA_SIG_CA2, 1, 0},
        {"CB2 negative input", 0x00, VIA_SIG_CB2, 0, VIA_IM_CB2},
        {"CB2 positive input", 0x40, VIA_SIG_CB2, 1, VIA_IM_CB2},
        {"CB2 positive, low", 0x40, VIA_SIG_CB2, 0, 0},
        {"CB2 an output", 0x80, VIA_SIG_CB2, 0, 0},
        {"no such line", 0x00, 4, 0, 0},
    };
    store(T0 + 1, VIA_IER, 0xff);
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.name);
        store(T0 + 2, VIA_PCR, c.pcr);
        // Drops the flag of the case before, so each case starts with the line released.
        store(T0 + 2, VIA_IFR, 0x7f);
        // The call itself counts as the change and the chip does not compare it with the level
        // before: the third case gives CA1 level 1 right after the second did and still expects
        // the flag.
        via_set_control_line(&chip, c.line, c.level);
        EXPECT_EQ(chip.ifr, c.flag);
        EXPECT_EQ(irq_line(), c.flag ? IRQ : 0);
        // Bit 7 is added when IFR is read and is not kept in chip.ifr, which is why the direct
        // check above has no 0x80.
        EXPECT_EQ(via_peek(&chip, VIA_IFR), c.flag ? (0x80 | c.flag) : 0);
    }
}

TEST_F(via_core, port_accesses_clear_their_line_flags_unless_the_input_is_independent)
{
    // left is what remains of 0x1b. An independent input keeps its own flag only: with PCR 0x02 an
    // access to port A still clears CA1. Register 15 and the direction registers clear nothing.
    struct clear_case { const char *name; uint8_t pcr; bool write; uint8_t reg; int left; };
    const clear_case cases[] = {
        {"ORA read", 0x00, false, VIA_PRA, VIA_IM_CB1 | VIA_IM_CB2},
        {"ORA write", 0x00, true, VIA_PRA, VIA_IM_CB1 | VIA_IM_CB2},
        {"ORA read, independent CA2", 0x02, false, VIA_PRA, VIA_IM_CA2 | VIA_IM_CB1 | VIA_IM_CB2},
        {"ORA without handshake", 0x00, false, VIA_PRA_NHS, 0x1b},
        {"ORA without handshake, write", 0x00, true, VIA_PRA_NHS, 0x1b},
        {"ORB read", 0x00, false, VIA_PRB, VIA_IM_CA1 | VIA_IM_CA2},
        {"ORB write", 0x00, true, VIA_PRB, VIA_IM_CA1 | VIA_IM_CA2},
        {"ORB write, independent CB2", 0x20, true, VIA_PRB, VIA_IM_CA1 | VIA_IM_CA2 | VIA_IM_CB2},
        {"DDRA read", 0x00, false, VIA_DDRA, 0x1b},
    };
    store(T0 + 1, VIA_IER, VIA_IM_SET | 0x1b);
    for (const clear_case &c : cases) {
        SCOPED_TRACE(c.name);
        store(T0 + 2, VIA_PCR, c.pcr);
        // Set after the PCR store and straight into the chip, so that all four flags are up
        // whatever mode the lines are in.
        chip.ifr = 0x1b; // CA2, CA1, CB2, CB1
        if (c.write)
            store(T0 + 3, c.reg, 0x00);
        else
            read(T0 + 3, c.reg);
        EXPECT_EQ(chip.ifr, c.left);
    }
}

TEST_F(via_core, ca2_and_cb2_outputs_follow_their_mode)
{
    // The first entry of each list comes from the PCR store itself, which sends the level of both
    // lines: 0 for manual low, otherwise 1. What follows comes from act. A pulse is 0 and then 1
    // within one access, and port A does this on reads and writes, port B on writes only.
    struct out_case { const char *name; uint8_t pcr; void (*act)(via_core *); std::vector<int> ca2, cb2; };
    const out_case cases[] = {
        {"CA2 handshake: a read drops it, CA1 raises it", 0x08,
         [](via_core *t) { t->read(T0 + 3, VIA_PRA); via_set_control_line(&t->chip, VIA_SIG_CA1, 0); },
         {1, 0, 1}, {1}},
        {"CA2 handshake: a write drops it too", 0x08,
         [](via_core *t) { t->store(T0 + 3, VIA_PRA, 1); },
         {1, 0}, {1}},
        {"CA2 pulse on a write", 0x0a, [](via_core *t) { t->store(T0 + 3, VIA_PRA, 1); }, {1, 0, 1}, {1}},
        {"CA2 pulse on a read", 0x0a, [](via_core *t) { t->read(T0 + 3, VIA_PRA); }, {1, 0, 1}, {1}},
        {"CA2 untouched through register 15", 0x0a,
         [](via_core *t) { t->store(T0 + 3, VIA_PRA_NHS, 1); t->read(T0 + 4, VIA_PRA_NHS); }, {1}, {1}},
        {"CA2 manual low", 0x0c, [](via_core *) {}, {0}, {1}},
        {"CA2 manual high", 0x0e, [](via_core *) {}, {1}, {1}},
        {"CB2 handshake: a write drops it, CB1 raises it", 0x80,
         [](via_core *t) { t->store(T0 + 3, VIA_PRB, 1); via_set_control_line(&t->chip, VIA_SIG_CB1, 0); },
         {1}, {1, 0, 1}},
        {"CB2 handshake: a read leaves it", 0x80, [](via_core *t) { t->read(T0 + 3, VIA_PRB); }, {1}, {1}},
        {"CB2 pulse on a write", 0xa0, [](via_core *t) { t->store(T0 + 3, VIA_PRB, 1); }, {1}, {1, 0, 1}},
        {"CB2 manual low", 0xc0, [](via_core *) {}, {1}, {0}},
        {"CB2 manual high", 0xe0, [](via_core *) {}, {1}, {1}},
    };
    for (const out_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Back to input mode, so that no case starts with a handshake left low by the one before.
        // forget() then drops the calls this store makes.
        store(T0 + 1, VIA_PCR, 0x00);
        forget();
        store(T0 + 2, VIA_PCR, c.pcr);
        c.act(this);
        EXPECT_EQ(ca2, c.ca2);
        EXPECT_EQ(cb2, c.cb2);
        EXPECT_EQ(chip.ca2_out, c.ca2.back());
        EXPECT_EQ(chip.cb2_out, c.cb2.back());
    }
}

TEST_F(via_core, the_line_is_asserted_only_while_an_enabled_flag_is_set)
{
    // Writing the field does not move the line. The store to IER after it makes the chip work out
    // the line again from the flags and enables.
    chip.ifr = VIA_IM_CA1 | VIA_IM_T2;
    store(T0 + 1, VIA_IER, VIA_IM_SET | VIA_IM_CB1);
    EXPECT_EQ(irq_line(), 0);
    EXPECT_EQ(read(T0 + 2, VIA_IFR), VIA_IM_CA1 | VIA_IM_T2) << "no bit 7 without an enabled flag";
    store(T0 + 3, VIA_IER, VIA_IM_SET | VIA_IM_T2);
    EXPECT_EQ(irq_line(), IRQ);
    EXPECT_EQ(read(T0 + 4, VIA_IFR), 0x80 | VIA_IM_CA1 | VIA_IM_T2);
    EXPECT_EQ(read(T0 + 5, VIA_IER), 0x80 | VIA_IM_CB1 | VIA_IM_T2);
    store(T0 + 6, VIA_IER, VIA_IM_T2); // bit 7 clear: removes
    EXPECT_EQ(irq_line(), 0);
    EXPECT_EQ(read(T0 + 7, VIA_IER), 0x80 | VIA_IM_CB1);
    store(T0 + 8, VIA_IER, VIA_IM_SET | VIA_IM_CA1 | VIA_IM_T2);
    EXPECT_EQ(irq_line(), IRQ);
    // Storing a 1 in IFR clears that flag. CA1 goes, but T2 is still both flagged and enabled, so
    // the line stays asserted.
    store(T0 + 9, VIA_IFR, VIA_IM_CA1);
    EXPECT_EQ(irq_line(), IRQ) << "T2 still flagged";
    store(T0 + 10, VIA_IFR, 0xff);
    EXPECT_EQ(irq_line(), 0);
    EXPECT_EQ(chip.ifr, 0);
}

TEST_F(via_core, a_read_modify_write_store_reaches_the_port_twice)
{
    store(T0 + 1, VIA_DDRA, 0xff);
    store(T0 + 2, VIA_PRA, 0x40);
    // The value read here, 0xff from pa_in, is what the first of the two stores below writes back.
    read(T0 + 10, VIA_PRA); // the instruction's read: pa_in
    pa_writes.clear();
    // The processor sets this flag for such an instruction. The chip clears it and makes two
    // writes: the value read, one cycle earlier at T0 + 11, and then the new value at T0 + 12. The
    // clock must end where it was.
    rmw = 1;
    store(T0 + 12, VIA_PRA, 0x41);
    EXPECT_EQ(rmw, 0);
    EXPECT_EQ(pa_writes, (std::vector<port_write>{{0xff, 0x40, VIA_PRA, T0 + 11},
                                                  {0x41, 0xff, VIA_PRA, T0 + 12}}));
    EXPECT_EQ(clock, T0 + 12);
}

TEST_F(via_core, the_clock_rebase_keeps_counts_and_expiries)
{
    store(T0 + 1, VIA_IER, VIA_IM_SET | VIA_IM_T1 | VIA_IM_T2);
    // Timer 1 loaded long ago and left to run out (one-shot): its count
    // keeps cycling through the latch period.
    store(T0 + 2, VIA_T1CL, 0x34);
    store(T0 + 2, VIA_T1CH, 0x12);
    const uint32_t late = T0 + 0x200000;
    store(late, VIA_T2CL, 0x00);
    store(late, VIA_T2CH, 0x40);
    advance(late + 0x100);
    // Takes timer 1's flag. In one-shot mode it sets no other, so only timer 2 can assert the line
    // after this.
    read(clock, VIA_T1CL);
    uint16_t t1 = t1_at(clock), t2 = t2_at(clock);
    line.clear();
    asserted_at.clear();

    uint32_t before = clock;
    // More than timer 1's load time of T0 + 2 = 1002, so that load lies before zero on the new
    // clock, yet the count must still come out the same. It must stay below the current clock.
    uint32_t lowered = 0x100000;
    clock -= lowered;
    // Plays the part of the clock guard: the clock is lowered first and then every registered
    // callback is told by how much, so that stored times move with it.
    for (clk_overflow_callback_entry *e = guard->callbacks; e != nullptr; e = e->next)
        e->callback(lowered, e->data);
    EXPECT_EQ(t1_at(clock), t1);
    EXPECT_EQ(t2_at(clock), t2);
    // The clock was at late + 0x100, so this ends 0xff cycles after timer 2's expiry. With 0x4000
    // loaded at late, that is at late + 0x4001, less the amount taken off.
    advance(before - lowered + 0x4000);
    EXPECT_EQ(asserted_at, std::vector<uint32_t>{late + 0x4001 - lowered}) << "timer 2 expiry";
}

// ---- snapshot ----

struct via_snapshot : via_core {
    // Must stay above file_name, whose initializer uses it; members are initialized in the order
    // they are declared.
    temp_dir dir;
    std::string file_name = dir.file("via.qsf");

    // Returns 0 on success, as load() does; load() gives -1 when the module is absent or refused.
    int save(via_chip *c)
    {
        return snapshot_files_save(file_name, [c](snapshot_file *f) { return via_write_module(c, f); });
    }
    int load(via_chip *c)
    {
        return snapshot_files_load(file_name, [c](snapshot_file *f) { return via_read_module(c, f); });
    }
    // A file of hand-made modules: name, version and data each.
    void write_raw(const std::vector<snapshot_raw_module> &modules) { snapshot_files_write_raw(file_name, modules); }
    std::vector<uint8_t> module_data() { return snapshot_files_module_data(file_name, chip.module_name, 1, 0); }
    // A running chip with something in every field.
    void busy_chip()
    {
        store(T0 + 1, VIA_DDRA, 0x0f);
        store(T0 + 2, VIA_PRA, 0x35);
        store(T0 + 3, VIA_DDRB, 0xf0);
        store(T0 + 4, VIA_PRB, 0x5c);
        store(T0 + 5, VIA_SR, 0x99);
        store(T0 + 6, VIA_ACR, VIA_ACR_T1_FREE_RUN | VIA_ACR_T1_PB7);
        store(T0 + 7, VIA_PCR, 0xcc); // CA2 and CB2 manual low
        store(T0 + 8, VIA_IER, VIA_IM_SET | VIA_IM_T1 | VIA_IM_T2 | VIA_IM_CA1);
        store(T0 + 10, VIA_T1CL, 0x20);
        store(T0 + 10, VIA_T1CH, 0x01);
        store(T0 + 11, VIA_T2CL, 0x00);
        store(T0 + 11, VIA_T2CH, 0x02);
        pa_in = 0x81;
        pb_in = 0x42;
        read(T0 + 12, VIA_PRA_NHS);
        read(T0 + 13, VIA_PRB);
        via_set_control_line(&chip, VIA_SIG_CA1, 0);
    }
};

TEST_F(via_snapshot, the_module_holds_its_19_fields_in_order)
{
    busy_chip();
    advance(T0 + 100);
    ASSERT_EQ(save(&chip), 0);
    // Neither timer has expired at T0 + 100, so the counts are plain differences: 0x0120 - 90 =
    // 0x00c6 and 0x0200 - 89 = 0x01a7.
    uint16_t t1 = static_cast<uint16_t>(0x0120 - (T0 + 100 - (T0 + 10)));
    uint16_t t2 = static_cast<uint16_t>(0x0200 - (T0 + 100 - (T0 + 11)));
    // Words go low byte first. Three of the 19 fields are words, the timer 1 latch and the two
    // counts, which makes 22 bytes.
    const std::vector<uint8_t> expected = {
        0x35, 0x0f, 0x5c, 0xf0, 0x20, 0x01, uint8_t(t1), uint8_t(t1 >> 8), 0x00, uint8_t(t2),
        uint8_t(t2 >> 8), 0xc0, 0x99, 0xc0, 0xcc, VIA_IM_CA1, VIA_IM_T1 | VIA_IM_T2 | VIA_IM_CA1,
        0x00 /* PB7 low during the first period */, 0x00, 0x00 /* CA2, CB2 low */, 0x81, 0x42,
    };
    EXPECT_EQ(module_data(), expected);
}

TEST_F(via_snapshot, a_restored_chip_runs_on_as_the_saved_one)
{
    busy_chip();
    advance(T0 + 200);
    ASSERT_EQ(save(&chip), 0);
    // What the saved chip does from here on.
    auto run = [this]() {
        std::vector<uint32_t> trace;
        // Long enough to cover several expiries of timer 1, the first at T0 + 299 and then every
        // 290 cycles, and the one of timer 2 at T0 + 524. The samples therefore also check that a
        // load sets both alarms again.
        for (uint32_t t = T0 + 200; t < T0 + 1400; t += 37) {
            trace.push_back(t1_at(t));
            trace.push_back(t2_at(t));
            trace.push_back(read(t, VIA_PRB));
            trace.push_back(read(t, VIA_IFR));
        }
        return trace;
    };
    std::vector<uint32_t> expected = run();

    clock = T0 + 200; // the same moment on a fresh start
    via_chip_reset(&chip);
    // Gives timer 1 a count unlike the saved one, so that a load which left the timer alone could
    // not pass.
    store(T0 + 200, VIA_T1CH, 0x77);
    forget();
    clock = T0 + 200;
    ASSERT_EQ(load(&chip), 0);
    // The ports come with their input bits high, 0x35 | 0xf0 = 245 and 0x5c | 0x0f = 95, and
    // before PCR (0xcc) and ACR (0xc0).
    EXPECT_EQ(restores, (std::vector<std::string>{"pa 245", "pb 95", "pcr 204", "acr 192"}));
    EXPECT_EQ(restored_int, VIA_IM_CA1) << "asserted: CA1 flagged and enabled";
    EXPECT_EQ(chip.ca2_out, 0);
    EXPECT_EQ(chip.cb2_out, 0);
    EXPECT_EQ(chip.last_pa_in, 0x81);
    EXPECT_EQ(chip.last_pb_in, 0x42);
    EXPECT_EQ(run(), expected);
}

TEST_F(via_snapshot, a_module_of_another_major_version_or_cut_short_is_refused)
{
    store(T0 + 1, VIA_DDRA, 0x11);
    // The full length of a module. The last case has one byte less.
    const std::vector<uint8_t> full(22, 0x00);
    struct refuse_case { const char *name; uint8_t major, minor; std::vector<uint8_t> data; std::vector<std::string> log; };
    const refuse_case cases[] = {
        {"version 2.0", 2, 0, full, {"VIA2D0: Error - Snapshot module version (2.0) newer than 1.0."}},
        {"version 0.9", 0, 9, full, {"VIA2D0: Error - Snapshot module version (0.9) newer than 1.0."}},
        {"cut short", 1, 0, std::vector<uint8_t>(21, 0), {"VIA2D0: Error - Snapshot module VIA2D0 is cut short."}},
    };
    for (const refuse_case &c : cases) {
        SCOPED_TRACE(c.name);
        write_raw({{"VIA2D0", c.major, c.minor, c.data}});
        forget();
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(&chip), -1);
        EXPECT_EQ(log_lines_as_shown(testing::internal::GetCapturedStderr()), c.log);
        // The data is all zeros, so DDRA would read 0 had the load stored anything. A refused
        // module must leave the chip as it was, even when the data runs out only at the last byte.
        EXPECT_EQ(chip.regs[VIA_DDRA], 0x11);
        EXPECT_TRUE(restores.empty());
    }
    write_raw({{"VIA2D1", 1, 0, full}});
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(&chip), -1) << "absent";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no message: the owner decides";
}

// Older writers gave the VIA1 of both serial drives one module name; each
// unit now has its own and reads its share of the old one.
TEST_F(via_snapshot, each_unit_reads_its_own_module_or_its_share_of_the_old_shared_name)
{
    // Byte 1 of the module is DDRA, so its value tells which of the modules was loaded.
    auto module = [](uint8_t ddra) {
        std::vector<uint8_t> data(22, 0);
        data[1] = ddra;
        return data;
    };
    via_chip unit9{};
    fill(&unit9, "Drive1541Via1", "VIA1D1");
    std::strcpy(unit9.old_module_name, "VIA1D1541");
    // Counts from 0 among the modules with the old name, so this unit takes the second. Both old
    // fields are set after fill(), which begins by putting the defaults in.
    unit9.old_module_index = 1;
    via_init_desc desc{&unit9, t1_alarm, t2_alarm};
    via_chip_init(&desc, alarms, interrupts, guard);
    via_chip_reset(&unit9);

    write_raw({{"VIA1D1541", 1, 0, module(0x08)}, {"VIA1D1541", 1, 0, module(0x09)}});
    EXPECT_EQ(load(&unit9), 0);
    EXPECT_EQ(unit9.regs[VIA_DDRA], 0x09) << "the second module of the old name";

    write_raw({{"VIA1D1541", 1, 0, module(0x08)}, {"VIA1D1541", 1, 0, module(0x09)},
               {"VIA1D1", 1, 0, module(0x19)}});
    EXPECT_EQ(load(&unit9), 0);
    EXPECT_EQ(unit9.regs[VIA_DDRA], 0x19) << "its own name first";

    // The unit does not fall back on the first module, which holds the other unit's state.
    write_raw({{"VIA1D1541", 1, 0, module(0x08)}});
    EXPECT_EQ(load(&unit9), -1) << "no second module of the old name";

    ASSERT_EQ(save(&unit9), 0);
    uint8_t major = 0, minor = 0;
    snapshot_file *f = snapshot_file_open(file_name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    snapshot_module *m = snapshot_module_find(f, "VIA1D1", &major, &minor);
    EXPECT_NE(m, nullptr) << "written under its own name";
    snapshot_module_finish(m);
    EXPECT_EQ(snapshot_module_find(f, "VIA1D1541", nullptr, nullptr), nullptr);
    snapshot_file_close(f);
    // via_chip_init made these alarms for a chip that is local to this test, so they are removed
    // before it goes out of scope.
    alarm_delete(unit9.t1_alarm);
    alarm_delete(unit9.t2_alarm);
}

} // namespace
