// The processor loop at instruction boundaries: when IRQ and NMI are taken
// (the two-cycle rule, the extra cycle after an in-page branch, the I-flag
// instructions' one-instruction delays), what the entry sequence pushes, an
// NMI taking over BRK and the IRQ entry, the reset, traps, the fetch window
// edge, the top of memory and jams. Runs the flat bus with the real
// interrupt state and alarm scheduler.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu6510_fixture.h"
#include "monitor/mon_hooks.h"

namespace {

constexpr uint16_t SLED = 0x1000, IRQ_HANDLER = 0x2000, NMI_HANDLER = 0x3000, RESET_ENTRY = 0x4000;

class InterruptEntry : public FlatCpuTest {
protected:
    void SetUp() override
    {
        FlatCpuTest::SetUp();
        memset(flat->ram + SLED, 0xea, 0x400); // NOPs, 2 cycles each
        memset(flat->ram + IRQ_HANDLER, 0xea, 0x100);
        memset(flat->ram + NMI_HANDLER, 0xea, 0x100);
        memset(flat->ram + RESET_ENTRY, 0xea, 0x100);
        vector(0xfffa, NMI_HANDLER);
        vector(0xfffc, RESET_ENTRY);
        vector(0xfffe, IRQ_HANDLER);
        flat->registers.z = 1; // Z clear: BNE is taken
    }
    // The PC the entry pushed (the stack holds status, PCL, PCH above SP).
    uint16_t pushed_pc(int depth = 0) const
    {
        return static_cast<uint16_t>(stack(depth + 2) | stack(depth + 3) << 8);
    }
    uint8_t pushed_status(int depth = 0) const { return stack(depth + 1); }
    // A fresh processor for the next case of a table.
    void fresh()
    {
        TearDown();
        SetUp();
    }
};

// A NOP stream from clock 100 has boundaries at 100, 102, 104 ...
TEST_F(InterruptEntry, IrqIsTakenAtTheFirstBoundaryTwoCyclesAfterTheLineWentActive)
{
    struct { uint32_t line; uint32_t entry; } cases[] = {{90, 100}, {100, 102}, {101, 104}, {102, 104}, {103, 106}};
    for (auto c : cases) {
        fresh();
        start(SLED);
        irq_at(c.line);
        run(5);
        ASSERT_FALSE(entries_through(0xfffe).empty()) << "line at " << c.line;
        EXPECT_EQ(entries_through(0xfffe)[0], c.entry) << "line at " << c.line;
        EXPECT_EQ(pushed_pc(), SLED + (c.entry - 100) / 2) << "line at " << c.line;
    }
}

TEST_F(InterruptEntry, TakenBranchWithinThePageDelaysInterruptsByOneCycle)
{
    struct {
        const char *name;
        uint16_t pc;
        bool nmi;
        uint32_t line, entry;
    } cases[] = {
        // BNE +0 at $1000: 3 cycles, next boundary 103.
        {"in page, due at the boundary", 0x1000, false, 100, 103},
        {"in page, one cycle late", 0x1000, false, 101, 105},
        {"in page, NMI one cycle late", 0x1000, true, 101, 105},
        // BNE +2 at $10FC: target $1100, 4 cycles, no delay.
        {"across pages", 0x10fc, false, 101, 104},
        {"across pages, NMI", 0x10fc, true, 101, 104},
    };
    for (auto c : cases) {
        fresh();
        poke(c.pc, {0xd0, static_cast<uint8_t>(c.pc == 0x1000 ? 0x00 : 0x02)});
        start(c.pc);
        c.nmi ? nmi_at(c.line) : irq_at(c.line);
        run(4);
        std::vector<uint32_t> entries = entries_through(c.nmi ? 0xfffa : 0xfffe);
        ASSERT_FALSE(entries.empty()) << c.name;
        EXPECT_EQ(entries[0], c.entry) << c.name;
    }
}

TEST_F(InterruptEntry, NmiReleasedBeforeItIsTakenIsStillTakenOnce)
{
    poke(NMI_HANDLER, {0x40}); // RTI
    start(SLED);
    nmi_at(100);
    nmi_at(101, 0);
    run(12);
    EXPECT_EQ(entries_through(0xfffa), std::vector<uint32_t>{102});
    EXPECT_FALSE(flat->interrupts->pending & IK_NMI);
}

TEST_F(InterruptEntry, HeldIrqReentersTheHandlerAfterRti)
{
    poke(IRQ_HANDLER, {0x40}); // RTI: the pulled status has I clear again
    start(SLED);
    irq_at(100);
    run(3);
    // Taken at 102 (7 cycles), RTI to 115, taken again at once.
    EXPECT_EQ(entries_through(0xfffe), (std::vector<uint32_t>{102, 115}));
    EXPECT_TRUE(flat->interrupts->pending & IK_IRQ);
}

TEST_F(InterruptEntry, InterruptFlagChangesTakeEffectOneInstructionLate)
{
    struct {
        const char *name;
        std::vector<uint8_t> program;
        uint8_t p;
        std::vector<uint8_t> stack; // pulled by PLP/RTI, first byte first
        uint32_t line, entry;
        uint16_t pushed_pc;
        bool pushed_i;
    } cases[] = {
        {"SEI lets a due IRQ in once more", {0x78}, 0, {}, 99, 102, 0x1001, true},
        {"CLI keeps it out for one more instruction", {0x58}, P_INTERRUPT, {}, 50, 104, 0x1002, false},
        {"PLP clearing I keeps it out one more", {0x28}, P_INTERRUPT, {0x00}, 50, 106, 0x1002, false},
        {"PLP setting I lets it in once more", {0x28}, 0, {P_INTERRUPT}, 99, 104, 0x1001, true},
        {"RTI clearing I lets it in at once", {0x40}, P_INTERRUPT, {0x00, 0x00, 0x11}, 50, 106, 0x1100, false},
        // Only a change of I has the one-instruction effect.
        {"CLI with I already clear delays nothing", {0x58}, 0, {}, 100, 102, 0x1001, false},
        {"SEI with I already set lets nothing in", {0x78, 0x58}, P_INTERRUPT, {}, 50, 106, 0x1003, false},
        {"PLP keeping I clear delays nothing", {0x28}, 0, {0x00}, 100, 104, 0x1001, false},
        {"PLP keeping I set lets nothing in", {0x28, 0x58}, P_INTERRUPT, {P_INTERRUPT}, 50, 108, 0x1003, false},
    };
    for (auto &c : cases) {
        fresh();
        for (size_t i = 0; i < c.program.size(); i++)
            flat->ram[SLED + i] = c.program[i];
        uint8_t sp = static_cast<uint8_t>(0xff - c.stack.size());
        for (size_t i = 0; i < c.stack.size(); i++)
            flat->ram[0x100 + sp + 1 + i] = c.stack[i];
        flat->registers.sp = sp;
        flat->registers.p = c.p;
        start(SLED);
        irq_at(c.line);
        run(4);
        std::vector<uint32_t> entries = entries_through(0xfffe);
        ASSERT_FALSE(entries.empty()) << c.name;
        EXPECT_EQ(entries[0], c.entry) << c.name;
        EXPECT_EQ(pushed_pc(), c.pushed_pc) << c.name;
        EXPECT_EQ((pushed_status() & P_INTERRUPT) != 0, c.pushed_i) << c.name;
    }
}

// The drive's processor runs in slices, so a run may begin at the boundary
// where the one-instruction delay of setting I still lets a held IRQ in.
TEST_F(InterruptEntry, RunStartingRightAfterSettingIStillLetsTheIrqIn)
{
    struct {
        const char *name;
        uint8_t opcode;
        uint32_t entry;
    } cases[] = {{"SEI", 0x78, 102}, {"PLP", 0x28, 104}};
    for (auto &c : cases) {
        fresh();
        flat->ram[SLED] = c.opcode;
        flat->ram[0x1ff] = P_INTERRUPT; // pulled by PLP
        flat->registers.sp = 0xfe;
        start(SLED);
        irq_at(99);
        run(1);
        EXPECT_TRUE(entries_through(0xfffe).empty()) << c.name;
        run(1);
        EXPECT_EQ(entries_through(0xfffe), std::vector<uint32_t>{c.entry}) << c.name;
        EXPECT_EQ(pushed_pc(), SLED + 1) << c.name;
    }
}

TEST_F(InterruptEntry, IrqWaitsWhileTheInterruptFlagIsSet)
{
    flat->registers.p = P_INTERRUPT;
    start(SLED);
    irq_at(50);
    run(20);
    EXPECT_TRUE(entries_through(0xfffe).empty());
    EXPECT_TRUE(flat->interrupts->pending & IK_IRQ);
}

TEST_F(InterruptEntry, PushedStatusHasBit5SetAndBreakOnlyForBrk)
{
    struct {
        const char *name;
        bool brk, nmi;
        uint16_t pushed_pc;
        uint8_t pushed;
    } cases[] = {
        {"IRQ", false, false, SLED, P_UNUSED | P_CARRY},
        {"NMI", false, true, SLED, P_UNUSED | P_CARRY},
        {"BRK", true, false, SLED + 2, P_UNUSED | P_BREAK | P_CARRY},
    };
    for (auto c : cases) {
        fresh();
        cpu6510_status_set(flat->registers, P_BREAK | P_UNUSED | P_CARRY); // as a PLP may leave it
        flat->registers.z = 1;
        if (c.brk)
            poke(SLED, {0x00});
        start(SLED);
        if (!c.brk)
            c.nmi ? nmi_at(90) : irq_at(90);
        run(1);
        EXPECT_EQ(pushed_status(), c.pushed) << c.name;
        EXPECT_EQ(pushed_pc(), c.pushed_pc) << c.name;
        EXPECT_EQ(flat->registers.sp, 0xfc) << c.name;
        EXPECT_TRUE(flat->registers.p & P_INTERRUPT) << c.name;
        EXPECT_EQ((flat->registers.p & P_BREAK) != 0, c.brk) << c.name;
        // An entry takes 7 cycles; after IRQ and NMI the handler's first
        // NOP ran in the same pass.
        EXPECT_EQ(flat->clock, 100u + 7 + (c.brk ? 0 : 2)) << c.name;
    }
}

TEST_F(InterruptEntry, InterruptVectorIsReadHighByteFirstAtTheBoundaryClock)
{
    start(SLED);
    irq_at(90);
    run(1);
    // After the three pushes: the vector, then nothing until the handler.
    ASSERT_GE(flat->log.size(), 5u);
    EXPECT_EQ(flat->log[3].kind, CPU6510_ACCESS_READ);
    EXPECT_EQ(flat->log[3].address, 0xffff);
    EXPECT_EQ(flat->log[4].address, 0xfffe);
    EXPECT_EQ(flat->log[3].clock, 100u);
    EXPECT_EQ(flat->log[4].clock, 100u);
    EXPECT_EQ(flat->last_opcode, 0xeau); // the handler's NOP ran after the entry
}

// BRK and the IRQ entry run their seven cycles from 100 and fetch the
// vector at 105. An NMI whose edge comes by 103 is due by then and takes
// the sequence over; a later one waits for the handler's first instruction,
// as after any entry.
struct nmi_takeover_case {
    uint32_t line;
    bool taken_over;
};
const nmi_takeover_case nmi_takeover_cases[] = {
    {99, true}, // not yet due at the BRK's or IRQ's boundary
    {101, true}, {103, true}, {104, false}, {105, false}, {106, false},
};

TEST_F(InterruptEntry, NmiSeenBeforeTheVectorFetchTakesOverABrk)
{
    for (auto c : nmi_takeover_cases) {
        SCOPED_TRACE(c.line);
        fresh();
        poke(SLED, {0x00});
        cpu6510_status_set(flat->registers, P_CARRY);
        flat->registers.z = 1;
        start(SLED);
        nmi_at(c.line);
        run(4);
        EXPECT_FALSE(flat->interrupts->pending & IK_NMI) << "the NMI is served";
        if (c.taken_over) {
            // One frame, the BRK's own, B set; the NMI handler runs from 107.
            EXPECT_EQ(entries_through(0xfffa), std::vector<uint32_t>{107});
            EXPECT_EQ(flat->registers.sp, 0xfc);
            EXPECT_EQ(pushed_pc(), SLED + 2);
            EXPECT_EQ(pushed_status(), P_UNUSED | P_BREAK | P_CARRY);
            EXPECT_EQ(flat->registers.pc, NMI_HANDLER + 3u);
        } else {
            // The BRK handler's first NOP, then the NMI over the BRK's frame.
            EXPECT_EQ(entries_through(0xfffa), std::vector<uint32_t>{109});
            EXPECT_EQ(flat->registers.sp, 0xf9);
            EXPECT_EQ(pushed_pc(), IRQ_HANDLER + 1);
            EXPECT_EQ(pushed_status() & P_BREAK, 0);
            EXPECT_EQ(pushed_pc(3), SLED + 2);
            EXPECT_EQ(pushed_status(3), P_UNUSED | P_BREAK | P_CARRY);
        }
    }
}

TEST_F(InterruptEntry, NmiSeenBeforeTheVectorFetchTakesOverAnIrqEntry)
{
    for (auto c : nmi_takeover_cases) {
        SCOPED_TRACE(c.line);
        fresh();
        start(SLED);
        irq_at(50);
        nmi_at(c.line);
        run(3);
        // The due IRQ starts its entry at 100 whatever the NMI does.
        EXPECT_EQ(entries_through(0xfffe), std::vector<uint32_t>{100});
        EXPECT_FALSE(flat->interrupts->pending & IK_NMI) << "the NMI is served";
        if (c.taken_over) {
            EXPECT_EQ(entries_through(0xfffa), std::vector<uint32_t>{107});
            EXPECT_EQ(flat->registers.sp, 0xfc);
            EXPECT_EQ(pushed_pc(), SLED);
            EXPECT_EQ(pushed_status() & P_BREAK, 0);
        } else {
            EXPECT_EQ(entries_through(0xfffa), std::vector<uint32_t>{109});
            EXPECT_EQ(flat->registers.sp, 0xf9);
            EXPECT_EQ(pushed_pc(), IRQ_HANDLER + 1);
            EXPECT_EQ(pushed_pc(3), SLED);
        }
    }
}

TEST_F(InterruptEntry, IrqTakenOverByAnNmiComesBackAfterItsRti)
{
    poke(NMI_HANDLER, {0x40}); // RTI: the pulled status has I clear
    start(SLED);
    irq_at(50);
    nmi_at(102);
    run(2);
    // Entry from 100, NMI vector at 107, RTI to 113, the held IRQ at once.
    EXPECT_EQ(entries_through(0xfffe), (std::vector<uint32_t>{100, 113}));
    EXPECT_EQ(entries_through(0xfffa), std::vector<uint32_t>{107});
    EXPECT_EQ(pushed_pc(), SLED);
}

// An alarm due inside the seven cycles of an entry runs before the
// handler's first instruction, at the clock the entry left.
uint32_t alarm_seen_clock;
cpu6510_flat *hook_flat;
struct alarm *entry_alarm;
void record_alarm_clock(int32_t lateness)
{
    alarm_seen_clock = hook_flat->clock;
    alarm_unset(entry_alarm);
}

TEST_F(InterruptEntry, AlarmsDueDuringTheEntryRunBeforeTheHandler)
{
    hook_flat = flat;
    entry_alarm = alarm_create(flat->alarms, "DuringEntry", record_alarm_clock);
    alarm_set(entry_alarm, 104);
    start(SLED);
    irq_at(90);
    alarm_seen_clock = 0;
    run(1);
    EXPECT_EQ(alarm_seen_clock, 107u);
    EXPECT_EQ(flat->clock, 109u);
}

// The loop reads the pending requests once per boundary: what a hook or a
// trap raises while they are served waits for the next boundary (the one
// exception, a reset asked for by a trap, is tested below).
std::vector<uint32_t> late_trap_pcs;
size_t nmi_hook_accesses;
void record_trap_pc(uint16_t pc, void *data)
{
    late_trap_pcs.push_back(pc);
}
void nmi_hook_requests_trap(void)
{
    nmi_hook_accesses = hook_flat->log.size();
    interrupt_request_trap(hook_flat->interrupts, record_trap_pc, nullptr);
}
void trap_requests_monitor(uint16_t pc, void *data)
{
    interrupt_request_monitor(hook_flat->interrupts);
}

TEST_F(InterruptEntry, RequestsRaisedWhileABoundaryIsServedWaitForTheNext)
{
    hook_flat = flat;
    late_trap_pcs.clear();
    nmi_hook_accesses = 99;
    interrupt_set_nmi_hook(flat->interrupts, nmi_hook_requests_trap);
    start(SLED);
    nmi_at(90);
    run(2);
    EXPECT_EQ(nmi_hook_accesses, 0u); // the hook runs before the pushes
    // Not at the handler's start: after its first instruction.
    EXPECT_EQ(late_trap_pcs, std::vector<uint32_t>{NMI_HANDLER + 1u});

    // A monitor request from a trap (as the monitor's menu entry makes it)
    // gets its hooks from the next boundary on, which is the first that
    // counts a step.
    fresh();
    hook_flat = flat;
    mon_calling_memspace = MON_MEMSPACE_COMPUTER;
    start(SLED);
    interrupt_request_trap(flat->interrupts, trap_requests_monitor, nullptr);
    run(1);
    EXPECT_EQ(mon_calling_memspace, MON_MEMSPACE_COMPUTER) << "hooks ran in the trap's pass";
    run(1);
    EXPECT_EQ(mon_calling_memspace, 0) << "hooks did not run at the next boundary"; // the flat bus's space
    mon_calling_memspace = MON_MEMSPACE_COMPUTER;
}

uint32_t reset_hook_clock;
void record_reset_clock(cpu6510_flat *flat)
{
    reset_hook_clock = flat->clock;
}

TEST_F(InterruptEntry, ResetSetsClockAndPcAndKeepsRegistersAndMonitorRequest)
{
    // I set, so that the held IRQ is not taken before the reset.
    flat->registers = cpu6510_registers{0x1234, 0x11, 0x22, 0x33, 0x44, P_INTERRUPT | P_DECIMAL | P_CARRY, 0x80, 0};
    flat->reset_hook = record_reset_clock;
    interrupt_set_irq(flat->interrupts, source, 1, 0);
    interrupt_request_monitor(flat->interrupts);
    interrupt_request_reset(flat->interrupts);
    flat->clock = 123456;
    reset_hook_clock = 0;
    run(1);
    EXPECT_EQ(reset_hook_clock, 6u);
    ASSERT_GE(flat->log.size(), 2u);
    EXPECT_EQ(flat->log[0].address, 0xfffd);
    EXPECT_EQ(flat->log[1].address, 0xfffc);
    EXPECT_EQ(flat->log[0].clock, 6u);
    const cpu6510_registers &r = flat->registers;
    EXPECT_EQ(r.pc, RESET_ENTRY + 1u); // its first NOP ran
    EXPECT_EQ(flat->clock, 6u + 2);
    EXPECT_EQ(r.a, 0x11);
    EXPECT_EQ(r.x, 0x22);
    EXPECT_EQ(r.y, 0x33);
    EXPECT_EQ(r.sp, 0x44);
    EXPECT_EQ(cpu6510_status_get(r), P_SIGN | P_UNUSED | P_DECIMAL | P_INTERRUPT | P_ZERO | P_CARRY);
    EXPECT_EQ(flat->interrupts->pending, IK_MONITOR);
}

void trap_swap_registers(uint16_t pc, void *data)
{
    auto *flat = static_cast<cpu6510_flat *>(data);
    // The registers are exported for the trap and taken back after it.
    EXPECT_EQ(pc, SLED);
    EXPECT_EQ(flat->registers.pc, SLED);
    EXPECT_EQ(flat->registers.a, 0x5a);
    flat->registers.a = 0xa5;
    flat->registers.pc = 0x2100;
}

void trap_request_reset(uint16_t pc, void *data)
{
    interrupt_request_reset(static_cast<cpu6510_flat *>(data)->interrupts);
}

TEST_F(InterruptEntry, TrapSeesTheRegistersAndItsChangesTakeEffect)
{
    poke(0x2100, {0x8d, 0x00, 0x03}); // STA $0300
    flat->registers.a = 0x5a;
    start(SLED);
    interrupt_request_trap(flat->interrupts, trap_swap_registers, flat);
    run(1);
    EXPECT_EQ(flat->ram[0x300], 0xa5);
    EXPECT_EQ(flat->registers.pc, 0x2103u);
    EXPECT_FALSE(flat->interrupts->pending & IK_TRAP);
}

TEST_F(InterruptEntry, ResetRequestedByATrapIsTakenInTheSamePass)
{
    poke(RESET_ENTRY, {0xa9, 0x77}); // LDA #$77
    start(SLED);
    interrupt_request_trap(flat->interrupts, trap_request_reset, flat);
    run(1);
    EXPECT_EQ(flat->registers.a, 0x77);
    EXPECT_EQ(flat->clock, 6u + 2);
}

TEST_F(InterruptEntry, FetchWindowEndsAtItsLimit)
{
    flat->window_limit = 0x1000;
    poke(0x0fff, {0xea, 0xad, 0x34, 0x12, 0xa9, 0x01}); // NOP; LDA $1234; LDA #$01
    start(0x0fff);
    run(3);
    // The NOP one below the limit is read directly (nothing recorded); from
    // the limit on, through the bus: each byte at the cycle it is read.
    std::vector<std::pair<uint16_t, uint32_t>> got;
    for (const cpu6510_access &a : flat->log)
        got.emplace_back(a.address, a.clock);
    std::vector<std::pair<uint16_t, uint32_t>> want = {
        {0x1000, 102}, {0x1001, 103}, {0x1002, 104}, {0x1234, 105}, // LDA abs from 102
        {0x1003, 106}, {0x1004, 107},                               // LDA # from 106
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(flat->clock, 108u);
}

TEST_F(InterruptEntry, InstructionAtTopOfMemoryTakesItsOperandsFromPageZero)
{
    flat->window_limit = CPU6510_FLAT_FETCH_LIMIT;
    poke(0xffff, {0xad});
    poke(0x0000, {0x34, 0x12, 0xea});
    poke(0x1234, {0x99});
    start(0xffff);
    run(1);
    EXPECT_EQ(flat->registers.a, 0x99);
    EXPECT_EQ(flat->registers.pc, 0x0002u);
    ASSERT_EQ(flat->log.size(), 4u);
    EXPECT_EQ(flat->log[1].address, 0x0000);
    EXPECT_EQ(flat->log[2].address, 0x0001);
}

std::vector<int> jam_answers;
std::vector<uint32_t> jam_clocks;
int jam_answer_next(cpu6510_flat *flat, uint16_t pc)
{
    jam_clocks.push_back(flat->clock);
    int answer = jam_answers.front();
    jam_answers.erase(jam_answers.begin());
    if (answer == 3) // the monitor moved PC on
        flat->registers.pc = pc + 1;
    return answer;
}

TEST_F(InterruptEntry, JamAsksAgainEachCycleUntilTheAnswerActs)
{
    poke(SLED, {0x02});
    poke(RESET_ENTRY, {0xa9, 0x42});
    flat->jam_hook = jam_answer_next;
    jam_answers = {0, 0, 1};
    jam_clocks.clear();
    start(SLED);
    run(4);
    EXPECT_EQ(jam_clocks, (std::vector<uint32_t>{100, 101, 102}));
    // The third answer reset the processor; the fourth pass ran its LDA.
    EXPECT_EQ(flat->registers.a, 0x42);
    EXPECT_EQ(flat->clock, 6u + 2);
}

TEST_F(InterruptEntry, JamAnsweredByTheMonitorContinuesWithItsRegisters)
{
    poke(SLED, {0x02, 0xa9, 0x42});
    flat->jam_hook = jam_answer_next;
    jam_answers = {3};
    start(SLED);
    run(2);
    EXPECT_EQ(flat->registers.a, 0x42);
    EXPECT_EQ(flat->registers.pc, SLED + 3u);
}

TEST_F(InterruptEntry, JamWithoutAnAnswerStopsTheRun)
{
    poke(SLED, {0xea, 0x02});
    start(SLED);
    cpu6510_flat_run(flat);
    EXPECT_EQ(flat->registers.pc, SLED + 1u);
    EXPECT_EQ(flat->clock, 100u + 2 + 1);
}

} // namespace
