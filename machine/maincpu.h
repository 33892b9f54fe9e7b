// maincpu.h - the C64's 6510 processor.
//
// The main processor runs the shared 6510 interpreter (cpu6510_core.h) on the
// machine's memory map: page handlers through the current rows, the zero
// page through the processor-port path, the stack straight in RAM, the fetch
// window from the memory map's fetch rows. This module owns the processor
// state the chips read: the clock, the read-modify-write flag, the
// last-opcode word with its interrupt-timing flags, the write cycles per
// opcode, the register record exported at call-outs and the interrupt state.
#pragma once

#include <array>
#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/maincpu_clock.h"
#include "machine/cpu6510.h"

struct mon_cpu_interface;
struct snapshot_file;

// 1 during the final store of a read-modify-write instruction: the store
// handler knows the processor wrote the unchanged value the cycle before.
extern int32_t maincpu_rmw_pending;
// The opcode in bits 0-7 plus the OPINFO_* flags for the next boundary.
extern uint32_t maincpu_last_opcode;
// The PC from which the processor last computed its fetch window.
extern uint32_t maincpu_window_pc;
extern cpu6510_registers maincpu_registers;
// 1: a steady $D011/$D012 poll is moved on without running each pass
// (cpu6510_poll_run); tests clear it to compare with the passes run.
extern int maincpu_poll_skip;
// How the monitor reaches the main processor: allocated by maincpu_setup,
// filled by the processor's monitor glue once the memory map exists.
extern mon_cpu_interface *maincpu_monitor_interface;

// Bus write cycles at the end of each opcode: the VIC-II asks whether the
// processor is writing when it takes the bus (a writing 6510 does not stop).
constexpr std::array<int32_t, 256> maincpu_build_write_cycles(void)
{
    std::array<int32_t, 256> t{};
    constexpr uint8_t two[] = {
        0x20,                                                       // JSR
        0x06, 0x0e, 0x16, 0x1e, 0x26, 0x2e, 0x36, 0x3e, 0x46, 0x4e, 0x56, 0x5e,
        0x66, 0x6e, 0x76, 0x7e, 0xc6, 0xce, 0xd6, 0xde, 0xe6, 0xee, 0xf6, 0xfe,
        0x03, 0x07, 0x0f, 0x13, 0x17, 0x1b, 0x1f, 0x23, 0x27, 0x2f, 0x33, 0x37,
        0x3b, 0x3f, 0x43, 0x47, 0x4f, 0x53, 0x57, 0x5b, 0x5f, 0x63, 0x67, 0x6f,
        0x73, 0x77, 0x7b, 0x7f, 0xc3, 0xc7, 0xcf, 0xd3, 0xd7, 0xdb, 0xdf, 0xe3,
        0xe7, 0xef, 0xf3, 0xf7, 0xfb, 0xff,
    };
    constexpr uint8_t one[] = {
        0x08, 0x48,                                                 // PHP, PHA
        0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0x8c, 0x8d, 0x8e, 0x8f, 0x91, 0x93,
        0x94, 0x95, 0x96, 0x97, 0x99, 0x9b, 0x9c, 0x9d, 0x9e, 0x9f,
    };
    t[0x00] = 3; // BRK
    for (uint8_t op : two)
        t[op] = 2;
    for (uint8_t op : one)
        t[op] = 1;
    return t;
}
inline constexpr std::array<int32_t, 256> opcode_write_cycles = maincpu_build_write_cycles();

void maincpu_interrupts_create(void);
void maincpu_interrupts_init(void);
void maincpu_interrupts_free(void);

// The "MainCPU" alarm scheduler and the guard that rebases the main clock.
void maincpu_create_scheduler(void);
// Deletes the scheduler with its alarms, then the guard (at exit).
void maincpu_delete_scheduler(void);
void maincpu_rebase_clocks(uint32_t amount, void *data);

// Before the machine and its chips are set up: the interrupt state gets
// its link to the last-opcode word, the monitor record is allocated.
void maincpu_setup(void);
// Frees the monitor record (at exit, after the scheduler).
void maincpu_monitor_interface_free(void);
// Fills the monitor record: registers, interrupt state, clock and the
// memory map's bank functions; once, after the memory map exists.
void maincpu_monitor_interface_fill(void);

// The "MAINCPU" snapshot module, the first of a machine snapshot; at an
// instruction boundary, with the registers in maincpu_registers.
int maincpu_snapshot_write(snapshot_file *file);
int maincpu_snapshot_read(snapshot_file *file);

// Each reset the processor takes, after the loop cleared the interrupt state
// and set the clock: the machine side of it.
void maincpu_on_reset(void);

// Told of each reset the processor takes, after maincpu_on_reset's work,
// with the clock the processor had before the reset set it back (tools
// that count emulated time across resets); nullptr: none.
typedef void (*maincpu_reset_observer)(uint32_t clock_before);
void maincpu_set_reset_observer(maincpu_reset_observer observer);

// The processor loop: takes a reset at once and never returns.
[[noreturn]] void maincpu_run(void);
// Runs the loop from maincpu_registers until maincpu_request_stop, then
// leaves the registers there (tests, tools that run the machine in slices).
void maincpu_resume(void);
// Ends maincpu_resume at the next instruction boundary.
void maincpu_request_stop(void);

// The video chip holds the processor for count cycles from start.
void maincpu_steal_cycles(uint32_t start, uint32_t count, uint32_t extra);
