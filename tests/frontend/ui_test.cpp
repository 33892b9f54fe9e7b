// The front end's portable services: window titles, the pause, the close
// question with the settings write, message boxes with and without a
// window, and the front end's own settings and options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "core/resources.h"
#include "frontend/ui.h"
#include "machine/maincpu.h"
#include "support/temp_dir.h"
#include "support/saved_env.h"

namespace {

// A desktop front end whose user answers from a script.
struct script_state {
    // The number window_count reports. Tests set it to 0 to send message boxes to the terminal,
    // where neither boxes nor styles gains an entry.
    int windows = 1;
    int answer = UI_ANSWER_YES;
    std::vector<std::string> boxes;  // "title|text"
    std::vector<int> styles;
    std::vector<std::string> titles; // "window index:title"
    // Counts calls of wait_one_message. It goes up before on_wait runs, so the hook sees the
    // number of the wait it stands in: 1 on the first call.
    int waits = 0;
    // Total milliseconds asked of the pause's sleep, not the number of sleeps; SetUp installs the
    // function that adds them up.
    int sleeps = 0;
    // A plain function pointer, so a hook must be a lambda without captures and has to reach its
    // data through script.
    void (*on_wait)(void) = nullptr;
    int setup_result = 0;
    int shutdowns = 0;
};
// Shared by the fixture, the tests and the callbacks below. The callbacks are plain function
// pointers and cannot carry state of their own, so whatever they record or answer passes through
// this one object.
script_state script;

// The windows the script owns; only their addresses matter.
ui_window *const window_a = reinterpret_cast<ui_window *>(0x1000);
ui_window *const window_b = reinterpret_cast<ui_window *>(0x2000);

ui_backend scripted_front_end(void)
{
    // Value-initialised, so each callback not assigned below stays null, drain_messages among
    // them.
    ui_backend backend = {};
    backend.name = "scripted";
    // One call adds one entry to boxes and one to styles, so the same index in both describes the
    // same box. The answer is whatever the test last put in script.answer, whichever buttons the
    // style asks for.
    backend.show_message_box = [](const char *text, const char *title, int style) {
        script.boxes.push_back(std::string(title) + "|" + text);
        script.styles.push_back(style);
        return script.answer;
    };
    backend.setup = [](int *, char **) { return script.setup_result; };
    backend.wait_one_message = [](int) {
        script.waits++;
        if (script.on_wait != nullptr)
            script.on_wait();
    };
    // Every window other than window_a is recorded as "b:", which is enough for the two windows
    // the tests open.
    backend.set_window_title = [](ui_window *window, const char *title) {
        script.titles.push_back(std::string(window == window_a ? "a:" : "b:") + title);
    };
    backend.window_count = [] { return script.windows; };
    backend.shutdown = [] { script.shutdowns++; };
    return backend;
}
// Lives as long as the program, because the tests select it by address and later compare the
// active front end with that address.
const ui_backend scripted = scripted_front_end();


struct front_end_services : testing::Test {
    void SetUp() override
    {
        // Earlier tests leave counts, answers and hooks behind. A leftover on_wait would run
        // inside the next test's first wait.
        script = script_state{};
        // What reaches the terminal depends on the log's sink: none here,
        // whatever an earlier test left open.
        log_close_sink();
        // The order matters from here on: an old store goes first, the new one must exist before
        // settings are registered in it, and factory values can only be applied to registered
        // settings. The option table likewise comes before its options.
        resource_store_free();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(ui_register_settings(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(cmdline_table_create(), 0);
        ASSERT_EQ(ui_register_options(), 0);
        // Stands in for the real sleep, so a pause takes no time in the tests and its length can
        // be checked as a sum.
        ui_set_pause_sleep([](int ms) { script.sleeps += ms; });
        ui_select_backend(&scripted);
    }
    void TearDown() override
    {
        ui_exit_hook(); // the window table empties, the headless front end is back
        ui_set_pause_sleep(nullptr);
        ui_set_desktop_backend(nullptr);
        cmdline_table_free();
        resource_store_free();
        ui_release_settings();
    }
    void open_two_windows()
    {
        // Slots are handed out in order, so window_a is index 0 and window_b index 1 in every test
        // that calls this. The sizes differ only to keep the two apart.
        ASSERT_EQ(ui_window_slot_add(window_a, "QARN", 384, 272), 0);
        ASSERT_EQ(ui_window_slot_add(window_b, "QARN 2", 320, 200), 1);
    }
};

// Takes over a heap text from the front end: copies it, then releases it with heap_free. The text
// must not be null, and the caller's pointer is dead afterwards.
std::string take(char *text)
{
    std::string copy = text;
    heap_free(text);
    return copy;
}

// The formatters get all they need as arguments, so this test does without the fixture and its
// settings.
TEST(window_title, speed_and_frame_rate_round_to_the_nearest_whole_number)
{
    struct title_case {
        float speed, fps;
        int warp;
        const char *title;
    };
    // The rows sit on both sides of a half: 99.5 shows as 100 but 99.49 as 99, and 49.5 as 50 but
    // 49.49 as 49. Cutting the fraction off would turn 1234.6 into 1234 instead of the 1235
    // expected here.
    const title_case cases[] = {
        {100.0f, 50.0f, 0, "C64 at 100% speed, 50 fps"},
        {99.5f, 49.5f, 0, "C64 at 100% speed, 50 fps"},
        {99.49f, 49.49f, 0, "C64 at 99% speed, 49 fps"},
        {0.4f, 0.0f, 0, "C64 at 0% speed, 0 fps"},
        {1234.6f, 617.2f, 1, "C64 at 1235% speed, 617 fps (warp)"},
    };
    for (const title_case &c : cases)
        EXPECT_EQ(take(ui_format_speed_title("C64", c.speed, c.fps, c.warp)), c.title);
    EXPECT_EQ(take(ui_format_pause_title("C64", 1)), "C64 (paused)");
    EXPECT_EQ(take(ui_format_pause_title("C64", 0)), "C64 (resumed)");
}

TEST_F(front_end_services, speed_update_retitles_every_window_from_its_own_title)
{
    open_two_windows();
    ui_show_speed(98.7f, 50.1f, 0);
    EXPECT_EQ(script.titles, (std::vector<std::string>{"a:QARN at 99% speed, 50 fps",
                                                       "b:QARN 2 at 99% speed, 50 fps"}));
    // The slot remembers the title last shown apart from the window's own title, which stays "QARN
    // 2".
    EXPECT_STREQ(ui_window_current_title(1), "QARN 2 at 99% speed, 50 fps");
    // The next update starts again from the window's own title.
    ui_show_speed(100.0f, 50.0f, 1);
    // Had the update built on the title last shown, this would begin "QARN at 99% speed, 50 fps at
    // 100% speed".
    EXPECT_STREQ(ui_window_current_title(0), "QARN at 100% speed, 50 fps (warp)");
}

// The pause command only flips the paused state and sets a trap. The waiting and the title changes
// happen in ui_pause_loop, which runs when the processor takes that trap, and the loop leaves once
// a second command has flipped the state back.
TEST_F(front_end_services, second_pause_command_ends_the_pause_and_titles_say_resumed)
{
    // The pause command puts its trap on maincpu_interrupts, so that object has to be created and
    // initialised before the first toggle.
    maincpu_interrupts_create();
    maincpu_interrupts_init();
    open_two_windows();

    ui_toggle_pause();
    EXPECT_EQ(ui_is_paused(), 1);
    // The machine stops at the next instruction boundary, in the trap.
    ASSERT_EQ(maincpu_interrupts->trap_function, ui_pause_loop);
    // Nothing is retitled by the command itself; "(paused)" appears only once the loop runs.
    EXPECT_TRUE(script.titles.empty());

    // The user picks the pause command again while the third event waits.
    script.on_wait = [] {
        // The command arrives from inside the loop's own wait, as a menu choice would. Waits one
        // and two leave the pause alone, so the loop has to go round three times.
        if (script.waits == 3)
            ui_toggle_pause();
    };
    // Runs the loop and returns only when the pause is over. Without the hook above nothing would
    // end it.
    interrupt_take_trap(maincpu_interrupts, 0x0800);

    EXPECT_EQ(ui_is_paused(), 0);
    EXPECT_EQ(script.waits, 3);
    // Three rounds of 10 ms make 30, so the loop also sleeps before the wait in which the pause
    // ends.
    EXPECT_EQ(script.sleeps, 30); // 10 ms before each wait
    EXPECT_EQ(script.titles, (std::vector<std::string>{"a:QARN (paused)", "b:QARN 2 (paused)",
                                                       "a:QARN (resumed)", "b:QARN 2 (resumed)"}));

    // Paused and resumed before the processor reached the trap: it does
    // not hold the machine, and the titles stay "resumed".
    script.titles.clear();
    // The hook from the first half is still installed, so the count has to start from 0 for the
    // check below to show whether the loop waited at all.
    script.waits = 0;
    ui_toggle_pause();
    ui_toggle_pause();
    interrupt_take_trap(maincpu_interrupts, 0x0800);
    EXPECT_EQ(script.waits, 0);
    // The loop still sets the "(resumed)" titles, but no "(paused)" title comes before them.
    EXPECT_EQ(script.titles, (std::vector<std::string>{"a:QARN (resumed)", "b:QARN 2 (resumed)"}));
    maincpu_interrupts_free();
}

// ui_post_quit only leaves a request. The program ends when messages are next pumped, either by an
// explicit drain or by the wait inside the pause loop.
TEST_F(front_end_services, quit_request_ends_the_program_at_the_next_pump)
{
    // The block runs in a child process. Exit code 0 can only come from the drain, since a drain
    // that returned would reach exit(3) and fail the expectation.
    EXPECT_EXIT(
        {
            ui_post_quit();
            ui_drain_messages();
            exit(3); // not reached
        },
        testing::ExitedWithCode(0), "");
    // Quitting from inside the pause: the wait step ends the program.
    EXPECT_EXIT(
        {
            script.on_wait = [] { ui_post_quit(); };
            maincpu_interrupts_create();
            maincpu_interrupts_init();
            ui_toggle_pause();
            interrupt_take_trap(maincpu_interrupts, 0);
            exit(3);
        },
        testing::ExitedWithCode(0), "");
    // The requests were made in the child processes, so this process must still have none.
    EXPECT_EQ(ui_quit_requested(), 0);
}

// ui_confirm_close asks first if ConfirmOnExit is set, then writes the settings if
// SaveResourcesOnExit is set and the user did not decline. A failed write brings up an error box
// but does not change the result.
TEST_F(front_end_services, close_asks_when_wanted_and_saves_settings_when_wanted)
{
    saved_env config("XDG_CONFIG_HOME");
    struct close_case {
        // The first row of fields is what the case sets up. The second is what must follow: the
        // result of ui_confirm_close, whether a settings file was written, and whether the error
        // box appeared.
        int confirm, answer, save, write_fails;
        int closes, written, error_shown;
    };
    const close_case cases[] = {
        {0, UI_ANSWER_NO, 0, 0, 1, 0, 0},  // no question: closes at once
        {0, UI_ANSWER_NO, 1, 0, 1, 1, 0},  // and saves before it closes
        {1, UI_ANSWER_YES, 0, 0, 1, 0, 0},
        {1, UI_ANSWER_YES, 1, 0, 1, 1, 0},
        {1, UI_ANSWER_NO, 1, 0, 0, 0, 0},  // staying never saves
        {1, UI_ANSWER_NO, 0, 0, 0, 0, 0},
        {1, UI_ANSWER_YES, 1, 1, 1, 0, 1}, // the window closes all the same
        {0, UI_ANSWER_NO, 1, 1, 1, 0, 1},
    };
    for (const close_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "confirm " << c.confirm << " answer " << c.answer
                                        << " save " << c.save << " fails " << c.write_fails);
        // Each case gets its own directory, so a settings file written by one row cannot be
        // mistaken for the output of the next.
        temp_dir dir;
        // A file where the settings directory should be: nothing can be written.
        std::string home = c.write_fails ? dir.write("blocked", "") : dir.path;
        setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ASSERT_EQ(resource_set("ConfirmOnExit", c.confirm), 0);
        ASSERT_EQ(resource_set("SaveResourcesOnExit", c.save), 0);
        script.boxes.clear();
        script.styles.clear();
        script.answer = c.answer;

        // The captured text is thrown away. Only the boxes and the file are checked, and a failed
        // write may print as well.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ui_confirm_close(), c.closes);
        testing::internal::GetCapturedStderr();

        std::vector<std::string> boxes;
        // The expected boxes are built in the order the user meets them: the question, then the
        // error. With confirm, save and a failing write all set, both appear; with confirm and
        // save both 0 the list stays empty.
        if (c.confirm) {
            boxes.push_back("QARN|Do you really want to exit?\n\n"
                            "All the data present in the emulated RAM will be lost.");
            // The second button, No, is the default, so pressing Enter by reflex keeps the
            // emulator running. The question is the first box, hence index 0.
            EXPECT_EQ(script.styles[0],
                      UI_BOX_YES_NO | UI_BOX_ICON_QUESTION | UI_BOX_DEFAULT_SECOND);
        }
        if (c.error_shown)
            boxes.push_back("QARN Error!|Cannot save settings.");
        EXPECT_EQ(script.boxes, boxes);
        // With a failing write there is no file to read, and the empty text stands for "nothing
        // written".
        std::string saved = c.write_fails ? "" : dir.read("qarn/qarn.ini");
        // The key must be there exactly when the row expects a write, so a file that appears
        // without being asked for fails too.
        EXPECT_EQ(saved.find("ConfirmOnExit=") != std::string::npos, c.written != 0) << saved;
    }
}

TEST_F(front_end_services, boxes_without_a_window_go_to_stderr_and_answer_the_default_button)
{
    // With no window to own a box, the scripted show_message_box must not be called; the checks on
    // script.boxes below confirm it.
    script.windows = 0;
    struct default_case {
        int style, answer;
    };
    // Without UI_BOX_DEFAULT_SECOND the first button counts, so a yes/no box answers Yes; with the
    // flag it answers No.
    const default_case cases[] = {
        {UI_BOX_OK | UI_BOX_ICON_INFORMATION, UI_ANSWER_OK},
        {UI_BOX_YES_NO | UI_BOX_ICON_QUESTION, UI_ANSWER_YES},
        {UI_BOX_YES_NO | UI_BOX_ICON_QUESTION | UI_BOX_DEFAULT_SECOND, UI_ANSWER_NO},
    };
    for (const default_case &c : cases) {
        testing::internal::CaptureStderr();
        // Only the text and a line end go to stderr, without the title. script.answer is Yes here,
        // so the No in the last row must come from the style.
        EXPECT_EQ(ui_show_message_box("Question?", "QARN", c.style), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Question?\n");
    }

    // An error is logged; with no log file the log line is what the
    // terminal shows, once.
    testing::internal::CaptureStderr();
    // The "***  " in front shows that the line came from the log. If the box printed its text as
    // well, the message would appear twice.
    ui_error_box("Cannot load %s.", "kernal");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "***  Cannot load kernal.\n");
    // Information is not logged, but still reaches the terminal.
    testing::internal::CaptureStderr();
    ui_info_box("%d files", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "3 files\n");
    // The jam question is logged and answered "No": a hard reset.
    testing::internal::CaptureStderr();
    // The default button does not decide here. With a window this box has the style UI_BOX_YES_NO,
    // whose first button is Yes, yet without one the result is the reset and not the monitor. Each
    // of the three lines of the question gets its own log prefix.
    EXPECT_EQ(ui_cpu_jam_prompt("JAM"), UI_JAM_HARD_RESET);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "***  JAM\n***  \n***  Start monitor?\n");
    EXPECT_TRUE(script.boxes.empty());

    // A front end that cannot count its windows has none to own a box.
    ui_backend uncounted = scripted;
    uncounted.window_count = nullptr;
    ui_select_backend(&uncounted);
    testing::internal::CaptureStderr();
    // The question has no second-button flag, so its default is Yes and the result is 1.
    EXPECT_EQ(ui_ask_extend_image(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Extend image to 40-track format?\n");
    EXPECT_TRUE(script.boxes.empty());
}

// With the log going to a file, the terminal needs its own copy of the error, and the log must not
// print a second one.
TEST_F(front_end_services, error_box_text_reaches_stderr_once_when_the_log_is_a_file)
{
    temp_dir dir;
    script.windows = 0;
    log_release_all();
    log_set_file_name(dir.file("qarn.log").c_str(), 0);
    ASSERT_EQ(log_start(), 0);
    testing::internal::CaptureStderr();
    // Formatting turns "%%" into a single "%", which leaves "% s" in the finished text. Passed on
    // as a format, that would be taken for a conversion with a missing argument.
    ui_error_box("100%% sure: %s", "no ROM");
    std::string shown = testing::internal::GetCapturedStderr();
    // The log is closed before the test reads it, so the comparison sees the finished file.
    log_close_sink();
    log_release_file_name();
    EXPECT_EQ(shown, "100% sure: no ROM\n");
    // Logged as text: the '%' of the finished text is not read as a conversion.
    EXPECT_EQ(dir.read("qarn.log"), "100% sure: no ROM\n");
}

// The first argument is the detail, the second the text for the box. Both calls log the detail;
// the user sees the box text when there is a window and the detail on stderr when there is none.
TEST_F(front_end_services, failure_shows_the_box_text_in_a_window_and_the_detail_on_the_terminal)
{
    temp_dir dir;
    log_release_all();
    log_set_file_name(dir.file("qarn.log").c_str(), 0);
    ASSERT_EQ(log_start(), 0);
    testing::internal::CaptureStderr();
    // The file name contains "%s", so the detail must pass through as plain text all the way to
    // the log.
    ui_report_failure("Cannot attach disk image `a%s.d64' to unit 8.", "Cannot attach specified file");
    script.windows = 0;
    ui_report_failure("Cannot attach tape image `b.tap'.", "Cannot attach specified file");
    std::string shown = testing::internal::GetCapturedStderr();
    log_close_sink();
    log_release_file_name();

    // Only the first call had a window, so there is one box, and it holds the general text rather
    // than the file name.
    EXPECT_EQ(script.boxes, std::vector<std::string>{"QARN Error!|Cannot attach specified file"});
    EXPECT_EQ(script.styles, std::vector<int>{UI_BOX_OK | UI_BOX_ICON_ERROR});
    // The terminal shows the detail once; the log keeps both details.
    EXPECT_EQ(shown, "Cannot attach tape image `b.tap'.\n");
    EXPECT_EQ(dir.read("qarn.log"), "Cannot attach disk image `a%s.d64' to unit 8.\n"
                                    "Cannot attach tape image `b.tap'.\n");
}

TEST_F(front_end_services, boxes_with_a_window_carry_their_titles_icons_and_answers)
{
    ui_error_box("Cannot attach %s.", "a.d64");
    ui_info_box("Done");
    // Takes finished text, not a format: the lone "%" at the end has to reach the box unchanged.
    ui_log_error_box("Startup failed 100%");
    script.answer = UI_ANSWER_NO;
    EXPECT_EQ(ui_ask_extend_image(), 0);
    // No means a hard reset and Yes means the monitor; both answers are tried, here and after the
    // change of script.answer below.
    EXPECT_EQ(ui_cpu_jam_prompt("Main CPU: JAM at $0800"), UI_JAM_HARD_RESET);
    script.answer = UI_ANSWER_YES;
    EXPECT_EQ(ui_ask_extend_image(), 1);
    EXPECT_EQ(ui_cpu_jam_prompt("JAM"), UI_JAM_MONITOR);

    EXPECT_EQ(script.boxes, (std::vector<std::string>{
                                "QARN Error!|Cannot attach a.d64.",
                                "QARN Information|Done",
                                "QARN Error!|Startup failed 100%",
                                "QARN question|Extend image to 40-track format?",
                                "QARN CPU JAM|Main CPU: JAM at $0800\n\nStart monitor?",
                                "QARN question|Extend image to 40-track format?",
                                "QARN CPU JAM|JAM\n\nStart monitor?",
                            }));
    // In the same order as the boxes above. The jam question carries no icon flag, unlike the
    // question about the disk image.
    EXPECT_EQ(script.styles, (std::vector<int>{
                                 UI_BOX_OK | UI_BOX_ICON_ERROR,
                                 UI_BOX_OK | UI_BOX_ICON_INFORMATION,
                                 UI_BOX_OK | UI_BOX_ICON_ERROR,
                                 UI_BOX_YES_NO | UI_BOX_ICON_QUESTION,
                                 UI_BOX_YES_NO,
                                 UI_BOX_YES_NO | UI_BOX_ICON_QUESTION,
                                 UI_BOX_YES_NO,
                             }));
}

TEST_F(front_end_services, options_set_their_settings_as_their_help_texts_say)
{
    struct option_case {
        const char *option, *setting;
        int value;
        const char *help;
    };
    // The sign alone does not tell the value: "-saveres" stores 1, while "-singlecpu" stores 0 and
    // "+singlecpu" stores 1. The table therefore checks each option together with its help text.
    const option_case cases[] = {
        {"-saveres", "SaveResourcesOnExit", 1, "Save settings (resources) on exit"},
        {"+saveres", "SaveResourcesOnExit", 0, "Never save settings (resources) on exit"},
        {"-confirmexit", "ConfirmOnExit", 1, "Confirm quiting QARN"},
        {"+confirmexit", "ConfirmOnExit", 0, "Never confirm quiting QARN"},
        {"-singlecpu", "SingleCPU", 0, "Use all CPU on SMP systems"},
        {"+singlecpu", "SingleCPU", 1, "Use only first CPU on SMP systems"},
    };
    // Setting SingleCPU would otherwise move the test's own thread. A query that fails leaves the
    // thread where it is, so the second call is not reached and may be null.
    ui_affinity_calls no_affinity = {[](cpu_set_t *) { return -1; }, nullptr};
    ui_set_affinity_calls(&no_affinity);
    for (const option_case &c : cases) {
        int ambiguous = 0;
        const option_declaration *option = cmdline_find_option(c.option, &ambiguous);
        ASSERT_NE(option, nullptr) << c.option;
        EXPECT_STREQ(option->description, c.help);
        EXPECT_EQ(option->needs_argument, 0);
        // Start from the other value, so the option must change it.
        ASSERT_EQ(resource_set(c.setting, !c.value), 0);
        // Laid out like the arguments of main: writable strings and a null at the end that argc
        // does not count.
        char program[] = "qarn";
        char *argv[] = {program, const_cast<char *>(c.option), nullptr};
        int argc = 2;
        ASSERT_EQ(cmdline_apply(&argc, argv), 0) << c.option;
        // No row expects -1, so a value that was never fetched cannot pass.
        int value = -1;
        resource_get(c.setting, &value);
        EXPECT_EQ(value, c.value) << c.option;
    }
    ui_set_affinity_calls(nullptr);
}

TEST_F(front_end_services, settings_start_at_their_factory_values)
{
    struct factory_case {
        const char *name;
        int value;
    };
    // A window position starts at INT32_MIN, which the window table test below sees as
    // UI_DEFAULT_POSITION; no ordinary screen coordinate has that value.
    const factory_case cases[] = {
        {"FullscreenDevice", 0},     {"FullscreenBitdepth", 8},    {"FullscreenWidth", 640},
        {"FullscreenHeight", 480},   {"FullscreenRefreshRate", 0}, {"FullscreenEnabled", 0},
        {"SaveResourcesOnExit", 0},  {"ConfirmOnExit", 1},         {"SingleCPU", 0},
        {"Window0Xpos", INT32_MIN},  {"Window0Ypos", INT32_MIN},   {"Window1Xpos", INT32_MIN},
        {"Window1Ypos", INT32_MIN},  {"VBLANKSync", 1},
    };
    for (const factory_case &c : cases) {
        int value = -1;
        ASSERT_EQ(resource_get(c.name, &value), 0) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    EXPECT_EQ(ui_vblank_sync_setting(), 1);
    for (const char *name : {"MonitorDimensions", "InitialDefaultDir", "InitialTapeDir",
                             "InitialDiskDir", "InitialAutostartDir", "InitialCartDir",
                             "InitialSnapshotDir"}) {
        const char *text = nullptr;
        ASSERT_EQ(resource_get(name, &text), 0) << name;
        // A text setting nobody has set may read as null or as empty; both count as "no text"
        // here.
        EXPECT_STREQ(text != nullptr ? text : "", "") << name;
    }
}

TEST_F(front_end_services, directory_settings_keep_their_copy_when_set_to_the_same_text)
{
    ASSERT_EQ(resource_set("InitialDiskDir", "/home/c64/disks"), 0);
    // The pointer belongs to the settings. It stays good while the text is unchanged and must not
    // be used once another directory is set.
    const char *first = ui_initial_dir("Disk");
    EXPECT_STREQ(first, "/home/c64/disks");
    // A caller still holding the text is not left with a freed copy.
    ASSERT_EQ(resource_set("InitialDiskDir", "/home/c64/disks"), 0);
    // Compares addresses, not characters: setting the same text again has to keep the very same
    // copy.
    EXPECT_EQ(ui_initial_dir("Disk"), first);
    ASSERT_EQ(resource_set("InitialDiskDir", "/tmp"), 0);
    EXPECT_STREQ(ui_initial_dir("Disk"), "/tmp");
    // No text is the empty text.
    ASSERT_EQ(resource_set("InitialDiskDir", static_cast<const char *>(nullptr)), 0);
    EXPECT_STREQ(ui_initial_dir("Disk"), "");
    EXPECT_STREQ(ui_initial_dir("Tape"), "");
    // A known directory without text gives "", while a kind that does not exist gives null, so
    // callers can tell the two apart.
    EXPECT_EQ(ui_initial_dir("Printer"), nullptr);
}

// The processors the test pretends the process may use, and the last mask
// the thread was put on.
cpu_set_t fake_process_mask, fake_thread_mask;
// fake_get_result is what the mask query returns, -1 for failure. fake_sets counts how often the
// thread was moved.
int fake_get_result, fake_sets;

TEST_F(front_end_services, single_cpu_moves_the_thread_only_with_several_processors)
{
    ui_affinity_calls fake = {
        [](cpu_set_t *mask) {
            *mask = fake_process_mask;
            return fake_get_result;
        },
        [](const cpu_set_t *mask) {
            fake_thread_mask = *mask;
            fake_process_mask = *mask; // the only thread: the process follows it
            fake_sets++;
            return 0;
        },
    };
    struct affinity_case {
        const char *name;
        std::vector<int> processors;
        int query_fails;
        int value;
        std::vector<int> thread; // empty: the thread is left alone
    };
    // "First" means the lowest processor the process may use, not processor 0: from {2, 5, 7} the
    // thread goes to 2. With a single processor, or when the query fails, nothing is moved
    // whatever the setting says.
    const affinity_case cases[] = {
        {"one processor", {3}, 0, 1, {}},
        {"one processor, all wanted", {3}, 0, 0, {}},
        {"query fails", {0, 1}, 1, 1, {}},
        {"first of several", {2, 5, 7}, 0, 1, {2}},
        {"all of several", {2, 5, 7}, 0, 0, {2, 5, 7}},
    };
    for (const affinity_case &c : cases) {
        SCOPED_TRACE(c.name);
        CPU_ZERO(&fake_process_mask);
        for (int cpu : c.processors)
            CPU_SET(cpu, &fake_process_mask);
        fake_get_result = c.query_fails ? -1 : 0;
        fake_sets = 0;
        // Setting SingleCPU triggers the calls, so the masks and the result are filled in before
        // this point.
        ui_set_affinity_calls(&fake);
        ASSERT_EQ(resource_set("SingleCPU", c.value), 0);
        ASSERT_EQ(fake_sets, c.thread.empty() ? 0 : 1);
        if (c.thread.empty())
            continue;
        cpu_set_t expected;
        CPU_ZERO(&expected);
        for (int cpu : c.thread)
            CPU_SET(cpu, &expected);
        EXPECT_TRUE(CPU_EQUAL(&expected, &fake_thread_mask));
    }

    // Back to all processors after running on the first one alone.
    CPU_ZERO(&fake_process_mask);
    CPU_SET(0, &fake_process_mask);
    CPU_SET(1, &fake_process_mask);
    ui_set_affinity_calls(&fake);
    // After this the fake process mask holds processor 0 alone. The next line can only bring back
    // both if the full set was remembered from before the thread was narrowed.
    ASSERT_EQ(resource_set("SingleCPU", 1), 0);
    ASSERT_EQ(resource_set("SingleCPU", 0), 0);
    EXPECT_EQ(CPU_COUNT(&fake_thread_mask), 2);
    ui_set_affinity_calls(nullptr);
}

TEST_F(front_end_services, window_table_holds_two_windows_with_saved_positions)
{
    char title[] = "QARN";
    ASSERT_EQ(ui_window_slot_add(window_a, title, 384, 272), 0);
    title[0] = 'X'; // the slot has its own copy
    ASSERT_EQ(ui_window_slot_add(window_b, "Second", 320, 200), 1);
    // Both slots are taken, so a third window is refused with -1 and the first two stay as they
    // were.
    EXPECT_EQ(ui_window_slot_add(reinterpret_cast<ui_window *>(0x3000), "Third", 1, 1), -1);
    EXPECT_STREQ(ui_window_slot_get(0)->title, "QARN");
    ui_window_slot_set_size(1, 640, 400);
    EXPECT_EQ(ui_window_slot_get(1)->canvas_width, 640);

    // Positions are the Window<n> settings, so the settings file keeps them.
    int x = 0, y = 0;
    ui_window_slot_position(1, &x, &y);
    EXPECT_EQ(x, UI_DEFAULT_POSITION);
    ASSERT_EQ(resource_set("Window1Xpos", 40), 0);
    ASSERT_EQ(resource_set("Window1Ypos", 30), 0);
    ui_window_slot_position(1, &x, &y);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    // The opposite direction: storing a slot's position writes the Window0 settings, which the
    // lines below read back by name.
    ui_window_slot_store_position(0, 12, 34);
    int stored_x = 0, stored_y = 0;
    resource_get("Window0Xpos", &stored_x);
    resource_get("Window0Ypos", &stored_y);
    EXPECT_EQ(stored_x, 12);
    EXPECT_EQ(stored_y, 34);

    // Closing the first window leaves the second in first place.
    ui_window_slot_remove(window_a);
    EXPECT_EQ(ui_window_slot_count(), 1);
    // window_b moves from index 1 to 0, so an index kept from before a removal may mean another
    // window or none. Look the window up again.
    EXPECT_EQ(ui_window_slot_find(window_b), 0);
    EXPECT_EQ(ui_window_slot_find(window_a), -1);
}

TEST_F(front_end_services, desktop_front_end_starts_only_when_one_is_installed)
{
    // Drops the front end chosen in SetUp, so the headless one found after the failed setup is not
    // just left over from it.
    ui_select_backend(nullptr);
    int argc = 1;
    char program[] = "qarn";
    char *argv[] = {program, nullptr};
    EXPECT_EQ(ui_setup(&argc, argv), -1);
    EXPECT_EQ(ui_active_backend(), &ui_headless_backend);

    ui_set_desktop_backend(&scripted);
    // Now a front end is installed but its own setup fails. The result is the same -1, and the
    // headless one must be active again.
    script.setup_result = -1;
    EXPECT_EQ(ui_setup(&argc, argv), -1);
    // Later errors must still reach the user.
    EXPECT_EQ(ui_active_backend(), &ui_headless_backend);

    script.setup_result = 0;
    EXPECT_EQ(ui_setup(&argc, argv), 0);
    EXPECT_EQ(ui_active_backend(), &scripted);
    EXPECT_EQ(ui_late_init(), 0);
    // Shuts the front end down once and falls back to the headless one. TearDown calls this again,
    // so a second call must be harmless when nothing else is active.
    ui_exit_hook();
    EXPECT_EQ(script.shutdowns, 1);
    EXPECT_EQ(ui_active_backend(), &ui_headless_backend);
}

} // namespace
