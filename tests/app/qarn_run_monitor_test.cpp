// The monitor in the headless runner: a command file played back at the
// monitor's first prompt assembles a routine, sets the program counter to
// it, saves memory to a host file and leaves; the routine then runs.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

std::string read_bytes(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool has_line(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

TEST(qarn_run_monitor, a_played_back_command_file_assembles_a_routine_that_then_runs)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string commands = home.file("session.mon");
    std::string saved = home.file("routine.prg");
    std::string memory = home.file("memory.bin");
    std::ofstream(commands) << "a c000 lda #$2a\n"
                               "sta $0400\n"
                               "inc $d020\n"
                               "jmp $c005\n"
                               "\n"
                               "d c000 c007\n"
                               "save \"" << saved << "\" 0 c000 c007\n"
                               "g c000\n"
                               "until c005\n"
                               "command 1 \"x\"\n";
    // The until point stops the running routine once; its command leaves
    // the monitor at once, so the console never waits for its input.
    program_result r = program_run_bounded(QARN_RUN_BINARY, home,
                                           {"-directory", roms, "--monitor-at-cycle", "100000",
                                            "--monitor-playback", commands, "--run-seconds", "2",
                                            "--dump-memory", memory},
                                           30);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = split_lines(r.out);
    EXPECT_TRUE(has_line(out, ".C:c000   A9 2A      LDA #$2A")) << r.out;
    EXPECT_TRUE(has_line(out, ".C:c002   8D 00 04   STA $0400")) << r.out;
    EXPECT_TRUE(has_line(out, ".C:c005   EE 20 D0   INC $D020")) << r.out;
    EXPECT_TRUE(has_line(out, "UNTIL: 1 A:$c005   enabled")) << r.out;
    EXPECT_TRUE(has_line(out, "#1 (Break) .C:c005   EE 20 D0   INC $D020")) << r.out;
    EXPECT_TRUE(has_line(out, "Executing: x")) << r.out;
    std::string prg = read_bytes(saved);
    ASSERT_EQ(prg.size(), 10u);
    EXPECT_EQ(prg.substr(0, 4), std::string("\x00\xc0\xa9\x2a", 4));
    std::string ram = read_bytes(memory);
    ASSERT_EQ(ram.size(), 65536u);
    EXPECT_EQ(static_cast<uint8_t>(ram[0x0400]), 0x2a) << "the routine ran";
}

} // namespace
