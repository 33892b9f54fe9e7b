// Tests of the system-file locator: the Directory search path with its "$$"
// default, and the size rules ROM images are loaded with (start address in
// front, short images at the top of the area, long ones cut).
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cmdline.h"
#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "core/sysfile.h"
#include "host/host.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

std::string take(char *text)
{
    std::string copy = text != nullptr ? text : "<none>";
    heap_free(text);
    return copy;
}

std::string rom_bytes(size_t count)
{
    std::string data(count, '\0');
    // The pattern makes misplaced data visible. Neighbouring bytes differ by 13, and i / 256
    // shifts each page by one, so byte 0 is 0, byte 2 is 26 and byte 256 is 1 (3329 & 0xff).
    // Loading from the wrong offset, even by a whole page, therefore fails the comparison.
    for (size_t i = 0; i < count; i++)
        data[i] = static_cast<char>((i * 13 + i / 256) & 0xff);
    return data;
}

// A fresh settings store holding only Directory, run inside a scratch
// directory so relative entries have a known base.
struct system_files : ::testing::Test {
    // Destroyed after TearDown has run, so the process has already left the directory by then.
    temp_dir dir;
    std::string old_cwd;
    std::string cwd;

    // The old directory is saved before anything can fail, because TearDown runs even after a
    // failed assertion here and needs it. The store must exist before the resources are
    // registered, and they must be registered before their factory values can be applied.
    void SetUp() override
    {
        old_cwd = take(host_current_dir());
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        // Read back from the host rather than copied from dir.path, so that expected paths use the
        // host's own spelling of the directory.
        cwd = take(host_current_dir());
        resource_store_free();
        resource_store_create("C64");
        system_file_setup("C64");
        ASSERT_EQ(system_file_register_resources(), 0);
        resource_apply_factory_values();
    }
    // Undoes SetUp: the locator's state goes before the settings store, and the working directory
    // is restored for the tests that follow in this process.
    void TearDown() override
    {
        system_file_release();
        system_file_release_directory();
        resource_store_free();
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    }
    std::string expanded() const
    {
        const char *path = system_file_expanded_path();
        return path != nullptr ? path : "<none>";
    }
};

TEST_F(system_files, directory_expands_the_default_and_fixes_relative_entries)
{
    // The default path is asked of the host, not written out, so the expectations hold wherever
    // the program is installed.
    const std::string fallback = host_system_file_search_path("C64");
    EXPECT_EQ(expanded(), fallback); // factory value "$$"

    ASSERT_EQ(resource_set("Directory", "$$:roms"), 0);
    EXPECT_EQ(expanded(), fallback + ":" + cwd + "/roms");

    // Entries keep their order and "$$" may stand anywhere. Only the relative entry gains the
    // working directory; the setting itself must still read back exactly as it was given.
    ASSERT_EQ(resource_set("Directory", "/opt/c64/roms:rel/dir:$$"), 0);
    EXPECT_EQ(expanded(), "/opt/c64/roms:" + cwd + "/rel/dir:" + fallback);
    const char *stored = nullptr;
    ASSERT_EQ(resource_get("Directory", &stored), 0);
    EXPECT_STREQ(stored, "/opt/c64/roms:rel/dir:$$");

    // A later change of directory does not move the entries.
    mkdir("elsewhere", 0755);
    ASSERT_EQ(chdir("elsewhere"), 0);
    EXPECT_EQ(expanded(), "/opt/c64/roms:" + cwd + "/rel/dir:" + fallback);
}

TEST_F(system_files, directory_option_sets_the_search_path)
{
    cmdline_table_create();
    ASSERT_EQ(system_file_register_options(), 0);
    // Writable arrays, since argv holds char pointers that string literals cannot supply. The
    // closing null is not counted in argc.
    char arg0[] = "qarn", arg1[] = "-directory", arg2[] = "/roms/one:/roms/two";
    char *argv[] = {arg0, arg1, arg2, nullptr};
    int argc = 3;
    EXPECT_EQ(cmdline_apply(&argc, argv), 0);
    EXPECT_EQ(expanded(), "/roms/one:/roms/two");
    cmdline_table_free();
}

TEST_F(system_files, failed_open_always_gives_no_full_name)
{
    ASSERT_EQ(resource_set("Directory", dir.path.c_str()), 0);
    dir.write("present", "x");
    char *full = nullptr;
    FILE *file = system_file_open("present", &full, "rb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(take(full), dir.file("present"));

    // A name with a directory in it is taken as it stands, not searched.
    ASSERT_EQ(resource_set("Directory", "/nowhere"), 0);
    file = system_file_open("./present", &full, "rb");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(take(full), cwd + "/present");

    // A non-null starting value proves that a failed open clears the pointer itself. It points at
    // a local, so it must never reach take().
    char marker = 0;
    full = &marker;
    EXPECT_EQ(system_file_open("absent", &full, "rb"), nullptr);
    EXPECT_EQ(full, nullptr);

    full = &marker;
    testing::internal::CaptureStderr();
    EXPECT_EQ(system_file_open("", &full, "rb"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Missing name for system file."),
              std::string::npos);
    EXPECT_EQ(full, nullptr);
    testing::internal::CaptureStderr();
    // With a null name the caller may also pass no place for the full name; the call must still
    // just return null.
    EXPECT_EQ(system_file_open(nullptr, nullptr, "rb"), nullptr);
    testing::internal::GetCapturedStderr();
}

// One image size against the size of its memory area. For a negative result the skipped and
// placed_at fields are not looked at.
struct rom_case {
    const char *what;
    size_t file_size, min_size, max_size;
    int result;
    size_t skipped;      // bytes of the file not loaded from its front
    size_t placed_at;    // where the first loaded byte lands
    const char *message; // %s is the full name; nullptr: only the loading line
};

// The excess decides the case: 8194 - 8192 is exactly 2, so two bytes are dropped from the front,
// while an excess of 1 or 12288 is cut from the end. A 16384-byte image in a 32768-byte area lands
// at 32768 - 16384 = 16384.
const rom_case rom_cases[] = {
    {"exact size", 8192, 8192, 8192, 8192, 0, 0, nullptr},
    {"start address in front", 8194, 8192, 8192, 8192, 2, 0,
     "ROM `%s': two bytes too large - removing assumed start address."},
    {"one byte too long", 8193, 8192, 8192, 8192, 0, 0,
     "ROM `%s': long file, discarding end."},
    {"far too long", 16384, 4096, 4096, 4096, 0, 0, "ROM `%s': long file, discarding end."},
    {"between minimum and maximum", 16384, 16384, 32768, 16384, 0, 16384, nullptr},
    {"short", 4095, 4096, 4096, -1, 0, 0, "ROM %s: short file."},
};

TEST_F(system_files, rom_size_rules)
{
    // The first entry does not hold the file, so each load also shows that the search goes on to
    // the next one.
    ASSERT_EQ(resource_set("Directory", ("/nowhere:" + dir.path).c_str()), 0);
    for (const rom_case &c : rom_cases) {
        std::string data = rom_bytes(c.file_size);
        std::string full = dir.write("rom", data);
        // The filler marks bytes the loader did not write, which the check of the area below the
        // image relies on.
        std::string buffer(c.max_size, '\xee');

        testing::internal::CaptureStderr();
        int result = system_file_load_rom("rom", reinterpret_cast<uint8_t *>(buffer.data()),
                                          c.min_size, c.max_size);
        std::string log = testing::internal::GetCapturedStderr();

        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_NE(log.find("Loading system file `" + full + "'."), std::string::npos) << c.what;
        if (c.message != nullptr) {
            std::string expected = c.message;
            expected.replace(expected.find("%s"), 2, full);
            EXPECT_NE(log.find(expected), std::string::npos) << c.what << ": " << log;
        }
        // A refused image has no loaded bytes to compare, and -1 must not be converted to a size
        // below.
        if (c.result < 0)
            continue;
        size_t loaded = static_cast<size_t>(c.result);
        // Below a short image the area must keep its filler: 16384 bytes in the "between" case,
        // none in the others.
        EXPECT_EQ(buffer.substr(0, c.placed_at), std::string(c.placed_at, '\xee')) << c.what;
        EXPECT_EQ(buffer.substr(c.placed_at, loaded), data.substr(c.skipped, loaded)) << c.what;
    }
    uint8_t buffer[16];
    EXPECT_EQ(system_file_load_rom("absent", buffer, 16, 16), -1);
}

TEST_F(system_files, programs_own_data_is_found_after_directory_but_roms_are_not)
{
    // What the program brings along (a build tree's data/ here).
    const std::string keymap = take(path_search("win_pos.qkm", host_data_file_search_path("C64"),
                                                HOST_ACCESS_READ));
    const std::string palette = take(path_search("mps803.qpl", host_data_file_search_path("C64"),
                                                 HOST_ACCESS_READ));
    // Both files must be found here first, or the lookups below would have nothing to be compared
    // with.
    ASSERT_NE(keymap, "<none>");
    ASSERT_NE(palette, "<none>");

    // A Directory naming only the user's ROM folder, without "$$".
    ASSERT_EQ(resource_set("Directory", dir.path.c_str()), 0);
    struct lookup_case {
        const char *name;
        std::string found;
    };
    const lookup_case cases[] = {{"win_pos.qkm", keymap}, {"mps803.qpl", palette}};
    for (const lookup_case &c : cases) {
        char *full = nullptr;
        FILE *file = system_file_open(c.name, &full, "r");
        ASSERT_NE(file, nullptr) << c.name;
        fclose(file);
        EXPECT_EQ(take(full), c.found);
    }
    // Directory's entries come first.
    dir.write("win_pos.qkm", "# the user's own\n");
    char *full = nullptr;
    FILE *file = system_file_open("win_pos.qkm", &full, "r");
    ASSERT_NE(file, nullptr);
    fclose(file);
    EXPECT_EQ(take(full), dir.file("win_pos.qkm"));

    // A ROM is looked for along Directory alone.
    ASSERT_EQ(resource_set("Directory", "/nowhere"), 0);
    // The minimum of 1 keeps the size rules from refusing a non-empty file, and a long one would
    // merely be cut, so -1 here means that the file was not found.
    uint8_t buffer[64];
    EXPECT_EQ(system_file_load_rom("mps803.qpl", buffer, 1, sizeof buffer), -1);
    full = nullptr;
    EXPECT_EQ(system_file_open_rom("win_pos.qkm", &full, "rb"), nullptr);
    EXPECT_EQ(full, nullptr);
}

TEST_F(system_files, real_kernal_loads_by_name)
{
    QARN_REQUIRE_TESTDATA(kernal, "roms/C64/kernal");
    // Only the folder goes into Directory, so the image has to be found by its bare name.
    std::string roms = kernal.substr(0, kernal.rfind('/'));
    ASSERT_EQ(resource_set("Directory", roms.c_str()), 0);
    uint8_t image[8192];
    testing::internal::CaptureStderr();
    EXPECT_EQ(system_file_load_rom("kernal", image, sizeof image, sizeof image), 8192);
    testing::internal::GetCapturedStderr();
    // The reset vector at $FFFC points into the Kernal ROM ($E000-$FFFF).
    EXPECT_GE(image[0x1ffd], 0xe0);
}

} // namespace
