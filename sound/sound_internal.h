// sound_internal.h - the sound core's state, shared by its two halves (the
// device life cycle in sound.cpp, rendering and flow control in
// sound_render.cpp). Nothing outside the sound core includes it.
#pragma once

#include <cstdint>

#include "core/log.h"
#include "sound/sound.h"

constexpr int SOUND_CHANNELS_MAX = 2;
// Frames of the sample buffer: far more than one frame at any rate and
// oversampling, so only a stalled flush can overflow it.
constexpr int SOUND_BUFFER_FRAMES = 0x8000;

struct sound_core_state {
    const sound_driver *driver; // selected driver, nullptr while closed
    int rate;                   // Hz in use
    int fragment_size;          // frames
    int fragment_count;
    int buffer_frames;          // fragment size x count
    int channels;
    sid_engine_state *engines[SOUND_CHANNELS_MAX];
    int open;                   // rendering opened the device
    int reopen_request;
    int reconfigure_request;
    uint32_t cycles_per_second;
    uint32_t cycles_per_frame;
    double frames_per_second;
    int speed_percent;          // 0: unlimited
    int warp;
    int suspended;              // host output paused
    int16_t last_sample[SOUND_CHANNELS_MAX];

    // Flow control.
    int previous_fill;          // frames queued in the device last frame
    int drained_fill;           // frames written by the last drain refill
    long suspend_start;         // seconds; 0: no suspension in force
    long last_drain_second;
    int cycle_based;
    int oversample_factor;
    int oversample_shift;
    double cycles_per_sample;
    double base_cycles_per_sample;
    double speed_factor;
    double render_clock;
    uint32_t cycle_clock;
    uint32_t dump_clock;
    int fill;                   // frames in the sample buffer
};

extern sound_core_state sound_core;
extern log_id sound_log;
extern int16_t sound_sample_buffer[SOUND_BUFFER_FRAMES * SOUND_CHANNELS_MAX];
