// drivecpu.h - the processor of a drive unit in true emulation.
//
// Each unit has its own 6502 running the drive's DOS ROM. It does not run
// alongside the machine but lazily: whenever the machine is about to observe
// something the drive could have changed (a serial-bus or parallel-cable
// line, a snapshot, the frame end, a clock rebase) it first runs the drive
// processor up to the machine clock, converting machine cycles into drive
// cycles of the unit's 1 or 2 MHz clock (drivecpu_run_until). The
// instructions are the main processor's interpreter (machine/cpu6510_core.h)
// on the drive's bus policy: page tables per unit (drivemem.h), its own
// stack page and vectors, byte-ready on the SO input (the V flag), the idle
// and job-code BRK traps and the jam question.
#pragma once

#include <cstdint>

#include "drive/drive.h"
#include "drive/riot.h"
#include "drive/via.h"
#include "machine/cia.h"
#include "machine/cpu6510.h"

struct alarm_scheduler;
struct clk_overflow_guard;
struct interrupt_state;
struct mon_cpu_interface;
struct snapshot_file;
struct drivecpu_state;

typedef uint8_t (*drive_read_fn)(drivecpu_state *cpu, uint16_t address);
typedef void (*drive_store_fn)(drivecpu_state *cpu, uint16_t address, uint8_t value);

constexpr int DRIVE_PAGE_ENTRIES = 257; // entry 256 repeats entry 0
constexpr int DRIVE_RAM_SIZE = 0x2000;
constexpr int DRIVE_CLOCK_TABLE_SIZE = 4097;

// last_opcode_info bits above the opcode.
constexpr uint32_t DRIVECPU_DELAY_INTERRUPT = 0x100, DRIVECPU_IRQ_THROUGH_I = 0x200,
                   DRIVECPU_BLOCK_IRQ = 0x400;

// The bus hooks the drive families fill.
struct drive_bus_hooks {
    void (*iec_port_write)(uint8_t p);     // serial-bus port output (NOT the port)
    uint8_t (*iec_port_read)(void);        // serial-bus lines as the unit reads them
    void (*ieee_hooks[5])(void);           // IEEE-488 line operations (that family's own)
    void (*parallel_cable_write)(uint8_t value, int handshake);
    // IEEE-488 family: the unit's byte on the data lines and its four line
    // drivers (1 asserts), filled by that family's context set-up.
    void (*ieee_set_bus)(uint8_t byte);
    void (*ieee_line_hooks[4])(int level); // IEEE_HOOK_EOI, _DAV, _NDAC, _NRFD
};

struct drivecpu_state {
    int unit_index;       // 0 unit 8, 1 unit 9
    uint32_t *clock_ptr;  // drive_clocks[unit_index]
    drive_unit *drive;
    int32_t rmw_store;    // 1 while the final store of a read-modify-write runs
    interrupt_state *int_status;
    alarm_scheduler *alarms;
    clk_overflow_guard *clk_guard; // on the drive clock, limit 0xFFF00000
    mon_cpu_interface *monitor_interface;
    uint32_t last_sync_clk;  // machine clock up to which the unit has been run
    uint32_t overshoot;      // drive cycles the last slice ran past stop_clk
    uint32_t stop_clk;       // drive clock at which the current slice ends
    uint32_t cycle_fraction; // 16-bit fraction carried from slice to slice
    const uint8_t *fetch_base; // opcodes fetched straight from here, or none
    int32_t fetch_limit;       // while PC < fetch_limit; -1 never
    uint32_t last_opcode_info;
    cpu6510_registers regs;
    uint8_t *stack_page;       // drive RAM $0100
    int monspace;              // 2 unit 8, 3 unit 9
    char snapshot_name[12];    // "DRIVECPU%d"
    char scheduler_name[12];   // "DRIVE#%d"
    drive_bus_hooks bus_hooks;
    // Chips, in this order.
    via_chip via1d1541; // VIA1 of the 1541/1571 family (serial bus, cable)
    via_chip via1d2031; // VIA1 of the 2031 (IEEE-488)
    via_chip via2;      // VIA2: the disk mechanism
    cia_chip cia1571;
    cia_chip cia1581;   // serial bus, ATN on FLAG
    riot_chip riot1;
    riot_chip riot2;
    int stop;           // a bounded run ends at the next boundary
    uint8_t ram[DRIVE_RAM_SIZE];
    drive_read_fn read_table[DRIVE_PAGE_ENTRIES];
    drive_store_fn store_table[DRIVE_PAGE_ENTRIES];
    drive_read_fn read_table_watch[DRIVE_PAGE_ENTRIES];
    drive_store_fn store_table_watch[DRIVE_PAGE_ENTRIES];
    drive_read_fn read_table_plain[DRIVE_PAGE_ENTRIES];
    drive_store_fn store_table_plain[DRIVE_PAGE_ENTRIES];
    uint32_t clk_conv_whole[DRIVE_CLOCK_TABLE_SIZE];
    uint32_t clk_conv_frac[DRIVE_CLOCK_TABLE_SIZE];
};

extern drivecpu_state drivecpu_units[DRIVE_UNITS];

// A drive VIA's timer alarms: an alarm hands its callback no data, so each
// unit's chip has a pair of its own, made here.
template <int UNIT, via_chip drivecpu_state::*CHIP> void drivecpu_via_t1_alarm(int32_t)
{
    via_t1_alarm(&(drivecpu_units[UNIT].*CHIP));
}
template <int UNIT, via_chip drivecpu_state::*CHIP> void drivecpu_via_t2_alarm(int32_t)
{
    via_t2_alarm(&(drivecpu_units[UNIT].*CHIP));
}
// The processors' interrupt states, for the front end's drive-reset commands.
extern interrupt_state *drivecpu_int_status_units[DRIVE_UNITS];

// Program start: binds each record to its unit, clock and drive record, sets
// it up and lets the families fill their chip records.
void drive_bind_cpu_contexts(void);
void drivecpu_setup(drivecpu_state *cpu);
// Machine initialisation: clock guard, scheduler, the families' chips.
void drivecpu_create_scheduler(drivecpu_state *cpu);
void drivecpu_shutdown(drivecpu_state *cpu);

// Runs the unit's processor from last_sync_clk up to the machine clock.
void drivecpu_run_until(drivecpu_state *cpu, uint32_t machine_clock);
void drivecpu_reset(drivecpu_state *cpu);
void drivecpu_reset_for_type(drivecpu_state *cpu, int type);
void drivecpu_wake(drivecpu_state *cpu);
void drivecpu_wake_checked(drivecpu_state *cpu);
void drivecpu_jam(drivecpu_state *cpu);

uint8_t drivecpu_read_byte(drivecpu_state *cpu, uint16_t address);
void drivecpu_write_byte(drivecpu_state *cpu, uint16_t address, uint8_t value);
void drivecpu_update_fetch_window(drivecpu_state *cpu);

int drivecpu_write_snapshot(drivecpu_state *cpu, snapshot_file *snapshot);
int drivecpu_read_snapshot(drivecpu_state *cpu, snapshot_file *snapshot);

mon_cpu_interface *drivecpu_unit8_monitor_interface(void);
mon_cpu_interface *drivecpu_unit9_monitor_interface(void);
