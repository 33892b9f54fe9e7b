// The free ROM set (open-roms) as a new user meets it: no -directory, a
// clean home, so the default system-file path ends at the package's folder.
// Disks, program files, the host-directory drive and T64 tapes all reach
// the machine through that Kernal's own trapped routines. Without the
// package the tests skip (and fail under CI=true, as for the test data).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/basic_program.h"
#include "support/d64_image.h"
#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

constexpr const char *FREE_ROMS = "/usr/share/open-roms/C64";

#define REQUIRE_FREE_ROMS()                                                                 \
    if (!qarn_testdata_present(std::string(FREE_ROMS) + "/kernal")) {                       \
        if (qarn_testdata_required())                                                       \
            FAIL() << "the open-roms package is missing: " << FREE_ROMS;                    \
        GTEST_SKIP() << "the open-roms package is missing (apt-get install open-roms)";     \
    }

int line_of(const std::vector<std::string> &screen, const std::string &text, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < screen.size(); i++)
        if (screen[i] == text)
            return static_cast<int>(i);
    return -1;
}

struct free_run {
    program_result result;
    std::vector<std::string> screen;
    std::string log;
    std::string screen_dump() const { return result.out; }
};

// The free Kernal waits a few seconds after "FOUND" on a tape; 30 seconds
// of emulated time cover it.
free_run run_free(const temp_dir &home, const std::vector<std::string> &extra)
{
    std::vector<std::string> args = {"-logfile", home.file("run.log"), "--run-seconds", "30",
                                     "--screen-text", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    free_run run;
    run.result = program_run(QARN_RUN_BINARY, home, args);
    run.screen = split_lines(run.result.out);
    run.log = home.read("run.log");
    return run;
}

std::vector<uint8_t> bytes_of(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The run used the free set and no trap was refused.
void expect_free_kernal_traps(const free_run &run)
{
    EXPECT_NE(run.log.find(std::string("Loading system file `") + FREE_ROMS + "/kernal'."),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("Incorrect checkbyte"), std::string::npos) << run.log;
}

// A disk image or a program file named after the options loads and runs.
TEST(free_roms, a_disk_image_and_a_program_file_autostart)
{
    REQUIRE_FREE_ROMS();
    temp_dir home;
    d64_image d = d64_formatted("FREE DISK", "FR");
    d64_add_file(d, "HELLO", 0x82, bytes_of(basic_print_program_file("DISK STARTED")));
    std::string disk = home.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
    std::string prg = home.write("prog.prg", basic_print_program_file("PROGRAM STARTED"));
    struct start_case {
        std::string file;
        const char *output;
    };
    const start_case cases[] = {{disk, "DISK STARTED"}, {prg, "PROGRAM STARTED"}};
    for (const start_case &c : cases) {
        SCOPED_TRACE(c.file);
        free_run run = run_free(home, {c.file});
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        expect_free_kernal_traps(run);
        int ran = line_of(run.screen, "RUN");
        ASSERT_GE(ran, 0) << run.screen_dump();
        EXPECT_EQ(line_of(run.screen, c.output, ran), ran + 1) << run.screen_dump();
        EXPECT_NE(run.log.find("AUTOSTART: Starting program."), std::string::npos) << run.log;
    }
}

// LOAD"$",8 and LIST show the directory of a disk the test built, and of a
// folder served by the host-directory drive.
TEST(free_roms, the_directory_of_a_disk_and_of_a_host_folder_lists)
{
    REQUIRE_FREE_ROMS();
    temp_dir home;
    d64_image d = d64_formatted("FREE DISK", "FR");
    d64_add_file(d, "HELLO", 0x82, bytes_of(basic_print_program_file("HI")));
    std::string disk = home.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
    std::string folder = home.file("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    home.write("folder/hostfile.prg", basic_print_program_file("HI"));
    struct listing_case {
        std::vector<std::string> args;
        const char *entry; // the start of the file's line
    };
    const listing_case cases[] = {
        {{"-8", disk}, "1    \"HELLO\""},
        {{"-fs8", folder}, "\"HOSTFILE.PRG\""},
    };
    for (const listing_case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-keybuf", "LOAD\"$\",8\\0dLIST\\0d"});
        free_run run = run_free(home, args);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        expect_free_kernal_traps(run);
        int list = line_of(run.screen, "LIST");
        ASSERT_GE(list, 0) << run.screen_dump();
        bool found = false;
        for (size_t i = static_cast<size_t>(list); i < run.screen.size(); i++)
            found = found || run.screen[i].find(c.entry) != std::string::npos;
        EXPECT_TRUE(found) << run.screen_dump();
        EXPECT_EQ(run.result.out.find("DEVICE NOT PRESENT"), std::string::npos)
            << run.screen_dump();
    }
}

// SAVE"X",8 writes the typed program into the image file: the test reads
// the saved image back and finds the file with the program's bytes.
TEST(free_roms, save_writes_the_program_into_the_disk_image)
{
    REQUIRE_FREE_ROMS();
    temp_dir home;
    d64_image d = d64_formatted("FREE DISK", "FR");
    std::string disk = home.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
    free_run run = run_free(home, {"-8", disk, "-keybuf", "10 PRINT\"SAVED\"\\0dSAVE\"X\",8\\0d"});
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    expect_free_kernal_traps(run);
    ASSERT_GE(line_of(run.screen, "SAVE\"X\",8"), 0) << run.screen_dump();

    std::string saved = home.read("disk.d64");
    ASSERT_EQ(saved.size(), d.bytes.size());
    d64_image image = d;
    image.bytes.assign(saved.begin(), saved.end());
    disk_entry entry = d64_find(image, "X");
    ASSERT_EQ(entry.type, 0x82) << run.screen_dump();
    disk_chain chain = d64_read_chain(image, entry.track, entry.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, bytes_of(basic_print_program_file("SAVED")));
}

// A T64 named after the options loads its first program, or the one named
// after a colon, through the free Kernal's trapped tape loader, and runs.
// That BASIC loads from unit 8 when LOAD names no device: autostart names
// the tape's.
TEST(free_roms, a_t64_tape_loads_and_runs)
{
    REQUIRE_FREE_ROMS();
    temp_dir home;
    t64_test_image image;
    image.files = {{"GAME", 0x0801, basic_print_line("TAPE STARTED")},
                   {"SECOND", 0x0801, basic_print_line("SECOND STARTED")}};
    std::string t64 = home.write("game.t64", tape_bytes_as_string(image.bytes()));
    struct tape_case {
        std::vector<std::string> args;
        const char *load_line;
        const char *found_line;
        const char *output;
    };
    const tape_case cases[] = {
        {{t64}, "LOAD\"\",1", "FOUND GAME", "TAPE STARTED"},
        {{"-autostart", t64 + ":second"}, "LOAD\"SECOND\",1", "FOUND SECOND", "SECOND STARTED"},
    };
    for (const tape_case &c : cases) {
        SCOPED_TRACE(c.load_line);
        free_run run = run_free(home, c.args);
        ASSERT_EQ(run.result.status, 0) << run.result.err;
        expect_free_kernal_traps(run);
        int load = line_of(run.screen, c.load_line);
        ASSERT_GE(load, 0) << run.screen_dump();
        EXPECT_GT(line_of(run.screen, c.found_line, load), load) << run.screen_dump();
        int ran = line_of(run.screen, "RUN", load);
        ASSERT_GT(ran, load) << run.screen_dump();
        EXPECT_EQ(line_of(run.screen, c.output, ran), ran + 1) << run.screen_dump();
        EXPECT_NE(run.log.find("AUTOSTART: `" + t64 + "' recognized as tape image."),
                  std::string::npos)
            << run.log;
    }
}

} // namespace
