// drivecpu.cpp - the drive units' 6502s: the interpreter's bus policy for a
// drive, the catch-up with the machine clock, set-up, resets, the jam
// question and the monitor's view of each unit.
//
// The catch-up converts machine cycles into drive cycles in chunks of at
// most 4096 machine cycles through the unit's tables (16.16 fixed point,
// the fraction carried from chunk to chunk); an instruction that runs past
// a chunk's end leaves its excess as overshoot, which the next chunk gives
// back. Byte-ready of the disk controller drives the SO input: the V flag.

#include "drive/drivecpu.h"

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/maincpu_clock.h"
#include "drive/drivemem.h"
#include "drive/rotation.h"
#include "machine/c64.h"
#include "machine/c64drivehooks.h"
#include "machine/cpu6510_core.h"
#include "monitor/mon_hooks.h"

#include <cstdio>
#include <cstring>

drivecpu_state drivecpu_units[DRIVE_UNITS];
interrupt_state *drivecpu_int_status_units[DRIVE_UNITS];

namespace {

constexpr uint32_t DRIVECPU_CLK_GUARD_LIMIT = 0xfff00000u;
constexpr uint32_t DRIVECPU_CHUNK = 4096;
// The skipping rule: a longer gap is dropped rather than replayed, once the
// drive has run long enough to be past its power-up.
constexpr uint32_t DRIVECPU_SKIP_GAP = 0xffffff, DRIVECPU_SKIP_MIN_CLOCK = 934639;
// The 1541 DOS idle loop and the 1581 job loop, patched with BRK.
constexpr uint32_t DRIVECPU_IDLE_TRAP_PC = 0xec9b, DRIVECPU_IDLE_RESUME_PC = 0xebff;
constexpr uint32_t DRIVECPU_JOB_TRAP_PC = 0xc0be, DRIVECPU_JOB_RESUME_PC = 0xc197;
constexpr uint32_t DRIVECPU_JAM_RESET_PC = 0xeaa0;
constexpr int32_t DRIVECPU_RAM_WINDOW_LIMIT = 2045, DRIVECPU_ROM_WINDOW_LIMIT = 0xfffd;

void drivecpu_window_set(drivecpu_state *cpu, uint32_t pc)
{
    drive_unit *drive = cpu->drive;
    if (drive->type == DRIVE_TYPE_1001) {
        cpu->fetch_base = nullptr;
        cpu->fetch_limit = -1;
    } else if (pc <= 0x1fff) {
        cpu->fetch_base = cpu->ram;
        cpu->fetch_limit = DRIVECPU_RAM_WINDOW_LIMIT;
    } else if (pc >= drive->rom_start && pc >= 0x8000) {
        // base + PC addresses the image of $8000-$FFFF (a unit whose map
        // was never built has no ROM start yet).
        cpu->fetch_base = reinterpret_cast<const uint8_t *>(
            reinterpret_cast<uintptr_t>(drive->rom_image) - 0x8000);
        cpu->fetch_limit = DRIVECPU_ROM_WINDOW_LIMIT;
    } else {
        cpu->fetch_base = nullptr;
        cpu->fetch_limit = -1;
    }
}

const char *drivecpu_jam_name(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
        return "  1541";
    case DRIVE_TYPE_1541II:
        return "1541-II";
    case DRIVE_TYPE_1551:
        return "  1551";
    case DRIVE_TYPE_1571:
        return "  1571";
    case DRIVE_TYPE_1581:
        return "  1581";
    case DRIVE_TYPE_2031:
        return "  2031";
    case DRIVE_TYPE_2040:
        return "  2040";
    case DRIVE_TYPE_3040:
        return "  3040";
    case DRIVE_TYPE_4040:
        return "  4040";
    case DRIVE_TYPE_1001:
        return "  1001";
    case DRIVE_TYPE_8050:
        return "  8050";
    case DRIVE_TYPE_8250:
        return "  8250";
    default:
        return "  Drive";
    }
}

// The user's answer to a jam at the registers' PC, as the interpreter
// takes it.
int drivecpu_answer_jam(drivecpu_state *cpu)
{
    int action = machine_ask_jam_action("%s CPU: JAM at $%04X  ", drivecpu_jam_name(cpu->drive->type),
                                        static_cast<unsigned>(cpu->regs.pc & 0xffff));
    switch (action) {
    case 1:
    case 2:
        cpu->regs.pc = DRIVECPU_JAM_RESET_PC;
        machine_request_reset(action == 2 ? 1 : 0);
        return CPU6510_JAM_REGISTERS_CHANGED;
    case 3:
        mon_calling_memspace = cpu->monspace;
        mon_enter();
        return CPU6510_JAM_REGISTERS_CHANGED;
    default:
        return CPU6510_JAM_CONTINUE;
    }
}

// The drive side of a reset the processor takes: the clock is 6 already.
// A reset met in the middle of a slice (the front end's drive reset) finds
// stop_clk counted from the old clock: the rest of the slice then counts
// from the new one, so the slice stays as long as it was.
void drivecpu_on_reset(drivecpu_state *cpu, uint32_t clock_before)
{
    log_write_info(cpu->drive->log, "RESET.");
    uint32_t clock = *cpu->clock_ptr;
    if (clock_before > clock) {
        uint32_t rest = cpu->stop_clk > clock_before ? cpu->stop_clk - clock_before : 0;
        cpu->stop_clk = clock + rest;
    }
    rotation_init(cpu->unit_index);
    machine_drives_reset_chips(cpu);
}

// What the shared interpreter needs of a drive: its page tables, stack page
// and vectors, the fetch window, the BRK traps, the jam question and the
// SO input.
struct drivecpu_bus {
    drivecpu_state *cpu;
    uint32_t pass_clock; // the clock at the start of the current pass

    CPU6510_INLINE uint32_t &clock() { return *cpu->clock_ptr; }
    CPU6510_INLINE void rmw_set(int32_t flag) { cpu->rmw_store = flag; }
    CPU6510_INLINE uint32_t &last_opcode() { return cpu->last_opcode_info; }
    CPU6510_INLINE interrupt_state *interrupts() { return cpu->int_status; }
    CPU6510_INLINE alarm_scheduler *alarms() { return cpu->alarms; }
    CPU6510_INLINE cpu6510_registers &registers() { return cpu->regs; }

    CPU6510_INLINE uint8_t read(uint32_t address)
    {
        return cpu->read_table[address >> 8](cpu, static_cast<uint16_t>(address));
    }
    CPU6510_INLINE void store(uint32_t address, uint8_t value)
    {
        cpu->store_table[address >> 8](cpu, static_cast<uint16_t>(address), value);
    }
    // The zero page goes through its page entry like every other page.
    CPU6510_INLINE uint8_t zero_page_read(uint8_t address) { return cpu->read_table[0](cpu, address); }
    CPU6510_INLINE void zero_page_store(uint8_t address, uint8_t value)
    {
        cpu->store_table[0](cpu, address, value);
    }
    CPU6510_INLINE uint8_t stack_read(uint8_t sp) { return cpu->stack_page[sp]; }
    CPU6510_INLINE void stack_store(uint8_t sp, uint8_t value) { cpu->stack_page[sp] = value; }

    // Low byte first, both through page $FF's entry.
    CPU6510_INLINE uint32_t vector_read(uint32_t vector)
    {
        uint32_t lo = cpu->read_table[0xff](cpu, static_cast<uint16_t>(vector));
        uint32_t hi = cpu->read_table[0xff](cpu, static_cast<uint16_t>(vector + 1));
        return lo | (hi << 8);
    }

    CPU6510_INLINE int32_t fetch_limit() { return cpu->fetch_limit; }
    CPU6510_INLINE const uint8_t *fetch_pointer(uint32_t pc) { return cpu->fetch_base + pc; }
    CPU6510_INLINE void window_update(uint32_t pc) { drivecpu_window_set(cpu, pc); }

    // The seven cycles of the BRK are counted already.
    CPU6510_INLINE int brk_trap(uint32_t pc)
    {
        if (pc == DRIVECPU_IDLE_TRAP_PC) {
            cpu->regs.pc = DRIVECPU_IDLE_RESUME_PC;
            if (cpu->drive->idle_method == DRIVE_IDLE_TRAP_IDLE) {
                uint32_t next = cpu->alarms->next_clock;
                uint32_t target = next < cpu->stop_clk ? next : cpu->stop_clk;
                if (target > clock())
                    clock() = target;
            }
            return 0;
        }
        if (pc == DRIVECPU_JOB_TRAP_PC) {
            cpu->regs.pc = DRIVECPU_JOB_RESUME_PC;
            machine_drives_run_1581_jobs(cpu);
            return 0;
        }
        return -1;
    }
    CPU6510_INLINE int jam(uint32_t) { return drivecpu_answer_jam(cpu); }
    CPU6510_INLINE void reset_taken() { drivecpu_on_reset(cpu, pass_clock); }
    CPU6510_INLINE int monitor_space() { return cpu->monspace; }

    // Byte-ready on SO: a byte that arrived sets V for the instructions
    // that look at it, until an instruction clears V and so consumes it.
    CPU6510_INLINE void overflow_sync(cpu6510_registers &r)
    {
        drive_unit *drive = cpu->drive;
        if (drive->mechanism_bits == DRIVE_MECH_TURNING)
            rotation_rotate_disk(drive);
        if (drive->byte_ready_edge)
            r.p |= P_OVERFLOW;
    }
    CPU6510_INLINE void overflow_cleared()
    {
        drive_unit *drive = cpu->drive;
        if (drive->mechanism_bits == DRIVE_MECH_TURNING)
            rotation_rotate_disk(drive);
        drive->byte_ready_edge = 0;
    }

    CPU6510_INLINE bool pass_continue()
    {
        pass_clock = clock();
        return pass_clock < cpu->stop_clk;
    }
    CPU6510_INLINE bool stop_requested() { return cpu->stop != 0; }
};

// Runs the processor up to stop_clk (or a requested stop).
void drivecpu_run_slice(drivecpu_state *cpu)
{
    drivecpu_bus bus{cpu, *cpu->clock_ptr};
    cpu6510_run(bus);
}

void drivecpu_skip_check(drivecpu_state *cpu, uint32_t machine_clock)
{
    if (machine_clock - cpu->last_sync_clk > DRIVECPU_SKIP_GAP &&
        *cpu->clock_ptr > DRIVECPU_SKIP_MIN_CLOCK) {
        log_write_info(cpu->drive->log, "Skipping cycles.");
        cpu->last_sync_clk = machine_clock;
    }
}

// --- the monitor's view of each unit -------------------------------------

template <int Unit>
uint8_t drivecpu_monitor_read(int, uint16_t address)
{
    return drivecpu_read_byte(&drivecpu_units[Unit], address);
}

template <int Unit>
void drivecpu_monitor_write(int, uint16_t address, uint8_t value)
{
    drivecpu_write_byte(&drivecpu_units[Unit], address, value);
}

template <int Unit>
mon_io_area *drivecpu_monitor_io_areas(void)
{
    return drivemem_io_list(drivecpu_units[Unit].drive->type);
}

template <int Unit>
void drivecpu_monitor_watch_switch(int on)
{
    drivecpu_state *cpu = &drivecpu_units[Unit];
    std::memcpy(cpu->read_table, on ? cpu->read_table_watch : cpu->read_table_plain,
                sizeof cpu->read_table);
    std::memcpy(cpu->store_table, on ? cpu->store_table_watch : cpu->store_table_plain,
                sizeof cpu->store_table);
}

template <int Unit>
void drivecpu_monitor_pc_changed(uint16_t)
{
    drivecpu_update_fetch_window(&drivecpu_units[Unit]);
}

template <int Unit>
void drivecpu_monitor_fill(mon_cpu_interface *m, drivecpu_state *cpu)
{
    m->registers = &cpu->regs;
    m->registers2 = nullptr;
    m->interrupts = cpu->int_status;
    m->clock = cpu->clock_ptr;
    m->current_bank = 0;
    m->bank_names = nullptr;
    m->bank_from_name = nullptr;
    m->read = drivecpu_monitor_read<Unit>;
    m->peek = drivecpu_monitor_read<Unit>; // the reads have side effects either way
    m->write = drivecpu_monitor_write<Unit>;
    m->io_areas = drivecpu_monitor_io_areas<Unit>;
    m->watch_switch = drivecpu_monitor_watch_switch<Unit>;
    m->pc_changed = drivecpu_monitor_pc_changed<Unit>;
    m->line_cycle = nullptr;
}

} // namespace

void drive_bind_cpu_contexts(void)
{
    for (int i = 0; i < DRIVE_UNITS; i++) {
        drivecpu_state *cpu = &drivecpu_units[i];
        cpu->unit_index = i;
        cpu->clock_ptr = &drive_clocks[i];
        cpu->drive = &drive_units[i];
        drivecpu_setup(cpu);
        machine_drives_setup_chip_contexts(cpu);
    }
}

void drivecpu_setup(drivecpu_state *cpu)
{
    int unit = cpu->unit_index != 0 ? 1 : 0;
    if (cpu->int_status == nullptr) {
        cpu->int_status = interrupt_state_create();
        interrupt_state_setup(cpu->int_status, &cpu->last_opcode_info);
    }
    cpu->rmw_store = 0;
    cpu->fetch_base = nullptr;
    cpu->fetch_limit = -1;
    cpu->stack_page = nullptr;
    std::snprintf(cpu->snapshot_name, sizeof cpu->snapshot_name, "DRIVECPU%d", unit);
    std::snprintf(cpu->scheduler_name, sizeof cpu->scheduler_name, "DRIVE#%d", unit + 8);
    if (cpu->monitor_interface == nullptr)
        cpu->monitor_interface = mon_cpu_interface_alloc();
    if (unit == 0)
        drivecpu_monitor_fill<0>(cpu->monitor_interface, cpu);
    else
        drivecpu_monitor_fill<1>(cpu->monitor_interface, cpu);
    cpu->monspace = unit == 0 ? MON_MEMSPACE_DRIVE8 : MON_MEMSPACE_DRIVE9;
    drivecpu_int_status_units[unit] = cpu->int_status;
}

void drivecpu_create_scheduler(drivecpu_state *cpu)
{
    cpu->clk_guard = clk_overflow_guard_create(cpu->clock_ptr, DRIVECPU_CLK_GUARD_LIMIT);
    cpu->alarms = alarm_scheduler_create(cpu->scheduler_name);
    machine_drives_init_chips(cpu);
}

void drivecpu_shutdown(drivecpu_state *cpu)
{
    alarm_scheduler_delete(cpu->alarms);
    cpu->alarms = nullptr;
    clk_overflow_guard_delete(cpu->clk_guard);
    cpu->clk_guard = nullptr;
    mon_cpu_interface_free(cpu->monitor_interface);
    cpu->monitor_interface = nullptr;
    if (drivecpu_int_status_units[cpu->unit_index] == cpu->int_status)
        drivecpu_int_status_units[cpu->unit_index] = nullptr;
    interrupt_state_delete(cpu->int_status);
    cpu->int_status = nullptr;
    if (cpu->drive != nullptr)
        drivemem_free_ram_expansions(cpu->drive);
}

void drivecpu_run_until(drivecpu_state *cpu, uint32_t machine_clock)
{
    drivecpu_skip_check(cpu, machine_clock);
    if (machine_clock > cpu->last_sync_clk) {
        uint32_t n = machine_clock - cpu->last_sync_clk;
        uint32_t &clock = *cpu->clock_ptr;
        while (n > 0) {
            uint32_t k = n < DRIVECPU_CHUNK ? n : DRIVECPU_CHUNK;
            n -= k;
            cpu->stop_clk = clock + cpu->clk_conv_whole[k] - cpu->overshoot;
            cpu->cycle_fraction += cpu->clk_conv_frac[k];
            if (cpu->cycle_fraction > 0xffff) {
                cpu->cycle_fraction -= 0x10000;
                cpu->stop_clk++;
            }
            if (clock < cpu->stop_clk)
                drivecpu_run_slice(cpu);
            if (cpu->stop) {
                // A bounded run asked to end: the rest of the stretch is
                // not replayed.
                cpu->stop = 0;
                cpu->overshoot = 0;
                break;
            }
            cpu->overshoot = clock - cpu->stop_clk;
        }
    }
    cpu->last_sync_clk = machine_clock;
}

void drivecpu_reset(drivecpu_state *cpu)
{
    if (cpu->int_status == nullptr)
        return; // not set up: nothing runs that could be reset
    *cpu->clock_ptr = 0;
    cpu->last_sync_clk = maincpu_clock;
    cpu->overshoot = 0;
    bool monitor = cpu->int_status->pending & IK_MONITOR;
    interrupt_state_clear(cpu->int_status);
    if (monitor)
        interrupt_request_monitor(cpu->int_status);
    interrupt_request_reset(cpu->int_status);
}

void drivecpu_reset_for_type(drivecpu_state *cpu, int type)
{
    drivemem_build_map(cpu, type);
    drivecpu_reset(cpu);
}

void drivecpu_wake(drivecpu_state *cpu)
{
    cpu->last_sync_clk = maincpu_clock;
    cpu->overshoot = 0;
}

void drivecpu_wake_checked(drivecpu_state *cpu)
{
    drivecpu_skip_check(cpu, maincpu_clock);
}

void drivecpu_jam(drivecpu_state *cpu)
{
    if (drivecpu_answer_jam(cpu) == CPU6510_JAM_CONTINUE)
        *cpu->clock_ptr += 1;
    drivecpu_update_fetch_window(cpu);
}

uint8_t drivecpu_read_byte(drivecpu_state *cpu, uint16_t address)
{
    return cpu->read_table[address >> 8](cpu, address);
}

void drivecpu_write_byte(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cpu->store_table[address >> 8](cpu, address, value);
}

void drivecpu_update_fetch_window(drivecpu_state *cpu)
{
    drivecpu_window_set(cpu, cpu->regs.pc & 0xffff);
}

mon_cpu_interface *drivecpu_unit8_monitor_interface(void)
{
    return drivecpu_units[0].monitor_interface;
}

mon_cpu_interface *drivecpu_unit9_monitor_interface(void)
{
    return drivecpu_units[1].monitor_interface;
}
