// A restored snapshot continues exactly where the saved machine stood: a
// machine saved mid-run (at a frame's end, and inside the Kernal's
// interrupt handler) and restored in a new process reaches, some frames
// later, the same state module for module (processor, memory, CIAs, SID,
// VIC-II) and the same picture as the machine that ran on uninterrupted.
// The restored machine still takes typed input.
//
// The same for a load (and a save) through drive 8 at hardware level: the
// snapshot, with the disk in it, is taken while the drive sends a file
// block by block; the restored machine finishes the load and ends with the
// same memory, the same drive (processor, VIAs, GCR disk) and the same
// picture. A snapshot
// of a machine whose disk the virtual drive serves holds that drive's image
// module instead.
//
// The new process is this test program again, running only the restoring
// half (a disabled test, started with the names of the files to use).

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/resources.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "machine/reu.h"
#include "media/attach.h"
#include "support/d64_image.h"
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
// The same across the rest of a transfer through the true drive: with the
// Kernal's transfer and the drive's own DOS, 16 blocks load in about 6 s
// and take more than 10 s to save.
constexpr uint32_t TRUE_DRIVE_FRAMES_AFTER_SAVE = 1500;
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

// The machine with the original ROMs, the serial traps off and drive 8 a
// 1541 at hardware level with this DOS ROM (by its full name: a later
// machine of the process loads it at once).
int start_true_drive_machine(const std::string &roms, const std::string &dos)
{
    std::string drive_roms = dos.substr(0, dos.rfind('/'));
    if (test_machine_start({"-directory", roms + ":" + drive_roms, "-logfile",
                            test_machine_home_file("qarn.log"), "-truedrive", "+virtualdev",
                            "-drive8type", "1541"})
        < 0)
        return -1;
    return resource_set("DosName1541", dos.c_str());
}

// 16 blocks of code for $4000.
bytes code_file(void)
{
    bytes file = {0x00, 0x40};
    for (int i = 0; i < 16 * 254 - 2; i++)
        file.push_back(static_cast<uint8_t>(i * 13 + i / 256));
    return file;
}

// The process's later machines mean the virtual drive unless they say
// otherwise, however a true drive's test ends.
struct virtual_drive_after {
    ~virtual_drive_after()
    {
        attach_detach_unit_image(8);
        resource_set("DriveTrueEmulation", 0);
        resource_set("VirtualDevices", 1);
    }
};

// The restoring half in a new process; its files come back in dir.
void restore_in_a_new_process(const temp_dir &dir, const char *dos)
{
    setenv("QARN_SNAPSHOT_DIR", dir.path.c_str(), 1);
    if (dos != nullptr)
        setenv("QARN_SNAPSHOT_DOS", dos, 1);
    temp_dir home;
    program_result child = program_run(
        self_binary(), home,
        {"--gtest_filter=snapshot_determinism.DISABLED_restore_in_a_new_process",
         "--gtest_also_run_disabled_tests"});
    unsetenv("QARN_SNAPSHOT_DIR");
    unsetenv("QARN_SNAPSHOT_DOS");
    ASSERT_EQ(child.status, 0) << child.out << child.err;
}

// The end of the uninterrupted run against the restored run's, module for
// module, and their pictures.
void expect_same_ends(const temp_dir &dir)
{
    std::map<std::string, bytes> expected = snapshot_modules(read_file(dir.file("end.qsf")));
    std::map<std::string, bytes> restored = snapshot_modules(read_file(dir.file("restored.qsf")));
    ASSERT_FALSE(expected.empty());
    for (const auto &[name, data] : expected)
        EXPECT_TRUE(restored.count(name) && restored[name] == data) << "module " << name << " differs";
    EXPECT_EQ(expected.size(), restored.size());
    EXPECT_TRUE(read_file(dir.file("end.bmp")) == read_file(dir.file("restored.bmp")))
        << "the drawn frames differ";
    EXPECT_EQ(read_file(dir.file("typed")), (bytes{'4', '2'}));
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
        restore_in_a_new_process(dir, nullptr);
        if (HasFatalFailure())
            return;
        expect_same_ends(dir);
        if (c.reu_kb != 0) {
            EXPECT_EQ(snapshot_modules(read_file(dir.file("end.qsf"))).count("REU1764"), 1u);
            resource_set("REU", 0);
        }
    }
}

// The true drive mid-way through a LOAD (and through a SAVE, the drive
// writing its GCR disk), at a few points of the transfer: the snapshot
// holds the drive's processor, its VIAs, the GCR disk and its DOS ROM, and
// no image module of the virtual drive (which does not serve unit 8).
struct true_drive_case {
    const char *name;
    bool save;                // SAVE the code in memory, else LOAD it
    uint32_t frames, cycles;  // run after the transfer began
};

const true_drive_case true_drive_cases[] = {
    {"load, some blocks in", false, 100, 12345},
    {"load, further on", false, 170, 3},
    {"save, some blocks written", true, 150, 777},
};

TEST(snapshot_determinism, a_true_drive_transfer_restored_mid_way_ends_as_the_uninterrupted_one)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    QARN_REQUIRE_TESTDATA(dos, "roms/DRIVES/dos1541");
    bytes code = code_file();
    virtual_drive_after restore_virtual_drive;
    for (const true_drive_case &c : true_drive_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        d64_image d = d64_formatted("SNAP DISK", "SD");
        d64_add_file(d, "CODE", 0x82, code);
        std::string disk = dir.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
        ASSERT_EQ(start_true_drive_machine(roms, dos), 0);
        ASSERT_EQ(attach_image_to_unit(8, disk.c_str()), 0);
        ASSERT_TRUE(drive_started && drive_units[0].enable) << "drive 8 at hardware level";
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10));
        if (c.save) {
            // BASIC's program is the code at $4000.
            test_machine_load_prg(code);
            ASSERT_EQ(keybuf_queue_text("POKE43,0:POKE44,64:SAVE\"COPY\",8\r"), 0);
            ASSERT_TRUE(test_machine_run_until_screen("SAVING COPY", 20)) << screen_text_all();
        } else {
            ASSERT_EQ(keybuf_queue_text("LOAD\"CODE\",8,1\r"), 0);
            ASSERT_TRUE(test_machine_run_until_screen("LOADING", 20)) << screen_text_all();
        }
        run_frames(c.frames);
        test_machine_run_cycles(c.cycles);
        if (c.save) {
            ASSERT_FALSE(screen_text_shows_lines({"SAVING COPY", "READY."})) << "the save is under way";
        } else {
            const size_t loaded = static_cast<size_t>(
                std::mismatch(code.begin() + 2, code.end(), mem_main_ram + 0x4000).first - code.begin() - 2);
            ASSERT_GT(loaded, 254u) << "the load is under way";
            ASSERT_LT(loaded, code.size() - 2 - 254) << "the load is under way";
        }
        ASSERT_EQ(machine_save_snapshot(dir.file("start.qsf").c_str(), 1, 1, 0), 0);
        run_frames(TRUE_DRIVE_FRAMES_AFTER_SAVE);
        if (c.save) {
            EXPECT_TRUE(screen_text_shows_lines({"SAVING COPY", "READY."})) << screen_text_all();
        } else {
            EXPECT_TRUE(std::equal(code.begin() + 2, code.end(), mem_main_ram + 0x4000)) << "the load ended";
            EXPECT_TRUE(screen_text_shows_lines({"LOADING", "READY."})) << screen_text_all();
        }
        ASSERT_EQ(machine_save_snapshot(dir.file("end.qsf").c_str(), 1, 1, 0), 0);
        ASSERT_EQ(screenshot_take("BMP", dir.file("end.bmp").c_str(), vicii_get_output()), 0);

        restore_in_a_new_process(dir, dos.c_str());
        if (HasFatalFailure())
            return;
        expect_same_ends(dir);
        std::map<std::string, bytes> start = snapshot_modules(read_file(dir.file("start.qsf")));
        for (const char *name : {"DRIVE", "DRIVECPU0", "VIA1D0", "VIA2D0", "GCRIMAGE0", "DRIVEROM0"})
            EXPECT_EQ(start.count(name), 1u) << name;
        EXPECT_EQ(start.count("VDRIVEIMAGE8"), 0u);
        attach_detach_unit_image(8);
    }
}

// A disk the virtual drive serves goes out with its image module, for the
// unit it is in; with no disk there is none.
TEST(snapshot_modules, a_disk_served_by_the_virtual_drive_has_its_image_module)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    temp_dir dir;
    d64_image d = d64_formatted("VIRTUAL", "VD");
    std::string disk = dir.write("disk.d64", std::string(d.bytes.begin(), d.bytes.end()));
    ASSERT_EQ(test_machine_start_with_roms(roms, {"+truedrive"}), 0);
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    ASSERT_EQ(machine_save_snapshot(dir.file("empty.qsf").c_str(), 0, 1, 0), 0);
    ASSERT_EQ(attach_image_to_unit(9, disk.c_str()), 0);
    ASSERT_EQ(machine_save_snapshot(dir.file("disk.qsf").c_str(), 0, 1, 0), 0);
    attach_detach_unit_image(9);

    std::map<std::string, bytes> empty = snapshot_modules(read_file(dir.file("empty.qsf")));
    std::map<std::string, bytes> with_disk = snapshot_modules(read_file(dir.file("disk.qsf")));
    for (const char *name : {"VDRIVEIMAGE8", "VDRIVEIMAGE9", "DRIVE"})
        EXPECT_EQ(empty.count(name), 0u) << name;
    EXPECT_EQ(with_disk.count("VDRIVEIMAGE9"), 1u);
    EXPECT_EQ(with_disk.count("VDRIVEIMAGE8"), 0u);
    EXPECT_EQ(with_disk.count("DRIVE"), 0u) << "no drive at hardware level";
    // And the file restores.
    EXPECT_EQ(machine_load_snapshot(dir.file("disk.qsf").c_str(), 0), 0);
}

// The restoring half, run only as the child of the test above.
TEST(snapshot_determinism, DISABLED_restore_in_a_new_process)
{
    const char *dir_name = getenv("QARN_SNAPSHOT_DIR");
    if (dir_name == nullptr)
        GTEST_SKIP() << "only run by restored_machine_runs_on_exactly_as_the_uninterrupted_one";
    std::string dir = dir_name;
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    // The true drive's case names the DOS ROM; its machine starts as the
    // saving one did, with no disk (the snapshot brings it).
    const char *dos = getenv("QARN_SNAPSHOT_DOS");
    if (dos != nullptr)
        ASSERT_EQ(start_true_drive_machine(roms, dos), 0);
    else
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
    // Past the power-up reset first: a reset still pending would undo the
    // restored state at the next instruction.
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    ASSERT_EQ(machine_load_snapshot((dir + "/start.qsf").c_str(), 0), 0);
    if (dos != nullptr)
        EXPECT_TRUE(drive_units[0].enable) << "drive 8 at hardware level again";
    run_frames(dos != nullptr ? TRUE_DRIVE_FRAMES_AFTER_SAVE : FRAMES_AFTER_SAVE);
    ASSERT_EQ(machine_save_snapshot((dir + "/restored.qsf").c_str(), 1, dos != nullptr, 0), 0);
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
