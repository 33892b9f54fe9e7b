// beam_program.h - test programs that run at a known place of the beam.
//
// The machine boots to BASIC's prompt once; then an idle routine at $C000
// keeps the processor in a loop of NOPs with interrupts off and CIA1's and
// CIA2's interrupts masked. A test assembles a routine, puts it into RAM and
// has it start at an exact clock: the harness stops the processor at an
// instruction boundary a few cycles before, and enters the routine through a
// delay sled (a run of CMP #$C9 bytes ending in CMP $EA / NOP) at the byte
// that makes its body begin at that clock. Frames start at multiples of the
// cycles per frame, so a line and cycle of a frame is a clock.
// What the routine measures (CIA timers, registers it reads) it stores in
// RAM for the test to read.
#pragma once

#include <cstdint>
#include <string>

#include "support/asm6502.h"

constexpr uint16_t BEAM_IDLE_ADDRESS = 0xc000;
constexpr uint16_t BEAM_ROUTINE_ADDRESS = 0xc100;
constexpr uint16_t BEAM_RESULTS = 0xcf00;
constexpr int BEAM_SLED_BYTES = 12;

// Power-cycles the machine as PAL (starting it first, once per process),
// waits for BASIC's prompt and starts the idle routine; false when the
// machine did not start.
bool beam_machine_ready(void);
// Starts the assembler for a routine: the delay sled is emitted, and the
// label "body" marks where the routine's own code begins.
asm6502 beam_routine(void);
// The routine's last instruction: back to the idle loop (with interrupts as
// the routine left them).
void beam_routine_end(asm6502 &a);
// Copies the routine into RAM; false when its labels did not resolve.
bool beam_routine_install(asm6502 &a);
// Lets the routine's body begin exactly at clock `when` (at least a line
// ahead of the current clock); the processor is stopped at that moment.
void beam_start_at(uint32_t when);
// The clock of line/cycle in the frame after the current one (frames_ahead
// frames later when given), and never less than two lines ahead.
uint32_t beam_clock_of(unsigned line, unsigned cycle, unsigned frames_ahead = 1);
// Runs the machine for n cycles (interrupts as the programs set them).
void beam_run(uint32_t cycles);
uint8_t beam_peek(uint16_t address);
void beam_poke(uint16_t address, uint8_t value);
