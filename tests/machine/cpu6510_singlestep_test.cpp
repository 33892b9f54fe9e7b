// Every opcode against the recorded single-step cases of a real NMOS 6502
// (1000 per opcode): final registers, the listed RAM, the cycle count, and
// the bus accesses.
//
// Rules of the comparison, where this machine's processor deliberately does
// not do what the recorded chip does cycle by cycle:
// - Accesses. The recording lists every cycle, dummy reads and writes
//   included; this processor makes only the accesses the chips can observe
//   (see machine/cpu6510_ops.h). Each access it makes is checked twice: its
//   clock offset and path (page handlers, zero page, stack) against this
//   machine's access table below, and its address, value and direction
//   against the recorded cycle the hardware makes it in. Offsets differ from
//   the hardware cycle (a read at +k is hardware cycle k, a store at +k is
//   cycle k-1) in zp,X and zp,Y reads, (zp,X) reads, (zp),Y reads and the
//   uncorrected-address read of indexed stores and read-modify-write, and in
//   the BRK vector, read high byte first with the clock already at +7.
//   Stack and pointer accesses carry no clock of their own.
// - Status byte. The recording normalises bits 4 and 5 (bit 5 set, bit 4
//   clear); this processor keeps them in P as PLP or RTI loaded them, sets
//   B with BRK and clears it on interrupts. So the recorded P is compared
//   with bits 4 and 5 masked, and bits 4 and 5 of P are checked against
//   that rule; pushed status bytes are compared in full through the RAM.
// - JAM. The recording shows a fragment of the halted chip; this processor
//   asks what to do, and the answer 0 costs one cycle with PC unchanged.
// - NOOP abs ($0C) and NOOP abs,X ($1C $3C $5C $7C $DC $FC). The recording
//   gives $0C three cycles without a read of its address, and the abs,X
//   forms four cycles with one read of the effective address, crossing or
//   not. This machine's NOOPs read like loads (the real chip's behaviour, on
//   which a NOOP $D019 that acknowledges a VIC-II interrupt relies): $0C
//   reads its address at +3 in 4 cycles, the abs,X forms read at +3, or
//   the uncorrected address at +3 and the effective one at +4 in 5 cycles.
//   For these the cycle count and the read addresses are checked against
//   that rule; registers and RAM against the recording.
// The unstable opcodes (ANE, LXA, SHA, SHS, SHX, SHY) agree with this
// machine's constants in the recording, so they are compared like the rest.

#include "machine/cpu6510_flat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/testdata.h"

namespace {

// ---- the recorded cases -----------------------------------------------------

struct step_state {
    uint16_t pc;
    uint8_t sp, a, x, y, p;
    std::vector<std::pair<uint16_t, uint8_t>> ram;
};

struct step_cycle {
    uint16_t address;
    uint8_t value;
    char direction; // 'r' or 'w'
};

struct step_case {
    std::string name;
    step_state initial, final;
    std::vector<step_cycle> cycles;
};

// Reads the file; false when it is cut short. 16-bit values are high byte first.
bool step_cases_read(const std::string &path, std::vector<step_case> &cases)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t i = 0;
    auto need = [&](size_t n) { return i + n <= d.size(); };
    auto state = [&](step_state &s) {
        if (!need(8))
            return false;
        s.pc = static_cast<uint16_t>(d[i] << 8 | d[i + 1]);
        s.sp = d[i + 2], s.a = d[i + 3], s.x = d[i + 4], s.y = d[i + 5], s.p = d[i + 6];
        size_t n = d[i + 7];
        i += 8;
        if (!need(n * 3))
            return false;
        for (size_t k = 0; k < n; k++, i += 3)
            s.ram.emplace_back(static_cast<uint16_t>(d[i] << 8 | d[i + 1]), d[i + 2]);
        return true;
    };
    while (i < d.size()) {
        step_case c;
        if (!need(10))
            return false;
        c.name.assign(reinterpret_cast<const char *>(&d[i]), strnlen(reinterpret_cast<const char *>(&d[i]), 10));
        i += 10;
        if (!state(c.initial) || !state(c.final) || !need(1))
            return false;
        size_t n = d[i++];
        if (!need(n * 4))
            return false;
        for (size_t k = 0; k < n; k++, i += 4)
            c.cycles.push_back({static_cast<uint16_t>(d[i] << 8 | d[i + 1]), d[i + 2], static_cast<char>(d[i + 3])});
        cases.push_back(std::move(c));
    }
    return true;
}

// ---- this machine's access table -------------------------------------------

// Mode and class of each opcode, as in the opcode map. Classes: r read,
// w store, m read-modify-write, n no access (NOOP zp, zp,X); a trailing p
// marks the accesses that take the page handlers in place of the zero page.
const char *const opcode_map[16] = {
    "brk izxr jam izxm zpn zpr zpm zpm psh imm imp imm absr absr absm absm",
    "rel izyr jam izym zpxn zpxr zpxm zpxm imp abyr imp abym abxr abxr abxm abxm",
    "jsr izxr jam izxm zpr zpr zpm zpm pul imm imp imm absr absr absm absm",
    "rel izyr jam izym zpxn zpxr zpxm zpxm imp abyr imp abym abxr abxr abxm abxm",
    "rti izxr jam izxm zpn zpr zpm zpm psh imm imp imm jmp absr absm absm",
    "rel izyr jam izym zpxn zpxr zpxm zpxm imp abyr imp abym abxr abxr abxm abxm",
    "rts izxr jam izxm zpn zpr zpm zpm pul imm imp imm jmi absr absm absm",
    "rel izyr jam izym zpxn zpxr zpxm zpxm imp abyr imp abym abxr abxr abxm abxm",
    "imm izxw imm izxw zpw zpw zpw zpw imp imm imp imm absw absw absw absw",
    "rel izyw jam izyw zpxw zpxw zpyw zpywp imp abyw imp abyw abxw abxw abyw abyw",
    "imm izxr imm izxr zpr zpr zpr zpr imp imm imp imm absr absr absr absr",
    "rel izyr jam izyr zpxr zpxr zpyr zpyr imp abyr imp abyr abxr abxr abyr abyr",
    "imm izxr imm izxm zpr zpr zpm zpm imp imm imp imm absr absr absm absm",
    "rel izyr jam izym zpxn zpxr zpxmp zpxmp imp abyr imp abym abxr abxr abxm abxm",
    "imm izxr imm izxm zpr zpr zpm zpm imp imm imp imm absr absr absm absm",
    "rel izyr jam izym zpxn zpxr zpxm zpxm imp abyr imp abym abxr abxr abxm abxm",
};

std::string opcode_token(unsigned opcode)
{
    std::istringstream row(opcode_map[opcode >> 4]);
    std::string token;
    for (unsigned i = 0; i <= (opcode & 15); i++)
        row >> token;
    return token;
}

constexpr int ANY_CLOCK = -1;

// One access the processor makes: its path, its clock offset from the fetch
// (ANY_CLOCK for stack and pointer accesses), the recorded cycle that holds
// the same access on the hardware, and the read-modify-write flag.
struct expected_access {
    cpu6510_access_kind kind;
    int offset;
    int cycle;
    int rmw;
};

bool opcode_reads_second_operand(unsigned opcode)
{
    unsigned column = opcode & 15;
    return column >= 0x0c || ((opcode & 0x10) && (column == 0x09 || column == 0x0b));
}

std::vector<expected_access> expected_accesses(unsigned opcode, bool crossing)
{
    const cpu6510_access_kind R = CPU6510_ACCESS_READ, W = CPU6510_ACCESS_STORE, ZR = CPU6510_ACCESS_ZP_READ,
                              ZW = CPU6510_ACCESS_ZP_STORE, SR = CPU6510_ACCESS_STACK_READ,
                              SW = CPU6510_ACCESS_STACK_STORE;
    // The fetch through the page handlers (the window is off in this test).
    std::vector<expected_access> e = {{R, 0, 0, 0}, {R, 1, 1, 0}};
    if (opcode_reads_second_operand(opcode))
        e.push_back({R, 2, 2, 0});
    std::string t = opcode_token(opcode);
    size_t length = t.compare(0, 2, "zp") == 0 && t[2] != 'x' && t[2] != 'y' ? 2 : 3;
    std::string mode = t.substr(0, length);
    char cls = t.size() > length ? t[length] : ' ';
    bool page = t.size() > length + 1 && t[length + 1] == 'p';
    auto add = [&](std::initializer_list<expected_access> list) { e.insert(e.end(), list); };
    if (t == "brk") // vector high byte first, clock already at +7
        add({{SW, ANY_CLOCK, 2, 0}, {SW, ANY_CLOCK, 3, 0}, {SW, ANY_CLOCK, 4, 0}, {R, 7, 6, 0}, {R, 7, 5, 0}});
    else if (t == "jsr") // the target's high byte after the pushes
        add({{SW, ANY_CLOCK, 3, 0}, {SW, ANY_CLOCK, 4, 0}, {R, 5, 5, 0}});
    else if (t == "rts")
        add({{SR, ANY_CLOCK, 3, 0}, {SR, ANY_CLOCK, 4, 0}});
    else if (t == "rti")
        add({{SR, ANY_CLOCK, 3, 0}, {SR, ANY_CLOCK, 4, 0}, {SR, ANY_CLOCK, 5, 0}});
    else if (t == "psh")
        add({{SW, ANY_CLOCK, 2, 0}});
    else if (t == "pul")
        add({{SR, ANY_CLOCK, 3, 0}});
    else if (t == "jmi")
        add({{R, 3, 3, 0}, {R, 4, 4, 0}});
    else if (mode == "zp")
        cls == 'r' ? add({{ZR, 2, 2, 0}}) : cls == 'w' ? add({{ZW, 3, 2, 0}})
        : cls == 'm' ? add({{ZR, 2, 2, 0}, {W, 5, 4, 1}}) : void();
    else if (mode == "zpx" || mode == "zpy")
        cls == 'r' ? add({{ZR, 2, 3, 0}}) : cls == 'w' ? add({{page ? W : ZW, 4, 3, 0}})
        : cls == 'm' ? add({{page ? R : ZR, 2, 3, 0}, {W, 6, 5, 1}}) : void();
    else if (mode == "abs")
        cls == 'r' ? add({{R, 3, 3, 0}}) : cls == 'w' ? add({{W, 4, 3, 0}})
                                          : add({{R, 3, 3, 0}, {W, 6, 5, 1}});
    else if (mode == "abx" || mode == "aby")
        cls == 'r' ? (crossing ? add({{R, 3, 3, 0}, {R, 4, 4, 0}}) : add({{R, 3, 3, 0}}))
        : cls == 'w' ? add({{R, 3, 3, 0}, {W, 5, 4, 0}})
                     : add({{R, 3, 3, 0}, {R, 4, 4, 0}, {W, 7, 6, 1}});
    else if (mode == "izx") {
        add({{ZR, ANY_CLOCK, 3, 0}, {ZR, ANY_CLOCK, 4, 0}});
        cls == 'r' ? add({{R, 2, 5, 0}}) : cls == 'w' ? add({{W, 6, 5, 0}})
                                          : add({{R, 2, 5, 0}, {W, 8, 7, 1}});
    } else if (mode == "izy") {
        add({{ZR, ANY_CLOCK, 2, 0}, {ZR, ANY_CLOCK, 3, 0}});
        cls == 'r' ? (crossing ? add({{R, 2, 4, 0}, {R, 3, 5, 0}}) : add({{R, 2, 4, 0}}))
        : cls == 'w' ? add({{R, 5, 4, 0}, {W, 6, 5, 0}})
                     : add({{R, 5, 4, 0}, {R, 6, 5, 0}, {W, 8, 7, 1}});
    }
    return e;
}

// Whether the indexed mode of the opcode crosses a page in this case.
bool case_crosses_page(unsigned opcode, const step_case &c)
{
    auto ram = [&](uint32_t address) -> uint8_t {
        for (auto &[a, v] : c.initial.ram)
            if (a == (address & 0xffff))
                return v;
        return 0;
    };
    std::string t = opcode_token(opcode);
    uint32_t pc = c.initial.pc, base;
    uint8_t index;
    if (t.compare(0, 3, "abx") == 0 || t.compare(0, 3, "aby") == 0) {
        base = ram(pc + 1) | ram(pc + 2) << 8;
        index = t[2] == 'x' ? c.initial.x : c.initial.y;
    } else if (t.compare(0, 3, "izy") == 0) {
        uint8_t z = ram(pc + 1);
        base = ram(z) | ram(static_cast<uint8_t>(z + 1)) << 8;
        index = c.initial.y;
    } else {
        return false;
    }
    return ((base + index) ^ base) & 0xff00;
}

// NOOP abs and abs,X, whose recorded cycles do not show a load's accesses.
bool opcode_is_noop_absolute(unsigned opcode)
{
    return opcode == 0x0c || ((opcode & 0x1f) == 0x1c && opcode != 0x9c && opcode != 0xbc);
}

// The addresses such a NOOP reads after its fetch, as a load would.
std::vector<uint16_t> noop_read_addresses(unsigned opcode, const step_case &c, const uint8_t *ram)
{
    uint32_t pc = c.initial.pc;
    uint32_t base = ram[(pc + 1) & 0xffff] | ram[(pc + 2) & 0xffff] << 8;
    if (opcode == 0x0c)
        return {static_cast<uint16_t>(base)};
    uint32_t e = base + c.initial.x;
    if (!((e ^ base) & 0xff00))
        return {static_cast<uint16_t>(e)};
    return {static_cast<uint16_t>((base & 0xff00) | (e & 0xff)), static_cast<uint16_t>(e)};
}

// ---- running one case -------------------------------------------------------

constexpr uint32_t CASE_CLOCK = 1000;

const char *kind_name(cpu6510_access_kind kind)
{
    static const char *const names[] = {"read", "store", "zp read", "zp store", "stack read", "stack store"};
    return names[kind];
}

bool kind_is_store(cpu6510_access_kind kind)
{
    return kind == CPU6510_ACCESS_STORE || kind == CPU6510_ACCESS_ZP_STORE || kind == CPU6510_ACCESS_STACK_STORE;
}

int jam_answer_continue(cpu6510_flat *flat, uint16_t pc)
{
    (*static_cast<int *>(flat->user))++;
    return 0;
}

class Cpu6510SingleStep : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override { flat = cpu6510_flat_create(); }
    void TearDown() override { cpu6510_flat_delete(flat); }

    void load(const step_case &c)
    {
        for (auto &[address, value] : c.initial.ram)
            flat->ram[address] = value;
        flat->registers = cpu6510_registers{};
        flat->registers.pc = c.initial.pc;
        flat->registers.sp = c.initial.sp;
        flat->registers.a = c.initial.a;
        flat->registers.x = c.initial.x;
        flat->registers.y = c.initial.y;
        cpu6510_status_set(flat->registers, c.initial.p);
        flat->clock = CASE_CLOCK;
        flat->last_opcode = 0;
        flat->window_limit = -1; // every fetch through the bus, so it is recorded
        flat->log.clear();
    }

    // Returns a description of the first difference, or "".
    std::string run_case(unsigned opcode, const step_case &c);
    std::string check_registers(unsigned opcode, const step_case &c);
    std::string check_accesses(unsigned opcode, const step_case &c);

    cpu6510_flat *flat = nullptr;
};

std::string Cpu6510SingleStep::check_registers(unsigned opcode, const step_case &c)
{
    const cpu6510_registers &r = flat->registers;
    char text[200];
    uint8_t status = cpu6510_status_get(r);
    if (r.pc != c.final.pc || r.sp != c.final.sp || r.a != c.final.a || r.x != c.final.x || r.y != c.final.y ||
        (status & 0xcf) != (c.final.p & 0xcf)) {
        snprintf(text, sizeof text, "registers PC %04X SP %02X A %02X X %02X Y %02X P %02X, recorded %04X %02X %02X %02X %02X %02X",
                 r.pc, r.sp, r.a, r.x, r.y, status, c.final.pc, c.final.sp, c.final.a, c.final.x, c.final.y, c.final.p);
        return text;
    }
    // Bits 4 and 5 of P: loaded by PLP and RTI, B set by BRK, else untouched.
    uint8_t want = c.initial.p & 0x30;
    if (opcode == 0x28 || opcode == 0x40)
        want = flat->ram[0x100 + static_cast<uint8_t>(c.initial.sp + 1)] & 0x30;
    else if (opcode == 0x00)
        want |= P_BREAK;
    if ((r.p & 0x30) != want) {
        snprintf(text, sizeof text, "P bits 4-5 %02X, expected %02X", r.p & 0x30, want);
        return text;
    }
    for (auto &[address, value] : c.final.ram) {
        if (flat->ram[address] != value) {
            snprintf(text, sizeof text, "RAM $%04X = %02X, recorded %02X", address, flat->ram[address], value);
            return text;
        }
    }
    size_t cycles = c.cycles.size();
    if (opcode_is_noop_absolute(opcode))
        cycles = 4 + (case_crosses_page(opcode, c) ? 1 : 0);
    if (flat->clock - CASE_CLOCK != cycles) {
        snprintf(text, sizeof text, "%u cycles, expected %zu", flat->clock - CASE_CLOCK, cycles);
        return text;
    }
    if (flat->rmw_pending != 0)
        return "read-modify-write flag left set";
    return "";
}

std::string Cpu6510SingleStep::check_accesses(unsigned opcode, const step_case &c)
{
    std::vector<expected_access> want = expected_accesses(opcode, case_crosses_page(opcode, c));
    char text[200];
    if (flat->log.size() != want.size()) {
        snprintf(text, sizeof text, "%zu accesses, expected %zu", flat->log.size(), want.size());
        return text;
    }
    for (size_t i = 0; i < want.size(); i++) {
        const cpu6510_access &got = flat->log[i];
        const expected_access &w = want[i];
        int offset = static_cast<int>(got.clock - CASE_CLOCK);
        if (got.kind != w.kind || (w.offset != ANY_CLOCK && offset != w.offset) || got.rmw_pending != w.rmw) {
            snprintf(text, sizeof text, "access %zu: %s at +%d (flag %d), expected %s at +%d (flag %d)", i,
                     kind_name(got.kind), offset, got.rmw_pending, kind_name(w.kind), w.offset, w.rmw);
            return text;
        }
        if (opcode_is_noop_absolute(opcode) && w.cycle >= 3) {
            uint16_t address = noop_read_addresses(opcode, c, flat->ram).at(static_cast<size_t>(w.cycle) - 3);
            if (got.address != address || got.value != flat->ram[address]) {
                snprintf(text, sizeof text, "access %zu: read $%04X, expected $%04X", i, got.address, address);
                return text;
            }
            continue;
        }
        const step_cycle &hw = c.cycles.at(static_cast<size_t>(w.cycle));
        if (got.address != hw.address || got.value != hw.value || kind_is_store(got.kind) != (hw.direction == 'w')) {
            snprintf(text, sizeof text, "access %zu: %s $%04X = %02X, recorded cycle %d %c $%04X = %02X", i,
                     kind_name(got.kind), got.address, got.value, w.cycle, hw.direction, hw.address, hw.value);
            return text;
        }
    }
    return "";
}

std::string Cpu6510SingleStep::run_case(unsigned opcode, const step_case &c)
{
    load(c);
    if (opcode_token(opcode) == "jam") {
        // Registers, RAM and PC stay; the answer 0 costs one cycle.
        int asked = 0;
        flat->user = &asked;
        flat->jam_hook = jam_answer_continue;
        cpu6510_flat_run_logged(flat, 1);
        flat->jam_hook = nullptr;
        if (asked != 1 || flat->clock != CASE_CLOCK + 1)
            return "jam: not asked once, or not one cycle";
        flat->clock = CASE_CLOCK + static_cast<uint32_t>(c.cycles.size());
        return check_registers(opcode, c);
    }
    cpu6510_flat_run_logged(flat, 1);
    std::string fault = check_registers(opcode, c);
    return fault.empty() ? check_accesses(opcode, c) : fault;
}

TEST_P(Cpu6510SingleStep, MatchesTheRecordedCases)
{
    unsigned opcode = GetParam();
    char file[32];
    snprintf(file, sizeof file, "cpu-6502-singlestep/%02x.bin", opcode);
    QARN_REQUIRE_TESTDATA(path, file);
    std::vector<step_case> cases;
    ASSERT_TRUE(step_cases_read(path, cases)) << path << " is cut short";
    ASSERT_EQ(cases.size(), 1000u);
    int failures = 0;
    for (const step_case &c : cases) {
        std::string fault = run_case(opcode, c);
        if (!fault.empty() && ++failures <= 5)
            ADD_FAILURE() << "case \"" << c.name << "\": " << fault;
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryOpcode, Cpu6510SingleStep, ::testing::Range(0u, 256u),
                         [](const ::testing::TestParamInfo<unsigned> &info) {
                             char name[8];
                             snprintf(name, sizeof name, "op_%02X", info.param);
                             return std::string(name);
                         });

} // namespace
