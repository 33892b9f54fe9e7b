// Instructions whose bus accesses, cycle counts or results the chips and
// programs depend on: indexed extra reads, read-modify-write stores with
// their flag, the indirect jump's page wrap, JSR reading after its pushes,
// NOOPs that read, the zero-page versus page-handler paths, decimal
// arithmetic and the unstable opcodes' constants, cycles stolen inside an
// instruction, and BRK with ROM traps.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "cpu6510_fixture.h"
#include "machine/maincpu.h"

namespace {

// Runs chosen instructions on a 6510 with flat memory and compares what they did with literal
// expectations. A test puts code and data in RAM, sets registers, calls start and then run, and
// afterwards reads flat->log, flat->clock and flat->registers. Expected clocks are counted from
// 100, the value the clock has when the first instruction begins. Two tables drive the
// parameterised tests, one for the order of bus accesses and one for results; the single tests
// install hooks to take cycles or answer a BRK. The last test sweeps the opcodes and counts their
// logged stores against opcode_write_cycles.
constexpr cpu6510_access_kind R = CPU6510_ACCESS_READ, W = CPU6510_ACCESS_STORE, ZR = CPU6510_ACCESS_ZP_READ,
                              ZW = CPU6510_ACCESS_ZP_STORE, SW = CPU6510_ACCESS_STACK_STORE;
// Cannot collide with a real expectation, since bus values lie in 0 to 255 and clock offsets are
// not negative.
constexpr int ANY = -1;

// A test name from a case's description.
std::string case_name(const char *text)
{
    // GoogleTest accepts only letters, digits and underscores here, so "LDA $2000,X" becomes
    // "LDA__2000_X". Names must also be unique within a suite: two descriptions that differ only
    // in punctuation would clash.
    std::string name;
    // The cast matters because isalnum is undefined for negative char values.
    for (const char *p = text; *p != '\0'; p++)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// One expected log entry. Position counts: entry i of the list is compared with entry i of the
// log.
struct access_want {
    cpu6510_access_kind kind;
    uint16_t address;
    int value;  // ANY: not checked
    int offset; // clock offset from the fetch; ANY for stack accesses
    // Expected state of rmw_pending at the moment of the access: 1 on the final store of INC or
    // DCP, 0 on the read before it.
    int rmw;
};

struct access_case {
    const char *name;
    // Part of the case, not just a place to put code: the branch rows need a chosen distance to
    // the page end, and the JSR row needs its operand inside the stack page.
    uint16_t pc;
    std::vector<uint8_t> program;
    uint8_t a, x, y;
    // Written after the program, so an entry at the same address would replace a program byte.
    std::vector<std::pair<uint16_t, uint8_t>> ram;
    // The complete list, without the ordinary opcode and operand fetches, which are not logged in
    // this setup. An empty list therefore asserts that nothing else touched the bus.
    std::vector<access_want> accesses;
    uint32_t cycles;
    uint16_t pc_after;
};

// Crossing row: $20FF + 1 is $2100, but the low byte is added first without its carry, so $2000 is
// read at +3 and $2100 at +4. JSR row: the third byte lies at $01FE; pushing the return address
// $01FE writes $01 to $01FF and $FE to $01FE, so the high byte read at +5 is $FE and PC ends at
// $FE34, not $1234. Branch rows: $10F0 + 2 + $0D is $10FF, while $1080 + 2 + $7F is $1101, which
// costs the fourth cycle.
const access_case access_cases[] = {
    {"LDA $20FF,X crossing reads the uncorrected address first", 0x0400, {0xbd, 0xff, 0x20}, 0, 1, 0,
     {{0x2100, 0x5e}},
     {{R, 0x2000, ANY, 3, 0}, {R, 0x2100, 0x5e, 4, 0}}, 5, 0x0403},
    {"LDA $2000,X within the page reads once", 0x0400, {0xbd, 0x00, 0x20}, 0, 1, 0, {},
     {{R, 0x2001, ANY, 3, 0}}, 4, 0x0403},
    {"STA $2000,X reads before it stores, also without crossing", 0x0400, {0x9d, 0x00, 0x20}, 0x77, 0, 0, {},
     {{R, 0x2000, ANY, 3, 0}, {W, 0x2000, 0x77, 5, 0}}, 5, 0x0403},
    {"INC abs stores once, at the end, with the read-modify-write flag", 0x0400, {0xee, 0x19, 0xd0}, 0, 0, 0,
     {{0xd019, 0x41}},
     {{R, 0xd019, 0x41, 3, 0}, {W, 0xd019, 0x42, 6, 1}}, 6, 0x0403},
    {"JMP ($10FF) takes the high byte from $1000", 0x0400, {0x6c, 0xff, 0x10}, 0, 0, 0,
     {{0x10ff, 0x34}, {0x1000, 0x12}, {0x1100, 0x56}},
     {{R, 0x10ff, 0x34, 3, 0}, {R, 0x1000, 0x12, 4, 0}}, 5, 0x1234},
    {"JSR reads its target's high byte after the pushes overwrote it", 0x01fc, {0x20, 0x34, 0x12}, 0, 0, 0, {},
     {{SW, 0x01ff, 0x01, ANY, 0}, {SW, 0x01fe, 0xfe, ANY, 0}, {R, 0x01fe, 0xfe, 5, 0}}, 6, 0xfe34},
    {"NOOP abs reads its address", 0x0400, {0x0c, 0x19, 0xd0}, 0, 0, 0, {},
     {{R, 0xd019, ANY, 3, 0}}, 4, 0x0403},
    {"NOOP zp reads nothing", 0x0400, {0x04, 0x19}, 0, 0, 0, {}, {}, 3, 0x0402},
    {"NOOP abs,X crossing reads like a load", 0x0400, {0x1c, 0xff, 0x20}, 0, 2, 0, {},
     {{R, 0x2001, ANY, 3, 0}, {R, 0x2101, ANY, 4, 0}}, 5, 0x0403},
    {"DCP zp,X reads through the page handlers", 0x0400, {0xd7, 0x10}, 0, 2, 0, {{0x12, 0x05}},
     {{R, 0x0012, 0x05, 2, 0}, {W, 0x0012, 0x04, 6, 1}}, 6, 0x0402},
    {"DCP zp reads through the zero-page path", 0x0400, {0xc7, 0x12}, 0, 0, 0, {{0x12, 0x05}},
     {{ZR, 0x0012, 0x05, 2, 0}, {W, 0x0012, 0x04, 5, 1}}, 5, 0x0402},
    {"SAX zp,Y stores through the page handlers", 0x0400, {0x97, 0xf0}, 0x0f, 0x3c, 0x20, {},
     {{W, 0x0010, 0x0c, 4, 0}}, 4, 0x0402},
    {"STX zp,Y stores through the zero-page path", 0x0400, {0x96, 0xf0}, 0, 0x3c, 0x20, {},
     {{ZW, 0x0010, 0x3c, 4, 0}}, 4, 0x0402},
    {"LDA ($FF),Y takes the pointer's high byte from $00", 0x0400, {0xb1, 0xff}, 0, 0, 0x01,
     {{0xff, 0x34}, {0x00, 0x12}, {0x1235, 0x99}},
     {{ZR, 0x00ff, 0x34, ANY, 0}, {ZR, 0x0000, 0x12, ANY, 0}, {R, 0x1235, 0x99, 2, 0}}, 5, 0x0402},
    {"LDA (zp),Y crossing: uncorrected address at +2", 0x0400, {0xb1, 0x40}, 0, 0, 0x20,
     {{0x40, 0xf0}, {0x41, 0x12}},
     {{ZR, 0x0040, ANY, ANY, 0}, {ZR, 0x0041, ANY, ANY, 0}, {R, 0x1210, ANY, 2, 0}, {R, 0x1310, ANY, 3, 0}},
     6, 0x0402},
    {"STA (zp,X) stores at +6", 0x0400, {0x81, 0x3e}, 0x66, 0x02, 0, {{0x40, 0x00}, {0x41, 0x30}},
     {{ZR, 0x0040, ANY, ANY, 0}, {ZR, 0x0041, ANY, ANY, 0}, {W, 0x3000, 0x66, 6, 0}}, 6, 0x0402},
    {"SHA $10FF,Y stores at the effective address", 0x0400, {0x9f, 0xff, 0x10}, 0xff, 0xff, 0x01, {},
     {{R, 0x1000, ANY, 3, 0}, {W, 0x1100, 0x12, 5, 0}}, 5, 0x0403},
    {"taken branch to $10FF stays in the page: 3 cycles", 0x10f0, {0xd0, 0x0d}, 0, 0, 0, {}, {}, 3, 0x10ff},
    {"taken branch to $1101 crosses a page: 4 cycles", 0x1080, {0xd0, 0x7f}, 0, 0, 0, {}, {}, 4, 0x1101},
    {"branch not taken: 2 cycles", 0x1080, {0xf0, 0x7f}, 0, 0, 0, {}, {}, 2, 0x1082},
};

// WithParamInterface rather than TestWithParam, because the fixture already brings in
// testing::Test and a second copy of that base would be ambiguous.
class AccessOrder : public FlatCpuTest, public ::testing::WithParamInterface<access_case> {};

TEST_P(AccessOrder, MakesExactlyTheseAccesses)
{
    const access_case &c = GetParam();
    // The mask wraps a program that runs past $FFFF to $0000 instead of leaving the 64K array.
    for (size_t i = 0; i < c.program.size(); i++)
        flat->ram[(c.pc + i) & 0xffff] = c.program[i];
    for (auto &[address, value] : c.ram)
        flat->ram[address] = value;
    flat->registers.a = c.a;
    flat->registers.x = c.x;
    flat->registers.y = c.y;
    flat->registers.z = 1; // Z clear: BNE taken, BEQ not
    // Called after the registers are set, so the expectations rely on start leaving A, X, Y and
    // the Z state alone.
    start(c.pc);
    run(1);
    // Must be an ASSERT: the loop below indexes the log by the expected count and would read past
    // the end of a shorter one.
    ASSERT_EQ(flat->log.size(), c.accesses.size());
    for (size_t i = 0; i < c.accesses.size(); i++) {
        const cpu6510_access &got = flat->log[i];
        const access_want &want = c.accesses[i];
        EXPECT_EQ(got.kind, want.kind) << "access " << i;
        EXPECT_EQ(got.address, want.address) << "access " << i;
        if (want.value != ANY) {
            EXPECT_EQ(got.value, want.value) << "access " << i;
        }
        if (want.offset != ANY) {
            EXPECT_EQ(got.clock - 100, static_cast<uint32_t>(want.offset)) << "access " << i;
        }
        EXPECT_EQ(got.rmw_pending, want.rmw) << "access " << i;
    }
    // A final store can carry the same clock as the end of the instruction: INC abs stores at +6
    // and takes 6 cycles.
    EXPECT_EQ(flat->clock - 100, c.cycles);
    EXPECT_EQ(flat->registers.pc, c.pc_after);
    // A flag left set would mark the next instruction's accesses as belonging to a
    // read-modify-write.
    EXPECT_EQ(flat->rmw_pending, 0);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, AccessOrder, ::testing::ValuesIn(access_cases),
                         [](const ::testing::TestParamInfo<access_case> &info) {
                             return case_name(info.param.name);
                         });

// ---- results ----------------------------------------------------------------

struct result_case {
    const char *name;
    std::vector<uint8_t> program; // at $0400, one instruction per pass
    // Instructions to execute, not repetitions of the program: PHP followed by PLA needs 2.
    int passes;
    uint8_t a, x, y, sp, status; // status as loaded by PLP
    uint8_t memory;              // at $10
    uint8_t want_a, want_x, want_sp;
    // Flags outside the mask are not compared, and a mask of 0 skips the check. want_flags must
    // stay within the mask, or the row can never pass.
    uint8_t flags_mask, want_flags; // of the status byte
};

// Decimal $99 + $01: the low digits give $A, corrected to 0 with a carry, so the high part reaches
// $A0. N is taken there; the further $60 then yields $00 with carry, and Z stays clear because the
// binary sum is $9A. Decimal $0F + $0F: the low sum $1E is corrected to digit 4 and carries just
// one, giving $14. RRA rotates $01 to $00 with carry out, so 9 + 0 + 1 is $10 in decimal and $0A
// in binary. LAS: $F3 AND $5F is $53.
const result_case result_cases[] = {
    {"decimal ADC $99 + $01: $00 with carry and N", {0x69, 0x01}, 1, 0x99, 0, 0, 0xff, P_DECIMAL, 0,
     0x00, 0, 0xff, P_CARRY | P_SIGN | P_ZERO | P_OVERFLOW, P_CARRY | P_SIGN},
    {"decimal ADC $50 + $50: $00 with N, V and C", {0x69, 0x50}, 1, 0x50, 0, 0, 0xff, P_DECIMAL, 0,
     0x00, 0, 0xff, P_CARRY | P_SIGN | P_ZERO | P_OVERFLOW, P_CARRY | P_SIGN | P_OVERFLOW},
    {"decimal SBC $00 - $01: $99 borrowing, N set", {0xe9, 0x01}, 1, 0x00, 0, 0, 0xff, P_DECIMAL | P_CARRY, 0,
     0x99, 0, 0xff, P_CARRY | P_SIGN | P_ZERO, P_SIGN},
    {"decimal ADC with invalid digits $0F + $0F", {0x69, 0x0f}, 1, 0x0f, 0, 0, 0xff, P_DECIMAL, 0,
     0x14, 0, 0xff, P_CARRY, 0},
    {"decimal RRA adds with the carry the rotation produced", {0x67, 0x10}, 1, 0x09, 0, 0, 0xff, P_DECIMAL, 0x01,
     0x10, 0, 0xff, P_CARRY, 0},
    {"binary RRA for comparison", {0x67, 0x10}, 1, 0x09, 0, 0, 0xff, 0, 0x01, 0x0a, 0, 0xff, P_CARRY, 0},
    {"ANE mixes in $EE", {0x8b, 0xff}, 1, 0x00, 0xff, 0, 0xff, 0, 0, 0xee, 0xff, 0xff, P_SIGN, P_SIGN},
    {"LXA mixes in $EE", {0xab, 0xff}, 1, 0x11, 0x00, 0, 0xff, 0, 0, 0xff, 0xff, 0xff, P_SIGN, P_SIGN},
    {"SHS sets SP to A AND X", {0x9b, 0x00, 0x20}, 1, 0xf0, 0x3c, 0, 0xff, 0, 0, 0xf0, 0x3c, 0x30, 0, 0},
    {"SBX subtracts from A AND X without borrow in", {0xcb, 0x10}, 1, 0x0f, 0xff, 0, 0xff, P_CARRY, 0,
     0x0f, 0xff, 0xff, P_CARRY | P_SIGN, P_SIGN},
    {"ARR binary: $FF with carry in", {0x6b, 0xff}, 1, 0xff, 0, 0, 0xff, P_CARRY, 0,
     0xff, 0, 0xff, P_CARRY | P_OVERFLOW, P_CARRY},
    {"LAS loads A, X and SP with memory AND SP", {0xbb, 0x10, 0x00}, 1, 0, 0, 0, 0x5f, 0, 0xf3,
     0x53, 0x53, 0x53, 0, 0},
    {"PHP then PLA gives the status with bits 4 and 5 set", {0x08, 0x68}, 2, 0, 0, 0, 0xff, P_CARRY, 0,
     P_UNUSED | P_BREAK | P_CARRY, 0, 0xff, 0, 0},
};

class Results : public FlatCpuTest, public ::testing::WithParamInterface<result_case> {};

TEST_P(Results, GivesTheDocumentedResult)
{
    const result_case &c = GetParam();
    for (size_t i = 0; i < c.program.size(); i++)
        flat->ram[0x400 + i] = c.program[i];
    flat->ram[0x10] = c.memory;
    cpu6510_status_set(flat->registers, c.status);
    flat->registers.a = c.a;
    flat->registers.x = c.x;
    flat->registers.y = c.y;
    flat->registers.sp = c.sp;
    start(0x400);
    run(static_cast<uint64_t>(c.passes));
    EXPECT_EQ(flat->registers.a, c.want_a);
    EXPECT_EQ(flat->registers.x, c.want_x);
    EXPECT_EQ(flat->registers.sp, c.want_sp);
    // Masked flags missing from want_flags are checked as clear: the first row expects C and N,
    // and thereby also that Z and V are 0.
    EXPECT_EQ(cpu6510_status_get(flat->registers) & c.flags_mask, c.want_flags);
}

INSTANTIATE_TEST_SUITE_P(Instructions, Results, ::testing::ValuesIn(result_cases),
                         [](const ::testing::TestParamInfo<result_case> &info) {
                             return case_name(info.param.name);
                         });

// ---- cycles stolen inside an instruction -------------------------------------

void steal_two_cycles_on_read(cpu6510_flat *flat, const cpu6510_access &access)
{
    // Testing the kind as well as the address keeps INC's later store to $D012 from taking cycles
    // too, so the shift is applied once.
    if (access.kind == CPU6510_ACCESS_READ && access.address == 0xd012)
        flat->clock += 2;
}

TEST_F(FlatCpuTest, CyclesTakenInsideAnAccessMoveTheRestOfTheInstruction)
{
    poke(0x400, {0xee, 0x12, 0xd0}); // INC $D012
    flat->access_hook = steal_two_cycles_on_read;
    start(0x400);
    run(1);
    ASSERT_EQ(flat->log.size(), 2u);
    // The read is logged at +3, before the hook's two cycles are added; they show first in the
    // store.
    EXPECT_EQ(flat->log[0].clock, 103u);
    EXPECT_EQ(flat->log[1].clock, 108u); // +6, plus the two taken
    EXPECT_EQ(flat->clock, 108u);
}

// ---- BRK and ROM traps ------------------------------------------------------------

int trap_resumes(cpu6510_flat *flat, uint16_t pc)
{
    // Returning 0 means the call was handled, and execution goes on at whatever PC the hook has
    // left in the registers.
    flat->registers.pc = 0x0500;
    return 0;
}
int trap_declines(cpu6510_flat *flat, uint16_t pc)
{
    // Packed with the opcode in the low byte and the operands above it, here $EA42A9. The $EA is
    // not used, because LDA # is two bytes long.
    return 0xa9 | 0x42 << 8 | 0xea << 16; // the ROM's own LDA #$42
}
int no_trap(cpu6510_flat *flat, uint16_t pc)
{
    // Distinct from 0, which would mean handled: -1 lets the BRK run as an ordinary instruction.
    return -1;
}

TEST_F(FlatCpuTest, BrkWithoutTrapPushesPcPlusTwoAndTakesSevenCycles)
{
    poke(0x400, {0x00});
    vector(0xfffe, 0x0600);
    flat->brk_trap_hook = no_trap;
    start(0x400);
    run(1);
    EXPECT_EQ(flat->registers.pc, 0x0600u);
    EXPECT_EQ(flat->clock, 107u);
    // The pushed address is $0402 although BRK is a single byte at $0400; the high byte goes
    // first, to $01FF. With the status byte that makes three pushes, so the vector reads are log
    // entries 3 and 4.
    EXPECT_EQ(flat->ram[0x1ff], 0x04);
    EXPECT_EQ(flat->ram[0x1fe], 0x02);
    // The vector after the pushes, high byte first, the clock already +7.
    ASSERT_EQ(flat->log.size(), 5u);
    EXPECT_EQ(flat->log[3].address, 0xffff);
    EXPECT_EQ(flat->log[4].address, 0xfffe);
    EXPECT_EQ(flat->log[3].clock, 107u);
}

TEST_F(FlatCpuTest, TrapThatHandlesTheCallResumesAfterSevenCycles)
{
    poke(0x400, {0x00});
    flat->brk_trap_hook = trap_resumes;
    start(0x400);
    run(1);
    EXPECT_EQ(flat->registers.pc, 0x0500u);
    // SP is unchanged: a handled trap pushes neither return address nor status.
    EXPECT_EQ(flat->registers.sp, 0xff);
    EXPECT_EQ(flat->clock, 107u);
}

TEST_F(FlatCpuTest, TrapThatDeclinesRunsTheRomInstructionWithoutExtraCycles)
{
    poke(0x400, {0x00});
    flat->brk_trap_hook = trap_declines;
    start(0x400);
    run(1);
    EXPECT_EQ(flat->registers.a, 0x42);
    EXPECT_EQ(flat->registers.pc, 0x0402u);
    // Two cycles, the cost of LDA # alone. RAM at $0400 still holds $00, so the $A9 in last_opcode
    // shows that the hook's answer was executed.
    EXPECT_EQ(flat->clock, 102u);
    EXPECT_EQ(flat->last_opcode, 0xa9u);
    EXPECT_TRUE(flat->log.empty());
}

// ---- the write-cycle table the chips read ---------------------------------------

// The chips learn from opcode_write_cycles whether the processor is in its
// trailing write cycles; the table must agree with what each instruction
// really writes: its stores and pushes, plus the write of the unchanged value
// that a read-modify-write instruction makes before its final store.
TEST_F(FlatCpuTest, WriteCycleTableMatchesWhatEveryInstructionWrites)
{
    for (unsigned opcode = 0; opcode < 256; opcode++) {
        // Selects $02 to $72 in column 2, eight opcodes, plus $92, $B2, $D2 and $F2. The remaining
        // $82, $A2, $C2 and $E2 are ordinary instructions and stay in the sweep.
        bool jam = (opcode & 0x0f) == 0x02 && (opcode < 0x80 || (opcode & 0x10));
        if (jam)
            continue; // the twelve JAMs write nothing and stop the run
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << opcode);
        // Stores of the previous opcode would otherwise remain as data, pointers or vectors for
        // the next one.
        std::fill(std::begin(flat->ram), std::end(flat->ram), 0);
        // The same operand bytes serve as immediate or zero-page $10 and as absolute $2010;
        // shorter instructions ignore the rest, since one instruction is run.
        poke(0x400, {uint8_t(opcode), 0x10, 0x20});
        flat->registers = cpu6510_registers{};
        // Pushes then land from $01FF downwards, clear of the program at $0400.
        flat->registers.sp = 0xff;
        start(0x400);
        run(1);
        int writes = 0;
        // A store with the flag set counts twice, since the log holds one entry where the hardware
        // writes twice: INC abs gives 2. Pushes count singly, so JSR gives 2 and BRK 3.
        for (const cpu6510_access &a : flat->log) {
            if (a.kind == CPU6510_ACCESS_STORE || a.kind == CPU6510_ACCESS_ZP_STORE
                || a.kind == CPU6510_ACCESS_STACK_STORE)
                writes += a.rmw_pending ? 2 : 1;
        }
        EXPECT_EQ(opcode_write_cycles[opcode], writes);
    }
}

} // namespace
