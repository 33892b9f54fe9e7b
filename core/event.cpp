// event.cpp - event recording and playback (see event.h).

#include "core/event.h"

#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/maincpu_clock.h"
#include "core/snapshot.h"
#include "core/ui_services.h"
#include "core/ui_status.h"

namespace {

// Until the machine fills them: nothing to replay into, no snapshots.
const event_machine_hooks event_no_machine = {};
const event_machine_hooks *event_machine = &event_no_machine;

void event_replay(void (*replay)(int32_t, const void *), int32_t lateness, const void *data)
{
    if (replay != nullptr)
        replay(lateness, data);
}

int event_save_machine_snapshot(const char *name, int event_mode)
{
    if (event_machine->save_snapshot == nullptr)
        return -1;
    return event_machine->save_snapshot(name, 1, 1, event_mode);
}

int event_load_machine_snapshot(const char *name, int event_mode)
{
    if (event_machine->load_snapshot == nullptr)
        return -1;
    return event_machine->load_snapshot(name, event_mode);
}

void event_request_hard_reset(void)
{
    if (event_machine->request_reset != nullptr)
        event_machine->request_reset(1);
}

constexpr uint8_t EVENT_MODULE_MAJOR = 0, EVENT_MODULE_MINOR = 0;
constexpr uint32_t EVENT_ENTRY_HEADER_SIZE = 12;
constexpr int EVENT_START_MODE_LAST = 2;
// A recorded clock this far behind the current one was taken after a clock
// rebase that the playback has yet to pass.
constexpr uint32_t EVENT_REBASE_WINDOW = 0xfffff;

log_id event_log = LOG_SILENT;
struct alarm *event_alarm = nullptr;

event_entry *event_list_head = nullptr;
event_entry *event_list_current = nullptr;

int event_recording = 0;
int event_playing = 0;
int event_wait_for_reset = 0;
// "-playback" is parsed before the processor exists; it starts after the
// first reset so that the reset does not run over the restored start state.
int event_playback_after_first_reset = 0;
// The clock of the stop request; the end entry is added in the end trap.
uint32_t event_stop_clock = 0;

char *event_start_snapshot = nullptr;
char *event_end_snapshot = nullptr;
int event_start_mode = 0;

// --- The list ----------------------------------------------------------

event_entry *event_entry_new(void)
{
    return static_cast<event_entry *>(heap_alloc_zeroed(1, sizeof(event_entry)));
}

void event_entries_free(event_entry *e)
{
    while (e != nullptr) {
        event_entry *next = e->next;
        heap_free(e->data);
        heap_free(e);
        e = next;
    }
}

// A list of one empty entry, which the next event fills.
void event_list_restart(void)
{
    event_entries_free(event_list_head);
    event_list_head = event_entry_new();
    event_list_current = event_list_head;
}

void event_fill_current(uint32_t type, uint32_t clock, const void *data, size_t size)
{
    event_entry *e = event_list_current;
    e->type = type;
    e->clock = clock;
    e->size = static_cast<uint32_t>(size);
    e->data = nullptr;
    if (size > 0) {
        e->data = static_cast<uint8_t *>(heap_alloc(size));
        memcpy(e->data, data, size);
    }
    e->next = event_entry_new();
    event_list_current = e->next;
}

// Makes e the empty tail entry again, dropping what follows it.
void event_entry_clear(event_entry *e)
{
    event_entries_free(e->next);
    heap_free(e->data);
    memset(e, 0, sizeof *e);
    event_list_current = e;
}

// --- Playback ----------------------------------------------------------

// The clock an entry is due at: a recorded clock far behind the current
// one lies beyond a rebase the playback has yet to pass.
uint32_t event_due_clock(const event_entry *e)
{
    uint32_t c = e->clock;
    if (maincpu_clock > EVENT_REBASE_WINDOW && c < maincpu_clock - EVENT_REBASE_WINDOW)
        c += clk_overflow_amount(maincpu_clk_guard);
    return c;
}

void event_schedule_current(void)
{
    if (event_list_current == nullptr || event_alarm == nullptr)
        return;
    alarm_set(event_alarm, event_due_clock(event_list_current));
}

// Plays one entry; 0 when the playback goes on, -1 when it has ended.
int event_play_entry(const event_entry *e, int32_t lateness)
{
    // Sizes were checked against each type when the list was read, so the
    // components get payloads of their own length.
    switch (e->type) {
    case EVENT_LIST_END:
        event_stop_playback();
        return -1;
    case EVENT_KEYBOARD_MATRIX:
        event_replay(event_machine->replay_keyboard_matrix, lateness, e->data);
        break;
    case EVENT_KEYBOARD_RESTORE:
        event_replay(event_machine->replay_keyboard_restore, lateness, e->data);
        break;
    case EVENT_JOYSTICK_VALUE:
        event_replay(event_machine->replay_joystick, lateness, e->data);
        break;
    case EVENT_DATASETTE:
        event_replay(event_machine->replay_datasette, lateness, e->data);
        break;
    default:
        log_write_error(event_log, "Unknow event type %i.", static_cast<int>(e->type));
        break;
    }
    return 0;
}

// Every entry due by now is played in this one call: the alarm is set again
// only for a clock still ahead, never for the one being dispatched.
void event_alarm_fired(int32_t lateness)
{
    alarm_unset(event_alarm);
    for (;;) {
        event_entry *e = event_list_current;
        if (e == nullptr) {
            event_stop_playback();
            return;
        }
        if (event_play_entry(e, lateness) < 0)
            return;
        event_list_current = e->next;
        // A list read from a file always ends with an end entry; one built
        // by a recording may not, and then there is nothing further to play.
        if (event_list_current == nullptr) {
            event_stop_playback();
            return;
        }
        uint32_t due = event_due_clock(event_list_current);
        if (due > maincpu_clock)
            break;
        lateness = static_cast<int32_t>(maincpu_clock - due);
    }
    event_schedule_current();
}

// --- Traps -------------------------------------------------------------

void event_record_start_information(uint8_t mode, const char *name)
{
    if (name == nullptr) {
        event_fill_current(EVENT_INITIAL, maincpu_clock, &mode, 1);
        return;
    }
    size_t length = strlen(name);
    uint8_t *data = static_cast<uint8_t *>(heap_alloc(length + 2));
    data[0] = mode;
    memcpy(data + 1, name, length + 1);
    event_fill_current(EVENT_INITIAL, maincpu_clock, data, length + 2);
    heap_free(data);
}

// Continuing an earlier recording: its end entry becomes the empty entry
// the next event fills. Every list has one (a list read from a file ends
// with it, a new list is one empty entry); the walk still stops at the tail.
void event_continue_list(void)
{
    if (event_list_head == nullptr)
        event_list_restart();
    event_entry *e = event_list_head;
    while (e->type != EVENT_LIST_END && e->next != nullptr)
        e = e->next;
    if (e->type != EVENT_LIST_END) {
        e->next = event_entry_new();
        e = e->next;
    }
    event_entry_clear(e);
}

void event_begin_recording_trap(uint16_t, void *)
{
    switch (event_start_mode) {
    case EVENT_START_MODE_FILE_SAVE:
        if (event_save_machine_snapshot(event_start_snapshot, 0) < 0) {
            ui_error_box("Could not create start snapshot file.");
            return;
        }
        event_list_restart();
        event_recording = 1;
        event_record_start_information(EVENT_START_MODE_FILE_SAVE, event_start_snapshot);
        break;
    case EVENT_START_MODE_FILE_LOAD:
        if (event_load_machine_snapshot(event_end_snapshot, 1) < 0) {
            ui_error_box("Error reading start snapshot file.");
            return;
        }
        event_continue_list();
        event_recording = 1;
        break;
    case EVENT_START_MODE_RESET:
        event_request_hard_reset();
        event_list_restart();
        event_recording = 1;
        event_record_start_information(EVENT_START_MODE_RESET, nullptr);
        break;
    default:
        log_write_error(event_log, "Unknown event start mode %i", event_start_mode);
        break;
    }
}

void event_end_recording_trap(uint16_t, void *)
{
    // The end entry goes in only now: should the end snapshot fail, the
    // recording goes on without it, and later events are not cut off by an
    // end entry in the middle of the list.
    event_entry *end = event_list_current;
    event_fill_current(EVENT_LIST_END, event_stop_clock, nullptr, 0);
    if (event_save_machine_snapshot(event_end_snapshot, 1) < 0) {
        event_entry_clear(end);
        ui_error_box("Could not create end snapshot file.");
        return;
    }
    event_recording = 0;
}

void event_begin_playback_trap(uint16_t, void *)
{
    uint8_t major = 0, minor = 0;
    snapshot_file *file = snapshot_file_open(event_end_snapshot, &major, &minor, "C64");
    if (file == nullptr) {
        ui_error_box("Could not open end snapshot file.");
        return;
    }
    // Without an "EVENT" module the list stays empty and its first entry
    // ends the playback at once.
    event_list_restart();
    if (event_snapshot_read(file, 1) < 0) {
        snapshot_file_close(file);
        ui_error_box("Could not find event section in end snapshot file.");
        return;
    }
    snapshot_file_close(file);
    event_list_current = event_list_head;

    const event_entry *first = event_list_head;
    if (first->type == EVENT_INITIAL) {
        // The reader accepts only the two mode bytes a recording writes.
        if (first->data[0] == EVENT_START_MODE_RESET) {
            event_request_hard_reset();
            event_list_current = first->next;
            event_wait_for_reset = 1;
            event_playing = 1;
            return;
        }
        const char *name = reinterpret_cast<const char *>(first->data + 1);
        if (event_load_machine_snapshot(name, 0) < 0) {
            ui_error_box("Error reading start snapshot file.");
            return;
        }
        event_list_current = first->next;
    } else if (event_load_machine_snapshot(event_start_snapshot, 0) < 0) {
        ui_error_box("Error reading start snapshot file.");
        return;
    }
    // The empty entry of a file without events carries clock 0, which the
    // rebase rule would move a whole clock period ahead once the machine's
    // clock is past the rebase window: it ends the playback now instead.
    if (event_list_current != nullptr && event_list_current->type == EVENT_LIST_END
        && event_list_current->clock == 0)
        event_list_current->clock = maincpu_clock;
    event_schedule_current();
    event_playing = 1;
}

// --- The module reader's checks ------------------------------------------

// What is left of the module, and never more than the file holds: both
// sizes come from the file, and a payload is allocated only once it fits.
uint32_t event_module_bytes_left(const snapshot_module *m)
{
    long position = ftell(m->stream);
    long end = m->start + static_cast<long>(m->size);
    if (position < 0 || fseek(m->stream, 0, SEEK_END) != 0)
        return 0;
    long file_end = ftell(m->stream);
    if (fseek(m->stream, position, SEEK_SET) != 0 || file_end < 0)
        return 0;
    if (file_end < end)
        end = file_end;
    return position < end ? static_cast<uint32_t>(end - position) : 0;
}

// Each known type carries a payload of its own fixed length (the start
// information is checked apart); the replay functions rely on it.
bool event_size_fits_type(uint32_t type, uint32_t size)
{
    switch (type) {
    case EVENT_LIST_END:
        return size == 0;
    case EVENT_KEYBOARD_MATRIX:
        return size == EVENT_KEYBOARD_MATRIX_SIZE;
    case EVENT_KEYBOARD_RESTORE:
    case EVENT_DATASETTE:
        return size == EVENT_STATE_SIZE;
    case EVENT_JOYSTICK_VALUE:
        return size == EVENT_JOYSTICK_VALUE_SIZE;
    case EVENT_INITIAL:
        return size >= 1;
    default:
        return true;
    }
}

// Start information: mode 2 alone, or mode 0 with a file name that ends
// in the last byte and holds no other 0 (the name is later opened).
bool event_start_information_valid(const uint8_t *data, uint32_t size)
{
    if (data[0] == EVENT_START_MODE_RESET)
        return size == 1;
    if (data[0] != EVENT_START_MODE_FILE_SAVE || size < 3)
        return false;
    return data[size - 1] == 0 && memchr(data + 1, 0, size - 2) == nullptr;
}

// Reads one entry into e; -1 when the module ends before it or it is bad.
int event_read_entry(snapshot_module *m, event_entry *e)
{
    if (snapshot_get_dword(m, &e->type) < 0 || snapshot_get_dword(m, &e->clock) < 0
        || snapshot_get_dword(m, &e->size) < 0)
        return -1;
    if (e->size > event_module_bytes_left(m) || !event_size_fits_type(e->type, e->size)) {
        log_write_error(event_log, "Bad event entry (type %u, size %u).",
                        static_cast<unsigned>(e->type), static_cast<unsigned>(e->size));
        e->size = 0;
        return -1;
    }
    if (e->size == 0)
        return 0;
    e->data = static_cast<uint8_t *>(heap_alloc(e->size));
    if (snapshot_get_bytes(m, e->data, e->size) < 0)
        return -1;
    if (e->type == EVENT_INITIAL && !event_start_information_valid(e->data, e->size)) {
        log_write_error(event_log, "Bad event start information.");
        return -1;
    }
    return 0;
}

int event_read_entries(snapshot_module *m, event_entry **list)
{
    event_entry **tail = list;
    for (;;) {
        event_entry *e = event_entry_new();
        *tail = e;
        tail = &e->next;
        if (event_read_entry(m, e) < 0)
            return -1;
        if (e->type == EVENT_LIST_END)
            return 0;
    }
}

// --- Settings and options ------------------------------------------------

int event_set_start_snapshot(const char *value, int)
{
    string_assign(&event_start_snapshot, value);
    return 0;
}

int event_set_end_snapshot(const char *value, int)
{
    string_assign(&event_end_snapshot, value);
    return 0;
}

int event_set_start_mode(int value, int)
{
    if (value < 0 || value > EVENT_START_MODE_LAST)
        return -1;
    event_start_mode = value;
    return 0;
}

const resource_declaration event_resources[] = {
    resource_string("EventStartSnapshot", "start.qsf", &event_start_snapshot,
                    event_set_start_snapshot),
    resource_string("EventEndSnapshot", "end.qsf", &event_end_snapshot, event_set_end_snapshot),
    resource_int("EventStartMode", 0, &event_start_mode, event_set_start_mode),
    resource_end(),
};

int event_playback_option(const char *, int)
{
    event_playback_after_first_reset = 1;
    return 0;
}

const option_declaration event_options[] = {
    option_call("-playback", event_playback_option, 0, 0, nullptr, "Playback recorded events"),
    option_end(),
};

} // namespace

// --- Interface -----------------------------------------------------------

int event_record_active(void)
{
    return event_recording;
}

int event_playback_active(void)
{
    return event_playing;
}

int event_is_recording(void)
{
    return event_recording;
}

int event_is_playing(void)
{
    return event_playing;
}

const event_entry *event_list_first(void)
{
    return event_list_head;
}

void event_append(unsigned type, const void *data, size_t size)
{
    if (!event_recording || type < EVENT_KEYBOARD_MATRIX || type > EVENT_INITIAL)
        return;
    if (event_list_current == nullptr)
        event_list_restart();
    event_fill_current(type, maincpu_clock, data, size);
}

int event_start_recording(void)
{
    if (event_recording || event_playing)
        return -1;
    interrupt_request_maincpu_trap(event_begin_recording_trap, nullptr);
    log_write_info(event_log, "Recording started...");
    ui_show_recording_state(1);
    return 0;
}

int event_stop_recording(void)
{
    if (!event_recording)
        return -1;
    event_stop_clock = maincpu_clock;
    interrupt_request_maincpu_trap(event_end_recording_trap, nullptr);
    log_write_info(event_log, "Recording stopped!");
    ui_show_recording_state(0);
    return 0;
}

int event_start_playback(void)
{
    if (event_recording || event_playing)
        return -1;
    interrupt_request_maincpu_trap(event_begin_playback_trap, nullptr);
    log_write_info(event_log, "Playback started...");
    ui_show_playback_state(1);
    return 0;
}

int event_stop_playback(void)
{
    if (!event_playing)
        return -1;
    event_playing = 0;
    event_wait_for_reset = 0;
    if (event_alarm != nullptr)
        alarm_unset(event_alarm);
    log_write_info(event_log, "Playback stopped!");
    ui_show_playback_state(0);
    return 0;
}

int event_snapshot_write(snapshot_file *file, int wanted)
{
    if (!wanted)
        return 0;
    snapshot_module *m =
        snapshot_module_start(file, "EVENT", EVENT_MODULE_MAJOR, EVENT_MODULE_MINOR);
    if (m == nullptr)
        return -1;
    for (const event_entry *e = event_list_head; e != nullptr; e = e->next) {
        if (snapshot_put_dword(m, e->type) < 0 || snapshot_put_dword(m, e->clock) < 0
            || snapshot_put_dword(m, e->size) < 0
            || (e->size > 0 && snapshot_put_bytes(m, e->data, e->size) < 0)) {
            snapshot_module_finish(m);
            return -1;
        }
    }
    return snapshot_module_finish(m);
}

int event_snapshot_check_version(uint8_t major, uint8_t minor)
{
    if (major < EVENT_MODULE_MAJOR || (major == EVENT_MODULE_MAJOR && minor <= EVENT_MODULE_MINOR))
        return 0;
    log_write_error(event_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                    EVENT_MODULE_MAJOR, EVENT_MODULE_MINOR);
    return -1;
}

int event_snapshot_read(snapshot_file *file, int wanted)
{
    if (!wanted)
        return 0;
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(file, "EVENT", &major, &minor);
    if (m == nullptr)
        return 0;
    if (event_snapshot_check_version(major, minor) < 0) {
        snapshot_module_finish(m);
        event_list_restart();
        return -1;
    }
    event_entry *list = nullptr;
    int result = event_read_entries(m, &list);
    snapshot_module_finish(m);
    event_entries_free(event_list_head);
    if (result < 0) {
        // A list cut short is never played: an empty one ends at once.
        event_entries_free(list);
        list = event_entry_new();
    }
    event_list_head = list;
    event_list_current = list;
    return result;
}

void event_after_reset(void)
{
    if (event_wait_for_reset) {
        event_wait_for_reset = 0;
        event_schedule_current();
    }
    if (event_playback_after_first_reset) {
        event_playback_after_first_reset = 0;
        event_start_playback();
    }
}

void event_setup(void)
{
    event_log = log_register_name("Event");
    event_alarm = alarm_create(maincpu_alarms, "Event", event_alarm_fired);
    event_list_restart();
}

void event_release(void)
{
    event_entries_free(event_list_head);
    event_list_head = nullptr;
    event_list_current = nullptr;
    heap_free(event_start_snapshot);
    event_start_snapshot = nullptr;
    heap_free(event_end_snapshot);
    event_end_snapshot = nullptr;
}

int event_register_resources(void)
{
    return resource_add_table(event_resources);
}

int event_register_options(void)
{
    return cmdline_add_table(event_options);
}

void event_set_machine_hooks(const event_machine_hooks *hooks)
{
    event_machine = hooks != nullptr ? hooks : &event_no_machine;
}
