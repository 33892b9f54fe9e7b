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

void event_setup(void);
void event_release(void);
int event_register_resources(void);
int event_register_options(void);

// The list as it stands (for the front end and tests); null when empty.
const event_entry *event_list_first(void);
