// speed_standin.cpp - the per-frame calls and a plain real-time wait, until
// the frame pacing proper exists (see speed.h).

#include "core/speed.h"

#include <time.h>

#include "frontend/host.h"

namespace {

speed_frame_hook speed_hook = nullptr;
double speed_refresh_rate = 0;
int speed_warp = 0;
int speed_restart = 1;
timespec speed_due;

int64_t speed_ns(const timespec &t)
{
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

timespec speed_from_ns(int64_t ns)
{
    timespec t;
    t.tv_sec = static_cast<time_t>(ns / 1000000000);
    t.tv_nsec = static_cast<long>(ns % 1000000000);
    return t;
}

// Waits for the frame's due time; a host that fell more than a frame behind
// starts over from now instead of racing to catch up.
void speed_wait_frame(void)
{
    if (speed_warp || speed_refresh_rate <= 0)
        return;
    int64_t period = static_cast<int64_t>(1e9 / speed_refresh_rate);
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t due = speed_ns(speed_due) + period;
    if (speed_restart || due < speed_ns(now) - period) {
        speed_restart = 0;
        speed_due = now;
        return;
    }
    timespec wake = speed_from_ns(due);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
    }
    speed_due = wake;
}

} // namespace

void speed_setup(speed_frame_hook hook)
{
    speed_hook = hook;
    speed_restart = 1;
}

void speed_set_machine_timing(double refresh_rate, uint32_t cycles_per_second)
{
    speed_refresh_rate = refresh_rate;
    speed_restart = 1;
}

void speed_restart_measurement(void)
{
    speed_restart = 1;
}

void speed_set_warp(int on)
{
    speed_warp = on != 0;
    speed_restart = 1;
}

int speed_pace_frame(video_output *canvas, int frame_skipped)
{
    host_frame_poll_events();
    if (speed_hook != nullptr)
        speed_hook();
    speed_wait_frame();
    return 0;
}
