// pending_cpu.cpp - placeholders for the drive processor and its memory
// maps while they are being built; each goes when its module has it.
#include "drive/drivecpu.h"
#include "drive/drivemem.h"

// Supplies storage for each unit's processor state and interrupt pointer, with inert versions of
// the processor and memory-map calls. No drive instruction is executed: drivecpu_read_byte yields
// 0, the monitor and I/O list lookups yield null, and both snapshot calls report -1.
drivecpu_state drivecpu_units[DRIVE_UNITS];
interrupt_state *drivecpu_int_status_units[DRIVE_UNITS];

void drive_bind_cpu_contexts(void) {}
void drivecpu_setup(drivecpu_state *) {}
void drivecpu_create_scheduler(drivecpu_state *) {}
void drivecpu_shutdown(drivecpu_state *) {}
// Records the machine clock as reached although no drive cycle was run, so last_sync_clk still
// advances.
void drivecpu_run_until(drivecpu_state *cpu, uint32_t machine_clock) { cpu->last_sync_clk = machine_clock; }
void drivecpu_reset(drivecpu_state *) {}
void drivecpu_reset_for_type(drivecpu_state *, int) {}
void drivecpu_wake(drivecpu_state *) {}
void drivecpu_wake_checked(drivecpu_state *) {}
void drivecpu_jam(drivecpu_state *) {}
uint8_t drivecpu_read_byte(drivecpu_state *, uint16_t) { return 0; }
void drivecpu_write_byte(drivecpu_state *, uint16_t, uint8_t) {}
void drivecpu_update_fetch_window(drivecpu_state *) {}
int drivecpu_write_snapshot(drivecpu_state *, snapshot_file *) { return -1; }
int drivecpu_read_snapshot(drivecpu_state *, snapshot_file *) { return -1; }
mon_cpu_interface *drivecpu_unit8_monitor_interface(void) { return nullptr; }
mon_cpu_interface *drivecpu_unit9_monitor_interface(void) { return nullptr; }

void drivemem_build_map(drivecpu_state *, int) {}
mon_io_area *drivemem_io_list(int) { return nullptr; }
// An unmapped read yields the high byte of its address: $1805 gives $18.
uint8_t drivemem_read_open_bus(drivecpu_state *, uint16_t address) { return address >> 8; }
void drivemem_store_ignore(drivecpu_state *, uint16_t, uint8_t) {}
