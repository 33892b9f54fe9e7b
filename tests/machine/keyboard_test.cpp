// The keyboard: keymap files with every keyword and their refusal of keys
// off the matrix, the shift keys a host key presses or lifts, the latch that
// shows a change to CIA1 only after its random delay, keys handed to the
// joystick keysets, and the keymap settings.

#include "machine/keyboard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/file_util.h"
#include "core/alarm.h"
#include "core/random.h"
#include "core/sysfile.h"
#include "machine/joystick.h"
#include "machine/maincpu.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace {

// Runs the keyboard code against keymap files written to a temporary directory and compares the
// outcome as sets of (row, column) pairs or as log lines. A typical test loads a keymap, presses
// and releases host keys, and reads the live matrix; keymap contents are checked by having the
// writer put the table out as text. Key changes reach the live matrix first and the published one
// when the latch alarm fires, so latch tests move the clock to that alarm. The clock, matrices,
// keymap and joystick values are shared by the whole process, so the fixture sets them up anew for
// each test.
typedef std::pair<int, int> position; // row, column
typedef std::set<position> positions;

// The call's return value is dropped, so a caller that needs it stores it through a reference or
// puts its EXPECT inside the call. Googletest allows one stderr capture at a time, so the call
// must not use logged() or load() itself.
template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

positions matrix_keys(const uint32_t *rows)
{
    // Bit c of a row word is column c, so a row 1 word of 0x04 yields {1, 2}. The inner loop walks
    // the full 32 bits, so a stray bit beyond the last column shows up as an unexpected pair
    // instead of going unseen.
    positions keys;
    for (int r = 0; r < KEYBOARD_MATRIX_ROWS; r++)
        for (int c = 0; c < 32; c++)
            if (rows[r] & (1u << c))
                keys.insert({r, c});
    return keys;
}

// The column words must mirror the row words.
positions column_keys(const uint32_t *columns)
{
    // Here the word index is the column and the bit is the row, yet pairs are still stored row
    // first. That lets a test compare both matrices with the same expected set.
    positions keys;
    for (int c = 0; c < KEYBOARD_MATRIX_COLUMNS; c++)
        for (int r = 0; r < 32; r++)
            if (columns[c] & (1u << r))
                keys.insert({r, c});
    return keys;
}

// Holds the pointer passed to each hook call, not a copy of the matrix. Tests use it to count the
// calls and to check which array was handed over.
std::vector<const uint32_t *> hook_calls;
void record_hook(const uint32_t *matrix)
{
    hook_calls.push_back(matrix);
}

// C64 keys of the test keymap.
constexpr position LEFT_SHIFT = {1, 7}, RIGHT_SHIFT = {6, 4}, CRSR_DOWN = {0, 7}, KEY_A = {1, 2},
                   KEY_MINUS = {5, 3}, KEY_EQUALS = {6, 5};
// Host key numbers as they stand in the first field of the entry lines below; the two must be
// changed together.
constexpr int32_t HOST_LSHIFT = 42, HOST_RSHIFT = 54, HOST_UP = 90, HOST_A = 30,
                  HOST_MINUS = 12, HOST_EQUALS = 13;
// An entry line is host key, row, column, shift flag. With the virtual shift set to RSHIFT,
// pressing 90 puts down both {6, 4} and {0, 7}. The leading "!CLEAR" lets a test read this text
// again, with lines of its own added, without keeping entries from an earlier load.
const char test_keymap[] = "!CLEAR\n"
                           "!LSHIFT 1 7\n"
                           "!RSHIFT 6 4\n"
                           "!VSHIFT RSHIFT\n"
                           "42 1 7 2\n"   // left shift
                           "54 6 4 4\n"   // right shift
                           "90 0 7 1\n"   // cursor up: shifted CRSR-DOWN
                           "30 1 2 8\n"   // A, shifted as the user holds shift
                           "12 5 3 0\n"   // -, never shifted
                           "13 6 5 16\n"; // =, never shifted

struct keyboard_fixture : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        maincpu_create_scheduler();
        // The latch tests count from this value: a delay d puts the alarm at 1000 + d.
        maincpu_clock = 1000;
        system_file_setup("C64");
        // The temporary directory leads the search path, so load() can pass a bare name such as
        // t.qkm and have the file it just wrote found.
        system_file_set_directory((dir.path + ":$$").c_str(), 0);
        // As start-up does: both latches on the new scheduler.
        logged([] { keyboard_setup(); });
        joystick_setup();
        // With no port on a keyset, keyset keys are not taken for the joystick. A test that wants
        // them there assigns a port itself.
        joystick_port_keyset[1] = joystick_port_keyset[2] = 0;
        // Other tests in this process may leave the ports held.
        for (int port = 0; port < JOYSTICK_PORTS; port++)
            joystick_value_pending[port] = joystick_value[port] = 0;
        keyboard_matrix_clear();
        hook_calls.clear();
        keyboard_set_machine_callback(record_hook);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a keymap
        // that was not read cleanly.
        ASSERT_EQ(load(test_keymap), (std::vector<std::string>{}));
    }
    void TearDown() override
    {
        // The hook, the keymap and its file names outlive the fixture object, so they are taken
        // down here; otherwise the next test in this process would start with them.
        keyboard_set_machine_callback(nullptr);
        keyboard_free_keymap();
        keyboard_free_keymap_names();
        maincpu_delete_scheduler();
        system_file_release();
        system_file_release_directory();
    }

    // Reads text as a keymap file; the lines it logged besides the loading
    // message.
    std::vector<std::string> load(const std::string &text, const std::string &name = "t.qkm")
    {
        dir.write(name, text);
        // Starts at -1 so that the check below passes only if the loader really returned 0.
        // Refused entry lines do not change that result: the loader reports them and still returns
        // 0, which is why callers look at the returned messages instead.
        int result = -1;
        std::vector<std::string> lines = logged([&] { result = keyboard_load_keymap(name.c_str()); });
        EXPECT_EQ(result, 0);
        std::vector<std::string> others;
        // The whole log is filtered, not just its first line, because a file read through
        // "!INCLUDE" logs a loading message of its own.
        for (const std::string &line : lines)
            if (line.rfind("Keyboard: Loading keymap", 0) != 0)
                others.push_back(line);
        return others;
    }

    // The current keymap as the writer puts it, from "!CLEAR" on.
    std::string written()
    {
        std::string name = dir.file("written.qkm");
        EXPECT_EQ(keymap_write(name.c_str()), 0);
        std::string text = dir.read("written.qkm");
        // The search includes the line end before "!CLEAR", and start + 1 then skips it, so the
        // result begins at the exclamation mark. If the keyword is missing, the whole file is
        // returned and a failed comparison shows what was written.
        size_t start = text.find("\n!CLEAR\n");
        return start == std::string::npos ? text : text.substr(start + 1);
    }

    static void run_latch()
    {
        // With nothing pending, next_clock holds a marker and not a time, so it must not be copied
        // into the clock.
        if (maincpu_alarms->next_clock == ALARM_NONE_PENDING)
            return;
        // The dispatcher gets the clock at exactly the alarm's time, so the alarm is due without
        // the test knowing its random delay. One call handles the next alarm time and does not
        // drain later ones.
        maincpu_clock = maincpu_alarms->next_clock;
        alarm_dispatch(maincpu_alarms, &maincpu_clock);
    }

    // Reads the live matrix, which changes at the key event itself; checks made with it need no
    // run_latch() first.
    static positions pressed() { return matrix_keys(keyboard_key_matrix); }
};

// --- Keymap files ------------------------------------------------------

TEST_F(keyboard_fixture, after_the_shut_down_a_keymap_index_waits_for_the_next_set_up)
{
    // A second start in the same process sets its factory values, the
    // keymap index before the file names, with no file named yet.
    int index = keyboard_keymap_index;
    keyboard_free_keymap();
    keyboard_free_keymap_names();
    // The index is 0 or 1, so 1 - index is the other one and both calls change it. With the keymap
    // and names freed, a missing name is accepted here; once a keymap is loaded, the same kind of
    // call returns -1, as the keymap settings test below expects.
    EXPECT_EQ(keyboard_set_keymap_index(1 - index, 0), 0);
    EXPECT_EQ(keyboard_set_keymap_index(index, 0), 0);
}

TEST_F(keyboard_fixture, entry_lines_place_host_keys_and_a_repeated_key_replaces_its_entry)
{
    EXPECT_EQ(load("!CLEAR\n"
                   "30 1 2 8\n"
                   "30:1,5 8\n"          // the key ends at ':', row and column at ','
                   "  31\t2\t5\t0\n"     // a line starting with a blank is an entry
                   "# 32 3 3 8\n"
                   "\n"
                   "33 3 3 8"),          // no line end after the last line
              (std::vector<std::string>{}));
    // Key 30 keeps its first place but has the position of its second line. Key 32 is absent
    // because its line is a comment, and there is no "!VSHIFT" line because "!CLEAR" dropped the
    // setting made by the fixture's keymap.
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n"
                         "30 1 5 8\n31 2 5 0\n33 3 3 8\n\n");
    // Presses the key from the unterminated last line, to show that the entry works as well as
    // being listed.
    keyboard_host_key_down(33);
    EXPECT_EQ(pressed(), (positions{{3, 3}}));
    keyboard_host_key_up(33);
    EXPECT_EQ(pressed(), (positions{}));
}

TEST_F(keyboard_fixture, lines_without_column_or_shift_flag_are_dropped)
{
    // The two incomplete lines are dropped without a message, unlike the lines with bad numbers in
    // the test further down, so the expected log is empty.
    EXPECT_EQ(load("!CLEAR\n"
                   "40 1\n"     // no column
                   "41 1 2\n"   // a C64 key needs its shift flag
                   "42 -3 0\n"  // a negative row does not
                   "43 2 2 8\n"),
              (std::vector<std::string>{}));
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n"
                         "43 2 2 8\n\n"
                         "#\n# Restore key mappings\n#\n42 -3 0\n\n");
}

TEST_F(keyboard_fixture, dos_line_ends_are_read_like_plain_ones)
{
    // The include name and the shift name both end right before a carriage return. If it stayed
    // attached, inc.qkm would not be found and LSHIFT would not be recognised, and both would be
    // missing from the text below.
    dir.write("inc.qkm", "50 4 4 8\r\n");
    EXPECT_EQ(load("!CLEAR\r\n!VSHIFT LSHIFT\r\n!INCLUDE inc.qkm\r\n51 5 5 1\r\n"),
              (std::vector<std::string>{}));
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT LSHIFT\n\n"
                         "50 4 4 8\n51 5 5 1\n\n");
}

// A keymap must never press a key outside the 8x8 matrix: such lines are
// refused with a message, and the rest of the file is read.
TEST_F(keyboard_fixture, rows_and_columns_off_the_matrix_are_refused_with_a_message)
{
    struct bad_line { const char *line; const char *message; };
    // Rows -1 to -4 are not matrix rows and have column limits of their own: -3 and -4 accept 0
    // and 1 but refuse 2, and the keyset rows refuse -1 and 10. Row -5 has no meaning, so it is
    // refused like row 8, the first one past the matrix.
    static const bad_line cases[] = {
        {"17 -5 3", "Bad row/column value (-5/3) for keysym `17'."},
        {"17 8 0 8", "Bad row/column value (8/0) for keysym `17'."},
        {"17 99 0 8", "Bad row/column value (99/0) for keysym `17'."},
        {"17 0 8 8", "Bad row/column value (0/8) for keysym `17'."},
        {"17 3 40 8", "Bad row/column value (3/40) for keysym `17'."},
        {"17 1 -1 8", "Bad row/column value (1/-1) for keysym `17'."},
        {"17 -1 10", "Bad row/column value (-1/10) for keysym `17'."},
        {"17 -2 -1", "Bad row/column value (-2/-1) for keysym `17'."},
        {"17 -3 2", "Bad row/column value (-3/2) for keysym `17'."},
        {"17 -4 2", "Bad row/column value (-4/2) for keysym `17'."},
        {"!LSHIFT 8 0", "Bad row/column value (8/0) for keysym `LSHIFT'."},
        {"!RSHIFT 0 99", "Bad row/column value (0/99) for keysym `RSHIFT'."},
        {"-5 1 1 8", "Could not find key `-5'!"},
    };
    // "!CLEAR" also forgets the virtual shift.
    const std::string empty = "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n\n";
    for (const bad_line &k : cases) {
        EXPECT_EQ(load(std::string("!CLEAR\n") + k.line + "\n"),
                  (std::vector<std::string>{std::string("Keyboard: Error - ") + k.message}))
            << k.line;
        // The same text is expected for the "!LSHIFT 8 0" and "!RSHIFT 0 99" cases: a refused
        // position leaves the earlier one, 1 7 or 6 4, in force.
        EXPECT_EQ(written(), empty) << k.line;
        // Also presses the key, so that an entry the writer failed to list would still be noticed.
        keyboard_host_key_down(17);
        EXPECT_EQ(pressed(), (positions{})) << k.line;
        keyboard_host_key_up(17);
    }
    // The lines after a bad one still count.
    EXPECT_EQ(load("!CLEAR\n17 20 1 8\n18 2 1 8\n").size(), 1u);
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n18 2 1 8\n\n");
}

TEST_F(keyboard_fixture, writer_lists_every_kind_of_key_and_reads_back_the_same)
{
    EXPECT_EQ(load("!CLEAR\n!LSHIFT 2 3\n!RSHIFT 4 5\n!VSHIFT LSHIFT\n"
                   "10 1 1 8\n50 -1 0\n52 -1 8\n51 -2 3\n"
                   "60 -3 0\n61 -3 1\n62 -4 0\n63 -4 1\n"),
              (std::vector<std::string>{}));
    // The writer groups by kind, not by file order. Row -4 stands for two different keys told
    // apart by the column: 62 with column 0 goes under 40/80, 63 with column 1 under CAPS.
    const std::string expected = "!CLEAR\n!LSHIFT 2 3\n!RSHIFT 4 5\n!VSHIFT LSHIFT\n\n"
                                 "10 1 1 8\n\n"
                                 "#\n# Joystick 1\n#\n50 -1 0\n52 -1 8\n\n"
                                 "#\n# Restore key mappings\n#\n60 -3 0\n61 -3 1\n\n"
                                 "#\n# 40/80 column key mapping\n#\n62 -4 0\n\n"
                                 "#\n# CAPS (ASCII/DIN) key mapping\n#\n63 -4 1\n\n";
    // Keyset 2 has no fire key, so the writer leaves it out.
    std::string text = written();
    EXPECT_EQ(text, expected);

    std::string whole = dir.read("written.qkm");
    EXPECT_EQ(whole.rfind("# QARN keyboard mapping file\n", 0), 0u);
    dir.write("again.qkm", whole);
    // Empties the table before the written file is read back, so that the entries compared below
    // come from again.qkm and not from the first load.
    EXPECT_EQ(load("!CLEAR\n"), (std::vector<std::string>{}));
    EXPECT_EQ(load(whole, "again.qkm"), (std::vector<std::string>{}));
    EXPECT_EQ(written(), expected);

    // A missing name and a path that cannot be opened both give -1 instead of a crash or a silent
    // success.
    EXPECT_EQ(keymap_write(nullptr), -1);
    EXPECT_EQ(keymap_write(dir.file("no/such/dir.qkm").c_str()), -1);
}

TEST_F(keyboard_fixture, clear_forgets_keys_and_keysets_but_keeps_the_shift_positions)
{
    // There is no "!CLEAR" here, so these lines are added to the fixture's keymap.
    load("!LSHIFT 2 3\n!RSHIFT 4 5\n10 1 1 8\n50 -1 0\n60 -3 0\n62 -4 0\n63 -4 1\n");
    joystick_port_keyset[1] = 1;
    // Key 50 is column 0 of keyset 1, which is fire, and port 1 uses that keyset, so the press is
    // passed to the joystick and stays pending there while the keymap is cleared.
    keyboard_host_key_down(50);
    ASSERT_EQ(joystick_value_pending[1], JOYSTICK_FIRE);

    EXPECT_EQ(load("!CLEAR\n"), (std::vector<std::string>{}));
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 2 3\n!RSHIFT 4 5\n\n\n");
    EXPECT_EQ(joystick_keyset_key(1, 0), -1);
    // The keyset forgot the key: its release reaches nothing.
    keyboard_host_key_up(50);
    EXPECT_EQ(joystick_value_pending[1], JOYSTICK_FIRE);
    // Nothing else would let go of the fire button, since the key that pressed it is no longer
    // known.
    joystick_set_port_value(1, 0);
}

TEST_F(keyboard_fixture, undef_moves_the_last_entry_into_the_gap_and_unknown_keywords_are_ignored)
{
    EXPECT_EQ(load("!CLEAR\n10 1 1 8\n11 1 2 8\n12 1 3 8\n!UNDEF 10\n!UNDEF 99\n"
                   "!FOO 1 2\n!\n!VSHIFT SOMETHING\n"),
              (std::vector<std::string>{}));
    // Removing 10 from the table 10, 11, 12 copies 12 into the first slot and shortens the table,
    // giving 12, 11. Table order is therefore not file order after an "!UNDEF". The unknown shift
    // name leaves no virtual shift set, so no "!VSHIFT" line appears.
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n12 1 3 8\n11 1 2 8\n\n");
}

TEST_F(keyboard_fixture, include_merges_a_file_and_refuses_to_read_itself_again)
{
    dir.write("inc.qkm", "31 1 5 8\n!VSHIFT LSHIFT\n");
    EXPECT_EQ(load("!CLEAR\n30 1 2 8\n!INCLUDE inc.qkm\n32 2 2 8\n!INCLUDE missing.qkm\n"),
              (std::vector<std::string>{}));
    // Key 31 stands between 30 and 32 because the included file is read at the point of its
    // keyword. The missing file is passed over without an error message, and key 32 shows that
    // lines before it were not lost.
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n!VSHIFT LSHIFT\n\n"
                         "30 1 2 8\n31 1 5 8\n32 2 2 8\n\n");

    // A file that includes itself through another.
    dir.write("b.qkm", "!INCLUDE a.qkm\n41 4 1 8\n");
    EXPECT_EQ(load("!CLEAR\n!INCLUDE b.qkm\n40 4 0 8\n", "a.qkm"),
              (std::vector<std::string>{"Keyboard: Error - Keymap `" + dir.file("a.qkm")
                                        + "' is already being read; !INCLUDE ignored."}));
    // Key 41 comes first: b.qkm is read to its end, apart from the refused keyword, before a.qkm
    // goes on with key 40.
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n41 4 1 8\n40 4 0 8\n\n");
}

TEST_F(keyboard_fixture, include_chains_end_at_their_depth_limit)
{
    // n0 includes n1, n1 includes n2 ... n29 ends the chain.
    for (int i = 1; i < 30; i++) {
        std::string text = "!INCLUDE n";
        text += std::to_string(i + 1);
        text += ".qkm\n";
        text += std::to_string(100 + i);
        text += " 2 2 8\n";
        std::string name = "n";
        name += std::to_string(i);
        name += ".qkm";
        dir.write(name, text);
    }
    dir.write("n0.qkm", "!CLEAR\n!INCLUDE n1.qkm\n");
    std::vector<std::string> lines;
    lines = logged([] { EXPECT_EQ(keyboard_load_keymap("n0.qkm"), 0); });
    int loaded = 0, refused = 0;
    for (const std::string &line : lines) {
        // The comparison yields 0 or 1, which is added to the count; rfind with position 0 tests
        // whether the line starts with the text.
        loaded += line.rfind("Keyboard: Loading keymap", 0) == 0;
        refused += line == "Keyboard: Error - Keymap `n16.qkm' nested too deeply; !INCLUDE ignored.";
    }
    // Files n0 to n15 make 16 nested levels, each with one loading message. The refusal of n16
    // comes once, and n17 and later are not reached because the file that names n17 is not read.
    EXPECT_EQ(loaded, 16);
    EXPECT_EQ(refused, 1);
}

// A keymap naming a device or a FIFO (an open of a FIFO waits for a writer,
// /dev/zero never ends) or an oversized file, given directly or through
// !INCLUDE: refused with a message, and the reading goes on.
TEST_F(keyboard_fixture, keymaps_that_are_no_regular_file_or_too_long_are_refused)
{
    std::string fifo = dir.file("fifo.qkm");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // One byte over the limit, the smallest size that must be refused. The content is a single
    // comment line, so the size is the only thing to complain about.
    std::string big = dir.write("big.qkm", std::string(FILE_TEXT_MAX_SIZE, '#') + "\n");
    struct refused_case {
        std::string name, message;
    };
    const refused_case cases[] = {
        {"/dev/zero", "`/dev/zero' is not a regular file; not read."},
        {fifo, "`" + fifo + "' is not a regular file; not read."},
        {big, "`" + big + "' is larger than 1048576 bytes; not read."},
    };
    for (const refused_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 0 so that the expected -1 must come from the loader.
        int result = 0;
        std::vector<std::string> lines = logged([&] { result = keyboard_load_keymap(c.name.c_str()); });
        EXPECT_EQ(result, -1);
        EXPECT_EQ(lines, (std::vector<std::string>{c.message}));
        // Given directly, such a file makes the load return -1; through "!INCLUDE" only that
        // keyword fails, load() still sees 0, and key 30 after it is read.
        EXPECT_EQ(load("!CLEAR\n!INCLUDE " + c.name + "\n30 1 2 8\n"), (std::vector<std::string>{c.message}));
        EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n30 1 2 8\n\n");
    }
}

// --- Shift keys ----------------------------------------------------------

struct key_step {
    // One press or release of a host key. The set named after is the complete matrix expected once
    // the step is done, not just what the step changed.
    int32_t key;
    bool down;
    positions after;
};
struct shift_case {
    const char *name;
    const char *keymap; // read after the test keymap
    std::vector<key_step> steps;
};

TEST_F(keyboard_fixture, host_keys_press_and_lift_the_shift_keys_their_entry_asks_for)
{
    // Flag 1 asks for the virtual shift, 0 and 16 for no shift, and 8 leaves the shifts alone.
    // Traced for flag 0: holding host key 42 gives {1, 7}; pressing 12 lifts that and leaves {5,
    // 3}; releasing 12 brings {1, 7} back, because 42 is still held.
    const std::vector<shift_case> cases = {
        {"a shifted key alone presses the virtual shift with it",
         "",
         {{HOST_UP, true, {RIGHT_SHIFT, CRSR_DOWN}}, {HOST_UP, false, {}}}},
        {"an unshifted key lifts a held shift while it is down",
         "",
         {{HOST_LSHIFT, true, {LEFT_SHIFT}},
          {HOST_MINUS, true, {KEY_MINUS}},
          {HOST_MINUS, false, {LEFT_SHIFT}},
          {HOST_LSHIFT, false, {}}}},
        {"flag 16 lifts the shifts like flag 0",
         "",
         {{HOST_RSHIFT, true, {RIGHT_SHIFT}},
          {HOST_EQUALS, true, {KEY_EQUALS}},
          {HOST_EQUALS, false, {RIGHT_SHIFT}},
          {HOST_RSHIFT, false, {}}}},
        {"flag 8 leaves the shifts as the user holds them",
         "",
         {{HOST_A, true, {KEY_A}},
          {HOST_LSHIFT, true, {LEFT_SHIFT, KEY_A}},
          {HOST_A, false, {LEFT_SHIFT}},
          {HOST_A, true, {LEFT_SHIFT, KEY_A}},
          {HOST_A, false, {LEFT_SHIFT}},
          {HOST_LSHIFT, false, {}}}},
        {"a held shift stays down when a shifted key is released",
         "",
         {{HOST_RSHIFT, true, {RIGHT_SHIFT}},
          {HOST_UP, true, {RIGHT_SHIFT, CRSR_DOWN}},
          {HOST_UP, false, {RIGHT_SHIFT}},
          {HOST_RSHIFT, false, {}}}},
        {"the virtual shift can be the left one",
         "!VSHIFT LSHIFT\n",
         {{HOST_UP, true, {LEFT_SHIFT, CRSR_DOWN}}, {HOST_UP, false, {}}}},
        {"without a virtual shift a shifted key presses only itself",
         "!VSHIFT\n",
         {{HOST_UP, true, {CRSR_DOWN}}, {HOST_UP, false, {}}}},
        {"a shift position with a negative row is never touched",
         "!RSHIFT -1 4\n",
         {{HOST_UP, true, {CRSR_DOWN}}, {HOST_UP, false, {}}}},
        {"a key without an entry changes nothing",
         "",
         {{77, true, {}}, {77, false, {}}}},
    };
    for (const shift_case &k : cases) {
        // The whole test keymap is read again before a case's own lines. "!CLEAR" keeps shift
        // positions, so a case's "!RSHIFT -1 4" would last into the next case if the "!RSHIFT 6 4"
        // line did not set it back.
        ASSERT_EQ(load(std::string(test_keymap) + k.keymap), (std::vector<std::string>{}));
        // Drops keys left down by an earlier case that failed, so one failure does not spoil the
        // cases after it.
        keyboard_matrix_clear();
        for (size_t i = 0; i < k.steps.size(); i++) {
            const key_step &s = k.steps[i];
            if (s.down)
                keyboard_host_key_down(s.key);
            else
                keyboard_host_key_up(s.key);
            EXPECT_EQ(pressed(), s.after) << k.name << ", step " << i;
            EXPECT_EQ(column_keys(keyboard_column_matrix), s.after) << k.name << ", step " << i;
        }
    }
}

// --- The latch -----------------------------------------------------------

TEST_F(keyboard_fixture, a_key_reaches_cia1_only_when_the_latch_fires)
{
    random_set_seed(11);
    // Draws the delay in advance: seeding again with the same value makes the key press draw the
    // same number. This works as long as the press takes the first number after the seed. The mask
    // limits the delay to 0 to 16383 cycles.
    uint32_t delay = random_next() & 0x3fff;
    random_set_seed(11);
    keyboard_host_key_down(HOST_A);
    EXPECT_EQ(pressed(), (positions{KEY_A}));
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{}));
    EXPECT_EQ(maincpu_alarms->next_clock, 1000 + delay);

    // One cycle before the alarm is due, dispatching must neither publish the key nor call the
    // hook.
    maincpu_clock = 1000 + delay - 1;
    alarm_dispatch(maincpu_alarms, &maincpu_clock);
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{}));
    EXPECT_TRUE(hook_calls.empty());

    run_latch();
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{KEY_A}));
    EXPECT_EQ(column_keys(keyboard_published_columns), (positions{KEY_A}));
    EXPECT_EQ(hook_calls, (std::vector<const uint32_t *>{keyboard_published_matrix}));
    EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING);
    // A release goes through the latch too, so the published matrix is checked after another
    // alarm.
    keyboard_host_key_up(HOST_A);
    run_latch();
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{}));
}

TEST_F(keyboard_fixture, a_second_key_before_the_latch_moves_it_and_both_show_together)
{
    random_set_seed(5);
    uint32_t first = random_next() & 0x3fff, second = random_next() & 0x3fff;
    // The second key is pressed 10 cycles after the first, so the first alarm must still lie ahead
    // at that moment, and the second delay must not be zero, or the alarm would be due at once.
    ASSERT_GT(first, 10u);
    ASSERT_GT(second, 0u);
    random_set_seed(5);
    keyboard_host_key_down(HOST_A);
    maincpu_clock += 10;
    keyboard_host_key_down(HOST_MINUS);
    // The new delay counts from the second press, at 1010, and replaces the first alarm instead of
    // adding another.
    EXPECT_EQ(maincpu_alarms->next_clock, 1010 + second);

    maincpu_clock = 1000 + first;
    // The old alarm time can be checked only if it comes before the new one. With delays 100 and
    // 200, nothing may show at 1100 because the alarm is now at 1210; with 300 and 100 the alarm
    // at 1110 would already be due at 1300, so the check is skipped. run_latch() then sets the
    // clock to the alarm time in both cases.
    if (first < 10 + second) {
        alarm_dispatch(maincpu_alarms, &maincpu_clock);
        EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{}));
    }
    run_latch();
    EXPECT_EQ(maincpu_clock, 1010 + second);
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{KEY_A, KEY_MINUS}));
    EXPECT_EQ(hook_calls.size(), 1u);
    keyboard_host_key_up(HOST_A);
    keyboard_host_key_up(HOST_MINUS);
}

TEST_F(keyboard_fixture, keys_set_directly_or_played_back_show_at_once)
{
    keyboard_set_matrix_key_now(2, 5, 1);
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{{2, 5}}));
    EXPECT_EQ(column_keys(keyboard_published_columns), (positions{{2, 5}}));
    EXPECT_EQ(hook_calls.size(), 1u);
    // Positions just outside either end of the matrix are ignored: neither -1 nor 8 sets a bit,
    // for rows or for columns.
    keyboard_set_matrix_key_now(-1, 5, 1);
    keyboard_set_matrix_key_now(2, -1, 1);
    keyboard_set_matrix_key_now(8, 0, 1);
    keyboard_set_matrix_key_now(0, 8, 1);
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{{2, 5}}));
    EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING);

    // A recorded matrix: row 1 column 2 and row 7 column 7, little-endian
    // row words.
    uint8_t recorded[KEYBOARD_MATRIX_BYTES] = {};
    // Each row takes four bytes with the lowest first, so row 1 starts at byte 4 and 0x04 is its
    // bit 2; row 7 starts at byte 28 and 0x80 is its bit 7.
    recorded[4 * 1] = 0x04;
    recorded[4 * 7] = 0x80;
    keyboard_replay_matrix_event(0, recorded);
    // The recording replaces the matrix and is not merged into it: {2, 5}, set above, is gone.
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{{1, 2}, {7, 7}}));
    EXPECT_EQ(column_keys(keyboard_published_columns), (positions{{1, 2}, {7, 7}}));
    EXPECT_EQ(pressed(), (positions{{1, 2}, {7, 7}}));
    EXPECT_EQ(hook_calls.size(), 2u);

    keyboard_matrix_clear();
    EXPECT_EQ(pressed(), (positions{}));
    EXPECT_EQ(matrix_keys(keyboard_published_matrix), (positions{}));
    EXPECT_EQ(column_keys(keyboard_published_columns), (positions{}));
    // Still 2, one for the key and one for the replay: clearing the matrices does not call the
    // hook.
    EXPECT_EQ(hook_calls.size(), 2u);
}

// --- Keys that are not on the matrix ---------------------------------------

TEST_F(keyboard_fixture, keyset_keys_go_to_the_joystick_while_a_port_uses_the_keyset)
{
    // Key 70 is both up in keyset 2 and C64 key {1, 2}, to show which meaning wins. Key 71 belongs
    // to keyset 1 alone and has no matrix entry to fall back on.
    load("70 -2 8\n70 1 2 8\n71 -1 0\n");
    joystick_port_keyset[2] = 2;
    keyboard_host_key_down(70);
    EXPECT_EQ(joystick_value_pending[2], JOYSTICK_UP);
    EXPECT_EQ(pressed(), (positions{}));
    keyboard_host_key_up(70);
    EXPECT_EQ(joystick_value_pending[2], 0);

    // No port uses keyset 2 or keyset 1: the keymap has the key.
    joystick_port_keyset[2] = 0;
    keyboard_host_key_down(70);
    keyboard_host_key_down(71);
    EXPECT_EQ(joystick_value_pending[2], 0);
    EXPECT_EQ(pressed(), (positions{KEY_A}));
    keyboard_host_key_up(70);
    keyboard_host_key_up(71);
    EXPECT_EQ(pressed(), (positions{}));
}

TEST_F(keyboard_fixture, restore_40_80_and_caps_keys_never_touch_the_matrix)
{
    // Keys 80, 82 and 83 also get ordinary entries for {1, 2}, so the checks below show that the
    // special rows take precedence over the matrix.
    load("80 -3 0\n81 -3 1\n82 -4 0\n83 -4 1\n80 1 2 8\n82 1 2 8\n83 1 2 8\n");
    for (int32_t key : {80, 81, 82, 83}) {
        keyboard_host_key_down(key);
        EXPECT_EQ(pressed(), (positions{})) << key;
        EXPECT_EQ(maincpu_alarms->next_clock, ALARM_NONE_PENDING) << key;
        keyboard_host_key_up(key);
        EXPECT_EQ(pressed(), (positions{})) << key;
        // Lets any alarm left by the release fire now, so that the next key's check for no pending
        // alarm starts from a clean state.
        run_latch();
    }
}

// --- Keymap settings -------------------------------------------------------

TEST_F(keyboard_fixture, keymap_index_selects_a_file_and_a_failed_load_keeps_the_old_keymap)
{
    dir.write("sym.qkm", "10 1 1 8\n");
    dir.write("sym2.qkm", "11 1 2 8\n");
    dir.write("pos.qkm", "20 2 2 8\n");
    // Cuts the written text after its first blank line, which ends the shift settings. The
    // comparisons then depend only on the entries.
    auto only_entries = [&] {
        std::string text = written();
        size_t start = text.find("\n\n");
        return text.substr(start + 2);
    };
    EXPECT_EQ(keyboard_set_keymap_index(2, 0), -1);
    EXPECT_EQ(keyboard_set_keymap_index(-1, 0), -1);
    EXPECT_EQ(keyboard_set_keymap_file("sym.qkm", 2), -1);

    // Makes index 1 active first, because a file name loads at once only when it is given for the
    // active index.
    logged([] { keyboard_set_keymap_index(1, 0); });
    EXPECT_EQ(logged([] { EXPECT_EQ(keyboard_set_keymap_file("pos.qkm", 1), 0); }),
              (std::vector<std::string>{"Keyboard: Loading keymap `" + dir.file("pos.qkm") + "'."}));
    // The file of the inactive index is only stored.
    EXPECT_EQ(logged([] { EXPECT_EQ(keyboard_set_keymap_file("sym.qkm", 0), 0); }),
              (std::vector<std::string>{}));
    EXPECT_EQ(only_entries(), "20 2 2 8\n\n");

    // A new index replaces the table, even without "!CLEAR" in the file.
    EXPECT_EQ(logged([] { EXPECT_EQ(keyboard_set_keymap_index(0, 0), 0); }),
              (std::vector<std::string>{"Keyboard: Loading keymap `" + dir.file("sym.qkm") + "'."}));
    EXPECT_EQ(keyboard_keymap_index, 0);
    EXPECT_EQ(only_entries(), "10 1 1 8\n\n");
    // A new name for the active index loads at once; the same name again
    // does nothing.
    logged([] { EXPECT_EQ(keyboard_set_keymap_file("sym2.qkm", 0), 0); });
    EXPECT_EQ(only_entries(), "11 1 2 8\n\n");
    EXPECT_EQ(logged([] { EXPECT_EQ(keyboard_set_keymap_file("sym2.qkm", 0), 0); }),
              (std::vector<std::string>{}));

    // A file that cannot be read keeps the index and the keymap.
    EXPECT_EQ(logged([] { EXPECT_EQ(keyboard_set_keymap_file("nope.qkm", 0), 0); }),
              (std::vector<std::string>{"Keyboard: Error - Cannot load keymap `nope.qkm'."}));
    // A failed load through the file setting still returns 0, whereas the failed index change
    // below returns -1. Both keep the entries already loaded.
    EXPECT_EQ(only_entries(), "11 1 2 8\n\n");
    logged([] { keyboard_set_keymap_file(nullptr, 1); });
    EXPECT_EQ(logged([] { EXPECT_EQ(keyboard_set_keymap_index(1, 0), -1); }),
              (std::vector<std::string>{"Keyboard: Error - Cannot load keymap `(null)'."}));
    EXPECT_EQ(keyboard_keymap_index, 0);
    EXPECT_EQ(only_entries(), "11 1 2 8\n\n");
}

TEST_F(keyboard_fixture, default_keymaps_read_without_complaint)
{
    struct default_case {
        int index;
        const char *file;
        int32_t key;
        positions keys;
    };
    static const default_case cases[] = {
        {1, KEYBOARD_DEFAULT_POS_FILE, HOST_A, {KEY_A}},
        {1, KEYBOARD_DEFAULT_POS_FILE, HOST_UP, {RIGHT_SHIFT, CRSR_DOWN}},
        {1, KEYBOARD_DEFAULT_POS_FILE, HOST_MINUS, {{5, 0}}}, // the + key beside 0
        {0, KEYBOARD_DEFAULT_SYM_FILE, HOST_MINUS, {KEY_MINUS}},
        {0, KEYBOARD_DEFAULT_SYM_FILE, 82, {{4, 3}}},         // keypad 0 types 0
    };
    for (const default_case &k : cases) {
        logged([&] { keyboard_set_keymap_file(k.file, k.index); });
        // Setting an index loads its file even if that index is already active: the second and
        // third cases repeat index 1 and still expect one loading message.
        std::vector<std::string> lines =
            logged([&] { EXPECT_EQ(keyboard_set_keymap_index(k.index, 0), 0); });
        // The extra text is put together only when the count is wrong. An empty list has no line
        // to show; otherwise lines[1] exists and is the first message after the loading one.
        ASSERT_EQ(lines.size(), 1u) << k.file << ": " << (lines.empty() ? "" : lines[1]);
        EXPECT_NE(lines[0].find(std::string("/C64/") + k.file + "'."), std::string::npos) << lines[0];
        keyboard_matrix_clear();
        keyboard_host_key_down(k.key);
        EXPECT_EQ(pressed(), k.keys) << k.file << " key " << k.key;
        keyboard_host_key_up(k.key);
        EXPECT_EQ(pressed(), (positions{})) << k.file << " key " << k.key;
    }
    // The positional map puts the joystick of port 2 on the keypad.
    EXPECT_EQ(joystick_keyset_key(2, 0), -1); // the symbolic map was read last
    logged([] { keyboard_set_keymap_index(1, 0); });
    // The same host key 82 types 0 in the symbolic map, so which of the two meanings holds depends
    // on the map read last.
    EXPECT_EQ(joystick_keyset_key(2, 0), 82);
}

} // namespace

// --- The shipped symbolic keymap ------------------------------------------

// A symbolic map types the symbol printed on the PC key, with shift too:
// the shifted entry (flag 32) decides while a host shift is held, lifting
// the C64 shift for symbols the C64 has unshifted.
TEST_F(keyboard_fixture, the_symbolic_keymap_types_the_symbols_printed_on_pc_keys)
{
    // Finds the shipped map from this source's own path: /x/tests/machine/keyboard_test.cpp leads
    // to /x/data/C64/win_sym.qkm. The path compiled in must contain "/tests/" and the source tree
    // must still be there at run time, or the ASSERT below stops the test.
    std::string source = __FILE__;
    std::string data = source.substr(0, source.rfind("/tests/")) + "/data/C64/win_sym.qkm";
    std::ifstream in(data);
    ASSERT_TRUE(in) << data;
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(load(text.str(), "sym.qkm"), (std::vector<std::string>{}));

    constexpr position C64_LSHIFT = {1, 7}, C64_RSHIFT = {6, 4};
    struct symbol_case {
        const char *what;
        int32_t host_key;
        bool host_shift;
        positions c64_keys;
    };
    // Traced with the host's left shift held: key 9 lifts {1, 7} and leaves {6, 1} alone, while
    // key 10 keeps {1, 7} beside {3, 3}. Without a host shift, key 40 needs a shifted C64 key, so
    // the right shift {6, 4} is pressed for it.
    const symbol_case cases[] = {
        {"8", 9, false, {{3, 3}}},
        {"Shift+8 = *", 9, true, {{6, 1}}},
        {"Shift+9 = ( (shifted 8)", 10, true, {C64_LSHIFT, {3, 3}}},
        {"=", 13, false, {{6, 5}}},
        {"Shift+= = +", 13, true, {{5, 0}}},
        {";", 39, false, {{6, 2}}},
        {"Shift+; = :", 39, true, {{5, 5}}},
        {"' (shifted 7)", 40, false, {C64_RSHIFT, {3, 0}}},
        {"Shift+' = \" (shifted 2)", 40, true, {C64_LSHIFT, {7, 3}}},
        {"Shift+2 = @", 3, true, {{5, 6}}},
        {"Shift+1 = ! (shifted 1)", 2, true, {C64_LSHIFT, {7, 0}}},
    };
    for (const symbol_case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.host_shift)
            keyboard_host_key_down(HOST_LSHIFT);
        keyboard_host_key_down(c.host_key);
        EXPECT_EQ(pressed(), c.c64_keys);
        keyboard_host_key_up(c.host_key);
        if (c.host_shift) {
            // The host shift is still down, so a C64 shift lifted for the symbol has to come back
            // when the symbol key is released.
            EXPECT_EQ(pressed(), (positions{C64_LSHIFT}));
            keyboard_host_key_up(HOST_LSHIFT);
        }
        EXPECT_EQ(pressed(), (positions{}));
    }
}

// The key lifted is the one pressed, also when the shift comes up first.
TEST_F(keyboard_fixture, a_shifted_entry_is_lifted_after_the_shift_comes_up)
{
    // Flag 48 is 32 + 16: the entry applies while a host shift is held, and it lifts the C64
    // shifts. Because of the 32, the second line for key 9 stands beside the first and does not
    // replace it.
    ASSERT_EQ(load("!CLEAR\n!LSHIFT 1 7\n42 1 7 2\n9 3 3 8\n9 6 1 48\n"),
              (std::vector<std::string>{}));
    keyboard_host_key_down(HOST_LSHIFT);
    keyboard_host_key_down(9);
    EXPECT_EQ(pressed(), (positions{{6, 1}}));
    // With the shift up, looking key 9 up again would find {3, 3}. The release has to lift {6, 1},
    // the key that was pressed, or it would stay down.
    keyboard_host_key_up(HOST_LSHIFT);
    keyboard_host_key_up(9);
    EXPECT_EQ(pressed(), (positions{}));
    // Both entries are written, and "!UNDEF" takes both.
    EXPECT_EQ(written(), "!CLEAR\n!LSHIFT 1 7\n!RSHIFT 6 4\n\n42 1 7 2\n9 3 3 8\n9 6 1 48\n\n");
    // There is no "!CLEAR" in this text, so "!UNDEF" works on the table already loaded. An entry
    // of key 9 that survived would press {3, 3} below.
    ASSERT_EQ(load("!UNDEF 9\n"), (std::vector<std::string>{}));
    keyboard_host_key_down(9);
    EXPECT_EQ(pressed(), (positions{}));
}
