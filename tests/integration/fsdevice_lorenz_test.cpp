// The host-directory drive on the whole machine. Wolfgang Lorenz's suite
// runs from a host directory as it runs from a disk: `_start` is loaded
// with LOAD"_START",8 and RUN typed at the prompt, and every program LOADs
// the next by name when it is done, through the Kernal's serial routines.
// A program prints its name and " - OK", or the values it found and a line
// "RIGHT ..." with what the author's C64 gave, and then waits for a key
// (any key but STOP goes on with the next program). The failures must be
// the known ones, with their reasons in lorenz_test.cpp.
// The suite's files carry host names the drive would not derive from what
// the programs ask for: `_start` (asked for with PETSCII's left arrow) is
// given as a P00 file with its CBM name, and `sbcb_eb` is asked for as
// "SBCB(EB)". A second test tries names that lead out of the directory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/resources.h"
#include "machine/kbdbuf.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// Programs whose result differs here, with the reason given where the
// single-program run lists them.
const std::set<std::string> lorenz_known_failures = {};

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string &text)
{
    size_t end = text.find_last_not_of(' ');
    size_t start = text.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

std::string screen(void)
{
    std::string text;
    for (const std::string &line : screen_text_lines())
        text += line + "\n";
    return text;
}

struct fsdevice_machine : ::testing::Test {
    static temp_dir *home;

    static void SetUpTestSuite()
    {
        home = new temp_dir;
        // The settings and the log stay out of the user's own files.
        setenv("XDG_CONFIG_HOME", home->file("config").c_str(), 1);
        setenv("XDG_STATE_HOME", home->file("state").c_str(), 1);
        setenv("XDG_DATA_HOME", home->file("data").c_str(), 1);
    }

    // The machine at the READY prompt with unit 8 on the directory.
    void start(const std::string &roms, const std::string &directory)
    {
        ASSERT_EQ(test_machine_start({"-directory", roms, "-logfile", home->file("qarn.log"), "+truedrive"}), 0);
        // Set here, not as options: a second test in the same process only
        // power-cycles the machine started by the first.
        ASSERT_EQ(resource_set("FileSystemDevice8", 1), 0);
        ASSERT_EQ(resource_set("FSDevice8Dir", directory.c_str()), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen();
    }
};

temp_dir *fsdevice_machine::home = nullptr;

TEST_F(fsdevice_machine, lorenz_suite_chains_through_a_host_directory)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(suite, "lorenz-2.15/_start");
    std::string suite_dir = suite.substr(0, suite.rfind('/'));
    temp_dir disk;
    std::set<std::string> programs; // as each one prints its name
    for (const auto &entry : std::filesystem::directory_iterator(suite_dir)) {
        std::string name = entry.path().filename().string();
        if (name.find('.') != std::string::npos)
            continue; // the suite's notes and its C header
        std::string data = read_file(entry.path().string());
        if (name == "_start") {
            std::string header("C64File\0\x5fSTART", 14);
            header.resize(26, '\0');
            write_file(disk.file("START.P00"), header + data);
            programs.insert("basic commands");
        } else if (name == "sbcb_eb") {
            write_file(disk.file("sbcb(eb)"), data);
            programs.insert("sbcb(eb)");
        } else {
            write_file(disk.file(name), data);
            if (name != "finish")
                programs.insert(name);
        }
    }
    ASSERT_GT(programs.size(), 250u);

    start(roms, disk.path);
    ASSERT_EQ(keybuf_queue_text("LOAD\"_START\",8\rRUN\r"), 0);

    std::set<std::string> passed, failed;
    bool completed = false;
    // The suite needs about 80 minutes of the real machine; a slice of
    // 1/20 s sees every line before it scrolls away.
    const uint32_t slice = 50000;
    for (long cycles = 0; cycles < 9000L * 985248 && !completed; cycles += slice) {
        test_machine_run_cycles(slice);
        std::string last_name;
        for (const std::string &raw : screen_text_lines()) {
            std::string line = lower(trimmed(raw));
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " - ok") == 0) {
                passed.insert(line.substr(0, line.size() - 5));
                last_name.clear();
            } else if (programs.count(line) != 0) {
                last_name = line;
            } else if (line.compare(0, 6, "right ") == 0 && !last_name.empty()
                       && failed.insert(last_name).second) {
                // The program waits for a key; any but STOP goes on.
                ASSERT_EQ(keybuf_queue_text(" "), 0);
            }
            if (line.find("test suite v2.15 completed") != std::string::npos)
                completed = true;
        }
    }
    EXPECT_TRUE(completed) << screen();
    EXPECT_EQ(failed, lorenz_known_failures) << screen();
    std::vector<std::string> missing;
    for (const std::string &p : programs)
        if (passed.count(p) == 0 && failed.count(p) == 0)
            missing.push_back(p);
    EXPECT_TRUE(missing.empty()) << "no result for " << ::testing::PrintToString(missing) << "\n"
                                 << screen();
}

TEST_F(fsdevice_machine, basic_cannot_reach_files_outside_the_directory)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir scratch;
    std::string disk = scratch.file("disk");
    ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
    write_file(scratch.file("secret"), "host data");
    start(roms, disk);
    ASSERT_EQ(resource_set("FSDevice8SaveP00", 0), 0);

    ASSERT_EQ(keybuf_queue_text("LOAD\"../SECRET\",8\r"), 0);
    EXPECT_TRUE(test_machine_run_until_screen("?FILE NOT FOUND  ERROR", 5)) << screen();
    // A SAVE over it, a scratch and a rename of it through the command
    // channel, and the status line the last one left.
    ASSERT_EQ(keybuf_queue_text("SAVE\"../SECRET\",8\r"), 0);
    test_machine_run_cycles(2000000);
    ASSERT_EQ(keybuf_queue_text("OPEN15,8,15,\"S:../SECRET\":CLOSE15\r"), 0);
    test_machine_run_cycles(2000000);
    ASSERT_EQ(keybuf_queue_text("10 OPEN15,8,15,\"R:MINE=../SECRET\"\r"), 0);
    test_machine_run_cycles(1000000);
    ASSERT_EQ(keybuf_queue_text("20 INPUT#15,A,B$:CLOSE15:PRINTA;B$\rRUN\r"), 0);
    EXPECT_TRUE(test_machine_run_until_screen(" 62 FILE NOT FOUND", 5)) << screen();
    EXPECT_EQ(read_file(scratch.file("secret")), "host data");
    EXPECT_FALSE(std::filesystem::exists(disk + "/mine"));
    EXPECT_FALSE(std::filesystem::exists(disk + "/secret"));
}

} // namespace
