// The Linux host layer: per-user locations, names, the option help text,
// start-up errors and the vertical-blank wait.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "core/heap_string.h"
#include "core/log.h"
#include "frontend/host.h"
#include "frontend/ui.h"
#include "video/video_output.h"
#include "support/temp_dir.h"
#include "support/saved_env.h"

namespace {

std::string take(char *s)
{
    std::string copy = s ? s : "<none>";
    heap_free(s);
    return copy;
}


TEST(host_layer, settings_and_fliplist_live_in_the_xdg_config_directory)
{
    saved_env config("XDG_CONFIG_HOME"), home("HOME");
    temp_dir dir;
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    EXPECT_EQ(take(host_settings_path()), dir.path + "/qarn/qarn.ini");
    EXPECT_EQ(take(host_fliplist_path()), dir.path + "/qarn/fliplist-C64.qfl");
    // Saving creates the directory on the way.
    EXPECT_EQ(take(host_settings_path_for_save()), dir.path + "/qarn/qarn.ini");
    struct stat st;
    EXPECT_EQ(stat((dir.path + "/qarn").c_str(), &st), 0);

    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    setenv("HOME", dir.path.c_str(), 1);
    EXPECT_EQ(take(host_settings_path()), dir.path + "/.config/qarn/qarn.ini");
}

TEST(host_layer, log_file_is_in_the_xdg_state_directory_and_holds_each_line_at_once)
{
    saved_env state("XDG_STATE_HOME");
    temp_dir dir;
    setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    FILE *f = host_open_log_file();
    ASSERT_NE(f, nullptr);
    // A crash or a kill must not lose what is still in a buffer.
    fputs("Main CPU: starting\n", f);
    EXPECT_EQ(dir.read("qarn/qarn.log"), "Main CPU: starting\n");
    fclose(f);
}

TEST(host_layer, backup_name_replaces_the_last_character)
{
    EXPECT_EQ(take(host_backup_name("qarn.ini")), "qarn.in~");
    EXPECT_EQ(take(host_backup_name("")), "");
}

TEST(host_layer, only_a_leading_slash_makes_a_path_absolute)
{
    struct path_case { const char *path; int relative; };
    const path_case cases[] = {
        {nullptr, 0},
        {"/usr/share", 0},
        {"", 1},
        {"roms/kernal", 1},
        // Drive letters and backslashes are ordinary name characters here.
        {"C:rom", 1},
        {"1:rom", 1},
        {"\\rom", 1},
    };
    for (const path_case &c : cases)
        EXPECT_EQ(host_is_relative_path(c.path), c.relative) << (c.path ? c.path : "<none>");
}

TEST(host_layer, compressed_names_are_the_ones_gzip_writes)
{
    struct gzip_case { const char *name; int gzip; };
    const gzip_case cases[] = {
        {"game.gz", 1}, {"GAME.GZ", 1}, {"game.Gz", 1},
        {"game.z", 1}, {"game.Z", 1}, {"a.z", 1},
        {"disk.d6z", 1}, {"DISK.D6Z", 1}, {"tape.taz", 1}, {"x.tgz", 1},
        {".gz", 0},   // no name before the extension
        {".z", 0},
        {"z", 0}, {"", 0}, {nullptr, 0},
        {"game.gzip", 0},
        {"game.d64", 0},
        {"game.zz", 0}, // a two-character extension ending in z
        {"gamez", 0},
    };
    for (const gzip_case &c : cases)
        EXPECT_EQ(host_name_is_gzip(c.name), c.gzip) << (c.name ? c.name : "<none>");
}

TEST(host_layer, base_name_is_the_program_name_up_to_its_first_dot)
{
    struct base_case { const char *argv0, *base; };
    const base_case cases[] = {
        {"/usr/local/bin/qarn", "qarn"},
        {"qarn.debug.bin", "qarn"},
        {"./build/qarn-run", "qarn-run"},
    };
    for (const base_case &c : cases) {
        char *argv[] = {const_cast<char *>(c.argv0), nullptr};
        int argc = 1;
        host_layer_init(&argc, argv);
        EXPECT_EQ(take(host_program_base_name()), c.base) << c.argv0;
    }
}

TEST(host_layer, program_directory_is_the_executables_and_has_no_trailing_slash)
{
    std::string dir = host_boot_path();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir[0], '/');
    EXPECT_NE(dir.back(), '/');
    struct stat st;
    EXPECT_EQ(stat((dir + "/frontend_tests").c_str(), &st), 0) << dir;
    EXPECT_EQ(host_boot_path(), host_boot_path());
}

TEST(host_layer, quoting_puts_the_text_between_double_quotes_unchanged)
{
    EXPECT_EQ(take(host_quote_string("a b")), "\"a b\"");
    EXPECT_EQ(take(host_quote_name("say \"hi\".prg")), "\"say \"hi\".prg\"");
    EXPECT_EQ(take(host_quote_string("")), "\"\"");
}

TEST(host_layer, temporary_file_exists_when_named)
{
    temp_dir dir;
    std::string name;
    {
        saved_env tmpdir("TMPDIR");
        setenv("TMPDIR", dir.path.c_str(), 1);
        name = take(host_temp_file_name());
    }
    EXPECT_EQ(name.rfind(dir.path + "/qarn", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

TEST(host_layer, temporary_names_are_unique_while_their_files_exist)
{
    temp_dir dir;
    saved_env tmpdir("TMPDIR");
    setenv("TMPDIR", dir.path.c_str(), 1);
    std::set<std::string> names;
    for (int i = 0; i < 20; i++) {
        std::string name = take(host_temp_file_name());
        struct stat st;
        ASSERT_EQ(lstat(name.c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u);
}

TEST(host_layer, system_file_path_lists_each_kind_then_the_free_roms)
{
    std::string path = host_system_file_search_path("C64");
    EXPECT_NE(path.find("/qarn/C64:"), std::string::npos);
    EXPECT_NE(path.find("/qarn/DRIVES"), std::string::npos);
    EXPECT_NE(path.find("/qarn/PRINTER"), std::string::npos);
    EXPECT_EQ(path.substr(path.rfind(':') + 1), "/usr/share/open-roms/C64");
    EXPECT_EQ(path.find(';'), std::string::npos);
    // Built once: the same string every time.
    EXPECT_EQ(host_system_file_search_path("C64"), host_system_file_search_path("C64"));
}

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

} // namespace
