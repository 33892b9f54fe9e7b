// speed.h - frame pacing: where emulated time meets host time, once a frame.
//
// Emulated time comes only from the processor clock. The video chip calls
// speed_pace_frame when its raster wraps to line 0; the pacer lets the host
// handle its events, runs the machine's per-frame work, shows speed and
// frame rate every two seconds, hands the frame's sound to the sound core,
// then waits for the frame's due time on the host timer (or the display's
// vertical blank), or skips drawing frames while the emulation is behind.
// It warns once the emulation is a full second late, and it stretches or
// shrinks the frame period so that the sound device's buffer keeps a
// steady margin.
//
// Settings: Speed (percent of the real machine, 0 = no limit), RefreshRate
// (draw one frame in n, 0 = automatic) and WarpMode.
//
// The sound core is reached through speed_sound_hooks; until it fills them
// the frame has no sound and the adaptation keeps the nominal period. Host
// time and the host's per-frame events are reached through speed_host_hooks,
// which the front end fills at start-up (the host timer alone until then)
// and a test may replace with a clock of its own.
#pragma once

#include <cstdint>

struct video_output;

typedef void (*speed_frame_hook)(void);

// Settings, as the store sees them.
extern int speed_limit_percent; // Speed
extern int speed_refresh_rate;  // RefreshRate
extern int speed_warp_mode;     // WarpMode

int speed_register_resources(void);
int speed_register_options(void);

// Stores the machine's per-frame function, suspends the sound output, asks
// for a fresh measurement, joins the main clock guard and starts the host
// timer.
void speed_setup(speed_frame_hook hook);
// A new video standard: its frame rate and processor cycles per second.
void speed_set_machine_timing(double refresh_rate, uint32_t cycles_per_second);

// Setters of Speed, RefreshRate and WarpMode; 0, or -1 for a negative
// RefreshRate (the old value stays).
int speed_set_speed(int percent, int param = 0);
int speed_set_refresh_rate(int value, int param = 0);
int speed_set_warp(int on, int param = 0);

// After anything that stopped the emulation for a while (a reset, a pause,
// a dialog, the monitor, a file load): the measurement starts over and the
// next frame is due at once, not a catch-up race.
void speed_restart_measurement(void);
// The sound device ran dry: start a new adaptation window from the nominal
// period.
void speed_resync(void);
// Sound was switched on; nothing to do, 0.
int speed_note_sound_enabled(void);
// Main clock guard: the clock was lowered by amount.
void speed_rebase_clock(uint32_t amount, void *data);

// Once per emulated frame; frame_skipped tells whether the frame that just
// ended was not drawn. Returns 1 to skip rendering the next frame, 0 to
// draw it.
int speed_pace_frame(video_output *canvas, int frame_skipped);

// What the pacer asks of the sound core. An absent slot is a core that does
// not offer it.
struct speed_sound_hooks {
    // Renders the frame's sound and hands it to the device; speed_percent is
    // Speed, or 0 in warp mode. Returns the seconds of free room the device
    // has beyond one fragment and the samples still waiting (how far ahead
    // the host output is), or 0.0 when the device cannot tell.
    double (*end_of_frame)(int speed_percent);
    void (*output_suspend)(void);
    void (*set_speed_percent)(int percent);
    void (*apply_warp)(int on); // warp on suspends the output, off resumes it
};
// nullptr: no sound core.
void speed_set_sound_hooks(const speed_sound_hooks *hooks);

// Host time and the host display, as the pacer reaches them. Times are
// ticks of the host timer, signed 32-bit, compared only by difference.
struct speed_host_hooks {
    void (*timer_init)(void);
    int32_t (*timer_frequency)(void); // ticks per second, -1 on failure
    int32_t (*timer_now)(void);
    void (*timer_sleep)(int32_t ticks);
    int (*vblank_sync_enabled)(void);
    void (*wait_vblank)(video_output *canvas, float refresh, int frames);
    void (*vblank_reset)(void);
    float (*display_refresh)(const video_output *canvas); // 0 when unknown
    void (*show_speed)(double speed_percent, double frame_rate, int warp);
    // First thing in every frame: the host's events (none: nothing to do).
    void (*poll_events)(void);
    // Last thing in every frame, after the pacing (none: nothing to do).
    void (*frame_done)(void);
};
// Replaces the host layer's services (a test's own clock and display);
// nullptr goes back to the host layer. Takes effect at the next
// speed_setup, which reads the timer frequency.
void speed_set_host_hooks(const speed_host_hooks *hooks);
// The host layer itself, as the front end serves it (its events, display
// and speed shown in the titles); nullptr: the host timer alone, with no
// display and no events, as the core has it without a front end.
void speed_set_host_layer(const speed_host_hooks *hooks);
