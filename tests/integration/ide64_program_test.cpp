// A program on the running machine moves a sector of the IDE64's hard-disk
// image through the task-file registers: READ SECTORS of LBA 2 into RAM,
// then WRITE SECTORS of that RAM to CHS 0/0/4 (LBA 3). The ROM is a
// synthetic 64 KB image (no IDEDOS ROM is at hand): the program works at
// register level.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/resources.h"
#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "support/beam_program.h"
#include "support/temp_dir.h"
#include "support/testdata.h"

namespace {

// The task-file store of value to register reg goes through the write latch.
void emit_ata_store(asm6502 &a, uint16_t reg, uint8_t value)
{
    a.lda_imm(value);
    a.sta_abs(0xde30);
    a.sta_abs(reg);
}

TEST(ide64_program, a_program_reads_and_writes_sectors_through_the_task_file)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    ASSERT_TRUE(beam_machine_ready());
    temp_dir dir;
    std::string disk(8 * 512, '\0');
    for (size_t i = 0; i < disk.size(); i++)
        disk[i] = static_cast<char>(i / 512 * 0x11 + i % 7);
    std::string image = dir.write("disk.hdd", disk);
    std::string rom = dir.write("ide64.rom", std::string(0x10000, '\xee'));
    resource_set("CartridgeReset", 0);
    resource_set("IDE64Image", image.c_str());
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_IDE64, rom.c_str()), 0);
    memset(mem_main_ram + 0x2000, 0, 0x200);

    asm6502 a = beam_routine();
    // LBA 2, one sector, READ SECTORS; low bytes to $2000, high to $2100.
    emit_ata_store(a, 0xde22, 1);
    emit_ata_store(a, 0xde23, 2);
    emit_ata_store(a, 0xde24, 0);
    emit_ata_store(a, 0xde25, 0);
    emit_ata_store(a, 0xde26, 0x40);
    emit_ata_store(a, 0xde27, 0x20);
    a.ldx_imm(0);
    a.label("read");
    a.lda_abs(0xde20);
    a.lda_abs(0xde30);
    a.sta_absx(0x2000);
    a.lda_abs(0xde31);
    a.sta_absx(0x2100);
    a.inx();
    a.bne("read");
    // CHS cylinder 0, head 0, sector 4, WRITE SECTORS from the same RAM.
    emit_ata_store(a, 0xde23, 4);
    emit_ata_store(a, 0xde26, 0x00);
    emit_ata_store(a, 0xde27, 0x30);
    a.label("write");
    a.lda_absx(0x2000);
    a.sta_abs(0xde30);
    a.lda_absx(0x2100);
    a.sta_abs(0xde31);
    a.sta_abs(0xde20);
    a.inx();
    a.bne("write");
    // The status as the program sees it.
    a.lda_abs(0xde27);
    a.lda_abs(0xde30);
    a.sta_abs(0x2200);
    beam_routine_end(a);
    ASSERT_TRUE(beam_routine_install(a));
    beam_start_at(beam_clock_of(10, 2));
    beam_run(machine_timing.cycles_per_frame);

    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(mem_main_ram[0x2000 + i], static_cast<uint8_t>(disk[2 * 512 + 2 * i])) << i;
        ASSERT_EQ(mem_main_ram[0x2100 + i], static_cast<uint8_t>(disk[2 * 512 + 2 * i + 1])) << i;
    }
    EXPECT_EQ(mem_main_ram[0x2200], 0x50);
    cartridge_detach_current();
    resource_set("IDE64Image", "ide.hdd");
    resource_set("CartridgeReset", 1);
    std::string after = dir.read("disk.hdd");
    EXPECT_EQ(after.substr(3 * 512, 512), disk.substr(2 * 512, 512));
    EXPECT_EQ(after.substr(0, 3 * 512), disk.substr(0, 3 * 512));
    EXPECT_EQ(after.substr(4 * 512), disk.substr(4 * 512));
}

} // namespace
