#include "support/beam_program.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "core/resources.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "support/testdata.h"
#include "support/test_machine.h"

namespace {

uint16_t beam_idle_loop = 0;

// The idle loop: interrupts off, the CIAs' interrupt masks cleared, then
// NOPs (boundaries two cycles apart) and a jump back.
bool beam_install_idle(void)
{
    asm6502 a(BEAM_IDLE_ADDRESS);
    a.sei();
    a.lda_imm(0x7f);
    a.sta_abs(0xdc0d);
    a.sta_abs(0xdd0d);
    a.lda_abs(0xdc0d);
    a.lda_abs(0xdd0d);
    a.label("idle");
    a.nop(80);
    a.jmp("idle");
    if (!a.finish())
        return false;
    for (size_t i = 0; i < a.code.size(); i++)
        mem_main_ram[BEAM_IDLE_ADDRESS + i] = a.code[i];
    beam_idle_loop = a.at("idle");
    return true;
}

} // namespace

bool beam_machine_ready(void)
{
    // Other tests of the process may have left the machine anywhere (another
    // standard, a program of theirs): every test starts from a power cycle
    // of a PAL machine at BASIC's prompt.
    static bool started = false;
    if (!started) {
        if (test_machine_start_with_roms(qarn_testdata_dir() + "/roms/C64") < 0)
            return false;
        started = true;
    }
    if (resource_set("MachineVideoStandard", MACHINE_SYNC_PAL) < 0)
        return false;
    test_machine_hard_reset();
    if (!test_machine_run_until_screen("READY.", 5))
        return false;
    if (!beam_install_idle())
        return false;
    maincpu_registers.pc = BEAM_IDLE_ADDRESS;
    test_machine_run_cycles(1000);
    return true;
}

asm6502 beam_routine(void)
{
    asm6502 a(BEAM_ROUTINE_ADDRESS);
    for (int i = 0; i < BEAM_SLED_BYTES; i++)
        a.op(0xc9);
    a.op8(0xc5, 0xea);
    a.label("body");
    return a;
}

void beam_routine_end(asm6502 &a)
{
    a.jmp_abs(beam_idle_loop);
}

bool beam_routine_install(asm6502 &a)
{
    if (!a.finish())
        return false;
    for (size_t i = 0; i < a.code.size(); i++)
        mem_main_ram[a.origin + i] = a.code[i];
    return true;
}

void beam_start_at(uint32_t when)
{
    // A moment already past would enter the sled out of its range.
    EXPECT_GE(static_cast<int32_t>(when - maincpu_clock), 8) << "start clock already passed";
    // From sled byte i the body begins BEAM_SLED_BYTES - i + 3 cycles later.
    uint32_t stop = when - 8;
    if (maincpu_clock < stop)
        test_machine_run_cycles(stop - maincpu_clock);
    uint32_t delay = when - maincpu_clock;
    maincpu_registers.pc = BEAM_ROUTINE_ADDRESS + (BEAM_SLED_BYTES + 3 - delay);
}

uint32_t beam_clock_of(unsigned line, unsigned cycle, unsigned frames_ahead)
{
    uint32_t frame = machine_timing.cycles_per_frame;
    uint32_t base = maincpu_clock - maincpu_clock % frame + frames_ahead * frame;
    uint32_t when = base + line * machine_timing.cycles_per_line + cycle;
    // Never closer than two lines: the harness needs them to stop in time.
    if (when < maincpu_clock + 2 * machine_timing.cycles_per_line)
        when += frame;
    return when;
}

void beam_run(uint32_t cycles)
{
    test_machine_run_cycles(cycles);
}

uint8_t beam_peek(uint16_t address)
{
    return mem_main_ram[address];
}

void beam_poke(uint16_t address, uint8_t value)
{
    mem_main_ram[address] = value;
}
