// sound.cpp - the sound core: settings, drivers, device life cycle (see
// sound.h). Rendering and flow control are in sound_render.cpp.

#include "sound/sound.h"
#include "sound/sound_internal.h"

#include <cstdarg>
#include <cstring>
#include <strings.h>

#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/speed.h"
#include "core/startup_mode.h"
#include "core/ui_services.h"
#include "machine/maincpu.h"

int sound_enabled = 1;
int sound_sample_rate = 22050;
char *sound_device_name = nullptr;
char *sound_device_arg = nullptr;
int sound_buffer_size = 350;
int sound_suspend_time = 0;
int sound_speed_adjustment = SOUND_ADJUST_FLEXIBLE;
int sound_oversample = 0;

sound_core_state sound_core;
log_id sound_log = LOG_SILENT;

namespace {

const sound_driver *sound_drivers[SOUND_DRIVERS_MAX];

// The rates the open device is derived from fall back to these when a
// setting is outside what a host device and the sample buffer can serve.
constexpr int SOUND_RATE_MIN = 8000, SOUND_RATE_MAX = 50000, SOUND_RATE_DEFAULT = 22050;
constexpr int SOUND_BUFFER_MIN = 100, SOUND_BUFFER_MAX = 1000, SOUND_BUFFER_DEFAULT = 350;
constexpr int SOUND_FRAGMENT_COUNT_MIN = 3;
constexpr int SOUND_OVERSAMPLE_MAX = 3;

int sound_set_enabled(int value, int param)
{
    sound_enabled = value;
    sid_set_sound_hooks(value);
    return 0;
}

int sound_set_sample_rate(int value, int param)
{
    sound_sample_rate = value;
    sound_core.reopen_request = 1;
    return 0;
}

int sound_set_device_name(const char *value, int param)
{
    string_assign(&sound_device_name, value);
    sound_core.reopen_request = 1;
    return 0;
}

int sound_set_device_arg(const char *value, int param)
{
    string_assign(&sound_device_arg, value);
    sound_core.reopen_request = 1;
    return 0;
}

int sound_set_buffer_size(int value, int param)
{
    sound_buffer_size = value;
    sound_core.reopen_request = 1;
    return 0;
}

int sound_set_suspend_time(int value, int param)
{
    sound_suspend_time = value < 0 ? 0 : value;
    sound_core.reopen_request = 1;
    return 0;
}

int sound_set_speed_adjustment(int value, int param)
{
    sound_speed_adjustment = value;
    return 0;
}

int sound_set_oversample(int value, int param)
{
    // Compared as unsigned, so a negative factor is forced down too.
    if (static_cast<unsigned>(value) > SOUND_OVERSAMPLE_MAX) {
        log_write_warning(sound_log, "Invalid oversampling factor %d.  Forcing 3.", value);
        value = SOUND_OVERSAMPLE_MAX;
    }
    sound_oversample = value;
    sound_core.reopen_request = 1;
    return 0;
}

const resource_declaration sound_resources[] = {
    resource_int("Sound", 1, &sound_enabled, sound_set_enabled),
    resource_int("SoundSampleRate", SOUND_RATE_DEFAULT, &sound_sample_rate, sound_set_sample_rate),
    resource_string("SoundDeviceName", "", &sound_device_name, sound_set_device_name),
    resource_string("SoundDeviceArg", "", &sound_device_arg, sound_set_device_arg),
    resource_int("SoundBufferSize", SOUND_BUFFER_DEFAULT, &sound_buffer_size,
                 sound_set_buffer_size),
    resource_int("SoundSuspendTime", 0, &sound_suspend_time, sound_set_suspend_time),
    resource_int("SoundSpeedAdjustment", SOUND_ADJUST_FLEXIBLE, &sound_speed_adjustment,
                 sound_set_speed_adjustment),
    resource_int("SoundOversample", 0, &sound_oversample, sound_set_oversample),
    resource_end(),
};

const option_declaration sound_options[] = {
    option_set("-sound", "Sound", 1, "Enable sound playback"),
    option_set("+sound", "Sound", 0, "Disable sound playback"),
    option_set_arg("-soundrate", "SoundSampleRate", "<value>",
                   "Set sound sample rate to <value> Hz"),
    option_set_arg("-soundbufsize", "SoundBufferSize", "<value>",
                   "Set sound buffer size to <value> msec"),
    option_set_arg("-sounddev", "SoundDeviceName", "<name>", "Specify sound driver"),
    option_set_arg("-soundarg", "SoundDeviceArg", "<args>",
                   "Specify initialization parameters for sound driver"),
    option_set_arg("-soundsync", "SoundSpeedAdjustment", "<sync>",
                   "Set sound speed adjustment (0: flexible, 1: adjusting, 2: exact)"),
    option_end(),
};

const char *sound_text_or_none(const char *text)
{
    return (text == nullptr || text[0] == '\0') ? nullptr : text;
}

const sound_driver *sound_find_driver(const char *name)
{
    for (const sound_driver *d : sound_drivers) {
        if (d == nullptr)
            break;
        if (name == nullptr || strcasecmp(d->name, name) == 0)
            return d;
    }
    return nullptr;
}

// Fragments hold one frame's samples rounded up to a power of two (at least
// 2), so a frame's hand-over is at most one fragment; the buffer holds
// enough whole fragments for the buffer time, never fewer than three so
// that one can play while one is written and one waits.
void sound_derive_geometry(int rate, double seconds, int *fragment_size, int *fragment_count)
{
    double fps = sound_core.frames_per_second;
    int per_frame = fps >= 1.0 ? rate / static_cast<int>(fps) : rate;
    int size = 2;
    while (size < per_frame)
        size *= 2;
    int count = static_cast<int>((rate * seconds + size - 1) / size);
    if (count < SOUND_FRAGMENT_COUNT_MIN)
        count = SOUND_FRAGMENT_COUNT_MIN;
    *fragment_size = size;
    *fragment_count = count;
}

void sound_compute_frames_per_second(void)
{
    sound_core.frames_per_second =
        sound_core.cycles_per_frame != 0
            ? static_cast<double>(sound_core.cycles_per_second) / sound_core.cycles_per_frame
            : 0.0;
}

const speed_sound_hooks sound_speed_hooks = {
    sound_end_of_frame,
    sound_output_suspend,
    sound_set_speed_percent,
    sound_apply_warp,
};

} // namespace

int sound_register_resources(void)
{
    return resource_add_table(sound_resources);
}

int sound_register_options(void)
{
    return cmdline_add_table(sound_options);
}

void sound_free_resources(void)
{
    heap_free(sound_device_name);
    sound_device_name = nullptr;
    heap_free(sound_device_arg);
    sound_device_arg = nullptr;
}

int sound_add_driver(const sound_driver *driver)
{
    for (const sound_driver *&slot : sound_drivers) {
        if (slot == nullptr || slot == driver) {
            slot = driver;
            return 0;
        }
    }
    return -1;
}

int sound_setup(uint32_t cycles_per_second, uint32_t cycles_per_frame)
{
    sound_log = log_register_name("Sound");
    sound_core.cycles_per_second = cycles_per_second;
    sound_core.cycles_per_frame = cycles_per_frame;
    sound_compute_frames_per_second();
    sound_core.reopen_request = 0;
    sound_core.reconfigure_request = 0;
    // Once per guard: a second set-up in the same process must not lower
    // the clocks twice.
    static clk_overflow_guard *joined_guard = nullptr;
    if (maincpu_clk_guard != nullptr && maincpu_clk_guard != joined_guard) {
        clk_overflow_add_callback(maincpu_clk_guard, sound_rebase_clock, nullptr);
        joined_guard = maincpu_clk_guard;
    }
    // The host driver first: it is the default for an empty device name.
    sound_sdl_register();
    sound_dummy_register();
    sound_fs_register();
    sound_speed_register();
    sound_dump_register();
    sound_wav_register();
    // Speed and warp were set before the pacer could tell the sound core.
    sound_core.speed_percent = speed_limit_percent;
    sound_core.warp = speed_warp_mode;
    sound_install_speed_hooks();
    return 0;
}

void sound_install_speed_hooks(void)
{
    speed_set_sound_hooks(&sound_speed_hooks);
}

void sound_set_clock_rates(uint32_t cycles_per_second, uint32_t cycles_per_frame)
{
    sound_core.cycles_per_second = cycles_per_second;
    sound_core.cycles_per_frame = cycles_per_frame;
    sound_compute_frames_per_second();
    sound_core.reconfigure_request = 1;
}

void sound_request_reopen(void)
{
    sound_core.reopen_request = 1;
}

void sound_request_reconfigure(void)
{
    sound_core.reconfigure_request = 1;
}

void sound_set_speed_percent(int percent)
{
    if (percent != sound_core.speed_percent)
        sound_core.reconfigure_request = 1;
    sound_core.speed_percent = percent;
}

void sound_apply_warp(int on)
{
    sound_core.warp = on;
    if (on)
        sound_output_suspend();
    else
        sound_output_resume();
}

void sound_rebase_clock(uint32_t amount, void *data)
{
    sound_core.dump_clock -= amount;
    sound_core.cycle_clock -= amount;
    sound_core.render_clock -= amount;
    for (int c = 0; c < sound_core.channels; c++)
        if (sound_core.engines[c] != nullptr)
            sid_engine_rebase_clock(sound_core.engines[c], amount);
}

sid_engine_state *sound_channel_engine(int n)
{
    if (n < 0 || n >= SOUND_CHANNELS_MAX)
        return nullptr;
    return sound_core.engines[n];
}

namespace {
// What the driver whose open runs said of its failure; nullptr: nothing.
char *sound_driver_reason = nullptr;

void sound_clear_driver_reason(void)
{
    heap_free(sound_driver_reason);
    sound_driver_reason = nullptr;
}
} // namespace

void sound_driver_failure(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    sound_clear_driver_reason();
    sound_driver_reason = text;
}

int sound_open_device(void)
{
    if (sound_suspend_time > 0 && sound_core.suspend_start != 0)
        return 1;
    speed_restart_measurement();

    int channels = sid_channel_count();
    const char *name = sound_text_or_none(sound_device_name);
    const char *param = sound_text_or_none(sound_device_arg);
    double seconds = (sound_buffer_size >= SOUND_BUFFER_MIN && sound_buffer_size <= SOUND_BUFFER_MAX)
                         ? sound_buffer_size / 1000.0
                         : SOUND_BUFFER_DEFAULT / 1000.0;
    int rate = (sound_sample_rate >= SOUND_RATE_MIN && sound_sample_rate <= SOUND_RATE_MAX)
                   ? sound_sample_rate
                   : SOUND_RATE_DEFAULT;
    int fragment_size, fragment_count;
    sound_derive_geometry(rate, seconds, &fragment_size, &fragment_count);

    const sound_driver *driver = sound_find_driver(name);
    if (driver == nullptr) {
        char *text = string_format("device '%s' not found or not supported.",
                                   name != nullptr ? name : "");
        sound_error(text);
        heap_free(text);
        return 1;
    }
    if (driver->open != nullptr) {
        int asked_channels = channels;
        sound_clear_driver_reason();
        if (driver->open(param, &rate, &fragment_size, &fragment_count, &channels) != 0) {
            char *text = sound_driver_reason != nullptr
                             ? string_format("initialization failed for device `%s'.\n%s",
                                             driver->name, sound_driver_reason)
                             : string_format("initialization failed for device `%s'.",
                                             driver->name);
            sound_clear_driver_reason();
            sound_error(text);
            heap_free(text);
            return 1;
        }
        if (channels != asked_channels) {
            log_write_warning(sound_log, "sound device lacks stereo capability");
            channels = 1;
        }
    }

    sound_core.suspended = 0;
    for (int16_t &last : sound_core.last_sample)
        last = 0;
    sound_core.fragment_count = fragment_count;
    sound_core.fragment_size = fragment_size;
    sound_core.buffer_frames = fragment_size * fragment_count;
    sound_core.fill = 0;
    sound_core.channels = channels;
    sound_core.rate = rate;
    sound_core.driver = driver;

    log_write_info(sound_log, "Opened device `%s', speed %dHz, fragment size %dms, buffer size %dms%s",
                   driver->name, rate, static_cast<int>(fragment_size * 1000.0 / rate),
                   static_cast<int>(sound_core.buffer_frames * 1000.0 / rate),
                   channels == 2 ? ", stereo" : "");
    sound_sample_rate = rate;

    for (int c = 0; c < channels; c++) {
        sound_core.engines[c] = sid_engine_create(c);
        if (sound_core.engines[c] == nullptr)
            return sound_error("Cannot open SID engine");
    }
    if (sound_configure_engines() != 0)
        return 1;
    sound_core.reconfigure_request = 0;

    // File output in the tune player runs as fast as the host allows.
    if (startup_tunebox_mode && driver->free_space == nullptr)
        resource_set("WarpMode", 1);

    if (driver->free_space != nullptr) {
        int n = driver->free_space() - fragment_size;
        if (n > 0) {
            n -= n % fragment_size;
            // A failed write closes the device and switches sound off.
            if (sound_write_held_samples(n, 0) != 0 && sound_core.driver == nullptr)
                return 1;
        }
    }
    // Open whoever opened it (rendering, a snapshot's SID module): a new
    // device setting or Sound off closes it at the next frame. It opened
    // with the settings as they are: a reopen asked for before is served.
    sound_core.open = 1;
    sound_core.reopen_request = 0;
    return 0;
}

void sound_close_device(void)
{
    if (sound_core.driver != nullptr) {
        log_write_info(sound_log, "Closing device `%s'", sound_core.driver->name);
        if (sound_core.driver->close != nullptr)
            sound_core.driver->close();
        sound_core.driver = nullptr;
    }
    for (sid_engine_state *&engine : sound_core.engines) {
        if (engine != nullptr) {
            sid_engine_destroy(engine);
            engine = nullptr;
        }
    }
    sound_core.previous_fill = 0;
    sound_core.drained_fill = 0;
    sound_core.open = 0;
    sound_core.reopen_request = 0;
    speed_restart_measurement();
}

int sound_error(const char *text)
{
    sound_close_device();
    if (startup_console_mode || startup_tunebox_mode)
        log_write_info(sound_log, "%s", text);
    else
        ui_error_box("Sound: %s", text);
    // Directly, not through the setter: the SID bus hooks stay in place and
    // answer as for a closed device until the user switches sound on again.
    sound_enabled = 0;
    return 1;
}

int sound_chip_read(int reg, int chip)
{
    if (sound_render_to_now() != 0 || chip >= sound_core.channels)
        return -1;
    return sid_engine_read(sound_core.engines[chip], reg);
}

void sound_chip_store(int reg, uint8_t value, int chip)
{
    if (sound_render_to_now() != 0 || chip >= sound_core.channels)
        return;
    sid_engine_write(sound_core.engines[chip], reg, value);
    const sound_driver *driver = sound_core.driver;
    if (driver != nullptr && driver->register_write != nullptr) {
        int result = driver->register_write(reg, value, maincpu_clock - sound_core.dump_clock, chip);
        sound_core.dump_clock = maincpu_clock;
        if (result != 0)
            sound_error("store to sounddevice failed.");
    }
}

int sound_fragment_size(void)
{
    return sound_core.driver != nullptr ? sound_core.fragment_size : 0;
}

int sound_fragment_count(void)
{
    return sound_core.driver != nullptr ? sound_core.fragment_count : 0;
}

int sound_device_rate(void)
{
    return sound_core.driver != nullptr ? sound_core.rate : 0;
}

int sound_channel_count(void)
{
    return sound_core.driver != nullptr ? sound_core.channels : 0;
}

const sound_driver *sound_selected_driver(void)
{
    return sound_core.driver;
}
