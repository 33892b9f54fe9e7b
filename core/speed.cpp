// speed.cpp - frame pacing and speed (see speed.h).

#include "core/speed.h"

#include <cstdlib>

#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/resources.h"
#include "host/host.h"
#include "core/maincpu_clock.h"

int speed_limit_percent = 100;
int speed_refresh_rate = 0;
int speed_warp_mode = 0;

namespace {

constexpr int32_t SPEED_NO_SLACK = 0x7fffffff;
// After this many skipped frames in a row one is drawn whatever the lag,
// so a slow host still shows a picture now and then.
constexpr int SPEED_MAX_SKIPS = 9;

int speed_no_vblank_sync(void) { return 0; }
void speed_no_vblank_wait(video_output *, float, int) {}
void speed_no_vblank_reset(void) {}
float speed_no_display_refresh(const video_output *) { return 0.0f; }
void speed_no_speed_display(double, double, int) {}

// Without a front end: the host timer, no display and no events.
const speed_host_hooks speed_host_timer_only = {
    host_timer_init,
    host_timer_frequency,
    host_timer_now,
    host_timer_sleep,
    speed_no_vblank_sync,
    speed_no_vblank_wait,
    speed_no_vblank_reset,
    speed_no_display_refresh,
    speed_no_speed_display,
    nullptr,
    nullptr,
};

const speed_host_hooks *speed_host_layer = &speed_host_timer_only;
const speed_host_hooks *speed_host = speed_host_layer;
const speed_sound_hooks *speed_sound = nullptr;

struct speed_pacer {
    speed_frame_hook frame_hook;
    int32_t frequency;           // host ticks per second
    double machine_refresh;      // frames per second of the video standard
    uint32_t machine_cycles;     // processor cycles per second
    int active_speed;            // percent, 0 = no limit
    int32_t nominal_period;      // ticks per frame at the active speed
    int32_t current_period;      // the period adapted to the sound device
    int32_t due;                 // host time at which the current frame is due
    int restart;
    int resync;
    int32_t now;                 // time taken in the latest call
    int32_t display_time;
    uint32_t clock_mark;
    int frames;
    int skipped_frames;
    int consecutive_skips;
    int32_t window_start;
    int32_t window_frames;
    int32_t min_slack;
    int32_t prev_min_slack;
};

speed_pacer pacer = {};

// Host times wrap; only their differences mean anything.
int32_t speed_ticks_since(int32_t later, int32_t earlier)
{
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

int32_t speed_ticks_add(int32_t time, int32_t ticks)
{
    return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(ticks));
}

void speed_sound_suspend(void)
{
    if (speed_sound != nullptr && speed_sound->output_suspend != nullptr)
        speed_sound->output_suspend();
}

void speed_recompute(void)
{
    pacer.restart = 1;
    pacer.resync = 1;
    if (speed_limit_percent > 0 && pacer.machine_refresh > 0) {
        pacer.active_speed = speed_limit_percent;
        double period = pacer.frequency / pacer.machine_refresh * 100 / speed_limit_percent;
        pacer.nominal_period = static_cast<int32_t>(period);
        pacer.current_period = pacer.nominal_period;
    } else {
        pacer.active_speed = 0;
        pacer.current_period = 0;
    }
}

// Every two seconds of host time: the emulated speed against the real
// machine's and the frames actually drawn per second. The time is scaled
// by how far the adaptation moved the period, so that a period stretched
// for the sound device does not read as lost speed.
void speed_show_if_due(void)
{
    int32_t elapsed = speed_ticks_since(pacer.now, pacer.display_time);
    if (pacer.restart || pacer.frequency <= 0 || elapsed < 2 * pacer.frequency)
        return;
    double r = 1.0;
    if (pacer.active_speed != 0 && pacer.nominal_period != 0)
        r = static_cast<double>(pacer.current_period) / pacer.nominal_period;
    double t = (static_cast<double>(elapsed) / pacer.frequency) / r;
    uint32_t cycles = maincpu_clock - pacer.clock_mark;
    double percent = cycles * 100.0 / (pacer.machine_cycles * t);
    double frame_rate = (pacer.frames - pacer.skipped_frames) / t;
    speed_host->show_speed(percent, frame_rate, speed_warp_mode);
    pacer.clock_mark = maincpu_clock;
    pacer.display_time = pacer.now;
    pacer.frames = 0;
    pacer.skipped_frames = 0;
}

void speed_take_flags(void)
{
    if (pacer.restart) {
        pacer.display_time = pacer.now;
        pacer.restart = 0;
        pacer.clock_mark = maincpu_clock;
        pacer.due = pacer.now;
        pacer.frames = pacer.skipped_frames = pacer.consecutive_skips = 0;
    }
    if (pacer.resync) {
        pacer.window_start = pacer.now;
        pacer.resync = 0;
        pacer.window_frames = 0;
        pacer.min_slack = SPEED_NO_SLACK;
        pacer.prev_min_slack = 0;
        pacer.current_period = pacer.nominal_period;
    }
}

// At exactly 100 % a display refreshing at the emulated rate (within 2 %)
// paces the emulation by its vertical blank: no tearing, no timer drift.
bool speed_use_vblank(float host_refresh)
{
    if (pacer.active_speed != 100 || speed_warp_mode != 0 || pacer.machine_refresh <= 0)
        return false;
    float q = static_cast<float>(host_refresh / pacer.machine_refresh);
    int n = static_cast<int>(q + 0.5f);
    if (n != 1)
        return false;
    float ratio = q / n;
    return speed_host->vblank_sync_enabled() != 0 && ratio <= 1.02f && ratio > 0.98f;
}

// 1: skip rendering the next frame.
int speed_decide_skip(int32_t lag)
{
    int32_t period = pacer.current_period;
    int speed = pacer.active_speed;
    // About three frame periods of the real machine, in host ticks.
    int64_t limit = static_cast<int64_t>(period / 100) * speed * 3
                    + (static_cast<int64_t>(period % 100) * speed * 3) / 100;
    if (pacer.consecutive_skips > SPEED_MAX_SKIPS)
        return 0;
    if (speed_warp_mode)
        return 1;
    if (pacer.consecutive_skips < speed_refresh_rate - 1)
        return 1;
    if (speed != 0 && lag <= limit)
        return 0;
    if (speed_refresh_rate != 0)
        return 0;
    return 1;
}

// Over windows of about a second, the lowest slack the sound device had
// (its free room against the frame's lateness) steers the period: room
// growing means the emulation produces too slowly, so frames come sooner.
// One window moves the period by at most 1 %.
void speed_adapt(double delay, int32_t lag)
{
    if (speed_ticks_since(pacer.now, pacer.window_start) < pacer.frequency) {
        if (delay != 0) {
            int32_t slack = static_cast<int32_t>(delay * pacer.frequency) - lag;
            if (slack < pacer.min_slack)
                pacer.min_slack = slack;
        }
    } else if (pacer.min_slack == SPEED_NO_SLACK) {
        pacer.window_start = pacer.now;
    } else {
        int64_t d = (static_cast<int64_t>(pacer.min_slack) - pacer.prev_min_slack)
                    + pacer.min_slack / 2;
        int64_t step = d / pacer.window_frames;
        int64_t bound = pacer.current_period / 100;
        if (std::llabs(step) > bound)
            step = (step < 0 ? -static_cast<int64_t>(pacer.current_period)
                             : pacer.current_period) / 100;
        pacer.current_period = static_cast<int32_t>(pacer.current_period - step);
        pacer.prev_min_slack = pacer.min_slack;
        pacer.window_frames = 0;
        pacer.min_slack = SPEED_NO_SLACK;
        pacer.window_start = pacer.now;
    }
    pacer.due = speed_ticks_add(pacer.due, pacer.current_period);
}

const resource_declaration speed_resources[] = {
    resource_int("Speed", 100, &speed_limit_percent, speed_set_speed),
    resource_int("RefreshRate", 0, &speed_refresh_rate, speed_set_refresh_rate),
    resource_int("WarpMode", 0, &speed_warp_mode, speed_set_warp),
    resource_end(),
};

const option_declaration speed_options[] = {
    option_set_arg("-speed", "Speed", "<percent>", "Limit emulation speed to specified value"),
    option_set_arg("-refresh", "RefreshRate", "<value>",
                   "Update every <value> frames (`0' for automatic)"),
    option_set("-warp", "WarpMode", 1, "Enable warp mode"),
    option_set("+warp", "WarpMode", 0, "Disable warp mode"),
    option_end(),
};

} // namespace

int speed_register_resources(void)
{
    return resource_add_table(speed_resources);
}

int speed_register_options(void)
{
    return cmdline_add_table(speed_options);
}

void speed_setup(speed_frame_hook hook)
{
    pacer.frame_hook = hook;
    speed_sound_suspend();
    pacer.restart = 1;
    pacer.resync = 1;
    if (maincpu_clk_guard != nullptr)
        clk_overflow_add_callback(maincpu_clk_guard, speed_rebase_clock, nullptr);
    speed_host->timer_init();
    pacer.frequency = speed_host->timer_frequency();
    // The settings and the first video standard were applied before the
    // timer was known: their periods are computed again against it.
    speed_recompute();
}

void speed_set_machine_timing(double refresh_rate, uint32_t cycles_per_second)
{
    pacer.machine_refresh = refresh_rate;
    pacer.machine_cycles = cycles_per_second;
    speed_recompute();
}

int speed_set_speed(int percent, int param)
{
    speed_limit_percent = percent;
    if (speed_sound != nullptr && speed_sound->set_speed_percent != nullptr)
        speed_sound->set_speed_percent(percent);
    speed_recompute();
    return 0;
}

int speed_set_refresh_rate(int value, int param)
{
    if (value < 0)
        return -1;
    speed_refresh_rate = value;
    return 0;
}

int speed_set_warp(int on, int param)
{
    speed_warp_mode = on;
    if (speed_sound != nullptr && speed_sound->apply_warp != nullptr)
        speed_sound->apply_warp(on);
    speed_recompute();
    return 0;
}

void speed_restart_measurement(void)
{
    speed_sound_suspend();
    pacer.restart = 1;
    pacer.resync = 1;
}

void speed_resync(void)
{
    pacer.resync = 1;
}

int speed_note_sound_enabled(void)
{
    return 0;
}

void speed_rebase_clock(uint32_t amount, void *data)
{
    pacer.clock_mark -= amount;
}

int speed_pace_frame(video_output *canvas, int frame_skipped)
{
    if (speed_host->poll_events != nullptr)
        speed_host->poll_events();
    if (pacer.frame_hook != nullptr)
        pacer.frame_hook();
    pacer.frames++;
    speed_show_if_due();
    if (frame_skipped)
        pacer.skipped_frames++;
    double delay = 0.0;
    if (speed_sound != nullptr && speed_sound->end_of_frame != nullptr)
        delay = speed_sound->end_of_frame(speed_warp_mode ? 0 : speed_limit_percent);
    pacer.now = speed_host->timer_now();
    speed_take_flags();
    int32_t lag = speed_ticks_since(pacer.now, pacer.due);

    int skip;
    float host_refresh = speed_host->display_refresh(canvas);
    if (speed_use_vblank(host_refresh)) {
        speed_host->wait_vblank(canvas, host_refresh, 1);
        skip = 0;
        pacer.consecutive_skips = 0;
    } else {
        if (speed_warp_mode == 0 && pacer.active_speed != 0 && lag < 0)
            speed_host->timer_sleep(-lag);
        speed_host->vblank_reset();
        skip = speed_decide_skip(lag);
        if (skip)
            pacer.consecutive_skips++;
        else
            pacer.consecutive_skips = 0;
    }

    if (speed_ticks_since(pacer.now, pacer.due) >= pacer.frequency) {
        if (speed_warp_mode == 0 && speed_limit_percent != 0)
            log_write_warning(LOG_DEFAULT, "Your machine is too slow for current settings!");
        pacer.resync = 1;
        pacer.due = pacer.now;
    }
    if (pacer.window_frames != 0x7fffffff)
        pacer.window_frames++;
    speed_adapt(delay, lag);
    if (speed_host->frame_done != nullptr)
        speed_host->frame_done();
    return skip;
}

void speed_set_sound_hooks(const speed_sound_hooks *hooks)
{
    speed_sound = hooks;
}

void speed_set_host_hooks(const speed_host_hooks *hooks)
{
    speed_host = hooks != nullptr ? hooks : speed_host_layer;
}

void speed_set_host_layer(const speed_host_hooks *hooks)
{
    bool following = speed_host == speed_host_layer;
    speed_host_layer = hooks != nullptr ? hooks : &speed_host_timer_only;
    if (following)
        speed_host = speed_host_layer;
}
