// A restored snapshot continues exactly where the saved machine stood: a
// machine saved mid-run (at a frame's end, and inside the Kernal's
// interrupt handler) and restored in a new process reaches, some frames
// later, the same state module for module (processor, memory, CIAs, SID,
// VIC-II) and the same picture as the machine that ran on uninterrupted.
// The restored machine still takes typed input.
//
// The new process is this test program again, running only the restoring
// half (a disabled test, started with the names of the files to use).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/c64snapshot.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/reu.h"
#include "support/program_run.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"
#include "support/test_machine.h"
#include "support/testdata.h"
#include "video/screenshot.h"
#include "video/vicii.h"

namespace {

using bytes = std::vector<uint8_t>;

// Frames run between the two snapshots.
constexpr uint32_t FRAMES_AFTER_SAVE = 40;
// Busy BASIC, so that the screen, the colours and the CIAs' timers all
// change while the frames run.
const char *const BUSY_PROGRAM = "FOR I=0TO2000:POKE1024+(I AND 511),I:POKE53280,I:NEXT\r";
// The RAM expansion unit at work: 256 bytes at $C000 stashed, fetched, swapped and verified in turn (with autoload), at a unit
// address that moves. Each line fits BASIC's 80 characters.
const char *const REU_BUSY_PROGRAM =
    "POKE57091,192:POKE57096,1\r"
    "FORI=0TO150:POKE57092,IAND255:POKE57089,176+(IAND3):POKE53280,I:NEXT\r";

bytes read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The modules of a snapshot file by name, each with its header.
std::map<std::string, bytes> snapshot_modules(const bytes &file)
{
    std::map<std::string, bytes> modules;
    size_t at = SNAPSHOT_FILE_HEADER_SIZE;
    while (at + SNAPSHOT_MODULE_HEADER_SIZE <= file.size()) {
        std::string name(reinterpret_cast<const char *>(&file[at]), SNAPSHOT_MODULE_NAME_LENGTH);
        const uint8_t *s = &file[at + SNAPSHOT_MODULE_NAME_LENGTH + 2];
        uint32_t size = s[0] | s[1] << 8 | s[2] << 16 | static_cast<uint32_t>(s[3]) << 24;
        if (size < SNAPSHOT_MODULE_HEADER_SIZE || at + size > file.size())
            break;
        modules[name.c_str()] = bytes(file.begin() + static_cast<long>(at),
                                      file.begin() + static_cast<long>(at + size));
        at += size;
    }
    return modules;
}

void run_frames(uint32_t frames)
{
    test_machine_run_cycles(frames * machine_timing.cycles_per_frame);
}

bool inside_kernal_interrupt_handler(void)
{
    uint32_t pc = maincpu_registers.pc;
    return (pc >= 0xea31 && pc <= 0xea81) || (pc >= 0xff48 && pc <= 0xff57);
}

// Steps instruction by instruction (each slice ends at the first boundary
// after it) until the processor is in the Kernal's interrupt handler.
bool run_into_interrupt_handler(void)
{
    for (uint32_t step = 0; step < 4 * machine_timing.cycles_per_frame; step++) {
        if (inside_kernal_interrupt_handler())
            return true;
        test_machine_run_cycles(1);
    }
    return false;
}

std::string self_binary(void)
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

struct determinism_case {
    const char *name;
    bool in_interrupt_handler;
    int reu_kb; // 0: no RAM expansion unit
};

const determinism_case determinism_cases[] = {
    {"at a frame's end", false, 0},
    {"inside the Kernal's interrupt handler", true, 0},
    {"with a RAM expansion unit at work", false, 256},
};

TEST(snapshot_determinism, restored_machine_runs_on_exactly_as_the_uninterrupted_one)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    for (const determinism_case &c : determinism_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
        if (c.reu_kb != 0) {
            ASSERT_EQ(resource_set("REUsize", c.reu_kb), 0);
            ASSERT_EQ(resource_set("REU", 1), 0);
        }
        ASSERT_EQ(keybuf_queue_text(c.reu_kb != 0 ? REU_BUSY_PROGRAM : BUSY_PROGRAM), 0);
        run_frames(30);
        if (c.reu_kb != 0) {
            ASSERT_NE(reu_ram, nullptr);
            EXPECT_NE(reu_registers[REU_STATUS] & REU_STATUS_END_OF_BLOCK, 0) << "transfers ran";
        }
        if (c.in_interrupt_handler) {
            ASSERT_TRUE(run_into_interrupt_handler());
        }
        ASSERT_EQ(machine_save_snapshot(dir.file("start.qsf").c_str(), 1, 0, 0), 0);
        run_frames(FRAMES_AFTER_SAVE);
        ASSERT_EQ(machine_save_snapshot(dir.file("end.qsf").c_str(), 1, 0, 0), 0);
        ASSERT_EQ(screenshot_take("BMP", dir.file("end.bmp").c_str(), vicii_get_output()), 0);

        // The child inherits the environment; its own scratch home is made
        // by its test machine.
        setenv("QARN_SNAPSHOT_DIR", dir.path.c_str(), 1);
        temp_dir home;
        program_result child = program_run(
            self_binary(), home,
            {"--gtest_filter=snapshot_determinism.DISABLED_restore_in_a_new_process",
             "--gtest_also_run_disabled_tests"});
        unsetenv("QARN_SNAPSHOT_DIR");
        ASSERT_EQ(child.status, 0) << child.out << child.err;

        std::map<std::string, bytes> expected = snapshot_modules(read_file(dir.file("end.qsf")));
        std::map<std::string, bytes> restored = snapshot_modules(read_file(dir.file("restored.qsf")));
        ASSERT_FALSE(expected.empty());
        for (const auto &[name, data] : expected)
            EXPECT_TRUE(restored.count(name) && restored[name] == data) << "module " << name << " differs";
        EXPECT_EQ(expected.size(), restored.size());
        EXPECT_TRUE(read_file(dir.file("end.bmp")) == read_file(dir.file("restored.bmp")))
            << "the drawn frames differ";
        EXPECT_EQ(read_file(dir.file("typed")), (bytes{'4', '2'})) << child.out;
        if (c.reu_kb != 0) {
            EXPECT_EQ(expected.count("REU1764"), 1u);
            resource_set("REU", 0);
        }
    }
}

// The restoring half, run only as the child of the test above.
TEST(snapshot_determinism, DISABLED_restore_in_a_new_process)
{
    const char *dir_name = getenv("QARN_SNAPSHOT_DIR");
    if (dir_name == nullptr)
        GTEST_SKIP() << "only run by restored_machine_runs_on_exactly_as_the_uninterrupted_one";
    std::string dir = dir_name;
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    // Past the power-up reset first: a reset still pending would undo the
    // restored state at the next instruction.
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    ASSERT_EQ(machine_load_snapshot((dir + "/start.qsf").c_str(), 0), 0);
    run_frames(FRAMES_AFTER_SAVE);
    ASSERT_EQ(machine_save_snapshot((dir + "/restored.qsf").c_str(), 1, 0, 0), 0);
    ASSERT_EQ(screenshot_take("BMP", (dir + "/restored.bmp").c_str(), vicii_get_output()), 0);

    // Typing still reaches BASIC once the busy loop has ended.
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 10));
    ASSERT_EQ(keybuf_queue_text("PRINT 6*7\r"), 0);
    ASSERT_TRUE(test_machine_run_until_line(" 42", 5)) << screen_text_all();
    std::ofstream(dir + "/typed") << "42";
}

} // namespace

namespace {

// The runner's snapshot at the end of a run, autostarted by a second run:
// the reset of the autostart clears the screen, so the typed line can only
// come back with the restored snapshot.
TEST(snapshot_autostart, runner_snapshot_restores_through_autostart_in_a_new_run)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir home;
    std::string snapshot = home.file("run.qsf");
    program_result saved = program_run(
        QARN_RUN_BINARY, home,
        {"-directory", roms, "-keybuf", "10 PRINT \"SNAPPED\"\\0d", "--run-seconds", "4",
         "--snapshot", snapshot});
    ASSERT_EQ(saved.status, 0) << saved.err;
    program_result restored = program_run(
        QARN_RUN_BINARY, home,
        {"-directory", roms, snapshot, "--run-seconds", "10", "--until-screen", "10 PRINT \"SNAPPED\""});
    EXPECT_EQ(restored.status, 0) << restored.out << restored.err;

    program_result unwritable = program_run(
        QARN_RUN_BINARY, home,
        {"-directory", roms, "--run-frames", "5", "--snapshot", home.file("no-dir/run.qsf")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the snapshot"), std::string::npos) << unwritable.err;
}

} // namespace
