// mon_hooks.h - what the processor loops call of the machine-language monitor.
//
// Each processor loop calls these hooks at instruction boundaries while the
// monitor has asked for them (the monitor request of the processor's
// interrupt state): breakpoints and tracepoints, stepping, watchpoints. With
// no hook flag set the loops call none of them, and the memory map serves
// the processor through its plain rows: a monitor that watches nothing
// costs the processor nothing. The rest of the monitor is in mon.h.
#pragma once

#include <cstdint>

#include "machine/cpu6510.h"
#include "core/interrupt.h"

// Memory spaces: the processor whose loop is calling.
constexpr int MON_MEMSPACE_COMPUTER = 1, MON_MEMSPACE_DRIVE8 = 2, MON_MEMSPACE_DRIVE9 = 3;
constexpr int MON_MEMSPACE_COUNT = 4;
// The default space (replaced by the monitor's default when used) and the
// mark of an omitted address.
constexpr int MON_MEMSPACE_DEFAULT = 0, MON_MEMSPACE_INVALID = 4;

// Bits of a memory space's hook flags word.
constexpr uint32_t MON_HOOK_BREAK = 0x01; // breakpoints or tracepoints exist
constexpr uint32_t MON_HOOK_WATCH = 0x02; // watchpoints exist
constexpr uint32_t MON_HOOK_STEP = 0x04;  // step, next or return is active

// A checkpoint: stops (or reports) the processor at, or after an access
// to, an address range. The command language creates them; the hooks only
// test them.
struct mon_condition;
struct mon_checkpoint {
    int number;
    uint32_t start, end; // monitor addresses; end = start for one address
    int hit_count;
    int ignore_count;
    int trace;
    int enabled;
    int watch_load, watch_store;
    int temporary;
    mon_condition *condition; // or null
    char *command;            // a command line run at a hit, or null
};
// Ordered by start address: the hit test stops at the first entry past the
// ones that hold the address.
struct mon_checkpoint_list {
    mon_checkpoint *checkpoint;
    mon_checkpoint_list *next;
};

extern int mon_calling_memspace;
extern uint32_t mon_hook_flags[MON_MEMSPACE_COUNT];
extern mon_checkpoint_list *mon_break_lists[MON_MEMSPACE_COUNT];
// Watchpoints on loads and on stores, per memory space.
extern mon_checkpoint_list *mon_load_lists[MON_MEMSPACE_COUNT];
extern mon_checkpoint_list *mon_store_lists[MON_MEMSPACE_COUNT];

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

// Loads and stores seen through the watch rows, for the watch test.
void mon_watch_note_load(uint16_t address, int memspace);
void mon_watch_note_store(uint16_t address, int memspace);

// What a space's lists now hold sets its break and watch hook flags, the
// processor's watch rows and its monitor request; the command language
// calls this after it changed a list.
void mon_checkpoint_lists_changed(int memspace);

// The I/O areas a machine shows for the monitor's io command, in order.
struct mon_io_area {
    char *name;
    uint16_t start, end;
    mon_io_area *next;
};
// Appends an area at the end of the list (null starts one); returns the list.
mon_io_area *mon_io_area_append(mon_io_area *list, const char *name, uint16_t start,
                                uint16_t end);
void mon_io_area_list_free(mon_io_area *list);

// How the monitor reaches one processor: fourteen slots, in order. The
// drive processors leave the banks and the raster position empty.
struct mon_cpu_interface {
    cpu6510_registers *registers;
    void *registers2; // a second processor's record; none for the 6502
    interrupt_state *interrupts;
    uint32_t *clock;
    int current_bank;
    const char **(*bank_names)(void);
    int (*bank_from_name)(const char *name);
    uint8_t (*read)(int bank, uint16_t address);
    uint8_t (*peek)(int bank, uint16_t address);
    void (*write)(int bank, uint16_t address, uint8_t value);
    mon_io_area *(*io_areas)(void);
    void (*watch_switch)(int on);
    void (*pc_changed)(uint16_t address); // or null
    void (*line_cycle)(unsigned *line, unsigned *cycle);
};

// An empty record for a processor's owner to fill; and its release.
mon_cpu_interface *mon_cpu_interface_alloc(void);
void mon_cpu_interface_free(mon_cpu_interface *interface);
