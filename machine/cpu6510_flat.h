// cpu6510_flat.h - the 6510 interpreter on a flat 64 KB RAM bus.
//
// The same instruction code as the main processor (cpu6510_core.h) with the
// main processor's rules (vector byte order, access paths, clock offsets),
// but every page, the zero page and the stack are one 64 KB array. It serves
// the processor tests and the benchmark: a real interrupt state and alarm
// scheduler drive it, and a second instantiation records every bus access
// with its path, clock and read-modify-write flag.
// Not modelled: the processor port at $00/$01 and any I/O; ROM traps, jams
// and resets reach the owner through optional hooks.
#pragma once

#include <cstdint>
#include <vector>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/cpu6510.h"

// The path an access took: the page handlers, the zero-page path or the stack.
enum cpu6510_access_kind : uint8_t {
    CPU6510_ACCESS_READ,
    CPU6510_ACCESS_STORE,
    CPU6510_ACCESS_ZP_READ,
    CPU6510_ACCESS_ZP_STORE,
    CPU6510_ACCESS_STACK_READ,
    CPU6510_ACCESS_STACK_STORE,
};

struct cpu6510_access {
    cpu6510_access_kind kind;
    uint16_t address;
    uint8_t value;
    uint32_t clock;
    int32_t rmw_pending;
};

struct cpu6510_flat;
typedef void (*cpu6510_flat_access_hook)(cpu6510_flat *flat, const cpu6510_access &access);
typedef int (*cpu6510_flat_pc_hook)(cpu6510_flat *flat, uint16_t pc);
typedef void (*cpu6510_flat_reset_hook)(cpu6510_flat *flat);

struct cpu6510_flat {
    uint8_t ram[0x10000];
    uint32_t clock;
    int32_t rmw_pending;
    uint32_t last_opcode;
    uint32_t window_pc;
    uintptr_t fetch_base;
    int32_t fetch_limit;
    int32_t window_limit; // the fetch limit of every page; -1: fetch through the bus
    cpu6510_registers registers;
    interrupt_state *interrupts;
    alarm_scheduler *alarms;
    int stop;
    // Logged runs only: every access, and a hook called after it.
    std::vector<cpu6510_access> log;
    cpu6510_flat_access_hook access_hook;
    // Both runs: a jam asks jam_hook (answers as the machine's jam question;
    // without a hook the run stops); a BRK asks brk_trap_hook (-1 no trap, 0
    // handled, else the instruction); reset_hook runs inside every reset.
    cpu6510_flat_pc_hook jam_hook;
    cpu6510_flat_pc_hook brk_trap_hook;
    cpu6510_flat_reset_hook reset_hook;
    void *user; // for the hooks
};

constexpr int32_t CPU6510_FLAT_FETCH_LIMIT = 0xfffd;

cpu6510_flat *cpu6510_flat_create(void);
void cpu6510_flat_delete(cpu6510_flat *flat);

// Runs from flat->registers until cpu6510_flat_request_stop.
void cpu6510_flat_run(cpu6510_flat *flat);
// The same, recording accesses into flat->log, for at most passes passes
// (one pass: the requests at a boundary, then one instruction).
void cpu6510_flat_run_logged(cpu6510_flat *flat, uint64_t passes);
// Ends the run at the next instruction boundary.
void cpu6510_flat_request_stop(cpu6510_flat *flat);
