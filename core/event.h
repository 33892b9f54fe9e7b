// event.h - event recording and playback.
//
// While a recording runs, every input change that becomes visible to the
// machine (key matrix, RESTORE, joysticks, datasette commands) is appended
// as an event with the main processor clock it became visible at. A
// recording is anchored by a start state (a start snapshot, the end state of
// an earlier recording, or a hard reset) and ends with an end snapshot whose
// "EVENT" module carries the list. Playback restores the start state and an
// alarm on the main scheduler hands each event back to its component at its
// recorded clock, so the emulation repeats exactly.
// Start and stop requests only post main-processor traps; the state changes
// at the next instruction boundary.
#pragma once

#include <cstddef>
#include <cstdint>

struct snapshot_file;

// Event types.
constexpr unsigned EVENT_LIST_END = 0, EVENT_KEYBOARD_MATRIX = 1, EVENT_KEYBOARD_RESTORE = 2,
                   EVENT_JOYSTICK_VALUE = 3, EVENT_DATASETTE = 4, EVENT_INITIAL = 5;
// The payloads of the machine's events: the keyboard matrix (16 rows of 32
// bits), the joystick ports (index 0 unused, then ports 1 and 2), and the
// RESTORE and datasette states (32 bits each).
constexpr uint32_t EVENT_KEYBOARD_MATRIX_SIZE = 64, EVENT_JOYSTICK_VALUE_SIZE = 3,
                   EVENT_STATE_SIZE = 4;

// Mode byte of the start information.
constexpr uint8_t EVENT_START_MODE_FILE_SAVE = 0, EVENT_START_MODE_FILE_LOAD = 1,
                  EVENT_START_MODE_RESET = 2;

struct event_entry {
    uint32_t type;
    uint32_t clock;
    uint32_t size;
    uint8_t *data;  // owned; null when size is 0
    event_entry *next;
};

// 1 while a recording runs; 1 while a playback runs.
int event_record_active(void);
int event_playback_active(void);
int event_is_recording(void);
int event_is_playing(void);

void event_append(unsigned type, const void *data, size_t size);

int event_start_recording(void);
int event_stop_recording(void);
int event_start_playback(void);
int event_stop_playback(void);

// The "EVENT" module of a machine snapshot; both return 0 at once when
// wanted is 0. The reader returns 0 (list unchanged) when the file has no
// such module.
int event_snapshot_write(snapshot_file *file, int wanted);
int event_snapshot_read(snapshot_file *file, int wanted);
// 0 when an "EVENT" module of this version can be read, else -1 with the
// version message.
int event_snapshot_check_version(uint8_t major, uint8_t minor);

// Called by the main processor's reset sequence.
void event_after_reset(void);

// What recording and playback need of the machine, filled by the machine at
// its set-up: the components that replay recorded events, the machine
// snapshots that open and close a recording, and the hard reset before a
// playback that starts from reset. An absent slot is not offered.
struct event_machine_hooks {
    void (*replay_keyboard_matrix)(int32_t lateness, const void *data);
    void (*replay_keyboard_restore)(int32_t lateness, const void *data);
    void (*replay_joystick)(int32_t lateness, const void *data);
    void (*replay_datasette)(int32_t lateness, const void *data);
    // 0, or -1 (the machine snapshot's save and load).
    int (*save_snapshot)(const char *name, int save_roms, int save_disks, int event_mode);
    int (*load_snapshot)(const char *name, int event_mode);
    // 1: power-up RAM pattern, then a hard reset (as machine_request_reset).
    void (*request_reset)(int mode);
};
// nullptr: no machine.
void event_set_machine_hooks(const event_machine_hooks *hooks);

void event_setup(void);
void event_release(void);
int event_register_resources(void);
int event_register_options(void);

// The list as it stands (for the front end and tests); null when empty.
const event_entry *event_list_first(void);
