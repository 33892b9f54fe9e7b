// Signals ending a console run of qarn: an interrupt or terminate request
// ends it at the next frame through the exit routine, into the log at its
// per-user place; a crash signal ends it at once, without the shut-down.
#include <gtest/gtest.h>

#include <signal.h>
#include <time.h>

#include <string>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

const char LOG_NAME[] = "state/qarn/qarn.log";

struct signal_case {
    int signum;
    const char *received;
    bool shuts_down; // the exit routine runs and logs
};

TEST(qarn_signal, a_signal_after_start_up_ends_the_run_with_status_255)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    const signal_case cases[] = {
        {SIGTERM, "Received signal 15.\n", true},
        {SIGINT, "Received signal 2.\n", true},
        {SIGSEGV, "Received signal 11.\n", false},
    };
    for (const signal_case &c : cases) {
        SCOPED_TRACE(c.received);
        temp_dir home;
        pid_t pid = program_start(QARN_BINARY, home, {"-console", "-directory", roms});
        if (!program_wait_for_text(home, LOG_NAME, "Main CPU: starting at ($FFFC).")) {
            kill(pid, SIGKILL);
            program_wait(pid, home);
            ADD_FAILURE() << "no start in the log:\n" << home.read(LOG_NAME) << home.read("stderr");
            continue;
        }
        kill(pid, c.signum);
        program_result r = program_wait(pid, home);
        EXPECT_EQ(r.status, 255);
        std::string log = home.read(LOG_NAME);
        size_t received = log.find(c.received);
        if (c.shuts_down) {
            ASSERT_NE(received, std::string::npos) << log;
            EXPECT_NE(log.find("\nExiting...\n", received), std::string::npos) << log;
        } else {
            // The state of a crashed process is not trusted: one line on the
            // terminal, no shut-down writing files.
            EXPECT_NE(r.err.find(c.received), std::string::npos) << r.err;
            EXPECT_EQ(log.find("Exiting..."), std::string::npos) << log;
        }
    }
}

// No frame ends while the processor jams and resets without end: the
// signal is still taken, where the processor meets the jam.
TEST(qarn_signal, sigterm_ends_a_run_caught_in_a_jam_and_reset_loop)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string rom(8192, '\x02');
    rom[0x1ffc] = '\x00';
    rom[0x1ffd] = '\xe0';
    std::string kernal = home.write("jam-kernal.bin", rom);
    pid_t pid = program_start(QARN_BINARY, home, {"-console", "-directory", roms, "-kernal", kernal});
    if (!program_wait_for_text(home, LOG_NAME, "Main CPU: JAM at $E000")) {
        kill(pid, SIGKILL);
        program_wait(pid, home);
        FAIL() << "no jam in the log:\n" << home.read(LOG_NAME) << home.read("stderr");
    }
    kill(pid, SIGTERM);
    program_result r = program_wait_bounded(pid, home, 60);
    EXPECT_EQ(r.status, 255);
    std::string log = home.read(LOG_NAME);
    size_t received = log.find("Received signal 15.\n");
    ASSERT_NE(received, std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("\nExiting...\n", received), std::string::npos);
}

} // namespace
