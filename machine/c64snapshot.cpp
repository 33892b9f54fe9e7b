// c64snapshot.cpp - the machine snapshot: module order and failure policy.

#include "machine/c64snapshot.h"

#include <cstdint>

#include "core/event.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64mem_snapshot.h"
#include "machine/cia_snapshot.h"
#include "machine/maincpu.h"
#include "media/tape.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "video/vicii.h"

namespace {

constexpr const char *MACHINE_SNAPSHOT_NAME = "C64";
constexpr uint8_t MACHINE_SNAPSHOT_MAJOR = 1, MACHINE_SNAPSHOT_MINOR = 0;

int machine_write_modules(snapshot_file *file, int save_roms, int save_disks, int event_mode)
{
    if (maincpu_snapshot_write(file) < 0 || mem_write_snapshot(file, save_roms) < 0
        || cia_write_module(&machine_cia1, file) < 0 || cia_write_module(&machine_cia2, file) < 0
        || sid_write_snapshot(file) < 0)
        return -1;
    // The true drives' modules go here (units 8 then 9) once they exist.
    if (vicii_write_snapshot(file) < 0 || event_snapshot_write(file, event_mode) < 0)
        return -1;
    // The tape's modules come last; a TAP tape's file goes along with the
    // disks.
    return tape_snapshot_store(file, save_disks);
}

int machine_read_modules(snapshot_file *file, int event_mode)
{
    if (maincpu_snapshot_read(file) < 0 || mem_read_snapshot(file) < 0
        || cia_read_module(&machine_cia1, file) < 0 || cia_read_module(&machine_cia2, file) < 0
        || sid_read_snapshot(file) < 0)
        return -1;
    if (vicii_read_snapshot(file) < 0 || event_snapshot_read(file, event_mode) < 0)
        return -1;
    return tape_snapshot_restore(file);
}

} // namespace

int machine_save_snapshot(const char *name, int save_roms, int save_disks, int event_mode)
{
    snapshot_file *file = snapshot_file_create(name, MACHINE_SNAPSHOT_MAJOR,
                                               MACHINE_SNAPSHOT_MINOR, MACHINE_SNAPSHOT_NAME);
    if (file == nullptr)
        return -1;
    // The SID's state must be the one at the processor's clock, not the
    // last rendered sample's.
    sound_catch_up();
    if (machine_write_modules(file, save_roms, save_disks, event_mode) < 0) {
        // Abandon the new file: an older snapshot by this name stays good.
        snapshot_file_discard(file);
        return -1;
    }
    return snapshot_file_close(file);
}

int machine_load_snapshot(const char *name, int event_mode)
{
    uint8_t major = 0, minor = 0;
    snapshot_file *file = snapshot_file_open(name, &major, &minor, MACHINE_SNAPSHOT_NAME);
    if (file == nullptr)
        return -1;
    if (major != MACHINE_SNAPSHOT_MAJOR || minor != MACHINE_SNAPSHOT_MINOR) {
        log_write_error(LOG_DEFAULT, "Snapshot version (%d.%d) not valid: expecting %d.%d.",
                        major, minor, MACHINE_SNAPSHOT_MAJOR, MACHINE_SNAPSHOT_MINOR);
        snapshot_file_close(file);
        machine_request_reset(0);
        return -1;
    }
    vicii_cancel_events_for_snapshot();
    if (machine_read_modules(file, event_mode) < 0) {
        snapshot_file_close(file);
        // The processor's module may have moved the clock before a later
        // module failed: the sound core would otherwise try to render the
        // whole distance to the new clock.
        sound_resync_clock();
        machine_request_reset(0);
        return -1;
    }
    snapshot_file_close(file);
    sound_resync_clock();
    return 0;
}
