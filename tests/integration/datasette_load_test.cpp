// The datasette on the whole machine: a TAP tape built with the Kernal's own
// tape encoding (header and data blocks, each written twice) loads through
// the Kernal's real tape routines once play is pressed, the pulses arriving
// on CIA1's FLAG input with the motor under the Kernal's control; and the
// autostart of a TAP image presses play by itself at the Kernal's prompt
// and runs the program; the end of the tape stops the deck, and an event
// recording keeps the keys pressed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/resources.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/kbdbuf.h"
#include "media/autostart.h"
#include "media/datasette.h"
#include "media/tap.h"
#include "media/tape.h"
#include "support/basic_program.h"
#include "support/screen_text.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// One block as the Kernal writes it: pilot, countdown, the bytes and their
// XOR check, the end-of-data marker (long + short); then the repeat after a
// short pilot with the countdown $09..$01, and the trailer.
void kernal_block(tap_test_image &tape, const std::vector<uint8_t> &bytes, size_t pilot)
{
    for (int copy = 0; copy < 2; copy++) {
        tape.pilot(copy == 0 ? pilot : 0x4f);
        tape.sync(copy == 0 ? 0x89 : 0x09);
        uint8_t check = 0;
        for (uint8_t b : bytes) {
            tape.byte(b);
            check ^= b;
        }
        tape.byte(check);
        tape.pulses.push_back(TAP_TEST_LONG);
        tape.pulses.push_back(TAP_TEST_SHORT);
    }
    tape.pilot(0x4e);
}

// A BASIC program saved to tape: a relocatable-program header, then its bytes.
std::vector<uint8_t> kernal_tape(const std::string &name, const std::vector<uint8_t> &program)
{
    tap_test_image tape;
    std::vector<uint8_t> header(192, ' ');
    uint16_t start = 0x0801, end = static_cast<uint16_t>(start + program.size());
    header[0] = 1;
    header[1] = static_cast<uint8_t>(start);
    header[2] = static_cast<uint8_t>(start >> 8);
    header[3] = static_cast<uint8_t>(end);
    header[4] = static_cast<uint8_t>(end >> 8);
    std::copy(name.begin(), name.end(), header.begin() + 5);
    kernal_block(tape, header, 0x1a00);
    kernal_block(tape, program, 0x1500);
    return tape.bytes();
}

class datasette_machine : public ::testing::Test {
protected:
    temp_dir dir;

    void TearDown() override { tape_detach_file(1); }

    void start(const std::string &roms)
    {
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5)) << screen_text_all();
    }

    std::string write_tap(const std::string &name, const std::vector<uint8_t> &program)
    {
        return dir.write("game.tap", tape_bytes_as_string(kernal_tape(name, program)));
    }
};

TEST_F(datasette_machine, load_through_the_kernal_tape_routines_reads_the_played_pulses)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    std::vector<uint8_t> program = basic_print_line("FROM TAPE");
    std::string tap = write_tap("PULSED", program);
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);

    ASSERT_EQ(keybuf_queue_text("LOAD\r"), 0);
    ASSERT_TRUE(test_machine_run_until_line("PRESS PLAY ON TAPE", 5)) << screen_text_all();
    datasette_command(DATASETTE_CONTROL_PLAY);
    // The header's pilot and two copies, the Kernal's wait after FOUND, then
    // the data block: some twenty seconds of tape time.
    ASSERT_TRUE(test_machine_run_until_lines({"FOUND PULSED", "LOADING", "READY."}, 60))
        << screen_text_all();
    EXPECT_TRUE(std::equal(program.begin(), program.end(), mem_main_ram + 0x0801));
    EXPECT_GT(datasette_counter(), 0) << "the counter ran with the tape";

    ASSERT_EQ(keybuf_queue_text("\x93RUN\r"), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"RUN", "FROM TAPE", "READY."}, 5))
        << screen_text_all();
    // Stop lets go of the sense line that the Kernal polls for a key.
    datasette_command(DATASETTE_CONTROL_STOP);
    EXPECT_EQ(mem_tape_sense, 0);
}

TEST_F(datasette_machine, the_tape_end_stops_the_deck_and_an_event_recording_keeps_both_keys)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    ASSERT_EQ(resource_set("EventStartSnapshot", dir.file("start.qsf").c_str()), 0);
    ASSERT_EQ(resource_set("EventEndSnapshot", dir.file("end.qsf").c_str()), 0);
    ASSERT_EQ(resource_set("EventStartMode", 0), 0);
    tap_test_image tape;
    tape.pilot(200);
    std::string tap = dir.write("short.tap", tape_bytes_as_string(tape.bytes()));
    ASSERT_EQ(tape_attach_file(1, tap.c_str()), 0);
    tap_handle *deck = static_cast<tap_handle *>(tape_current_tape()->object);

    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_TRUE(event_is_recording());
    // At the READY prompt the Kernal's interrupt runs the motor while a key
    // is down, so the tape plays to its end.
    datasette_command(DATASETTE_CONTROL_PLAY);
    test_machine_run_cycles(machine_timing.cycles_per_second);
    EXPECT_EQ(deck->mode, DATASETTE_MODE_STOP);
    EXPECT_EQ(deck->position, 200);
    EXPECT_EQ(mem_tape_sense, 0);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);

    std::vector<uint32_t> commands;
    for (const event_entry *e = event_list_first(); e != nullptr; e = e->next)
        if (e->type == EVENT_DATASETTE && e->size == 4)
            commands.push_back(e->data[0] | (e->data[1] << 8) | (e->data[2] << 16)
                               | (static_cast<uint32_t>(e->data[3]) << 24));
    EXPECT_EQ(commands, (std::vector<uint32_t>{DATASETTE_CONTROL_PLAY, DATASETTE_CONTROL_STOP}));
}

TEST_F(datasette_machine, autostart_of_a_tap_image_presses_play_and_runs_the_program)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    std::string tap = write_tap("AUTO", basic_print_line("AUTOSTARTED"));
    ASSERT_EQ(autostart_detect_and_start(tap.c_str(), nullptr, 0, 0), 0);
    ASSERT_TRUE(test_machine_run_until_lines({"PRESS PLAY ON TAPE", "FOUND AUTO", "LOADING",
                                              "READY.", "RUN", "AUTOSTARTED"},
                                             70))
        << screen_text_all();
}

} // namespace
