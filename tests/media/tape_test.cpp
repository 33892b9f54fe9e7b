// The tape of device 1: attaching a T64 presses the play key (the sense
// line) and keeps the Kernal's tape traps, a TAP tape takes them out and
// detaching puts them back; a file that cannot be opened keeps the tape
// that was there; only unit 1 has a tape. Tape images of either kind give
// their files through one interface, each kind with its own numbering, and
// a listing's stand-alone tape leaves the attached one alone.
#include "media/tape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/romtrap.h"
#include "disk_fixture.h"
#include "machine/c64mem.h"
#include "media/tap.h"
#include "media/t64.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"

namespace {

// The Kernal's trap sites in a stand-in of the fetch-only ROM copy.
uint8_t kernal[0x2000];

// The mask folds the 0xe000-0xffff address range onto the 8 KB array, so 0xf72f lands at index
// 0x172f and 0xf8a1 at 0x18a1.
uint8_t kernal_read(uint16_t address)
{
    return kernal[address & 0x1fff];
}

void kernal_store(uint16_t address, uint8_t value)
{
    kernal[address & 0x1fff] = value;
}

// Fills the handler slot of the table below. The tests look at whether a trap byte sits at its
// site, not at what a handler does.
int no_trap(void)
{
    return 1;
}

// The entry with the null name ends the table, and the loop in SetUp relies on it. The first check
// byte, 0x20 at both sites, is also what traps_out looks for.
const rom_trap traps[] = {
    {"TapeFindHeader", 0xf72f, 0xf732, {0x20, 0x41, 0xf8}, no_trap, kernal_read, kernal_store},
    {"TapeReceive", 0xf8a1, 0xfc93, {0x20, 0xbd, 0xfc}, no_trap, kernal_read, kernal_store},
    {nullptr, 0, 0, {0, 0, 0}, nullptr, nullptr, nullptr},
};

const tape_machine_params params = {0xb2, 0x90, 0x93, 0x029f, 0, 0xc1, 0xae, 0x0277, 0xc6,
                                    traps, {288, 432, 440, 584, 592, 800}};

// An installed trap shows as 0 at its site in place of the check byte 0x20. Both sites must agree,
// so with one trap in and one out this and traps_out are both false; neither is the negation of
// the other.
bool traps_installed(void)
{
    return kernal_read(0xf72f) == 0 && kernal_read(0xf8a1) == 0;
}

bool traps_out(void)
{
    return kernal_read(0xf72f) == 0x20 && kernal_read(0xf8a1) == 0x20;
}

// The name must end in a zero byte here. For a name of blanks alone find_last_not_of gives npos,
// npos + 1 wraps to 0, and the result is the empty string.
std::string entry_name(const tape_file_entry *entry)
{
    std::string name(reinterpret_cast<const char *>(entry->name));
    return name.substr(0, name.find_last_not_of(' ') + 1);
}

struct tape_layer : ::testing::Test {
    temp_dir dir;
    std::string t64, tap;

    void SetUp() override
    {
        // The array outlives each test, so the check bytes are put back at both sites before
        // tape_setup; an earlier test may have left zeros there.
        for (const rom_trap *t = traps; t->name != nullptr; t++)
            for (int i = 0; i < 3; i++)
                kernal_store(static_cast<uint16_t>(t->address + i), t->check_bytes[i]);
        // Set before tape_setup, because the first test expects the traps to be in place right
        // after it, with no tape attached.
        rom_trap_virtual_devices = 1;
        tape_setup(&params);
        t64_test_image image;
        image.tape_name = "MY TAPE";
        // The trailing 0 makes FREE a free entry. It still takes number 0, so GAME is entry 1 and
        // DEMO entry 2, while stepping from file to file passes over it.
        image.files = {{"FREE", 0x1000, {0}, 0}, {"GAME", 0x0801, {1, 2, 3}}, {"DEMO", 0xc000, {4}}};
        t64 = dir.write("game.t64", tape_bytes_as_string(image.bytes()));
        tap_test_image pulses;
        pulses.file("FIRST", 0x0801, 0x0900);
        pulses.file("SECOND", 0x1000, 0x1100);
        tap = dir.write("game.tap", tape_bytes_as_string(pulses.bytes()));
    }
    void TearDown() override
    {
        // The tape goes before the trap table is freed, since attaching and detaching switch those
        // traps. Running it inside logged catches the message of a tape that is still attached.
        logged([] { tape_release(); });
        rom_trap_free_all();
    }
};

TEST_F(tape_layer, attaching_and_detaching_switch_the_play_key_and_the_traps)
{
    ASSERT_TRUE(traps_installed()) << "no tape: the traps serve the Kernal";
    std::vector<std::string> lines = logged([&] { EXPECT_EQ(tape_attach_file(1, t64.c_str()), 0); });
    EXPECT_TRUE(contains(lines, "Tape: T64 image '" + t64 + "' attached.")) << lines.size();
    EXPECT_EQ(mem_tape_sense, 1);
    EXPECT_TRUE(traps_installed());
    EXPECT_FALSE(tape_is_tap_attached());
    EXPECT_EQ(tape_current_tape()->read_only, 1);

    // No detach comes first: attaching over a T64 detaches it by itself, which the first log line
    // shows. The detach messages open the file name with a backquote, the attach messages with an
    // apostrophe.
    lines = logged([&] { EXPECT_EQ(tape_attach_file(1, tap.c_str()), 0); });
    EXPECT_TRUE(contains(lines, "Tape: Detaching T64 image `" + t64 + "'."));
    EXPECT_TRUE(contains(lines, "Tape: TAP image '" + tap + "' attached."));
    EXPECT_TRUE(contains(lines, "Tape: TAP image version: 1, system: 0."));
    EXPECT_EQ(mem_tape_sense, 0);
    EXPECT_TRUE(traps_out());
    EXPECT_TRUE(tape_is_tap_attached());

    lines = logged([] { EXPECT_EQ(tape_detach_file(1), 0); });
    EXPECT_TRUE(contains(lines, "Tape: Detaching TAP image `" + tap + "'."));
    EXPECT_TRUE(traps_installed());
    // The current tape is still a valid pointer after a detach; the null name is what tells that
    // nothing is attached.
    EXPECT_EQ(tape_current_tape()->name, nullptr);
    EXPECT_EQ(tape_detach_file(1), 0) << "nothing attached";
}

TEST_F(tape_layer, a_refused_attach_keeps_the_tape_that_was_there)
{
    // A TAP is the starting tape because it keeps the traps out. Had a refused attach detached it,
    // the traps would be back and traps_out would fail.
    ASSERT_EQ(logged([&] { tape_attach_file(1, tap.c_str()); }).empty(), false);
    std::string junk = dir.write("junk.t64", "this is no tape at all");
    struct refusal {
        int unit;
        std::string name;
        const char *line; // logged, or empty
    };
    // The last case names a good T64, so its refusal comes from the unit number alone. An empty
    // line means that the log is not checked, not that it must be empty.
    const refusal cases[] = {
        {1, junk, "Tape: Error - Cannot open file `"},
        {1, dir.file("missing.tap"), "Tape: Error - Cannot open file `"},
        {1, "", ""},
        {2, t64, ""},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines =
            logged([&] { EXPECT_EQ(tape_attach_file(c.unit, c.name.c_str()), -1); });
        if (c.line[0] != '\0') {
            EXPECT_TRUE(contains(lines, c.line + c.name + "'"));
        }
        EXPECT_EQ(std::string(tape_current_tape()->name), tap);
        EXPECT_TRUE(traps_out());
    }
    EXPECT_EQ(tape_attach_file(1, nullptr), -1);
    EXPECT_EQ(tape_detach_file(0), -1) << "only unit 1 has a tape";
    EXPECT_TRUE(tape_is_tap_attached());
}

TEST_F(tape_layer, both_kinds_give_their_files_through_one_interface)
{
    struct kind_case {
        const std::string *path;
        int kind;
        const char *tape_name;
        const char *first;
        const char *second;
        int second_number; // T64 entries count from 0, TAP files from 1
        uint16_t second_start;
    };
    // Both second files have number 2 for different reasons: FREE, GAME and DEMO count 0, 1, 2,
    // while FIRST and SECOND count 1, 2. A T64 gives its tape name padded to 16 characters, a TAP
    // its 12-byte magic.
    const kind_case cases[] = {
        {&t64, TAPE_KIND_T64, "MY TAPE         ", "GAME", "DEMO", 2, 0xc000},
        {&tap, TAPE_KIND_TAP, "C64-TAPE-RAW", "FIRST", "SECOND", 2, 0x1000},
    };
    for (const kind_case &c : cases) {
        SCOPED_TRACE(*c.path);
        tape_handle *h = tape_open_standalone(c.path->c_str(), 1);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->kind, c.kind);
        // One byte more than the 16-character name, all zero, so the text is terminated for either
        // kind.
        uint8_t name[17] = {};
        ASSERT_EQ(tape_get_header(h, name), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), c.tape_name);
        ASSERT_EQ(tape_seek_to_next_file(h, 0), 0);
        const tape_file_entry *entry = tape_current_file(h);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry_name(entry), c.first);
        EXPECT_EQ(entry->type, 1);
        ASSERT_EQ(tape_seek_to_next_file(h, 0), 0);
        EXPECT_EQ(entry_name(tape_current_file(h)), c.second);
        // With the second argument 0 there is no wrap, so the step after the last file fails.
        // Seeking by number still works from there.
        EXPECT_EQ(tape_seek_to_next_file(h, 0), -1);
        ASSERT_EQ(tape_seek_to_file(h, c.second_number), 0);
        EXPECT_EQ(entry_name(tape_current_file(h)), c.second);
        EXPECT_EQ(tape_current_file(h)->start_address, c.second_start);
        EXPECT_EQ(tape_close_standalone(h), 0);
    }
    EXPECT_EQ(logged([&] { EXPECT_EQ(tape_open_standalone(dir.file("none").c_str(), 1), nullptr); })
                  .size(),
              1u);
}

TEST_F(tape_layer, program_bytes_are_read_from_a_t64_only)
{
    logged([&] { ASSERT_EQ(tape_attach_file(1, t64.c_str()), 0); });
    tape_handle *tape = tape_current_tape();
    uint8_t buffer[8] = {};
    EXPECT_EQ(tape_read(tape, buffer, 8), -1) << "no current file yet";
    ASSERT_EQ(tape_seek_to_next_file(tape, 1), 0);
    // Asking for more than the file holds gives a short count: GAME has the three bytes 1, 2, 3,
    // so 8 are requested and 3 arrive.
    EXPECT_EQ(tape_read(tape, buffer, 8), 3);
    EXPECT_EQ(buffer[2], 3);

    // A free entry made current by number reads as type 0 to a listing.
    ASSERT_EQ(tape_seek_to_file(tape, 0), 0);
    EXPECT_EQ(tape_current_file(tape)->type, 0);

    // Opened while the T64 is still attached, so the last check can show that the two handles do
    // not disturb each other.
    tape_handle *listing = tape_open_standalone(tap.c_str(), 1);
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(tape_read(listing, buffer, 8), -1) << "a TAP tape is played, not read";
    tape_close_standalone(listing);
    EXPECT_EQ(std::string(tape_current_tape()->name), t64) << "the attached tape is untouched";
}

} // namespace
