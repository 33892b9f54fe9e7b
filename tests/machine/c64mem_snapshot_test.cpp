// The memory map in a snapshot: RAM, the processor port and the cartridge
// lines come back with the banking they select; ROM images come only from
// a snapshot that holds them, and all three or none; other module versions
// are refused with the version line.

#include "machine/c64mem_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/snapshot.h"
#include "machine/c64mem.h"
#include "support/log_capture.h"
#include "support/snapshot_files.h"
#include "support/temp_dir.h"

namespace {

// The memory arrays, the port and the cartridge lines are globals, so each test follows one
// pattern: save, change the live state, load, and see which values returned. Without the change in
// between, a load that did nothing would pass.
struct memory_snapshot : ::testing::Test {
    temp_dir dir;
    std::string name;

    void SetUp() override
    {
        name = dir.file("mem.qsf");
        mem_set_vbank(0);
        mem_build_tables();
        // Adding the page number keeps the pattern from repeating every 256 bytes: $0000 holds 0
        // and $0100 holds 1, where i * 7 alone would give 0 for both. RAM restored at a wrong page
        // offset therefore shows up.
        for (size_t i = 0; i < sizeof mem_main_ram; i++)
            mem_main_ram[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        // Each ROM gets its own fill byte, so a swapped image is noticed. The Kernal and its trap
        // copy start out equal.
        memset(mem_kernal_rom, 0x4e, sizeof mem_kernal_rom);
        memset(mem_kernal_trap_rom, 0x4e, sizeof mem_kernal_trap_rom);
        memset(mem_basic_rom, 0xba, sizeof mem_basic_rom);
        memset(mem_chargen_rom, 0xc6, sizeof mem_chargen_rom);
    }
    void TearDown() override
    {
        // SetUp does not reset the cartridge lines, so they are cleared here, before the tables
        // are rebuilt, to keep them from leaking into the next test.
        mem_exrom = mem_game = 0;
        mem_build_tables();
    }

    void save(int save_roms)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The file is closed
        // before a test loads or edits it.
        snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(mem_write_snapshot(f, save_roms), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }
    int load()
    {
        return snapshot_files_load(name, [](snapshot_file *f) { return mem_read_snapshot(f); }, -1);
    }
    // The log is the return value, so the load result goes out through the pointer. Capturing has
    // to begin before the load, and fetching the text ends it.
    std::vector<std::string> load_logged(int *result)
    {
        testing::internal::CaptureStderr();
        *result = load();
        return log_lines_as_shown(testing::internal::GetCapturedStderr());
    }
    // Offset of the second module (C64ROM) in the file.
    static constexpr size_t ROM_MODULE = SNAPSHOT_FILE_HEADER_SIZE + 22 + 4 + 0x10000;
};

TEST_F(memory_snapshot, port_setting_all_ram_is_in_force_after_loading)
{
    mem_cpu_write(0x00, 0x2f);
    // The low three bits are outputs by the $2F direction value, and all three are 0 in $30, which
    // selects configuration 0. The three bytes stored next lie under the Kernal, BASIC and I/O.
    mem_cpu_write(0x01, 0x30);
    mem_main_ram[0xe123] = 0x99;
    mem_main_ram[0xa456] = 0x98;
    mem_main_ram[0xd789] = 0x97;
    save(0);
    std::string ram(reinterpret_cast<char *>(mem_main_ram), sizeof mem_main_ram);

    mem_cpu_write(0x00, 0x2f);
    // $37 sets the low three bits again and so brings the ROMs and I/O back. The check that the
    // configuration is not 0 proves that the 0 seen later comes from the load.
    mem_cpu_write(0x01, 0x37);
    memset(mem_main_ram, 0, sizeof mem_main_ram);
    ASSERT_NE(mem_config, 0);

    ASSERT_EQ(load(), 0);
    EXPECT_EQ(mem_processor_port.dir, 0x2f);
    EXPECT_EQ(mem_processor_port.data, 0x30);
    EXPECT_EQ(mem_config, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(mem_main_ram), sizeof mem_main_ram), ram);
    // Kernal, BASIC and I/O are RAM to the next access.
    EXPECT_EQ(mem_cpu_read(0xe123), 0x99);
    EXPECT_EQ(mem_cpu_read(0xa456), 0x98);
    EXPECT_EQ(mem_cpu_read(0xd789), 0x97);
    // Address 0 reads as the port's direction register.
    EXPECT_EQ(mem_cpu_read(0x0000), 0x2f);
}

TEST_F(memory_snapshot, cartridge_lines_come_back)
{
    mem_exrom = 1;
    mem_game = 0;
    // Assigning the lines is followed by an explicit update to bring the configuration in step.
    // After the load the test makes no such call, so the $08 in the configuration bits has to come
    // from the restore itself.
    mem_update_config();
    save(0);
    mem_exrom = 0;
    mem_update_config();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(mem_exrom, 1);
    EXPECT_EQ(mem_game, 0);
    EXPECT_EQ(mem_config & 0x18, 0x08);
}

TEST_F(memory_snapshot, roms_replaced_only_from_a_snapshot_that_holds_them)
{
    save(0);
    memset(mem_kernal_rom, 0x11, sizeof mem_kernal_rom);
    memset(mem_kernal_trap_rom, 0x11, sizeof mem_kernal_trap_rom);
    testing::internal::CaptureStderr();
    ASSERT_EQ(load(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(mem_kernal_rom[0x100], 0x11) << "no C64ROM: the machine keeps its own";

    // The Kernal is put back because save writes the live image. The trap copy is left at $11, so
    // the $4E expected in it after the load must be derived from the restored Kernal.
    memset(mem_kernal_rom, 0x4e, sizeof mem_kernal_rom);
    save(1);
    memset(mem_kernal_rom, 0x11, sizeof mem_kernal_rom);
    memset(mem_kernal_trap_rom, 0x11, sizeof mem_kernal_trap_rom);
    memset(mem_basic_rom, 0x22, sizeof mem_basic_rom);
    memset(mem_chargen_rom, 0x33, sizeof mem_chargen_rom);
    int result = 0;
    std::vector<std::string> log = load_logged(&result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(mem_kernal_rom[0x100], 0x4e);
    EXPECT_EQ(mem_kernal_trap_rom[0x100], 0x4e) << "the fetch copy follows";
    EXPECT_EQ(mem_basic_rom[0x100], 0xba);
    EXPECT_EQ(mem_chargen_rom[0x100], 0xc6);
    // The images were identified again: the Kernal by its revision byte
    // ($4E here), BASIC as an unknown one.
    int identified = 0;
    // A line counts at most once and other log lines are ignored; the total of 2 needs one match
    // for the Kernal and one for BASIC.
    for (const std::string &line : log)
        identified += line.find("Kernal rev #78.") != std::string::npos ||
                      line.find("Unknown Basic image.") != std::string::npos;
    EXPECT_EQ(identified, 2) << testing::PrintToString(log);
}

TEST_F(memory_snapshot, cut_rom_module_leaves_every_rom_intact)
{
    save(1);
    std::string file = dir.read("mem.qsf");
    // The module ends inside the BASIC image.
    size_t kept = 22 + 0x2000 + 0x1000;
    file.resize(ROM_MODULE + kept);
    // The size field in the module header counts the header too. Here kept is 22 + $2000 + $1000 =
    // $3016, stored low byte first as $16, $30. The size now agrees with the shortened file, so
    // the load fails for lack of ROM data and not for a size mismatch.
    file[ROM_MODULE + 18] = static_cast<char>(kept & 0xff);
    file[ROM_MODULE + 19] = static_cast<char>((kept >> 8) & 0xff);
    dir.write("mem.qsf", file);

    memset(mem_kernal_rom, 0x11, sizeof mem_kernal_rom);
    // A value different from the Kernal's $11, so that refreshing the trap copy from the Kernal
    // during a failed load would be seen.
    memset(mem_kernal_trap_rom, 0x12, sizeof mem_kernal_trap_rom);
    memset(mem_basic_rom, 0x22, sizeof mem_basic_rom);
    memset(mem_chargen_rom, 0x33, sizeof mem_chargen_rom);
    EXPECT_EQ(load(), -1);
    EXPECT_EQ(mem_kernal_rom[0], 0x11);
    // The cut file still holds a complete Kernal image. A reader that copied each image as it
    // arrived would have replaced this one before failing on BASIC.
    EXPECT_EQ(mem_kernal_rom[0x1fff], 0x11);
    EXPECT_EQ(mem_kernal_trap_rom[0], 0x12);
    EXPECT_EQ(mem_basic_rom[0], 0x22);
    EXPECT_EQ(mem_chargen_rom[0], 0x33);
}

struct version_case {
    const char *what;
    size_t module; // offset of the module header
    uint8_t major, minor;
    const char *line;
};

TEST_F(memory_snapshot, other_module_versions_are_refused_with_the_version_line)
{
    // The last row damages only the second module: the memory module before it is valid, yet the
    // whole load must fail, and the message still carries the C64MEM name.
    const version_case cases[] = {
        {"C64MEM 0.1", SNAPSHOT_FILE_HEADER_SIZE, 0, 1,
         "C64MEM: Error - Snapshot module version (0.1) newer than 0.0."},
        {"C64MEM 1.0", SNAPSHOT_FILE_HEADER_SIZE, 1, 0,
         "C64MEM: Error - Snapshot module version (1.0) newer than 0.0."},
        {"C64ROM 2.3", ROM_MODULE, 2, 3, "C64MEM: Error - Snapshot module version (2.3) newer than 0.0."},
    };
    for (const version_case &c : cases) {
        // Writes a new file for each case, so the version bytes patched for the previous one are
        // gone.
        save(1);
        std::string file = dir.read("mem.qsf");
        file[c.module + 16] = static_cast<char>(c.major);
        file[c.module + 17] = static_cast<char>(c.minor);
        dir.write("mem.qsf", file);
        memset(mem_kernal_rom, 0x11, sizeof mem_kernal_rom);
        int result = 0;
        std::vector<std::string> log = load_logged(&result);
        EXPECT_EQ(result, -1) << c.what;
        // The whole log is compared, so a refused snapshot may print its version line and nothing
        // else.
        EXPECT_EQ(log, std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(mem_kernal_rom[0], 0x11) << c.what;
    }
}

TEST_F(memory_snapshot, missing_or_cut_memory_module_fails)
{
    // A snapshot with a file header and no modules at all.
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    snapshot_file_close(f);
    EXPECT_EQ(load(), -1);

    save(0);
    std::string file = dir.read("mem.qsf");
    // The cuts fall after the bare module header, one byte short of the four bytes that precede
    // the RAM, and 1000 bytes into the RAM.
    for (size_t kept : {size_t{22}, size_t{25}, size_t{22 + 4 + 1000}}) {
        std::string cut = file.substr(0, SNAPSHOT_FILE_HEADER_SIZE + kept);
        cut[SNAPSHOT_FILE_HEADER_SIZE + 18] = static_cast<char>(kept & 0xff);
        cut[SNAPSHOT_FILE_HEADER_SIZE + 19] = static_cast<char>(kept >> 8);
        // An uncut module is 22 + 4 + $10000 = $1001A bytes long, so this third size byte holds 1
        // and has to be cleared; the two lower bytes alone cannot express the shorter size.
        cut[SNAPSHOT_FILE_HEADER_SIZE + 20] = 0;
        dir.write("mem.qsf", cut);
        EXPECT_EQ(load(), -1) << kept;
    }
}

} // namespace
