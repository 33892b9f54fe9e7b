// Autostart from the command line, through the whole machine: a program
// file named after the options loads from its directory and runs, a disk
// image holding it loads with LOAD"*",8,1 and runs, "-autoload" loads
// without running, and a file that is none of the kinds is refused while
// the machine goes on.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "support/basic_program.h"
#include "support/d64_image.h"
#include "support/log_capture.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

constexpr const char *OUTPUT = "AUTOSTARTED OK";

// 10 PRINT "text" as a program file.
std::string basic_program(const std::string &text = OUTPUT)
{
    return basic_print_program_file(text);
}

std::vector<std::string> run_screen(const temp_dir &home, const std::string &roms,
                                    const std::vector<std::string> &extra, program_result *result)
{
    std::vector<std::string> args = {"-directory", roms, "-logfile", home.file("run.log"),
                                     "--run-seconds", "12", "--screen-text", "-"};
    args.insert(args.end(), extra.begin(), extra.end());
    *result = program_run(QARN_RUN_BINARY, home, args);
    return split_lines(result->out);
}

// The index of the first screen line equal to text at or after from, or -1.
int line_of(const std::vector<std::string> &screen, const std::string &text, int from = 0)
{
    for (size_t i = static_cast<size_t>(from); i < screen.size(); i++)
        if (screen[i] == text)
            return static_cast<int>(i);
    return -1;
}

// A PRG by its host name; a P00 by the CBM name in its header.
TEST(autostart, a_program_file_loads_from_its_directory_and_runs)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string p00_header("C64File\0MY GAME", 15);
    p00_header.resize(26, '\0');
    struct program_case {
        const char *file;
        std::string contents;
        const char *load_line;
    };
    const program_case cases[] = {
        {"prog.prg", basic_program(), "LOAD\"PROG.PRG\",8,1"},
        {"mygame.p00", p00_header + basic_program(), "LOAD\"MY GAME\",8,1"},
    };
    for (const program_case &c : cases) {
        SCOPED_TRACE(c.file);
        std::string file = home.write(c.file, c.contents);
        program_result r;
        std::vector<std::string> screen = run_screen(home, roms, {file}, &r);
        ASSERT_EQ(r.status, 0) << r.err;
        int load = line_of(screen, c.load_line);
        ASSERT_GE(load, 0) << r.out;
        int run = line_of(screen, "RUN", load);
        ASSERT_GT(run, load) << r.out;
        EXPECT_EQ(line_of(screen, OUTPUT, run), run + 1) << r.out;
        std::string log = home.read("run.log");
        EXPECT_NE(log.find("AUTOSTART: `" + file + "' recognized as program/p00 file."),
                  std::string::npos)
            << log;
    }
}

// The first file by pattern, or one named after the image and a colon
// (typed in ASCII, loaded by its PETSCII name).
TEST(autostart, a_disk_image_loads_the_chosen_file_and_runs_it)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    d64_image d = d64_formatted("AUTOSTART", "AS");
    for (const std::string &text : {std::string(OUTPUT), std::string("OTHER PROGRAM")}) {
        std::string program = basic_program(text);
        d64_add_file(d, text == OUTPUT ? "HELLO" : "OTHER", 0x82,
                     std::vector<uint8_t>(program.begin(), program.end()));
    }
    std::string disk = home.write("hello.d64", std::string(d.bytes.begin(), d.bytes.end()));
    // Packed, it is unpacked once for all the probes and runs the same.
    std::string packed = home.file("hello.d64.gz");
    {
        gzFile out = gzopen(packed.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, d.bytes.data(), static_cast<unsigned>(d.bytes.size())),
                  static_cast<int>(d.bytes.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    struct disk_case {
        std::vector<std::string> args;
        const char *load_line;
        const char *output;
        std::string file;
    };
    const disk_case cases[] = {
        {{disk}, "LOAD\"*\",8,1", OUTPUT, disk},
        {{"-autostart", disk + ":other"}, "LOAD\"OTHER\",8,1", "OTHER PROGRAM", disk},
        {{packed}, "LOAD\"*\",8,1", OUTPUT, packed},
    };
    for (const disk_case &c : cases) {
        SCOPED_TRACE(c.load_line);
        program_result r;
        std::vector<std::string> screen = run_screen(home, roms, c.args, &r);
        ASSERT_EQ(r.status, 0) << r.err;
        int load = line_of(screen, c.load_line);
        ASSERT_GE(load, 0) << r.out;
        int run = line_of(screen, "RUN", load);
        ASSERT_GT(run, load) << r.out;
        EXPECT_EQ(line_of(screen, c.output, run), run + 1) << r.out;
        std::string log = home.read("run.log");
        EXPECT_NE(log.find("AUTOSTART: `" + c.file + "' recognized as disk image."),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("AUTOSTART: Starting program."), std::string::npos) << log;
    }
}

// A name typed as it stands would end the string and the line, and BASIC
// would run the rest: these send a scratch of the folder's other program to
// the drive, and the program itself never loads. Typed as a pattern, the
// program loads and runs, and the other file stays.
TEST(autostart, a_crafted_program_name_runs_nothing_it_holds)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string folder = home.file("games");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    std::string p00_header("C64File\0X\",8\rS:VICTIM", 21);
    p00_header.resize(26, '\0');
    const struct {
        const char *file;
        std::string contents;
    } cases[] = {
        {"x\",8\ropen1,8,15,\"s:victim*\"\r.prg", basic_program()},
        {"crafted.p00", p00_header + basic_program()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string victim = home.write("games/victim.prg", basic_program("VICTIM"));
        std::string file = home.write(std::string("games/") + c.file, c.contents);
        program_result r;
        std::vector<std::string> screen = run_screen(home, roms, {file}, &r);
        ASSERT_EQ(r.status, 0) << r.err;
        int run = line_of(screen, "RUN");
        ASSERT_GT(run, 0) << r.out;
        EXPECT_EQ(line_of(screen, OUTPUT, run), run + 1) << r.out;
        struct stat st;
        EXPECT_EQ(stat(victim.c_str(), &st), 0) << "the other program stays";
        unlink(file.c_str());
    }
}

TEST(autostart, autoload_loads_without_running)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string prog = home.write("prog.prg", basic_program());
    program_result r;
    std::vector<std::string> screen = run_screen(home, roms, {"-autoload", prog}, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    int load = line_of(screen, "LOAD\"PROG.PRG\",8,1");
    ASSERT_GE(load, 0) << r.out;
    EXPECT_GT(line_of(screen, "READY.", load), load) << r.out;
    EXPECT_EQ(line_of(screen, "RUN"), -1) << r.out;
    EXPECT_EQ(line_of(screen, OUTPUT), -1) << r.out;
    std::string log = home.read("run.log");
    EXPECT_NE(log.find("AUTOSTART: Program loaded."), std::string::npos) << log;
}

TEST(autostart, a_file_of_no_kind_is_refused_and_the_machine_goes_on)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    // A sequential file in a P00 wrapper is no program.
    std::string seq = home.write("notes.s00", std::string("C64File\0NOTES", 13) + std::string(13, '\0'));
    program_result r;
    std::vector<std::string> screen = run_screen(home, roms, {seq}, &r);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_of(screen, "READY."), 5) << r.out;
    EXPECT_EQ(line_of(screen, "LOAD\"NOTES.S00\",8,1"), -1) << r.out;
    std::string log = home.read("run.log");
    EXPECT_NE(log.find("AUTOSTART: Autodetecting image type of `" + seq + "'."), std::string::npos)
        << log;
    EXPECT_NE(log.find("AUTOSTART: Error - `" + seq + "' is not a valid file."), std::string::npos)
        << log;
}

} // namespace
