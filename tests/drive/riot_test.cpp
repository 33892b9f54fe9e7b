// The 6532 core driven directly, as a drive processor drives it: a local
// clock, its own alarm scheduler and clock guard. Checks the address
// decode, the timer with each prescaler and past its zero, the flags and
// the interrupt output, the PA7 edge detector, the ports, read-modify-write
// stores, the clock rebase and the snapshot module.

#include "drive/riot.h"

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

constexpr uint32_t T0 = 1000;
// Timer addresses: write with bit 4, interrupt with bit 3, prescaler in bits 0-1.
constexpr uint16_t TIMER_W = RIOT_A_TIMER_SELECT | RIOT_A_TIMER_WRITE;
constexpr uint16_t TIMER_W_IRQ = TIMER_W | RIOT_A_TIMER_IRQ;
constexpr uint16_t TIMER_R = RIOT_A_TIMER_SELECT, TIMER_R_IRQ = TIMER_R | RIOT_A_TIMER_IRQ;
constexpr uint16_t FLAGS_R = RIOT_A_TIMER_SELECT | RIOT_A_READ_FLAGS;
// Same address as TIMER_R: the direction of the access decides. A read gives the timer, while a
// store without the write bit sets the edge control from the low address bits.
constexpr uint16_t EDGE_W = RIOT_A_TIMER_SELECT;

// One call of the interrupt callback: the level it set and the clock it was given, so tests can
// check the exact cycle of a change.
struct irq_change {
    int level;
    uint32_t clock;
    bool operator==(const irq_change &o) const { return level == o.level && clock == o.clock; }
};

// Lets a failed comparison print level and clock instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const irq_change &c)
{
    return os << "{" << c.level << " @" << c.clock << "}";
}

// Fixture that puts the chip on a bench supplying clock, read-modify-write flag, alarms and clock
// guard. The chip's callbacks append to the records below, and the tests compare those records
// with the expected sequence.
struct riot_core : ::testing::Test, chip_bench {
    // The callbacks are plain functions without access to the fixture, so they find it here. It is
    // valid from SetUp to TearDown.
    static riot_core *current;

    riot_chip chip{};

    std::vector<irq_change> irq;
    // Kept apart so that a test can tell port values handed out by a snapshot load from those of
    // ordinary stores.
    std::vector<std::string> writes, restores;
    int resets = 0;
    uint8_t pa_in = 0xff, pb_in = 0xff;

    static void set_irq(riot_chip *, int level, uint32_t c) { current->irq.push_back({level, c}); }
    static void restore_irq(riot_chip *, int level)
    {
        current->restores.push_back("irq " + std::to_string(level));
    }
    static void write_pa(riot_chip *, uint8_t v) { current->writes.push_back("pa " + std::to_string(v)); }
    static void write_pb(riot_chip *, uint8_t v) { current->writes.push_back("pb " + std::to_string(v)); }
    static void restore_pa(riot_chip *, uint8_t v) { current->restores.push_back("pa " + std::to_string(v)); }
    static void restore_pb(riot_chip *, uint8_t v) { current->restores.push_back("pb " + std::to_string(v)); }
    static uint8_t read_pa(riot_chip *) { return current->pa_in; }
    static uint8_t read_pb(riot_chip *) { return current->pb_in; }
    static void on_reset(riot_chip *) { current->resets++; }
    // The alarm's argument is not needed: the chip works from its own clock pointer.
    static void timer_alarm(int32_t) { riot_timer_alarm(&current->chip); }

    void SetUp() override
    {
        current = this;
        chip_bench_open(this, true);
        riot_context_defaults(&chip);
        // The name must be set before riot_chip_init, which builds the alarm's name from it.
        std::strcpy(chip.name, "RIOT2D0");
        chip.clk_ptr = &clock;
        chip.rmw_flag_ptr = &rmw;
        chip.restore_pa = restore_pa;
        chip.restore_pb = restore_pb;
        chip.write_pa = write_pa;
        chip.write_pb = write_pb;
        chip.read_pa = read_pa;
        chip.read_pb = read_pb;
        chip.reset = on_reset;
        chip.set_irq = set_irq;
        chip.restore_irq = restore_irq;
        // The last argument of riot_chip_init selects the table entry. Entry 0 is left empty so
        // that the chip can only come from entry 1.
        const riot_init_desc table[] = {{nullptr, nullptr}, {&chip, timer_alarm}};
        riot_chip_init(table, alarms, guard, 1);
        // Set before the reset, because the timer starts counting from the clock at which the chip
        // is reset.
        clock = T0;
        riot_chip_reset(&chip);
        // Drops the callbacks made by the reset itself, so that a test starts with empty records.
        forget();
    }

    void TearDown() override
    {
        chip_bench_close(this);
        current = nullptr;
    }

    // Clears the records and leaves the chip as it is: an asserted interrupt line stays asserted.
    void forget()
    {
        irq.clear();
        writes.clear();
        restores.clear();
        resets = 0;
    }

    void advance(uint32_t t) { chip_bench_advance(this, t); }
    // Moves the clock first, so t is the cycle of the access itself and alarms due earlier have
    // already run.
    void store(uint32_t t, uint16_t addr, uint8_t v)
    {
        advance(t);
        riot_store(&chip, addr, v);
    }
    uint8_t read(uint32_t t, uint16_t addr)
    {
        advance(t);
        return riot_read(&chip, addr);
    }
    // Last recorded level, or 0 without a record. After forget() it reads 0 until the next change,
    // even if the chip still holds its line; chip.irq_line has the real state then.
    int line() const { return irq.empty() ? 0 : irq.back().level; }
};

riot_core *riot_core::current = nullptr;

TEST_F(riot_core, init_names_the_log_and_the_alarm_after_the_chip_of_the_entry)
{
    EXPECT_STREQ(chip.timer_alarm->name, "RIOT2D0T1");
    EXPECT_NE(chip.log, LOG_SILENT);
}

TEST_F(riot_core, io_registers_decode_by_the_low_bits_and_hand_out_ports)
{
    // Address bits above 4 are ignored: $0281 is DDRA, $1f83 DDRB.
    store(T0 + 1, 0x0281, 0x0f);
    store(T0 + 2, 0x00, 0x35);
    store(T0 + 3, 0x1f83, 0xf0);
    store(T0 + 4, 0x0a, 0x5c); // bit 3 set, bit 2 clear: still ORB
    // Input bits are driven high, so a port gets register | ~direction. Port A: $00 | $f0 = 240,
    // then $35 | $f0 = 245. Port B: $00 | $0f = 15, then $5c | $0f = 95. A store to the direction
    // register alone already hands out a new value.
    EXPECT_EQ(writes, (std::vector<std::string>{"pa 240", "pa 245", "pb 15", "pb 95"}));
    EXPECT_EQ(chip.old_pa, 0xf5);
    EXPECT_EQ(chip.old_pb, 0x5f);
    pa_in = 0x81;
    pb_in = 0x42;
    struct read_case { uint16_t addr; uint8_t value; };
    // The last address, $29, also has bits 3 and 5 set and must still reach DDRA, since bits 0 and
    // 1 select among the four registers.
    const read_case cases[] = {{0x00, 0x81}, {0x01, 0x0f}, {0x02, 0x42}, {0x03, 0xf0}, {0x29, 0x0f}};
    for (const read_case &c : cases) {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(read(T0 + 10, c.addr), c.value) << "port inputs unmerged, DDRs as written";
    }
    EXPECT_TRUE(irq.empty());
}

TEST_F(riot_core, reset_keeps_the_io_registers_and_clears_flags_edge_and_line)
{
    store(T0 + 1, RIOT_DDRA, 0x33);
    store(T0 + 2, EDGE_W | RIOT_EDGE_IRQ, 0);
    // Gives the line a reason to be up before the reset: the falling edge is selected with its
    // interrupt enabled.
    riot_signal_pa7(&chip, 0);
    store(T0 + 3, TIMER_W_IRQ, 5);
    ASSERT_EQ(line(), 1);
    forget();
    riot_chip_reset(&chip);
    EXPECT_EQ(chip.regs[RIOT_DDRA], 0x33);
    EXPECT_EQ(chip.edge_control, 0);
    EXPECT_EQ(chip.irq_flags, 0);
    // The reset lowers the line itself, with the current clock, rather than leaving it to a later
    // access.
    EXPECT_EQ(irq, (std::vector<irq_change>{{0, T0 + 3}}));
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(read(T0 + 4, TIMER_R), 0xfe) << "one a cycle from $FF";
    advance(T0 + 100);
    EXPECT_EQ(read(T0 + 100, FLAGS_R), 0) << "the old alarm was unset";
}

// Writing 4 with prescaler 8 at c: 3 at c, 2 at c + 8, 0 from c + 24 to
// c + 31 (the flag at c + 24), then $FF less the cycles since c + 24.
TEST_F(riot_core, prescaled_timer_counts_down_holds_zero_then_counts_each_cycle)
{
    const uint32_t c = T0 + 10;
    store(c, TIMER_W_IRQ | 1, 4);
    struct count_case { uint32_t at; uint8_t value; int flag; };
    // Past the zero at c + 24 the prescaler no longer counts. At c + 32, 8 cycles on, the value is
    // $ff - 8 = $f7. After 255 cycles it is 0 again, after 256 it wraps to $ff, and after 300 it
    // is $ff - 44 = $d3.
    const count_case cases[] = {
        {c, 3, 0},       {c + 7, 3, 0},  {c + 8, 2, 0},   {c + 23, 1, 0},
        {c + 24, 0, 1},  {c + 31, 0, 1}, {c + 32, 0xf7, 1}, {c + 24 + 255, 0, 1},
        {c + 24 + 256, 0xff, 1}, {c + 24 + 300, uint8_t(0xff - 300), 1},
    };
    for (const count_case &k : cases) {
        SCOPED_TRACE(k.at - c);
        // Asked before the alarm of that cycle has run, so the value has to follow from the clock
        // alone.
        EXPECT_EQ(riot_timer_value(&chip, k.at), k.value);
        advance(k.at + 1); // past an alarm due at k.at
        // Nothing reads the timer inside this loop, so the flag stays set once it has been raised.
        EXPECT_EQ(chip.irq_flags & RIOT_FLAG_TIMER ? 1 : 0, k.flag);
    }
    ASSERT_FALSE(irq.empty());
    EXPECT_EQ(irq.front(), (irq_change{1, c + 24}));
    // A timer read takes the same values, and brings the timer past its zero
    // onto one count a cycle.
    EXPECT_EQ(read(c + 24 + 300, TIMER_R), uint8_t(0xff - 300));
    EXPECT_EQ(chip.timer_divider, 1u);
}

TEST_F(riot_core, each_prescaler_reaches_zero_after_count_times_its_cycles)
{
    struct prescale_case { uint16_t bits; uint32_t divider; };
    const prescale_case cases[] = {{0, 1}, {1, 8}, {2, 64}, {3, 1024}};
    uint32_t t = T0;
    for (const prescale_case &k : cases) {
        SCOPED_TRACE(k.divider);
        forget();
        t += 10;
        store(t, TIMER_W_IRQ | k.bits, 3);
        // The store itself already takes one off, so 3 becomes 2 at once and zero comes after two
        // periods: 2, 16, 128 and 2048 cycles. One cycle earlier the count must still be 1.
        advance(t + 2 * k.divider - 1);
        EXPECT_EQ(riot_timer_value(&chip, clock), 1);
        EXPECT_EQ(line(), 0);
        // One clock beyond the zero lets the alarm run, yet the recorded change must carry the
        // cycle of the zero itself.
        advance(t + 2 * k.divider + 1);
        EXPECT_EQ(irq, (std::vector<irq_change>{{1, t + 2 * k.divider}}));
        read(clock, TIMER_R); // acknowledge, interrupt off
        t = clock + 1;
    }
}

TEST_F(riot_core, writing_zero_or_one_raises_the_flag_at_once_or_at_the_next_alarm)
{
    store(T0 + 5, TIMER_W_IRQ | 3, 0);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, T0 + 5}})) << "zero: flag and line at once";
    // The 1024 prescaler plays no part, as the count is past its zero from the store on: four
    // cycles after T0 + 5 it is $ff - 4 = $fb. The same read acknowledges the flag, which drops
    // the line.
    EXPECT_EQ(read(T0 + 9, TIMER_R_IRQ), 0xfb) << "counting each cycle from $FF";
    EXPECT_EQ(line(), 0);
    forget();
    store(T0 + 20, TIMER_W, 0);
    EXPECT_EQ(chip.irq_flags, 0) << "zero with the interrupt off sets nothing";
    // 1 becomes 0 at the store, so the alarm is due in that same cycle. It runs once the clock
    // moves on, and is still stamped T0 + 30.
    store(T0 + 30, TIMER_W_IRQ | 2, 1);
    advance(T0 + 31);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, T0 + 30}}));
}

TEST_F(riot_core, timer_read_clears_only_the_timer_flag_and_bit_3_sets_the_enable)
{
    store(T0 + 1, EDGE_W, 0); // falling edge, no PA7 interrupt
    riot_signal_pa7(&chip, 0);
    // Counts 2, 1, 0 from T0 + 2, so the timer flag is raised at T0 + 4, next to the PA7 flag
    // already set.
    store(T0 + 2, TIMER_W_IRQ, 3);
    advance(T0 + 10);
    ASSERT_EQ(chip.irq_flags, RIOT_FLAG_TIMER | RIOT_FLAG_PA7);
    read(T0 + 10, TIMER_R);
    EXPECT_EQ(chip.irq_flags, RIOT_FLAG_PA7);
    // The PA7 flag is still set, but its interrupt is not enabled, so it cannot hold the line.
    EXPECT_EQ(line(), 0);
    // Bit 3 clear: the interrupt is off and its alarm gone.
    store(T0 + 20, TIMER_W_IRQ, 50);
    // Without this read the count would reach zero at T0 + 69. The read takes the alarm away, and
    // the flag stays clear well past that cycle.
    read(T0 + 21, TIMER_R);
    advance(T0 + 200);
    EXPECT_EQ(chip.irq_flags & RIOT_FLAG_TIMER, 0);
    // Bit 3 set on a read enables it again, for the zero still to come.
    forget();
    store(T0 + 300, TIMER_W, 50);
    // The store leaves 49 at T0 + 300, so ten cycles later it is 39 and zero falls at T0 + 349.
    // Enabling the interrupt midway must not shift that cycle.
    EXPECT_EQ(read(T0 + 310, TIMER_R_IRQ), 39);
    advance(T0 + 400);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, T0 + 349}}));
}

TEST_F(riot_core, flag_read_returns_both_flags_and_clears_only_pa7)
{
    store(T0 + 1, EDGE_W | RIOT_EDGE_IRQ | RIOT_EDGE_RISING, 0);
    store(T0 + 2, TIMER_W_IRQ, 2);
    riot_signal_pa7(&chip, 1);
    advance(T0 + 5);
    // The read returns the flags as they were before it clears the PA7 one, which is why the next
    // read no longer shows it.
    EXPECT_EQ(read(T0 + 5, FLAGS_R), RIOT_FLAG_TIMER | RIOT_FLAG_PA7);
    EXPECT_EQ(read(T0 + 6, FLAGS_R), RIOT_FLAG_TIMER);
    EXPECT_EQ(line(), 1) << "the timer flag still holds the line";
    read(T0 + 7, TIMER_R);
    EXPECT_EQ(line(), 0);
    EXPECT_EQ(read(T0 + 8, FLAGS_R), 0);
}

TEST_F(riot_core, pa7_flags_its_selected_edge_and_asserts_only_when_enabled)
{
    struct edge_case { uint8_t control; int level; int flag; int line; };
    // The levels alternate from row to row, so every signal is a real change of the pin. Whether
    // it sets the flag depends on the selected edge, and whether the line follows depends on the
    // enable bit.
    const edge_case cases[] = {
        {0, 0, 1, 0},                                   // falling, no interrupt
        {0, 1, 0, 0},
        {RIOT_EDGE_IRQ, 0, 1, 1},
        {RIOT_EDGE_IRQ | RIOT_EDGE_RISING, 1, 1, 1},
        {RIOT_EDGE_IRQ | RIOT_EDGE_RISING, 0, 0, 0},
        {RIOT_EDGE_RISING, 1, 1, 0},
    };
    for (const edge_case &k : cases) {
        SCOPED_TRACE(int(k.control) * 10 + k.level);
        // Clears flag, edge control and line, so that no row inherits the state of the one before.
        riot_chip_reset(&chip);
        store(clock + 1, EDGE_W | k.control, 0xff); // the data byte is not used
        EXPECT_EQ(chip.edge_control, k.control);
        riot_signal_pa7(&chip, k.level);
        EXPECT_EQ(chip.irq_flags & RIOT_FLAG_PA7 ? 1 : 0, k.flag);
        EXPECT_EQ(chip.irq_line, k.line);
    }
}

TEST_F(riot_core, pa7_back_to_the_inactive_level_withdraws_an_unread_request)
{
    store(T0 + 1, EDGE_W | RIOT_EDGE_IRQ, 0);
    // The clock is set by hand because no timer alarm is involved here; it just gives the two
    // changes different stamps.
    clock = T0 + 2;
    riot_signal_pa7(&chip, 0);
    clock = T0 + 3;
    riot_signal_pa7(&chip, 1);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, T0 + 2}, {0, T0 + 3}}));
    // Enabling the interrupt later asserts a flag already set.
    store(T0 + 4, EDGE_W, 0);
    // With the interrupt off this sets the flag silently. The next edge control store then finds
    // it pending and raises the line at its own cycle.
    riot_signal_pa7(&chip, 0);
    forget();
    store(T0 + 5, EDGE_W | RIOT_EDGE_IRQ, 0);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, T0 + 5}}));
}

TEST_F(riot_core, reading_a_prescaled_timer_repeatedly_never_delays_its_alarm)
{
    struct prescale_case { uint16_t bits; uint32_t divider; };
    for (const prescale_case &k : {prescale_case{1, 8}, prescale_case{2, 64}, prescale_case{3, 1024}}) {
        SCOPED_TRACE(k.divider);
        riot_chip_reset(&chip);
        forget();
        uint32_t start = clock + 1, divider = k.divider;
        store(start, TIMER_W_IRQ | k.bits, 10);
        // Ten becomes 9 at the store, so zero is 9 periods away: 72, 576 or 9216 cycles.
        uint32_t zero = start + 9 * divider;
        // Steps of 7, 35 and 515 cycles are no multiple of the prescaler, so the reads fall at
        // varying points within a count. A read that restarted the current count would push the
        // zero back.
        for (uint32_t t = start + 1; t < zero; t += divider / 2 + 3) {
            // Bit 3 has to be set here, as a timer read without it would switch the interrupt off.
            read(t, TIMER_R_IRQ);
            read(t + 1, FLAGS_R);
        }
        advance(zero + 1);
        EXPECT_EQ(irq, (std::vector<irq_change>{{1, zero}}));
    }
}

TEST_F(riot_core, a_read_at_the_zero_cycle_sees_the_flag_and_no_second_interrupt_follows)
{
    store(T0 + 1, TIMER_W_IRQ | 1, 3); // zero at T0 + 17, held until T0 + 24
    // The clock stands exactly on the zero, so the read must report the flag even if the alarm has
    // not been run yet.
    EXPECT_EQ(read(T0 + 17, FLAGS_R), RIOT_FLAG_TIMER);
    // Acknowledges while the count is still held at 0. The rest of the hold must not raise the
    // flag again, which the exact list of changes below confirms.
    EXPECT_EQ(read(T0 + 20, TIMER_R_IRQ), 0);
    advance(T0 + 30);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, T0 + 17}, {0, T0 + 20}}));
    // The next zero of the count after it comes 255 cycles after the first.
    advance(T0 + 17 + 256);
    EXPECT_EQ(irq.back(), (irq_change{1, T0 + 17 + 255}));
}

TEST_F(riot_core, two_reads_at_one_clock_are_taken_as_successive_cycles)
{
    store(T0 + 1, TIMER_W, 100);
    EXPECT_EQ(read(T0 + 5, TIMER_R), 95);
    // The clock has not moved since the last read, so this one counts as made a cycle later and
    // gets 94 instead of 95.
    EXPECT_EQ(read(T0 + 5, TIMER_R), 94);
    EXPECT_EQ(read(T0 + 6, TIMER_R), 94) << "a later clock is taken as it is";
}

TEST_F(riot_core, a_read_modify_write_store_writes_the_old_value_first)
{
    // With all bits as outputs, the bytes stored reach the port callback unchanged.
    store(T0 + 1, RIOT_DDRB, 0xff);
    pb_in = 0x0f;
    // The value read here, $0f, is what the read-modify-write store puts back before it writes the
    // new one.
    read(T0 + 2, RIOT_ORB);
    forget();
    rmw = 1;
    store(T0 + 3, RIOT_ORB, 0x1e);
    // The flag is used up by the store; left set, it would make the next plain store write twice.
    EXPECT_EQ(rmw, 0);
    EXPECT_EQ(writes, (std::vector<std::string>{"pb 15", "pb 30"}));
    // The double write must leave the clock where the store found it.
    EXPECT_EQ(clock, T0 + 3);
}

TEST_F(riot_core, the_clock_rebase_keeps_the_count_and_the_zero)
{
    // Far enough on that the clock can be lowered by $100000 without wrapping below zero.
    const uint32_t late = T0 + 0x200000;
    store(late, TIMER_W_IRQ | 3, 200);
    advance(late + 5000);
    uint8_t count = riot_timer_value(&chip, clock);
    uint32_t before = clock, lowered = 0x100000;
    clock -= lowered;
    // Rebases as the guard would: the clock goes down first, then every registered callback is
    // told the amount. A stored clock left out would be $100000 cycles too late.
    for (clk_overflow_callback_entry *e = guard->callbacks; e != nullptr; e = e->next)
        e->callback(lowered, e->data);
    EXPECT_EQ(riot_timer_value(&chip, clock), count);
    // 199 periods after the store is the zero, and this target lies 5000 cycles beyond it, so the
    // alarm has certainly come due.
    advance(before - lowered + 199 * 1024);
    EXPECT_EQ(irq, (std::vector<irq_change>{{1, late + 199 * 1024 - lowered}}));
    // A timer long past its zero, with the read clock below the amount.
    chip.read_clk = 10;
    store(clock, TIMER_W, 0);
    advance(clock + 1000);
    count = riot_timer_value(&chip, clock);
    clock -= lowered;
    // The interrupt is off and no alarm is pending, so calling the chip's own callback is enough.
    riot_clk_overflow_callback(lowered, &chip);
    EXPECT_EQ(riot_timer_value(&chip, clock), count);
    // 10 - $100000 would wrap to a huge clock, so the stored read clock stops at 0.
    EXPECT_EQ(chip.read_clk, 0u);
}

// ---- snapshot ----

struct riot_snapshot : riot_core {
    temp_dir dir;
    // Built from dir, which therefore has to be declared before it: members are initialized in the
    // order of their declaration.
    std::string file_name = dir.file("riot.qsf");

    int save()
    {
        return snapshot_files_save(file_name, [this](snapshot_file *f) { return riot_write_module(&chip, f); });
    }
    int load()
    {
        return snapshot_files_load(file_name, [this](snapshot_file *f) { return riot_read_module(&chip, f); });
    }
    // Writes a module with a name, version and contents of the test's choice, for files that the
    // chip itself would not save.
    void write_raw(const std::string &name, uint8_t major, uint8_t minor, const std::vector<uint8_t> &data)
    {
        snapshot_files_write_raw(file_name, {{name, major, minor, data}});
    }
    std::vector<uint8_t> module_data() { return snapshot_files_module_data(file_name, chip.name, 0, 0); }
    // Leaves different values in the four port registers, a pending PA7 interrupt and a running
    // timer, so that swapped or dropped fields show up in a snapshot.
    void busy_chip()
    {
        store(T0 + 1, RIOT_DDRA, 0x0f);
        store(T0 + 2, RIOT_ORA, 0x35);
        store(T0 + 3, RIOT_DDRB, 0xf0);
        store(T0 + 4, RIOT_ORB, 0x5c);
        store(T0 + 5, EDGE_W | RIOT_EDGE_IRQ, 0);
        riot_signal_pa7(&chip, 0);
        store(T0 + 10, TIMER_W_IRQ | 2, 0x20); // 64 cycles a count
    }
};

TEST_F(riot_snapshot, the_module_holds_its_10_fields_in_order)
{
    busy_chip();
    // Five whole counts and 7 cycles into the sixth. The 7 must be saved too, or the restored
    // timer would run late.
    advance(T0 + 10 + 64 * 5 + 7);
    ASSERT_EQ(save(), 0);
    // Ten fields in 12 bytes: the prescaler and the cycles spent in the current count are words,
    // low byte first. The line state shares a byte with the flags, in bit 0. The count was $1f
    // after the store and has dropped by 5.
    const std::vector<uint8_t> expected = {
        0x35, 0x0f, 0x5c, 0xf0, RIOT_EDGE_IRQ, RIOT_FLAG_PA7 | 0x01 /* line */, 0x1f - 5,
        64, 0, 7, 0, 1,
    };
    EXPECT_EQ(module_data(), expected);
}

TEST_F(riot_snapshot, a_restored_chip_runs_on_as_the_saved_one)
{
    busy_chip();
    // In the middle of a count, so that the trace also depends on the 30 cycles already spent.
    const uint32_t at = T0 + 10 + 64 * 7 + 30;
    advance(at);
    ASSERT_EQ(save(), 0);
    // Traces 40 counts in steps of 97 cycles. The timer has 24 counts left at the start, so the
    // trace covers the rest of the countdown, the zero and the counting after it.
    auto run = [this, at]() {
        std::vector<uint32_t> trace;
        for (uint32_t t = at; t < at + 64 * 40; t += 97) {
            trace.push_back(riot_timer_value(&chip, t));
            advance(t);
            trace.push_back(chip.irq_flags);
            trace.push_back(chip.irq_line);
        }
        trace.push_back(read(clock, FLAGS_R));
        return trace;
    };
    std::vector<uint32_t> expected = run();

    clock = at; // the same moment on a fresh start
    riot_chip_reset(&chip);
    // Gives the timer another count and prescaler, so that a matching trace has to come from the
    // loaded module.
    store(at, TIMER_W | 3, 0x77);
    forget();
    // The load takes the current clock as the moment of the save, so the clock must be at that
    // same cycle for the traces to agree.
    clock = at;
    ASSERT_EQ(load(), 0);
    // The ports come back through the restore callbacks, as outputs with their input bits high:
    // $35 | $f0 = 245 and $5c | $0f = 95.
    EXPECT_EQ(restores, (std::vector<std::string>{"pa 245", "pb 95", "irq 1"}));
    EXPECT_EQ(run(), expected);
}

TEST_F(riot_snapshot, a_missing_or_unreadable_module_is_refused_and_the_chip_kept)
{
    store(T0 + 1, RIOT_DDRA, 0x11);
    std::vector<uint8_t> full = {0, 0x22, 0, 0, 0, 0, 5, 8, 0, 0, 0, 1};
    std::vector<uint8_t> bad_prescaler = full, bad_spent = full;
    bad_prescaler[7] = 0;
    // The cycles spent must stay below the prescaler. With a prescaler of 8 they run from 0 to 7,
    // so 8 is the smallest bad value.
    bad_spent[9] = 8;
    struct refuse_case { const char *name; uint8_t major, minor; std::vector<uint8_t> data; std::string log; };
    const refuse_case cases[] = {
        {"RIOT2D1", 0, 0, full, "RIOT2D0: Could not find snapshot module RIOT2D0"},
        {"RIOT2D0", 1, 0, full, "RIOT2D0: Error - Snapshot module version (1.0) newer than 0.0."},
        {"RIOT2D0", 0, 0, std::vector<uint8_t>(full.begin(), full.end() - 1),
         "RIOT2D0: Error - Snapshot module RIOT2D0 is cut short."},
        {"RIOT2D0", 0, 0, bad_prescaler,
         "RIOT2D0: Error - Snapshot module RIOT2D0 has a bad timer (prescaler 0, 0 cycles spent)."},
        {"RIOT2D0", 0, 0, bad_spent,
         "RIOT2D0: Error - Snapshot module RIOT2D0 has a bad timer (prescaler 8, 8 cycles spent)."},
    };
    for (const refuse_case &c : cases) {
        SCOPED_TRACE(c.log);
        write_raw(c.name, c.major, c.minor, c.data);
        forget();
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(), -1);
        EXPECT_EQ(log_lines_as_shown(testing::internal::GetCapturedStderr()),
                  std::vector<std::string>{c.log});
        // The module data carries $22 for this register, so $11 shows that nothing was taken over
        // before the refusal.
        EXPECT_EQ(chip.regs[RIOT_DDRA], 0x11);
        EXPECT_TRUE(restores.empty());
    }
    write_raw("RIOT2D0", 0, 3, full);
    EXPECT_EQ(load(), 0) << "a newer minor version is read";
    EXPECT_EQ(chip.regs[RIOT_DDRA], 0x22);
}

} // namespace
