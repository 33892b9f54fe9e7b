// host_timer.cpp - the host timer, the vertical blank and the speed display
// (see host.h).

#include "frontend/host.h"

#include <time.h>

#include <cstdio>

#include "frontend/ui.h"
#include "video/video_output.h"

namespace {

// CLOCK_MONOTONIC in 100 ns ticks: fine enough for frame pacing, coarse
// enough that 32-bit differences span minutes.
constexpr int64_t HOST_COUNTER_FREQUENCY = 10000000;
constexpr int64_t HOST_NS_PER_COUNT = 1000000000 / HOST_COUNTER_FREQUENCY;
// Frequencies at or above 2^29 would let a few seconds overflow the signed
// 32-bit differences the pacer takes.
constexpr int64_t HOST_TIMER_MAX_FREQUENCY = int64_t{1} << 29;

int host_timer_shift = 0;
int32_t host_timer_cached_frequency = 0;
char host_speed_text[64] = "";

int host_read_counter(int64_t *count)
{
    timespec t;
    if (clock_gettime(CLOCK_MONOTONIC, &t) != 0)
        return -1;
    *count = (static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec) / HOST_NS_PER_COUNT;
    return 0;
}

} // namespace

void host_timer_init(void)
{
    host_timer_shift = 0;
    while ((HOST_COUNTER_FREQUENCY >> host_timer_shift) >= HOST_TIMER_MAX_FREQUENCY)
        host_timer_shift++;
    host_timer_cached_frequency = 0;
}

int32_t host_timer_frequency(void)
{
    if (host_timer_cached_frequency != 0)
        return host_timer_cached_frequency;
    timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0) {
        ui_error_box("Can't get frequency of performance counter");
        return -1;
    }
    host_timer_cached_frequency = static_cast<int32_t>(HOST_COUNTER_FREQUENCY >> host_timer_shift);
    return host_timer_cached_frequency;
}

int32_t host_timer_now(void)
{
    int64_t count;
    if (host_read_counter(&count) < 0) {
        ui_error_box("Can't get performance counter");
        return 0;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(count >> host_timer_shift));
}

void host_timer_sleep(int32_t ticks)
{
    int32_t frequency = host_timer_frequency();
    if (frequency <= 0 || ticks <= frequency / 1000)
        return;
    int32_t start = host_timer_now();
    for (;;) {
        int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(host_timer_now())
                                              - static_cast<uint32_t>(start));
        if (passed >= ticks)
            return;
        // One millisecond at a time, but never past the end: the frame is
        // due then, and an oversleep shows as a late frame.
        int64_t left_ns = static_cast<int64_t>(ticks - passed) * 1000000000 / frequency;
        timespec step = {0, static_cast<long>(left_ns < 1000000 ? left_ns : 1000000)};
        nanosleep(&step, nullptr);
    }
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
