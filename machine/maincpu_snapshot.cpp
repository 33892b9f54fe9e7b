// maincpu_snapshot.cpp - the main processor's "MAINCPU" snapshot module:
// clock, registers, the last-opcode word with its interrupt-timing flags and
// the interrupt record.

#include "machine/maincpu.h"

#include "core/interrupt_snapshot.h"
#include "core/snapshot.h"

namespace {

constexpr const char *MAINCPU_SNAP_NAME = "MAINCPU";
constexpr uint8_t MAINCPU_SNAP_MAJOR = 1, MAINCPU_SNAP_MINOR = 1;

int maincpu_snapshot_write_fields(snapshot_module *m)
{
    const cpu6510_registers &r = maincpu_registers;
    if (snapshot_put_dword(m, maincpu_clock) < 0 || snapshot_put_byte(m, r.a) < 0 ||
        snapshot_put_byte(m, r.x) < 0 || snapshot_put_byte(m, r.y) < 0 ||
        snapshot_put_byte(m, r.sp) < 0 || snapshot_put_word(m, static_cast<uint16_t>(r.pc)) < 0 ||
        snapshot_put_byte(m, cpu6510_status_get(r)) < 0 ||
        // The flags beside the opcode carry the interrupt delay of a taken
        // branch, so an interrupt due now is taken as late as it would be.
        snapshot_put_dword(m, maincpu_last_opcode) < 0)
        return -1;
    if (interrupt_snapshot_write_clocks(maincpu_interrupts, m) < 0 ||
        interrupt_snapshot_write_lines(maincpu_interrupts, m) < 0)
        return -1;
    return 0;
}

int maincpu_snapshot_read_fields(snapshot_module *m)
{
    uint8_t a, x, y, sp, status;
    uint16_t pc;
    if (snapshot_get_dword(m, &maincpu_clock) < 0 || snapshot_get_byte(m, &a) < 0 ||
        snapshot_get_byte(m, &x) < 0 || snapshot_get_byte(m, &y) < 0 ||
        snapshot_get_byte(m, &sp) < 0 || snapshot_get_word(m, &pc) < 0 ||
        snapshot_get_byte(m, &status) < 0 || snapshot_get_dword(m, &maincpu_last_opcode) < 0)
        return -1;
    cpu6510_registers &r = maincpu_registers;
    r.a = a;
    r.x = x;
    r.y = y;
    r.sp = sp;
    r.pc = pc;
    cpu6510_status_set(r, status);
    if (interrupt_snapshot_read_clocks(maincpu_interrupts, m) < 0)
        return -1;
    // Older modules end after the clocks; the chips then rebuild the counts.
    interrupt_snapshot_read_lines(maincpu_interrupts, m);
    return 0;
}

} // namespace

int maincpu_snapshot_write(snapshot_file *file)
{
    snapshot_module *m = snapshot_module_start(file, MAINCPU_SNAP_NAME, MAINCPU_SNAP_MAJOR,
                                               MAINCPU_SNAP_MINOR);
    if (m == nullptr)
        return -1;
    if (maincpu_snapshot_write_fields(m) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    return snapshot_module_finish(m);
}

int maincpu_snapshot_read(snapshot_file *file)
{
    // Every version is read alike: the layout has only ever grown at its end.
    snapshot_module *m = snapshot_module_find(file, MAINCPU_SNAP_NAME, nullptr, nullptr);
    if (m == nullptr)
        return -1;
    // A snapshot is taken between instructions, where no read-modify-write
    // store is under way: a set flag would make the next plain store to a
    // chip repeat a stale value one cycle early.
    maincpu_rmw_pending = 0;
    if (maincpu_snapshot_read_fields(m) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    return snapshot_module_finish(m);
}
