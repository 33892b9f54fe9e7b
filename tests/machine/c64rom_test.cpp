// The C64's ROM images: the first load at set-up in its order, Commodore's
// images recognised by their sums, the size rules of image files, changed
// images used with a warning, the revision patch applied on load, and the
// ROM traps following a Kernal changed at run time.

#include "machine/c64rom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/raminit.h"
#include "core/resources.h"
#include "core/romtrap.h"
#include "core/sysfile.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// Addresses in the tests are the processor's, while the images are plain arrays, so a byte's
// offset is its address less this base: $FF80 sits at 0x1f80.
constexpr uint16_t KERNAL_BASE = 0xe000;
constexpr size_t KERNAL_SIZE = 0x2000, BASIC_SIZE = 0x2000, CHARGEN_SIZE = 0x1000;

// Binary mode keeps each byte as it is on disk. A file that can't be opened gives an empty string,
// not an error, so callers have to check the size.
std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The explicit size matters because ROM images contain zero bytes, which would end a C string
// early. As strings, whole images can be compared in a single EXPECT_EQ.
std::string image_text(const uint8_t *image, size_t size)
{
    return std::string(reinterpret_cast<const char *>(image), size);
}

// A copy of an image with one byte changed by delta.
std::string with_change(std::string image, size_t offset, int delta)
{
    // The sum is made in int and cut back to eight bits, so 0xff changed by 1 becomes 0x00. Since
    // the image came in by value, the caller's original stays as it was.
    image[offset] = static_cast<char>(static_cast<uint8_t>(image[offset]) + delta);
    return image;
}

// Runs call with stderr captured and returns what it logged, line by line. googletest allows one
// stderr capture at a time, so calls to this must not be nested. Tests also use it with the result
// dropped, just to keep set-up messages out of the output.
template <typename F> std::vector<std::string> logged(F call)
{
    testing::internal::CaptureStderr();
    call();
    return log_lines_as_shown(testing::internal::GetCapturedStderr());
}

// "@" in an expected line stands for a file's full name.
std::vector<std::string> with_name(std::vector<std::string> lines, const std::string &full_name)
{
    // Each search starts again at the beginning of the line and goes on until no "@" is left, so
    // full_name must not contain one itself.
    for (std::string &line : lines) {
        for (size_t at; (at = line.find('@')) != std::string::npos;)
            line.replace(at, 1, full_name);
    }
    return lines;
}

// The machine's settings, with the original ROMs first on the search path
// and a scratch directory for changed copies behind them.
struct rom_images : ::testing::Test {
    temp_dir dir;
    std::string roms;
    std::string kernal, basic, chargen; // the original images

    // Builds a new resource store before each test, so no setting carries over from the test
    // before. The resources have to be registered before they can be set. The ROM directory is
    // made absolute because the expected log lines contain full file names.
    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(rom_dir, "roms/C64");
        roms = std::filesystem::absolute(rom_dir).string();
        kernal = read_file(roms + "/kernal");
        basic = read_file(roms + "/basic");
        chargen = read_file(roms + "/chargen");
        // A missing Kernal file reads as an empty string and stops the test here, before the test
        // bodies index into the image at fixed offsets.
        ASSERT_EQ(kernal.size(), KERNAL_SIZE);

        resource_store_free();
        resource_store_create("C64");
        system_file_setup("C64");
        ASSERT_EQ(system_file_register_resources(), 0);
        ASSERT_EQ(machine_register_resources(), 0);
        // Set one by one rather than from the factory values: once an
        // earlier test loaded the ROMs, each name setter loads at once, so
        // the search path must come first. What they log is not this test's.
        std::string path = roms + ":" + dir.path;
        logged([&] {
            resource_set("Directory", path.c_str());
            resource_set("KernalRev", "");
            resource_set("VirtualDevices", 1);
            resource_set("EmuID", 0);
            resource_set("KernalName", "kernal");
            resource_set("BasicName", "basic");
            resource_set("ChargenName", "chargen");
        });
    }
    // The store is freed last, the reverse of SetUp, which creates it before anything registers
    // with it.
    void TearDown() override
    {
        machine_free_resources();
        system_file_release();
        system_file_release_directory();
        resource_store_free();
    }
};

TEST_F(rom_images, first_load_fills_ram_then_loads_and_identifies_kernal_basic_and_chargen)
{
    // RAM and all the images get contents that the load must replace, so data left by an earlier
    // test can't make the comparisons below pass.
    memset(mem_main_ram, 0x5a, sizeof mem_main_ram);
    memset(mem_kernal_rom, 0, KERNAL_SIZE);
    memset(mem_kernal_trap_rom, 0, KERNAL_SIZE);
    memset(mem_basic_rom, 0, BASIC_SIZE);
    memset(mem_chargen_rom, 0, CHARGEN_SIZE);

    int result = -1;
    // The order of the log lines is part of the check: the Kernal's revision is reported before
    // BASIC is opened, so each image is identified right after its own load. The character ROM has
    // no such line.
    std::vector<std::string> lines = logged([&] { result = mem_load_roms(); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(mem_roms_loaded(), 1);
    // Commodore's revision 3 Kernal and BASIC V2 pass without a warning.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Loading system file `" + roms + "/kernal'.",
                         "C64MEM: Kernal rev #3.",
                         "Loading system file `" + roms + "/basic'.",
                         "Loading system file `" + roms + "/chargen'.",
                     }));
    // The Kernal is held twice, once for data reads and once for the instruction fetch. With no
    // trap installed, both must equal the file.
    EXPECT_EQ(image_text(mem_kernal_rom, KERNAL_SIZE), kernal);
    EXPECT_EQ(image_text(mem_kernal_trap_rom, KERNAL_SIZE), kernal);
    EXPECT_EQ(image_text(mem_basic_rom, BASIC_SIZE), basic);
    EXPECT_EQ(image_text(mem_chargen_rom, CHARGEN_SIZE), chargen);

    // Filling a second buffer of the same size gives the expected power-up contents, which must
    // have replaced the 0x5a bytes.
    std::vector<uint8_t> pattern(sizeof mem_main_ram);
    raminit_fill(pattern.data(), pattern.size());
    EXPECT_EQ(0, memcmp(mem_main_ram, pattern.data(), pattern.size()));
}

TEST_F(rom_images, first_load_stops_at_the_first_image_that_fails)
{
    // Once the ROMs were loaded the setter already tries the name.
    logged([] { resource_set("BasicName", "absent-basic"); });
    // The character ROM comes after BASIC in the load order. If these bytes survive, the load
    // ended at the BASIC failure and never reached it.
    memset(mem_chargen_rom, 0x11, CHARGEN_SIZE);
    int result = 0;
    std::vector<std::string> lines = logged([&] { result = mem_load_roms(); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Loading system file `" + roms + "/kernal'.",
                         "C64MEM: Kernal rev #3.",
                         "C64MEM: Error - Couldn't load basic ROM `absent-basic'.",
                     }));
    EXPECT_EQ(mem_chargen_rom[0], 0x11);
}

// One load of a Kernal file with what it must return, log and leave in memory. KernalRev is set to
// kernal_rev before the load, and an empty string there asks for no patch.
struct image_file_case {
    const char *behaviour;
    std::string contents;  // written to the scratch directory; empty: no file
    const char *kernal_rev;
    int result;
    std::string image;     // what the Kernal holds after: empty for the old one
    std::vector<std::string> lines;
};

TEST_F(rom_images, kernal_files_follow_the_size_rules_and_the_sum_check)
{
    // One byte raised by one moves the sum by one, which is enough to make the image unknown
    // although its revision byte still says 3.
    const std::string unknown = with_change(kernal, 0xe4a0 - KERNAL_BASE, 1);
    // The revision is the byte at $FF80, so 3 + 2 makes this a revision 5 Kernal. No sum is listed
    // for that number, hence no warning even though the contents differ.
    const std::string revision_5 = with_change(kernal, 0xff80 - KERNAL_BASE, 2);
    // The sizes tried around the 8192 bytes of a Kernal are 8194, where the first two bytes go,
    // 8292, where the last 100 go, and 8191, which is refused. The start address is stored low
    // byte first, $00 $E0, and needs the explicit length 2 because its first byte is zero.
    const image_file_case cases[] = {
        // A changed Kernal of a known revision is not patched: the patch
        // would overwrite code it was not written for.
        {"changed Kernal warns and is not patched", unknown, "0", 0, unknown,
         {"Loading system file `@'.", "C64MEM: Kernal rev #3.",
          "C64MEM: Warning - Warning: Unknown Kernal image.  Sum: 50955 ($C70B)."}},
        {"unlisted revision takes any sum", revision_5, "", 0, revision_5,
         {"Loading system file `@'.", "C64MEM: Kernal rev #5."}},
        {"start address in front is dropped", std::string("\x00\xe0", 2) + kernal, "", 0, kernal,
         {"Loading system file `@'.", "ROM `@': two bytes too large - removing assumed start address.",
          "C64MEM: Kernal rev #3."}},
        {"long file loses its end", kernal + std::string(100, '\x77'), "", 0, kernal,
         {"Loading system file `@'.", "ROM `@': long file, discarding end.", "C64MEM: Kernal rev #3."}},
        {"short file is refused", kernal.substr(0, KERNAL_SIZE - 1), "", -1, "",
         {"Loading system file `@'.", "ROM @: short file.", "C64MEM: Error - Couldn't load kernal ROM `k'."}},
        {"missing file is refused", "", "", -1, "", {"C64MEM: Error - Couldn't load kernal ROM `k'."}},
    };
    for (const image_file_case &c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The last case has no file at all. Without this removal it would find the short file
        // written for the case before it.
        std::filesystem::remove(dir.file("k"));
        if (!c.contents.empty())
            dir.write("k", c.contents);
        ASSERT_EQ(resource_set("KernalRev", c.kernal_rev), 0);
        // Filled after KernalRev is set, so that nothing the setter may do to the images reaches
        // the checks. A refused file must leave these bytes in both copies.
        memset(mem_kernal_rom, 0x11, KERNAL_SIZE);
        memset(mem_kernal_trap_rom, 0x11, KERNAL_SIZE);

        int result = 0;
        std::vector<std::string> lines = logged([&] { result = mem_load_kernal("k"); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(lines, with_name(c.lines, dir.file("k")));
        // An empty image in the table means the load was refused, so the 0x11 filling is what must
        // still be there.
        std::string image = c.image.empty() ? std::string(KERNAL_SIZE, '\x11') : c.image;
        EXPECT_EQ(image_text(mem_kernal_rom, KERNAL_SIZE), image);
        EXPECT_EQ(image_text(mem_kernal_trap_rom, KERNAL_SIZE), image);
    }
}

// The loader, its target and the size are held as data, so BASIC and the character ROM go through
// the same loop. When loaded is false, the target must keep its old bytes.
struct other_image_case {
    const char *behaviour;
    int (*load)(const char *name);
    uint8_t *image;
    size_t size;
    std::string contents;
    int result;
    bool loaded;
    std::vector<std::string> lines;
};

TEST_F(rom_images, basic_is_checked_by_its_sum_and_the_character_rom_only_by_size)
{
    // Raising one byte by one takes BASIC's sum from 15702 to the 15703 in the warning. The same
    // change to the character ROM must pass without a word.
    const std::string changed_basic = with_change(basic, 0, 1);
    const std::string changed_chargen = with_change(chargen, 0, 1);
    const other_image_case cases[] = {
        {"changed BASIC warns", mem_load_basic, mem_basic_rom, BASIC_SIZE, changed_basic, 0, true,
         {"Loading system file `@'.", "C64MEM: Warning - Warning: Unknown Basic image.  Sum: 15703 ($3D57)."}},
        {"short BASIC is refused", mem_load_basic, mem_basic_rom, BASIC_SIZE, basic.substr(1), -1, false,
         {"Loading system file `@'.", "ROM @: short file.", "C64MEM: Error - Couldn't load basic ROM `r'."}},
        {"changed character ROM passes", mem_load_chargen, mem_chargen_rom, CHARGEN_SIZE, changed_chargen, 0,
         true, {"Loading system file `@'."}},
        {"character ROM with a start address", mem_load_chargen, mem_chargen_rom, CHARGEN_SIZE,
         std::string("\x00\xd0", 2) + chargen, 0, true,
         {"Loading system file `@'.", "ROM `@': two bytes too large - removing assumed start address."}},
        {"short character ROM is refused", mem_load_chargen, mem_chargen_rom, CHARGEN_SIZE,
         chargen.substr(0, 2048), -1, false,
         {"Loading system file `@'.", "ROM @: short file.", "C64MEM: Error - Couldn't load character ROM `r'."}},
    };
    for (const other_image_case &c : cases) {
        SCOPED_TRACE(c.behaviour);
        dir.write("r", c.contents);
        memset(c.image, 0x11, c.size);
        int result = 0;
        std::vector<std::string> lines = logged([&] { result = c.load("r"); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(lines, with_name(c.lines, dir.file("r")));
        std::string expected = std::string(c.size, '\x11');
        // A file two bytes over size loses its first two: 4098 bytes leave the 4096 after the
        // start address. The other accepted files fit exactly and are expected whole.
        if (c.loaded)
            expected = c.contents.size() == c.size + 2 ? c.contents.substr(2) : c.contents;
        EXPECT_EQ(image_text(c.image, c.size), expected);
    }
}

TEST_F(rom_images, kernal_rev_patches_the_loaded_kernal_unless_it_is_that_revision)
{
    // A revision-0 Kernal for the long rows, recognisable by its bytes.
    std::string reference(KERNAL_SIZE, '\x5e');
    // The zero at $FF80 marks the reference as revision 0.
    reference[0xff80 - KERNAL_BASE] = 0x00;
    dir.write("kernal-0", reference);

    ASSERT_EQ(resource_set("KernalRev", "0"), 0);
    int result = -1;
    std::vector<std::string> lines = logged([&] { result = mem_load_kernal("kernal"); });
    EXPECT_EQ(result, 0);
    // This has to be an ASSERT because the lines are indexed below. The 24 lines include 19
    // between the heading at index 3 and the closing message.
    ASSERT_EQ(lines.size(), 2u + 1u + 1u + 19u + 1u);
    EXPECT_EQ(lines[1], "C64MEM: Kernal rev #3.");
    EXPECT_EQ(lines[3], "Installing ROM patch for revision #0:");
    EXPECT_EQ(lines.back(), "Patch installed.");
    // The patch must reach both copies. The four bytes tell its sources apart: $E622 is not 0x5e,
    // so it can't come from the reference, $E477 is copied from the reference, and $E000 is
    // outside the patch and keeps the file's byte.
    for (const uint8_t *image : {mem_kernal_rom, mem_kernal_trap_rom}) {
        EXPECT_EQ(image[0xff80 - KERNAL_BASE], 0x00);
        EXPECT_EQ(image[0xe622 - KERNAL_BASE], 0xed); // revision 0's screen-editor jump
        EXPECT_EQ(image[0xe477 - KERNAL_BASE], 0x5e); // banner from the reference
        EXPECT_EQ(image[0xe000 - KERNAL_BASE], static_cast<uint8_t>(kernal[0]));
    }

    ASSERT_EQ(resource_set("KernalRev", "3"), 0);
    // Loading again starts from the file and not from the patched image, so no revision 0 bytes
    // remain. The image already has the wanted revision, and the patch step only reports that.
    lines = logged([&] { result = mem_load_kernal("kernal"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading system file `" + roms + "/kernal'.",
                                               "C64MEM: Kernal rev #3.",
                                               "ROM not patched: Already revision #3."}));
    EXPECT_EQ(image_text(mem_kernal_rom, KERNAL_SIZE), kernal);
}

// After a snapshot brought its own images they are identified again; only a
// refused patch counts as a failure.
TEST_F(rom_images, images_in_memory_are_identified_again)
{
    // The images are copied straight into memory, past the loaders, so the checks below work on
    // what is there and log no file name.
    memcpy(mem_kernal_rom, kernal.data(), KERNAL_SIZE);
    memcpy(mem_basic_rom, basic.data(), BASIC_SIZE);
    mem_basic_rom[1] ^= 0x01; // $94 $E3 -> $94 $E2: the sum drops by one
    // The setting is accepted here, and the refusal only shows when the Kernal is checked.
    ASSERT_EQ(resource_set("KernalRev", "2"), 0);
    int kernal_result = 0, basic_result = -1;
    std::vector<std::string> lines = logged([&] {
        kernal_result = mem_check_kernal();
        basic_result = mem_check_basic();
    });
    EXPECT_EQ(kernal_result, -1);
    EXPECT_EQ(basic_result, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "C64MEM: Kernal rev #3.",
                         "Cannot patch ROM to revision #2.",
                         "C64MEM: Warning - Warning: Unknown Basic image.  Sum: 15701 ($3D55).",
                     }));

    // With no revision asked for, the very same Kernal bytes now pass.
    ASSERT_EQ(resource_set("KernalRev", ""), 0);
    lines = logged([&] { kernal_result = mem_check_kernal(); });
    EXPECT_EQ(kernal_result, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"C64MEM: Kernal rev #3."});
}

constexpr uint16_t LISTEN_ADDRESS = 0xed24;
int listen_calls = 0;
// Counts its calls, so the test can tell that the dispatch really ran it. After a return of 1 the
// processor goes on at the trap's second address, $EDAB.
int listen_handled(void)
{
    listen_calls++;
    return 1;
}

// The three bytes are what the Kernal must hold at $ED24 for the trap to be installed. Reading and
// storing go through the fetch copy, so the image seen by data reads is never altered.
const rom_trap serial_listen = {
    "SerialListen", LISTEN_ADDRESS, 0xedab, {0x20, 0x97, 0xee}, listen_handled, mem_kernal_trap_read,
    mem_kernal_trap_store,
};

TEST_F(rom_images, a_kernal_changed_at_run_time_gets_the_traps_where_its_bytes_match)
{
    int result = -1;
    logged([&] {
        // The ROMs are loaded first, because adding the trap compares its check bytes with the
        // Kernal in memory. This load also makes the KernalName setter below load its file at
        // once.
        result = mem_load_roms();
        rom_trap_setup(nullptr);
        rom_trap_add(&serial_listen);
    });
    ASSERT_EQ(result, 0);
    const size_t at = LISTEN_ADDRESS - KERNAL_BASE;
    // $ED24 is offset 0xd24, where the trap's 0x00 has replaced the Kernal's 0x20.
    ASSERT_EQ(mem_kernal_trap_rom[at], 0x00);

    // Two bytes changed against each other keep the sum of revision 3.
    std::string copy = with_change(with_change(kernal, 0, 1), 1, -1);
    dir.write("kernal-copy", copy);
    // The new image overwrites the trap byte in the fetch copy, so the setter has to put the trap
    // back after loading.
    std::vector<std::string> lines = logged([&] { result = resource_set("KernalName", "kernal-copy"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading system file `" + dir.file("kernal-copy") + "'.",
                                               "C64MEM: Kernal rev #3."}));
    EXPECT_EQ(mem_kernal_rom[0], static_cast<uint8_t>(copy[0]));
    EXPECT_EQ(mem_kernal_trap_rom[0], static_cast<uint8_t>(copy[0]));
    EXPECT_EQ(mem_kernal_rom[at], 0x20);     // data reads see the ROM
    EXPECT_EQ(mem_kernal_trap_rom[at], 0x00); // the fetch sees the trap
    listen_calls = 0;
    // The dispatch takes the program counter by address: it finds the trap at $ED24, runs the
    // handler and moves the counter on to $EDAB.
    maincpu_registers.pc = LISTEN_ADDRESS;
    EXPECT_EQ(rom_trap_dispatch(&maincpu_registers.pc), 0);
    EXPECT_EQ(listen_calls, 1);
    EXPECT_EQ(maincpu_registers.pc, 0xedab);

    // A Kernal with other code there keeps it.
    std::string other = with_change(with_change(kernal, at + 1, 1), 1, -1);
    dir.write("kernal-other", other);
    lines = logged([&] { result = resource_set("KernalName", "kernal-other"); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading system file `" + dir.file("kernal-other") + "'.",
                                               "C64MEM: Kernal rev #3.",
                                               "Traps: Error - Incorrect checkbyte for trap `SerialListen'.  Not installed."}));
    // Comparing the whole copy shows that the refused trap left nothing behind, not even its first
    // byte.
    EXPECT_EQ(image_text(mem_kernal_trap_rom, KERNAL_SIZE), other);

    // The trap list is global and TearDown doesn't touch it, so the trap is taken out here before
    // later tests load a Kernal.
    logged([] {
        rom_trap_remove(&serial_listen);
        rom_trap_free_all();
    });
}

} // namespace
