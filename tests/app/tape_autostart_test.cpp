// Autostart of tape images from the command line, through the whole
// machine: a T64 named after the options loads its first program with LOAD
// through the Kernal's trapped tape routines and runs it; a name after the
// image and a colon loads that program; a TAP tape is attached and the
// Kernal asks for the play key, which autostart presses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/basic_program.h"
#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

int line_of(const std::vector<std::string> &screen, const std::string &text, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < screen.size(); i++)
        if (screen[i] == text)
            return static_cast<int>(i);
    return -1;
}

// The Kernal waits about 8.5 seconds after "FOUND" for the Commodore key
// before it loads: the run lasts long enough for the wait.
std::vector<std::string> run_screen(const temp_dir &home, const std::string &roms,
                                    const std::vector<std::string> &extra, program_result *result)
{
    std::vector<std::string> args = {"-directory", roms, "-logfile", home.file("run.log"),
                                     "--run-seconds", "30", "--screen-text", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    *result = program_run(QARN_RUN_BINARY, home, args);
    return split_lines(result->out);
}

TEST(tape_autostart, a_t64_loads_its_program_through_the_tape_traps_and_runs_it)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    t64_test_image image;
    image.files = {{"UNUSED", 0x0801, basic_print_line("NEVER"), 0},
                   {"GAME", 0x0801, basic_print_line("GAME STARTED")},
                   {"SECOND", 0x0801, basic_print_line("SECOND STARTED")}};
    std::string t64 = home.write("game.t64", tape_bytes_as_string(image.bytes()));
    struct tape_case {
        std::vector<std::string> args;
        const char *load_line;
        const char *output;
    };
    const tape_case cases[] = {
        {{t64}, "LOAD", "GAME STARTED"},
        {{"-autostart", t64 + ":second"}, "LOAD\"SECOND\"", "SECOND STARTED"},
    };
    for (const tape_case &c : cases) {
        SCOPED_TRACE(c.load_line);
        program_result r;
        std::vector<std::string> screen = run_screen(home, roms, c.args, &r);
        ASSERT_EQ(r.status, 0) << r.err;
        int load = line_of(screen, c.load_line);
        ASSERT_GE(load, 0) << r.out;
        int found = line_of(screen, "FOUND GAME", load);
        EXPECT_GT(found, load) << "the Kernal's search found the first program entry\n" << r.out;
        int run = line_of(screen, "RUN", load);
        ASSERT_GT(run, load) << r.out;
        EXPECT_EQ(line_of(screen, c.output, run), run + 1) << r.out;
        std::string log = home.read("run.log");
        EXPECT_NE(log.find("Tape: T64 image '" + t64 + "' attached."), std::string::npos) << log;
        EXPECT_NE(log.find("AUTOSTART: `" + t64 + "' recognized as tape image."), std::string::npos)
            << log;
    }
}

TEST(tape_autostart, a_tap_tape_waits_for_the_play_key)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    tap_test_image image;
    image.file("PULSES", 0x0801, 0x0900);
    std::string tap = home.write("game.tap", tape_bytes_as_string(image.bytes()));
    program_result r;
    std::vector<std::string> screen = run_screen(home, roms, {tap}, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    int load = line_of(screen, "LOAD");
    ASSERT_GE(load, 0) << r.out;
    EXPECT_GT(line_of(screen, "PRESS PLAY ON TAPE", load), load) << r.out;
    EXPECT_EQ(line_of(screen, "RUN"), -1) << r.out;
    std::string log = home.read("run.log");
    EXPECT_NE(log.find("Tape: TAP image version: 1, system: 0."), std::string::npos) << log;
}

} // namespace
