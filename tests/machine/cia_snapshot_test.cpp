// A 6526 saved into a snapshot and restored: the chip goes on cycle for
// cycle as if nothing had happened (timers mid-count with their pipeline,
// cascade, the serial shifter halfway through a byte, time of day, the ICR
// read that swallows the next underflow's interrupt), its interrupt line
// comes back asserted with the processor's counts consistent, and modules of
// other versions or cut short are handled.

#include "machine/cia_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/interrupt_snapshot.h"
#include "core/snapshot.h"
#include "support/chip_bench.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

constexpr int IRQ = CIA_IRQ_KIND_IRQ;
constexpr int NMI = CIA_IRQ_KIND_NMI;
constexpr uint32_t T0 = 1000;

struct cia_snapshot : ::testing::Test, chip_bench {
    static cia_snapshot *current;

    cia_chip chip{};
    temp_dir dir;
    std::string file_name;
    // What the chip shows from outside, with the clock: the test compares
    // two runs by it.
    std::vector<uint32_t> trace;

    static void note(uint32_t a, uint32_t b) { current->trace.insert(current->trace.end(), {a, b}); }
    static void store_port(cia_chip *, uint32_t, uint8_t) {}
    static void store_sdr(cia_chip *, uint8_t v) { note(0x5d00 | v, current->clock); }
    static uint8_t read_port(cia_chip *) { return 0xff; }
    static void nothing(cia_chip *) {}
    static void pulse_pc(cia_chip *, uint32_t) {}
    static void set_int(cia_chip *c, int value, uint32_t clock)
    {
        note(0x1000 | static_cast<uint32_t>(value), clock);
        if (c->irq_kind == NMI)
            interrupt_set_nmi(current->interrupts, c->int_num, value, clock);
        else
            interrupt_set_irq(current->interrupts, c->int_num, value, clock);
    }
    static void restore_int(cia_chip *c, int value)
    {
        if (c->irq_kind == NMI)
            interrupt_reload_nmi(current->interrupts, c->int_num, value, current->clock);
        else
            interrupt_reload_irq(current->interrupts, c->int_num, value);
    }
    static void ta_alarm(int32_t lateness) { cia_timer_a_alarm(&current->chip, lateness); }
    static void tb_alarm(int32_t lateness) { cia_timer_b_alarm(&current->chip, lateness); }
    static void tod_alarm(int32_t lateness) { cia_tod_alarm(&current->chip, lateness); }

    // Callbacks, alarms and interrupt source; once per test.
    void init_chip()
    {
        cia_context_defaults(&chip);
        std::strcpy(chip.name, "CIA1");
        chip.clk_ptr = &clock;
        chip.rmw_flag = &rmw;
        chip.irq_kind = IRQ;
        chip.restore_pa = store_port;
        chip.restore_pb = store_port;
        chip.store_pa = store_port;
        chip.store_pb = store_port;
        chip.store_sdr = store_sdr;
        chip.read_pa = read_port;
        chip.read_pb = read_port;
        chip.read_icr = nothing;
        chip.read_sdr = nothing;
        chip.set_int = set_int;
        chip.restore_int = restore_int;
        chip.on_reset = nothing;
        chip.pulse_pc = pulse_pc;
        cia_init_desc desc{&chip, ta_alarm, tb_alarm, tod_alarm};
        cia_chip_init(&desc, alarms, interrupts, guard);
    }

    // A chip just reset at T0, of the given kind (its name follows: CIA2
    // drives NMI).
    void make_chip(int kind)
    {
        std::strcpy(chip.name, kind == NMI ? "CIA2" : "CIA1");
        chip.irq_kind = kind;
        clock = T0;
        cia_chip_reset(&chip);
        trace.clear();
    }

    void SetUp() override
    {
        current = this;
        cia_timer_build_table();
        chip_bench_open(this, false);
        file_name = dir.file("cia.qsf");
        init_chip();
        make_chip(IRQ);
    }

    void TearDown() override
    {
        chip_bench_close(this);
        current = nullptr;
    }

    void advance(uint32_t t) { chip_bench_advance(this, t); }
    void store(uint32_t t, uint8_t reg, uint8_t value)
    {
        advance(t);
        cia_write_register(&chip, reg, value);
    }
    uint8_t read(uint32_t t, uint8_t reg)
    {
        advance(t);
        uint8_t v = cia_read_register(&chip, reg);
        note(0x2000 | static_cast<uint32_t>(reg << 8) | v, t);
        return v;
    }

    // The processor's part of a machine snapshot (its interrupt record),
    // then the chip's module, as the machine writes them.
    void save(bool with_processor = true)
    {
        snapshot_file *f = snapshot_file_create(file_name.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        if (with_processor) {
            snapshot_module *m = snapshot_module_start(f, "MAINCPU", 1, 1);
            ASSERT_EQ(interrupt_snapshot_write_clocks(interrupts, m), 0);
            ASSERT_EQ(interrupt_snapshot_write_lines(interrupts, m), 0);
            ASSERT_EQ(snapshot_module_finish(m), 0);
        }
        ASSERT_EQ(cia_write_module(&chip, f), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }

    int load(uint32_t at)
    {
        clock = at;
        uint8_t major, minor;
        snapshot_file *f = snapshot_file_open(file_name.c_str(), &major, &minor, "C64");
        if (f == nullptr)
            return -1;
        snapshot_module *m = snapshot_module_find(f, "MAINCPU", nullptr, nullptr);
        if (m != nullptr) {
            interrupt_snapshot_read_clocks(interrupts, m);
            interrupt_snapshot_read_lines(interrupts, m);
            snapshot_module_finish(m);
        }
        int result = cia_read_module(&chip, f);
        snapshot_file_close(f);
        return result;
    }

    // The chip's module in the file (the last one), to be altered.
    std::string module_bytes() { return dir.read("cia.qsf"); }
    // 44 data bytes: 43 of the fields, then the line.
    static constexpr size_t MODULE_SIZE = 22 + 44;
    size_t module_start() { return module_bytes().size() - MODULE_SIZE; }
    void rewrite(const std::string &data) { dir.write("cia.qsf", data); }
};

cia_snapshot *cia_snapshot::current = nullptr;

// Timer A continuous with the serial shifter in output mode, timer B
// counting A's underflows, both interrupting, time of day ticking fast.
void busy_chip(cia_snapshot &t)
{
    t.chip.tod_ticks = 50;
    t.chip.tod_next_clk = t.clock + 50;
    alarm_set(t.chip.tod_alarm, t.chip.tod_next_clk);
    t.store(T0 + 4, CIA_TOD_HR, 0x01);
    t.store(T0 + 8, CIA_TOD_TEN, 0x00);
    t.store(T0 + 10, CIA_TAL, 37);
    t.store(T0 + 14, CIA_TAH, 0);
    t.store(T0 + 18, CIA_TBL, 3);
    t.store(T0 + 22, CIA_TBH, 0);
    t.store(T0 + 26, CIA_ICR, CIA_IM_SET | CIA_IM_TB | CIA_IM_SDR);
    t.store(T0 + 30, CIA_CRB, CIA_CR_START | CIA_CR_LOAD | CIA_CRB_INMODE_TA);
    t.store(T0 + 34, CIA_CRA, CIA_CR_START | CIA_CR_LOAD | CIA_CRA_SPMODE);
    t.store(T0 + 40, CIA_SDR, 0xa5);
}

// What follows the save: reads of every kind at odd cycles, a second byte
// for the shifter, then free running.
void run_after(cia_snapshot &t, uint32_t from)
{
    t.read(from + 3, CIA_TAL);
    t.read(from + 41, CIA_TBL);
    t.read(from + 97, CIA_ICR);
    t.store(from + 120, CIA_SDR, 0x3c);
    t.read(from + 230, CIA_TOD_TEN);
    t.read(from + 531, CIA_ICR);
    t.read(from + 1207, CIA_ICR);
    t.advance(from + 3000);
    t.read(from + 3000, CIA_TAL);
}

TEST_F(cia_snapshot, chip_saved_mid_count_goes_on_cycle_for_cycle)
{
    busy_chip(*this);
    // Timer A mid-count, the shifter three underflows into its byte.
    uint32_t save_at = T0 + 40 + 3 * 38 + 11;
    advance(save_at);
    save();
    uint8_t flags = cia_peek_register(&chip, CIA_ICR);
    trace.clear();
    run_after(*this, save_at);
    std::vector<uint32_t> expected = trace;
    ASSERT_NE(std::find(expected.begin(), expected.end(), 0x5d00u | 0xa5), expected.end())
        << "the first byte completes after the save";

    make_chip(IRQ);
    chip.tod_ticks = 50; // the owner's rate, which is no chip state
    ASSERT_EQ(load(save_at), 0);
    EXPECT_EQ(cia_peek_register(&chip, CIA_ICR), flags);
    trace.clear();
    run_after(*this, save_at);
    EXPECT_EQ(trace, expected);
}

TEST_F(cia_snapshot, pending_interrupt_is_restored_with_the_line_asserted)
{
    for (int kind : {IRQ, NMI}) {
        SCOPED_TRACE(kind == IRQ ? "IRQ" : "NMI");
        make_chip(kind);
        interrupt_state_clear(interrupts);
        store(T0 + 10, CIA_TAL, 20);
        store(T0 + 14, CIA_TAH, 0);
        store(T0 + 18, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
        store(T0 + 22, CIA_CRA, CIA_CR_START | CIA_CR_LOAD | CIA_CR_ONESHOT);
        // Inside the interrupt handler, before it reads the ICR.
        advance(T0 + 80);
        ASSERT_EQ(kind == IRQ ? interrupts->nirq : interrupts->nnmi, 1);
        save();

        make_chip(kind);
        interrupt_state_clear(interrupts);
        ASSERT_EQ(load(T0 + 80), 0);
        EXPECT_EQ(cia_peek_register(&chip, CIA_ICR), CIA_IR | CIA_IM_TA);
        EXPECT_EQ(chip.irq_asserted, 1);
        EXPECT_EQ(kind == IRQ ? interrupts->nirq : interrupts->nnmi, 1);

        // The handler acknowledges: the line goes and the counts follow.
        EXPECT_EQ(read(T0 + 90, CIA_ICR), CIA_IR | CIA_IM_TA);
        EXPECT_EQ(interrupts->nirq, 0);
        EXPECT_EQ(interrupts->nnmi, 0);
        if (kind == IRQ) {
            EXPECT_FALSE(interrupts->pending & IK_IRQ);
        }

        // The next interrupt is an edge again.
        interrupts->pending = 0;
        store(T0 + 100, CIA_CRA, CIA_CR_START | CIA_CR_LOAD | CIA_CR_ONESHOT);
        advance(T0 + 160);
        EXPECT_TRUE(interrupts->pending & (kind == IRQ ? IK_IRQ : IK_NMI));
    }
}

TEST_F(cia_snapshot, module_without_the_line_byte_restores_the_line_released)
{
    store(T0 + 10, CIA_TAL, 20);
    store(T0 + 14, CIA_TAH, 0);
    store(T0 + 18, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
    store(T0 + 22, CIA_CRA, CIA_CR_START | CIA_CR_LOAD | CIA_CR_ONESHOT);
    advance(T0 + 80);
    save(false);
    std::string data = module_bytes();
    size_t start = module_start();
    data.pop_back();
    data[start + 18] = static_cast<char>(MODULE_SIZE - 1);
    rewrite(data);

    make_chip(IRQ);
    ASSERT_EQ(load(T0 + 80), 0);
    EXPECT_EQ(chip.irq_asserted, 0);
    EXPECT_EQ(cia_peek_register(&chip, CIA_ICR), CIA_IR | CIA_IM_TA);
}

struct icr_age_case {
    const char *what;
    uint32_t age; // cycles between the ICR read and the save
    bool underflow_signalled;
};

// The 6526 loses the interrupt of an underflow in the cycle after an ICR
// read; a snapshot taken between the two keeps the read's age.
TEST_F(cia_snapshot, icr_read_age_survives_the_snapshot)
{
    auto start_timer = [this]() {
        make_chip(IRQ);
        store(T0 + 10, CIA_TAL, 0xff);
        store(T0 + 14, CIA_TAH, 0);
        store(T0 + 18, CIA_ICR, CIA_IM_SET | CIA_IM_TA);
        store(T0 + 22, CIA_CRA, CIA_CR_START | CIA_CR_LOAD | CIA_CR_ONESHOT);
        return chip.ta.next_alarm_clk;
    };
    const icr_age_case cases[] = {
        {"read in the cycle before the underflow, saved at once", 0, false},
        {"read two cycles before the underflow", 1, true},
    };
    for (const icr_age_case &c : cases) {
        // The underflow comes at u; the save is at u - 1.
        uint32_t u = start_timer();
        ASSERT_NE(u, CIA_TIMER_NO_ALARM);
        read(u - 1 - c.age, CIA_ICR);
        advance(u - 1);
        save(false);
        trace.clear();
        advance(u + 10);
        bool original = !trace.empty();
        EXPECT_EQ(original, c.underflow_signalled) << c.what;

        make_chip(IRQ);
        ASSERT_EQ(load(u - 1), 0) << c.what;
        EXPECT_EQ(chip.icr_read_clk, u - 1 - c.age) << c.what;
        trace.clear();
        advance(u + 10);
        EXPECT_EQ(!trace.empty(), original) << c.what;
        EXPECT_EQ(cia_peek_register(&chip, CIA_ICR) & CIA_IM_TA, CIA_IM_TA) << c.what;
    }

    make_chip(IRQ);
    read(T0 + 10, CIA_ICR);
    advance(T0 + 10 + 121);
    save(false);
    make_chip(IRQ);
    ASSERT_EQ(load(T0 + 10 + 121), 0);
    EXPECT_EQ(chip.icr_read_clk, 0u) << "a read 121 cycles old is not kept";
}

TEST_F(cia_snapshot, other_major_version_is_refused_and_chip_left_alone)
{
    store(T0 + 10, CIA_DDRA, 0x3f);
    save(false);
    std::string data = module_bytes();
    data[module_start() + 16] = 2;
    data[module_start() + 17] = 0;
    rewrite(data);
    store(T0 + 20, CIA_DDRA, 0x11);

    testing::internal::CaptureStderr();
    EXPECT_EQ(load(T0 + 30), -1);
    std::vector<std::string> log = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_EQ(log, std::vector<std::string>{"CIA1: Error - Snapshot module version (2.0) newer than 1.2."});
    EXPECT_EQ(chip.regs[CIA_DDRA], 0x11);

    snapshot_file *f = snapshot_file_create(file_name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    snapshot_file_close(f);
    EXPECT_EQ(load(T0 + 40), -1) << "module absent";
    EXPECT_EQ(chip.regs[CIA_DDRA], 0x11);
}

// A 1.0 module ends after the time-of-day clock: no state words, no serial
// byte. A running timer is rebuilt from its control register.
TEST_F(cia_snapshot, version_1_0_module_restores_timers_from_control_registers)
{
    store(T0 + 10, CIA_TAL, 0x00);
    store(T0 + 14, CIA_TAH, 0x10);
    store(T0 + 18, CIA_CRA, CIA_CR_START | CIA_CR_LOAD);
    advance(T0 + 100);
    save(false);
    std::string data = module_bytes();
    size_t start = module_start();
    // Fields 1-30 are 37 bytes.
    data.resize(start + 22 + 37);
    data[start + 17] = 0;
    data[start + 18] = static_cast<char>(22 + 37);
    rewrite(data);

    make_chip(IRQ);
    ASSERT_EQ(load(T0 + 100), 0);
    uint16_t at_load = chip.ta.count;
    EXPECT_EQ(read(T0 + 200, CIA_TAL), static_cast<uint8_t>(at_load - 100));
    EXPECT_EQ(chip.ta.count, at_load - 100);
}

TEST_F(cia_snapshot, truncated_module_fails_without_crashing)
{
    busy_chip(*this);
    advance(T0 + 300);
    save(false);
    std::string good = module_bytes();
    size_t start = module_start();
    for (size_t data_bytes = 0; data_bytes < 43; data_bytes++) {
        std::string data = good.substr(0, start + 22 + data_bytes);
        data[start + 18] = static_cast<char>(22 + data_bytes);
        rewrite(data);
        make_chip(IRQ);
        EXPECT_EQ(load(T0 + 300), -1) << data_bytes;
        advance(T0 + 2000); // the chip keeps working
    }
}

} // namespace
