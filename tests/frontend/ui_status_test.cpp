// The status bar's shared state: which parts the bar has for the shown
// drives and the tape, their widths, the notices of attach, detach,
// recording and playback, the message limit, the track and counter texts,
// and which part each report repaints (none when nothing changed, none
// while no bar is open, where the values are only kept).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ui_status.h"

namespace {

// Part numbers in the order the repaints were asked for, so tests can check which parts, how often
// and in what order.
std::vector<int> repainted;
// Number of times the bar was told to lay out its parts again.
int relayouts = 0;
void record_repaint(int part)
{
    repainted.push_back(part);
}
void record_relayout(void)
{
    relayouts++;
}
// Setting these hooks stands for an open bar, and setting null stands for none.
const ui_status_hooks recording_bar = {record_repaint, record_relayout};

// The status state is shared by the whole program, so each test starts from a reset. The hooks are
// off during the reset, and the records are cleared once the recorder is in place, so each test
// counts from zero.
struct status_bar_state : ::testing::Test {
    void SetUp() override
    {
        ui_status_set_hooks(nullptr);
        ui_status_reset();
        ui_status_set_hooks(&recording_bar);
        repainted.clear();
        relayouts = 0;
    }
    void TearDown() override { ui_status_set_hooks(nullptr); }

    // Returns a copy, so a text fetched earlier does not change with the next message.
    static std::string text() { return ui_status_get()->text; }
    static std::string drive_text(int drive)
    {
        char buffer[64];
        ui_status_format_drive(drive, buffer, sizeof buffer);
        return buffer;
    }
    static std::string counter_text()
    {
        char buffer[16];
        ui_status_format_counter(buffer, sizeof buffer);
        return buffer;
    }
};

// The parts expected for one combination of tape and drives. Part 0 is the message, the tape comes
// next if present, and the shown drives follow in order.
struct layout_case {
    const char *name;
    int tape, mask;
    int parts;
    int drive8_part, drive9_part; // -1: not shown
    int first_drive_part_shows;   // drive index in the first drive part, -1: none
};
// Drive parts move up when something before them is missing: drive 9 is part 1 alone, part 2
// behind the tape and part 3 behind the tape and drive 8.
const layout_case layout_cases[] = {
    {"message only", 0, 0, 1, -1, -1, -1},
    {"drive 8 alone", 0, UI_STATUS_DRIVE8, 2, 1, -1, 0},
    {"drive 9 alone takes the first drive part", 0, UI_STATUS_DRIVE9, 2, -1, 1, 1},
    {"tape alone", 1, 0, 2, -1, -1, -1},
    {"tape then drive 9", 1, UI_STATUS_DRIVE9, 3, -1, 2, 1},
    {"tape and both drives", 1, UI_STATUS_DRIVE8 | UI_STATUS_DRIVE9, 4, 2, 3, 0},
};

TEST_F(status_bar_state, parts_follow_the_tape_and_the_drive_mask_in_order)
{
    for (const layout_case &c : layout_cases) {
        SCOPED_TRACE(c.name);
        // The state carries over from case to case, so both the tape and the mask are set each
        // time.
        ui_show_tape_present(c.tape);
        ui_set_drive_status_enabled(c.mask, nullptr);
        const ui_status_state *s = ui_status_get();
        EXPECT_EQ(s->part_count, c.parts);
        EXPECT_EQ(s->drive_part[0], c.drive8_part);
        EXPECT_EQ(s->drive_part[1], c.drive9_part);
        // The message takes part 0 and the tape, if present, part 1, so drives begin at 1 or 2.
        // When no drive is shown this number lies past the last part, and the lookup is expected
        // to give -1.
        int first_drive_part = 1 + c.tape;
        EXPECT_EQ(ui_status_drive_of_part(first_drive_part), c.first_drive_part_shows);
        EXPECT_EQ(ui_status_drive_of_part(0), -1) << "the message part is no drive's";
        if (c.tape) {
            EXPECT_EQ(ui_status_drive_of_part(1), -1) << "the tape part is no drive's";
        }
    }
    // Two reports in each of the 6 cases make 12 layouts. Some reports repeat the value already
    // set, as the tape does in the second case, and they count as well.
    EXPECT_EQ(relayouts, 2 * static_cast<int>(std::size(layout_cases)));
}

// An edge is the right end of a part, counted from the left of the bar. For width 500 and 4 parts
// the last edge is 500, and each one before it is 110 less: 390, 280, 170.
TEST_F(status_bar_state, parts_are_110_pixels_from_the_right_and_the_message_takes_the_rest)
{
    int edges[UI_STATUS_MAX_PARTS];
    ui_status_part_edges(500, 4, edges);
    EXPECT_EQ(std::vector<int>(edges, edges + 4), (std::vector<int>{170, 280, 390, 500}));
    ui_status_part_edges(384, 1, edges);
    EXPECT_EQ(edges[0], 384) << "alone, the message spans the bar";
    // Narrower than the parts: the leftmost edges stop at the bar's start.
    ui_status_part_edges(200, 4, edges);
    // 200 - 110 gives 90, the next would be -20 and is held at 0, and so is the one before it. The
    // message and the tape part are then left with no width.
    EXPECT_EQ(std::vector<int>(edges, edges + 4), (std::vector<int>{0, 0, 90, 200}));
}

// One report and the message it has to leave. The report is a plain function pointer, so the
// lambdas in the table capture nothing.
struct notice_case {
    const char *name;
    void (*report)(void);
    const char *text;
};
// Drives are counted from 0 and the message names the device, which is 8 more: index 3 is device
// 11. A null name and an empty one both mean detached.
const notice_case notice_cases[] = {
    {"disk attached: the file part after the last '/'",
     [] { ui_show_drive_image(0, "/home/user/games/Last Ninja.d64"); },
     "Attached Last Ninja.d64 to device 8"},
    {"a name with backslashes",
     [] { ui_show_drive_image(1, "C:\\games\\disk.d81"); }, "Attached disk.d81 to device 9"},
    {"unit 11 through the attach layer",
     [] { ui_show_drive_image(3, "plain.d64"); }, "Attached plain.d64 to device 11"},
    {"detached without a name", [] { ui_show_drive_image(0, nullptr); }, "Detached device 8"},
    {"detached with an empty name", [] { ui_show_drive_image(0, ""); }, "Detached device 8"},
    {"tape attached", [] { ui_show_tape_image("/tapes/game.tap"); }, "Attached tape game.tap"},
    {"tape detached", [] { ui_show_tape_image(nullptr); }, "Detached tape"},
    {"recording on", [] { ui_show_recording_state(1); }, "Recording started..."},
    {"recording off", [] { ui_show_recording_state(0); }, "Recording stopped!"},
    {"playback on", [] { ui_show_playback_state(1); }, "Playback started..."},
    {"playback off", [] { ui_show_playback_state(0); }, "Playback stopped!"},
    {"a dialog's message", [] { ui_show_status_text("Sound driver: SDL"); }, "Sound driver: SDL"},
    {"a dialog clears the message", [] { ui_show_status_text(""); }, ""},
};

TEST_F(status_bar_state, notices_replace_the_message_and_repaint_its_part)
{
    for (const notice_case &c : notice_cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a different message to replace, so a report that did nothing would be
        // caught, even in the case that expects an empty text. Its own repaint is cleared before
        // the report under test.
        ui_show_status_text("previous");
        repainted.clear();
        c.report();
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(repainted, std::vector<int>{UI_STATUS_TEXT_PART});
    }
}

// The limit counts bytes, not characters, so a cut could fall in the middle of a UTF-8 character
// and leave a broken text.
TEST_F(status_bar_state, a_long_message_is_cut_to_1023_bytes_and_never_inside_a_character)
{
    ui_show_status_text(std::string(2000, 'a').c_str());
    EXPECT_EQ(text(), std::string(1023, 'a'));
    ui_show_status_text(std::string(1023, 'b').c_str());
    EXPECT_EQ(text().size(), 1023u) << "exactly the limit is kept whole";
    // A two-byte character across the limit goes as a whole.
    ui_show_status_text((std::string(1022, 'c') + "\xc3\xa9" + "tail").c_str());
    // The two-byte character would take up bytes 1023 and 1024. The second does not fit, so both
    // go and 1022 bytes remain, and nothing of "tail" moves up into the free byte.
    EXPECT_EQ(text(), std::string(1022, 'c'));
    // The limit holds for composed notices too. The text still begins with "Attached ", so it is
    // the end that is lost, here including the device number.
    ui_show_drive_image(0, (std::string(1100, 'd') + ".d64").c_str());
    EXPECT_EQ(text().size(), 1023u);
    EXPECT_EQ(text().rfind("Attached ", 0), 0u);
}

// Tracks are shown with one decimal even when whole. The counter is filled with zeros to three
// digits, but a longer value is shown in full and not cut to its last three.
TEST_F(status_bar_state, tracks_and_counter_as_the_parts_show_them)
{
    ui_show_drive_track(0, 8, 18.0);
    ui_show_drive_track(1, 8, 35.5);
    EXPECT_EQ(drive_text(0), "8: Track: 18.0");
    EXPECT_EQ(drive_text(1), "9: Track: 35.5") << "a half track ends in .5";
    const std::pair<int, const char *> counters[] = {{0, "000"}, {7, "007"}, {999, "999"},
                                                    {1234, "1234"}};
    for (const auto &[value, shown] : counters) {
        ui_show_tape_counter(value);
        EXPECT_EQ(counter_text(), shown);
    }
}

TEST_F(status_bar_state, each_report_repaints_only_the_part_it_changed)
{
    // With the tape and both drives shown, the tape is part 1, drive 8 part 2 and drive 9 part 3.
    // The calls that set this up are cleared from the record afterwards.
    ui_show_tape_present(1);
    ui_set_drive_status_enabled(UI_STATUS_DRIVE8 | UI_STATUS_DRIVE9, nullptr);
    repainted.clear();
    // Five reports but three repaints: motor, control and the first counter value each repaint
    // part 1, and the two repeats of 5 change nothing.
    ui_show_tape_motor(1);
    ui_show_tape_control(UI_TAPE_PLAY);
    ui_show_tape_counter(5);
    ui_show_tape_counter(5);
    ui_show_tape_counter(5);
    EXPECT_EQ(repainted, (std::vector<int>{1, 1, 1})) << "a repeated counter repaints nothing";
    repainted.clear();
    ui_show_drive_led(0, 1);
    ui_show_drive_track(1, 8, 1.0);
    EXPECT_EQ(repainted, (std::vector<int>{2, 3}));

    // Out of sight: stored, not painted.
    ui_show_tape_present(0);
    ui_set_drive_status_enabled(UI_STATUS_DRIVE9, nullptr);
    repainted.clear();
    ui_show_drive_led(0, 0);
    ui_show_drive_track(0, 8, 20.5);
    ui_show_tape_counter(9);
    // Index 5 and index -1 match no drive of the bar, and such a report must not repaint anything.
    ui_show_drive_led(5, 1);
    ui_show_drive_track(-1, 8, 3.0);
    EXPECT_TRUE(repainted.empty());
    // The hidden drive and tape still took their new values, so they are right when their parts
    // are shown again.
    EXPECT_EQ(ui_status_get()->drive_track[0], 20.5);
    EXPECT_EQ(ui_status_get()->tape_counter, 9);
}

// Reports may arrive before a bar is open. They have to be stored without calling a hook, and the
// layout afterwards has to show them.
TEST_F(status_bar_state, without_a_bar_the_reports_are_kept_for_the_next_layout)
{
    ui_status_set_hooks(nullptr);
    // Static because the state is expected to hold this very array, as the pointer comparison
    // below shows. A local array would leave it pointing at dead memory after the test.
    static const int colors[UI_STATUS_DRIVES] = {1, 0};
    ui_set_drive_status_enabled(UI_STATUS_DRIVE8, colors);
    ui_show_tape_present(1);
    ui_show_drive_led(0, 1);
    ui_show_drive_track(0, 8, 17.5);
    ui_show_tape_counter(42);
    ui_show_tape_motor(1);
    ui_show_tape_control(UI_TAPE_RECORD);
    ui_show_recording_state(1);
    EXPECT_TRUE(repainted.empty());
    EXPECT_EQ(relayouts, 0);

    // The layout is asked for directly, as no hook is set. It gives 3 parts: the message, the tape
    // and drive 8, which puts drive 8 at part 2.
    EXPECT_EQ(status_bar_layout_parts(), 3);
    const ui_status_state *s = ui_status_get();
    EXPECT_EQ(s->drive_part[0], 2);
    EXPECT_EQ(s->led_colors, colors);
    EXPECT_EQ(s->drive_led[0], 1);
    EXPECT_EQ(s->tape_motor, 1);
    EXPECT_EQ(s->tape_control, UI_TAPE_RECORD);
    EXPECT_EQ(drive_text(0), "8: Track: 17.5");
    EXPECT_EQ(counter_text(), "042");
    EXPECT_EQ(text(), "Recording started...");
}

} // namespace
