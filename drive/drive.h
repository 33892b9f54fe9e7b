// drive.h - disk drive units 8 and 9 emulated at hardware level.
//
// Each unit can run a drive of its own (true drive emulation): a 6502 with
// the drive's DOS ROM, RAM and chips (drivecpu.h) turning a GCR disk under
// a read/write head (rotation.h). This module owns the unit record and what
// concerns a unit as a whole: start-up and shutdown, switching hardware-
// level emulation on and off per unit, applying a drive type, moving the
// head over half-tracks and selecting the 1571's side, the write-protect
// sense with its attach and detach windows, the LED and track shown in the
// status bar, the once-per-frame work and keeping the drive clocks in step
// when the machine clock is rebased. Attaching images and writing tracks
// back is driveimage.h; the settings are drive_settings.h.
//
// Unit index 0 is unit 8, index 1 unit 9; an operation that takes a
// "unit" takes the index unless it says unit number.
#pragma once

#include <cstdint>

#include "core/log.h"

struct disk_image_handle;
struct gcr_track_store;

// Drive type codes (the model number; 1542 is the 1541-II).
constexpr int DRIVE_TYPE_NONE = 0, DRIVE_TYPE_1541 = 1541, DRIVE_TYPE_1541II = 1542,
              DRIVE_TYPE_1551 = 1551, DRIVE_TYPE_1571 = 1571, DRIVE_TYPE_1581 = 1581,
              DRIVE_TYPE_2031 = 2031, DRIVE_TYPE_2040 = 2040, DRIVE_TYPE_3040 = 3040,
              DRIVE_TYPE_4040 = 4040, DRIVE_TYPE_1001 = 1001, DRIVE_TYPE_8050 = 8050,
              DRIVE_TYPE_8250 = 8250;

constexpr int DRIVE_UNITS = 2; // index 0 is unit 8, index 1 unit 9

// Idle methods (Drive8IdleMethod ...).
constexpr int DRIVE_IDLE_NO_IDLE = 0, DRIVE_IDLE_SKIP_CYCLES = 1, DRIVE_IDLE_TRAP_IDLE = 2;

// Bits of mechanism_bits; both set means the disk turns under the head with
// byte-ready connected to the processor.
constexpr int DRIVE_MECH_BYTE_READY = 0x02, DRIVE_MECH_MOTOR = 0x04,
              DRIVE_MECH_TURNING = DRIVE_MECH_BYTE_READY | DRIVE_MECH_MOTOR;

constexpr int DRIVE_RAM_EXPANSIONS = 5; // $2000, $4000, $6000, $8000, $A000
constexpr uint32_t DRIVE_ROM_SIZE = 0x8000;    // the ROM area $8000-$FFFF

struct drive_unit {
    int unit_index;        // 0 for unit 8, 1 for unit 9
    int led_status;        // written by the drive's port logic, nonzero = on
    int half_track;        // 2 is track 1, 36 is track 18
    int enable;            // emulated at hardware level
    int type;              // DRIVE_TYPE_*
    int side;              // selected side of a 1571 (0 or 1)
    int idle_method;       // DRIVE_IDLE_*
    uint8_t rom_idle_bytes[5]; // the ROM bytes the idle-trap patch replaces
    int byte_ready_level;  // byte-ready as the VIA sees it
    int byte_ready_edge;   // byte-ready pending for the processor's SO input
    uint8_t disk_id[2];    // written into encoded sector headers
    int gcr_dirty;         // the track under the head was written since the last write-back
    uint8_t gcr_write_byte;   // byte the drive writes at the head
    uint8_t *gcr_track_data;  // first byte of the track under the head inside gcr
    unsigned gcr_track_size;  // length of that track
    unsigned gcr_head_offset; // head position within it, below gcr_track_size
    int head_mode;         // nonzero read, 0 write
    int mechanism_bits;    // DRIVE_MECH_*
    int clock_frequency;   // 1 or 2 (MHz)
    uint32_t attach_clk;   // drive clock at the last attach, 0 = no window
    uint32_t detach_clk;   // drive clock at the last detach, 0 = no window
    uint32_t attach_detach_clk; // an attach while a detach window ran, 0 = none
    uint8_t gcr_read_byte; // byte latched under the head
    uint32_t rotation_saved[5]; // staging copy of the rotation for snapshots
    int attach_sense_pending;   // the next write-protect sense reads inverted once
    int led_shown;         // last LED state sent to the status bar, -1 unknown
    int half_track_shown;  // last half-track sent to the status bar, -1 unknown
    int gcr_image_loaded;  // gcr holds the attached image
    int read_only;         // the attached image is read-only
    int extend_image_policy;  // 0 never, 1 ask, 2 on access
    int parallel_cable;    // the parallel cable is fitted
    int extend_image_allowed; // the 40-track extension may still be asked or done
    uint32_t *clock_ptr;   // the unit's drive clock
    log_id log;            // "Drive 8" or "Drive 9"
    disk_image_handle *image; // attached image, or none
    gcr_track_store *gcr;  // the unit's GCR disk, allocated at start-up
    int ram_expansion[DRIVE_RAM_EXPANSIONS]; // switches for $2000 ... $A000
    uint8_t *ram_expansion_buffer[DRIVE_RAM_EXPANSIONS]; // 8 KB each once used
    uint16_t rom_start;    // lowest address fetched straight from rom_image
    uint8_t rom_image[DRIVE_ROM_SIZE]; // the DOS ROM as seen at $8000-$FFFF
};

extern drive_unit drive_units[DRIVE_UNITS];
extern uint32_t drive_clocks[DRIVE_UNITS];
extern int drive_led_colours[DRIVE_UNITS]; // 1 green (1541-II, 1581), 0 red
extern log_id drive_log;                   // "Drive"
extern int drive_started;

// Dual drives hold two drives in one unit (only ever unit 8).
int drive_type_is_dual(int type);
// The unit's log ("Drive 8", "Drive 9"), registered on first use.
log_id drive_unit_log(int unit);
// 1 when a unit of the type can run at hardware level now: the model is
// built and its DOS ROM is loaded (before start-up every type counts as
// able). Otherwise the virtual drive serves the unit; a model that is not
// built yet is logged once.
int drive_type_runs_at_hardware_level(int type, int unit);
// The serial-bus traps leave to the Kernal exactly the units that run at
// hardware level; every other unit stays with its virtual device.
void drive_update_serial_traps(void);

int drive_startup(void); // 0, or -1 when the DOS ROMs cannot be loaded
void drive_teardown(void);
// Both GCR stores freed and the units back to not started; the processors
// stay as they are (drive_teardown shuts them down first).
void drive_units_release(void);
int drive_enable(int unit); // -1 before start-up
void drive_disable(int unit);
int drive_set_type(int type, int unit); // -1 when its DOS ROM is missing
void drive_set_led_colour(int type, int unit);
void drive_set_half_track(int half_track, drive_unit *drive);
void drive_move_head(int step, int unit);
void drive_set_side(int side, int unit);
uint8_t drive_write_protect_sense(drive_unit *drive); // 0x10 light passes, 0 blocked
void drive_update_ui_status(void);
void drive_frame_tick(void);
void drive_reset_cpus(void);
void drive_prevent_clk_overflow(uint32_t amount, int unit);
void drive_clk_overflow_callback(uint32_t amount, void *data); // data: the unit index
