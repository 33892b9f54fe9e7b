// The machine snapshot as a whole: a file of another version, of another
// machine or with a module of a newer version is refused with its message
// and the machine is reset into a usable state; files cut short or with
// corrupted bytes fail or load without crashing the emulator, which keeps
// running afterwards.

#include "machine/c64snapshot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

using bytes = std::vector<uint8_t>;

bytes read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string &name, const bytes &data)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The offset of a module's header in a snapshot file, or 0.
size_t module_offset(const bytes &file, const std::string &name)
{
    size_t at = SNAPSHOT_FILE_HEADER_SIZE;
    while (at + SNAPSHOT_MODULE_HEADER_SIZE <= file.size()) {
        std::string stored(reinterpret_cast<const char *>(&file[at]), SNAPSHOT_MODULE_NAME_LENGTH);
        stored = stored.c_str();
        if (stored == name)
            return at;
        const uint8_t *s = &file[at + SNAPSHOT_MODULE_NAME_LENGTH + 2];
        uint32_t size = s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24;
        if (size < SNAPSHOT_MODULE_HEADER_SIZE)
            return 0;
        at += size;
    }
    return 0;
}

struct machine_snapshot : ::testing::Test {
    temp_dir dir;
    std::string good;
    std::string bad;
    std::string log_file;

    void SetUp() override
    {
        QARN_REQUIRE_TESTDATA(roms, "roms/C64");
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
        good = dir.file("good.qsf");
        bad = dir.file("bad.qsf");
        log_file = test_machine_home_file("qarn.log");
        ASSERT_EQ(machine_save_snapshot(good.c_str(), 1, 0, 0), 0);
    }

    // A soft reset is seen in the Kernal clearing the screen (and so a
    // mark left on it) before BASIC's prompt comes back.
    static void mark_screen()
    {
        static const uint8_t mark[] = {26, 26, 17, 26}; // "ZZQZ" in screen codes
        memcpy(&mem_main_ram[0x0400 + 22 * 40], mark, sizeof mark);
    }
    static bool machine_was_reset()
    {
        for (int frame = 0; frame < 5 * 50; frame++) {
            if (!screen_text_contains("ZZQZ") && screen_text_contains("READY."))
                return true;
            test_machine_run_cycles(machine_timing.cycles_per_frame);
        }
        return false;
    }

    // The log text written while loading the bad file.
    std::string load_bad(int *result)
    {
        size_t before = read_file(log_file).size();
        *result = machine_load_snapshot(bad.c_str(), 0);
        bytes after = read_file(log_file);
        return before <= after.size() ? std::string(after.begin() + static_cast<long>(before), after.end())
                                      : std::string();
    }

};

TEST_F(machine_snapshot, file_of_another_version_is_refused_and_the_machine_reset)
{
    struct version_case { uint8_t major, minor; const char *message; };
    static const version_case cases[] = {
        {1, 1, "Snapshot version (1.1) not valid: expecting 1.0."},
        {0, 9, "Snapshot version (0.9) not valid: expecting 1.0."},
        {2, 0, "Snapshot version (2.0) not valid: expecting 1.0."},
    };
    for (const version_case &c : cases) {
        bytes file = read_file(good);
        file[SNAPSHOT_MAGIC_LENGTH] = c.major;
        file[SNAPSHOT_MAGIC_LENGTH + 1] = c.minor;
        write_file(bad, file);
        mark_screen();
        int result = 0;
        std::string log = load_bad(&result);
        EXPECT_EQ(result, -1) << c.message;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_TRUE(machine_was_reset()) << c.message;
    }
}

TEST_F(machine_snapshot, snapshot_of_another_machine_is_refused_with_its_message)
{
    bytes file = read_file(good);
    memcpy(&file[SNAPSHOT_MAGIC_LENGTH + 2], "C128\0", 5);
    write_file(bad, file);
    int result = 0;
    std::string log = load_bad(&result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("SNAPSHOT: Wrong machine type."), std::string::npos) << log;
}

TEST_F(machine_snapshot, newer_module_versions_are_refused_with_the_version_message)
{
    struct module_case { const char *module; const char *message; };
    static const module_case cases[] = {
        {"C64MEM", "C64MEM: Error - Snapshot module version (1.0) newer than 0.0."},
        {"C64ROM", "C64MEM: Error - Snapshot module version (1.0) newer than 0.0."},
        {"CIA1", "Snapshot module version ("},
        {"CIA2", "Snapshot module version ("},
        {"SID", "Snapshot module version ("},
        {"VIC-II", "Snapshot module version ("},
    };
    for (const module_case &c : cases) {
        bytes file = read_file(good);
        size_t at = module_offset(file, c.module);
        ASSERT_NE(at, 0u) << c.module << " is missing from the machine snapshot";
        uint8_t &major = file[at + SNAPSHOT_MODULE_NAME_LENGTH];
        major = static_cast<uint8_t>(major + 1);
        write_file(bad, file);
        mark_screen();
        int result = 0;
        std::string log = load_bad(&result);
        EXPECT_EQ(result, -1) << c.module;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.module << ": " << log;
        EXPECT_NE(log.find("newer than"), std::string::npos) << c.module << ": " << log;
        EXPECT_TRUE(machine_was_reset()) << c.module;
    }
}

TEST_F(machine_snapshot, modules_are_written_in_the_machine_order)
{
    bytes file = read_file(good);
    static const char *const order[] = {"MAINCPU", "C64MEM", "C64ROM", "CIA1", "CIA2", "SID", "VIC-II"};
    size_t last = 0;
    for (const char *name : order) {
        size_t at = module_offset(file, name);
        EXPECT_GT(at, last) << name;
        last = at;
    }
    EXPECT_EQ(module_offset(file, "EVENT"), 0u) << "written without event mode";
}

TEST_F(machine_snapshot, truncated_file_fails_and_the_machine_keeps_running)
{
    bytes file = read_file(good);
    size_t vic = module_offset(file, "VIC-II");
    ASSERT_NE(vic, 0u);
    // Cut inside the file header the file does not open and the machine
    // runs on untouched; cut later, the modules read so far leave mixed
    // state, which the soft reset clears.
    write_file(bad, bytes(file.begin(), file.begin() + 10));
    mark_screen();
    EXPECT_EQ(machine_load_snapshot(bad.c_str(), 0), -1);
    test_machine_run_cycles(10 * machine_timing.cycles_per_frame);
    EXPECT_TRUE(screen_text_contains("ZZQZ"));
    for (size_t length : {size_t{SNAPSHOT_FILE_HEADER_SIZE + 5}, file.size() / 2, vic + 30,
                          file.size() - 1}) {
        write_file(bad, bytes(file.begin(), file.begin() + static_cast<long>(length)));
        mark_screen();
        EXPECT_EQ(machine_load_snapshot(bad.c_str(), 0), -1) << length;
        EXPECT_TRUE(machine_was_reset()) << length;
    }
    // And the good file still restores the machine afterwards.
    EXPECT_EQ(machine_load_snapshot(good.c_str(), 0), 0);
    EXPECT_TRUE(test_machine_run_until_screen("READY.", 1));
}

TEST_F(machine_snapshot, failed_save_leaves_the_older_snapshot_as_it_was)
{
    bytes before = read_file(good);
    std::string missing_dir = dir.file("no-such-dir/x.qsf");
    EXPECT_EQ(machine_save_snapshot(missing_dir.c_str(), 0, 0, 0), -1);
    // A save under the same name that cannot complete: the target is a
    // directory, so the finished file cannot take its name.
    std::string blocked = dir.file("blocked.qsf");
    std::string inside = blocked + "/keep";
    std::filesystem::create_directory(blocked);
    write_file(inside, {1, 2, 3});
    EXPECT_EQ(machine_save_snapshot(blocked.c_str(), 1, 0, 0), -1);
    EXPECT_EQ(read_file(inside), (bytes{1, 2, 3}));
    EXPECT_EQ(read_file(good), before);
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left.size(), 2u) << "no temporary file is left behind";
}

// Seeded corruption: cut at random places and bytes changed at random,
// each loaded and the machine run a little after it. None may crash the
// emulator (the CI runs this under the address and undefined-behaviour
// sanitizers).
TEST_F(machine_snapshot, corrupted_and_truncated_files_never_crash_the_emulator)
{
    bytes file = read_file(good);
    std::mt19937 random(0x51a9);
    std::vector<size_t> headers;
    for (const char *name : {"MAINCPU", "C64MEM", "C64ROM", "CIA1", "CIA2", "SID", "VIC-II"})
        headers.push_back(module_offset(file, name));
    int loaded = 0, refused = 0;
    for (int variant = 0; variant < 300; variant++) {
        bytes mutated = file;
        if (variant % 3 == 0) {
            mutated.resize(random() % file.size());
        } else {
            int changes = 1 + static_cast<int>(random() % 8);
            for (int i = 0; i < changes; i++) {
                // Half of the changes hit a module header or the state just
                // behind it, where the sizes, versions and small fields are;
                // the rest anywhere (mostly RAM).
                size_t at;
                if (random() % 2) {
                    size_t base = headers[random() % headers.size()];
                    at = base + random() % (SNAPSHOT_MODULE_HEADER_SIZE + 64);
                } else {
                    at = random() % file.size();
                }
                if (at < mutated.size())
                    mutated[at] = static_cast<uint8_t>(random());
            }
        }
        write_file(bad, mutated);
        if (machine_load_snapshot(bad.c_str(), 0) == 0)
            loaded++;
        else
            refused++;
        test_machine_run_cycles(3000);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
    ASSERT_EQ(machine_load_snapshot(good.c_str(), 0), 0);
    EXPECT_TRUE(test_machine_run_until_screen("READY.", 1));
}

} // namespace
