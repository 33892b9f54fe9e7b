// drive.cpp - the drive units as a whole: start-up and teardown, hardware-
// level emulation on and off per unit, drive types, the status bar, the
// frame work and the clock rebases.

#include "drive/drive.h"

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/maincpu_clock.h"
#include "core/startup_mode.h"
#include "core/ui_status.h"
#include "drive/drive_settings.h"
#include "drive/drivecpu.h"
#include "drive/ieeedrive.h"
#include "drive/driveimage.h"
#include "drive/driverom.h"
#include "drive/rotation.h"
#include "machine/c64.h"
#include "machine/c64drivehooks.h"
#include "machine/c64iec.h"
#include "media/gcr.h"
#include "media/serial.h"

drive_unit drive_units[DRIVE_UNITS];
// drive_startup points each unit's clock_ptr at its entry here.
uint32_t drive_clocks[DRIVE_UNITS];
int drive_led_colours[DRIVE_UNITS];
log_id drive_log = LOG_SILENT;
// Until this is 1, drive_enable fails, the serial traps are left alone and every drive type counts
// as able to run.
int drive_started = 0;

namespace {

// Each record knows its unit from the start: the settings reach the units
// before start-up.
const bool drive_units_numbered = [] {
    // The lambda runs as the initialiser of the constant above, which exists only to get this loop
    // executed during static initialisation.
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        drive_units[unit].unit_index = unit;
    return true;
}();

// The clock guard each unit's rebase callback is registered on.
clk_overflow_guard *drive_guard_watched[DRIVE_UNITS];

const char *const drive_unit_log_names[DRIVE_UNITS] = {"Drive 8", "Drive 9"};

// Models that are not built at hardware level yet, each logged once.
constexpr int DRIVE_UNBUILT_LOGGED_MAX = 16;
int drive_unbuilt_logged[DRIVE_UNBUILT_LOGGED_MAX];
int drive_unbuilt_logged_count = 0;

bool drive_type_built(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1571
        || type == DRIVE_TYPE_1581 || drive_type_is_ieee488(type);
}

void drive_log_unbuilt_once(int type, int unit)
{
    // A type already in the table has had its message, so the function ends here without logging.
    for (int i = 0; i < drive_unbuilt_logged_count; i++) {
        if (drive_unbuilt_logged[i] == type)
            return;
    }
    if (drive_unbuilt_logged_count < DRIVE_UNBUILT_LOGGED_MAX)
        drive_unbuilt_logged[drive_unbuilt_logged_count++] = type;
    log_write_info(drive_log, "Hardware-level %d emulation is not available yet: unit %d is served by the virtual drive.",
                   type, unit + 8);
}

// Unit 9's place in the status bar also shows the second drive of a dual
// unit 8.
bool drive_unit8_dual(void)
{
    return drive_units[0].enable && drive_type_is_dual(drive_units[0].type);
}

int drive_status_mask(void)
{
    int mask = 0;
    if (drive_units[0].enable)
        mask |= UI_STATUS_DRIVE8;
    // A dual unit 8 claims this place even when unit 9 itself is off; if both apply, the bit is
    // simply set once.
    if (drive_units[1].enable || drive_unit8_dual())
        mask |= UI_STATUS_DRIVE9;
    return mask;
}

// The bar shows every enabled unit afresh.
void drive_show_status_enabled(void)
{
    for (drive_unit &drive : drive_units) {
        if (drive.enable) {
            // -1 matches no real LED state or half-track, so the next drive_update_ui_status finds
            // a difference and sends both again.
            drive.led_shown = -1;
            drive.half_track_shown = -1;
        }
    }
    ui_set_drive_status_enabled(drive_status_mask(), drive_led_colours);
}

void drive_release_lines(int unit)
{
    // A 1 bit is a released line, so 0xff lets go of everything. Without this, a unit switched off
    // in the middle of a transfer would leave its last levels in the bus record.
    iec_bus_state *bus = iec_bus_state_get();
    if (unit == 0) {
        bus->unit8_bus = 0xff;
        bus->unit8_port = 0xff;
    } else {
        bus->unit9_bus = 0xff;
        bus->unit9_port = 0xff;
    }
    // And its IEEE-488 lines, should it have held them mid-handshake.
    ieee_family_release_lines(unit);
}

// Gives the unit a fresh GCR store and puts the head and disk state at their starting values. It
// sets the clock to 1 MHz whatever the type, so drive_startup applies the type's own clock
// afterwards.
void drive_start_unit(int unit)
{
    drive_unit *drive = &drive_units[unit];
    drive->gcr = gcr_track_store_alloc();
    // Every track ring gets a length before anything turns it, so that a
    // 1571 selecting side 1 with no disk never meets a zero-length track.
    for (int32_t &size : drive->gcr->track_size)
        size = GCR_DEFAULT_TRACK_SIZE;
    drive->gcr_track_data = drive->gcr->data;
    drive->byte_ready_level = 1;
    drive->byte_ready_edge = 1;
    drive->gcr_dirty = 0;
    drive->gcr_write_byte = 0x55;
    drive->gcr_track_size = 0;
    drive->attach_clk = 0;
    drive->detach_clk = 0;
    drive->attach_detach_clk = 0;
    drive->attach_sense_pending = 0;
    drive->led_shown = 0;
    drive->half_track_shown = 0;
    drive->side = 0;
    drive->gcr_image_loaded = 0;
    drive->read_only = 0;
    drive->clock_frequency = 1;
    rotation_init(unit);
    // The store was allocated zeroed just above: clearing its 1.1 MB again
    // would only touch every page of it at start-up.
    drive_set_default_track_sizes(drive->gcr);
    // Half-track 36 is track 18, the directory track of a 1541 disk. The head is placed only after
    // the store and its track sizes exist.
    drive_set_half_track(36, drive);
    drive_led_colours[unit] = 0;
}

} // namespace

// The 2031 and 1001 are IEEE-488 drives too, but single ones, so they are not listed.
int drive_type_is_dual(int type)
{
    return type == DRIVE_TYPE_2040 || type == DRIVE_TYPE_3040 || type == DRIVE_TYPE_4040 ||
           type == DRIVE_TYPE_8050 || type == DRIVE_TYPE_8250;
}

log_id drive_unit_log(int unit)
{
    drive_unit *drive = &drive_units[unit];
    drive->log = log_keep_name(drive->log, drive_unit_log_names[unit]);
    return drive->log;
}

int drive_type_runs_at_hardware_level(int type, int unit)
{
    if (!drive_started)
        return 1;
    // Tested before the model check, so that an empty unit is never logged as a model that is not
    // built.
    if (type == DRIVE_TYPE_NONE)
        return 0;
    if (!drive_type_built(type)) {
        drive_log_unbuilt_once(type, unit);
        return 0;
    }
    // A missing ROM was logged by its loader.
    return machine_drives_rom_available(type) == 0;
}

// Rebuilds the whole mask from the enable flags, so call it after changing one. Before start-up it
// changes nothing.
void drive_update_serial_traps(void)
{
    if (!drive_started)
        return;
    uint16_t units = 0;
    if (drive_true_emulation) {
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            if (drive_units[unit].enable && drive_units[unit].type != DRIVE_TYPE_NONE)
                units |= static_cast<uint16_t>(1u << (unit + 8));
        }
    }
    serial_restrict_units(units);
}

// Brings both units up in stages: ROMs, then GCR stores, then clocks and processors, and last the
// enable flags. A second call while started returns 0 at once. If loading the ROMs fails,
// drive_started stays 0, so a later call tries again from the beginning.
int drive_startup(void)
{
    if (drive_started)
        return 0;
    driverom_open_log();
    driveimage_log = log_keep_name(driveimage_log, "DriveImage");
    drive_log = log_keep_name(drive_log, "Drive");
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_unit_log(unit);
        drive_clocks[unit] = 0;
        drive_units[unit].clock_ptr = &drive_clocks[unit];
        drive_units[unit].unit_index = unit;
    }

    if (driverom_load_all() < 0) {
        drive_set_drive8_type(DRIVE_TYPE_NONE, 0);
        drive_set_drive9_type(DRIVE_TYPE_NONE, 1);
        return -1;
    }
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        drive_release_lines(unit);
    log_write_info(drive_log, "Finished loading ROM images.");
    // Must be set before the enable loop below: drive_enable refuses to work without it, and the
    // hardware-level test would accept every type without looking at its ROM.
    drive_started = 1;
    if (machine_drives_rom_available(DRIVEROM_ANY_TYPE) != 0)
        log_write_info(driverom_log, "No ROM image found at all!  Hardware-level emulation is not available.");

    // A type the buses no longer carry goes; a type whose ROM is missing
    // stays chosen and waits for its ROM, served by the virtual drive.
    if (!drive_type_fits_units(drive_units[0].type, 0))
        drive_set_drive8_type(DRIVE_TYPE_NONE, 0);
    if (!drive_type_fits_units(drive_units[1].type, 1))
        drive_set_drive9_type(DRIVE_TYPE_NONE, 1);

    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        machine_drives_copy_rom(&drive_units[unit]);
        // Once per guard: a start after a release must not rebase twice.
        clk_overflow_guard *guard = drivecpu_units[unit].clk_guard;
        // The guard remembered here is kept through drive_units_release, which is how a second
        // start recognises it.
        if (guard != nullptr && guard != drive_guard_watched[unit]) {
            clk_overflow_add_callback(guard, drive_clk_overflow_callback,
                                      reinterpret_cast<void *>(static_cast<intptr_t>(unit)));
            drive_guard_watched[unit] = guard;
        }
    }
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        drive_start_unit(unit);

    // Only a factor still at zero is worked out here; one that is already set is kept.
    if (drive_cycle_factor == 0)
        drive_set_machine_clock_rate(machine_cycles_per_second());
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_unit *drive = &drive_units[unit];
        driverom_apply_patches(unit);
        // The type's default clock comes first because the speed tables on the next line are built
        // from clock_frequency.
        drive_default_clock(drive->type, unit);
        rotation_build_speed_tables(drive->clock_frequency == 2, unit);
        drivecpu_reset_for_type(&drivecpu_units[unit], drive->type);
    }
    drive_build_clock_tables();

    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_unit *drive = &drive_units[unit];
        // The setting, the type and its ROM must all allow it. The flag is stored before
        // drive_enable is called, since that function does nothing for a unit whose flag is clear.
        drive->enable = drive_true_emulation && drive->type != DRIVE_TYPE_NONE
            && drive_type_runs_at_hardware_level(drive->type, unit);
        if (drive->enable)
            drive_enable(unit);
    }
    // Needed even after the loop: with no unit enabled, drive_enable never ran and the mask would
    // not have been set.
    drive_update_serial_traps();
    iec_select_port_a_handler();
    return 0;
}

void drive_teardown(void)
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        drivecpu_shutdown(&drivecpu_units[unit]);
    drive_units_release();
}

// The attached image pointer is left in place, so after another start drive_enable can insert the
// same image again.
void drive_units_release(void)
{
    for (drive_unit &drive : drive_units) {
        gcr_track_store_free(drive.gcr);
        drive.gcr = nullptr;
        // This pointed into the store just freed.
        drive.gcr_track_data = nullptr;
        drive.enable = 0;
    }
    drive_started = 0;
    // Emptying the list lets each unbuilt model be logged once more after the next start.
    drive_unbuilt_logged_count = 0;
}

// Puts a unit whose enable flag the caller has already set to work; it does not set the flag
// itself. A return of 0 also covers the cases where there was nothing to do: true emulation off,
// no drive type, or flag clear.
int drive_enable(int unit)
{
    if (!drive_started)
        return -1;
    if (!drive_true_emulation)
        return 0;
    // Comes before the checks on the unit, so the mask is brought up to date even when the
    // function then returns early.
    drive_update_serial_traps();
    drive_unit *drive = &drive_units[unit];
    if (drive->type == DRIVE_TYPE_NONE || !drive->enable)
        return 0;
    // The image may have been attached while the virtual drive served the unit. The call takes the
    // unit number, 8 or 9, not the index.
    if (drive->image != nullptr)
        drive_image_insert(drive->image, static_cast<unsigned>(unit + 8));
    drivecpu_wake_checked(&drivecpu_units[unit]);
    drive_set_led_colour(drive->type, unit);
    drive_show_status_enabled();
    return 0;
}

void drive_disable(int unit)
{
    // Cleared first, because the trap mask and the status bar below are both worked out from this
    // flag.
    drive_units[unit].enable = 0;
    iec_select_port_a_handler();
    if (drive_started) {
        drive_update_serial_traps();
        drive_release_lines(unit);
        // Data the drive wrote to the current track may so far exist only in the GCR store, so it
        // goes back to the image now.
        drive_gcr_write_back(unit);
    }
    drive_show_status_enabled();
}

int drive_set_type(int type, int unit)
{
    // Checked before anything is touched, so a refused type leaves the unit running as it was.
    if (machine_drives_rom_available(type) != 0)
        return -1;
    drive_unit *drive = &drive_units[unit];
    // Brings a turning disk up to date at the old speed; the clock and speed tables change next,
    // and the time already passed belongs to the old ones.
    if (drive->mechanism_bits == DRIVE_MECH_TURNING)
        rotation_rotate_disk(drive);
    drive_default_clock(type, unit);
    rotation_rebuild_speed_tables(drive->clock_frequency == 2, unit);
    drive->type = type;
    drive->side = 0;
    machine_drives_copy_rom(drive);
    drive_build_clock_tables();
    drive_set_led_colour(type, unit);
    // Comes last, so the processor starts with the new type's ROM, clock and tables already in
    // place.
    drivecpu_reset_for_type(&drivecpu_units[unit], type);
    return 0;
}

void drive_set_led_colour(int type, int unit)
{
    drive_led_colours[unit] = (type == DRIVE_TYPE_1541II || type == DRIVE_TYPE_1581) ? 1 : 0;
}

void drive_update_ui_status(void)
{
    if (startup_console_mode || startup_tunebox_mode)
        return;
    bool dual = drive_unit8_dual();
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        drive_unit *drive = &drive_units[unit];
        // Place 9 is still served when unit 9 is off but unit 8 is a dual drive.
        if (!drive->enable && !(unit == 1 && dual))
            continue;
        // Skipping cycles leaves the drive's port logic unrun, so its LED
        // would be stale.
        int led = drive->idle_method == DRIVE_IDLE_SKIP_CYCLES ? 0 : drive->led_status;
        if (led != drive->led_shown) {
            ui_show_drive_led(unit, led);
            drive->led_shown = led;
        }
        // Only changes are sent. Half-tracks count in steps of 0.5, so 36 shows as track 18.0 and
        // 37 as 18.5.
        if (drive->half_track != drive->half_track_shown) {
            drive->half_track_shown = drive->half_track;
            ui_show_drive_track(unit, dual ? 0 : UI_STATUS_FIRST_UNIT, drive->half_track * 0.5);
        }
    }
}

void drive_frame_tick(void)
{
    // The bar is refreshed before the units catch up, so an LED or head change made during the
    // catch-up below shows one frame later.
    drive_update_ui_status();
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        // Units that skip cycles are not caught up here.
        if (drive_units[unit].enable && drive_units[unit].idle_method != DRIVE_IDLE_SKIP_CYCLES)
            drivecpu_run_until(&drivecpu_units[unit], maincpu_clock);
    }
    machine_drives_frame_hook();
}

void drive_reset_cpus(void)
{
    // Resets both processors, whether or not their units are enabled.
    for (int unit = 0; unit < DRIVE_UNITS; unit++)
        drivecpu_reset(&drivecpu_units[unit]);
}

// Follows a rebase of the machine clock by amount; 0 means it was not moved, and only the drive's
// own guard is checked. Two clocks are involved: last_sync_clk counts in machine cycles and is
// adjusted here, while the drive clock is rebased separately through drive_clk_overflow_callback.
void drive_prevent_clk_overflow(uint32_t amount, int unit)
{
    if (unit != 0 && unit != 1) {
        log_write_error(drive_log, "Unexpected drive number %d in `drive_prevent_clk_overflow()'", unit);
        return;
    }
    drivecpu_state *cpu = &drivecpu_units[unit];
    if (amount != 0) {
        if (drive_units[unit].enable) {
            // The unit must reach the old clock before its sync point moves
            // down with the machine clock, or it would owe cycles forever.
            if (cpu->last_sync_clk < amount) {
                for (int other = 0; other < DRIVE_UNITS; other++) {
                    if (drive_units[other].enable)
                        drivecpu_run_until(&drivecpu_units[other], maincpu_clock + amount);
                }
            }
            // For example, a sync point of 1000000 with an amount of 900000 becomes 100000,
            // keeping its distance to the lowered machine clock.
            cpu->last_sync_clk -= amount;
        } else {
            // A disabled unit owes nothing: re-enabled, it starts from now.
            cpu->last_sync_clk = maincpu_clock;
        }
    }
    if (cpu->clk_guard != nullptr)
        clk_overflow_check(cpu->clk_guard);
}

void drive_clk_overflow_callback(uint32_t amount, void *data)
{
    // The index itself travels in the pointer value, so nothing is dereferenced or owned. The
    // range check below protects the array accesses.
    int unit = static_cast<int>(reinterpret_cast<intptr_t>(data));
    if (unit != 0 && unit != 1) {
        log_write_error(drive_log, "Unexpected drive number %d in drive_clk_overflow_callback", unit);
        return;
    }
    drive_unit *drive = &drive_units[unit];
    drivecpu_state *cpu = &drivecpu_units[unit];
    if (drive->mechanism_bits == DRIVE_MECH_TURNING)
        rotation_rotate_disk(drive);
    rotation_rebase_clock(amount, unit);
    // Zero means that no window is open. It must stay zero, because subtracting from it would wrap
    // to a huge clock and look like a real attach or detach.
    for (uint32_t *clk : {&drive->attach_clk, &drive->detach_clk, &drive->attach_detach_clk}) {
        if (*clk != 0)
            *clk -= amount;
    }
    // Pending alarms and interrupt times are drive clock values too; left unshifted, they would
    // come due amount cycles late.
    if (cpu->alarms != nullptr)
        alarm_scheduler_shift(cpu->alarms, amount, -1);
    if (cpu->int_status != nullptr)
        interrupt_shift_clocks(cpu->int_status, amount, -1);
}
