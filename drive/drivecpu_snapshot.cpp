// drivecpu_snapshot.cpp - a drive processor's "DRIVECPU%d" snapshot module.
//
// Version 1.1: the drive clock, the registers, the last-opcode word with its
// interrupt-timing flags, the catch-up state (last sync, fraction,
// overshoot), the interrupt clocks, the drive's RAM (its size by drive type)
// and the interrupt lines.

#include "drive/drivecpu.h"

#include "core/interrupt_snapshot.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/c64drivehooks.h"

namespace {

constexpr uint8_t DRIVECPU_SNAP_MAJOR = 1, DRIVECPU_SNAP_MINOR = 1;

// The RAM a drive type has, as the module carries it.
unsigned drivecpu_snap_ram_size(int type)
{
    switch (type) {
    case DRIVE_TYPE_1541:
    case DRIVE_TYPE_1541II:
    case DRIVE_TYPE_1551:
    case DRIVE_TYPE_1571:
    case DRIVE_TYPE_2031:
        return 0x800;
    case DRIVE_TYPE_1581:
        return 0x2000;
    case DRIVE_TYPE_2040:
    case DRIVE_TYPE_3040:
    case DRIVE_TYPE_4040:
    case DRIVE_TYPE_1001:
    case DRIVE_TYPE_8050:
    case DRIVE_TYPE_8250:
        return 0x1100;
    default:
        return 0;
    }
}

int drivecpu_snap_put(drivecpu_state *cpu, snapshot_module *m)
{
    const cpu6510_registers &r = cpu->regs;
    int result = 0;
    result |= snapshot_put_dword(m, *cpu->clock_ptr);
    result |= snapshot_put_byte(m, r.a);
    result |= snapshot_put_byte(m, r.x);
    result |= snapshot_put_byte(m, r.y);
    result |= snapshot_put_byte(m, r.sp);
    result |= snapshot_put_word(m, static_cast<uint16_t>(r.pc));
    result |= snapshot_put_byte(m, cpu6510_status_get(r));
    result |= snapshot_put_dword(m, cpu->last_opcode_info);
    result |= snapshot_put_dword(m, cpu->last_sync_clk);
    result |= snapshot_put_dword(m, cpu->cycle_fraction);
    result |= snapshot_put_dword(m, cpu->overshoot);
    if (result < 0 || interrupt_snapshot_write_clocks(cpu->int_status, m) < 0)
        return -1;
    unsigned ram_size = drivecpu_snap_ram_size(cpu->drive->type);
    if (ram_size > 0 && snapshot_put_bytes(m, cpu->ram, ram_size) < 0)
        return -1;
    return interrupt_snapshot_write_lines(cpu->int_status, m) < 0 ? -1 : 0;
}

int drivecpu_snap_get(drivecpu_state *cpu, snapshot_module *m)
{
    uint32_t clock = 0, last_opcode = 0, last_sync = 0, fraction = 0, overshoot = 0;
    uint8_t a = 0, x = 0, y = 0, sp = 0, status = 0;
    uint16_t pc = 0;
    int result = 0;
    result |= snapshot_get_dword(m, &clock);
    result |= snapshot_get_byte(m, &a);
    result |= snapshot_get_byte(m, &x);
    result |= snapshot_get_byte(m, &y);
    result |= snapshot_get_byte(m, &sp);
    result |= snapshot_get_word(m, &pc);
    result |= snapshot_get_byte(m, &status);
    result |= snapshot_get_dword(m, &last_opcode);
    result |= snapshot_get_dword(m, &last_sync);
    result |= snapshot_get_dword(m, &fraction);
    result |= snapshot_get_dword(m, &overshoot);
    if (result < 0)
        return -1;
    *cpu->clock_ptr = clock;
    cpu6510_registers &r = cpu->regs;
    r.a = a;
    r.x = x;
    r.y = y;
    r.sp = sp;
    r.pc = pc;
    cpu6510_status_set(r, status);
    cpu->last_opcode_info = last_opcode;
    cpu->last_sync_clk = last_sync;
    // The fraction is a 16-bit remainder; anything above would only carry
    // a stray cycle into the next chunk.
    cpu->cycle_fraction = fraction & 0xffff;
    // The overshoot is what the last instruction ran past its chunk, never
    // more than the clock: a larger one would end the next chunk before
    // clock 0 and run the drive for a wrapped-around stretch.
    cpu->overshoot = overshoot <= clock ? overshoot : clock;

    log_write_info(cpu->drive->log, "RESET (For undump).");
    interrupt_state_clear(cpu->int_status);
    machine_drives_reset_chips(cpu);
    if (interrupt_snapshot_read_clocks(cpu->int_status, m) < 0)
        return -1;
    unsigned ram_size = drivecpu_snap_ram_size(cpu->drive->type);
    if (ram_size > 0 && snapshot_get_bytes(m, cpu->ram, ram_size) < 0)
        return -1;
    drivecpu_update_fetch_window(cpu);
    return interrupt_snapshot_read_lines(cpu->int_status, m) < 0 ? -1 : 0;
}

} // namespace

int drivecpu_write_snapshot(drivecpu_state *cpu, snapshot_file *snapshot)
{
    snapshot_module *m = snapshot_module_start(snapshot, cpu->snapshot_name, DRIVECPU_SNAP_MAJOR,
                                               DRIVECPU_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (drivecpu_snap_put(cpu, m) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}

int drivecpu_read_snapshot(drivecpu_state *cpu, snapshot_file *snapshot)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, cpu->snapshot_name, &major, &minor);
    if (m == nullptr)
        return -1;
    // A later layout would be read as garbage into the registers and RAM.
    if (major > DRIVECPU_SNAP_MAJOR) {
        log_write_error(cpu->drive->log, "Snapshot module version (%d.%d) newer than %d.%d.", major,
                        minor, DRIVECPU_SNAP_MAJOR, DRIVECPU_SNAP_MINOR);
        snapshot_module_finish(m);
        return -1;
    }
    // A snapshot is taken between instructions, where no read-modify-write
    // store is under way.
    cpu->rmw_store = 0;
    // The monitor's hooks on this unit stay wanted across the load.
    bool monitor = cpu->int_status->pending & IK_MONITOR;
    drivecpu_reset(cpu);
    int result = drivecpu_snap_get(cpu, m);
    if (monitor)
        interrupt_request_monitor(cpu->int_status);
    if (result < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    return snapshot_module_finish(m) < 0 ? -1 : 0;
}
