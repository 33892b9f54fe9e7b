// Frame pacing against a host clock the test drives: when frames are due,
// which frames are drawn for each RefreshRate, warp, the speed display, the
// warning a second behind, the vertical-blank path and the adaptation of
// the frame period to the sound device's room.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clkguard.h"
#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/speed.h"
#include "machine/maincpu.h"
#include "support/log_capture.h"

namespace {

// 1 MHz host timer and a 50 Hz machine: one frame at 100 % is 20000 ticks.
constexpr int32_t HOST_FREQUENCY = 1000000;
constexpr double MACHINE_REFRESH = 50.0;
constexpr uint32_t CYCLES_PER_FRAME = 19656;
constexpr uint32_t MACHINE_CYCLES = CYCLES_PER_FRAME * 50;
constexpr int32_t PERIOD = 20000;

struct shown_speed {
    double percent, frame_rate;
    int warp;
};

struct fake_host {
    int32_t now;
    std::vector<int32_t> sleeps;
    int vblank_sync;
    float display_refresh;
    int vblank_waits;
    std::vector<shown_speed> shown;
    // Sound core.
    double sound_room; // seconds the device reports
    std::vector<int> end_of_frame_speeds;
    std::vector<int> speed_percents;
    std::vector<int> warps;
    int suspends;
};

fake_host host;

const speed_host_hooks fake_host_hooks = {
    [] {},
    [] { return HOST_FREQUENCY; },
    [] { return host.now; },
    [](int32_t ticks) {
        host.sleeps.push_back(ticks);
        host.now += ticks;
    },
    [] { return host.vblank_sync; },
    [](video_output *, float, int) { host.vblank_waits++; },
    [] {},
    [](const video_output *) { return host.display_refresh; },
    [](double percent, double rate, int warp) { host.shown.push_back({percent, rate, warp}); },
    nullptr, // no host events
    nullptr,
};

const speed_sound_hooks fake_sound_hooks = {
    [](int percent) {
        host.end_of_frame_speeds.push_back(percent);
        return host.sound_room;
    },
    [] { host.suspends++; },
    [](int percent) { host.speed_percents.push_back(percent); },
    [](int on) { host.warps.push_back(on); },
};

int frame_hook_calls = 0;

class pacing : public testing::Test {
protected:
    int last_result = 0;

    void SetUp() override
    {
        host = fake_host{};
        frame_hook_calls = 0;
        maincpu_clock = 0;
        log_close_sink();
        speed_set_host_hooks(&fake_host_hooks);
        speed_set_sound_hooks(nullptr);
        speed_set_refresh_rate(0);
        speed_set_warp(0);
        speed_set_speed(100);
        speed_set_machine_timing(MACHINE_REFRESH, MACHINE_CYCLES);
        speed_setup([] { frame_hook_calls++; });
    }
    void TearDown() override
    {
        speed_set_sound_hooks(nullptr);
        speed_set_host_hooks(nullptr);
    }

    // One emulated frame that took the host work ticks, then the pacer; the
    // answer is the next frame's skip flag, as the video chip uses it.
    int frame(int32_t work)
    {
        host.now += work;
        maincpu_clock += CYCLES_PER_FRAME;
        last_result = speed_pace_frame(nullptr, last_result);
        return last_result;
    }
    std::string skip_pattern(int frames, int32_t work)
    {
        std::string pattern;
        for (int i = 0; i < frames; i++)
            pattern += frame(work) ? 's' : 'd';
        return pattern;
    }
};

TEST_F(pacing, frames_are_due_one_period_apart_at_the_speed_limit)
{
    struct due_case { int speed; int32_t period; };
    const due_case cases[] = {{100, PERIOD}, {200, PERIOD / 2}, {50, PERIOD * 2}, {25, PERIOD * 4}};
    for (const due_case &c : cases) {
        SCOPED_TRACE(c.speed);
        speed_set_speed(c.speed);
        host.sleeps.clear();
        for (int i = 0; i < 20; i++)
            frame(1000);
        // The first frame after the change starts the clock; every later
        // one waits out the rest of its period.
        ASSERT_EQ(host.sleeps.size(), 19u);
        for (int32_t s : host.sleeps)
            EXPECT_EQ(s, c.period - 1000);
    }
}

TEST_F(pacing, frames_drawn_follow_refresh_rate_warp_and_speed)
{
    struct skip_case { const char *name; int speed, refresh, warp; const char *pattern; bool sleeps; };
    const skip_case cases[] = {
        {"on time, automatic: all drawn", 100, 0, 0, "dddddddddddddddddddddd", true},
        {"RefreshRate 1: all drawn", 100, 1, 0, "dddddddddddddddddddddd", true},
        {"RefreshRate 3: two skipped, one drawn", 100, 3, 0, "ssdssdssdssdssdssdssds", true},
        {"no limit, automatic: ten skipped, one drawn", 0, 0, 0, "ssssssssssdssssssssssd", false},
        {"no limit, RefreshRate 1: all drawn, no wait", 0, 1, 0, "dddddddddddddddddddddd", false},
        {"warp: ten skipped, one drawn", 100, 0, 1, "ssssssssssdssssssssssd", false},
        {"warp beats RefreshRate 1", 100, 1, 1, "ssssssssssdssssssssssd", false},
    };
    for (const skip_case &c : cases) {
        SCOPED_TRACE(c.name);
        speed_set_speed(c.speed);
        speed_set_refresh_rate(c.refresh);
        speed_set_warp(c.warp);
        host.sleeps.clear();
        last_result = 0;
        EXPECT_EQ(skip_pattern(22, 1000), c.pattern);
        EXPECT_EQ(!host.sleeps.empty(), c.sleeps);
    }
}

TEST_F(pacing, late_frames_are_skipped_until_the_emulation_catches_up)
{
    EXPECT_EQ(skip_pattern(5, 5000), "ddddd");
    // A stall of five frame periods: more than three frames late, so the
    // pacer neither sleeps nor draws until the lag is back within three.
    host.now += 5 * PERIOD;
    host.sleeps.clear();
    EXPECT_EQ(skip_pattern(8, 5000), "ssdddddd");
    // Each frame wins 15000 ticks back; the first one early again sleeps
    // the rest of its period.
    ASSERT_EQ(host.sleeps.size(), 2u);
    EXPECT_EQ(host.sleeps[0], 5000);
    EXPECT_EQ(host.sleeps[1], 15000);
}

TEST_F(pacing, a_host_that_stays_behind_still_draws_every_eleventh_frame)
{
    // 25 % too slow: the lag grows by 5000 ticks a frame and passes three
    // periods at the 14th frame.
    std::string expected(13, 'd');
    for (int i = 0; i < 3; i++)
        expected += "ssssssssssd";
    EXPECT_EQ(skip_pattern(static_cast<int>(expected.size()), 25000), expected);
    EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(pacing, falling_a_second_behind_warns_unless_unlimited_or_warping)
{
    struct slow_case { const char *name; int speed, warp; size_t warnings; };
    const slow_case cases[] = {
        {"100 %", 100, 0, 1},
        {"warp", 100, 1, 0},
        {"no limit", 0, 0, 0},
    };
    for (const slow_case &c : cases) {
        SCOPED_TRACE(c.name);
        speed_set_speed(c.speed);
        speed_set_warp(c.warp);
        testing::internal::CaptureStderr();
        // 5000 ticks late a frame: a full second after 200 frames, once.
        for (int i = 0; i < 300; i++)
            frame(PERIOD + 5000);
        std::vector<std::string> lines = default_log_lines(testing::internal::GetCapturedStderr());
        size_t warnings = 0;
        for (const std::string &line : lines)
            warnings += line == "Your machine is too slow for current settings!";
        EXPECT_EQ(warnings, c.warnings);
    }
}

TEST_F(pacing, a_second_behind_the_frame_clock_starts_again_from_now)
{
    for (int i = 0; i < 5; i++)
        frame(1000);
    testing::internal::CaptureStderr();
    host.now += HOST_FREQUENCY + PERIOD; // a second and a frame: a dialog
    host.sleeps.clear();
    frame(1000);
    testing::internal::GetCapturedStderr();
    // Not a race to catch up: the next frame is due a period after now.
    frame(1000);
    ASSERT_EQ(host.sleeps.size(), 1u);
    EXPECT_EQ(host.sleeps[0], PERIOD - 1000);
}

TEST_F(pacing, speed_and_frame_rate_are_shown_every_two_seconds)
{
    struct show_case { const char *name; int speed, refresh, warp; double percent, frame_rate; };
    const show_case cases[] = {
        {"100 %", 100, 0, 0, 100, 50},
        {"200 %", 200, 0, 0, 200, 100},
        {"half the frames drawn", 100, 2, 0, 100, 25},
    };
    for (const show_case &c : cases) {
        SCOPED_TRACE(c.name);
        speed_set_speed(c.speed);
        speed_set_refresh_rate(c.refresh);
        host.shown.clear();
        last_result = 0;
        int frames = 0;
        while (host.shown.size() < 2 && frames < 1000) {
            frame(1000);
            frames++;
        }
        ASSERT_EQ(host.shown.size(), 2u);
        // Every two seconds of host time, whatever the frame rate.
        EXPECT_NEAR(frames * PERIOD * 100.0 / c.speed, 4.0 * HOST_FREQUENCY, 3.0 * PERIOD);
        EXPECT_NEAR(host.shown[1].percent, c.percent, c.percent * 0.01);
        EXPECT_NEAR(host.shown[1].frame_rate, c.frame_rate, 0.5);
        EXPECT_EQ(host.shown[1].warp, 0);
    }
}

TEST_F(pacing, a_clock_rebase_leaves_the_shown_speed_alone)
{
    clk_overflow_guard *saved = maincpu_clk_guard;
    clk_overflow_guard *guard = clk_overflow_guard_create(&maincpu_clock, 0x300000);
    clk_overflow_set_base(guard, CYCLES_PER_FRAME);
    maincpu_clk_guard = guard;
    speed_setup([] { clk_overflow_check(maincpu_clk_guard); });
    // The guard lowers the clock in the middle of the second display
    // period (the first one after a restart counts a frame more).
    maincpu_clock = 0x300000 - 150 * CYCLES_PER_FRAME;
    int rebases = 0;
    while (host.shown.size() < 2) {
        uint32_t before = maincpu_clock;
        frame(1000);
        rebases += maincpu_clock < before;
    }
    maincpu_clk_guard = saved;
    clk_overflow_guard_delete(guard);
    EXPECT_EQ(rebases, 1);
    EXPECT_NEAR(host.shown[1].percent, 100, 1);
}

TEST_F(pacing, vertical_blank_paces_only_a_matching_display_at_100_percent)
{
    struct vblank_case { const char *name; int speed, sync; float display; bool vblank; };
    const vblank_case cases[] = {
        {"50 Hz display, sync on", 100, 1, 50.0f, true},
        {"50.9 Hz display: within 2 %", 100, 1, 50.9f, true},
        {"51.1 Hz display: beyond 2 %", 100, 1, 51.1f, false},
        {"100 Hz display: two refreshes a frame", 100, 1, 100.0f, false},
        {"sync off", 100, 0, 50.0f, false},
        {"200 %", 200, 1, 50.0f, false},
        {"display rate unknown", 100, 1, 0.0f, false},
    };
    for (const vblank_case &c : cases) {
        SCOPED_TRACE(c.name);
        speed_set_speed(c.speed);
        host.vblank_sync = c.sync;
        host.display_refresh = c.display;
        host.vblank_waits = 0;
        host.sleeps.clear();
        EXPECT_EQ(skip_pattern(10, 1000), "dddddddddd");
        EXPECT_EQ(host.vblank_waits, c.vblank ? 10 : 0);
        EXPECT_EQ(host.sleeps.empty(), c.vblank);
    }
}

TEST_F(pacing, the_sound_core_hears_of_speed_warp_and_restarts)
{
    speed_set_sound_hooks(&fake_sound_hooks);
    speed_set_speed(150);
    speed_set_warp(1);
    frame(1000);
    speed_set_warp(0);
    frame(1000);
    speed_restart_measurement();
    EXPECT_EQ(host.speed_percents, std::vector<int>({150}));
    EXPECT_EQ(host.warps, std::vector<int>({1, 0}));
    // The frame's sound is flushed at the speed, with 0 in warp.
    EXPECT_EQ(host.end_of_frame_speeds, std::vector<int>({0, 150}));
    EXPECT_EQ(host.suspends, 1);
}

TEST_F(pacing, room_in_the_sound_device_shortens_the_period_a_percent_a_second)
{
    speed_set_sound_hooks(&fake_sound_hooks);
    host.sound_room = 0.05;
    std::vector<int32_t> periods;
    for (int window = 0; window < 3; window++) {
        for (int i = 0; i < 55; i++)
            frame(1000);
        periods.push_back(host.sleeps.back() + 1000);
    }
    // Each finished window moves the period by at most 1 % of itself.
    EXPECT_EQ(periods[0], PERIOD - PERIOD / 100);
    EXPECT_EQ(periods[1], periods[0] - periods[0] / 100);
    EXPECT_EQ(periods[2], periods[1] - periods[1] / 100);
    // A drained device starts over from the nominal period.
    speed_resync();
    frame(1000);
    frame(1000);
    EXPECT_EQ(host.sleeps.back() + 1000, PERIOD);
}

TEST_F(pacing, without_a_sound_figure_the_period_stays_nominal)
{
    speed_set_sound_hooks(&fake_sound_hooks); // the device cannot tell: 0.0
    for (int i = 0; i < 200; i++)
        frame(1000);
    EXPECT_EQ(host.sleeps.back(), PERIOD - 1000);
}

class pacing_settings : public testing::Test {
protected:
    void SetUp() override
    {
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(speed_register_resources(), 0);
        ASSERT_EQ(speed_register_options(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
    }
    void TearDown() override
    {
        cmdline_table_free();
        resource_store_free();
        speed_set_warp(0);
        speed_set_speed(100);
        speed_set_refresh_rate(0);
    }
};

TEST_F(pacing_settings, options_set_speed_refresh_and_warp)
{
    int value = -1;
    EXPECT_EQ(resource_get("Speed", &value), 0);
    EXPECT_EQ(value, 100);
    std::vector<std::string> words = {"qarn", "-speed", "200", "-refresh", "3", "-warp"};
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(words.size());
    ASSERT_EQ(cmdline_apply(&argc, argv.data()), 0);
    EXPECT_EQ(speed_limit_percent, 200);
    EXPECT_EQ(speed_refresh_rate, 3);
    EXPECT_EQ(speed_warp_mode, 1);
    // A negative RefreshRate is refused and the old value stays.
    EXPECT_EQ(resource_set("RefreshRate", -1), -1);
    EXPECT_EQ(speed_refresh_rate, 3);

    char *help = cmdline_help_text();
    std::string text = help;
    heap_free(help);
    for (const char *line : {"Limit emulation speed to specified value",
                             "Update every <value> frames (`0' for automatic)",
                             "Enable warp mode", "Disable warp mode"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

} // namespace
