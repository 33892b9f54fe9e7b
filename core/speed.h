// speed.h - frame pacing: where emulated time meets host time, once a frame.
//
// The video chip calls speed_pace_frame when its raster wraps to line 0. The
// pacer lets the host handle its events (the key buffer among them), runs
// the machine's per-frame work and holds the emulation to real time.
// Built so far: the per-frame calls and a plain wait for the frame's due
// time at 100 % (or none in warp mode). The Speed, RefreshRate and WarpMode
// settings, frame skipping, the speed display and the adaptation to the
// sound buffer come with the pacing proper.
#pragma once

#include <cstdint>

struct video_output;

typedef void (*speed_frame_hook)(void);

void speed_setup(speed_frame_hook hook);
void speed_set_machine_timing(double refresh_rate, uint32_t cycles_per_second);
// After anything that stopped the emulation for a while (a reset, a pause):
// the next frame is due one period after it starts, not at once.
void speed_restart_measurement(void);
// 1: run as fast as possible.
void speed_set_warp(int on);
// Once per emulated frame; 1 asks to skip rendering the next frame.
int speed_pace_frame(video_output *canvas, int frame_skipped);
