// The whole machine from outside: qarn-run's power-on screen and typed
// input, the start-up sequence as the log shows it, and qarn ending on a
// signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/d64_image.h"
#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/saved_env.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

TEST(qarn_run, power_on_screen_shows_basic_ready)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "--run-seconds", "3", "--screen-text", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> screen = split_lines(r.out);
    ASSERT_EQ(screen.size(), 25u) << r.out;
    EXPECT_EQ(screen[0], "");
    EXPECT_EQ(screen[1], "    **** COMMODORE 64 BASIC V2 ****");
    EXPECT_EQ(screen[2], "");
    EXPECT_EQ(screen[3], " 64K RAM SYSTEM  38911 BASIC BYTES FREE");
    EXPECT_EQ(screen[4], "");
    EXPECT_EQ(screen[5], "READY.");
}

TEST(qarn_run, typed_print_shows_its_result_below)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "-keybuf", "PRINT 2+2\\0d", "--run-seconds", "3",
                                    "--screen-text", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> screen = split_lines(r.out);
    ASSERT_GE(screen.size(), 9u) << r.out;
    EXPECT_EQ(screen[6], "PRINT 2+2");
    EXPECT_EQ(screen[7], " 4");
    EXPECT_EQ(screen[9], "READY.");
}

TEST(qarn_run, until_screen_stops_early_or_reports_the_timeout)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    program_result found = program_run(QARN_RUN_BINARY, home,
                                       {"-directory", roms, "--run-seconds", "10", "--until-screen", "READY."});
    EXPECT_EQ(found.status, 0) << found.err;
    program_result missing = program_run(QARN_RUN_BINARY, home,
                                         {"-directory", roms, "--run-frames", "20", "--until-screen", "READY."});
    EXPECT_EQ(missing.status, 2) << missing.err;
    program_result bad = program_run(QARN_RUN_BINARY, home, {"--run-frames", "many"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("--run-frames needs a number"), std::string::npos) << bad.err;
}

// The log of a start-up, in the fixed order of its steps.
TEST(qarn_run, start_up_writes_its_steps_in_order)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "-logfile", "-", "--run-frames", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const char *expected[] = {
        "QARN version",
        "Welcome to qarn-run",
        "Loading system file `" ,
        "C64MEM: Kernal rev #3.",
        "Main CPU: starting at ($FFFC).",
        "Main CPU: RESET.",
        "Exiting...",
    };
    size_t at = 0;
    for (const char *line : expected) {
        size_t found = r.out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r.out;
        at = found;
    }
}

// A Kernal whose reset entry is a JAM: 8 KB of $02 with the reset vector at
// $E000.
std::string jam_kernal(const temp_dir &dir)
{
    std::string rom(8192, '\x02');
    rom[0x1ffc] = '\x00';
    rom[0x1ffd] = '\xe0';
    return dir.write("jam-kernal.bin", rom);
}

size_t count_text(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

// Jam, reset without a window to ask in, jam again at once: the clock goes
// back at every reset and no frame ends, yet the run's emulated time runs
// out, and the loop logs its jam once.
TEST(qarn_run, a_kernal_that_jams_at_its_reset_entry_still_ends_the_run)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    program_result r = program_run_bounded(
        QARN_RUN_BINARY, home,
        {"-directory", roms, "-kernal", jam_kernal(home), "-logfile", "-", "--run-seconds", "1"}, 240);
    ASSERT_EQ(r.status, 0) << r.err << r.out.substr(0, 4000);
    EXPECT_EQ(count_text(r.out, "   Main CPU: JAM at $E000   \n\nStart monitor?\n"), 1u) << r.out.substr(0, 4000);
    EXPECT_EQ(count_text(r.out, "JAM"), 1u);
    EXPECT_NE(r.out.find("\nExiting...\n"), std::string::npos);
}

TEST(qarn, sigterm_during_a_console_run_exits_through_the_exit_routine)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string log = home.file("run.log");
    pid_t pid = program_start(QARN_BINARY, home, {"-console", "-directory", roms, "-logfile", log});
    ASSERT_TRUE(program_wait_for_text(home, "run.log", "Main CPU: starting at ($FFFC).")) << home.read("run.log");
    kill(pid, SIGTERM);
    program_result r = program_wait(pid, home);
    EXPECT_EQ(r.status, 255);
    std::string text = home.read("run.log");
    size_t received = text.find("Received signal 15.\n");
    ASSERT_NE(received, std::string::npos) << text;
    EXPECT_NE(text.find("\nExiting...\n", received), std::string::npos) << text;
}

// A disk image on unit 8 from the command line, used from BASIC as typed:
// a program saved by one run is in the directory and loads and runs in the
// next ones.
TEST(qarn_run, typed_save_list_and_load_use_the_disk_on_unit_8)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string disk = home.file("work.d64");
    {
        d64_image d = d64_formatted("WORK DISK", "QA");
        std::ofstream out(disk, std::ios::binary);
        out.write(reinterpret_cast<const char *>(d.bytes.data()), static_cast<std::streamsize>(d.bytes.size()));
    }
    auto run = [&](const std::string &typed) {
        return program_run(QARN_RUN_BINARY, home,
                           {"-directory", roms, "-8", disk, "-keybuf", typed, "--run-seconds", "8",
                            "--screen-text", "-"});
    };
    program_result saved = run("10 PRINT \"HI\"\\0dSAVE\"PROG\",8\\0d");
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_NE(saved.out.find("SAVING PROG"), std::string::npos) << saved.out;

    program_result listed = run("LOAD\"$\",8\\0dLIST\\0d");
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> screen = split_lines(listed.out);
    auto shows = [&screen](const std::string &line) {
        return std::find(screen.begin(), screen.end(), line) != screen.end();
    };
    // The header line is in reverse on the screen; the text shows it plain.
    EXPECT_TRUE(shows("0 \"WORK DISK       \" QA 2A")) << listed.out;
    EXPECT_TRUE(shows("1    \"PROG\"             PRG")) << listed.out;
    EXPECT_TRUE(shows("663 BLOCKS FREE.")) << listed.out;

    program_result loaded = run("LOAD\"PROG\",8\\0dRUN\\0d");
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    std::vector<std::string> ran = split_lines(loaded.out);
    EXPECT_NE(std::find(ran.begin(), ran.end(), "HI"), ran.end()) << loaded.out;
}

// A compressed image is unpacked into a private folder of $TMPDIR and
// packed back when the run ends: a SAVE of the run is in the .gz, and the
// folder is gone.
TEST(qarn_run, a_save_to_a_compressed_disk_is_packed_back_at_the_end)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string tmp = home.file("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    saved_env tmpdir("TMPDIR");
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string disk = home.file("work.d64.gz");
    {
        d64_image d = d64_formatted("WORK DISK", "QA");
        gzFile out = gzopen(disk.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, d.bytes.data(), static_cast<unsigned>(d.bytes.size())),
                  static_cast<int>(d.bytes.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    program_result r = program_run(QARN_RUN_BINARY, home,
                                   {"-directory", roms, "-attach8rw", "-8", disk, "-keybuf",
                                    "10 PRINT \"HI\"\\0dSAVE\"PROG\",8\\0d", "--run-seconds",
                                    "8", "--screen-text", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find("SAVING PROG"), std::string::npos) << r.out;

    d64_image packed;
    gzFile in = gzopen(disk.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    int got = gzread(in, packed.bytes.data(), static_cast<unsigned>(packed.bytes.size()));
    gzclose(in);
    ASSERT_EQ(got, static_cast<int>(D64_SIZE));
    disk_entry prog = d64_find(packed, "PROG");
    EXPECT_EQ(prog.type, 0x82);
    disk_chain chain = d64_read_chain(packed, prog.track, prog.sector);
    EXPECT_TRUE(chain.valid);
    ASSERT_GE(chain.data.size(), 2u);
    EXPECT_EQ(chain.data[0], 0x01); // loads at $0801
    EXPECT_EQ(chain.data[1], 0x08);

    // Only qarn's own folders count: the sound system's client may leave
    // its own there.
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(tmp))
        if (entry.path().filename().string().rfind("qarn", 0) == 0)
            left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
}

} // namespace
