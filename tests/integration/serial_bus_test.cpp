// Disks on the serial bus through the real Kernal and BASIC: commands typed
// at the READY prompt reach the virtual drive through the trapped serial
// routines. LOAD"$",8 and LIST show the directory as a 1541 gives it, LOAD
// by name and with "*" put the program where it belongs, SAVE writes a file
// that a power-cycled machine loads back byte for byte and that the test's
// own D64 reader finds with its BAM bits and block chain, and a unit
// without a disk is not present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// 10 PRINT "HI", stored at the start of BASIC.
const std::vector<uint8_t> hello_program = {0x01, 0x08, 0x0e, 0x08, 0x0a, 0x00, 0x99, 0x20,
                                            0x22, 0x48, 0x49, 0x22, 0x00, 0x00, 0x00};

// Three blocks of machine code at $C000.
std::vector<uint8_t> code_file(void)
{
    std::vector<uint8_t> file = {0x00, 0xc0};
    for (int i = 0; i < 600; i++)
        file.push_back(static_cast<uint8_t>(i * 7 + 3));
    return file;
}

d64_image read_d64(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    d64_image d;
    d.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return d;
}

class serial_bus_kernal : public ::testing::Test {
protected:
    temp_dir dir;
    std::string disk;

    void TearDown() override { attach_detach_unit_image(8); }

    static d64_image two_programs(void)
    {
        d64_image d = d64_formatted("TEST DISK", "T1");
        d64_add_file(d, "HELLO", 0x82, hello_program);
        d64_add_file(d, "CODE", 0x82, code_file());
        return d;
    }

    // A machine at the READY prompt with the disk (by default one of two
    // programs) in unit 8.
    void start(const std::string &roms, const d64_image &d = two_programs())
    {
        disk = dir.write("test.d64", std::string(d.bytes.begin(), d.bytes.end()));
        // The virtual drive serves unit 8: no DOS of a drive at hardware level.
        ASSERT_EQ(test_machine_start_with_roms(roms, {"+truedrive"}), 0);
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    }
};

TEST_F(serial_bus_kernal, load_dollar_and_list_show_the_directory)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("LOAD\"$\",8\rLIST\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"LIST", "660 BLOCKS FREE.", "READY."}, 10)) << screen_text_all();
    EXPECT_TRUE(screen_text_shows_lines({
        "LOAD\"$\",8",
        "SEARCHING FOR $",
        "LOADING",
        "READY.",
        "LIST",
        "0 \"TEST DISK       \" T1 2A",
        "1    \"HELLO\"            PRG",
        "3    \"CODE\"             PRG",
        "660 BLOCKS FREE.",
        "READY.",
    })) << screen_text_all();
}

TEST_F(serial_bus_kernal, load_by_name_and_by_star_put_the_programs_in_place)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("LOAD\"CODE\",8,1\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"CODE\",8,1", "SEARCHING FOR CODE", "LOADING", "READY."}, 10))
        << screen_text_all();
    std::vector<uint8_t> code = code_file();
    EXPECT_TRUE(std::equal(code.begin() + 2, code.end(), mem_main_ram + 0xc000));

    // As on the real machine, a direct-mode LOAD with ,1 leaves BASIC's end
    // of program behind the code: NEW first.
    ASSERT_EQ(keybuf_queue_text("NEW\rLOAD\"*\",8\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"*\",8", "SEARCHING FOR *", "LOADING", "READY."}, 10))
        << screen_text_all();
    ASSERT_EQ(keybuf_queue_text("LIST\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"*\",8", "LIST", "10 PRINT \"HI\"", "READY."}, 5)) << screen_text_all();

    ASSERT_EQ(keybuf_queue_text("LOAD\"NONE\",8\r"), 0);
    EXPECT_TRUE(test_machine_run_until_lines({"LOAD\"NONE\",8", "SEARCHING FOR NONE", "?FILE NOT FOUND  ERROR"}, 10))
        << screen_text_all();
}

TEST_F(serial_bus_kernal, a_saved_program_loads_back_after_a_power_cycle)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("10 PRINT \"SAVED\"\r"), 0);
    ASSERT_EQ(keybuf_queue_text("SAVE\"NEW\",8\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"NEW\",8", "SAVING NEW", "READY."}, 10)) << screen_text_all();
    uint16_t start_address = 0, end_address = 0;
    mem_basic_pointers_get(&start_address, &end_address);
    ASSERT_EQ(start_address, 0x0801);
    std::vector<uint8_t> saved = {0x01, 0x08};
    saved.insert(saved.end(), mem_main_ram + start_address, mem_main_ram + end_address);

    // Power off and on, with the disk put in again.
    test_machine_hard_reset();
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);

    d64_image d = read_d64(disk);
    disk_entry e = d64_find(d, "NEW");
    ASSERT_EQ(e.type, 0x82) << "a closed PRG";
    disk_chain chain = d64_read_chain(d, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, saved);
    EXPECT_EQ(static_cast<size_t>(e.blocks), chain.blocks.size());
    for (const auto &block : chain.blocks)
        EXPECT_FALSE(d.is_free(block.first, block.second)) << block.first << "/" << block.second;
    EXPECT_EQ(d.free_blocks(), 660 - e.blocks);
    EXPECT_EQ(d64_find(d, "HELLO").type, 0x82) << "the other files stay";

    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    ASSERT_EQ(keybuf_queue_text("LOAD\"NEW\",8\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"NEW\",8", "LOADING", "READY."}, 10)) << screen_text_all();
    mem_basic_pointers_get(&start_address, &end_address);
    std::vector<uint8_t> loaded = {0x01, 0x08};
    loaded.insert(loaded.end(), mem_main_ram + start_address, mem_main_ram + end_address);
    EXPECT_EQ(loaded, saved);
    ASSERT_EQ(keybuf_queue_text("LIST\r"), 0);
    EXPECT_TRUE(test_machine_run_until_lines({"LIST", "10 PRINT \"SAVED\"", "READY."}, 5)) << screen_text_all();
}

TEST_F(serial_bus_kernal, a_reset_finishes_a_file_left_open_for_writing)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("OPEN1,8,1,\"LEFT\":PRINT#1,\"DATA\"\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"OPEN1,8,1,\"LEFT\":PRINT#1,\"DATA\"", "READY."}, 10)) << screen_text_all();
    // The power cycle's reset closes the channel: the drive lists the file.
    test_machine_hard_reset();
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    ASSERT_EQ(keybuf_queue_text("LOAD\"$\",8\rLIST\r"), 0);
    EXPECT_TRUE(test_machine_run_until_lines({"LIST", "1    \"LEFT\"" + std::string(13, ' ') + "PRG",
                                 "659 BLOCKS FREE."},
                                10))
        << screen_text_all();
    // Attaching again closes the image file, so the test reads what the
    // drive wrote.
    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    d64_image d = read_d64(disk);
    disk_entry e = d64_find(d, "LEFT");
    ASSERT_EQ(e.type, 0x82) << "closed by the reset";
    disk_chain chain = d64_read_chain(d, e.track, e.sector);
    EXPECT_EQ(std::string(chain.data.begin(), chain.data.end()), "DATA\r");
}

// SAVE"@0:NAME" on a disk without room for the new program beside the
// old one: the drive answers 72 and the old program is still there whole.
TEST_F(serial_bus_kernal, a_replacing_save_that_does_not_fit_keeps_the_old_program)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    d64_image full = two_programs();
    // Only one block left: the BAM marks the rest in use.
    for (int t = 1; t <= D64_TRACKS; t++)
        for (int s = 0; s < d64_sectors(t); s++)
            if (t != 18 && !(t == 35 && s == 0))
                full.set_used(t, s);
    ASSERT_EQ(full.free_blocks(), 1);
    start(roms, full);
    // A three-block program in BASIC's memory.
    for (int i = 0; i < 700; i++)
        mem_main_ram[0x0801 + i] = static_cast<uint8_t>(i * 5 + 1);
    mem_basic_pointers_set(0x0801, 0x0801 + 700);
    ASSERT_EQ(keybuf_queue_text("SAVE\"@0:HELLO\",8\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"SAVE\"@0:HELLO\",8", "SAVING @0:HELLO", "READY."}, 10))
        << screen_text_all();
    ASSERT_EQ(keybuf_queue_text("NEW\r1OPEN15,8,15:INPUT#15,E,E$:PRINTE;E$\rRUN\r"), 0);
    EXPECT_TRUE(test_machine_run_until_lines({"RUN", " 72 DISK FULL", "READY."}, 10))
        << screen_text_all();

    ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
    d64_image d = read_d64(disk);
    disk_entry e = d64_find(d, "HELLO");
    ASSERT_EQ(e.type, 0x82);
    disk_chain chain = d64_read_chain(d, e.track, e.sector);
    ASSERT_TRUE(chain.valid);
    EXPECT_EQ(chain.data, hello_program);
    EXPECT_EQ(d64_find(d, "CODE").type, 0x82);
    EXPECT_EQ(d.free_blocks(), 1);
}

// Units 8-11 always have a device (the host-directory drive answers while
// no image is attached); unit 12 has none.
TEST_F(serial_bus_kernal, a_unit_without_a_device_is_not_present)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(keybuf_queue_text("LOAD\"$\",12\r"), 0);
    EXPECT_TRUE(test_machine_run_until_lines({"LOAD\"$\",12", "SEARCHING FOR $", "?DEVICE NOT PRESENT  ERROR"}, 10))
        << screen_text_all();
}

} // namespace
