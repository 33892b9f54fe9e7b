// A drive processor running a ROM of the test's own on a 1541 map: the
// catch-up with the machine clock, the idle trap, byte-ready on the SO
// input, the interrupt delay of a taken branch, the fetch window, the jam
// question, resets, the snapshot module and the monitor's view. Klaus
// Dormann's functional test runs on the drive processor over a flat map, as
// a check that the drive executes every instruction as the main processor.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/interrupt_snapshot.h"
#include "core/raminit.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/ui_services.h"
#include "drive/drivecpu_fixture.h"
#include "machine/c64.h"
#include "machine/maincpu.h"
#include "monitor/mon.h"
#include "monitor/mon_hooks.h"
#include "support/log_capture.h"
#include "support/snapshot_files.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// A program that loops on JMP * (3 cycles) at $C000.
void idle_loop(asm6502 &a)
{
    a.label("loop");
    a.jmp("loop");
}

// ---- catch-up ----

TEST_F(drivecpu_test, pal_chunks_convert_with_the_fraction_carried)
{
    // One table entry covers 4096 machine cycles: 4096 * 66517 = 272453632, which is 4157 * 65536
    // + 20480, so the whole part is 4157 and 20480/65536 of a cycle is left over.
    EXPECT_EQ(cpu->clk_conv_whole[4096], 4157u);
    EXPECT_EQ(cpu->clk_conv_frac[4096], 20480u);
    asm6502 a(0xc000);
    idle_loop(a);
    boot(a);

    // The pending reset sets the clock to 6 and the boundaries then fall at 6 + 3k. The first one
    // at or past 4157 is 4158, so this slice ends with an overshoot of 1.
    run(4096);
    EXPECT_EQ(cpu->stop_clk, 4157u);
    EXPECT_EQ(cpu->cycle_fraction, 20480u);
    EXPECT_EQ(clock() - cpu->overshoot, 4157u) << "the overshoot is what the last instruction ran past";
    // JMP takes 3 cycles and starts before the slice end, so it can pass that end by 2 cycles at
    // most.
    EXPECT_LT(cpu->overshoot, 3u);
    EXPECT_EQ(cpu->last_sync_clk, 4096u);

    // 15 more chunks in one catch-up: the carried fractions add 5 cycles,
    // so 65536 machine cycles are exactly the factor's 66517 drive cycles.
    run(15 * 4096);
    // Each chunk leaves 20480 in the fraction, and 16 * 20480 = 327680 = 5 * 65536. That gives the
    // 5 extra cycles and a fraction of exactly 0. Dropping the fraction between chunks would lose
    // those 5 cycles and let the drive lag behind.
    EXPECT_EQ(cpu->stop_clk, 16 * 4157u + 5);
    EXPECT_EQ(cpu->cycle_fraction, 0u);
    EXPECT_EQ(clock() - cpu->overshoot, 66517u);
    EXPECT_EQ(cpu->last_sync_clk, 65536u);
}

TEST_F(drivecpu_test, a_catch_up_to_the_past_or_the_present_runs_nothing)
{
    asm6502 a(0xc000);
    idle_loop(a);
    boot(a);
    // The run starts from sync point 0, so it ends with the sync point at 5000, the value both
    // targets below are measured against.
    run(5000);
    uint32_t before = clock();
    drivecpu_run_until(cpu, 5000);
    EXPECT_EQ(clock(), before);
    // A target below the sync point must not be taken as an unsigned difference: 4000 - 5000 would
    // wrap to over four thousand million cycles to run.
    drivecpu_run_until(cpu, 4000);
    EXPECT_EQ(clock(), before);
    EXPECT_EQ(cpu->last_sync_clk, 4000u) << "the sync point follows the target down";
    // Counted from the lowered sync point, so the target is 4100. The drive runs although the
    // machine clock had already reached 5000 once.
    run(100);
    EXPECT_GT(clock(), before) << "and the drive goes on from there";
}

TEST_F(drivecpu_test, a_long_gap_is_skipped_once_the_drive_has_run_a_while)
{
    asm6502 a(0xc000);
    idle_loop(a);
    boot(a);
    // The reset is taken before the clock is set by hand, because serving it later would put the
    // clock back to 6 and hide the high cycle count this case needs.
    take_reset();
    drive_clocks[0] = 1000000;
    cpu->last_sync_clk = 0;
    testing::internal::CaptureStderr();
    // The gap is 0x1000001 machine cycles, with a drive clock of 1000000. The sync point moves to
    // the target in one go while the drive clock stands still, and a log line tells of it.
    drivecpu_run_until(cpu, 0x1000001);
    EXPECT_EQ(log_lines_as_shown(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"Drive 8: Skipping cycles."});
    EXPECT_EQ(clock(), 1000000u) << "the gap is not replayed";
    EXPECT_EQ(cpu->last_sync_clk, 0x1000001u);

    // Switching a unit on applies the same rule from the machine clock.
    maincpu_clock = 0x2000005;
    testing::internal::CaptureStderr();
    // The wake takes its target from maincpu_clock. From 0x1000001 to 0x2000005 the gap is
    // 0x1000004 cycles, again long enough to be skipped.
    drivecpu_wake_checked(cpu);
    EXPECT_EQ(log_lines_as_shown(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"Drive 8: Skipping cycles."});
    EXPECT_EQ(cpu->last_sync_clk, 0x2000005u);

    // A drive still near its power-up replays the gap.
    drive_clocks[0] = 900000;
    // The gap is as long as in the first case and only the drive clock differs, 900000 against
    // 1000000. The wake leaves the sync point at 0, so the next catch-up still has the whole gap
    // to run.
    cpu->last_sync_clk = 0;
    maincpu_clock = 0x1000001;
    drivecpu_wake_checked(cpu);
    EXPECT_EQ(cpu->last_sync_clk, 0u);
}

// ---- the idle trap ----

struct idle_trap : drivecpu_test {
    // Static because the alarm callback gets only the lateness and no fixture pointer. SetUp
    // empties the list, since it outlives each test.
    static inline std::vector<int32_t> alarm_lateness;
    static inline struct alarm *test_alarm = nullptr;
    // Lateness is the number of cycles between the time the alarm was set for and the time it was
    // served. Unsetting the alarm here makes it fire once per alarm_set.
    static void on_alarm(int32_t lateness)
    {
        alarm_lateness.push_back(lateness);
        alarm_unset(test_alarm);
    }

    void SetUp() override
    {
        // The base set-up comes first: it clears the processor record and creates the alarm
        // context that alarm_create needs.
        drivecpu_test::SetUp();
        alarm_lateness.clear();
        test_alarm = alarm_create(cpu->alarms, "TestAlarm", on_alarm);
        // The DOS idle loop with its BRK patch: $EBFF jumps back to $EC9B.
        asm6502 back(0xebff);
        back.jmp_abs(0xec9b);
        rom_put(back);
        // Opcode 0x00 is BRK, the byte the trap is recognised by at this address.
        drive->rom_image[0xec9b - 0x8000] = 0x00;
        rom_vector(0xfffc, 0xebff);
        // A BRK executed as a real one would go through this vector to $D000, where the ROM holds
        // only jam bytes, so a missed trap cannot pass unnoticed.
        rom_vector(0xfffe, 0xd000);
    }
};

TEST_F(idle_trap, with_trap_idle_the_clock_jumps_to_the_slice_end)
{
    drive->idle_method = DRIVE_IDLE_TRAP_IDLE;
    uint8_t sp = cpu->regs.sp;
    // The slice takes the reset and the JMP at $EBFF and then meets the BRK at $EC9B. The trap
    // puts PC back to $EBFF and moves the clock straight to 4157, so no instruction runs past the
    // end.
    run(4096);
    EXPECT_EQ(clock(), 4157u) << "no alarm before the slice end";
    EXPECT_EQ(cpu->overshoot, 0u);
    EXPECT_EQ(cpu->regs.pc, 0xebffu);
    EXPECT_EQ(cpu->regs.sp, sp) << "nothing is pushed";
}

TEST_F(idle_trap, with_trap_idle_the_clock_stops_at_the_next_alarm)
{
    drive->idle_method = DRIVE_IDLE_TRAP_IDLE;
    alarm_set(test_alarm, 1000);
    // Two jumps are needed here: one to 1000, where the alarm is served with lateness 0, and after
    // another round of the loop one to the slice end at 4157.
    run(4096);
    EXPECT_EQ(alarm_lateness, std::vector<int32_t>{0}) << "the jump lands on the alarm";
    EXPECT_EQ(clock(), 4157u);
}

TEST_F(idle_trap, without_trap_idle_the_loop_runs_every_cycle)
{
    drive->idle_method = DRIVE_IDLE_NO_IDLE;
    uint8_t sp = cpu->regs.sp;
    alarm_set(test_alarm, 1000);
    run(4096);
    ASSERT_EQ(alarm_lateness.size(), 1u);
    // The alarm is served at an instruction boundary, so some lateness is normal. One round of the
    // loop is a 3-cycle JMP and a 7-cycle BRK, and the wait stays below those 10 cycles.
    EXPECT_LT(alarm_lateness[0], 10) << "the alarm is met on time, not jumped to";
    EXPECT_LT(cpu->overshoot, 7u);
    EXPECT_EQ(cpu->regs.sp, sp) << "the trap still pushes nothing";
    // Without the jump the slice can end after either instruction of the loop, so both addresses
    // are valid.
    EXPECT_TRUE(cpu->regs.pc == 0xebffu || cpu->regs.pc == 0xec9bu);
}

TEST_F(drivecpu_test, the_1581_job_loop_trap_runs_the_jobs)
{
    drive->type = DRIVE_TYPE_1581;
    // The set-up built a 1541 map, so the map has to be built again once the type has changed.
    drivemem_build_map(cpu, DRIVE_TYPE_1581);
    asm6502 back(0xc197);
    back.jmp_abs(0xc0be);
    rom_put(back);
    drive->rom_image[0xc0be - 0x8000] = 0x00;
    // The reset vector points at the BRK itself, which makes the trap the first instruction and
    // lets a single step show its effect.
    rom_vector(0xfffc, 0xc0be);
    uint8_t sp = cpu->regs.sp;
    take_reset();
    EXPECT_EQ(job_runs, 1);
    EXPECT_EQ(cpu->regs.pc, 0xc197u);
    EXPECT_EQ(clock(), 6u + 7u) << "the BRK's seven cycles";
    EXPECT_EQ(cpu->regs.sp, sp);
    // A round costs 7 cycles for the trap and 3 for the JMP back. 100 machine cycles are about 101
    // drive cycles, so roughly ten more runs are due and the bound of 5 leaves room.
    run(100);
    EXPECT_GT(job_runs, 5);
}

// ---- byte ready on SO ----

// Counts the bytes seen at $10: BVC waits for one, then the instructions
// under test run before the wait starts again.
struct byte_ready_case {
    const char *name;
    // Machine code placed between the count and the jump back to the wait. It has to leave X
    // alone, as X holds the count.
    std::vector<uint8_t> code;
    bool consumes; // the byte is taken: one byte counts once
};

// V is seen as set while byte_ready_edge is 1. An instruction whose own result clears V also takes
// the byte. One that sets V, such as $7F + $01 = $80, leaves it ready, and so does PLP, even when
// the value it pulls has V clear.
TEST_F(drivecpu_test, byte_ready_sets_v_until_an_instruction_clears_it)
{
    const byte_ready_case cases[] = {
        {"CLV", {0xb8}, true},
        {"ADC without overflow", {0xa9, 0x00, 0x18, 0x69, 0x00}, true},
        {"SBC without overflow", {0xa9, 0x00, 0x38, 0xe9, 0x00}, true},
        {"BIT with bit 6 clear", {0x24, 0x20}, true},
        {"ADC with overflow", {0xa9, 0x7f, 0x18, 0x69, 0x01}, false},
        {"PLP of a clear V", {0xa9, 0x00, 0x48, 0x28}, false},
    };
    for (const byte_ready_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh processor. The pair runs TearDown first because the framework
        // has already called SetUp once, and the last SetUp is matched by the framework's own
        // TearDown.
        TearDown();
        SetUp();
        asm6502 a(0xc000);
        a.ldx_imm(0);
        a.stx_abs(0x0010);
        a.label("wait");
        // BVC loops while V is clear, so the INX after it is reached only when a byte is ready.
        a.branch(0x50, "wait"); // BVC
        a.inx();
        a.stx_abs(0x0010);
        for (uint8_t b : c.code)
            a.op(b);
        a.jmp("wait");
        boot(a);
        // The operand of the BIT case: with bit 6 of $20 clear, BIT loads a clear V.
        cpu->ram[0x20] = 0x00;

        run(1000);
        EXPECT_EQ(cpu->ram[0x10], 0) << "no byte: BVC waits";
        drive->byte_ready_edge = 1;
        run(1000);
        if (c.consumes) {
            EXPECT_EQ(cpu->ram[0x10], 1) << "one byte is seen once";
            EXPECT_EQ(drive->byte_ready_edge, 0);
            drive->byte_ready_edge = 1;
            run(1000);
            EXPECT_EQ(cpu->ram[0x10], 2) << "and the next byte again";
        } else {
            // A round takes 17 to 20 cycles in these cases, so about 50 to 60 rounds fit in the
            // run. That is well above 2 and well below 256, where the 8-bit counter would wrap.
            EXPECT_GT(cpu->ram[0x10], 2) << "the byte stays ready";
            EXPECT_EQ(drive->byte_ready_edge, 1);
        }
    }
}

TEST_F(drivecpu_test, php_pushes_v_from_a_ready_byte)
{
    asm6502 a(0xc000);
    a.op(0x08); // PHP
    a.pla();
    a.sta_abs(0x0010);
    idle_loop(a);
    boot(a);
    // Set before the reset is taken, so the byte has to outlast the reset for PHP to see it.
    drive->byte_ready_edge = 1;
    run(100);
    EXPECT_EQ(cpu->ram[0x10] & P_OVERFLOW, P_OVERFLOW);
    EXPECT_EQ(drive->byte_ready_edge, 1) << "setting V leaves the byte ready";
}

// ---- interrupts ----

struct vector_reads : drivecpu_test {
    static inline std::vector<uint32_t> irq_vector_clocks;
    // Stands in for the ROM page at $FF00 and notes the drive clock when the low byte of the IRQ
    // vector is read. Masking with 0x7fff gives the same offset as subtracting 0x8000: $FFFE
    // becomes $7FFE.
    static uint8_t read_top_page(drivecpu_state *c, uint16_t address)
    {
        if (address == 0xfffe)
            irq_vector_clocks.push_back(*c->clock_ptr);
        return c->drive->rom_image[address & 0x7fff];
    }
};

// With JMP the interrupt is due at 17, which is a boundary, so it is taken there. After a taken
// branch it is due at 18, which misses the boundary at 17 and has to wait for the one at 20.
TEST_F(vector_reads, an_irq_after_a_taken_branch_in_the_page_waits_one_more_cycle)
{
    // The IRQ line rises at 15: due at 17, or at 18 after a taken branch.
    // The loops have boundaries at 8, 11, 14, 17, 20 ...
    const struct {
        const char *name;
        uint8_t opcode; // the loop instruction, 3 cycles
        uint32_t taken_at;
    } cases[] = {{"JMP", 0x4c, 17}, {"BNE taken", 0xd0, 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        irq_vector_clocks.clear();
        asm6502 a(0xc000);
        a.cli();
        a.label("loop");
        if (c.opcode == 0x4c)
            a.jmp("loop");
        else
            a.bne("loop");
        boot(a);
        asm6502 handler(0xd000);
        handler.label("h");
        // The handler stays at $D000 with interrupts disabled by the entry, so the line, which is
        // still held, does not cause a second vector read.
        handler.jmp("h");
        ASSERT_TRUE(handler.finish());
        rom_put(handler);
        rom_vector(0xfffe, 0xd000);
        cpu->regs.z = 1; // Z clear: BNE is taken
        take_reset(); // and the CLI
        // 6 from the reset and 2 for the CLI, which fixes the boundaries the expected clocks rely
        // on.
        ASSERT_EQ(clock(), 8u);
        cpu->read_table[0xff] = read_top_page;
        int source = interrupt_add_source(cpu->int_status, "TEST");
        // The line is raised ahead of time with clock 15, while the drive stands at 8. The delay
        // is counted from the clock given here, not from the time of the call.
        interrupt_set_irq(cpu->int_status, source, 1, 15);
        run(100);
        EXPECT_EQ(irq_vector_clocks, std::vector<uint32_t>{c.taken_at});
        EXPECT_EQ(cpu->regs.pc, 0xd000u);
        EXPECT_NE(cpu->regs.p & P_INTERRUPT, 0);
    }
}

// ---- fetch window ----

TEST_F(drivecpu_test, the_fetch_window_covers_low_ram_and_the_rom)
{
    // Both limits lie three bytes before the end of their memory, 2045 = 2048 - 3 and 0xfffd =
    // 0x10000 - 3, so a three-byte instruction at the limit still fits. At $1FFF the base is that
    // of the RAM although PC is beyond the limit. A limit of -1 lies below every PC, which turns
    // the window off.
    const struct {
        int type;
        uint16_t pc;
        int32_t limit;
        const uint8_t *base_at_pc; // what base + PC addresses, or null
    } cases[] = {
        {DRIVE_TYPE_1541, 0x0300, 2045, &cpu->ram[0x300]},
        {DRIVE_TYPE_1541, 0x1fff, 2045, &cpu->ram[0x1fff]},
        {DRIVE_TYPE_1541, 0x2000, -1, nullptr},
        {DRIVE_TYPE_1541, 0x7fff, -1, nullptr},
        {DRIVE_TYPE_1541, 0x8000, 0xfffd, &drive->rom_image[0]},
        {DRIVE_TYPE_1541, 0xfffc, 0xfffd, &drive->rom_image[0x7ffc]},
        {DRIVE_TYPE_1541II, 0x8000, -1, nullptr},
        {DRIVE_TYPE_1541II, 0xc000, 0xfffd, &drive->rom_image[0x4000]},
        {DRIVE_TYPE_1001, 0x0300, -1, nullptr},
        {DRIVE_TYPE_1001, 0xc000, -1, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " $" << std::hex << c.pc);
        drive->type = c.type;
        drivemem_build_map(cpu, c.type);
        // PC is set by hand here, so the window has to be refreshed by a call. It depends on both
        // PC and the drive type.
        cpu->regs.pc = c.pc;
        drivecpu_update_fetch_window(cpu);
        EXPECT_EQ(cpu->fetch_limit, c.limit);
        if (c.base_at_pc != nullptr)
            EXPECT_EQ(cpu->fetch_base + c.pc, c.base_at_pc);
        else
            EXPECT_EQ(cpu->fetch_base, nullptr);
    }
}

TEST_F(drivecpu_test, code_runs_alike_inside_and_outside_the_window)
{
    // From ROM into RAM at $0300 (inside the window) and at $07F0 (past
    // its end, through the page table), each adding to $10.
    asm6502 rom(0xc000);
    rom.jmp_abs(0x0300);
    boot(rom);
    asm6502 low(0x0300);
    low.inc_abs(0x0010);
    low.jmp_abs(0x07f0);
    asm6502 high(0x07f0);
    high.inc_abs(0x0010);
    high.label("done");
    high.jmp("done");
    // Finished before the copy, since the JMP to the label has its target only then.
    ASSERT_TRUE(low.finish());
    ASSERT_TRUE(high.finish());
    // The reset is still pending at this point. The code survives because a reset leaves the RAM
    // as it is.
    std::memcpy(cpu->ram + 0x300, low.code.data(), low.code.size());
    std::memcpy(cpu->ram + 0x7f0, high.code.data(), high.code.size());
    run(200);
    EXPECT_EQ(cpu->ram[0x10], 2);
    // The INC at $07F0 is three bytes long, so the closing loop sits at $07F3. Together with the
    // count of 2 this shows that each INC ran once.
    EXPECT_EQ(cpu->regs.pc, 0x07f3u);
}

// ---- jams ----

struct jam_question : drivecpu_test {
    // Answers to give, taken from the front. An empty list means No, so a test that scripts
    // nothing gets the reset path without the monitor.
    static inline std::vector<int> answers;
    static inline std::vector<std::string> questions;
    static int answer(const char *text, const char *, int)
    {
        questions.push_back(text);
        int a = answers.empty() ? UI_ANSWER_NO : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return a;
    }
    static inline const ui_services front_end = {answer, [] { return 1; }, nullptr};

    void SetUp() override
    {
        // The No answer resets the machine through the main processor's interrupt state, so that
        // state has to exist before a jam is met. The resource store comes first, then the
        // resources registered in it, then their factory values.
        drivecpu_test::SetUp();
        answers.clear();
        questions.clear();
        ui_services_set(&front_end);
        resource_store_create("C64");
        raminit_register_resources();
        resource_apply_factory_values();
        maincpu_interrupts_create();
        maincpu_interrupts_init();
    }
    void TearDown() override
    {
        // Undone in reverse order, with the drive last. The front end is taken out so that later
        // fixtures are not asked through it.
        maincpu_interrupts_free();
        resource_store_free();
        ui_services_set(nullptr);
        drivecpu_test::TearDown();
    }
};

TEST_F(jam_question, the_monitor_answer_then_the_reset_answer)
{
    asm6502 a(0xc000);
    a.nop();
    a.op(0x02); // JAM at $C001
    boot(a);
    asm6502 reset(0xeaa0);
    reset.label("r");
    // The drive goes on at this address after the reset answer, not at the reset vector. Without
    // code here it would meet a jam byte at once and ask again.
    reset.jmp("r");
    ASSERT_TRUE(reset.finish());
    rom_put(reset);
    // Yes: the monitor (which has no console and resumes); the JAM is met
    // again and the second question answers No: a hard reset of the
    // machine, the drive going on at $EAA0.
    answers = {UI_ANSWER_YES, UI_ANSWER_NO};
    run(100);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "  1541 CPU: JAM at $C001  \n\nStart monitor?");
    EXPECT_EQ(mon_calling_memspace, MON_MEMSPACE_DRIVE8);
    EXPECT_EQ(cpu->regs.pc, 0xeaa0u);
    // Only the request is checked: no main processor runs in this test, so the reset stays
    // pending.
    EXPECT_EQ(maincpu_interrupts->pending & IK_RESET, static_cast<uint32_t>(IK_RESET));
    // A global that the monitor entry changed; put back for the tests that follow.
    mon_calling_memspace = MON_MEMSPACE_COMPUTER;
}

// The processor is jammed by a direct call, without running any code. With no scripted answers
// each question gets No, so one question is asked per case and PC moves to $EAA0.
TEST_F(jam_question, the_drive_name_follows_the_type)
{
    const struct {
        int type;
        const char *question;
    } cases[] = {{DRIVE_TYPE_1541II, "1541-II CPU: JAM at $1234  "},
                 {DRIVE_TYPE_1581, "  1581 CPU: JAM at $1234  "},
                 {DRIVE_TYPE_NONE, "  Drive CPU: JAM at $1234  "}};
    for (const auto &c : cases) {
        questions.clear();
        drive->type = c.type;
        cpu->regs.pc = 0x1234;
        drivecpu_jam(cpu);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], std::string(c.question) + "\n\nStart monitor?");
        EXPECT_EQ(cpu->regs.pc, 0xeaa0u);
    }
}

// ---- resets ----

TEST_F(drivecpu_test, a_reset_keeps_the_registers_and_the_monitor_request)
{
    asm6502 a(0xc000);
    a.lda_imm(0x42);
    a.ldx_imm(0x17);
    idle_loop(a);
    boot(a);
    run(100);
    ASSERT_EQ(cpu->regs.a, 0x42);
    // Y and the carry are not touched by the program, so their values after the reset can only be
    // the ones set here.
    cpu->regs.y = 0x5a;
    cpu->regs.p |= P_CARRY;
    chip_resets = 0;

    interrupt_request_monitor(cpu->int_status);
    maincpu_clock = 777;
    // The call itself only rewinds the clock, takes the machine clock as sync point and marks the
    // reset as pending. The chips are reset and the vector is read when the next slice serves it.
    drivecpu_reset(cpu);
    EXPECT_EQ(clock(), 0u);
    EXPECT_EQ(cpu->last_sync_clk, 777u);
    EXPECT_EQ(cpu->int_status->pending, static_cast<uint32_t>(IK_MONITOR | IK_RESET));

    testing::internal::CaptureStderr();
    drivecpu_run_until(cpu, 778);
    std::vector<std::string> lines = log_lines_as_shown(testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines, std::vector<std::string>{"Drive 8: RESET."});
    // The reset sets the clock to 6, and the slice's one step runs the
    // first instruction.
    EXPECT_EQ(clock(), 8u);
    // LDA immediate takes 2 cycles and 2 bytes: the clock goes from 6 to 8 and PC from $C000 to
    // $C002.
    EXPECT_EQ(cpu->regs.pc, 0xc002u);
    EXPECT_EQ(cpu->regs.y, 0x5a) << "the registers and the flags stay";
    EXPECT_NE(cpu->regs.p & P_CARRY, 0);
    EXPECT_EQ(chip_resets, 1);
    // Serving the reset clears its own bit and no other.
    EXPECT_EQ(cpu->int_status->pending, static_cast<uint32_t>(IK_MONITOR));
    interrupt_cancel_monitor(cpu->int_status);
}

TEST_F(drivecpu_test, a_register_sync_request_is_served_once)
{
    asm6502 a(0xc000);
    idle_loop(a);
    boot(a);
    take_reset();
    // Set directly in the pending bits. Serving it clears the bit and leaves the fetch window
    // matching PC, where $C000 is offset $4000 of the ROM image.
    cpu->int_status->pending |= IK_SYNC;
    run(10);
    EXPECT_EQ(cpu->int_status->pending, 0u);
    EXPECT_EQ(cpu->fetch_base + 0xc000, &drive->rom_image[0x4000]);
}

struct mid_slice_reset : drivecpu_test {
    static inline struct alarm *reset_alarm = nullptr;
    // Only asks for the reset. The processor takes it at the boundary where the alarm was served,
    // so both happen in the middle of a slice. Unset first, as the alarm would otherwise stay due.
    static void on_alarm(int32_t)
    {
        alarm_unset(reset_alarm);
        interrupt_request_reset(drivecpu_units[0].int_status);
    }
};

TEST_F(mid_slice_reset, the_rest_of_the_slice_counts_from_the_new_clock)
{
    asm6502 a(0xc000);
    idle_loop(a);
    boot(a);
    take_reset();
    reset_alarm = alarm_create(cpu->alarms, "TestReset", on_alarm);
    alarm_set(reset_alarm, 2000);
    // The slice ends at 4158 (4157 and the overshoot of the first step
    // given back); boundaries at 6 + 3k: the alarm is served at 2001 and
    // the reset taken there, with 4158 - 2001 cycles of the slice left.
    testing::internal::CaptureStderr();
    run(4096);
    testing::internal::GetCapturedStderr();
    // 4158 - 2001 = 2157 cycles are left, so the new end is 6 + 2157 = 2163. Keeping the old end
    // would make the drive run about 2000 cycles too many after its clock went back.
    EXPECT_EQ(cpu->stop_clk, 6u + (4158u - 2001u));
    EXPECT_EQ(clock() - cpu->overshoot, cpu->stop_clk);
}

// ---- snapshot ----

struct drivecpu_snapshot : drivecpu_test {
    temp_dir dir;
    std::string file_name = dir.file("drive.qsf");

    int save()
    {
        return snapshot_files_save(file_name, [this](snapshot_file *f) { return drivecpu_write_snapshot(cpu, f); });
    }
    int load()
    {
        return snapshot_files_load(file_name, [this](snapshot_file *f) { return drivecpu_read_snapshot(cpu, f); });
    }
    std::vector<uint8_t> module_bytes() { return snapshot_files_module_data(file_name, "DRIVECPU0", 1, 1); }
    void write_raw(uint8_t major, uint8_t minor, const std::vector<uint8_t> &data)
    {
        snapshot_files_write_raw(file_name, {{"DRIVECPU0", major, minor, data}});
    }
    // The values differ from field to field, so that two fields swapped in the module would show.
    // The last two registers, 0x80 and 0, are the results that the sign and zero flags are derived
    // from.
    void set_state()
    {
        drive_clocks[0] = 123456;
        cpu->regs = cpu6510_registers{0xc123, 0x11, 0x22, 0x33, 0xf0, P_CARRY | P_OVERFLOW, 0x80, 0};
        cpu->last_opcode_info = 0x1d0;
        cpu->last_sync_clk = 98765;
        cpu->cycle_fraction = 0x1234;
        cpu->overshoot = 2;
        for (int i = 0; i < DRIVE_RAM_SIZE; i++)
            cpu->ram[i] = static_cast<uint8_t>(i * 7 + 1);
        cpu->int_status->pending &= ~IK_RESET; // the set-up's reset was taken
        interrupt_add_source(cpu->int_status, "TEST");
        interrupt_set_irq(cpu->int_status, 0, 1, 123400);
    }
};

TEST_F(drivecpu_snapshot, a_round_trip_restores_the_processor)
{
    set_state();
    ASSERT_EQ(save(), 0);
    // The first 27 bytes end with the overshoot, the RAM follows after 16 more, and the interrupt
    // lines are the last 12. A 1541 saves 2048 bytes of RAM.
    EXPECT_EQ(module_bytes().size(), 27u + 16u + 2048u + 12u);

    // Everything saved is overwritten so that only the load can bring it back. The monitor request
    // is made after the clearing because it is not taken from the module and has to survive the
    // load.
    drive_clocks[0] = 5;
    cpu->regs = cpu6510_registers{};
    cpu->last_opcode_info = cpu->last_sync_clk = cpu->cycle_fraction = cpu->overshoot = 0;
    std::memset(cpu->ram, 0, sizeof cpu->ram);
    interrupt_state_clear(cpu->int_status);
    interrupt_request_monitor(cpu->int_status);
    chip_resets = 0;

    testing::internal::CaptureStderr();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(log_lines_as_shown(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"Drive 8: RESET (For undump)."});
    EXPECT_EQ(clock(), 123456u);
    EXPECT_EQ(cpu->regs.pc, 0xc123u);
    EXPECT_EQ(cpu->regs.a, 0x11);
    EXPECT_EQ(cpu->regs.x, 0x22);
    EXPECT_EQ(cpu->regs.y, 0x33);
    EXPECT_EQ(cpu->regs.sp, 0xf0);
    // Sign and zero are not in the saved p value: they come from 0x80 and 0 in the last two
    // registers. The unused bit is added when the status is put together.
    EXPECT_EQ(cpu6510_status_get(cpu->regs), P_CARRY | P_OVERFLOW | P_UNUSED | P_SIGN | P_ZERO);
    EXPECT_EQ(cpu->last_opcode_info, 0x1d0u);
    EXPECT_EQ(cpu->last_sync_clk, 98765u);
    EXPECT_EQ(cpu->cycle_fraction, 0x1234u);
    EXPECT_EQ(cpu->overshoot, 2u);
    EXPECT_EQ(cpu->ram[0x7ff], static_cast<uint8_t>(0x7ff * 7 + 1));
    // Set-up state filled this byte too, and it was zeroed before the load. It stays 0 because the
    // module ends its RAM at 2048 bytes.
    EXPECT_EQ(cpu->ram[0x800], 0) << "a 1541 carries 2 KB";
    EXPECT_EQ(chip_resets, 1);
    EXPECT_EQ(cpu->fetch_base + 0xc123, &drive->rom_image[0x4123]) << "the window follows PC";
    EXPECT_EQ(cpu->int_status->irq_clock, 123400u);
    EXPECT_EQ(cpu->int_status->pending & (IK_IRQ | IK_RESET | IK_MONITOR),
              static_cast<uint32_t>(IK_IRQ | IK_MONITOR))
        << "the IRQ is pending again, no reset follows, the monitor's hooks stay";
    interrupt_cancel_monitor(cpu->int_status);
}

TEST_F(drivecpu_snapshot, the_ram_size_follows_the_drive_type)
{
    const struct {
        int type;
        unsigned ram;
    } cases[] = {{DRIVE_TYPE_1541, 2048}, {DRIVE_TYPE_1571, 2048}, {DRIVE_TYPE_1581, 8192},
                 {DRIVE_TYPE_4040, 4352}, {DRIVE_TYPE_NONE, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        drive->type = c.type;
        set_state();
        ASSERT_EQ(save(), 0);
        EXPECT_EQ(module_bytes().size(), 27u + 16u + c.ram + 12u);
        std::memset(cpu->ram, 0, sizeof cpu->ram);
        testing::internal::CaptureStderr();
        ASSERT_EQ(load(), 0);
        testing::internal::GetCapturedStderr();
        // With no RAM, c.ram - 1 would wrap around in unsigned arithmetic, so the last byte is
        // checked only when there is one.
        if (c.ram > 0)
            EXPECT_EQ(cpu->ram[c.ram - 1], static_cast<uint8_t>((c.ram - 1) * 7 + 1));
        // A type that uses the whole array has no byte after its RAM to look at.
        if (c.ram < DRIVE_RAM_SIZE)
            EXPECT_EQ(cpu->ram[c.ram], 0);
    }
}

TEST_F(drivecpu_snapshot, a_newer_major_version_or_a_short_module_is_refused)
{
    set_state();
    ASSERT_EQ(save(), 0);
    std::vector<uint8_t> full = module_bytes();

    // The data is a complete, valid module, so the refusal rests on the version alone.
    write_raw(2, 0, full);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(), -1);
    EXPECT_EQ(log_lines_as_shown(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"Drive 8: Error - Snapshot module version (2.0) newer than 1.1."});
    EXPECT_EQ(clock(), 123456u) << "a refused module leaves the processor alone";

    // 10 bytes end inside the first block, and 27 + 16 + 100 = 143 bytes end 100 bytes into the
    // RAM, so both an early and a late read run out of data.
    for (size_t cut : {size_t{10}, size_t{27 + 16 + 100}}) {
        SCOPED_TRACE(cut);
        write_raw(1, 1, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
        testing::internal::CaptureStderr();
        EXPECT_EQ(load(), -1);
        testing::internal::GetCapturedStderr();
    }

    // An older minor version and one without the lines are read.
    write_raw(1, 0, std::vector<uint8_t>(full.begin(), full.end() - 12));
    testing::internal::CaptureStderr();
    EXPECT_EQ(load(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(cpu->regs.pc, 0xc123u);
}

TEST_F(drivecpu_snapshot, an_overshoot_past_the_clock_is_cut_to_the_clock)
{
    set_state();
    ASSERT_EQ(save(), 0);
    std::vector<uint8_t> data = module_bytes();
    // The overshoot is the dword at offset 23.
    data[23] = data[24] = data[25] = data[26] = 0xff;
    write_raw(1, 1, data);
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(), 0);
    testing::internal::GetCapturedStderr();
    // The file gives 0xffffffff. An overshoot above the clock would put the start of the next
    // slice below 0, which wraps to a huge clock value.
    EXPECT_EQ(cpu->overshoot, 123456u);
    asm6502 a(0xc000);
    idle_loop(a);
    ASSERT_TRUE(a.finish());
    rom_put(a);
    // With PC changed by hand, the window must be refreshed before the drive runs.
    cpu->regs.pc = 0xc000;
    drivecpu_update_fetch_window(cpu);
    // 10 machine cycles are 10 drive cycles here, and with the overshoot given back the slice ends
    // at 123456 - 123456 + 10 = 10. The clock is already past that, so no instruction runs.
    drivecpu_run_until(cpu, cpu->last_sync_clk + 10);
    EXPECT_EQ(clock(), 123456u) << "the drive waits out the overshoot instead of running for ever";
}

// ---- the monitor's view ----

TEST_F(drivecpu_test, the_monitor_reads_and_writes_the_unit_and_watches_it)
{
    mon_cpu_interface *m = drivecpu_unit8_monitor_interface();
    ASSERT_NE(m, nullptr);
    // The interface points at the live registers, interrupt state and clock, so the monitor sees
    // and changes the running unit without copying.
    EXPECT_EQ(m->registers, &cpu->regs);
    EXPECT_EQ(m->interrupts, cpu->int_status);
    EXPECT_EQ(drivecpu_int_status_units[0], cpu->int_status);
    EXPECT_EQ(m->clock, &drive_clocks[0]);
    EXPECT_EQ(cpu->monspace, MON_MEMSPACE_DRIVE8);
    EXPECT_STREQ(cpu->snapshot_name, "DRIVECPU0");
    EXPECT_STREQ(cpu->scheduler_name, "DRIVE#8");

    m->write(5, 0x2010, 0x99); // the bank is ignored; $2010 mirrors $0010
    EXPECT_EQ(cpu->ram[0x10], 0x99);
    EXPECT_EQ(m->read(0, 0x0010), 0x99);
    // Nothing is mapped at $0800, and the read gives the high byte of the address.
    EXPECT_EQ(m->peek(1, 0x0800), 0x08);

    mon_io_area *list = m->io_areas();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "VIA1");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "VIA2");
    // The list is built for the caller, who has to free it.
    mon_io_area_list_free(list);

    mon_watch_recordings[MON_MEMSPACE_DRIVE8] = mon_watch_recording{};
    m->watch_switch(1);
    EXPECT_EQ(m->read(0, 0x0010), 0x99);
    m->write(0, 0x0011, 1);
    // One access of each kind is noted, so the accesses made before the switch have left no trace.
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_DRIVE8].load_count, 1);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_DRIVE8].loads[0], 0x0010);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_DRIVE8].store_count, 1);
    // Building the map fills the tables again, so it has to pick the watching set while the watch
    // is on.
    drivemem_build_map(cpu, DRIVE_TYPE_1541);
    EXPECT_EQ(cpu->read_table[0x10], cpu->read_table_watch[0x10]) << "a rebuilt map keeps watching";
    m->watch_switch(0);
    drivemem_build_map(cpu, DRIVE_TYPE_1541);
    m->read(0, 0x0010);
    EXPECT_EQ(mon_watch_recordings[MON_MEMSPACE_DRIVE8].load_count, 1);
    // The recordings are global and would otherwise carry over into later tests.
    mon_watch_recordings[MON_MEMSPACE_DRIVE8] = mon_watch_recording{};
    mon_watch_loads_noted = mon_watch_stores_noted = 0;

    cpu->regs.pc = 0x0200;
    // After a change of PC by the monitor this call refreshes the fetch window. $0200 lies in RAM,
    // whose window starts at address 0, so the base is the RAM array itself.
    m->pc_changed(0x0200);
    EXPECT_EQ(cpu->fetch_base, cpu->ram);
}

// ---- the instruction set ----

// Klaus Dormann's functional test over a flat 64 KB map (type 1001, which
// has no fetch window, so every fetch goes through the page table too).
struct flat_drive : drivecpu_test {
    static inline uint8_t memory[0x10000];
    static uint8_t read_flat(drivecpu_state *, uint16_t address) { return memory[address]; }
    static void store_flat(drivecpu_state *, uint16_t address, uint8_t value) { memory[address] = value; }
    // Fills the plain tables for all 256 pages and points the stack at $0100 of the same memory,
    // so that pushes and ordinary accesses to that page see the same bytes.
    static void map_flat(drivecpu_state *c, int)
    {
        for (int page = 0; page < 0x100; page++) {
            c->read_table_plain[page] = read_flat;
            c->store_table_plain[page] = store_flat;
        }
        c->stack_page = memory + 0x100;
    }
    static inline const machine_drive_family flat_family = [] {
        machine_drive_family f{};
        f.name = "flat";
        f.map_memory = map_flat;
        return f;
    }();
    // Replaces the 1541 set-up completely, so the flat family is already in place when the map is
    // built.
    void SetUp() override { set_up(DRIVE_TYPE_1001, &flat_family); }
};

TEST_F(flat_drive, runs_the_dormann_functional_test)
{
    QARN_REQUIRE_TESTDATA(image_path, "dormann-6502/6502_functional_test.bin");
    std::ifstream in(image_path, std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.size(), 0x10000u);
    std::memcpy(memory, image.data(), image.size());
    // A pending reset would load PC from the vector in the image and set the clock to 6, so it is
    // dropped before the start address is set.
    cpu->int_status->pending = 0; // no reset: start at $0400
    cpu->regs = cpu6510_registers{};
    cpu->regs.pc = 0x0400;
    cpu->regs.sp = 0xff;
    drivecpu_update_fetch_window(cpu);
    uint32_t last_pc = 0;
    // At most 2000 runs of 100000 cycles, so a test that gets lost still ends. The same PC twice
    // is not enough to stop, as a longer loop can give that by chance; the bytes there must also
    // be a JMP to that very address.
    for (int i = 0; i < 2000; i++) {
        run(100000);
        uint32_t pc = cpu->regs.pc;
        // A jump to itself ends the test.
        if (pc == last_pc && memory[pc] == 0x4c && memory[(pc + 1) & 0xffff] == (pc & 0xff) &&
            memory[(pc + 2) & 0xffff] == (pc >> 8))
            break;
        last_pc = pc;
    }
    // The test image stops at $3469 when all its checks have passed. Any other address is the
    // place where a check failed or the run gave up.
    EXPECT_EQ(cpu->regs.pc, 0x3469u) << "stopped in the trap at $" << std::hex << cpu->regs.pc
                                     << " (see 6502_functional_test.lst)";
}

} // namespace
