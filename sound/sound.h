// sound.h - the sound core: output drivers, settings, device life cycle,
// lazy rendering and flow control.
//
// Sits between the emulated SID chips and the host's sound output. Samples
// are rendered lazily in step with the machine clock (before every SID
// register access and once per frame) into one sample buffer; once per frame
// whole fragments go to the selected driver, the host buffer's fill level
// bends the machine cycles per sample so that the buffer stays near a target
// fill, a drained device is refilled with the last level, and the frame
// pacer is told how much room the device has left.
//
// One device is open at a time: mono (chip 0) or stereo (chip 0 left, chip 1
// right), one SID engine state per channel, created with the device and
// destroyed with it. Every failure closes the device, reports the text once
// (log in console mode, error box otherwise) and switches Sound off.
//
// Drivers: "sdl" (host output through SDL2 audio, the default), "dummy",
// "fs", "speed", "dump" and "wav".
// Not modelled: fading on suspend is supported by the core but no driver
// asks for it.
#pragma once

#include <cstdint>

#include "core/heap_string.h"

// ---------------------------------------------------------------------------
// Output drivers

// Filled statically by every driver; an absent operation is one the driver
// does not offer, and the core skips the step that uses it.
struct sound_driver {
    const char *name;
    // param: SoundDeviceArg or nullptr; the four in-out values are the
    // sample rate (Hz), fragment size (frames), fragment count and channel
    // count (1 or 2), each of which the driver may change. 0 on success.
    int (*open)(const char *param, int *rate, int *fragment_size, int *fragment_count,
                int *channels);
    // Interleaved signed 16-bit samples; count is frames x channels.
    int (*write)(const int16_t *samples, int count);
    // Every SID store while sound is on: cycles since the previous call.
    int (*register_write)(int reg, int value, uint32_t cycles, int chip);
    // Once a frame with channel 0's engine description.
    int (*flush)(const char *text);
    // Frames the device takes now without waiting. Absent: a file-like
    // driver that never drains and takes everything.
    int (*free_space)(void);
    void (*close)(void);
    int (*suspend)(void); // 0 on success
    int (*resume)(void);  // the new suspended flag (0: playing again)
    int fade_on_suspend;
};

constexpr int SOUND_DRIVERS_MAX = 32;

// Puts the record into the first free slot of the driver list; 0.
int sound_add_driver(const sound_driver *driver);
// A driver's open tells why it failed (the host's own words): the sound
// core's one failure message carries it, so the user gets one box.
void sound_driver_failure(const char *format, ...) QARN_PRINTF(1, 2);

// Register operations of the driver modules (sound_setup calls them in the
// list's order).
int sound_sdl_register(void);
int sound_dummy_register(void);
int sound_fs_register(void);
int sound_speed_register(void);
int sound_dump_register(void);
int sound_wav_register(void);

// ---------------------------------------------------------------------------
// Settings

extern int sound_enabled;               // Sound
extern int sound_sample_rate;           // SoundSampleRate
extern char *sound_device_name;         // SoundDeviceName
extern char *sound_device_arg;          // SoundDeviceArg
extern int sound_buffer_size;           // SoundBufferSize (msec)
extern int sound_suspend_time;          // SoundSuspendTime (seconds)
extern int sound_speed_adjustment;      // SoundSpeedAdjustment
extern int sound_oversample;            // SoundOversample

enum sound_speed_adjust_mode { SOUND_ADJUST_FLEXIBLE = 0, SOUND_ADJUST_ADJUSTING = 1,
                               SOUND_ADJUST_EXACT = 2 };

int sound_register_resources(void);
int sound_register_options(void);
void sound_free_resources(void);

// ---------------------------------------------------------------------------
// Set-up, clocks and speed

// Once, at machine initialisation: the "Sound" log, the clock rates, the
// clock-overflow callback and the drivers. 0.
int sound_setup(uint32_t cycles_per_second, uint32_t cycles_per_frame);
void sound_set_clock_rates(uint32_t cycles_per_second, uint32_t cycles_per_frame);
void sound_set_speed_percent(int percent);
// A setting changed what the open device or its engines need: the device is
// opened again, or the engines configured again, at the next frame.
void sound_request_reopen(void);
void sound_request_reconfigure(void);
void sound_apply_warp(int on);
void sound_rebase_clock(uint32_t amount, void *data);

struct sid_engine_state;
// The engine state of channel n, or nullptr.
sid_engine_state *sound_channel_engine(int n);

// ---------------------------------------------------------------------------
// Device life cycle

// 0 on success, 1 on failure (reported).
int sound_open_device(void);
void sound_close_device(void);
// The one failure pattern: close, report, Sound 0. Returns 1.
int sound_error(const char *text);

// ---------------------------------------------------------------------------
// SID bus hooks of the software engines

// The register's value, or -1 when no engine answers.
int sound_chip_read(int reg, int chip);
void sound_chip_store(int reg, uint8_t value, int chip);

// ---------------------------------------------------------------------------
// Rendering and flow control

int sound_configure_engines(void);
int sound_render_to_now(void);
int sound_catch_up(void);
void sound_resync_clock(void);
void sound_reset_clocks(void);
int sound_samples_due(void);
int sound_write_held_samples(int n, int direction);
void sound_output_suspend(void);
void sound_output_resume(void);
// Once a frame; speed_percent is Speed, or 0 in warp mode or at unlimited
// speed. Returns the seconds of free room in the device beyond one fragment
// and the samples still buffered, when the pacer is to pace by the device
// (cycle-based engine or exact adjustment); else 0.
double sound_end_of_frame(int speed_percent);

// Fills the frame pacer's hook record (speed.h).
void sound_install_speed_hooks(void);

// Tests replace the calendar clock that times suspensions (seconds, as
// time() gives them); nullptr goes back to time().
void sound_set_time_source(long (*now)(void));

// Fill of the sample buffer in frames and the cycles per sample in force
// (for tests and the status display).
int sound_buffered_frames(void);
double sound_cycles_per_sample(void);
// Fragment size, fragment count and rate of the open device (0 when closed).
int sound_fragment_size(void);
int sound_fragment_count(void);
int sound_device_rate(void);
int sound_channel_count(void);
const sound_driver *sound_selected_driver(void);

// ---------------------------------------------------------------------------
// SID glue: what the sound core calls of the SID chips (sound/sid.cpp).
// Completed by the glue; engine states are opaque here.

struct sid_extended_state;

// A new engine state on chip n's register file, by SidEngine; nullptr on
// failure.
sid_engine_state *sid_engine_create(int n);
// Non-zero on success, 0 on failure.
int sid_engine_configure(sid_engine_state *state, int sample_rate, uint32_t cycles_per_second);
void sid_engine_destroy(sid_engine_state *state);
uint8_t sid_engine_read(sid_engine_state *state, int reg);
void sid_engine_write(sid_engine_state *state, int reg, uint8_t value);
void sid_engine_reset(sid_engine_state *state, uint32_t clock);
// Up to n samples at buffer, stepping by interleave; *cycles is the machine
// cycles to render (cycle-based engines subtract what they consumed).
// Returns the samples written.
int sid_engine_render(sid_engine_state *state, int16_t *buffer, int n, int interleave,
                      int *cycles);
void sid_engine_rebase_clock(sid_engine_state *state, uint32_t amount);
// A new text (heap_string), freed by the caller with heap_free.
char *sid_engine_describe(sid_engine_state *state);
int sid_engine_save_state(int channel, sid_extended_state *extended);
int sid_engine_load_state(int channel, const sid_extended_state *extended);
// 1 when the engine of the last creation is cycle-based.
int sid_engine_is_cycle_based(void);
// 2 when SidStereo is on, else 1.
int sid_channel_count(void);
// Picks the SID bus hooks for Sound on or off.
void sid_set_sound_hooks(int on);
