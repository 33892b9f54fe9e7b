// Recording the machine's input against a start snapshot and playing it
// back: typed keys and a joystick move, replayed at the clocks they reached
// the machine, bring it to the same screen and memory as the recorded run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "core/event.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

// PC set-1 scan codes, as the positional keymap numbers host keys.
constexpr int32_t KEY_1 = 2, KEY_2 = 3, KEY_4 = 5, KEY_5 = 6, KEY_9 = 10, KEY_Y = 21,
                  KEY_RETURN = 28, KEY_S = 31;
// The keys typed here, at their C64 matrix places (row, column).
const char keymap_text[] = "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n"
                           "2 7 0 8\n3 7 3 8\n5 1 3 8\n6 2 0 8\n10 4 0 8\n"
                           "21 3 1 8\n28 0 1 8\n31 1 5 8\n";

// At $C000: copy $DC00 to the screen and count the passes that see
// joystick 2 held up in $0591, so the count depends on the exact clocks at
// which the stick moved.
//   loop: LDA $DC00 / STA $0590 / LSR A / BCS skip / INC $0591 / skip: JMP loop
const std::vector<uint8_t> joystick_counter = {
    0x00, 0xc0, 0xad, 0x00, 0xdc, 0x8d, 0x90, 0x05, 0x4a,
    0xb0, 0x03, 0xee, 0x91, 0x05, 0x4c, 0x00, 0xc0,
};
constexpr uint16_t COUNTER_ADDRESS = 0x0591;

// Long enough for the keyboard's latch (under 16384 cycles) and the next
// scan by the Kernal's interrupt.
constexpr uint32_t KEY_HOLD_CYCLES = 40000;

void type_key(int32_t key)
{
    keyboard_host_key_down(key);
    test_machine_run_cycles(KEY_HOLD_CYCLES);
    keyboard_host_key_up(key);
    test_machine_run_cycles(KEY_HOLD_CYCLES);
}

// Runs to the first instruction boundary at or after the clock, with every
// stop aimed at it (slices of run_cycles would add up their overshoots).
void run_to_clock(uint32_t target)
{
    while (static_cast<int32_t>(target - maincpu_clock) > 0)
        test_machine_run_cycles(std::min<uint32_t>(target - maincpu_clock, 0x40000));
}

// Runs to the first instruction boundary at or after an absolute clock
// that lies on the other side of a reset (which puts the clock back to its
// start value): a stop asked for in cycles from now would land far beyond.
struct alarm *absolute_stop = nullptr;

void absolute_stop_reached(int32_t)
{
    alarm_unset(absolute_stop);
    maincpu_request_stop();
}

void run_across_reset_to_clock(uint32_t target)
{
    if (absolute_stop == nullptr)
        absolute_stop = alarm_create(maincpu_alarms, "EventTestStop", absolute_stop_reached);
    // The first pass may stop at once, before the reset is taken.
    do {
        alarm_set(absolute_stop, target);
        maincpu_resume();
    } while (static_cast<int32_t>(target - maincpu_clock) > 0);
}

struct machine_state {
    uint32_t clock;
    std::vector<uint8_t> ram, color_ram;
    std::string screen;
};

machine_state capture(void)
{
    return {maincpu_clock, std::vector<uint8_t>(mem_main_ram, mem_main_ram + 0x10000),
            std::vector<uint8_t>(mem_color_ram, mem_color_ram + 0x400), screen_text_all()};
}

// The types of the entries of the "EVENT" module, read straight from the
// file; the last one is the 12-byte empty entry the writer adds.
std::vector<uint32_t> recorded_types(const std::string &name, std::string *start_name)
{
    std::vector<uint32_t> types;
    uint8_t major, minor;
    snapshot_file *f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    if (f == nullptr)
        return types;
    snapshot_module *m = snapshot_module_find(f, "EVENT", &major, &minor);
    uint32_t type, clock, size;
    while (m != nullptr && snapshot_get_dword(m, &type) == 0 && snapshot_get_dword(m, &clock) == 0
           && snapshot_get_dword(m, &size) == 0 && size < 0x1000) {
        std::vector<uint8_t> data(size);
        if (size > 0 && snapshot_get_bytes(m, data.data(), size) < 0)
            break;
        if (type == EVENT_INITIAL && size > 1)
            *start_name = reinterpret_cast<const char *>(data.data() + 1);
        types.push_back(type);
    }
    if (m != nullptr)
        snapshot_module_finish(m);
    snapshot_file_close(f);
    return types;
}

TEST(event_playback, recorded_keys_and_joystick_replay_to_the_same_screen_and_memory)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir dir;
    const std::string start = dir.file("start.qsf"), end = dir.file("end.qsf");
    ASSERT_EQ(resource_set("EventStartSnapshot", start.c_str()), 0);
    ASSERT_EQ(resource_set("EventEndSnapshot", end.c_str()), 0);
    ASSERT_EQ(resource_set("EventStartMode", 0), 0);
    ASSERT_EQ(keyboard_load_keymap(dir.write("keys.qkm", keymap_text).c_str()), 0);
    test_machine_load_prg(joystick_counter);

    // Record: the start snapshot is written at the next instruction.
    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_TRUE(event_is_recording());
    EXPECT_EQ(event_start_playback(), -1);
    EXPECT_EQ(event_start_recording(), -1);
    for (int32_t key : {KEY_S, KEY_Y, KEY_S, KEY_4, KEY_9, KEY_1, KEY_5, KEY_2, KEY_RETURN})
        type_key(key);
    test_machine_run_cycles(20000);
    joystick_set_port_value(2, JOYSTICK_UP);
    test_machine_run_cycles(90000);
    // Released before the end: the start state holds no joystick either.
    joystick_set_port_value(2, 0);
    test_machine_run_cycles(40000);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_FALSE(event_is_recording());
    EXPECT_EQ(event_stop_recording(), -1);

    const uint32_t target = maincpu_clock + 100000;
    run_to_clock(target);
    machine_state recorded = capture();
    ASSERT_TRUE(screen_text_contains("SYS49152")) << recorded.screen;
    ASSERT_NE(recorded.ram[COUNTER_ADDRESS], 0) << "the joystick move never reached the program";

    std::string start_name;
    std::vector<uint32_t> types = recorded_types(end, &start_name);
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(types.front(), EVENT_INITIAL);
    EXPECT_EQ(start_name, start);
    EXPECT_EQ(types[types.size() - 2], EVENT_LIST_END);
    EXPECT_EQ(types.back(), EVENT_LIST_END);
    // Each key down and up is one matrix change; the stick moved twice.
    EXPECT_EQ(std::count(types.begin(), types.end(), EVENT_KEYBOARD_MATRIX), 18);
    EXPECT_EQ(std::count(types.begin(), types.end(), EVENT_JOYSTICK_VALUE), 2);

    // Play back. The clock goes back to the start first, so that the run
    // that takes the playback's trap stops at once, before the target.
    ASSERT_EQ(machine_load_snapshot(start.c_str(), 0), 0);
    ASSERT_EQ(event_start_playback(), 0);
    test_machine_run_cycles(1);
    ASSERT_TRUE(event_is_playing());
    EXPECT_EQ(event_start_recording(), -1);
    EXPECT_EQ(event_start_playback(), -1);
    // Host keys are not the machine's input while the recording plays.
    keyboard_host_key_down(KEY_Y);
    run_to_clock(target);
    keyboard_host_key_up(KEY_Y);
    EXPECT_FALSE(event_is_playing()) << "the end entry stops the playback";
    machine_state played = capture();

    EXPECT_EQ(played.clock, recorded.clock);
    EXPECT_EQ(played.screen, recorded.screen);
    EXPECT_EQ(played.ram[COUNTER_ADDRESS], recorded.ram[COUNTER_ADDRESS]);
    EXPECT_TRUE(played.ram == recorded.ram) << "RAM differs after playback";
    EXPECT_TRUE(played.color_ram == recorded.color_ram);
    EXPECT_EQ(event_stop_playback(), -1);
}

// A recording that starts with a hard reset: playback asks for the same
// reset and schedules the first event only once the reset ran, so the
// clocks (counted from the reset) line up again.
TEST(event_playback, recording_from_a_hard_reset_replays_after_the_reset)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir dir;
    ASSERT_EQ(keyboard_load_keymap(dir.write("keys.qkm", keymap_text).c_str()), 0);
    ASSERT_EQ(resource_set("EventEndSnapshot", dir.file("end.qsf").c_str()), 0);
    ASSERT_EQ(resource_set("EventStartMode", 2), 0);
    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_TRUE(event_is_recording());
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    for (int32_t key : {KEY_S, KEY_Y, KEY_S, KEY_RETURN})
        type_key(key);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_FALSE(event_is_recording());
    const uint32_t target = maincpu_clock + 100000;
    run_to_clock(target);
    machine_state recorded = capture();
    ASSERT_TRUE(screen_text_contains("?SYNTAX  ERROR")) << recorded.screen;

    ASSERT_EQ(event_start_playback(), 0);
    run_across_reset_to_clock(target);
    EXPECT_FALSE(event_is_playing()) << "the end entry stops the playback";
    machine_state played = capture();
    EXPECT_EQ(played.clock, recorded.clock);
    EXPECT_EQ(played.screen, recorded.screen);
    EXPECT_TRUE(played.ram == recorded.ram) << "RAM differs after playback";
}

// Recording goes on when its end snapshot cannot be written, and the
// events after that failure reach the next end snapshot; a later recording
// in "continue" mode carries on from that end state and its events.
TEST(event_playback, events_after_a_failed_end_snapshot_and_a_continued_recording_are_kept)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir dir;
    ASSERT_EQ(keyboard_load_keymap(dir.write("keys.qkm", keymap_text).c_str()), 0);
    const std::string start = dir.file("start.qsf"), end = dir.file("end.qsf");
    ASSERT_EQ(resource_set("EventStartSnapshot", dir.file("missing/start.qsf").c_str()), 0);
    ASSERT_EQ(resource_set("EventStartMode", 0), 0);
    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    EXPECT_FALSE(event_is_recording()) << "no start snapshot, no recording";

    ASSERT_EQ(resource_set("EventStartSnapshot", start.c_str()), 0);
    ASSERT_EQ(resource_set("EventEndSnapshot", dir.file("missing/end.qsf").c_str()), 0);
    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_TRUE(event_is_recording());
    type_key(KEY_S);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_TRUE(event_is_recording()) << "a failed end snapshot leaves the recording on";

    ASSERT_EQ(resource_set("EventEndSnapshot", end.c_str()), 0);
    type_key(KEY_Y);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_FALSE(event_is_recording());
    std::string start_name;
    const std::vector<uint32_t> first = {EVENT_INITIAL, EVENT_KEYBOARD_MATRIX, EVENT_KEYBOARD_MATRIX,
                                         EVENT_KEYBOARD_MATRIX, EVENT_KEYBOARD_MATRIX,
                                         EVENT_LIST_END, EVENT_LIST_END};
    EXPECT_EQ(recorded_types(end, &start_name), first);

    ASSERT_EQ(resource_set("EventStartMode", 1), 0);
    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_TRUE(event_is_recording());
    type_key(KEY_RETURN);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_FALSE(event_is_recording());
    std::vector<uint32_t> continued = first;
    continued.insert(continued.end() - 2, {EVENT_KEYBOARD_MATRIX, EVENT_KEYBOARD_MATRIX});
    EXPECT_EQ(recorded_types(end, &start_name), continued);
    EXPECT_EQ(start_name, start);
}

TEST(event_playback, end_snapshot_without_events_plays_nothing_and_stops)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir dir;
    const std::string start = dir.file("start.qsf"), end = dir.file("end.qsf");
    ASSERT_EQ(machine_save_snapshot(start.c_str(), 1, 1, 0), 0);
    ASSERT_EQ(machine_save_snapshot(end.c_str(), 1, 1, 0), 0);
    ASSERT_EQ(resource_set("EventStartSnapshot", start.c_str()), 0);
    ASSERT_EQ(resource_set("EventEndSnapshot", end.c_str()), 0);

    ASSERT_EQ(event_start_playback(), 0);
    test_machine_run_cycles(20000);
    EXPECT_FALSE(event_is_playing());
    const event_entry *first = event_list_first();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->type, EVENT_LIST_END);
}

// "-playback" is read before the processor exists; the playback starts with
// the first reset after it, not before (a reset would run over the start
// state the playback restored).
TEST(event_playback, playback_option_starts_at_the_next_reset)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir dir;
    ASSERT_EQ(keyboard_load_keymap(dir.write("keys.qkm", keymap_text).c_str()), 0);
    ASSERT_EQ(resource_set("EventStartSnapshot", dir.file("start.qsf").c_str()), 0);
    ASSERT_EQ(resource_set("EventEndSnapshot", dir.file("end.qsf").c_str()), 0);
    ASSERT_EQ(resource_set("EventStartMode", 0), 0);
    ASSERT_EQ(event_start_recording(), 0);
    test_machine_run_cycles(100);
    type_key(KEY_S);
    ASSERT_EQ(event_stop_recording(), 0);
    test_machine_run_cycles(100);
    ASSERT_FALSE(event_is_recording());

    char program[] = "qarn", option[] = "-playback";
    char *argv[] = {program, option, nullptr};
    int argc = 2;
    ASSERT_EQ(cmdline_apply(&argc, argv), 0);
    test_machine_run_cycles(1000);
    EXPECT_FALSE(event_is_playing());
    // The reset puts the clock back to its start value; this run reaches
    // past the recording's end, which stops the playback.
    test_machine_hard_reset();
    test_machine_run_cycles(200000);
    EXPECT_FALSE(event_is_playing());
    // The replayed key at the prompt of the restored start state.
    std::vector<std::string> lines = screen_text_lines();
    auto ready = std::find(lines.begin(), lines.end(), "READY.");
    ASSERT_NE(ready, lines.end()) << screen_text_all();
    ASSERT_NE(ready + 1, lines.end());
    EXPECT_EQ((ready + 1)->substr(0, 1), "S") << screen_text_all();
}

} // namespace
