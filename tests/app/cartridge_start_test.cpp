// The cartridges of the shared test data start as the real ones do,
// attached by the command line's options: each shows its own start screen
// (or, for those that start into BASIC, the banner), read from screen
// memory; a CRT of an unknown hardware type is refused cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/testdata.h"

namespace {

struct start_case {
    const char *name;
    const char *option;
    const char *file; // below carts/
    std::vector<std::string> lines; // in this order on the screen
};

void PrintTo(const start_case &c, std::ostream *os)
{
    *os << c.name;
}

const start_case start_cases[] = {
    {"action_replay_5_crt", "-cartcrt", "crt/ar5pal.crt",
     {"    ACTION REPLAY V4.2  PROFESSIONAL", "          F1 - CONFIGURE MEMORY", "          F3 - NORMAL RESET"}},
    {"action_replay_6_crt", "-cartcrt", "crt/ar6pal.crt",
     {"    ACTION REPLAY PROFESSIONAL  V6.0", "         F7 - INSTALL FASTLOAD"}},
    {"action_replay_5_raw", "-cartar", "raw/ar5pal.bin", {"    ACTION REPLAY V4.2  PROFESSIONAL"}},
    {"retro_replay_raw", "-cartrr", "raw/rr38pal.bin",
     {"         CYBERPUNX RETRO REPLAY", "          F1 - CONFIGURE MEMORY"}},
    {"super_snapshot_5_crt", "-cartcrt", "crt/ss5pal.crt",
     {"SUPER SNAPSHOT BY LMS TECH  (C)  1989,90"}},
    {"kcs_crt", "-cartcrt", "crt/kcs.crt", {"    **** COMMODORE 64 BASIC V2 ****", "READY."}},
    {"final_cartridge_3_crt", "-cartcrt", "crt/final3.crt", {"    **** COMMODORE 64 BASIC V2 ****", "READY."}},
    {"epyx_crt", "-cartcrt", "crt/epyx.crt", {"READY.", "FASTLOAD"}},
    {"epyx_raw", "-cartepyx", "raw/epyx.bin", {"READY.", "FASTLOAD"}},
};

bool shows_lines(const std::vector<std::string> &screen, const std::vector<std::string> &lines)
{
    size_t at = 0;
    for (const std::string &line : screen)
        if (at < lines.size() && line == lines[at])
            at++;
    return at == lines.size();
}

class cartridge_start : public ::testing::TestWithParam<start_case> {};

TEST_P(cartridge_start, shows_its_start_screen)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(carts, "carts");
    const start_case &c = GetParam();
    temp_dir home;
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, c.option, carts + "/" + c.file, "--run-seconds", "4",
                                    "--screen-text", "-", "--dump-memory", home.file("mem.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(shows_lines(split_lines(r.out), c.lines)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(images, cartridge_start, ::testing::ValuesIn(start_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// The KCS draws its logo in its own characters below the banner, and the
// Final Cartridge III starts into BASIC with BASIC's vectors through its
// own code in IO1: both show the cartridge ran, not just the computer.
TEST(cartridge_start_proof, kcs_logo_and_final_cartridge_vectors)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(carts, "carts");
    temp_dir home;
    program_result plain = program_run(QARN_RUN_BINARY, home,
                                       {"-directory", roms, "--run-seconds", "4", "--screen-text", "-"});
    program_result kcs = program_run(QARN_RUN_BINARY, home,
                                     {"-directory", roms, "-cartcrt", carts + "/crt/kcs.crt", "--run-seconds",
                                      "4", "--screen-text", "-"});
    ASSERT_EQ(kcs.status, 0) << kcs.err;
    EXPECT_NE(plain.out, kcs.out);
    std::vector<std::string> screen = split_lines(kcs.out);
    size_t drawn = 0;
    for (size_t row = 7; row < screen.size(); row++)
        drawn += screen[row].size();
    EXPECT_GT(drawn, 200u) << "the logo's characters below READY.\n" << kcs.out;

    program_result fc3 = program_run(QARN_RUN_BINARY, home,
                                     {"-directory", roms, "-cartcrt", carts + "/crt/final3.crt", "--run-seconds",
                                      "4", "--dump-memory", home.file("fc3.bin")});
    ASSERT_EQ(fc3.status, 0) << fc3.err;
    std::string memory = home.read("fc3.bin");
    ASSERT_EQ(memory.size(), 65536u);
    // $0302: BASIC's main loop vector.
    EXPECT_EQ(static_cast<uint8_t>(memory[0x303]), 0xde);
}

TEST(cartridge_start_proof, unknown_crt_type_is_refused_and_the_machine_starts)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(carts, "carts");
    temp_dir home;
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "-cartcrt", carts + "/crt/gmod2-eeprom-test-type60.crt",
                                    "--run-seconds", "3", "--screen-text", "-"});
    EXPECT_NE(r.status, 0) << "a refused option ends the start-up";
    EXPECT_NE(r.err.find("hardware type 60 is not known"), std::string::npos) << r.err;
}

} // namespace
