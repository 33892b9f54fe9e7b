// qarn on a machine without a display: the console mode runs and ends on a
// terminate request as always; the desktop mode cannot start and says so
// on the terminal; a start-up error before any window exists goes through
// the log to the terminal.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

const char LOG_NAME[] = "state/qarn/qarn.log";

// The children inherit this process's environment: while it lives, no
// display of any kind is named there (and QT_QPA_PLATFORM as given).
struct no_display {
    static constexpr const char *names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::optional<std::string> saved[3];
    explicit no_display(const char *platform = nullptr)
    {
        for (int i = 0; i < 3; i++) {
            if (const char *value = getenv(names[i]))
                saved[i] = value;
            unsetenv(names[i]);
        }
        if (platform != nullptr)
            setenv("QT_QPA_PLATFORM", platform, 1);
    }
    ~no_display()
    {
        for (int i = 0; i < 3; i++) {
            if (saved[i])
                setenv(names[i], saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
};

TEST(qarn_display, console_mode_runs_without_a_display)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    no_display none;
    temp_dir home;
    pid_t pid = program_start(QARN_BINARY, home, {"-console", "-directory", roms});
    ASSERT_TRUE(program_wait_for_text(home, LOG_NAME, "Main CPU: starting"))
        << home.read(LOG_NAME) << home.read("stderr");
    kill(pid, SIGTERM);
    program_result r = program_wait(pid, home);
    EXPECT_EQ(r.status, 255) << r.err;
    std::string log = home.read(LOG_NAME);
    size_t received = log.find("Received signal 15.\n");
    ASSERT_NE(received, std::string::npos) << log;
    EXPECT_NE(log.find("\nExiting...\n", received), std::string::npos) << log;
}

TEST(qarn_display, help_needs_no_window_in_any_spelling)
{
    for (const char *platform : {static_cast<const char *>(nullptr), "offscreen"}) {
        for (const char *help : {"-help", "-?", "-h"}) {
            SCOPED_TRACE(std::string(help) + (platform != nullptr ? " on " : " without ") +
                         (platform != nullptr ? platform : "a display"));
            no_display none(platform);
            temp_dir home;
            program_result r = program_run(QARN_BINARY, home, {"-8", "a.d64", help});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("\nAvailable command-line options:\n\n", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("\n-console\n\tConsole mode (for music playback)\n"),
                      std::string::npos) << r.out;
            EXPECT_EQ(r.err.find("Cannot initialize the UI."), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("No display"), std::string::npos) << r.err;
        }
    }
}

TEST(qarn_display, errors_before_the_window_reach_the_terminal_through_the_log)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    struct start_case {
        const char *name;
        const char *platform; // QT_QPA_PLATFORM for the child, none: unset
        std::vector<std::string> args;
        const char *message;
    };
    const start_case cases[] = {
        {"desktop mode without a display", nullptr, {"-directory", roms},
         "Cannot initialize the UI."},
        {"help as the argument of an option", nullptr, {"-directory", roms, "-autostart", "-h"},
         "Cannot initialize the UI."},
        {"an unknown option with a display", "offscreen", {"-directory", roms, "-nosuchoption"},
         "Error parsing command-line options, bailing out. For help use '-help'"},
    };
    for (const start_case &c : cases) {
        SCOPED_TRACE(c.name);
        no_display none(c.platform);
        temp_dir home;
        program_result r = program_run(QARN_BINARY, home, c.args);
        EXPECT_EQ(r.status, 255) << r.err;
        // The log file starts only after the options are read: until then
        // the log's lines go to the terminal, each once.
        std::vector<std::string> lines = default_log_lines(r.err);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.message), 1) << r.err;
        EXPECT_EQ(r.err.find(c.message), r.err.rfind(c.message)) << "shown once: " << r.err;
    }
}

} // namespace
