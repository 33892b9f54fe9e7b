// romtrap.h - ROM traps: host routines in place of Kernal routines.
//
// Without true drive emulation the Kernal's serial-bus and tape routines are
// replaced by host code: the first byte of each routine becomes $00 (BRK) in
// the copy of the Kernal that only the instruction fetch sees, and when the
// processor fetches that BRK with the Kernal visible it asks this module for
// the trap at that address. A trap installs only where the ROM holds the
// three bytes it expects, so a Kernal with other code there keeps it. The
// VirtualDevices setting installs or removes every registered trap at once.
#pragma once

#include <cstdint>

struct rom_trap {
    const char *name;         // used in messages
    uint16_t address;         // where the trap sits in the Kernal
    uint16_t resume_address;  // where execution goes on once the trap handled the call
    uint8_t check_bytes[3];   // the ROM's own bytes at address, +1, +2
    // Nonzero: handled, go on at the resume address; 0: run the ROM's own
    // instruction. Reads and changes the registers in maincpu_registers.
    int (*trap_fn)(void);
    uint8_t (*read_fn)(uint16_t address);             // the ROM copy that holds the trap
    void (*store_fn)(uint16_t address, uint8_t value); // writes that copy
};

extern int rom_trap_virtual_devices; // the setting VirtualDevices

// The IEEE-488 bus's own traps, which follow VirtualDevices.
typedef void (*rom_trap_ieee_hook)(int on);

int rom_trap_register_resources(void);
int rom_trap_register_options(void);
// Opens the "Traps" log; the machine's IEEE-488 traps (none: no bus) follow
// VirtualDevices from now on.
void rom_trap_setup(rom_trap_ieee_hook ieee_traps);
// Links the trap (the caller keeps owning it) at the head of the list and
// installs it while VirtualDevices is on. Always 0.
int rom_trap_add(const rom_trap *trap);
// Unlinks the trap (that very record, else the newest one at its address)
// and takes it out of the ROM copy; -1 when none is listed there.
int rom_trap_remove(const rom_trap *trap);
// Called when the processor fetches a BRK while the Kernal is visible at PC,
// with the registers exported: -1 when no trap sits at PC, 0 when the trap
// handled the call (PC is its resume address), else the ROM's own three
// instruction bytes (byte 0 | byte 1 << 8 | byte 2 << 16) to execute.
int rom_trap_dispatch(uint32_t *pc);
// The setter of VirtualDevices.
int rom_trap_set_virtual_devices(int value, int param);
// Frees the list (not the traps) at exit.
void rom_trap_free_all(void);
