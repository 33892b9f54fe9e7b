// The main processor moves a steady $D011/$D012 poll on without running
// each pass. Every program here runs twice from the same power-up, with the
// fast-forward and without it, and the whole machine (clock, registers, RAM,
// the VIC-II's registers and beam, the CIAs' timers, the picture) must be
// the same at every stop: polls under bad lines and sprite DMA, with raster
// and timer interrupts landing in the wait (the poll runs on through the
// video chip's alarms, stalls and reads of events, and hands over where a
// request is pending), with an IRQ held while I is set, with NMIs, of
// $D011's bit 7, across a page, for the line that line 0's cycle 0 reads
// as, entered at its branch with foreign flags and for a value that never
// comes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "support/beam_program.h"
#include "support/sprite_program.h"
#include "support/testdata.h"
#include "video/video_output.h"
#include "video/vicii.h"
#include "video/vicii_types.h"

namespace {

constexpr uint16_t HANDLER = 0xc800, NMI_HANDLER = 0xc900;

struct machine_view {
    uint32_t clock, last_opcode;
    cpu6510_registers regs;
    std::vector<uint8_t> ram;
    std::vector<int> vic;
    unsigned line, cycle;
    std::vector<uint8_t> cia;
    uint64_t picture;
};

uint64_t picture_hash(void)
{
    const video_screen_buffer *b = vicii_get_output()->draw_buffer;
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < static_cast<size_t>(b->pitch) * b->height; i++)
        h = (h ^ b->buffer[i]) * 1099511628211ull;
    return h;
}

machine_view machine_look(void)
{
    machine_view v;
    v.clock = maincpu_clock;
    v.last_opcode = maincpu_last_opcode;
    v.regs = maincpu_registers;
    v.ram.assign(mem_main_ram, mem_main_ram + 0x10000);
    v.vic.assign(vicii.regs, vicii.regs + 64);
    v.vic.push_back(vicii.irq_status);
    v.vic.push_back(vicii.last_read);
    v.line = vicii_line(maincpu_clock);
    v.cycle = vicii_cycle(maincpu_clock);
    for (cia_chip *chip : {&machine_cia1, &machine_cia2})
        for (uint16_t reg = 4; reg < 8; reg++)
            v.cia.push_back(cia_peek_register(chip, reg));
    v.picture = picture_hash();
    return v;
}

// Puts an assembled handler into RAM and the Kernal's vector at `vector`
// to it.
void put_handler(asm6502 &h, uint16_t vector)
{
    ASSERT_TRUE(h.finish());
    std::memcpy(mem_main_ram + h.origin, h.code.data(), h.code.size());
    mem_main_ram[vector] = h.origin & 0xff;
    mem_main_ram[vector + 1] = h.origin >> 8;
}

// The IRQ handler behind the Kernal's entry: counts, acknowledges the
// VIC-II and CIA1 and moves the raster compare on.
void install_handler(void)
{
    asm6502 h(HANDLER);
    h.inc_abs(0xcf10);
    h.lda_abs(0xdc0d);
    h.lda_imm(0xff);
    h.sta_abs(0xd019);
    h.lda_abs(0xd012);
    h.op8(0x69, 37); // ADC #37
    h.sta_abs(0xd012);
    h.pla();
    h.op(0xa8); // TAY
    h.pla();
    h.op(0xaa); // TAX
    h.pla();
    h.rti();
    put_handler(h, 0x0314);
}

void sprites_on(asm6502 &a)
{
    sprite_program_shapes(a, false);
    sprite_program_layout(a);
}

// A frame loop around the wait that changes the screen and moves the
// sprites, so that the picture tells frames apart.
void frame_body(asm6502 &a)
{
    a.ldx_imm(0);
    a.label("chars");
    a.op16(0xfe, 0x0400); // INC abs,X
    a.op16(0xfe, 0x0500);
    a.inx();
    a.bne("chars");
    for (int n = 0; n < 8; n++)
        a.inc_abs(static_cast<uint16_t>(0xd000 + 2 * n));
}

struct poll_program {
    const char *name;
    std::function<void(asm6502 &)> build;
};

// CIA1's timer A at the given period, its interrupt on.
void cia_timer_irq(asm6502 &a, uint16_t period)
{
    a.lda_imm(period & 0xff);
    a.sta_abs(0xdc04);
    a.lda_imm(period >> 8);
    a.sta_abs(0xdc05);
    a.lda_imm(0x81);
    a.sta_abs(0xdc0d);
    a.lda_imm(0x11);
    a.sta_abs(0xdc0e);
}

// CIA2's timer A at the given period, its NMI on; the handler behind the
// Kernal's NMI entry counts and acknowledges.
void cia2_timer_nmi(asm6502 &a, uint16_t period)
{
    asm6502 h(NMI_HANDLER);
    h.pha();
    h.lda_abs(0xdd0d);
    h.inc_abs(0xcf11);
    h.pla();
    h.rti();
    put_handler(h, 0x0318);
    a.lda_imm(period & 0xff);
    a.sta_abs(0xdd04);
    a.lda_imm(period >> 8);
    a.sta_abs(0xdd05);
    a.lda_imm(0x81);
    a.sta_abs(0xdd0d);
    a.lda_imm(0x11);
    a.sta_abs(0xdd0e);
}

const poll_program programs[] = {
    {"sprites and bad lines, interrupts off",
     [](asm6502 &a) {
         sprites_on(a);
         a.label("frame");
         sprite_program_wait_frame(a);
         frame_body(a);
         a.jmp("frame");
     }},
    {"raster interrupts with I clear",
     [](asm6502 &a) {
         a.lda_imm(0x80);
         a.sta_abs(0xd012);
         a.lda_imm(0x01);
         a.sta_abs(0xd01a);
         a.cli();
         a.label("frame");
         sprite_program_wait_frame(a);
         frame_body(a);
         a.jmp("frame");
     }},
    {"timer interrupt during the wait",
     [](asm6502 &a) {
         sprites_on(a);
         cia_timer_irq(a, 4321);
         a.cli();
         a.label("frame");
         sprite_program_wait_frame(a);
         frame_body(a);
         a.jmp("frame");
     }},
    {"timer interrupt held while I is set",
     [](asm6502 &a) {
         cia_timer_irq(a, 3000);
         a.label("frame");
         sprite_program_wait_frame(a);
         frame_body(a);
         a.jmp("frame");
     }},
    {"bit 7 of $D011",
     [](asm6502 &a) {
         sprites_on(a);
         a.label("frame");
         a.label("high");
         a.lda_abs(0xd011);
         a.cmp_imm(0x9b);
         a.bne("high");
         a.label("low");
         a.lda_abs(0xd011);
         a.cmp_imm(0x9b);
         a.beq("low");
         frame_body(a);
         a.jmp("frame");
     }},
    {"branch across a page",
     [](asm6502 &a) {
         sprites_on(a);
         a.jmp("frame");
         while ((a.pc() & 0xff) != 0xf9)
             a.nop();
         a.label("frame");
         sprite_program_wait_frame(a);
         frame_body(a);
         a.jmp("frame");
     }},
    {"NMIs from CIA2's timer during the wait",
     [](asm6502 &a) {
         sprites_on(a);
         cia2_timer_nmi(a, 2345);
         a.label("frame");
         sprite_program_wait_frame(a);
         frame_body(a);
         a.jmp("frame");
     }},
    {"a wait for line $37, which line 0's cycle 0 reads too",
     [](asm6502 &a) {
         sprites_on(a);
         a.label("frame");
         a.label("on");
         a.lda_abs(0xd012);
         a.cmp_imm(0x37);
         a.bne("on");
         a.label("off");
         a.lda_abs(0xd012);
         a.cmp_imm(0x37);
         a.beq("off");
         frame_body(a);
         a.jmp("frame");
     }},
    {"entered at its branch with A and the flags from elsewhere",
     [](asm6502 &a) {
         // Waits while the line is the one it found, entering the poll at
         // its branch with the line in A and C clear, which no pass of the
         // poll leaves (its CMP of equal values sets C): once a line.
         sprites_on(a);
         a.jmp("again");
         a.label("wait");
         a.lda_abs(0xd012);
         uint16_t compare = a.pc();
         a.cmp_imm(0x00);
         a.label("enter");
         a.beq("wait");
         a.label("again");
         a.lda_abs(0xd012);
         a.sta_abs(static_cast<uint16_t>(compare + 1));
         a.op(0x18); // CLC
         a.ldx_imm(0x00);
         a.jmp("enter");
     }},
    {"a $D011 value that never comes, timer interrupts",
     [](asm6502 &a) {
         sprites_on(a);
         cia_timer_irq(a, 777);
         a.cli();
         a.label("never");
         a.lda_abs(0xd011);
         a.cmp_imm(0x5b);
         a.bne("never");
         a.jmp("never");
     }},
};

std::vector<machine_view> run_program(const poll_program &program, int skip)
{
    std::vector<machine_view> views;
    maincpu_poll_skip = skip;
    EXPECT_TRUE(beam_machine_ready());
    install_handler();
    asm6502 a = beam_routine();
    a.sei();
    a.lda_imm(0x7f);
    a.sta_abs(0xdc0d);
    a.sta_abs(0xdd0d);
    // A power cycle keeps the collision latches: both runs start cleared.
    a.lda_abs(0xd01e);
    a.lda_abs(0xd01f);
    a.lda_imm(0xff);
    a.sta_abs(0xd019);
    program.build(a);
    EXPECT_TRUE(beam_routine_install(a));
    beam_start_at(beam_clock_of(0, 5));
    // Stops at many places of the frame: the slices are not a divisor of it.
    for (int i = 0; i < 160; i++) {
        beam_run(1237 + 211 * (i % 7));
        views.push_back(machine_look());
    }
    maincpu_poll_skip = 1;
    return views;
}

class raster_poll : public ::testing::Test {
protected:
    void SetUp() override { QARN_REQUIRE_TESTDATA(roms, "roms/C64"); }
};

TEST_F(raster_poll, fast_forward_leaves_the_machine_as_the_passes_do)
{
    for (const poll_program &program : programs) {
        SCOPED_TRACE(program.name);
        std::vector<machine_view> passes = run_program(program, 0);
        std::vector<machine_view> skipped = run_program(program, 1);
        ASSERT_EQ(passes.size(), skipped.size());
        for (size_t i = 0; i < passes.size(); i++) {
            SCOPED_TRACE(i);
            const machine_view &p = passes[i], &s = skipped[i];
            ASSERT_EQ(p.clock, s.clock);
            EXPECT_EQ(p.last_opcode, s.last_opcode);
            EXPECT_EQ(p.regs.pc, s.regs.pc);
            EXPECT_EQ(p.regs.a, s.regs.a);
            EXPECT_EQ(p.regs.x, s.regs.x);
            EXPECT_EQ(p.regs.y, s.regs.y);
            EXPECT_EQ(p.regs.sp, s.regs.sp);
            EXPECT_EQ(p.regs.p, s.regs.p);
            EXPECT_EQ(p.regs.n, s.regs.n);
            EXPECT_EQ(p.regs.z, s.regs.z);
            EXPECT_TRUE(p.ram == s.ram);
            for (size_t r = 0; r < p.vic.size(); r++)
                EXPECT_EQ(p.vic[r], s.vic[r]) << "VIC-II value " << r;
            EXPECT_EQ(p.line, s.line);
            EXPECT_EQ(p.cycle, s.cycle);
            EXPECT_EQ(p.cia, s.cia);
            ASSERT_EQ(p.picture, s.picture);
        }
        // The programs got somewhere: the frames or the interrupts counted.
        EXPECT_NE(passes.back().ram, passes.front().ram);
    }
}

} // namespace
