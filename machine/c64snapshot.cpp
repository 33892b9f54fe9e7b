// c64snapshot.cpp - the machine snapshot: module order and failure policy.

#include "machine/c64snapshot.h"

#include <cstdint>
#include <cstring>

#include "core/event.h"
#include "core/log.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drive_snapshot.h"
#include "drive/drivecpu.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64mem_snapshot.h"
#include "machine/cia_snapshot.h"
#include "machine/maincpu.h"
#include "machine/reu.h"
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
    // The drive units (with the virtual drive's images), units 8 then 9.
    if (drive_write_snapshot(file, save_disks, save_roms) < 0)
        return -1;
    if (vicii_write_snapshot(file) < 0 || event_snapshot_write(file, event_mode) < 0)
        return -1;
    // The tape's modules come last; a TAP tape's file goes along with the
    // disks.
    return tape_snapshot_store(file, save_disks);
}

// Every module a machine snapshot may hold, with the owner's judgement of
// its version (none: every version is read). A module the machine does not
// know means a damaged file or another writer; a new component's modules
// must be added here or its snapshots are refused.
struct machine_snapshot_module {
    const char *name;
    int (*check_version)(uint8_t major, uint8_t minor);
    bool required;    // its reader fails without it
    bool event_only;  // read only when event mode is asked for
};

int machine_check_cia1_version(uint8_t major, uint8_t minor)
{
    return cia_snapshot_check_version(&machine_cia1, major, minor);
}

int machine_check_cia2_version(uint8_t major, uint8_t minor)
{
    return cia_snapshot_check_version(&machine_cia2, major, minor);
}

const machine_snapshot_module machine_snapshot_modules[] = {
    {"MAINCPU", nullptr, true, false},
    {"C64MEM", mem_snapshot_check_version, true, false},
    {"C64ROM", mem_snapshot_check_version, false, false},
    {"REU1764", reu_snapshot_check_version, false, false},
    {"CIA1", machine_check_cia1_version, true, false},
    {"CIA2", machine_check_cia2_version, true, false},
    {"SID", sid_snapshot_check_version, true, false},
    // Its reader skips a newer one with a message.
    {"SIDEXTENDED", nullptr, false, false},
    // The drive units: each reader judges its own versions. VIA1D1541 is
    // the name older files gave both units' first VIA.
    {"DRIVE", nullptr, false, false},
    {"DRIVECPU0", nullptr, false, false},
    {"DRIVECPU1", nullptr, false, false},
    {"VIA1D0", nullptr, false, false},
    {"VIA1D1", nullptr, false, false},
    {"VIA1D1541", nullptr, false, false},
    {"VIA2D0", nullptr, false, false},
    {"VIA2D1", nullptr, false, false},
    {"CIA1571D0", nullptr, false, false},
    {"CIA1571D1", nullptr, false, false},
    {"CIA1581D0", nullptr, false, false},
    {"CIA1581D1", nullptr, false, false},
    // The IEEE-488 drives' RIOTs and floppy controllers.
    {"RIOT1D0", nullptr, false, false},
    {"RIOT1D1", nullptr, false, false},
    {"RIOT2D0", nullptr, false, false},
    {"RIOT2D1", nullptr, false, false},
    {"FDC0", nullptr, false, false},
    {"FDC1", nullptr, false, false},
    {"IMAGE0", nullptr, false, false},
    {"IMAGE1", nullptr, false, false},
    {"GCRIMAGE0", nullptr, false, false},
    {"GCRIMAGE1", nullptr, false, false},
    {"DRIVEROM0", nullptr, false, false},
    {"DRIVEROM1", nullptr, false, false},
    {"VDRIVEIMAGE8", nullptr, false, false},
    {"VDRIVEIMAGE9", nullptr, false, false},
    {"VDRIVEIMAGE10", nullptr, false, false},
    {"VDRIVEIMAGE11", nullptr, false, false},
    {"VIC-II", vicii_snapshot_check_version, true, false},
    {"EVENT", event_snapshot_check_version, false, true},
    // Its reader takes a newer one with a message.
    {"TAPIMAGE", nullptr, false, false},
    {"TAPE", tape_snapshot_check_version, false, false},
    {"DATASETTE", nullptr, false, false},
};
constexpr int MACHINE_SNAPSHOT_MODULE_COUNT =
    sizeof machine_snapshot_modules / sizeof machine_snapshot_modules[0];

struct machine_snapshot_check {
    int event_mode;
    bool found[MACHINE_SNAPSHOT_MODULE_COUNT];
};

int machine_check_module(const snapshot_module_info *module, void *context)
{
    auto *check = static_cast<machine_snapshot_check *>(context);
    for (int i = 0; i < MACHINE_SNAPSHOT_MODULE_COUNT; i++) {
        const machine_snapshot_module &known = machine_snapshot_modules[i];
        if (strcmp(module->name, known.name) != 0)
            continue;
        check->found[i] = true;
        if (known.check_version == nullptr || (known.event_only && !check->event_mode))
            return 0;
        return known.check_version(module->major, module->minor);
    }
    log_write_error(LOG_DEFAULT, "Snapshot module %s unknown.", module->name);
    return -1;
}

// The whole file is judged before any module touches the machine: a file
// cut short or damaged in its structure is refused while the machine still
// runs as it was, instead of being half applied and reset.
int machine_check_modules(snapshot_file *file, int event_mode)
{
    machine_snapshot_check check = {};
    check.event_mode = event_mode;
    if (snapshot_check_modules(file, machine_check_module, &check) < 0) {
        log_write_error(LOG_DEFAULT, "Snapshot file damaged or cut short.");
        return -1;
    }
    for (int i = 0; i < MACHINE_SNAPSHOT_MODULE_COUNT; i++) {
        if (machine_snapshot_modules[i].required && !check.found[i]) {
            log_write_error(LOG_DEFAULT, "Snapshot module %s missing.",
                            machine_snapshot_modules[i].name);
            return -1;
        }
    }
    return 0;
}

int machine_read_modules(snapshot_file *file, int event_mode)
{
    if (maincpu_snapshot_read(file) < 0 || mem_read_snapshot(file) < 0
        || cia_read_module(&machine_cia1, file) < 0 || cia_read_module(&machine_cia2, file) < 0
        || sid_read_snapshot(file) < 0)
        return -1;
    if (drive_read_snapshot(file) < 0)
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
    // last rendered sample's; the drives' the one at the machine's.
    sound_catch_up();
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        if (drive_units[unit].enable)
            drivecpu_run_until(&drivecpu_units[unit], maincpu_clock);
    }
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
    if (machine_check_modules(file, event_mode) < 0) {
        snapshot_file_close(file);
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
