// Autostart as the machine drives it: the file kinds it recognises with
// their log lines, the wait for its own reset and the Kernal's prompt, the
// screen test for READY. (key buffer, cursor column and blink, the line
// above the cursor), the LOAD and RUN it types through the key buffer, the
// serial bus's hooks that type RUN and end the load, and resets that turn
// it off. The screen, the Kernal's cursor variables and the key buffer are
// plain RAM here, set by the test as the Kernal would leave them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "core/snapshot.h"
#include "core/zfile.h"
#include "disk_fixture.h"
#include "machine/c64mem.h"
#include "machine/cpu6510.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/fsdevice.h"
#include "media/serial.h"
#include "media/tape.h"
#include "media/vdrive.h"
#include "support/d64_image.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"

namespace {

constexpr uint32_t MINIMUM_CYCLES = 100000;
constexpr uint16_t SCREEN = 0x0400, KEY_BUFFER = 0x0277, KEY_COUNT = 0x00c6;
constexpr uint16_t BLINK = 0xcc, LINE_POINTER = 0xd1, COLUMN = 0xd3, LINE_LENGTH = 0xd5;

struct autostart_fixture : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        // The VIC-II looks at another bank, so the screen is plain RAM.
        mem_set_vbank(1);
        mem_build_tables();
        disk_image_open_logs();
        vdrive_open_logs();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(rom_trap_register_resources(), 0);
        ASSERT_EQ(attach_register_resources(), 0);
        ASSERT_EQ(fsdevice_register_resources(), 0);
        logged([] { resource_apply_factory_values(); });
        ASSERT_EQ(serial_setup(nullptr), 0);
        serial_set_receive_address(0xa4);
        attach_setup();
        keybuf_init(KEY_BUFFER, KEY_COUNT, 10, 1);
        ASSERT_EQ(autostart_setup(MINIMUM_CYCLES, 0, BLINK, LINE_POINTER, COLUMN, LINE_LENGTH), 0);
        maincpu_clock = MINIMUM_CYCLES * 10;
    }
    void TearDown() override
    {
        // Its own reset, then a foreign one: autostart is idle for the next
        // test.
        logged([] {
            autostart_on_reset();
            autostart_on_reset();
        });
        typed();
        serial_set_attention_hook(nullptr);
        serial_set_load_end_hook(nullptr);
        logged([] { attach_detach_all_at_exit(); });
        attach_release();
        serial_release();
        fsdevice_free_resource_strings();
        resource_store_free();
        mem_set_vbank(0);
    }

    // What was typed since the last look, taken from the key buffer as the
    // Kernal empties it.
    static std::string typed()
    {
        std::string text;
        for (int batch = 0; batch < 1000 && mem_main_ram[KEY_COUNT] != 0; batch++) {
            text.append(reinterpret_cast<const char *>(mem_main_ram + KEY_BUFFER),
                        mem_main_ram[KEY_COUNT]);
            mem_main_ram[KEY_COUNT] = 0;
            keybuf_push_pending();
        }
        return text;
    }

    // The screen as the Kernal leaves it at its prompt: text on the row
    // above the cursor, the cursor blinking in column 0 of the next row.
    static void show_on_row_above_cursor(const std::string &text, int cursor_row = 6,
                                         int line_length = 40)
    {
        for (int i = 0; i < 1000; i++)
            mem_main_ram[SCREEN + i] = ' ';
        uint16_t cursor_line = static_cast<uint16_t>(SCREEN + 40 * cursor_row);
        uint16_t above = static_cast<uint16_t>(cursor_line - line_length);
        for (size_t i = 0; i < text.size(); i++)
            mem_main_ram[above + i] = static_cast<uint8_t>(text[i] % 64);
        mem_main_ram[LINE_POINTER] = cursor_line & 0xff;
        mem_main_ram[LINE_POINTER + 1] = cursor_line >> 8;
        mem_main_ram[COLUMN] = 0;
        mem_main_ram[BLINK] = 0;
        mem_main_ram[LINE_LENGTH] = static_cast<uint8_t>(line_length - 1);
        mem_main_ram[KEY_COUNT] = 0;
    }
    static void show_prompt() { show_on_row_above_cursor("READY."); }

    // The reset autostart asked for, then enough emulated time for the
    // Kernal's start-up.
    static std::vector<std::string> take_reset_and_wait()
    {
        return logged([] {
            maincpu_clock = 6;
            autostart_on_reset();
            autostart_poll();
            maincpu_clock = MINIMUM_CYCLES;
        });
    }
    static std::vector<std::string> poll()
    {
        return logged([] { autostart_poll(); });
    }

    std::string two_file_disk()
    {
        d64_image d = d64_formatted("GAMES", "GA");
        d64_add_file(d, "FIRST", 0x82, {0x01, 0x08, 0x00});
        d64_add_file(d, "SECOND", 0x82, {0x01, 0x08, 0x00});
        return dir.write("games.d64", std::string(d.bytes.begin(), d.bytes.end()));
    }

    static int start(const std::string &file, const char *program_name, int index, int load_only,
                     std::vector<std::string> *log = nullptr)
    {
        int result = 0;
        std::vector<std::string> lines = logged(
            [&] { result = autostart_detect_and_start(file.c_str(), program_name, index, load_only); });
        if (log != nullptr)
            *log = lines;
        return result;
    }

    // The Kernal talking to unit 8's command channel until the end of its
    // data: the first attention byte, then a byte delivered with EOI.
    static void kernal_reads_drive_status()
    {
        auto atn = [](uint8_t b) {
            mem_main_ram[SERIAL_ATN_BYTE_ADDRESS] = b;
            maincpu_registers.p = P_CARRY | P_INTERRUPT;
            serial_trap_attention();
        };
        mem_main_ram[SERIAL_ST_ADDRESS] = 0;
        atn(0x48);
        atn(0x6f);
        for (int i = 0; i < 100 && !(mem_main_ram[SERIAL_ST_ADDRESS] & SERIAL_ST_EOI); i++) {
            maincpu_registers.p = P_CARRY | P_INTERRUPT;
            serial_trap_receive();
        }
        atn(0x5f);
    }
};

struct screen_case {
    const char *name;
    void (*arrange)(void);
    int expected;
};

const screen_case screen_cases[] = {
    {"the prompt above a blinking cursor in column 0", [] {}, AUTOSTART_SCREEN_FOUND},
    {"a key still waiting in the key buffer", [] { mem_main_ram[KEY_COUNT] = 1; },
     AUTOSTART_SCREEN_NOT_YET},
    {"the cursor past column 0", [] { mem_main_ram[COLUMN] = 3; }, AUTOSTART_SCREEN_NOT_YET},
    {"the cursor not blinking", [] { mem_main_ram[BLINK] = 1; }, AUTOSTART_SCREEN_NOT_YET},
    {"a blank where the prompt goes", [] { autostart_fixture::show_on_row_above_cursor("REA"); },
     AUTOSTART_SCREEN_NOT_YET},
    {"an error message in its place",
     [] { autostart_fixture::show_on_row_above_cursor("?FILE NOT FOUND  ERROR"); },
     AUTOSTART_SCREEN_OTHER_TEXT},
    {"the prompt above a cursor on a two-row line",
     [] { autostart_fixture::show_on_row_above_cursor("READY.", 8, 80); }, AUTOSTART_SCREEN_FOUND},
};

TEST_F(autostart_fixture, the_prompt_counts_only_when_basic_waits_for_keys)
{
    for (const screen_case &c : screen_cases) {
        show_prompt();
        c.arrange();
        EXPECT_EQ(autostart_compare_screen("READY.", 0), c.expected) << c.name;
    }
    // A message on the cursor's own line is found wherever the cursor is.
    show_on_row_above_cursor("");
    const char *play = "PRESS PLAY ON TAPE";
    for (size_t i = 0; play[i] != '\0'; i++)
        mem_main_ram[SCREEN + 40 * 6 + i] = static_cast<uint8_t>(play[i] % 64);
    mem_main_ram[COLUMN] = 18;
    mem_main_ram[BLINK] = 1;
    EXPECT_EQ(autostart_compare_screen(play, 1), AUTOSTART_SCREEN_FOUND);
}

struct disk_case {
    const char *name;
    const char *program_name;
    int index;
    int load_only;
    const char *load_line;
    const char *after_attention;
    const char *last_line;
};

const disk_case disk_cases[] = {
    {"the first file by pattern", nullptr, 0, 0, "LOAD\"*\",8,1\r", "RUN\r",
     "AUTOSTART: Starting program."},
    {"a named file", "SECOND", 0, 0, "LOAD\"SECOND\",8,1\r", "RUN\r",
     "AUTOSTART: Starting program."},
    {"a name cut at its padding", "SECOND\xa0\xa0", 0, 0, "LOAD\"SECOND\",8,1\r", "RUN\r",
     "AUTOSTART: Starting program."},
    {"the second directory entry", nullptr, 2, 0, "LOAD\"SECOND\",8,1\r", "RUN\r",
     "AUTOSTART: Starting program."},
    {"loading only", nullptr, 0, 1, "LOAD\"*\",8,1\r", "", "AUTOSTART: Program loaded."},
};

TEST_F(autostart_fixture, a_disk_image_loads_with_load_star_8_1_and_runs_once_the_load_began)
{
    std::string disk = two_file_disk();
    for (const disk_case &c : disk_cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        ASSERT_EQ(start(disk, c.program_name, c.index, c.load_only, &log), 0);
        EXPECT_TRUE(contains(log, "AUTOSTART: Autodetecting image type of `" + disk + "'."));
        EXPECT_TRUE(contains(log, "AUTOSTART: Attached file `" + disk + "' as a disk image."));
        EXPECT_TRUE(contains(log, "AUTOSTART: `" + disk + "' recognized as disk image."));
        EXPECT_STREQ(attach_unit_image_name(8), disk.c_str());
        EXPECT_EQ(autostart_state, AUTOSTART_DISK_WAIT_READY);

        take_reset_and_wait();
        show_prompt();
        poll();
        EXPECT_EQ(typed(), c.load_line);
        EXPECT_EQ(autostart_state, AUTOSTART_DISK_LOADING);

        std::vector<std::string> end = logged(kernal_reads_drive_status);
        EXPECT_EQ(typed(), c.after_attention);
        EXPECT_EQ(autostart_state, AUTOSTART_DONE);
        EXPECT_TRUE(contains(end, c.last_line)) << testing::PrintToString(end);
        // The hooks are gone: a later load types nothing.
        logged(kernal_reads_drive_status);
        EXPECT_EQ(typed(), "");
    }
}

// Every probe and the attach open the file: a packed image is unpacked
// once for them all, stays attached under its own name (so that what is
// written goes back into it), and loads and runs as the plain one does.
TEST_F(autostart_fixture, a_packed_disk_image_is_unpacked_once_and_loads_and_runs)
{
    two_file_disk();
    std::string disk = dir.file("games.d64.gz");
    {
        std::string bytes = dir.read("games.d64");
        gzFile out = gzopen(disk.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size())),
                  static_cast<int>(bytes.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
    }
    const struct {
        const char *program_name;
        int index;
        const char *load_line;
    } cases[] = {{nullptr, 0, "LOAD\"*\",8,1\r"}, {nullptr, 2, "LOAD\"SECOND\",8,1\r"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.load_line);
        long unpacks = zfile_count_unpacks();
        std::vector<std::string> log;
        ASSERT_EQ(start(disk, c.program_name, c.index, 0, &log), 0);
        EXPECT_EQ(zfile_count_unpacks(), unpacks + 1);
        EXPECT_TRUE(contains(log, "AUTOSTART: Attached file `" + disk + "' as a disk image."));
        EXPECT_TRUE(contains(log, "AUTOSTART: `" + disk + "' recognized as disk image."));
        EXPECT_STREQ(attach_unit_image_name(8), disk.c_str());

        take_reset_and_wait();
        show_prompt();
        poll();
        EXPECT_EQ(typed(), c.load_line);
        logged(kernal_reads_drive_status);
        EXPECT_EQ(typed(), "RUN\r");
        EXPECT_EQ(autostart_state, AUTOSTART_DONE);
    }
}

TEST_F(autostart_fixture, nothing_is_typed_before_its_own_reset_and_the_kernal_start_up)
{
    std::vector<std::string> log;
    ASSERT_EQ(start(two_file_disk(), nullptr, 0, 0, &log), 0);
    EXPECT_TRUE(contains(log, "AUTOSTART: Resetting the machine to autostart '*'"));
    // The machine still shows its old prompt, long after its last reset.
    show_prompt();
    poll();
    EXPECT_EQ(typed(), "");
    // The reset came; the Kernal is still starting up.
    maincpu_clock = 6;
    logged(autostart_on_reset);
    maincpu_clock = MINIMUM_CYCLES - 1;
    poll();
    EXPECT_EQ(typed(), "");
    maincpu_clock = MINIMUM_CYCLES;
    poll();
    EXPECT_EQ(typed(), "LOAD\"*\",8,1\r");
}

TEST_F(autostart_fixture, other_text_in_place_of_the_prompt_turns_it_off)
{
    ASSERT_EQ(start(two_file_disk(), nullptr, 0, 0), 0);
    take_reset_and_wait();
    show_on_row_above_cursor("?SYNTAX  ERROR");
    EXPECT_TRUE(contains(poll(), "AUTOSTART: Error - Turned off."));
    EXPECT_EQ(autostart_state, AUTOSTART_OFF);
    show_prompt();
    poll();
    EXPECT_EQ(typed(), "");
}

TEST_F(autostart_fixture, a_reset_it_did_not_ask_for_turns_it_off)
{
    std::string disk = two_file_disk();
    // Before the LOAD is typed, and while the load has not begun.
    for (bool load_typed : {false, true}) {
        SCOPED_TRACE(load_typed ? "after LOAD" : "before LOAD");
        ASSERT_EQ(start(disk, nullptr, 0, 0), 0);
        take_reset_and_wait();
        show_prompt();
        if (load_typed) {
            poll();
            typed();
        }
        std::vector<std::string> log = logged(autostart_on_reset);
        EXPECT_TRUE(contains(log, "AUTOSTART: Error - Turned off.")) << testing::PrintToString(log);
        EXPECT_EQ(autostart_state, AUTOSTART_IDLE);
        poll();
        logged(kernal_reads_drive_status);
        EXPECT_EQ(typed(), "") << "no LOAD, and no RUN at the next load";
    }
}

bool autostart_same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

std::string p00_file(const std::string &cbm_name)
{
    std::string bytes("C64File\0", 8);
    std::string name = cbm_name;
    name.resize(17, '\0');
    return bytes + name + std::string(1, '\0') + std::string("\x01\x08\x00\x00", 4);
}

struct program_case {
    const char *name;
    const char *file;
    std::string contents;
    const char *load_line;
};

TEST_F(autostart_fixture, a_program_file_loads_from_its_directory_through_the_host_drive)
{
    const program_case cases[] = {
        {"a PRG by its host name", "prog.prg", std::string("\x01\x08\x00\x00", 4),
         "LOAD\"PROG.PRG\",8,1\r"},
        {"a P00 by the CBM name in its header", "mygame.p00", p00_file("MY GAME"),
         "LOAD\"MY GAME\",8,1\r"},
        {"a P00 without a header as a plain file", "short.p00", "C64", "LOAD\"SHORT.P00\",8,1\r"},
    };
    std::string disk = two_file_disk();
    for (const program_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A disk on unit 8 and settings that a program file must change.
        logged([&] { attach_image_to_unit(8, disk.c_str()); });
        resource_set("VirtualDevices", 0);
        resource_set("FSDevice8ConvertP00", 0);
        std::string file = dir.write(c.file, c.contents);
        std::vector<std::string> log;
        ASSERT_EQ(start(file, nullptr, 0, 0, &log), 0);
        EXPECT_TRUE(contains(log, "AUTOSTART: Preparing to load PRG file `" + file + "'."));
        EXPECT_TRUE(contains(log, "AUTOSTART: `" + file + "' recognized as program/p00 file."));
        const char *unit_dir = nullptr;
        resource_get("FSDevice8Dir", &unit_dir);
        EXPECT_STREQ(unit_dir, dir.path.c_str());
        int value = -1;
        resource_get("VirtualDevices", &value);
        EXPECT_EQ(value, 1);
        resource_get("FSDevice8ConvertP00", &value);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(attach_unit_image_name(8), nullptr) << "unit 8 answers from the directory";

        take_reset_and_wait();
        show_prompt();
        poll();
        EXPECT_EQ(typed(), c.load_line);
        logged(autostart_on_reset);
    }
}

// A name that holds a quote, a carriage return or another control code
// would end the typed string or line, and BASIC would run the rest as
// commands: such a name is typed as a pattern that opens the same file,
// and a file that no typeable name opens is refused.
TEST_F(autostart_fixture, names_that_would_end_the_typed_line_load_through_a_pattern)
{
    const std::string crafted = "X\",8\rS:V*"; // ends the string, then the line
    std::string p00 = dir.write("evil.p00", p00_file(crafted));
    dir.write("victim.prg", std::string("\x01\x08\x00\x00", 4));
    dir.write("other.p00", p00_file("OTHER"));
    std::string quoted = dir.write("say \"hi\".prg", std::string("\x01\x08\x00\x00", 4));
    std::string long_name = dir.write(std::string(100, 'l') + ".prg", std::string("\x01\x08\x00\x00", 4));
    const struct {
        const std::string *file;
        std::string load_line;
    } cases[] = {
        {&p00, "LOAD\"X??8?S?V*\",8,1\r"},
        {&quoted, "LOAD\"SAY ?HI?.PRG\",8,1\r"},
        {&long_name, "LOAD\"" + std::string(68, 'L') + "*\",8,1\r"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.load_line);
        ASSERT_EQ(start(*c.file, nullptr, 0, 0), 0);
        take_reset_and_wait();
        show_prompt();
        poll();
        std::string line = typed();
        EXPECT_EQ(line, c.load_line);
        // The drive opens the file itself for what was typed.
        std::string name = line.substr(5, line.size() - 11);
        char *opened = fsdevice_find_load_file(8, name.c_str(), static_cast<int>(name.size()));
        EXPECT_TRUE(opened != nullptr && autostart_same_file(opened, *c.file));
        heap_free(opened);
        logged(autostart_on_reset);
    }

    // A disk: by name or position, and refused where the pattern opens an
    // earlier file and the file is not the first.
    d64_image d = d64_formatted("CRAFTED", "CR");
    for (const std::string &name : {std::string("GAME"), std::string("A,B"), std::string("A\"B"), crafted})
        d64_add_file(d, name, 0x82, {0x01, 0x08, 0x00});
    std::string disk = dir.write("crafted.d64", std::string(d.bytes.begin(), d.bytes.end()));
    const struct {
        const char *program_name;
        int index;
        const char *load_line; // none: refused
    } disk_cases[] = {
        {nullptr, 4, "LOAD\"X??8?S?V*\",8,1\r"},
        {crafted.c_str(), 0, "LOAD\"X??8?S?V*\",8,1\r"},
        {nullptr, 3, nullptr},
        {"A\"B", 0, nullptr},
    };
    for (const auto &c : disk_cases) {
        SCOPED_TRACE(std::to_string(c.index) + (c.program_name != nullptr ? c.program_name : ""));
        std::vector<std::string> log;
        int result = start(disk, c.program_name, c.index, 0, &log);
        if (c.load_line == nullptr) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(contains(log, "AUTOSTART: Error - Cannot type a name that loads 'a\"b'."))
                << testing::PrintToString(log);
            EXPECT_EQ(attach_unit_image_name(8), nullptr);
        } else {
            ASSERT_EQ(result, 0);
        }
        take_reset_and_wait();
        show_prompt();
        poll();
        EXPECT_EQ(typed(), c.load_line != nullptr ? c.load_line : "");
        logged(autostart_on_reset);
        logged([] { attach_detach_unit_image(8); });
    }
}

// Tape names are typed up to their first byte that cannot be: the Kernal
// takes the first file whose name starts with what was typed.
TEST_F(autostart_fixture, tape_names_are_cut_before_a_byte_that_cannot_be_typed)
{
    const tape_machine_params params = {0xb2, 0x90, 0x93, 0x029f, 0, 0xc1, 0xae, 0x0277, 0xc6,
                                        nullptr, {288, 432, 440, 584, 592, 800}};
    logged([&] { tape_setup(&params); });
    t64_test_image archive;
    archive.files = {{"\"FIRST", 0x0801, {0}}, {"SECOND", 0x0801, {0}}, {"SEC\"RET", 0x0801, {0}},
                     {"THI\rRD", 0x0801, {0}}};
    std::string t64 = dir.write("names.t64", tape_bytes_as_string(archive.bytes()));
    const struct {
        int index;
        const char *load; // none: refused
    } cases[] = {
        {1, "LOAD\r"}, {4, "LOAD\"THI\"\r"}, {3, nullptr}, // "SEC" finds SECOND first
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(start(t64, nullptr, c.index, 0), c.load != nullptr ? 0 : -1);
        take_reset_and_wait();
        show_prompt();
        poll();
        EXPECT_EQ(typed(), c.load != nullptr ? c.load : "");
        logged(autostart_on_reset);
    }
    logged([] { tape_release(); });
}

// Trying a program file as a disk and a tape first is no fault: no error
// reaches the log, while the user's own attach of the file still says why
// it failed. The PETSCII name shows as readable text.
TEST_F(autostart_fixture, a_program_file_is_tried_as_disk_and_tape_without_errors)
{
    const tape_machine_params params = {0xb2, 0x90, 0x93, 0x029f, 0, 0xc1, 0xae, 0x0277, 0xc6,
                                        nullptr, {288, 432, 440, 584, 592, 800}};
    logged([&] { tape_setup(&params); });
    std::string file = dir.write("Game.prg", std::string("\x01\x08\x00\x00", 4));
    std::vector<std::string> log;
    ASSERT_EQ(start(file, nullptr, 0, 0, &log), 0);
    for (const std::string &line : log)
        EXPECT_EQ(line.find("Error"), std::string::npos) << line;
    EXPECT_TRUE(contains(log, "AUTOSTART: Resetting the machine to autostart 'Game.prg'"))
        << testing::PrintToString(log);
    take_reset_and_wait();
    show_prompt();
    log = poll();
    EXPECT_TRUE(contains(log, "AUTOSTART: Loading program 'Game.prg'")) << testing::PrintToString(log);
    EXPECT_EQ(typed(), "LOAD\"\xc7\x41\x4d\x45.\x50\x52\x47\",8,1\r");
    logged(autostart_on_reset);

    log = logged([&] {
        EXPECT_EQ(attach_image_to_unit(8, file.c_str()), -1);
        EXPECT_EQ(tape_attach_file(1, file.c_str()), -1);
    });
    EXPECT_TRUE(contains(log, "Filesystem Image: Error - Unknown disk image `" + file + "'."));
    EXPECT_TRUE(contains(log, "Tape: Error - Cannot open file `" + file + "'"));
    logged([] { tape_release(); });
}

TEST_F(autostart_fixture, a_file_of_no_kind_is_refused_with_its_message)
{
    std::string seq = dir.write("notes.s00", p00_file("NOTES"));
    std::string missing = dir.file("missing.prg");
    for (const std::string &file : {seq, missing}) {
        std::vector<std::string> log;
        EXPECT_EQ(start(file, nullptr, 0, 0, &log), -1);
        EXPECT_TRUE(contains(log, "AUTOSTART: Error - `" + file + "' is not a valid file."))
            << testing::PrintToString(log);
        EXPECT_EQ(autostart_state, AUTOSTART_OFF);
    }
    // A directory opens on this host, but it is no program.
    std::vector<std::string> log;
    EXPECT_EQ(start(dir.path, nullptr, 0, 0, &log), -1);
    EXPECT_TRUE(contains(log, "AUTOSTART: Error - Cannot open `" + dir.path + "'."));
    take_reset_and_wait();
    show_prompt();
    poll();
    EXPECT_EQ(typed(), "");
}

// Snapshot files start (their restore is the machine's: see the machine
// snapshot tests); tape images wait for the tape layer.
// A T64 loads at once through the tape traps, so RUN waits only for the
// prompt; a TAP tape first waits for the Kernal to ask for the play key. A
// program chosen by index on a T64 is loaded by its name.
TEST_F(autostart_fixture, a_tape_is_loaded_as_its_kind_needs)
{
    const tape_machine_params params = {0xb2, 0x90, 0x93, 0x029f, 0, 0xc1, 0xae, 0x0277, 0xc6,
                                        nullptr, {288, 432, 440, 584, 592, 800}};
    logged([&] { tape_setup(&params); });
    t64_test_image archive;
    archive.files = {{"FIRST", 0x0801, {0}}, {"SECOND", 0x0801, {0}}};
    std::string t64 = dir.write("game.t64", tape_bytes_as_string(archive.bytes()));
    tap_test_image pulses;
    pulses.file("ON TAPE", 0x0801, 0x0900);
    std::string tap = dir.write("game.tap", tape_bytes_as_string(pulses.bytes()));
    struct tape_case {
        const std::string *file;
        int index;
        const char *load;
        int next_state;
    };
    const tape_case cases[] = {
        {&t64, 0, "LOAD\r", AUTOSTART_WAIT_READY_TO_RUN},
        {&t64, 2, "LOAD\"SECOND\"\r", AUTOSTART_WAIT_READY_TO_RUN},
        {&tap, 0, "LOAD\r", AUTOSTART_TAPE_WAIT_PLAY},
        {&tap, 1, "LOAD\r", AUTOSTART_TAPE_WAIT_PLAY}, // wound to the file instead
    };
    for (const tape_case &c : cases) {
        SCOPED_TRACE(*c.file + " index " + std::to_string(c.index));
        std::vector<std::string> log;
        ASSERT_EQ(start(*c.file, nullptr, c.index, 0, &log), 0);
        EXPECT_TRUE(contains(log, "AUTOSTART: `" + *c.file + "' recognized as tape image."));
        EXPECT_EQ(autostart_state, AUTOSTART_TAPE_WAIT_READY);
        take_reset_and_wait();
        show_prompt();
        poll();
        EXPECT_EQ(typed(), c.load);
        EXPECT_EQ(autostart_state, c.next_state);
    }
    logged([] { tape_release(); });
}

TEST_F(autostart_fixture, without_a_start_up_time_autostart_is_not_available)
{
    ASSERT_EQ(autostart_setup(0, 0, BLINK, LINE_POINTER, COLUMN, LINE_LENGTH), 0);
    std::vector<std::string> log;
    EXPECT_EQ(start(two_file_disk(), nullptr, 0, 0, &log), -1);
    EXPECT_TRUE(contains(log, "AUTOSTART: Error - Autostart is not available on this setup."));
    EXPECT_EQ(attach_unit_image_name(8), nullptr);
}

} // namespace
