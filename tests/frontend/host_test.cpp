// The Linux host layer: per-user locations, names and the option help text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "core/heap_string.h"
#include "frontend/host.h"
#include "frontend/ui.h"
#include "support/temp_dir.h"

namespace {

std::string take(char *s)
{
    std::string copy = s ? s : "<none>";
    heap_free(s);
    return copy;
}

// Restores an environment variable when the test ends, so that one test's
// home or XDG directory (removed with its temp_dir) does not leak into the next.
struct saved_env {
    std::string name, value;
    bool had;
    explicit saved_env(const char *variable) : name(variable)
    {
        const char *v = getenv(variable);
        had = v != nullptr;
        value = had ? v : "";
    }
    ~saved_env()
    {
        if (had)
            setenv(name.c_str(), value.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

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

TEST(host_layer, log_file_is_created_in_the_xdg_state_directory)
{
    saved_env state("XDG_STATE_HOME");
    temp_dir dir;
    setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    FILE *f = host_open_log_file();
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct stat st;
    EXPECT_EQ(stat((dir.path + "/qarn/qarn.log").c_str(), &st), 0);
}

TEST(host_layer, backup_name_replaces_the_last_character)
{
    EXPECT_EQ(take(host_backup_name("qarn.ini")), "qarn.in~");
    EXPECT_EQ(take(host_backup_name("")), "");
}

TEST(host_layer, only_a_leading_slash_makes_a_path_absolute)
{
    EXPECT_EQ(host_is_relative_path(nullptr), 0);
    EXPECT_EQ(host_is_relative_path("/usr/share"), 0);
    EXPECT_EQ(host_is_relative_path(""), 1);
    EXPECT_EQ(host_is_relative_path("C:rom"), 1);
    EXPECT_EQ(host_is_relative_path("roms/kernal"), 1);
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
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

// A front end that records what the core asks of it.
std::vector<std::string> shown;
int jam_answer = 0;
void record_error(const char *title, const char *text) { shown.push_back(std::string(title) + "|" + text); }
int record_jam(const char *text)
{
    shown.push_back(text);
    return jam_answer;
}
const ui_backend recording_backend = {"recording", record_error, record_jam};

struct front_end : testing::Test {
    void SetUp() override
    {
        shown.clear();
        ui_select_backend(&recording_backend);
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
    jam_answer = 2;
    EXPECT_EQ(ui_cpu_jam_prompt("Main CPU: JAM at $0800"), 2);
    EXPECT_EQ(shown, std::vector<std::string>{"Main CPU: JAM at $0800\n\nStart monitor?"});

    // Nobody can answer a headless run: the question is logged, the answer
    // is the "No" button's.
    ui_select_backend(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ui_cpu_jam_prompt("JAM"), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "***  JAM\n***  \n***  Start monitor?\n");
}

} // namespace
