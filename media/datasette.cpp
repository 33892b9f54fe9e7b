// datasette.cpp - the datasette (see datasette.h).

#include "media/datasette.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/event.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "core/ui_status.h"
#include "machine/c64.h"
#include "machine/c64restore.h"
#include "machine/maincpu.h"
#include "media/autostart.h"
#include "media/tap.h"

int datasette_reset_with_cpu = 1;
int datasette_zero_gap_delay = 20000;
int datasette_speed_tuning = 1;
int datasette_motor_on = 0;
int datasette_write_level = 8;

namespace {

constexpr const char *DATASETTE_MODULE = "DATASETTE";
constexpr uint8_t DATASETTE_MAJOR = 1, DATASETTE_MINOR = 0;
// A started motor or a pressed key needs this long before the first pulse.
constexpr uint32_t DATASETTE_START_DELAY = 1000;
// The write head still sees edges this long after the motor stopped, while
// the capstan runs down.
constexpr uint32_t DATASETTE_MOTOR_STOP_GRACE = 32000;
// Play speed: the time scale that winding speeds are relative to.
constexpr double DATASETTE_PLAY_SPEED = 0.0476;
// Gaps shorter than this are noise on the write line.
constexpr uint32_t DATASETTE_MIN_GAP = 7;
// The longest gap a one-byte record holds (255 * 8 + 7 rounds down to 255).
constexpr uint32_t DATASETTE_MAX_SHORT_GAP = 2046;
// A 24-bit record holds no more.
constexpr uint32_t DATASETTE_MAX_LONG_GAP = 0xffffff;
constexpr uint32_t DATASETTE_DEFAULT_CYCLES_PER_SECOND = 985248;

struct datasette_state {
    tap_handle *tap;
    int motor;
    uint32_t last_write_clock; // 0: no edge since recording (re)started
    uint32_t motor_stop_clock; // edges are still taken until this clock
    int alarm_pending;
    uint32_t alarm_clock;
    uint32_t long_pulse_rest; // the part of a long pulse not yet run
    uint32_t pulse_done;      // the part of the current pulse already run
    int last_direction;       // +1, -1, 0
    int counter_offset;
    int halfwave_phase;
    uint32_t last_halfwave;
    uint32_t cycles_per_second;
    // The buffered pulse data: buffer[0] is the byte at data offset
    // buffer_base; valid while buffer_fill > 0.
    int buffer_base;
    int buffer_fill;
};

datasette_state ds = {};
uint8_t datasette_buffer[DATASETTE_BUFFER_SIZE];
log_id datasette_log = LOG_SILENT;
struct alarm *datasette_alarm_record = nullptr;

// ---- settings ------------------------------------------------------------------

int datasette_set_reset_with_cpu(int value, int)
{
    datasette_reset_with_cpu = value;
    return 0;
}

int datasette_set_zero_gap_delay(int value, int)
{
    datasette_zero_gap_delay = value;
    return 0;
}

int datasette_set_speed_tuning(int value, int)
{
    datasette_speed_tuning = value;
    return 0;
}

const resource_declaration datasette_resources[] = {
    resource_int("DatasetteResetWithCPU", 1, &datasette_reset_with_cpu,
                 datasette_set_reset_with_cpu),
    resource_int("DatasetteZeroGapDelay", 20000, &datasette_zero_gap_delay,
                 datasette_set_zero_gap_delay),
    resource_int("DatasetteSpeedTuning", 1, &datasette_speed_tuning, datasette_set_speed_tuning),
    resource_end(),
};

const option_declaration datasette_options[] = {
    option_set("-dsresetwithcpu", "DatasetteResetWithCPU", 1,
               "Enable automatic Datasette-Reset"),
    option_set("+dsresetwithcpu", "DatasetteResetWithCPU", 0,
               "Disable automatic Datasette-Reset"),
    option_set_arg("-dszerogapdelay", "DatasetteZeroGapDelay", "<value>",
                   "Set delay in cycles for a zero in the tap"),
    option_set_arg("-dsspeedtuning", "DatasetteSpeedTuning", "<value>",
                   "Set number of cycles added to each gap in the tap"),
    option_end(),
};

// ---- counter and status ----------------------------------------------------

int datasette_raw_counter(void)
{
    double position = ds.tap != nullptr && ds.tap->counter_position > 0 ? ds.tap->counter_position : 0;
    // The counter is driven by the take-up reel: its turns grow with the
    // square root of the tape wound onto it. Tape time in seconds times this
    // factor plus the empty reel's term has the root 842.51968503937 at the
    // start, so a wound-back tape shows 0.
    double seconds = position / (ds.cycles_per_second * 0.125);
    return static_cast<int>(
        (std::sqrt(seconds * 1193.0354789591731 + 709839.4196788392) - 842.51968503937) * 0.525);
}

void datasette_update_counter(void)
{
    if (ds.tap == nullptr)
        return;
    ds.tap->counter = ((datasette_raw_counter() - ds.counter_offset) % 1000 + 1000) % 1000;
    ui_show_tape_counter(ds.tap->counter);
}

void datasette_empty_buffer(void)
{
    ds.buffer_base = 0;
    ds.buffer_fill = 0;
}

// Until datasette_setup there is no alarm: a tape layer used alone (the
// image listing, tests) still hands its tape over.
void datasette_set_alarm(uint32_t clock)
{
    if (datasette_alarm_record == nullptr)
        return;
    alarm_set(datasette_alarm_record, clock);
    ds.alarm_clock = clock;
    ds.alarm_pending = 1;
}

void datasette_cancel_alarm(void)
{
    if (datasette_alarm_record != nullptr)
        alarm_unset(datasette_alarm_record);
    ds.alarm_pending = 0;
}

void datasette_start_alarm_unless_pending(void)
{
    if (!ds.alarm_pending)
        datasette_set_alarm(maincpu_clock + DATASETTE_START_DELAY);
}

// A pulse of n cycles and less than one would be no pulse (or the tape's
// end): settings that push a pulse there leave the shortest one.
uint32_t datasette_pulse_at_least_one(long long cycles)
{
    return cycles < 1 ? 1u : static_cast<uint32_t>(cycles);
}

// ---- reading pulses ----------------------------------------------------------

// Fills the buffer with up to a buffer of data starting at data offset
// start and holding at most count bytes; false on a seek failure.
bool datasette_fill_buffer(int start, int count)
{
    datasette_empty_buffer();
    if (fseek(ds.tap->file, ds.tap->data_start + start, SEEK_SET) != 0) {
        log_write_error(datasette_log, "Cannot read in tap-file.");
        return false;
    }
    size_t got = fread(datasette_buffer, 1, static_cast<size_t>(count), ds.tap->file);
    ds.buffer_base = start;
    ds.buffer_fill = static_cast<int>(got);
    return true;
}

// The buffer index of the tape's position, or -1 when the buffer does not
// hold it.
int datasette_buffer_index(void)
{
    int index = ds.tap->position - ds.buffer_base;
    if (ds.buffer_fill == 0 || index < 0 || index > ds.buffer_fill)
        return -1;
    return index;
}

// Decodes the record at buffer index `at` (of `size` bytes) to cycles.
uint32_t datasette_decode_record(int at, int size)
{
    uint8_t b = datasette_buffer[at];
    if (b != 0)
        return datasette_pulse_at_least_one(b * 8LL + datasette_speed_tuning);
    if (size == 1)
        return datasette_pulse_at_least_one(static_cast<long long>(datasette_zero_gap_delay)
                                            + datasette_speed_tuning);
    uint32_t count = datasette_buffer[at + 1] | (datasette_buffer[at + 2] << 8)
                     | (datasette_buffer[at + 3] << 16);
    return count != 0 ? count : datasette_pulse_at_least_one(datasette_zero_gap_delay);
}

// Versions above 0 store a long pulse as a zero byte and a 24-bit count.
bool datasette_long_records(void)
{
    return ds.tap->version != 0;
}

// The start of the record that ends at buffer index end, in a file whose
// zero bytes open 4-byte records. A position with three non-zero bytes
// before it cannot lie inside a 4-byte record (its zero byte would be one
// of those three), so parsing forward from there is in step; the
// buffer's start is taken as in step when no such place comes first.
int datasette_find_record_back(int end)
{
    int sync = end - 4;
    while (sync > 0) {
        if (sync >= 3 && datasette_buffer[sync - 1] != 0 && datasette_buffer[sync - 2] != 0
            && datasette_buffer[sync - 3] != 0)
            break;
        sync--;
    }
    if (sync < 0)
        sync = 0;
    int start = sync, at = sync;
    while (at < end) {
        start = at;
        at += datasette_buffer[at] == 0 ? 4 : 1;
    }
    return start;
}

// One record in direction; 0 at the end (or start) of the data.
uint32_t datasette_read_record(int direction)
{
    int index = datasette_buffer_index();
    if (direction > 0) {
        if (index < 0 || ds.buffer_fill - index < 4) {
            if (!datasette_fill_buffer(ds.tap->position, DATASETTE_BUFFER_SIZE))
                return 0;
            index = 0;
        }
        if (index >= ds.buffer_fill)
            return 0;
        int size = datasette_long_records() && datasette_buffer[index] == 0 ? 4 : 1;
        if (index + size > ds.buffer_fill)
            return 0;
        uint32_t pulse = datasette_decode_record(index, size);
        ds.tap->position += size;
        return pulse;
    }
    if (ds.tap->position <= 0)
        return 0;
    // Going back, a 4-byte record needs the bytes before it; the buffer is
    // refilled to end at the position when fewer remain.
    if (index < 0 || (index < 4 && ds.buffer_base > 0)) {
        int start = ds.tap->position > DATASETTE_BUFFER_SIZE ? ds.tap->position - DATASETTE_BUFFER_SIZE
                                                             : 0;
        if (!datasette_fill_buffer(start, ds.tap->position - start))
            return 0;
        index = ds.tap->position - start;
    }
    if (index <= 0 || index > ds.buffer_fill)
        return 0;
    int start = index - 1;
    if (datasette_long_records() && index >= 4 && datasette_buffer[index - 4] == 0)
        start = datasette_find_record_back(index);
    int size = index - start;
    if (size != 1 && size != 4)
        return 0;
    uint32_t pulse = datasette_decode_record(start, size);
    ds.tap->position -= size;
    return pulse;
}

// ---- commands --------------------------------------------------------------------

void datasette_clear_pulse_state(void)
{
    ds.tap->counter_position = 0;
    ds.counter_offset = 0;
    ds.long_pulse_rest = 0;
    ds.pulse_done = 0;
    ds.last_direction = 0;
    datasette_update_counter();
    ds.halfwave_phase = 0;
}

// While autostart waits to load from a TAP tape it has wound to the chosen
// file, the reset it asked for must not wind it back.
bool datasette_autostart_holds_position(void)
{
    return autostart_state == AUTOSTART_TAPE_WAIT_READY
           || autostart_state == AUTOSTART_TAPE_WAIT_PLAY;
}

void datasette_press_stop(void)
{
    ds.tap->mode = DATASETTE_MODE_STOP;
    machine_set_tape_play_sense(0);
    ds.last_write_clock = 0;
}

// A key that moves the tape: the sense line tells the Kernal a key is
// down, and a running motor starts the pulses.
void datasette_press_moving_key(int mode)
{
    ds.tap->mode = mode;
    machine_set_tape_play_sense(1);
    ds.last_write_clock = 0;
    if (ds.motor) {
        datasette_empty_buffer();
        datasette_start_alarm_unless_pending();
    }
}

void datasette_reset_deck(void)
{
    if (ds.tap->mode >= DATASETTE_MODE_PLAY && ds.tap->mode <= DATASETTE_MODE_REWIND)
        datasette_cancel_alarm();
    datasette_command(DATASETTE_CONTROL_STOP);
    if (!datasette_autostart_holds_position())
        tap_seek_start(ds.tap);
    datasette_clear_pulse_state();
    datasette_press_stop();
}

void datasette_do_command(int command)
{
    if (ds.tap == nullptr)
        return;
    switch (command) {
    case DATASETTE_CONTROL_STOP:
        datasette_press_stop();
        break;
    case DATASETTE_CONTROL_PLAY:
        datasette_press_moving_key(DATASETTE_MODE_PLAY);
        break;
    case DATASETTE_CONTROL_FORWARD:
    case DATASETTE_CONTROL_REWIND:
        datasette_set_alarm(maincpu_clock + DATASETTE_START_DELAY);
        datasette_press_moving_key(command == DATASETTE_CONTROL_FORWARD ? DATASETTE_MODE_FORWARD
                                                                        : DATASETTE_MODE_REWIND);
        break;
    case DATASETTE_CONTROL_RECORD:
        // The record key is locked by the tab of a write-protected cassette.
        if (ds.tap->read_only)
            return;
        ds.tap->mode = DATASETTE_MODE_RECORD;
        machine_set_tape_play_sense(1);
        ds.last_write_clock = 0;
        break;
    case DATASETTE_CONTROL_RESET:
        datasette_reset_deck();
        break;
    case DATASETTE_CONTROL_RESET_COUNTER:
        ds.counter_offset = datasette_raw_counter();
        datasette_update_counter();
        break;
    default:
        return;
    }
    ui_show_tape_control(ds.tap->mode);
    datasette_empty_buffer();
}

// ---- the alarm -------------------------------------------------------------------

// Winding speed relative to play: the capstan is not used; the driven reel
// turns at a constant rate, so the tape runs faster as its radius grows.
// wound is the tape on the driven reel in units of 8 cycles.
double datasette_winding_speed(double wound)
{
    if (wound < 0)
        wound = 0;
    return std::sqrt(wound * 8 * 7.59662236357528e-06 / ds.cycles_per_second
                     + 0.004519884031264507)
           * 7.619047619047619;
}

void datasette_alarm(int32_t late)
{
    datasette_cancel_alarm();
    if (ds.tap == nullptr || !ds.motor)
        return;
    int direction;
    double speed;
    switch (ds.tap->mode) {
    case DATASETTE_MODE_PLAY:
        // The edge ends the pulse before; a long pulse run in pieces gives
        // one edge at its very end.
        if (ds.long_pulse_rest == 0)
            machine_tape_read_pulse();
        direction = 1;
        speed = DATASETTE_PLAY_SPEED;
        break;
    case DATASETTE_MODE_FORWARD:
        direction = 1;
        speed = datasette_winding_speed(ds.tap->counter_position);
        break;
    case DATASETTE_MODE_REWIND:
        direction = -1;
        speed = datasette_winding_speed(static_cast<double>(ds.tap->length)
                                        - ds.tap->counter_position);
        break;
    case DATASETTE_MODE_STOP:
    case DATASETTE_MODE_RECORD:
        return;
    default:
        log_write_error(datasette_log, "Unknown datasette mode.");
        return;
    }

    if (ds.last_direction == -direction) {
        // Turning round inside a pulse: what was run of it is what runs back.
        uint32_t pulse = datasette_read_pulse(direction);
        uint32_t run = ds.pulse_done < pulse ? ds.pulse_done : pulse;
        ds.long_pulse_rest = run;
        ds.pulse_done = pulse - run;
    }

    uint32_t d;
    if (ds.long_pulse_rest != 0) {
        d = ds.long_pulse_rest;
        ds.long_pulse_rest = 0;
    } else {
        d = datasette_read_pulse(direction);
        ds.pulse_done = 0;
    }
    if (d == 0) {
        datasette_command(DATASETTE_CONTROL_STOP);
        return;
    }
    if (d > DATASETTE_MAX_PULSE_PIECE) {
        ds.long_pulse_rest = d - DATASETTE_MAX_PULSE_PIECE;
        d = DATASETTE_MAX_PULSE_PIECE;
    }
    ds.last_direction = direction;
    ds.pulse_done += d;
    ds.tap->counter_position += direction * static_cast<int>(d / 8);
    if (ds.tap->counter_position < 0)
        ds.tap->counter_position = 0;

    long long remaining = static_cast<long long>(d) - late;
    if (remaining <= 0)
        datasette_set_alarm(maincpu_clock);
    else
        datasette_set_alarm(maincpu_clock
                            + static_cast<uint32_t>(remaining * DATASETTE_PLAY_SPEED / speed));
    datasette_update_counter();
}

void datasette_clk_overflow(uint32_t amount, void *)
{
    if (ds.last_write_clock != 0)
        ds.last_write_clock -= amount;
    if (ds.motor_stop_clock != 0)
        ds.motor_stop_clock -= amount;
    if (ds.alarm_pending)
        ds.alarm_clock -= amount;
}

// ---- recording ---------------------------------------------------------------------

// Writes count bytes at the tape's position; the number written.
int datasette_write_bytes(const uint8_t *bytes, int count)
{
    if (fseek(ds.tap->file, ds.tap->data_start + ds.tap->position, SEEK_SET) != 0)
        return 0;
    int written = static_cast<int>(fwrite(bytes, 1, static_cast<size_t>(count), ds.tap->file));
    ds.tap->position += written;
    return written;
}

// Stores one gap as a record; false when the file took less than all of it.
bool datasette_record_gap(uint32_t gap)
{
    if (gap <= DATASETTE_MAX_SHORT_GAP) {
        uint8_t b = static_cast<uint8_t>(gap / 8);
        return datasette_write_bytes(&b, 1) == 1;
    }
    uint8_t zero = 0;
    if (datasette_write_bytes(&zero, 1) != 1)
        return false;
    if (!datasette_long_records())
        return true;
    // A longer silence than the count holds is kept at the longest one
    // rather than wrapped into a short pulse.
    uint32_t count = gap < DATASETTE_MAX_LONG_GAP ? gap : DATASETTE_MAX_LONG_GAP;
    uint8_t bytes[3] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                        static_cast<uint8_t>(count >> 16)};
    return datasette_write_bytes(bytes, 3) == 3;
}

} // namespace

// ---- interface -----------------------------------------------------------------------

int datasette_register_resources(void)
{
    return resource_add_table(datasette_resources);
}

int datasette_register_options(void)
{
    return cmdline_add_table(datasette_options);
}

void datasette_setup(void)
{
    datasette_log = log_register_name("Datasette");
    ds = {};
    datasette_alarm_record = alarm_create(maincpu_alarms, "Datasette", datasette_alarm);
    clk_overflow_add_callback(maincpu_clk_guard, datasette_clk_overflow, nullptr);
    ds.cycles_per_second = machine_cycles_per_second();
    if (ds.cycles_per_second == 0) {
        log_write_error(datasette_log, "Cannot get cycles per second for this machine.");
        ds.cycles_per_second = DATASETTE_DEFAULT_CYCLES_PER_SECOND;
    }
}

void datasette_release(void)
{
    datasette_set_tap(nullptr);
    if (datasette_alarm_record != nullptr)
        alarm_delete(datasette_alarm_record);
    datasette_alarm_record = nullptr;
}

void datasette_command(int command)
{
    uint8_t data[4] = {static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
                       static_cast<uint8_t>(command >> 16), static_cast<uint8_t>(command >> 24)};
    event_append(EVENT_DATASETTE, data, sizeof data);
    datasette_do_command(command);
}

void datasette_replay_event(int32_t, const void *data)
{
    const uint8_t *b = static_cast<const uint8_t *>(data);
    datasette_do_command(static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16)
                                          | (static_cast<uint32_t>(b[3]) << 24)));
}

void datasette_set_tap(tap_handle *tap)
{
    datasette_empty_buffer();
    datasette_cancel_alarm();
    if (tap == nullptr) {
        // The cassette is out: no key can stay down.
        if (ds.tap != nullptr)
            machine_set_tape_play_sense(0);
        ds.tap = nullptr;
        ui_show_tape_present(0);
        return;
    }
    ds.tap = tap;
    datasette_command(DATASETTE_CONTROL_STOP);
    if (!datasette_autostart_holds_position())
        tap_seek_start(tap);
    datasette_clear_pulse_state();
    // The length (for the rewind speed) is the whole tape's, measured from
    // its start; the position is kept.
    int position = tap->position;
    tap->position = 0;
    datasette_empty_buffer();
    long long length = 0;
    for (uint32_t pulse; (pulse = datasette_read_pulse(1)) != 0;)
        length += pulse / 8;
    tap->length = length > 0x7fffffff ? 0x7fffffff : static_cast<int>(length);
    // The tape layer's file search reads on from the stream's offset.
    tap->position = position;
    fseek(tap->file, tap->data_start + position, SEEK_SET);
    ds.halfwave_phase = 0;
    datasette_empty_buffer();
    ui_show_tape_present(1);
}

void datasette_motor_line(int, int on)
{
    datasette_motor_on = on;
    if (ds.tap == nullptr) {
        ds.motor = on;
        return;
    }
    if (on && !ds.motor) {
        datasette_empty_buffer();
        ds.last_write_clock = 0;
        ds.motor = 1;
        datasette_start_alarm_unless_pending();
    } else if (!on && ds.motor) {
        datasette_cancel_alarm();
        ds.motor_stop_clock = maincpu_clock + DATASETTE_MOTOR_STOP_GRACE;
        ds.motor = 0;
    }
    ui_show_tape_motor(ds.motor);
}

void datasette_write_edge(int level)
{
    datasette_write_level = level;
    if (ds.tap == nullptr || ds.tap->mode != DATASETTE_MODE_RECORD || level == 0)
        return;
    if (!ds.motor
        && (ds.motor_stop_clock == 0 || static_cast<int32_t>(maincpu_clock - ds.motor_stop_clock) > 0))
        return;
    if (ds.last_write_clock == 0) {
        ds.last_write_clock = maincpu_clock;
        return;
    }
    uint32_t gap = maincpu_clock - ds.last_write_clock;
    ds.last_write_clock = maincpu_clock;
    if (gap < DATASETTE_MIN_GAP)
        return;
    if (!datasette_record_gap(gap)) {
        datasette_command(DATASETTE_CONTROL_STOP);
        return;
    }
    tap_handle *tap = ds.tap;
    if (static_cast<uint32_t>(tap->position) > tap->size)
        tap->size = static_cast<uint32_t>(tap->position);
    tap->counter_position += static_cast<int>(gap / 8);
    if (tap->counter_position > tap->length)
        tap->length = tap->counter_position;
    tap->changed = 1;
    datasette_update_counter();
}

void datasette_on_reset(void)
{
    if (datasette_reset_with_cpu && ds.tap != nullptr)
        datasette_do_command(DATASETTE_CONTROL_RESET);
}

uint32_t datasette_read_pulse(int direction)
{
    if (ds.tap == nullptr)
        return 0;
    if (ds.tap->system != 2)
        return datasette_read_record(direction);
    // Half-wave files: version 1 stores whole waves, each of which the
    // deck's read head sees as two half waves; version 2 stores half waves.
    switch (ds.tap->version) {
    case 1:
        if (ds.halfwave_phase) {
            ds.halfwave_phase = 0;
            return ds.last_halfwave;
        }
        ds.last_halfwave = datasette_read_record(direction);
        ds.halfwave_phase = ds.last_halfwave != 0;
        return ds.last_halfwave;
    case 2: {
        uint32_t pulse = datasette_read_record(direction);
        ds.halfwave_phase ^= 1;
        return pulse * 2;
    }
    default:
        return 0;
    }
}

int datasette_counter(void)
{
    return ds.tap != nullptr ? ds.tap->counter : 0;
}

int datasette_snapshot_write(snapshot_file *snapshot)
{
    snapshot_module *m = snapshot_module_start(snapshot, DATASETTE_MODULE, DATASETTE_MAJOR,
                                               DATASETTE_MINOR);
    if (m == nullptr)
        return -1;
    if (snapshot_put_byte(m, static_cast<uint8_t>(ds.motor)) < 0
        || snapshot_put_dword(m, ds.last_write_clock) < 0
        || snapshot_put_dword(m, ds.motor_stop_clock) < 0
        || snapshot_put_byte(m, static_cast<uint8_t>(ds.alarm_pending)) < 0
        || snapshot_put_dword(m, ds.alarm_pending ? ds.alarm_clock : 0xffffffffu) < 0
        || snapshot_put_dword(m, ds.long_pulse_rest) < 0 || snapshot_put_dword(m, ds.pulse_done) < 0
        || snapshot_put_byte(m, static_cast<uint8_t>(ds.last_direction)) < 0
        || snapshot_put_dword(m, static_cast<uint32_t>(ds.counter_offset)) < 0
        || snapshot_put_byte(m, static_cast<uint8_t>(datasette_reset_with_cpu)) < 0
        || snapshot_put_dword(m, static_cast<uint32_t>(datasette_zero_gap_delay)) < 0
        || snapshot_put_dword(m, static_cast<uint32_t>(datasette_speed_tuning)) < 0
        || snapshot_put_byte(m, static_cast<uint8_t>(ds.halfwave_phase)) < 0
        || snapshot_put_dword(m, ds.last_halfwave) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    return snapshot_module_finish(m);
}

int datasette_snapshot_read(snapshot_file *snapshot)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, DATASETTE_MODULE, &major, &minor);
    if (m == nullptr)
        return 0;
    uint8_t motor = 0, pending = 0, direction = 0, reset_with_cpu = 0, phase = 0;
    uint32_t alarm_clock = 0, offset = 0, zero_gap = 0, tuning = 0;
    datasette_state s = ds;
    if (snapshot_get_byte(m, &motor) < 0 || snapshot_get_dword(m, &s.last_write_clock) < 0
        || snapshot_get_dword(m, &s.motor_stop_clock) < 0 || snapshot_get_byte(m, &pending) < 0
        || snapshot_get_dword(m, &alarm_clock) < 0 || snapshot_get_dword(m, &s.long_pulse_rest) < 0
        || snapshot_get_dword(m, &s.pulse_done) < 0 || snapshot_get_byte(m, &direction) < 0
        || snapshot_get_dword(m, &offset) < 0 || snapshot_get_byte(m, &reset_with_cpu) < 0
        || snapshot_get_dword(m, &zero_gap) < 0 || snapshot_get_dword(m, &tuning) < 0
        || snapshot_get_byte(m, &phase) < 0 || snapshot_get_dword(m, &s.last_halfwave) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    snapshot_module_finish(m);
    s.motor = motor;
    s.last_direction = static_cast<int8_t>(direction);
    s.counter_offset = static_cast<int32_t>(offset);
    s.halfwave_phase = phase;
    ds = s;
    datasette_motor_on = motor;
    datasette_reset_with_cpu = reset_with_cpu;
    datasette_zero_gap_delay = static_cast<int32_t>(zero_gap);
    datasette_speed_tuning = static_cast<int32_t>(tuning);
    if (pending)
        datasette_set_alarm(alarm_clock);
    else
        datasette_cancel_alarm();
    ui_show_tape_present(ds.tap != nullptr);
    if (ds.tap != nullptr)
        datasette_update_counter();
    ui_show_tape_motor(ds.motor);
    if (ds.tap != nullptr) {
        // Any key but stop holds the sense line down.
        machine_set_tape_play_sense(ds.tap->mode != DATASETTE_MODE_STOP);
        ui_show_tape_control(ds.tap->mode);
    }
    datasette_empty_buffer();
    return 0;
}
