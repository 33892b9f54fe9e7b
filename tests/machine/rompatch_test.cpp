// The Kernal revision patch: the nineteen places where the revisions differ
// are rewritten in the Kernal image and its fetch copy, the short ones from
// built-in bytes, the long ones from a Kernal image of the target revision;
// a refused patch leaves both copies untouched.

#include "machine/rompatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/sysfile.h"
#include "machine/c64mem.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// Exercises rompatch_kernal by filling the Kernal and its fetch copy with synthetic images, asking
// for a revision by text, and comparing both copies, the return value and the log with tables kept
// here. The fixture points the Directory resource at a temporary directory, where the tests put
// reference images under the names the patch asks for. install_kernal has to come before patch,
// because the two memory arrays are globals that keep their contents between calls. The expected
// images are worked out from these tables, so a change to a patched place must be made here too.
constexpr uint16_t KERNAL_BASE = 0xe000;
constexpr size_t KERNAL_SIZE = 0x2000;

// The address is a processor address, so an image index is the address minus KERNAL_BASE. The
// entry {0xe477, 54} covers 0xe477 to 0xe4ac, which is index 0x477 to 0x4ac.
struct patch_range {
    uint16_t address;
    int count;
};

// Where the revisions differ, in the order the patch lists them.
const patch_range patch_ranges[] = {
    {0xe42d, 3},  {0xe477, 54}, {0xe4c8, 21}, {0xe535, 1}, {0xe57c, 30}, {0xe5ef, 1}, {0xe5f4, 2},
    {0xe622, 2},  {0xea07, 12}, {0xecd9, 14}, {0xef94, 3}, {0xf0d8, 15}, {0xf387, 1}, {0xf4b7, 1},
    {0xf5f9, 1},  {0xf81f, 1},  {0xf82c, 1},  {0xff80, 1}, {0xfff8, 2},
};
// Holds only start addresses; the lengths are looked up in patch_ranges, so an address without an
// entry there would add nothing to the expected image. These six and the thirteen in short_rows
// share no address and together make up the nineteen places.
const uint16_t long_rows[] = {0xe477, 0xe4c8, 0xe57c, 0xea07, 0xecd9, 0xf0d8};

// The short rows' bytes by revision column: 0, 3, 67 (SX-64), 100 and 4064.
struct short_row {
    uint16_t address;
    // Four columns serve five revisions because 100 and 4064 share the last one. Each vector is as
    // long as the count patch_ranges gives for the same address.
    std::vector<uint8_t> bytes[4];
};
const short_row short_rows[] = {
    {0xe42d, {{0x20, 0x1e, 0xab}, {0x20, 0x1e, 0xab}, {0x20, 0x1e, 0xab}, {0x4c, 0x41, 0xe4}}},
    {0xe535, {{0x0e}, {0x0e}, {0x06}, {0x01}}},
    {0xe5ef, {{0x09}, {0x09}, {0x0f}, {0x09}}},
    {0xe5f4, {{0xe6, 0xec}, {0xe6, 0xec}, {0xd7, 0xf0}, {0xe6, 0xec}}},
    {0xe622, {{0xed, 0xe6}, {0x91, 0xe5}, {0x91, 0xe5}, {0x91, 0xe5}}},
    {0xef94, {{0x85, 0xa9, 0x60}, {0x4c, 0xd3, 0xe4}, {0x4c, 0xd4, 0xe4}, {0x85, 0xa9, 0x60}}},
    {0xf387, {{0x03}, {0x03}, {0x08}, {0x03}}},
    {0xf4b7, {{0x7b}, {0x7b}, {0xf7}, {0x7b}}},
    {0xf5f9, {{0x5f}, {0x5f}, {0xf7}, {0x5f}}},
    {0xf81f, {{0x2f}, {0x2f}, {0x2f}, {0x2b}}},
    {0xf82c, {{0x2f}, {0x2f}, {0x2f}, {0x2b}}},
    {0xff80, {{0x00}, {0x03}, {0x43}, {0x64}}},
    {0xfff8, {{0x42, 0x59}, {0x42, 0x59}, {0x42, 0x59}, {0x00, 0x00}}},
};

// Falls in the gap between the range ending at 0xece6 and the one starting at 0xef94, so no
// patched byte can overwrite the trap opcode.
constexpr uint16_t TRAP_ADDRESS = 0xed24; // outside every patched range

// The byte at index i is i * 7 + 3 modulo 256, so neighbouring bytes differ and a misplaced write
// shows up. Only the revision byte at 0xff80 departs from the pattern.
std::vector<uint8_t> source_kernal(uint8_t revision)
{
    std::vector<uint8_t> image(KERNAL_SIZE);
    for (size_t i = 0; i < KERNAL_SIZE; i++)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    image[0xff80 - KERNAL_BASE] = revision;
    return image;
}

// Steps by 11 instead of 7 and shifts with the revision, which lets a test tell where a byte came
// from. For revision 3, index 0x477 holds 0x60 here and 0x44 in source_kernal.
std::string reference_kernal(uint8_t revision)
{
    std::string image(KERNAL_SIZE, '\0');
    for (size_t i = 0; i < KERNAL_SIZE; i++)
        image[i] = static_cast<char>(i * 11 + 0x40 + revision);
    image[0xff80 - KERNAL_BASE] = static_cast<char>(revision);
    return image;
}

// Follows the order of patch_ranges, so reordering that table changes the log the tests expect.
std::vector<std::string> listing_lines(void)
{
    std::vector<std::string> lines;
    for (const patch_range &range : patch_ranges) {
        char line[32];
        // The first range gives "E42D (3 bytes)", while a single byte, as at 0xe535, gives "E535
        // (1 byte)".
        snprintf(line, sizeof line, "%04X (%d byte%s)", range.address, range.count,
                 range.count > 1 ? "s" : "");
        lines.push_back(line);
    }
    return lines;
}

struct kernal_patch : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        // Clears whatever store an earlier test may have left, so that registration starts from an
        // empty one.
        resource_store_free();
        resource_store_create("C64");
        system_file_setup("C64");
        ASSERT_EQ(system_file_register_resources(), 0);
        // Makes the temporary directory the place where reference images are looked up; the
        // expected "Loading system file" lines name files in it.
        ASSERT_EQ(resource_set("Directory", dir.path.c_str()), 0);
    }
    void TearDown() override
    {
        system_file_release();
        system_file_release_directory();
        resource_store_free();
    }

    // The Kernal in memory; the fetch copy carries a trap opcode besides, as
    // it does while the traps are in.
    static void install_kernal(const std::vector<uint8_t> &image)
    {
        memcpy(mem_kernal_rom, image.data(), KERNAL_SIZE);
        memcpy(mem_kernal_trap_rom, image.data(), KERNAL_SIZE);
        // The source pattern has 0xff at this address, so the two copies really differ here. A
        // patch that copied the whole Kernal over the fetch copy would lose the 0x00 and fail the
        // comparison.
        mem_kernal_trap_rom[TRAP_ADDRESS - KERNAL_BASE] = 0x00;
    }
    // Returns the log lines and hands the patch's own return value back through result, because
    // the tests check both.
    static std::vector<std::string> patch(const char *revision, int *result)
    {
        testing::internal::CaptureStderr();
        *result = rompatch_kernal(revision);
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }
};

// Separates the number shown in the log from the reference that supplies the bytes: 4064 is logged
// as #4064 but reads kernal-100, whose revision byte is 0x64.
struct patch_target {
    const char *text;
    int revision;
    int column;
    const char *reference_name;
    uint8_t reference_revision;
};

const patch_target patch_targets[] = {
    {"0", 0, 0, "kernal-0", 0x00},          {"3", 3, 1, "kernal-3", 0x03},
    {"67", 67, 2, "kernal-67", 0x43},       {"sx", 67, 2, "kernal-67", 0x43},
    {"SX", 67, 2, "kernal-67", 0x43},       {"100", 100, 3, "kernal-100", 0x64},
    {"4064", 4064, 3, "kernal-100", 0x64},
};

TEST_F(kernal_patch, each_revision_rewrites_the_nineteen_places_in_both_copies)
{
    for (const patch_target &target : patch_targets) {
        SCOPED_TRACE(target.text);
        // Revision byte 0x05 belongs to none of the targets, so no request is answered with
        // "Already revision".
        const std::vector<uint8_t> source = source_kernal(0x05);
        // The previous target's patch is still in memory, so both copies are filled afresh for
        // each round.
        install_kernal(source);
        const std::string reference = reference_kernal(target.reference_revision);
        dir.write(target.reference_name, reference);

        // Built from the source, the reference's long rows and the short rows.
        std::vector<uint8_t> expected = source;
        // Long rows take their bytes from the reference at the same index as in the Kernal.
        for (uint16_t address : long_rows) {
            for (const patch_range &range : patch_ranges) {
                if (range.address != address)
                    continue;
                for (int i = 0; i < range.count; i++) {
                    size_t at = address - KERNAL_BASE + i;
                    expected[at] = static_cast<uint8_t>(reference[at]);
                }
            }
        }
        // Short rows must come from the built-in bytes even though the reference covers those
        // places too. For revision 3, 0xe535 has to become 0x0e, while the reference holds 0x8a
        // there.
        for (const short_row &row : short_rows) {
            const std::vector<uint8_t> &bytes = row.bytes[target.column];
            for (size_t i = 0; i < bytes.size(); i++)
                expected[row.address - KERNAL_BASE + i] = bytes[i];
        }

        int result = -1;
        std::vector<std::string> lines = patch(target.text, &result);
        EXPECT_EQ(result, 0);
        std::vector<std::string> expected_lines = {"Loading system file `" + dir.file(target.reference_name) + "'.",
                                                   "Installing ROM patch for revision #" + std::to_string(target.revision) + ":"};
        for (const std::string &line : listing_lines())
            expected_lines.push_back(line);
        expected_lines.push_back("Patch installed.");
        EXPECT_EQ(lines, expected_lines);

        EXPECT_EQ(std::vector<uint8_t>(mem_kernal_rom, mem_kernal_rom + KERNAL_SIZE), expected);
        // The fetch copy gets the same patch but must keep its trap opcode.
        std::vector<uint8_t> expected_fetch = expected;
        expected_fetch[TRAP_ADDRESS - KERNAL_BASE] = 0x00;
        EXPECT_EQ(std::vector<uint8_t>(mem_kernal_trap_rom, mem_kernal_trap_rom + KERNAL_SIZE), expected_fetch);
        // Leaves the directory empty, so the next target can only load the reference written for
        // it.
        std::filesystem::remove(dir.file(target.reference_name));
    }
}

// The short bytes of revision 3 are checked against Commodore's own 901227-03.
TEST_F(kernal_patch, revision_0_patched_to_3_matches_the_real_revision_3_kernal)
{
    QARN_REQUIRE_TESTDATA(kernal_file, "roms/C64/kernal");
    std::ifstream in(kernal_file, std::ios::binary);
    std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(real.size(), KERNAL_SIZE);
    // Confirms the test data is a revision 3 image before it serves as the reference.
    ASSERT_EQ(real[0xff80 - KERNAL_BASE], 0x03);
    dir.write("kernal-3", real);

    const std::vector<uint8_t> source = source_kernal(0x00);
    install_kernal(source);
    int result = -1;
    patch("3", &result);
    ASSERT_EQ(result, 0);

    // Marks the bytes inside the listed ranges, so that the second loop can demand that all others
    // still equal the source.
    std::vector<bool> patched(KERNAL_SIZE, false);
    for (const patch_range &range : patch_ranges) {
        for (int i = 0; i < range.count; i++) {
            size_t at = range.address - KERNAL_BASE + i;
            patched[at] = true;
            EXPECT_EQ(mem_kernal_rom[at], static_cast<uint8_t>(real[at])) << std::hex << KERNAL_BASE + at;
        }
    }
    for (size_t at = 0; at < KERNAL_SIZE; at++) {
        if (!patched[at]) {
            // Stops at the first stray write, since one misplaced block could otherwise report
            // thousands of bytes.
            ASSERT_EQ(mem_kernal_rom[at], source[at]) << std::hex << KERNAL_BASE + at;
        }
    }
}

// One request that must change nothing. A result of 0 means there was nothing to do, and -1 means
// the request was refused.
struct patch_refusal {
    const char *behaviour;
    const char *text;
    uint8_t kernal_revision;
    const char *reference_name; // written before the call, or null
    std::string reference;
    int result;
    std::vector<std::string> lines; // "@" stands for the reference's full name
};

TEST_F(kernal_patch, refused_or_needless_patches_leave_the_kernal_untouched)
{
    // Text that is not a plain number or sx is reported as invalid, whereas a well-formed number
    // without a column, such as 2, gets "Cannot patch". The short reference loses its first byte
    // and is 8191 bytes long.
    const patch_refusal refusals[] = {
        {"no text", nullptr, 0x05, nullptr, "", 0, {}},
        {"empty text", "", 0x05, nullptr, "", 0, {}},
        {"a revision without a column", "2", 0x05, nullptr, "", -1, {"Cannot patch ROM to revision #2."}},
        {"a sign is no digit", "-3", 0x05, nullptr, "", -1, {"Invalid ROM revision `-3'."}},
        {"a leading blank", " 3", 0x05, nullptr, "", -1, {"Invalid ROM revision ` 3'."}},
        {"a trailing blank", "3 ", 0x05, nullptr, "", -1, {"Invalid ROM revision `3 '."}},
        {"sx followed by more", "sx64", 0x05, nullptr, "", -1, {"Invalid ROM revision `sx64'."}},
        {"a number beyond an int", "99999999999", 0x05, nullptr, "", -1,
         {"Invalid ROM revision `99999999999'."}},
        {"the SX-64 Kernal already", "SX", 0x43, nullptr, "", 0, {"ROM not patched: Already revision #67."}},
        {"leading zeros name the same revision", "003", 0x03, nullptr, "", 0,
         {"ROM not patched: Already revision #3."}},
        {"no reference image", "0", 0x05, nullptr, "", -1,
         {"Kernal revision #0 reference image `kernal-0' not found.", "Cannot patch ROM to revision #0."}},
        {"a reference of another revision", "100", 0x05, "kernal-100", reference_kernal(0x03), -1,
         {"Loading system file `@'.", "ROM `@' is not a revision #100 Kernal.",
          "Cannot patch ROM to revision #100."}},
        {"a short reference", "4064", 0x05, "kernal-100", reference_kernal(0x64).substr(1), -1,
         {"Loading system file `@'.", "ROM @: short file.", "ROM `@' is not a revision #100 Kernal.",
          "Cannot patch ROM to revision #4064."}},
    };
    for (const patch_refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.behaviour);
        const std::vector<uint8_t> source = source_kernal(refusal.kernal_revision);
        install_kernal(source);
        // Taken after install_kernal, so the snapshot includes the trap opcode and a lost trap
        // counts as a change.
        std::vector<uint8_t> fetch(mem_kernal_trap_rom, mem_kernal_trap_rom + KERNAL_SIZE);
        std::string full_name;
        if (refusal.reference_name != nullptr)
            full_name = dir.write(refusal.reference_name, refusal.reference);

        int result = 0;
        std::vector<std::string> lines = patch(refusal.text, &result);
        EXPECT_EQ(result, refusal.result);
        std::vector<std::string> expected;
        for (std::string line : refusal.lines) {
            // Works on a copy of the line, swapping every "@" for the path that dir.write
            // returned, which is known only at run time.
            for (size_t at; (at = line.find('@')) != std::string::npos;)
                line.replace(at, 1, full_name);
            expected.push_back(line);
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(std::vector<uint8_t>(mem_kernal_rom, mem_kernal_rom + KERNAL_SIZE), source);
        EXPECT_EQ(std::vector<uint8_t>(mem_kernal_trap_rom, mem_kernal_trap_rom + KERNAL_SIZE), fetch);
        if (refusal.reference_name != nullptr)
            std::filesystem::remove(full_name);
    }
}

// 4064 writes revision 100's byte, so asking for 4064 never finds the Kernal
// already there and patches again; asking for 100 then does.
TEST_F(kernal_patch, revision_4064_patches_again_where_100_is_already_there)
{
    // Stays in place for the whole test, because the second request for 4064 loads it again.
    dir.write("kernal-100", reference_kernal(0x64));
    install_kernal(source_kernal(0x05));
    int result = -1;
    patch("4064", &result);
    ASSERT_EQ(result, 0);
    // 4064 does not fit in one byte, so the Kernal afterwards identifies itself as revision 100
    // (0x64).
    EXPECT_EQ(mem_kernal_rom[0xff80 - KERNAL_BASE], 0x64);

    std::vector<std::string> lines = patch("4064", &result);
    EXPECT_EQ(result, 0);
    // Guards the access to lines[1]; the first line reports the loading of the reference.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Installing ROM patch for revision #4064:");

    // The request for 100 matches the 0x64 left by the patches to 4064, so it ends before any file
    // is loaded.
    lines = patch("100", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"ROM not patched: Already revision #100."});
}

} // namespace
