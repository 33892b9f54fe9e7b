// The headless host's timer and speed display: a frequency the pacer's
// 32-bit differences can hold, a clock that never runs backwards, and the
// speed text as the window title would carry it.
#include <gtest/gtest.h>

#include <string>

#include "frontend/host.h"

namespace {

TEST(host_timer, frequency_stays_below_two_to_the_29_and_time_advances)
{
    host_timer_init();
    int32_t frequency = host_timer_frequency();
    EXPECT_GT(frequency, 1000);
    EXPECT_LT(frequency, int32_t{1} << 29);
    int32_t first = host_timer_now();
    int32_t second = host_timer_now();
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(second) - static_cast<uint32_t>(first)), 0);
}

TEST(host_timer, without_a_window_there_is_no_vertical_blank)
{
    EXPECT_EQ(host_frame_vblank_sync_enabled(), 0);
    EXPECT_EQ(host_frame_display_refresh(nullptr), 0.0f);
}

TEST(host_timer, the_speed_text_rounds_to_whole_percent_and_frames)
{
    struct text_case { double percent, rate; int warp; const char *text; };
    const text_case cases[] = {
        {99.5, 49.4, 0, "100% speed, 49 fps"},
        {1234.4, 4.6, 1, "1234% speed, 5 fps (warp)"},
    };
    for (const text_case &c : cases) {
        host_frame_show_speed(c.percent, c.rate, c.warp);
        EXPECT_EQ(std::string(host_frame_speed_text()), c.text);
    }
}

} // namespace
