// mon_hooks.h - what the processor loops call of the machine-language monitor.
//
// Each processor loop calls these hooks at instruction boundaries while the
// monitor has asked for them (the monitor request of the processor's
// interrupt state): breakpoints and tracepoints, stepping, watchpoints. The
// monitor itself (its sessions, checkpoint lists and commands) is not built
// yet: the hook flags stay 0, so the loops never call the hooks, and the
// hooks that would enter a session do nothing.
#pragma once

#include <cstdint>

// Memory spaces: the processor whose loop is calling.
constexpr int MON_MEMSPACE_COMPUTER = 1, MON_MEMSPACE_DRIVE8 = 2, MON_MEMSPACE_DRIVE9 = 3;
constexpr int MON_MEMSPACE_COUNT = 4;

// Bits of a memory space's hook flags word.
constexpr uint32_t MON_HOOK_BREAK = 0x01; // breakpoints or tracepoints exist
constexpr uint32_t MON_HOOK_WATCH = 0x02; // watchpoints exist
constexpr uint32_t MON_HOOK_STEP = 0x04;  // step, next or return is active

struct mon_checkpoint_list; // the monitor's own

extern int mon_calling_memspace;
extern uint32_t mon_hook_flags[MON_MEMSPACE_COUNT];
extern mon_checkpoint_list *mon_break_lists[MON_MEMSPACE_COUNT];

// Nonzero when a checkpoint of the list at address asks to stop.
int mon_checkpoint_list_hit(int memspace, uint32_t address, mon_checkpoint_list *list);
// Runs a monitor session; the registers may have changed when it returns.
void mon_enter(void);
// Nonzero when the monitor changed the space's registers; clears the note.
int mon_take_registers_changed(int memspace);
void mon_hook_step(uint32_t address);
void mon_hook_watch(uint32_t address);
// An interrupt taken while stepping: one more call level for next/return.
void mon_step_note_interrupt(void);
