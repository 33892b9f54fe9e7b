// ROM traps as the processor meets them on the machine's memory map: the
// trap opcode sits only in the Kernal's fetch copy, a trap that handles the
// call continues at its resume address, one that declines lets the ROM's
// own instruction run, and a BRK with no trap behind it (or with the Kernal
// banked out) is a real BRK. A reset leaves the installed traps in place.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/log.h"
#include "core/romtrap.h"
#include "machine/c64mem.h"
#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/maincpu.h"
#include "support/log_capture.h"
#include "support/main_cpu.h"

namespace {

int trap_calls;
int trap_result;

// A host routine in place of the Kernal's: it answers with A = $99.
int trap_load_a(void)
{
    trap_calls++;
    maincpu_registers.a = 0x99;
    return trap_result;
}

// The Kernal's routine at $E100: LDA #$42; STA $0300; RTS.
const rom_trap load_trap = {"LoadA", 0xe100, 0xe105, {0xa9, 0x42, 0x8d},
                            trap_load_a, mem_kernal_trap_read, mem_kernal_trap_store};

struct alarm *stop_alarm;
void stop_now(int32_t lateness)
{
    alarm_unset(stop_alarm);
    maincpu_request_stop();
}

struct rom_trap_cpu : ::testing::Test {
    void SetUp() override
    {
        main_cpu_start();
        memset(mem_main_ram, 0, sizeof mem_main_ram);
        // A tiny Kernal: the routine above, a BRK at $E200, and the IRQ/BRK
        // vector pointing at a loop at $E300.
        memset(mem_kernal_rom, 0xea, sizeof mem_kernal_rom);
        kernal(0xe100, {0xa9, 0x42, 0x8d, 0x00, 0x03, 0x60});
        kernal(0xe200, {0x00});
        kernal(0xe300, {0x4c, 0x00, 0xe3});
        kernal(0xfffe, {0x00, 0xe3});
        memcpy(mem_kernal_trap_rom, mem_kernal_rom, sizeof mem_kernal_rom);
        mem_build_tables(); // configuration 7: the port's inputs float high
        trap_calls = 0;
        trap_result = 1;
        rom_trap_free_all();
        rom_trap_set_virtual_devices(0, 0);
        maincpu_registers = cpu6510_registers{};
        maincpu_registers.sp = 0xff;
        maincpu_clock = 100;
    }
    void TearDown() override
    {
        rom_trap_free_all();
        rom_trap_set_virtual_devices(0, 0);
        main_cpu_stop();
    }
    static void kernal(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            mem_kernal_rom[address++ - 0xe000] = b;
    }
    static void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            mem_main_ram[address++] = b;
    }
    // Runs from PC for a while; the programs end in a loop.
    static void run_from(uint16_t pc)
    {
        maincpu_registers.pc = pc;
        stop_alarm = alarm_create(maincpu_alarms, "Stop", stop_now);
        alarm_set(stop_alarm, maincpu_clock + 400);
        maincpu_resume();
    }
};

TEST_F(rom_trap_cpu, kernal_routine_with_a_trap_runs_the_host_code_or_its_own)
{
    struct trap_case {
        const char *name;
        int virtual_devices;
        int trap_result;
        int calls;
        uint8_t stored_by_rom; // $0300
        uint8_t a_returned;    // $0400
    };
    const trap_case cases[] = {
        {"trap handles the call: on at the resume address", 1, 1, 1, 0x00, 0x99},
        {"trap declines: the ROM's three bytes run", 1, 0, 1, 0x42, 0x42},
        {"traps off: the ROM routine, no host call", 0, 1, 0, 0x42, 0x42},
    };
    for (const trap_case &c : cases) {
        SCOPED_TRACE(c.name);
        rom_trap_set_virtual_devices(c.virtual_devices, 0);
        rom_trap_add(&load_trap);
        trap_calls = 0;
        trap_result = c.trap_result;
        mem_main_ram[0x0300] = mem_main_ram[0x0400] = 0;
        poke(0x1000, {0x20, 0x00, 0xe1, 0x8d, 0x00, 0x04, 0x4c, 0x06, 0x10}); // JSR $E100; STA $0400; JMP *
        maincpu_registers.sp = 0xff;
        run_from(0x1000);
        EXPECT_EQ(trap_calls, c.calls);
        EXPECT_EQ(mem_main_ram[0x0300], c.stored_by_rom);
        EXPECT_EQ(mem_main_ram[0x0400], c.a_returned);
        EXPECT_EQ(maincpu_registers.pc, 0x1006); // the RTS brought it back either way
        EXPECT_EQ(maincpu_registers.sp, 0xff);
        rom_trap_remove(&load_trap);
        rom_trap_set_virtual_devices(0, 0);
    }
}

TEST_F(rom_trap_cpu, data_reads_of_a_trap_see_the_rom_while_the_fetch_copy_holds_brk)
{
    rom_trap_set_virtual_devices(1, 0);
    rom_trap_add(&load_trap);
    EXPECT_EQ(mem_kernal_trap_rom[0x100], 0x00);
    EXPECT_EQ(mem_kernal_rom[0x100], 0xa9);
    EXPECT_EQ(mem_cpu_read(0xe100), 0xa9);
    poke(0x1000, {0xad, 0x00, 0xe1, 0x8d, 0x00, 0x04, 0x4c, 0x06, 0x10}); // LDA $E100; STA $0400; JMP *
    run_from(0x1000);
    EXPECT_EQ(mem_main_ram[0x0400], 0xa9);
    EXPECT_EQ(trap_calls, 0);
}

TEST_F(rom_trap_cpu, brk_without_a_trap_or_with_the_kernal_banked_out_is_a_real_brk)
{
    rom_trap_set_virtual_devices(1, 0);
    rom_trap_add(&load_trap);
    struct brk_case {
        const char *name;
        uint16_t brk_at;
        bool kernal_out;
        uint16_t handler; // where the BRK vector leads
    };
    const brk_case cases[] = {
        {"BRK in the Kernal where no trap is listed", 0xe200, false, 0xe300},
        // HIRAM low: RAM at $E000-$FFFF; a BRK there at the trap's address
        // is the program's own.
        {"BRK in RAM under the Kernal at a trap's address", 0xe100, true, 0xe400},
    };
    for (const brk_case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(mem_main_ram + 0x100, 0, 0x100);
        trap_calls = 0;
        maincpu_registers = cpu6510_registers{};
        maincpu_registers.sp = 0xff;
        poke(0x1000, {0xa9, 0x2f, 0x85, 0x00,        // LDA #$2F; STA $00 (port directions)
                      0xa9, static_cast<uint8_t>(c.kernal_out ? 0x35 : 0x37),
                      0x85, 0x01,                    // LDA #$35/$37; STA $01
                      0x4c, static_cast<uint8_t>(c.brk_at), static_cast<uint8_t>(c.brk_at >> 8)});
        poke(c.brk_at, {0x00});
        poke(0xe400, {0x4c, 0x00, 0xe4});
        poke(0xfffe, {0x00, 0xe4});
        run_from(0x1000);
        EXPECT_EQ(trap_calls, 0);
        EXPECT_EQ(maincpu_registers.pc, c.handler);
        // BRK pushed the address two bytes on and the status with B set.
        EXPECT_EQ(maincpu_registers.sp, 0xfc);
        EXPECT_EQ(mem_main_ram[0x1ff], (c.brk_at + 2) >> 8);
        EXPECT_EQ(mem_main_ram[0x1fe], (c.brk_at + 2) & 0xff);
        EXPECT_NE(mem_main_ram[0x1fd] & P_BREAK, 0);
        EXPECT_NE(maincpu_registers.p & P_INTERRUPT, 0);
        mem_main_ram[c.brk_at] = 0;
    }
}

TEST_F(rom_trap_cpu, reset_restarts_the_port_and_keeps_the_traps_in_the_kernal)
{
    // The reset rebuilds the page tables and restarts the port; the fetch
    // copy of the Kernal, and so every installed trap, stays as it was.
    kernal(0xe400, {0x20, 0x00, 0xe1, 0x8d, 0x00, 0x04, 0x4c, 0x06, 0xe4}); // JSR $E100; STA $0400; JMP *
    kernal(0xfffc, {0x00, 0xe4});
    memcpy(mem_kernal_trap_rom, mem_kernal_rom, sizeof mem_kernal_rom);
    rom_trap_set_virtual_devices(1, 0);
    rom_trap_add(&load_trap);
    // The port as a program left it: Kernal banked out.
    mem_cpu_write(0x00, 0xff);
    mem_cpu_write(0x01, 0x30);
    ASSERT_FALSE(mem_kernal_visible(0xe100));

    log_close_sink();
    testing::internal::CaptureStderr();
    interrupt_request_reset(maincpu_interrupts);
    run_from(0x1000);
    std::vector<std::string> lines = default_log_lines(testing::internal::GetCapturedStderr());
    EXPECT_EQ(lines, std::vector<std::string>{"Main CPU: RESET."});
    EXPECT_EQ(mem_config, 7);
    EXPECT_EQ(trap_calls, 1);
    EXPECT_EQ(mem_main_ram[0x0400], 0x99);
    EXPECT_EQ(maincpu_registers.pc, 0xe406);
}

} // namespace
