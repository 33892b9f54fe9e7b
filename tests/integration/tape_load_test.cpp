// The tape of device 1 on the real machine: with a T64 attached, BASIC's
// LOAD goes through the Kernal's trapped tape routines and finds the
// archive's programs one after the other (free entries skipped, wrapping to
// the first), LOAD"NAME" finds a program by name; the traps themselves fill
// the tape buffer and memory as the Kernal's block reads would, with the
// status bits, the STOP key and out-of-range pointers handled; a TAP tape
// takes the traps out of the Kernal and detaching it puts them back; and a
// machine snapshot carries a TAP tape along and brings it back alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "media/tap.h"
#include "media/tape.h"
#include "support/basic_program.h"
#include "support/screen_text.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// The Kernal's tape trap sites in the copy of the ROM that instruction
// fetches see: $00 while a trap is installed.
uint8_t trap_site(uint16_t address)
{
    return mem_kernal_trap_rom[address - 0xe000];
}

class tape_machine : public ::testing::Test {
protected:
    temp_dir dir;

    void TearDown() override { tape_detach_file(1); }

    void start(const std::string &roms)
    {
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    }

    std::string write_t64(const t64_test_image &image, const char *name = "test.t64")
    {
        return dir.write(name, tape_bytes_as_string(image.bytes()));
    }
};

TEST_F(tape_machine, load_steps_through_the_programs_of_a_t64_and_wraps)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    t64_test_image image;
    image.files = {{"FREE", 0x0801, basic_print_line("NEVER"), 0},
                   {"FIRST", 0x0801, basic_print_line("ONE")},
                   {"SECOND", 0x0801, basic_print_line("TWO")}};
    std::string t64 = write_t64(image);
    ASSERT_EQ(tape_attach_file(1, t64.c_str()), 0);

    const char *expected[] = {"ONE", "TWO", "ONE"};
    for (const char *text : expected) {
        SCOPED_TRACE(text);
        ASSERT_EQ(keybuf_queue_text("LOAD\r"), 0);
        ASSERT_TRUE(test_machine_run_until_lines({"LOAD", "READY."}, 15)) << screen_text_all();
        ASSERT_EQ(keybuf_queue_text("\x93RUN\r"), 0);
        ASSERT_TRUE(test_machine_run_until_lines({"RUN", text, "READY."}, 5)) << screen_text_all();
        ASSERT_EQ(keybuf_queue_text("\x93"), 0);
        test_machine_run_cycles(machine_timing.cycles_per_frame * 5);
    }

    ASSERT_EQ(keybuf_queue_text("LOAD\"SECOND\"\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"LOAD\"SECOND\"", "READY."}, 15)) << screen_text_all();
    std::vector<uint8_t> two = basic_print_line("TWO");
    EXPECT_TRUE(std::equal(two.begin(), two.end(), mem_main_ram + 0x0801));
}

// Kernal state a trap leaves: the registers and the bytes it wrote.
struct trap_outcome {
    bool carry;
    uint8_t st;
};

class tape_traps : public tape_machine {
protected:
    static constexpr uint16_t BUFFER = 0x033c;

    void set_word(uint16_t address, uint16_t value)
    {
        mem_main_ram[address] = static_cast<uint8_t>(value);
        mem_main_ram[address + 1] = static_cast<uint8_t>(value >> 8);
    }

    trap_outcome find_header(uint16_t buffer, const std::string &keys = "")
    {
        set_word(0xb2, buffer);
        mem_main_ram[0x90] = 0xff;
        mem_main_ram[0x93] = 0xff;
        set_word(0x029f, 0xffff);
        mem_main_ram[0xc6] = static_cast<uint8_t>(keys.size());
        std::copy(keys.begin(), keys.end(), mem_main_ram + 0x0277);
        maincpu_registers.p |= P_CARRY;
        maincpu_registers.z = 1;
        EXPECT_EQ(tape_trap_find_header(), 1);
        EXPECT_EQ(maincpu_registers.z, 0) << "Z set";
        EXPECT_EQ(mem_main_ram[0x93], 0);
        EXPECT_EQ(mem_main_ram[0x029f] | mem_main_ram[0x02a0], 0);
        mem_main_ram[0xc6] = 0;
        return {(maincpu_registers.p & P_CARRY) != 0, mem_main_ram[0x90]};
    }

    trap_outcome receive(uint16_t start, uint16_t end, uint8_t x = 0x0e)
    {
        set_word(0xc1, start);
        set_word(0xae, end);
        mem_main_ram[0x90] = 0x01;
        maincpu_registers.x = x;
        maincpu_registers.p |= P_CARRY | P_INTERRUPT;
        EXPECT_EQ(tape_trap_receive(), 1);
        EXPECT_EQ(maincpu_registers.p & P_INTERRUPT, 0);
        return {(maincpu_registers.p & P_CARRY) != 0, mem_main_ram[0x90]};
    }
};

TEST_F(tape_traps, the_header_trap_fills_the_tape_buffer_or_marks_the_end_of_tape)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    // No tape: end of tape.
    mem_main_ram[BUFFER] = 0;
    trap_outcome none = find_header(BUFFER);
    EXPECT_EQ(mem_main_ram[BUFFER], 5);
    EXPECT_FALSE(none.carry);
    EXPECT_EQ(none.st, 0);

    t64_test_image image;
    image.files = {{"GAME", 0xc000, std::vector<uint8_t>(10, 0xaa)}};
    std::string t64 = write_t64(image);
    ASSERT_EQ(tape_attach_file(1, t64.c_str()), 0);
    find_header(BUFFER);
    const uint8_t header[] = {3, 0x00, 0xc0, 0x0a, 0xc0, 'G', 'A', 'M', 'E', ' '};
    EXPECT_TRUE(std::equal(std::begin(header), std::end(header), mem_main_ram + BUFFER));
    EXPECT_EQ(mem_main_ram[BUFFER + 20], ' ');

    // STOP in the key buffer: the header is still placed, carry is set.
    mem_main_ram[BUFFER] = 0;
    EXPECT_TRUE(find_header(BUFFER, std::string("A\x03", 2)).carry);
    EXPECT_EQ(mem_main_ram[BUFFER], 3);
    EXPECT_FALSE(find_header(BUFFER, "AB").carry);

    // A buffer near the top of memory wraps into the zero page, as the
    // Kernal's indexed stores would; nothing past the 64 KB is touched.
    uint8_t saved[0x20];
    std::copy(mem_main_ram, mem_main_ram + 0x20, saved);
    find_header(0xfff8);
    EXPECT_EQ(mem_main_ram[0xfff8], 3);
    EXPECT_EQ(mem_main_ram[0xfffd], 'G');
    EXPECT_EQ(mem_main_ram[0x0000 + (20 - 8)], ' ');
    std::copy(saved, saved + 0x20, mem_main_ram);
}

TEST_F(tape_traps, the_receive_trap_copies_the_program_and_reports_its_status)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<uint8_t>(i * 5 + 1);
    t64_test_image image;
    // The second entry promises more than the archive holds.
    image.files = {{"FULL", 0xc000, data}, {"SHORT", 0xc800, data, 1, 0xc800 + 400}};
    std::string t64 = write_t64(image);
    ASSERT_EQ(tape_attach_file(1, t64.c_str()), 0);

    find_header(BUFFER);
    std::fill(mem_main_ram + 0xc000, mem_main_ram + 0xc200, 0);
    EXPECT_EQ(receive(0xc000, 0xc000 + 300).st, 0x41) << "EOF or'd into ST";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), mem_main_ram + 0xc000));
    EXPECT_EQ(mem_main_ram[0xc000 + 300], 0);

    find_header(BUFFER);
    EXPECT_EQ(receive(0xc800, 0xc800 + 400).st, 0x11) << "short block";
    EXPECT_TRUE(std::equal(data.begin(), data.end(), mem_main_ram + 0xc800));

    // A Kernal operation other than load: nothing read, end of file.
    EXPECT_EQ(receive(0xc000, 0xc010, 0x14).st, 0x41);

    // A start near the top: the copy wraps into the zero page.
    find_header(BUFFER);
    uint8_t saved[0x200];
    std::copy(mem_main_ram, mem_main_ram + 0x200, saved);
    trap_outcome wrapped = receive(0xff00, static_cast<uint16_t>(0xff00 + 300));
    std::vector<uint8_t> low(mem_main_ram, mem_main_ram + 44);
    std::copy(saved, saved + 0x200, mem_main_ram);
    EXPECT_EQ(wrapped.st, 0x41);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 256, mem_main_ram + 0xff00));
    EXPECT_TRUE(std::equal(data.begin() + 256, data.end(), low.begin()));
}

TEST_F(tape_traps, a_tap_tape_takes_the_traps_out_until_it_is_detached)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(trap_site(0xf72f), 0x00);
    ASSERT_EQ(trap_site(0xf8a1), 0x00);
    std::string tap = dir.file("blank.tap");
    ASSERT_EQ(tap_create(tap.c_str()), 0);
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);
    EXPECT_TRUE(tape_is_tap_attached());
    EXPECT_EQ(trap_site(0xf72f), 0x20);
    EXPECT_EQ(trap_site(0xf8a1), 0x20);

    // A T64 in its place puts them back, and so does detaching.
    t64_test_image image;
    image.files = {{"X", 0xc000, {1, 2, 3}}};
    ASSERT_EQ(tape_attach_file(1, write_t64(image).c_str()), 0);
    EXPECT_EQ(trap_site(0xf72f), 0x00);
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);
    ASSERT_EQ(tape_detach_file(1), 0);
    EXPECT_EQ(trap_site(0xf72f), 0x00);
    EXPECT_EQ(trap_site(0xf8a1), 0x00);

    // With a TAP tape the header trap reports the end of tape.
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);
    mem_main_ram[BUFFER] = 0;
    find_header(BUFFER);
    EXPECT_EQ(mem_main_ram[BUFFER], 5);
}

TEST_F(tape_machine, a_snapshot_brings_its_tap_tape_back_from_the_snapshot_alone)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    tap_test_image image;
    image.file("SNAPPED", 0x0801, 0x0900);
    std::string tap = dir.write("snap.tap", tape_bytes_as_string(image.bytes()));
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);
    tap_handle *attached = static_cast<tap_handle *>(tape_current_tape()->object);
    attached->counter_position = 4000;
    std::string snap = dir.file("with_tape.qsf");
    ASSERT_EQ(machine_save_snapshot(snap.c_str(), 0, 1, 0), 0);
    ASSERT_EQ(tape_detach_file(1), 0);
    std::remove(tap.c_str());

    ASSERT_EQ(machine_load_snapshot(snap.c_str(), 0), 0);
    ASSERT_TRUE(tape_is_tap_attached());
    tape_handle *tape = tape_current_tape();
    EXPECT_NE(std::string(tape->name), tap) << "attached from a file of its own";
    EXPECT_EQ(static_cast<tap_handle *>(tape->object)->counter_position, 4000);
    ASSERT_EQ(tape_seek_to_next_file(tape, 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tape_current_file(tape)->name), 7),
              "SNAPPED");
    std::string restored_name = tape->name;
    ASSERT_EQ(tape_detach_file(1), 0);
    EXPECT_EQ(std::fopen(restored_name.c_str(), "rb"), nullptr) << "its file goes with it";

    // A snapshot without the tape's modules takes the tape away.
    std::string bare = dir.file("bare.qsf");
    ASSERT_EQ(machine_save_snapshot(bare.c_str(), 0, 0, 0), 0);
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), -1) << "its file was removed";
    tap = dir.write("again.tap", tape_bytes_as_string(image.bytes()));
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);
    ASSERT_EQ(machine_load_snapshot(bare.c_str(), 0), 0);
    EXPECT_EQ(tape_current_tape()->name, nullptr);
}

} // namespace
