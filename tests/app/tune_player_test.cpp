// The tune player on the whole machine through qarn-run: every tune of the
// collection plays its own register writes (the dump trace) and sound that
// is not silence (the WAV recording); the tune number chooses the tune and
// a file that is no tune stops the start.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// Each test runs qarn-run with one tune and judges it by the two files it leaves in the temporary
// home: the log and the output of the sound device. play() builds the command line, runs the
// program to its end and only then loads both files through read_all(), so the tests search plain
// strings. With the dump device the output is text, read as three numbers a line; with the wav
// device it is a binary recording. A file that cannot be opened reads as an empty string, so a
// missing one shows up as a failed search or size check.
std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct tune_run {
    program_result result;
    std::string log;
    std::string output;
};

tune_run play(const temp_dir &home, const std::string &roms, const std::string &device,
              const std::string &tune, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"-tunebox", "-directory", roms, "-logfile", home.file("run.log"),
                                     "-sounddev", device, "-soundarg", home.file("out"),
                                     "--run-seconds", "2"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The tune goes last, after the extra options, as the one argument that belongs to no option.
    args.push_back(tune);
    tune_run r;
    r.result = program_run(QARN_RUN_BINARY, home, args);
    r.log = read_all(home.file("run.log"));
    r.output = read_all(home.file("out"));
    return r;
}

TEST(tune_player, every_tune_of_the_collection_writes_its_sid_registers_and_sounds)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(sids, "sid");
    // A null name means that the title is not checked; the interrupt source is checked for each
    // tune.
    const struct {
        const char *file, *name, *irq;
    } tunes[] = {
        {"abaddon-starfish.sid", "starfish (for cracktro compo)", "VICII"},
        {"abaddon-swingcat-e000.sid", nullptr, "CIA 1"},
        {"abaddon-swingcat.sid", nullptr, "CIA 1"},
        {"abaddon-trouble.sid", nullptr, "VICII"},
        {"drvector-ftrcrck.sid", nullptr, "VICII"},
        {"drvector-ftrcwby.sid", nullptr, "VICII"},
        {"guyshavitt-dustandrust.sid", nullptr, "VICII"},
        {"mch-cheesecatsgroove.sid", nullptr, "VICII"},
        {"scarzix-KnightsAndDames.sid", nullptr, "VICII"},
        {"scarzix-cheese-around-the-clock.sid", nullptr, "VICII"},
    };
    for (const auto &t : tunes) {
        temp_dir home;
        tune_run r = play(home, roms, "dump", sids + "/" + t.file);
        ASSERT_EQ(r.result.status, 0) << t.file << r.result.err;
        EXPECT_NE(r.log.find("Tunebox: Using " + std::string(t.irq) + " interrupt"), std::string::npos)
            << t.file << r.log;
        EXPECT_NE(r.log.find("Tunebox: Playing tune 1 out of 1 (default=1)"), std::string::npos) << t.file;
        if (t.name != nullptr) {
            EXPECT_NE(r.log.find(std::string("Tunebox: Name: ") + t.name), std::string::npos) << r.log;
        }
        // The tune's own writes: frequencies, gates and more than the
        // driver's one volume store, frame after frame.
        int stores = 0, frequency_stores = 0;
        for (const std::string &line : split_lines(r.output)) {
            int cycles, reg, value;
            // Comment lines and lines without three leading numbers are no stores. The cycle count
            // is parsed only to reach the register and the value behind it.
            if (line.empty() || line[0] == '#' || sscanf(line.c_str(), "%d %d %d", &cycles, &reg, &value) != 3)
                continue;
            stores++;
            // The SID's three voices lie seven registers apart, and each begins with the low and
            // high byte of its frequency: 0 and 1, 7 and 8, 14 and 15.
            if (reg == 0 || reg == 1 || reg == 7 || reg == 8 || reg == 14 || reg == 15)
                frequency_stores++;
        }
        // Two seconds hold some 100 to 120 frames, so a single store a frame would stay far below
        // this bound.
        EXPECT_GT(stores, 1000) << t.file;
        EXPECT_GT(frequency_stores, 50) << t.file;
    }
    // The tune under the Kernal and a raster tune make sound.
    for (const char *file : {"abaddon-swingcat-e000.sid", "abaddon-starfish.sid"}) {
        temp_dir home;
        tune_run r = play(home, roms, "wav", sids + "/" + file);
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        // 88200 bytes are 44100 samples of 16 bits, which must follow the 44-byte header.
        ASSERT_GT(r.output.size(), 44u + 88200u);
        long loud = 0;
        for (size_t i = 44; i + 1 < r.output.size(); i += 2) {
            // Samples are stored low byte first. The casts to uint8_t keep a byte above 0x7f from
            // being extended with its sign: 0x18, 0xfc gives 0xfc18, which is -1000 and just not
            // loud.
            int16_t s = static_cast<int16_t>(uint8_t(r.output[i]) | (uint8_t(r.output[i + 1]) << 8));
            if (s > 1000 || s < -1000)
                loud++;
        }
        EXPECT_GT(loud, 4410) << file << ": a tenth of a second above the noise";
    }
}

TEST(tune_player, the_tune_number_and_bad_files_at_start)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(tune, "sid/drvector-ftrcrck.sid");
    {
        temp_dir home;
        // A number beyond the file's single tune is no error: the run ends with status 0, warns
        // and plays tune 1.
        tune_run r = play(home, roms, "dump", tune, {"-tune", "99"});
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        EXPECT_NE(r.log.find("Tunebox: Warning - Tune out of range."), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("Tunebox: Playing tune 1 out of 1 (default=1)"), std::string::npos);
    }
    {
        temp_dir home;
        std::string bad = read_all(tune);
        // Byte 5 is the low byte of the header's big-endian version word. Nothing else changes, so
        // the refusal can only come from the version.
        bad[5] = 3;
        std::string path = home.write("v3.sid", bad);
        tune_run r = play(home, roms, "dump", path);
        EXPECT_NE(r.result.status, 0);
        // The log is read even though the start failed, so both messages must have reached the
        // file before the program ended.
        EXPECT_NE(r.log.find("Tunebox: Error - Unknown PSID version number: 3."), std::string::npos)
            << r.log;
        EXPECT_NE(r.log.find("`" + path + "' is not a valid PSID file."), std::string::npos) << r.log;
    }
}

} // namespace
