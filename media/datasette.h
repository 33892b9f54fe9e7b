// datasette.h - the Commodore 1530 datasette: the tape deck of device 1.
//
// Plays the pulses of the attached TAP file into the machine, one falling
// edge on CIA1's FLAG input per pulse, with the timing of the file; winds
// forward and back at a speed that grows as the tape moves from one reel to
// the other; records the edges the machine writes on the cassette write
// line into the TAP file; and keeps the three-digit tape counter, which
// (like the real deck's) counts reel turns, not tape length. Everything runs
// on one main-processor alarm ("Datasette") that fires once per pulse; a
// pulse is read from a buffer, so steady playing costs no file access and no
// allocation.
// The processor port gives the deck its motor line and write line and reads
// the sense line (a key is down) from it.
// Not modelled: the analogue side (head azimuth, tape wear, wow and
// flutter); pulses are exact.
// References: the TAP format description published with the CCS64 tape
// tools (versions 0 to 2); the C64 schematic (cassette port: motor on the
// port's bit 5 through a transistor, sense on bit 4, write on bit 3, read
// on CIA1 FLAG).
#pragma once

#include <cstdint>

struct tap_handle;
struct snapshot_file;

// Modes (the tap_handle's mode field) and commands.
enum datasette_mode : int {
    DATASETTE_MODE_STOP = 0,
    DATASETTE_MODE_PLAY = 1,
    DATASETTE_MODE_FORWARD = 2,
    DATASETTE_MODE_REWIND = 3,
    DATASETTE_MODE_RECORD = 4,
};
enum datasette_control : int {
    DATASETTE_CONTROL_STOP = 0,
    DATASETTE_CONTROL_PLAY = 1,
    DATASETTE_CONTROL_FORWARD = 2,
    DATASETTE_CONTROL_REWIND = 3,
    DATASETTE_CONTROL_RECORD = 4,
    DATASETTE_CONTROL_RESET = 5,
    DATASETTE_CONTROL_RESET_COUNTER = 6,
};

// Pulses longer than this are run in pieces, so that winding and the
// counter move smoothly through long silences.
constexpr uint32_t DATASETTE_MAX_PULSE_PIECE = 100000;
// Bytes of pulse data read from the file at once.
constexpr int DATASETTE_BUFFER_SIZE = 100000;

// DatasetteResetWithCPU, DatasetteZeroGapDelay, DatasetteSpeedTuning.
int datasette_register_resources(void);
int datasette_register_options(void);
extern int datasette_reset_with_cpu;
extern int datasette_zero_gap_delay;
extern int datasette_speed_tuning;

// Opens the log, creates the alarm on the main processor's scheduler (which
// must exist), registers the clock-overflow callback and takes the
// machine's cycles per second.
void datasette_setup(void);
// Lets go of the tape and deletes the alarm, for an owner that deletes the
// main processor's scheduler while the process goes on (tests).
void datasette_release(void);

// A key of the deck (datasette_control): recorded as an input event, then
// performed. Without a tape nothing happens.
void datasette_command(int command);
// A command read back from an event recording (4 bytes, low byte first);
// performed without being recorded again.
void datasette_replay_event(int32_t lateness, const void *data);

// The tape layer's tape on attach, none on detach.
void datasette_set_tap(tap_handle *tap);

// The port's motor bit changed: motor_bit is the bit as driven ($20 or 0),
// on is 1 when the port drives it to 0 (the motor runs).
void datasette_motor_line(int motor_bit, int on);
// The port's write line changed; level is 8 or 0. A rising edge is recorded
// while the deck records.
void datasette_write_edge(int level);

// The machine's reset: with DatasetteResetWithCPU and a tape, the deck's
// own reset (stop, rewind, counter 0).
void datasette_on_reset(void);

// Module "DATASETTE" 1.0, written after the tape's modules. Reading: a
// missing module is no error, a short one gives -1.
int datasette_snapshot_write(snapshot_file *snapshot);
int datasette_snapshot_read(snapshot_file *snapshot);

// The next pulse in cycles in direction +1 or -1 (0: the tape's end or
// start); moves the tape's position by the record read.
uint32_t datasette_read_pulse(int direction);
// The counter shown (0-999), recomputed from the tape position.
int datasette_counter(void);

// What the port's lines last showed (the motor starts off, the write line
// high), with or without a tape.
extern int datasette_motor_on;
extern int datasette_write_level;
