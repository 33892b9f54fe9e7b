// event.h - event recording and playback, as the input components reach it.
//
// While a recording runs, every input change that becomes visible to the
// machine (key matrix, RESTORE, joysticks, datasette commands) is appended
// as an event with its payload. Recording and playback are not built yet:
// until they are, no recording is ever active and nothing is appended.
#pragma once

#include <cstddef>
#include <cstdint>

// Event types.
constexpr unsigned EVENT_LIST_END = 0, EVENT_KEYBOARD_MATRIX = 1, EVENT_KEYBOARD_RESTORE = 2,
                   EVENT_JOYSTICK_VALUE = 3, EVENT_DATASETTE = 4, EVENT_INITIAL = 5;

// 1 while a recording runs; 1 while a playback runs.
int event_record_active(void);
int event_playback_active(void);
void event_append(unsigned type, const void *data, size_t size);
