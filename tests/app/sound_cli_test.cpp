// Sound from the command line: "-sounddev wav -soundarg FILE" records the
// run into a WAV file whose header a reader accepts and whose sizes were
// written when the program ended; an unknown driver name switches sound off
// and the run goes on.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

uint32_t le(const std::string &b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; i--)
        v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return v;
}

TEST(sound_cli, a_recorded_run_leaves_a_complete_wav_file)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string path = home.file("out.wav");
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "-sounddev", "wav", "-soundarg", path,
                                    "-soundrate", "44100", "--run-seconds", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(b, 16, 4), 16u);
    EXPECT_EQ(le(b, 20, 2), 1u);     // PCM
    EXPECT_EQ(le(b, 22, 2), 1u);     // mono
    EXPECT_EQ(le(b, 24, 4), 44100u); // the rate asked for
    EXPECT_EQ(le(b, 28, 4), 88200u);
    EXPECT_EQ(le(b, 32, 2), 2u);
    EXPECT_EQ(le(b, 34, 2), 16u);
    EXPECT_EQ(b.substr(36, 4), "data");
    uint32_t data = le(b, 40, 4);
    EXPECT_EQ(data, b.size() - 44);
    EXPECT_EQ(le(b, 4, 4), data + 36);
    // Two emulated seconds, less what was still waiting for a whole fragment.
    EXPECT_GT(data, 2u * 88200 - 2 * 1024 * 2);
    EXPECT_LE(data, 2u * 88200 + 2 * 1024);
}

TEST(sound_cli, an_unknown_driver_switches_sound_off_and_the_run_goes_on)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "-sounddev", "nosuch", "--run-seconds", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // In console mode the failure is a line of the Sound log.
    std::ifstream in(home.file("state/qarn/qarn.log"), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Sound: device 'nosuch' not found or not supported."), std::string::npos)
        << log;
}

} // namespace
