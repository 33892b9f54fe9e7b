// host_frame.h - the front end's part of every frame: the host's events,
// the display's vertical blank and the speed shown in the titles.
//
// The frame pacing reaches these through its host hooks, which the front
// end fills at start-up (host_frame_install).
#pragma once

#include <cstdint>

struct video_output;

// Gives the frame pacing the host timer and these frame services.
void host_frame_install(void);

// Once per frame, after a pending SIGINT or SIGTERM: the window messages,
// the mouse, the key buffer, the joysticks, then the frame observer, if one
// is set (the headless test runner's).
void host_frame_poll_events(void);
void host_set_frame_observer(void (*observer)(void));

// The display's vertical blank. Sync follows the VBLANKSync setting; the
// display rate is the canvas's refresh_rate (0, unknown, without a canvas).
// Qt widgets offer no vertical-blank wait, so the canvas reports 0 and the
// pacer keeps to the timer; the wait below keeps its skip arithmetic around
// a wait that this host cannot do.
int host_frame_vblank_sync_enabled(void);
// Waits for a vertical blank when the frame comes early enough (within 7/8
// of a refresh since the last one); a late frame starts 16 frames without
// waiting, then the reference time is taken afresh. refresh <= 0: no wait.
void host_frame_wait_vblank(video_output *canvas, float refresh, int frames);
// Now becomes the last vertical blank; the skip count is cleared.
void host_frame_vblank_reset(void);
float host_frame_display_refresh(const video_output *canvas);
// What the vertical-blank wait uses: the clock, and the wait for the start
// of the next vertical blank (0, or -1 when the host cannot wait: the
// polling then ends at once instead of spinning on the clock). None
// restores the host's own: host_timer_now, host_timer_frequency and a wait
// that cannot wait.
struct host_vblank_hooks {
    int32_t (*now)(void);
    int32_t (*frequency)(void);
    int (*wait)(video_output *canvas);
};
void host_frame_set_vblank_hooks(const host_vblank_hooks *hooks);
// Speed and frame rate, every two seconds: passed on to the window titles
// (ui_show_speed), and kept as text (host_frame_speed_text).
void host_frame_show_speed(double speed_percent, double frame_rate, int warp);
const char *host_frame_speed_text(void);
// After the frame pacing; no work.
void host_frame_done(void);
