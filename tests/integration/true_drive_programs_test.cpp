// Whole programs through drive 8 at hardware level, with the original
// Kernal and the 1541 DOS ROM and the serial traps off (+virtualdev): every
// byte the machine gets from the disk comes over the bus lines from the
// drive's own processor reading its GCR disk.
//
// Lorenz's suite chains from program to program by LOADing the next one
// through the drive; its first disk ends with a program that asks for the
// second disk, which is put in on the running drive. Bitfire's loader test
// runs its own drive code (a fast loader with its own transfer over the
// bus) and loads its two bitmaps over and over, packed and raw.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/resources.h"
#include "drive/drive.h"
#include "machine/c64mem.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"
#include "video/vicii.h"

namespace {

constexpr uint32_t CYCLES_PER_SECOND = 985248;

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

d64_image read_d64(const std::string &path)
{
    std::string bytes = read_file(path);
    d64_image d;
    d.bytes.assign(bytes.begin(), bytes.end());
    return d;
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

// The names of the directory's files in their order.
std::vector<std::string> d64_names(const d64_image &d)
{
    std::vector<std::string> names;
    int t = 18, s = 1;
    for (int guard = 0; t != 0 && guard < 19; guard++) {
        const uint8_t *b = d.block(t, s);
        for (int i = 0; i < 8; i++)
            if (b[32 * i + 2] != 0)
                names.push_back(disk_entry_name(b + 32 * i));
        t = b[0];
        s = b[1];
    }
    return names;
}

struct true_drive_programs : ::testing::Test {
    temp_dir disks;

    static std::string screen() { return "\n" + screen_text_all(); }

    // The process's later machines mean the virtual drive unless they say
    // otherwise.
    void TearDown() override
    {
        attach_detach_unit_image(8);
        resource_set("Drive8IdleMethod", DRIVE_IDLE_TRAP_IDLE);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
    }

    // The machine at the READY prompt, drive 8 a 1541 at hardware level
    // with a writable copy of the image in it.
    void start(const std::string &image, int idle_method = DRIVE_IDLE_TRAP_IDLE)
    {
        QARN_REQUIRE_TESTDATA(c64, "roms/C64");
        QARN_REQUIRE_TESTDATA(dos, "roms/DRIVES/dos1541");
        std::string drive_roms = dos.substr(0, dos.rfind('/'));
        std::string disk = disks.write("disk.d64", read_file(image));
        ASSERT_EQ(test_machine_start({"-directory", c64 + ":" + drive_roms, "-logfile",
                                      test_machine_home_file("truedrive.log"), "-truedrive",
                                      "+virtualdev", "-drive8type", "1541"}),
                  0);
        // By its full name: a later machine of the process loads it at once.
        ASSERT_EQ(resource_set("DosName1541", dos.c_str()), 0);
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_EQ(resource_set("Drive8IdleMethod", idle_method), 0);
        ASSERT_TRUE(drive_started && drive_units[0].enable) << "drive 8 at hardware level";
        int traps = 1;
        ASSERT_EQ(resource_get("VirtualDevices", &traps), 0);
        ASSERT_EQ(traps, 0) << "no serial traps";
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10)) << screen();
    }
};

// The name a program of the suite prints for its file: `_start` (" START"
// on the disk) calls itself "basic commands".
std::string lorenz_title(const std::string &file)
{
    return file == " START" ? "basic commands" : lower(file);
}

// Disk 1 of the suite from " START" to its last program, which asks for
// disk 2; disk 2 put in the running drive, and its first programs. Each
// program prints its name and " - OK", or the values it found and a line
// "RIGHT ..." and waits. Every program must pass, as each does through
// the serial traps (lorenz_test.cpp lists none expected to fail). The
// whole of disk 1 is about 52 minutes of the real machine (20 to 30 s
// here); the first eight programs of disk 2 show that the drive's DOS saw
// the new disk (its ID differs) and went on.
TEST_F(true_drive_programs, lorenz_suite_chains_through_the_drive_and_its_disk_change)
{
    QARN_REQUIRE_TESTDATA(disk1, "disks/lorenz-2.15/Disk1.d64");
    QARN_REQUIRE_TESTDATA(disk2, "disks/lorenz-2.15/Disk2.d64");
    std::vector<std::string> first = d64_names(read_d64(disk1));
    std::vector<std::string> second = d64_names(read_d64(disk2));
    ASSERT_GT(first.size(), 100u);
    ASSERT_EQ(first.back(), "BEQR") << "disk 1's last program asks for disk 2";
    ASSERT_EQ(second.front(), "BEQR");
    // The programs expected to pass, in their order.
    std::vector<std::string> expected;
    for (size_t i = 0; i + 1 < first.size(); i++)
        expected.push_back(lorenz_title(first[i]));
    const size_t from_disk2 = 8;
    for (size_t i = 0; i < from_disk2; i++)
        expected.push_back(lorenz_title(second[i]));
    std::set<std::string> known(expected.begin(), expected.end());

    start(disk1);
    if (HasFatalFailure())
        return;
    std::string second_disk = disks.write("disk2.d64", read_file(disk2));
    ASSERT_EQ(keybuf_queue_text("LOAD\" START\",8\rRUN\r"), 0);

    std::vector<std::string> passed; // in the order they passed
    std::set<std::string> seen;
    std::string failed;
    bool swapped = false;
    // A slice of 1/20 s sees every line before it scrolls away. Disk 1
    // needs about 3100 emulated seconds.
    const uint32_t slice = CYCLES_PER_SECOND / 20;
    for (long cycles = 0; cycles < 4000L * CYCLES_PER_SECOND && failed.empty()
                          && passed.size() < expected.size();
         cycles += slice) {
        test_machine_run_cycles(slice);
        for (const std::string &raw : screen_text_lines()) {
            std::string line = lower(trimmed(raw));
            if (line.size() > 5 && line.compare(line.size() - 5, 5, " - ok") == 0) {
                // A line read while the screen scrolls may be half of two.
                std::string name = line.substr(0, line.size() - 5);
                if (known.count(name) != 0 && seen.insert(name).second)
                    passed.push_back(name);
            } else if (line.compare(0, 6, "right ") == 0) {
                failed = screen();
            } else if (line == "please insert disk 2" && !swapped) {
                swapped = true;
                ASSERT_EQ(attach_image_to_unit(8, second_disk.c_str()), 0);
                test_machine_run_cycles(CYCLES_PER_SECOND);
                ASSERT_EQ(keybuf_queue_text(" "), 0);
            }
        }
    }
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(swapped) << screen();
    EXPECT_EQ(passed, expected) << screen();
}

// Bitfire's files as the test reads them from the image: one stream of
// whole 256-byte blocks (no link bytes), track by track from track 1, each
// track's sectors taken four apart (0, 4, 8, ... then 1, 5, 9, ...). Its
// directory block 18/18 lists the files in stream order, four bytes each:
// the load address, then the length less one (both low byte first).
struct bitfire_file {
    uint16_t load;
    std::vector<uint8_t> data;
};

std::vector<bitfire_file> bitfire_files(const d64_image &d)
{
    std::vector<uint8_t> stream;
    for (int t = 1; t <= D64_TRACKS; t++)
        for (int first = 0; first < 4; first++)
            for (int s = first; s < d64_sectors(t); s += 4)
                stream.insert(stream.end(), d.block(t, s), d.block(t, s) + 256);
    std::vector<bitfire_file> files;
    const uint8_t *dir = d.block(18, 18);
    size_t at = 0;
    for (int i = 0; i < 64 && (dir[4 * i] | dir[4 * i + 1]) != 0; i++) {
        size_t length = (dir[4 * i + 2] | dir[4 * i + 3] << 8) + 1u;
        if (at + length > stream.size())
            break;
        files.push_back({static_cast<uint16_t>(dir[4 * i] | dir[4 * i + 1] << 8),
                         std::vector<uint8_t>(stream.begin() + static_cast<long>(at),
                                              stream.begin() + static_cast<long>(at + length))});
        at += length;
    }
    return files;
}

// The loader test packs its two hires pictures twice: packed (files 0 and
// 1, loaded so that they end at $3F40 and unpacked in place to $2000) and
// raw (files 2 and 3, 8000 bytes each at $2000). It loads them in turn,
// forever, while the VIC-II shows the bitmap at $2000. The test knows a
// picture was loaded when the 8000 bytes of the shown bitmap are exactly
// one of the raw files as the image stores them: each load leaves its
// picture whole for a moment (a few thousand cycles, until the next load's
// first block lands in it), so the bitmap is compared every 200 cycles.
// The pictures must come in turn, A B A B: the two unpacked, then the two
// raw loads, twice over. A load that lost or changed a byte, or a loader
// that hung, leaves a gap in the turns. The loader's drive code never runs
// the DOS's idle loop: each of the drive's idle methods must leave it alone.
std::string idle_method_name(int method)
{
    return method == DRIVE_IDLE_NO_IDLE ? "no_idle" : method == DRIVE_IDLE_SKIP_CYCLES ? "skip_cycles" : "trap_idle";
}

class bitfire_loader : public true_drive_programs, public ::testing::WithParamInterface<int> {};

TEST_P(bitfire_loader, shows_its_two_bitmaps_in_turn)
{
    QARN_REQUIRE_TESTDATA(d64, "disks/bitfire-loadertest-2021.d64");
    std::vector<bitfire_file> files = bitfire_files(read_d64(d64));
    ASSERT_EQ(files.size(), 4u);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(files[i].load + files[i].data.size(), 0x3f40u) << "packed file " << i;
        EXPECT_EQ(files[2 + i].load, 0x2000) << "raw file " << i;
        ASSERT_EQ(files[2 + i].data.size(), 8000u) << "raw file " << i;
    }
    ASSERT_NE(files[2].data, files[3].data);

    start(d64, GetParam());
    if (HasFatalFailure())
        return;
    ASSERT_EQ(keybuf_queue_text("LOAD\"*\",8\rRUN\r"), 0);
    // The first picture comes about 10 s after RUN (the Kernal's own slow
    // load of the installer first); a round of four loads takes 4.6 s.
    std::vector<int> shown;
    int last = -1;
    for (long cycles = 0; cycles < 22L * CYCLES_PER_SECOND && shown.size() < 8; cycles += 200) {
        test_machine_run_cycles(200);
        int now = -1;
        for (int k = 0; k < 2; k++)
            if (memcmp(mem_main_ram + 0x2000, files[2 + k].data.data(), 8000) == 0)
                now = k;
        if (now != last && now >= 0) {
            // Shown: bitmap mode, bank 0, the bitmap at $2000.
            EXPECT_NE(vicii_peek_register(0xd011) & 0x20, 0);
            EXPECT_EQ(mem_vbank, 0);
            EXPECT_NE(vicii_peek_register(0xd018) & 0x08, 0);
            shown.push_back(now);
        }
        last = now;
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 1, 0, 1, 0, 1})) << "pictures in the order they were whole";
}

INSTANTIATE_TEST_SUITE_P(idle, bitfire_loader,
                         ::testing::Values(DRIVE_IDLE_NO_IDLE, DRIVE_IDLE_SKIP_CYCLES, DRIVE_IDLE_TRAP_IDLE),
                         [](const ::testing::TestParamInfo<int> &info) { return idle_method_name(info.param); });

} // namespace
