// Interrupt state: IRQ and NMI sources and the clocks that date them, the
// reset/trap/monitor requests, cycle stealing and snapshot-time reloading.

#include "core/interrupt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture registers two sources on a new state, so cia1 and cia2 hold the ids 0 and 1, which
// are also the indexes of their entries in names and lines. TearDown() deletes the state, so a
// test must not delete it itself.
class InterruptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = interrupt_state_create();
        // The state keeps this address and not a copy of the value, as the reset test checks by
        // comparing pointers, so the variable has to live as long as the state.
        interrupt_state_setup(state, &last_opcode);
        cia1 = interrupt_add_source(state, "CIA1");
        cia2 = interrupt_add_source(state, "CIA2");
    }
    void TearDown() override { interrupt_state_delete(state); }

    interrupt_state *state = nullptr;
    uint32_t last_opcode = 0;
    int cia1 = -1, cia2 = -1;
};

TEST_F(InterruptTest, SourcesAreNumberedInRegistrationOrder)
{
    EXPECT_EQ(cia1, 0);
    EXPECT_EQ(cia2, 1);
    EXPECT_EQ(interrupt_add_source(state, "RestoreKEY"), 2);
    EXPECT_EQ(state->names[2], "RestoreKEY");
    EXPECT_EQ(state->lines[2], 0u);
}

TEST_F(InterruptTest, IrqStaysPendingWhileAnySourceHoldsIt)
{
    interrupt_set_irq(state, cia1, 1, 100);
    interrupt_set_irq(state, cia2, 1, 120);
    interrupt_set_irq(state, cia1, 1, 130); // already held: no count, no re-dating
    EXPECT_EQ(state->nirq, 2);
    // The clock follows the latest new raise: 100 from cia1, then 120 from cia2.
    EXPECT_EQ(state->irq_clock, 120u);
    EXPECT_TRUE(state->pending & IK_IRQ);

    // Two sources hold the line, so this release takes nirq from 2 to 1 and the flag has to
    // survive it. IK_IRQ goes with the release that brings the count to 0.
    interrupt_set_irq(state, cia1, 0, 140);
    EXPECT_EQ(state->nirq, 1);
    EXPECT_TRUE(state->pending & IK_IRQ);
    interrupt_set_irq(state, cia1, 0, 141); // already released
    EXPECT_EQ(state->nirq, 1);
    interrupt_set_irq(state, cia2, 0, 150);
    EXPECT_EQ(state->nirq, 0);
    EXPECT_FALSE(state->pending & IK_IRQ);
    EXPECT_EQ(state->lines[0] | state->lines[1], 0u);
}

TEST_F(InterruptTest, NmiIsLatchedOnTheFirstEdgeOnly)
{
    // The raise takes nnmi from 0 to 1, and that edge sets IK_NMI and dates it 100. The release
    // brings the count back to 0 but leaves the flag, unlike an IRQ, whose flag goes with its last
    // holder.
    interrupt_set_nmi(state, cia2, 1, 100);
    interrupt_set_nmi(state, cia2, 0, 101); // released before the processor looked
    EXPECT_TRUE(state->pending & IK_NMI);
    EXPECT_EQ(state->nnmi, 0);
    EXPECT_EQ(state->nmi_clock, 100u);

    interrupt_set_nmi(state, cia1, 1, 110); // still pending: not re-dated
    EXPECT_EQ(state->nmi_clock, 100u);
    state->pending &= ~IK_NMI; // the processor takes it
    interrupt_set_nmi(state, cia2, 1, 120); // cia1 holds the line: no new edge
    EXPECT_FALSE(state->pending & IK_NMI);
    // Both sources count as holders, although the second raise made no edge.
    EXPECT_EQ(state->nnmi, 2);
}

TEST_F(InterruptTest, UnknownSourcesAndNoStateAreIgnored)
{
    // Valid ids are 0 and 1 here: 2 is the first one past the end, 7 lies further out, and -1
    // tries the lower bound.
    interrupt_set_irq(state, 2, 1, 10);
    interrupt_set_irq(state, -1, 1, 10);
    interrupt_set_nmi(state, 7, 1, 10);
    interrupt_reload_irq(state, 2, 1);
    interrupt_set_irq(nullptr, 0, 1, 10);
    interrupt_set_nmi(nullptr, 0, 1, 10);
    EXPECT_EQ(state->nirq, 0);
    EXPECT_EQ(state->nnmi, 0);
    EXPECT_EQ(state->pending, 0u);
    // No expectation follows the calls without a state; that they return at all is the test.
    interrupt_state_delete(nullptr);
}

TEST_F(InterruptTest, ReleasingALineNobodyCountedIsReportedAndIgnored)
{
    // Restored lines without their counts, as from an inconsistent snapshot.
    interrupt_reload_irq(state, cia1, 1);
    // restore_counting is still 0, so both reloads mark the line and leave nirq and nnmi at 0.
    // That is the mismatch the two releases below need.
    interrupt_reload_nmi(state, cia1, 1, 0);
    ASSERT_EQ(state->nirq, 0);

    testing::internal::CaptureStderr();
    // Each release finds its line bit set but a count of 0. Taking one off would give -1, so the
    // call reports the mismatch and leaves both the bit and the count as they are.
    interrupt_set_irq(state, cia1, 0, 50);
    interrupt_set_nmi(state, cia1, 0, 50);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("interrupt_set_irq(): wrong nirq!"), std::string::npos) << log;
    EXPECT_NE(log.find("interrupt_set_nmi(): wrong nnmi!"), std::string::npos) << log;
    EXPECT_EQ(state->lines[0], INTERRUPT_LINE_IRQ | INTERRUPT_LINE_NMI);
    EXPECT_EQ(state->nirq, 0);
    EXPECT_EQ(state->nnmi, 0);
}

// One row of the dating test: stolen_run_end and clock go in, and dated is the clock expected for
// the IRQ and the NMI alike.
struct dating_case {
    const char *name;
    uint32_t stolen_run_end;
    uint32_t clock;
    uint32_t dated;
};

// A clock below stolen_run_end moves to stolen_run_end - 1, any other stays. With an end of 1005 a
// raise at 1000 is dated 1004; with an end of 1000 it keeps 1000.
const dating_case dating_cases[] = {
    {"raised during a stall: the stall's last cycle", 1005, 1000, 1004},
    {"raised as the stall ends", 1000, 1000, 1000},
    {"raised after the stall", 900, 1000, 1000},
};

TEST_F(InterruptTest, InterruptRaisedDuringAStallIsDatedAtItsEnd)
{
    for (const dating_case &c : dating_cases) {
        SCOPED_TRACE(c.name);
        // Without this the lines would still be held from the row before, and the new raises would
        // be neither counted nor dated. The sources survive the clearing, so both ids stay valid,
        // but stolen_run_end goes to 0 and has to be set afterwards.
        interrupt_state_clear(state);
        state->stolen_run_end = c.stolen_run_end;
        interrupt_set_irq(state, cia1, 1, c.clock);
        interrupt_set_nmi(state, cia2, 1, c.clock);
        EXPECT_EQ(state->irq_clock, c.dated);
        EXPECT_EQ(state->nmi_clock, c.dated);
    }
}

TEST_F(InterruptTest, StolenCyclesExtendTheRunAndMovePendingInterrupts)
{
    uint32_t clock = 500;
    // No interrupt flag is set here, yet both clocks move with the stolen cycles: 490 + 3 + 2 =
    // 495 and 495 + 3 + 2 = 500.
    state->irq_clock = 490;
    state->nmi_clock = 495;
    interrupt_steal_cycles(state, &clock, 500, 3, 0);
    // This window starts at 503, just where the first one ended, so it joins that run: the length
    // becomes 3 + 2 = 5 and the end 503 + 2 = 505.
    interrupt_steal_cycles(state, &clock, 503, 2, 0);
    EXPECT_EQ(state->stolen_run_length, 5u);
    EXPECT_EQ(state->stolen_run_end, 505u);
    EXPECT_EQ(clock, 505u);
    EXPECT_EQ(state->irq_clock, 495u);
    EXPECT_EQ(state->nmi_clock, 500u);

    interrupt_steal_cycles(state, &clock, 600, 0, 9); // nothing stolen
    EXPECT_EQ(clock, 505u);
    EXPECT_EQ(state->stolen_run_end, 505u);

    // A stall that does not follow on starts a new run; the cycles of the
    // window not taken from the processor still extend its end.
    interrupt_steal_cycles(state, &clock, 600, 3, 1);
    // The length counts the 3 stolen cycles alone, the end is 600 + 3 + 1 = 604, and the
    // processor's clock gains just the stolen ones: 505 + 3 = 508.
    EXPECT_EQ(state->stolen_run_length, 3u);
    EXPECT_EQ(state->stolen_run_end, 604u);
    EXPECT_EQ(clock, 508u);
}

// Log of the callbacks that ran, in order. It outlives a test, so the test that reads it empties
// it first.
std::vector<std::string> trap_calls;
void trap_first(uint16_t pc, void *data) { trap_calls.push_back("first"); }
// data must point to a zero-terminated string, because it is written to the log next to the
// program counter received.
void trap_second(uint16_t pc, void *data)
{
    trap_calls.push_back("second " + std::to_string(pc) + " " + static_cast<const char *>(data));
}

TEST_F(InterruptTest, LaterTrapRequestReplacesTheEarlierOne)
{
    trap_calls.clear();
    // The callback's data is a plain void pointer, to which a string literal does not convert in
    // C++, hence the writable array.
    static char tag[] = "data";
    interrupt_request_trap(state, trap_first, nullptr);
    interrupt_request_trap(state, trap_second, tag);
    EXPECT_TRUE(state->pending & IK_TRAP);
    // 0x1c000 loses its top bit on the way into the uint16_t parameter and arrives as 0xc000,
    // which is 49152.
    interrupt_take_trap(state, 0x1c000); // the program counter is 16 bits
    EXPECT_FALSE(state->pending & IK_TRAP);
    EXPECT_EQ(trap_calls, (std::vector<std::string>{"second 49152 data"}));
}

// The hook takes no argument, so it counts in a global that the test sets to 0 before use.
int reset_hook_calls;
void count_reset(void) { reset_hook_calls++; }
// Its address is all that matters: the reset test installs it to see the pointer go back to null.
void nmi_hook(void) {}

TEST_F(InterruptTest, ResetAndMonitorRequestsAndTheirService)
{
    reset_hook_calls = 0;
    interrupt_take_reset(state); // no hook: only the flag goes
    interrupt_set_reset_hook(state, count_reset);
    interrupt_request_reset(state);
    EXPECT_EQ(state->pending, static_cast<uint32_t>(IK_RESET));
    interrupt_take_reset(state);
    EXPECT_EQ(state->pending, 0u);
    EXPECT_EQ(reset_hook_calls, 1);

    interrupt_request_monitor(state);
    EXPECT_EQ(state->pending, static_cast<uint32_t>(IK_MONITOR));
    interrupt_cancel_monitor(state);
    // Two flags are set by hand, so the exact comparison shows both that the monitor request is
    // gone and that clearing IK_SYNC leaves IK_IRQ standing.
    state->pending |= IK_SYNC | IK_IRQ;
    interrupt_clear_sync_request(state);
    EXPECT_EQ(state->pending, static_cast<uint32_t>(IK_IRQ));
}

TEST_F(InterruptTest, ResetClearsEverythingButTheSources)
{
    // The state is filled with values other than the defaults first, since clearing an untouched
    // state would prove nothing.
    interrupt_set_irq(state, cia1, 1, 100);
    interrupt_set_nmi(state, cia2, 1, 100);
    interrupt_set_nmi_hook(state, nmi_hook);
    interrupt_set_reset_hook(state, count_reset);
    interrupt_request_trap(state, trap_first, nullptr);
    uint32_t clock = 0;
    interrupt_steal_cycles(state, &clock, 0, 4, 0);
    state->restore_counting = 1;

    interrupt_state_clear(state);
    // Ids already handed out must stay valid, so the names, the number of lines and the
    // last_opcode pointer survive, while the line bits themselves go to 0.
    EXPECT_EQ(state->source_count(), 2u);
    EXPECT_EQ(state->names, (std::vector<std::string>{"CIA1", "CIA2"}));
    EXPECT_EQ(state->lines, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(state->last_opcode, &last_opcode);
    EXPECT_EQ(state->nirq, 0);
    EXPECT_EQ(state->nnmi, 0);
    EXPECT_EQ(state->irq_clock | state->nmi_clock, 0u);
    EXPECT_EQ(state->pending, 0u);
    EXPECT_EQ(state->nmi_hook, nullptr);
    EXPECT_EQ(state->reset_hook, nullptr);
    EXPECT_EQ(state->trap_function, nullptr);
    EXPECT_EQ(state->stolen_run_length | state->stolen_run_end, 0u);
    EXPECT_EQ(state->restore_counting, 0);

    interrupt_take_trap(state, 0); // nothing left to call
    EXPECT_EQ(state->pending, 0u);
}

TEST_F(InterruptTest, ClockShiftFloorsAtZeroAndLeavesTheRunLength)
{
    state->irq_clock = 5000;
    state->nmi_clock = 300;
    state->stolen_run_end = 1000;
    state->stolen_run_length = 7;
    // A direction of -1 subtracts with a floor: 5000 - 1000 = 4000, but 300 gives 0 instead of
    // wrapping round to a huge unsigned value.
    interrupt_shift_clocks(state, 1000, -1);
    EXPECT_EQ(state->irq_clock, 4000u);
    EXPECT_EQ(state->nmi_clock, 0u);
    EXPECT_EQ(state->stolen_run_end, 0u); // not above the amount
    // The length is a number of cycles and not a point in time, so no shift touches it.
    EXPECT_EQ(state->stolen_run_length, 7u);
    interrupt_shift_clocks(state, 1000, 0);
    EXPECT_EQ(state->irq_clock, 4000u);
    interrupt_shift_clocks(state, 1000, 1);
    EXPECT_EQ(state->irq_clock, 5000u);
    // Shifting up does not undo the floor: this clock was 300, went to 0 and comes back as 1000.
    EXPECT_EQ(state->nmi_clock, 1000u);
    EXPECT_EQ(state->stolen_run_end, 1000u);
    EXPECT_EQ(state->stolen_run_length, 7u);
}

TEST_F(InterruptTest, ReloadWithoutCountingRestoresOnlyTheLines)
{
    // Counts and flags read from the snapshot stay as read.
    state->nirq = 1;
    state->pending = IK_IRQ;
    // restore_counting is 0 in a new state, so the reloads leave the count of 1 and the flags set
    // above alone.
    interrupt_reload_irq(state, cia1, 1);
    interrupt_reload_nmi(state, cia2, 1, 0);
    interrupt_reload_irq(state, cia2, 0);
    EXPECT_EQ(state->lines, (std::vector<uint32_t>{INTERRUPT_LINE_IRQ, INTERRUPT_LINE_NMI}));
    EXPECT_EQ(state->nirq, 1);
    EXPECT_EQ(state->nnmi, 0);
    EXPECT_EQ(state->pending, static_cast<uint32_t>(IK_IRQ));
}

TEST_F(InterruptTest, ReloadWithCountingRebuildsCountsFromTheChipsLines)
{
    // An older snapshot without the count words: the chips' lines rebuild them.
    state->restore_counting = 1;
    state->irq_clock = 777;
    state->nmi_clock = 900;
    interrupt_reload_irq(state, cia1, 1);
    interrupt_reload_irq(state, cia2, 1);
    // The line is already held, so this repeat is not counted and nirq ends at 2, not 3.
    interrupt_reload_irq(state, cia2, 1);
    interrupt_reload_nmi(state, cia2, 1, 1000);
    EXPECT_EQ(state->nirq, 2);
    EXPECT_EQ(state->nnmi, 1);
    EXPECT_EQ(state->pending, static_cast<uint32_t>(IK_IRQ | IK_NMI));
    EXPECT_EQ(state->irq_clock, 777u); // timing stays as read

    interrupt_reload_irq(state, cia1, 0);
    EXPECT_TRUE(state->pending & IK_IRQ);
    interrupt_reload_irq(state, cia2, 0);
    EXPECT_FALSE(state->pending & IK_IRQ);
    EXPECT_EQ(state->nirq, 0);

    // A released NMI withdraws the pending one only when it is dated now.
    interrupt_reload_nmi(state, cia2, 0, 1000);
    EXPECT_TRUE(state->pending & IK_NMI);
    EXPECT_EQ(state->nnmi, 0);
    // The flag outlived the release dated 1000 because nmi_clock still holds 900: a reload does
    // not store the clock it is given. The release dated 900 below matches and clears the flag.
    interrupt_reload_nmi(state, cia1, 1, 900);
    interrupt_reload_nmi(state, cia1, 0, 900);
    EXPECT_FALSE(state->pending & IK_NMI);
}

} // namespace
