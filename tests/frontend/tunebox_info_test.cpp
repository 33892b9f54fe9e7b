// The tune player's reports as the front end shows them: one line each,
// without a log name; the play time and interrupt source show nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/tunebox_info.h"
#include "support/log_capture.h"

namespace {

// Calls the hooks directly and compares the whole captured log in call order, so a missing, extra
// or misplaced line fails the test.
TEST(tunebox_info, each_report_is_one_line_and_only_pal_and_6581_have_their_names)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(tunebox_info_log_hooks.init(), 0);
    tunebox_info_log_hooks.name("Tune");
    tunebox_info_log_hooks.author("Someone");
    tunebox_info_log_hooks.copyright("2024");
    // Only -1 gives PAL; -2 and -3 both give the NTSC line.
    for (int standard : {-1, -2, -3})
        tunebox_info_log_hooks.video_standard(standard);
    // Model 0 is the 6581, while 1 and 2 both report the 8580.
    for (int model : {0, 1, 2})
        tunebox_info_log_hooks.sid_model(model);
    tunebox_info_log_hooks.irq_source("VICII");
    tunebox_info_log_hooks.current_tune(3);
    tunebox_info_log_hooks.default_tune(2);
    tunebox_info_log_hooks.tune_count(5);
    tunebox_info_log_hooks.play_time(7);
    std::vector<std::string> lines = default_log_lines(testing::internal::GetCapturedStderr());
    // Fourteen reports follow init() but twelve lines are expected: irq_source and play_time add
    // none, and neither does init().
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Name: Tune", "Author: Someone", "Copyright by: 2024", "Using PAL sync",
                         "Using NTSC sync", "Using NTSC sync", "Using MOS6581 emulation",
                         "Using MOS8580 emulation", "Using MOS8580 emulation", "Playing Tune: 3",
                         "Default Tune: 2", "Number of Tunes: 5"}));
}

} // namespace
