// The front end's services to the layers below: the option help text,
// start-up errors, the jam question, the vertical-blank wait and the speed
// display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log.h"
#include "frontend/host_frame.h"
#include "frontend/ui.h"
#include "video/video_output.h"

namespace {

TEST(option_help, lists_name_argument_and_description)
{
    static const option_declaration options[] = {
        option_set_arg("-logfile", "LogFileName", "<name>", "Specify log file name"),
        option_set("-warp", "WarpMode", 1, "Enable warp mode"),
        option_call("-x", nullptr, 0, 1, nullptr, "Argument without a name"),
    };
    testing::internal::CaptureStdout();
    ui_print_option_help(3, options);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nAvailable command-line options:\n\n"
              "-logfile <name>\n\tSpecify log file name\n"
              "-warp\n\tEnable warp mode\n"
              "-x\n\tArgument without a name\n"
              "\n");
}

// A front end that records the boxes it is asked to show.
std::vector<std::string> shown;
int box_answer = UI_ANSWER_OK;
int record_box(const char *text, const char *title, int style)
{
    shown.push_back(std::string(title) + "|" + text);
    return box_answer;
}
ui_backend recording_backend(void)
{
    ui_backend backend = {};
    backend.name = "recording";
    backend.show_message_box = record_box;
    // Boxes need an emulation window to own them.
    backend.window_count = [] { return 1; };
    return backend;
}
const ui_backend recording = recording_backend();

struct front_end : testing::Test {
    void SetUp() override
    {
        shown.clear();
        log_close_sink(); // the log lines below reach the terminal themselves
        ui_select_backend(&recording);
    }
    void TearDown() override { ui_select_backend(nullptr); }
};

TEST_F(front_end, start_error_is_logged_plain_and_shown_in_the_error_box)
{
    testing::internal::CaptureStderr();
    // The system's own formatter: an absent string is "<NULL>".
    const char *volatile absent = nullptr;
    host_report_start_error("Cannot attach %s to unit %d.\n", absent, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "***  Cannot attach <NULL> to unit 8.\n***  \n");
    EXPECT_EQ(shown, std::vector<std::string>{"QARN Error!|Cannot attach <NULL> to unit 8.\n"});

    shown.clear();
    testing::internal::CaptureStderr();
    ui_error_box("ROM %s missing", "kernal");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "***  ROM kernal missing\n");
    EXPECT_EQ(shown, std::vector<std::string>{"QARN Error!|ROM kernal missing"});
}

TEST_F(front_end, jam_prompt_asks_whether_to_start_the_monitor)
{
    struct jam_case { int button; int answer; };
    const jam_case cases[] = {{UI_ANSWER_YES, UI_JAM_MONITOR}, {UI_ANSWER_NO, UI_JAM_HARD_RESET}};
    for (const jam_case &c : cases) {
        shown.clear();
        box_answer = c.button;
        EXPECT_EQ(ui_cpu_jam_prompt("Main CPU: JAM at $0800"), c.answer);
        EXPECT_EQ(shown, std::vector<std::string>{"QARN CPU JAM|Main CPU: JAM at $0800\n\nStart monitor?"});
    }
    box_answer = UI_ANSWER_OK;
}

// A host clock at 1000 ticks a second: at 50 Hz a refresh is 20 ticks and
// seven eighths of it 17. Each wait for the vertical blank moves the clock
// on by wait_step, or fails at once when the host cannot wait.
struct vblank_clock : testing::Test {
    static inline int32_t now = 0;
    static inline int32_t wait_step = 5;
    static inline int waits = 0;
    static inline bool can_wait = true;
    static int32_t clock_now(void) { return now; }
    static int32_t clock_frequency(void) { return 1000; }
    static int clock_wait(video_output *) {
        waits++;
        if (!can_wait)
            return -1;
        now += wait_step;
        return 0;
    }
    const host_vblank_hooks hooks = {clock_now, clock_frequency, clock_wait};
    void SetUp() override
    {
        now = 0;
        waits = 0;
        can_wait = true;
        host_frame_set_vblank_hooks(&hooks);
        host_frame_vblank_reset();
    }
    void TearDown() override { host_frame_set_vblank_hooks(nullptr); }
    // The waits one frame arriving at the given time makes.
    int frame_at(int32_t time, float refresh = 50.0f)
    {
        now = time;
        waits = 0;
        host_frame_wait_vblank(nullptr, refresh, 1);
        return waits;
    }
};

TEST_F(vblank_clock, an_early_frame_waits_until_seven_eighths_of_a_refresh_have_passed)
{
    EXPECT_EQ(frame_at(10), 2); // 15, 20: past 17
    EXPECT_EQ(now, 20);
    // The blank just waited for is the new reference, not the frame's time.
    EXPECT_EQ(frame_at(25), 3); // 30, 35, 40
    EXPECT_EQ(frame_at(57), 1); // 17 after 40: still in time
    // An unknown display rate never waits.
    EXPECT_EQ(frame_at(62, 0.0f), 0);
}

TEST_F(vblank_clock, a_late_frame_stops_waiting_for_sixteen_frames_then_starts_afresh)
{
    EXPECT_EQ(frame_at(18), 0); // 18 > 17: this refresh is missed
    // Frames on time still do not wait: each skipped one counts a refresh.
    for (int frame = 1; frame <= 15; frame++)
        EXPECT_EQ(frame_at(18 + 20 * frame), 0) << frame;
    EXPECT_EQ(frame_at(18 + 20 * 16), 0); // the seventeenth takes the reference
    EXPECT_EQ(frame_at(18 + 20 * 16 + 5), 3);
}

TEST_F(vblank_clock, a_host_that_cannot_wait_returns_at_once_instead_of_spinning)
{
    can_wait = false;
    EXPECT_EQ(frame_at(10), 1);
    // The attempt still counts as the blank: the next frame is measured from it.
    EXPECT_EQ(frame_at(28), 0);
}

TEST(host_frame, the_display_rate_is_the_canvas_s_and_unknown_without_one)
{
    EXPECT_EQ(host_frame_display_refresh(nullptr), 0.0f);
    video_output canvas = {};
    EXPECT_EQ(host_frame_display_refresh(&canvas), 0.0f);
    canvas.refresh_rate = 59.94f;
    EXPECT_EQ(host_frame_display_refresh(&canvas), 59.94f);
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
