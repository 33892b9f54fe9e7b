// host_frame.cpp - the front end's part of every frame: the host's events,
// the display's vertical blank and the speed display.

#include "frontend/host_frame.h"

#include <cstdio>

#include "core/speed.h"
#include "frontend/joystick_host.h"
#include "frontend/ui.h"
#include "host/host.h"
#include "machine/kbdbuf.h"
#include "machine/mouse_host.h"
#include "video/video_output.h"

namespace {

void (*host_frame_observer)(void) = nullptr;
char host_speed_text[64] = "";

} // namespace

void host_frame_poll_events(void)
{
    host_handle_pending_signal();
    ui_drain_messages();
    mouse_host_poll();
    keybuf_push_pending();
    joystick_host_poll();
    if (host_frame_observer != nullptr)
        host_frame_observer();
}

void host_set_frame_observer(void (*observer)(void))
{
    host_frame_observer = observer;
}

namespace {

// Qt widgets have no call that blocks until the display's vertical blank.
int host_vblank_cannot_wait(video_output *canvas)
{
    return -1;
}

const host_vblank_hooks host_vblank_own = {host_timer_now, host_timer_frequency,
                                           host_vblank_cannot_wait};
const host_vblank_hooks *host_vblank = &host_vblank_own;

// The time of the last vertical blank waited for, and the frames since then
// in which the wait was skipped (0-16).
uint32_t host_vblank_last = 0;
uint32_t host_vblank_skipped = 0;
// After a late frame, waiting stays off for this many frames.
constexpr uint32_t HOST_VBLANK_MAX_SKIPS = 16;

} // namespace

void host_frame_set_vblank_hooks(const host_vblank_hooks *hooks)
{
    host_vblank = hooks != nullptr ? hooks : &host_vblank_own;
}

int host_frame_vblank_sync_enabled(void)
{
    // Without a window there is no display to wait for.
    return ui_window_slot_count() > 0 && ui_vblank_sync_setting();
}

void host_frame_wait_vblank(video_output *canvas, float refresh, int frames)
{
    if (refresh <= 0.0f)
        return;
    uint32_t period = static_cast<uint32_t>(static_cast<double>(host_vblank->frequency()) * frames / refresh);
    // Seven eighths of a refresh: a frame later than that would catch the
    // blank after the next one, and wait almost a whole refresh for nothing.
    uint32_t limit = (period * 7) >> 3;
    uint32_t now = static_cast<uint32_t>(host_vblank->now());
    if (now - host_vblank_last + period * host_vblank_skipped <= limit) {
        do {
            if (host_vblank->wait(canvas) != 0) {
                now = static_cast<uint32_t>(host_vblank->now());
                break;
            }
            now = static_cast<uint32_t>(host_vblank->now());
        } while (now - host_vblank_last + period * host_vblank_skipped <= limit);
        host_vblank_last = now;
        host_vblank_skipped = 0;
    } else if (host_vblank_skipped < HOST_VBLANK_MAX_SKIPS) {
        host_vblank_skipped++;
    } else {
        host_vblank_last = now;
        host_vblank_skipped = 0;
    }
}

void host_frame_vblank_reset(void)
{
    host_vblank_last = static_cast<uint32_t>(host_vblank->now());
    host_vblank_skipped = 0;
}

float host_frame_display_refresh(const video_output *canvas)
{
    return canvas != nullptr ? canvas->refresh_rate : 0.0f;
}

void host_frame_show_speed(double speed_percent, double frame_rate, int warp)
{
    ui_show_speed(static_cast<float>(speed_percent), static_cast<float>(frame_rate), warp);
    snprintf(host_speed_text, sizeof host_speed_text, "%d%% speed, %d fps%s",
             static_cast<int>(speed_percent + 0.5), static_cast<int>(frame_rate + 0.5),
             warp ? " (warp)" : "");
}

const char *host_frame_speed_text(void)
{
    return host_speed_text;
}

void host_frame_done(void)
{
}

namespace {

const speed_host_hooks host_frame_hooks = {
    host_timer_init,
    host_timer_frequency,
    host_timer_now,
    host_timer_sleep,
    host_frame_vblank_sync_enabled,
    host_frame_wait_vblank,
    host_frame_vblank_reset,
    host_frame_display_refresh,
    host_frame_show_speed,
    host_frame_poll_events,
    host_frame_done,
};

} // namespace

void host_frame_install(void)
{
    speed_set_host_layer(&host_frame_hooks);
}
