// The main processor in a snapshot: the module's exact bytes, registers and
// split status flags restored, the interrupt-delay flag of a taken branch
// kept, every version read alike, modules from before the interrupt counts,
// no stale read-modify-write store after a load, cut modules refused; and
// the monitor's view of the processor.

#include "machine/maincpu.h"

#include <gtest/gtest.h>

#include <string>

#include "core/snapshot.h"
#include "machine/c64.h"
#include "machine/c64io.h"
#include "monitor/mon_hooks.h"
#include "support/snapshot_files.h"
#include "support/temp_dir.h"

namespace {

struct maincpu_snapshot : ::testing::Test {
    temp_dir dir;
    std::string name;
    interrupt_state *saved_interrupts = nullptr;
    int source = 0;

    void SetUp() override
    {
        name = dir.file("cpu.qsf");
        saved_interrupts = maincpu_interrupts;
        maincpu_interrupts = interrupt_state_create();
        interrupt_state_setup(maincpu_interrupts, &maincpu_last_opcode);
        source = interrupt_add_source(maincpu_interrupts, "CIA1");

        maincpu_clock = 0x12345678;
        maincpu_registers = {};
        maincpu_registers.a = 0x11;
        maincpu_registers.x = 0x22;
        maincpu_registers.y = 0x33;
        maincpu_registers.sp = 0xf4;
        maincpu_registers.pc = 0xbeef;
        // Z set, N clear, carry and decimal in P.
        maincpu_registers.p = P_CARRY | P_DECIMAL;
        maincpu_registers.n = 0x00;
        maincpu_registers.z = 0;
        maincpu_last_opcode = 0xd0 | OPINFO_DELAYS_INTERRUPT;
        interrupt_set_irq(maincpu_interrupts, source, 1, 0x12345670);
        maincpu_interrupts->stolen_run_length = 3;
        maincpu_interrupts->stolen_run_end = 0x12345600;
        maincpu_interrupts->nmi_clock = 0x55;
    }

    void TearDown() override
    {
        interrupt_state_delete(maincpu_interrupts);
        maincpu_interrupts = saved_interrupts;
        maincpu_rmw_pending = 0;
    }

    void save()
    {
        snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(maincpu_snapshot_write(f), 0);
        ASSERT_EQ(snapshot_file_close(f), 0);
    }

    int load()
    {
        return snapshot_files_load(name, [](snapshot_file *f) { return maincpu_snapshot_read(f); }, -1);
    }

    void clobber()
    {
        maincpu_clock = 0;
        maincpu_registers = {0, 0, 0, 0, 0, 0xff, 0xff, 0xff};
        maincpu_last_opcode = 0;
        interrupt_state_clear(maincpu_interrupts);
    }

    std::string module_data() { return dir.read("cpu.qsf").substr(SNAPSHOT_FILE_HEADER_SIZE); }
    // The module with another version and its data cut to length bytes.
    void rewrite(uint8_t major, uint8_t minor, size_t length)
    {
        std::string file = dir.read("cpu.qsf");
        std::string header = file.substr(0, SNAPSHOT_FILE_HEADER_SIZE);
        std::string module = file.substr(SNAPSHOT_FILE_HEADER_SIZE, 22 + length);
        module[16] = static_cast<char>(major);
        module[17] = static_cast<char>(minor);
        module[18] = static_cast<char>(22 + length);
        module[19] = module[20] = module[21] = 0;
        dir.write("cpu.qsf", header + module);
    }
};

TEST_F(maincpu_snapshot, module_holds_registers_and_interrupt_record_in_order)
{
    save();
    std::string expected("MAINCPU\0\0\0\0\0\0\0\0\0\x01\x01", 18);
    expected += std::string("\x41\0\0\0", 4); // 22 + 43
    expected += std::string("\x78\x56\x34\x12", 4);
    expected += "\x11\x22\x33\xf4";
    expected += "\xef\xbe";
    // Z set gives bit 1, N clear leaves bit 7; bit 5 always.
    expected += static_cast<char>(P_CARRY | P_DECIMAL | P_UNUSED | P_ZERO);
    expected += std::string("\xd0\x01\0\0", 4);
    expected += std::string("\x70\x56\x34\x12", 4); // irq clock
    expected += std::string("\x55\0\0\0", 4);      // nmi clock
    expected += std::string("\x03\0\0\0", 4);
    expected += std::string("\x00\x56\x34\x12", 4);
    expected += std::string("\x01\0\0\0", 4); // nirq
    expected += std::string("\0\0\0\0", 4);   // nnmi
    expected += std::string("\x02\0\0\0", 4); // pending IRQ
    EXPECT_EQ(module_data(), expected);
}

TEST_F(maincpu_snapshot, load_restores_registers_flags_and_interrupt_timing)
{
    save();
    clobber();
    maincpu_rmw_pending = 1;
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(maincpu_clock, 0x12345678u);
    EXPECT_EQ(maincpu_registers.a, 0x11);
    EXPECT_EQ(maincpu_registers.x, 0x22);
    EXPECT_EQ(maincpu_registers.y, 0x33);
    EXPECT_EQ(maincpu_registers.sp, 0xf4);
    EXPECT_EQ(maincpu_registers.pc, 0xbeefu);
    EXPECT_EQ(maincpu_registers.z, 0) << "Z set";
    EXPECT_EQ(maincpu_registers.n & 0x80, 0) << "N clear";
    EXPECT_EQ(maincpu_registers.p, P_CARRY | P_DECIMAL | P_UNUSED);
    // The taken branch still delays the pending interrupt by a cycle.
    EXPECT_EQ(maincpu_last_opcode, 0xd0u | OPINFO_DELAYS_INTERRUPT);
    EXPECT_EQ(maincpu_interrupts->irq_clock, 0x12345670u);
    EXPECT_EQ(maincpu_interrupts->nirq, 1);
    EXPECT_TRUE(maincpu_interrupts->pending & IK_IRQ);
    EXPECT_EQ(maincpu_interrupts->restore_counting, 0);
    // No store of a read-modify-write instruction is under way after a load.
    EXPECT_EQ(maincpu_rmw_pending, 0);
}

TEST_F(maincpu_snapshot, every_version_is_read_like_1_1)
{
    save();
    for (auto version : {std::pair<int, int>{0, 0}, {2, 5}}) {
        rewrite(static_cast<uint8_t>(version.first), static_cast<uint8_t>(version.second), 43);
        clobber();
        EXPECT_EQ(load(), 0) << version.first << "." << version.second;
        EXPECT_EQ(maincpu_registers.pc, 0xbeefu);
        EXPECT_EQ(maincpu_interrupts->nirq, 1);
    }
}

// Older modules end after the interrupt clocks: the counts are left for
// the chips' modules to rebuild from their lines.
TEST_F(maincpu_snapshot, module_without_interrupt_counts_lets_chips_rebuild_them)
{
    save();
    rewrite(1, 0, 31);
    clobber();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(maincpu_interrupts->nirq, 0);
    EXPECT_EQ(maincpu_interrupts->restore_counting, 1);
    interrupt_reload_irq(maincpu_interrupts, source, 1);
    EXPECT_EQ(maincpu_interrupts->nirq, 1);
    EXPECT_TRUE(maincpu_interrupts->pending & IK_IRQ);
}

// A damaged file: counts no set of sources could reach, a trap request
// (which would run the current trap, the loading itself, once more).
TEST_F(maincpu_snapshot, damaged_interrupt_words_cannot_stick_or_repeat_the_load)
{
    save();
    std::string file = dir.read("cpu.qsf");
    size_t data = SNAPSHOT_FILE_HEADER_SIZE + 22;
    file.replace(data + 31, 4, std::string("\xff\xff\x00\x00", 4));
    file.replace(data + 39, 4, std::string(1, static_cast<char>(IK_TRAP | IK_MONITOR | IK_IRQ)) +
                                   std::string(3, '\0'));
    dir.write("cpu.qsf", file);
    clobber();
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(maincpu_interrupts->nirq, 1) << "at most one per source";
    EXPECT_EQ(maincpu_interrupts->pending, static_cast<uint32_t>(IK_IRQ));
}

TEST_F(maincpu_snapshot, cut_module_or_none_fails)
{
    save();
    for (size_t length : {0u, 3u, 12u, 29u}) {
        rewrite(1, 1, length);
        EXPECT_EQ(load(), -1) << length;
    }
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    snapshot_file_close(f);
    EXPECT_EQ(load(), -1);
}

TEST(maincpu_monitor, interface_reaches_processor_and_memory_map)
{
    mon_cpu_interface record{};
    mon_cpu_interface *saved = maincpu_monitor_interface;
    maincpu_monitor_interface = &record;
    maincpu_monitor_interface_fill();
    maincpu_monitor_interface = saved;

    EXPECT_EQ(record.registers, &maincpu_registers);
    EXPECT_EQ(record.registers2, nullptr);
    EXPECT_EQ(record.interrupts, maincpu_interrupts);
    EXPECT_EQ(record.clock, &maincpu_clock);
    EXPECT_EQ(record.current_bank, 0);
    EXPECT_EQ(record.bank_names, &mem_bank_names);
    EXPECT_EQ(record.bank_from_name, &mem_bank_from_name);
    EXPECT_EQ(record.read, &mem_bank_read);
    EXPECT_EQ(record.peek, &mem_bank_peek);
    EXPECT_EQ(record.write, &mem_bank_write);
    EXPECT_EQ(record.io_areas, &mem_io_register_list);
    EXPECT_EQ(record.watch_switch, &mem_watch_switch);
    EXPECT_EQ(record.pc_changed, nullptr);
    EXPECT_EQ(record.line_cycle, &machine_get_line_cycle);
}

} // namespace
