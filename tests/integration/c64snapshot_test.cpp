// The machine snapshot as a whole: a file of another version is refused
// with its message and the machine is reset into a usable state; a file of
// another machine, cut short, broken in its structure or with a module of
// a newer version is refused before any module is applied, and the machine
// runs on as it was; a module that fails while applied resets the machine;
// files with corrupted bytes fail or load without crashing the emulator,
// which keeps running afterwards.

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

#include "core/log.h"
#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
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

void put_le32(bytes &file, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t module_size(const bytes &file, size_t at)
{
    const uint8_t *s = &file[at + SNAPSHOT_MODULE_NAME_LENGTH + 2];
    return s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24;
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
        uint32_t size = module_size(file, at);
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

    // What a refused file must leave as it was: RAM, the processor's
    // registers and its clock.
    struct machine_state {
        bytes ram;
        cpu6510_registers registers;
        uint32_t clock;
    };
    static machine_state take_state()
    {
        return {bytes(mem_main_ram, mem_main_ram + sizeof mem_main_ram), maincpu_registers,
                maincpu_clock};
    }
    static void expect_state(const machine_state &before, const std::string &what)
    {
        machine_state after = take_state();
        EXPECT_TRUE(after.ram == before.ram) << what << ": RAM changed";
        EXPECT_EQ(after.registers.pc, before.registers.pc) << what;
        EXPECT_EQ(after.registers.a, before.registers.a) << what;
        EXPECT_EQ(after.registers.x, before.registers.x) << what;
        EXPECT_EQ(after.registers.y, before.registers.y) << what;
        EXPECT_EQ(after.registers.sp, before.registers.sp) << what;
        EXPECT_EQ(after.clock, before.clock) << what;
    }
    // Loads the bad file, which must be refused with the machine as it
    // was, still running on (no reset clears the mark). The log text.
    std::string expect_refused_untouched(const std::string &what)
    {
        mark_screen();
        machine_state before = take_state();
        int result = 0;
        std::string log = load_bad(&result);
        EXPECT_EQ(result, -1) << what;
        expect_state(before, what);
        test_machine_run_cycles(50 * machine_timing.cycles_per_frame);
        EXPECT_TRUE(screen_text_contains("ZZQZ")) << what << ": the machine was reset";
        EXPECT_NE(maincpu_clock, before.clock) << what << ": the machine stopped";
        return log;
    }

    // The log text written while loading the bad file. When unit tests
    // earlier in this process registered log names before the machine
    // started, the log file was never opened and the lines went only to
    // the debugger copy on the standard error ("*** " prefix text).
    std::string load_bad(int *result)
    {
        if (log_sink() == LOG_SINK_NONE) {
            testing::internal::CaptureStderr();
            *result = machine_load_snapshot(bad.c_str(), 0);
            std::string copy = testing::internal::GetCapturedStderr();
            std::string text;
            for (size_t at = 0, end; at < copy.size(); at = end + 1) {
                end = copy.find('\n', at);
                if (end == std::string::npos)
                    end = copy.size();
                std::string line = copy.substr(at, end - at);
                if (line.rfind("*** ", 0) == 0)
                    line.erase(0, 4);
                // The copy sets the text off the prefix with a blank.
                size_t level = line.find(" -  ");
                if (level != std::string::npos)
                    line.erase(level + 3, 1);
                else if (line.rfind(" ", 0) == 0)
                    line.erase(0, 1);
                text += line + "\n";
            }
            return text;
        }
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

TEST_F(machine_snapshot, newer_module_versions_are_refused_with_the_machine_untouched)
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
        // Judged before any module is applied: nothing of the file is
        // taken, so no reset is needed.
        std::string log = expect_refused_untouched(c.module);
        EXPECT_NE(log.find(c.message), std::string::npos) << c.module << ": " << log;
        EXPECT_NE(log.find("newer than"), std::string::npos) << c.module << ": " << log;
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

// Files cut short or broken in their structure are refused as a whole
// before any module is applied: what the machine was running goes on.
TEST_F(machine_snapshot, truncated_or_broken_file_is_refused_and_the_machine_runs_on)
{
    const bytes file = read_file(good);
    const size_t vic = module_offset(file, "VIC-II");
    const size_t mem = module_offset(file, "C64MEM");
    const size_t cia2 = module_offset(file, "CIA2");
    ASSERT_NE(vic, 0u);
    ASSERT_NE(mem, 0u);
    ASSERT_NE(cia2, 0u);
    auto cut = [&](size_t length) { return bytes(file.begin(), file.begin() + static_cast<long>(length)); };
    struct broken_case {
        std::string what;
        bytes data;
    };
    std::vector<broken_case> cases = {
        {"cut inside the file header", cut(10)},
        {"header only", cut(SNAPSHOT_FILE_HEADER_SIZE)},
        {"cut inside the first module header", cut(SNAPSHOT_FILE_HEADER_SIZE + 5)},
        {"cut at half its length", cut(file.size() / 2)},
        {"cut inside the VIC-II module", cut(vic + 30)},
        {"last byte missing", cut(file.size() - 1)},
        // Cut between modules, every module left is whole, but the video
        // chip's is gone.
        {"cut before the VIC-II module", cut(vic)},
    };
    bytes beyond = file;
    put_le32(beyond, mem + SNAPSHOT_MODULE_NAME_LENGTH + 2,
               static_cast<uint32_t>(file.size() - mem + 1));
    cases.push_back({"a module size beyond the end", beyond});
    bytes tiny = file;
    put_le32(tiny, cia2 + SNAPSHOT_MODULE_NAME_LENGTH + 2, 5);
    cases.push_back({"a module size below its header", tiny});
    bytes unknown = file;
    memcpy(&unknown[cia2], "CIAX", 4);
    cases.push_back({"an unknown module name", unknown});
    bytes trailing = file;
    trailing.insert(trailing.end(), {1, 2, 3});
    cases.push_back({"bytes after the last module", trailing});

    for (const broken_case &c : cases) {
        write_file(bad, c.data);
        expect_refused_untouched(c.what);
    }
    // And the good file still restores the machine afterwards.
    EXPECT_EQ(machine_load_snapshot(good.c_str(), 0), 0);
    EXPECT_TRUE(test_machine_run_until_screen("READY.", 1));
}

// A file whose structure is sound but whose module cannot be applied has
// already changed the machine: the soft reset clears the mixed state.
TEST_F(machine_snapshot, module_that_fails_while_applied_resets_the_machine)
{
    bytes file = read_file(good);
    size_t cpu = module_offset(file, "MAINCPU");
    ASSERT_EQ(cpu, size_t{SNAPSHOT_FILE_HEADER_SIZE});
    // The processor's module emptied to its header: known, of its version,
    // inside the file, and without the registers its reader needs. A
    // later module's failure (C64MEM cut to its port bytes) comes after
    // the processor's module was applied.
    bytes empty_cpu = file;
    uint32_t cpu_size = module_size(file, cpu);
    empty_cpu.erase(empty_cpu.begin() + static_cast<long>(cpu + SNAPSHOT_MODULE_HEADER_SIZE),
                    empty_cpu.begin() + static_cast<long>(cpu + cpu_size));
    put_le32(empty_cpu, cpu + SNAPSHOT_MODULE_NAME_LENGTH + 2, SNAPSHOT_MODULE_HEADER_SIZE);
    bytes short_mem = file;
    size_t mem = module_offset(file, "C64MEM");
    uint32_t mem_size = module_size(file, mem);
    uint32_t kept = SNAPSHOT_MODULE_HEADER_SIZE + 4;
    short_mem.erase(short_mem.begin() + static_cast<long>(mem + kept),
                    short_mem.begin() + static_cast<long>(mem + mem_size));
    put_le32(short_mem, mem + SNAPSHOT_MODULE_NAME_LENGTH + 2, kept);
    for (const bytes &data : {empty_cpu, short_mem}) {
        write_file(bad, data);
        mark_screen();
        EXPECT_EQ(machine_load_snapshot(bad.c_str(), 0), -1);
        EXPECT_TRUE(machine_was_reset());
    }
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
