// The main processor on the machine's memory map: what the chips see of it
// from their handlers (clock, read-modify-write flag, last opcode and its
// write cycles), cycle stealing, the reset through the memory map, the
// fetch window of a page without direct fetch and after a bank switch, and
// the clock rebase. The machine runs all RAM (the port's bank lines low)
// unless a test says otherwise.

#include "machine/maincpu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "machine/c64.h"
#include "machine/c64cia.h"
#include "machine/c64mem.h"
#include "support/main_cpu.h"

namespace {

struct handler_call {
    bool store;
    uint16_t address;
    uint32_t clock;
    int32_t rmw;
    uint32_t last_opcode;
};
std::vector<handler_call> calls;
int steal_on_store = 0;

uint8_t chip_read(uint16_t address)
{
    calls.push_back({false, address, maincpu_clock, maincpu_rmw_pending, maincpu_last_opcode});
    return mem_main_ram[address];
}

void chip_store(uint16_t address, uint8_t value)
{
    calls.push_back({true, address, maincpu_clock, maincpu_rmw_pending, maincpu_last_opcode});
    mem_main_ram[address] = value;
    if (address == 0xd011) {
        if (steal_on_store)
            maincpu_steal_cycles(maincpu_clock, static_cast<uint32_t>(steal_on_store), 0);
        maincpu_request_stop();
    }
}

struct alarm *stop_alarm;
void stop_now(int32_t lateness)
{
    alarm_unset(stop_alarm);
    maincpu_request_stop();
}

class MainCpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        main_cpu_start();
        main_cpu_all_ram(0xea);
        // A chip at page $D0 of the current configuration.
        mem_read_tab[mem_config][0xd0] = chip_read;
        for (int bank = 0; bank < MEM_VBANK_COUNT; bank++)
            mem_write_tab[bank][mem_config][0xd0] = chip_store;
        calls.clear();
        steal_on_store = 0;
        maincpu_registers = cpu6510_registers{};
        maincpu_registers.sp = 0xff;
        maincpu_clock = 100;
    }
    void TearDown() override { main_cpu_stop(); }
    void poke(uint16_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            mem_main_ram[address++] = b;
    }
    void stop_at(uint32_t clock)
    {
        stop_alarm = alarm_create(maincpu_alarms, "Stop", stop_now);
        alarm_set(stop_alarm, clock);
    }
};

TEST_F(MainCpu, WriteCycleTableCountsTheBusWritesAtTheEndOfEachOpcode)
{
    int counts[4] = {};
    for (int32_t cycles : opcode_write_cycles)
        counts[cycles]++;
    EXPECT_EQ(counts[3], 1);  // BRK
    EXPECT_EQ(counts[2], 67); // JSR and the 66 read-modify-write opcodes
    EXPECT_EQ(counts[1], 24); // PHP, PHA and the 22 stores
    struct { uint8_t opcode; int32_t cycles; } spots[] = {
        {0x00, 3}, {0x20, 2}, {0xee, 2}, {0xdb, 2}, {0x08, 1}, {0x48, 1}, {0x9d, 1}, {0x9b, 1},
        {0x40, 0}, {0x60, 0}, {0x68, 0}, {0x28, 0}, {0xd0, 0}, {0x02, 0}, {0xad, 0}, {0x0c, 0},
    };
    for (auto s : spots)
        EXPECT_EQ(opcode_write_cycles[s.opcode], s.cycles) << "opcode " << int(s.opcode);
}

TEST_F(MainCpu, ChipsSeeTheClockFlagAndOpcodeOfEachAccess)
{
    poke(0x1000, {0xee, 0x20, 0xd0, 0x8d, 0x11, 0xd0}); // INC $D020; STA $D011
    maincpu_registers.pc = 0x1000;
    maincpu_resume();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_FALSE(calls[0].store);
    EXPECT_EQ(calls[0].clock, 103u);
    EXPECT_EQ(calls[0].rmw, 0);
    EXPECT_EQ(calls[0].last_opcode, 0xeeu);
    EXPECT_TRUE(calls[1].store);
    EXPECT_EQ(calls[1].clock, 106u);
    EXPECT_EQ(calls[1].rmw, 1);
    EXPECT_EQ(calls[2].clock, 110u);
    EXPECT_EQ(calls[2].rmw, 0);
    EXPECT_EQ(opcode_write_cycles[calls[2].last_opcode & 0xff], 1);
    EXPECT_EQ(maincpu_rmw_pending, 0);
    EXPECT_EQ(maincpu_registers.pc, 0x1006u);
    EXPECT_EQ(mem_main_ram[0xd020], 0xeb);
}

TEST_F(MainCpu, StolenCyclesDelayTheRestOfTheProgram)
{
    poke(0x1000, {0x8d, 0x11, 0xd0}); // STA $D011
    maincpu_registers.pc = 0x1000;
    steal_on_store = 3;
    maincpu_resume();
    EXPECT_EQ(maincpu_clock, 100u + 4 + 3);
}

TEST_F(MainCpu, ResetReadsTheKernalVectorThroughTheMemoryMapAndSetsTheClock)
{
    // The reset rebuilds the tables, which brings the Kernal in.
    poke(0xfffc, {0x00, 0x20});
    mem_kernal_rom[0x1ffc] = 0x00;
    mem_kernal_rom[0x1ffd] = 0x10;
    poke(0x1000, {0xa9, 0x42}); // LDA #$42, then NOPs
    maincpu_registers.a = 0x11;
    maincpu_clock = 0;
    stop_at(10);
    interrupt_request_reset(maincpu_interrupts);
    maincpu_resume();
    // Reset to clock 6, LDA to 8, NOP to 10.
    EXPECT_EQ(maincpu_clock, 10u);
    EXPECT_EQ(maincpu_registers.pc, 0x1003u);
    EXPECT_EQ(maincpu_registers.a, 0x42);
}

TEST_F(MainCpu, PageWithoutDirectFetchIsReadThroughItsHandlers)
{
    poke(0x1000, {0x4c, 0x00, 0xd0});  // JMP $D000
    poke(0xd000, {0xad, 0x34, 0x12}); // LDA $1234
    poke(0x1234, {0x99});
    for (int page = 0xd0; page <= 0xdf; page++) {
        mem_fetch_base_tab[mem_config][page] = nullptr;
        mem_fetch_limit_tab[mem_config][page] = -1;
    }
    maincpu_registers.pc = 0x1000;
    stop_at(110);
    maincpu_resume();
    // JMP 100-103; LDA $1234 fetched through the chip at 103, 104, 105.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0].address, 0xd000);
    EXPECT_EQ(calls[0].clock, 103u);
    EXPECT_EQ(calls[1].address, 0xd001);
    EXPECT_EQ(calls[1].clock, 104u);
    EXPECT_EQ(calls[2].address, 0xd002);
    EXPECT_EQ(calls[2].clock, 105u);
    EXPECT_EQ(maincpu_registers.a, 0x99);
}

TEST_F(MainCpu, ProgramInRamThatBanksTheKernalInFetchesOnFromTheKernalsFetchCopy)
{
    ASSERT_EQ(mem_config, 0);
    poke(0xe000, {0xa9, 0x37, 0x85, 0x01}); // LDA #$37; STA $01 (BASIC, I/O, Kernal)
    poke(0xe004, {0xa9, 0x11});             // LDA #$11 in RAM beneath
    mem_kernal_trap_rom[0x0004] = 0xa9;     // LDA #$22 in the fetch copy
    mem_kernal_trap_rom[0x0005] = 0x22;
    mem_kernal_rom[0x0004] = 0xa9;          // LDA #$33 in the ROM image
    mem_kernal_rom[0x0005] = 0x33;
    maincpu_registers.pc = 0xe000;
    stop_at(107);
    maincpu_resume();
    EXPECT_EQ(mem_config, 7);
    EXPECT_EQ(maincpu_registers.a, 0x22);
    EXPECT_EQ(maincpu_registers.pc, 0xe006u);
}

// A block of host memory standing for a ROM at the top of the map, with
// bytes of its own where its base would put page $00.
uint8_t top_rom[0x10000];
uint8_t top_rom_read(uint16_t address)
{
    return top_rom[address];
}

TEST_F(MainCpu, ExecutionRunningOffTheTopContinuesInPageZeroThroughThePort)
{
    memset(top_rom, 0xa9, sizeof top_rom);    // LDA #$A9 wherever it is read
    top_rom[0xffff] = 0xea;                   // NOP at $FFFF
    // At $0000 the processor reads its own port: the direction register
    // $A9 and the data register make LDA #<what $01 reads>.
    mem_cpu_write(0x00, 0xa9);
    mem_read_tab[mem_config][0xff] = top_rom_read;
    mem_fetch_base_tab[mem_config][0xff] = top_rom + 0xff00;
    mem_fetch_limit_tab[mem_config][0xff] = 0xfffd;
    poke(0x0000, {0xea, 0xea});               // what RAM holds beneath
    maincpu_registers.pc = 0xffff;
    stop_at(104);
    maincpu_resume();
    // The NOP advanced PC to $0000 without a jump: the next fetch must not
    // use the top page's window there, nor RAM: page $00's handler serves.
    EXPECT_EQ(maincpu_registers.a, mem_processor_port.data_read);
    EXPECT_EQ(maincpu_registers.pc, 0x0002u);
}

void never(int32_t lateness)
{
}

TEST_F(MainCpu, RebaseLowersAlarmsAndInterruptClocksTogether)
{
    struct alarm *a = alarm_create(maincpu_alarms, "Later", never);
    alarm_set(a, 50000);
    int source = interrupt_add_source(maincpu_interrupts, "Chip");
    interrupt_set_irq(maincpu_interrupts, source, 1, 40000);
    maincpu_rebase_clocks(30000, nullptr);
    EXPECT_EQ(maincpu_alarms->next_clock, 20000u);
    EXPECT_EQ(maincpu_interrupts->irq_clock, 10000u);
}

// The read of the uncorrected address that the indexed modes make is left
// out where plain RAM answers it, and only there: a chip page still sees it
// at its cycle, whether the uncorrected or the effective address is on it.
struct uncorrected_case {
    const char *name;
    std::initializer_list<uint8_t> code;
    uint8_t x, y;
    uint16_t pointer; // at $40 for the (zp),Y cases
    std::initializer_list<handler_call> chip; // address, store and clock only
};
const uncorrected_case uncorrected_cases[] = {
    {"STA abs,X on the chip reads the target first", {0x9d, 0x10, 0xd0}, 0, 0, 0,
     {{false, 0xd010, 103, 0, 0}, {true, 0xd010, 105, 0, 0}}},
    {"STA abs,X into the chip from a RAM page's wrap", {0x9d, 0xf0, 0xcf}, 0x20, 0, 0,
     {{true, 0xd010, 105, 0, 0}}},
    {"STA abs,X out of the chip's page reads the chip", {0x9d, 0xf0, 0xd0}, 0x20, 0, 0,
     {{false, 0xd010, 103, 0, 0}}},
    {"INC abs,X on the chip reads twice", {0xfe, 0x10, 0xd0}, 0, 0, 0,
     {{false, 0xd010, 103, 0, 0}, {false, 0xd010, 104, 0, 0}, {true, 0xd010, 107, 0, 0}}},
    {"INC abs,X into the chip from a RAM page's wrap", {0xfe, 0xf0, 0xcf}, 0x20, 0, 0,
     {{false, 0xd010, 104, 0, 0}, {true, 0xd010, 107, 0, 0}}},
    {"LDA abs,X crossing out of the chip's page", {0xbd, 0xf0, 0xd0}, 0x20, 0, 0,
     {{false, 0xd010, 103, 0, 0}}},
    {"LDA abs,X crossing into the chip's page", {0xbd, 0xf0, 0xcf}, 0x20, 0, 0,
     {{false, 0xd010, 104, 0, 0}}},
    {"STA (zp),Y on the chip", {0x91, 0x40}, 0, 0, 0xd010,
     {{false, 0xd010, 105, 0, 0}, {true, 0xd010, 106, 0, 0}}},
    {"LDA (zp),Y crossing into the chip's page", {0xb1, 0x40}, 0, 0x20, 0xcff0,
     {{false, 0xd010, 103, 0, 0}}},
};

TEST_F(MainCpu, UncorrectedReadsReachChipPagesAndOnlyThem)
{
    for (const uncorrected_case &c : uncorrected_cases) {
        SCOPED_TRACE(c.name);
        memset(mem_main_ram, 0xea, sizeof mem_main_ram);
        poke(0x1000, c.code);
        poke(0x40, {static_cast<uint8_t>(c.pointer), static_cast<uint8_t>(c.pointer >> 8)});
        calls.clear();
        maincpu_registers = cpu6510_registers{};
        maincpu_registers.sp = 0xff;
        maincpu_registers.pc = 0x1000;
        maincpu_registers.x = c.x;
        maincpu_registers.y = c.y;
        maincpu_clock = 100;
        stop_at(112);
        maincpu_resume();
        alarm_delete(stop_alarm);
        ASSERT_EQ(calls.size(), c.chip.size());
        size_t i = 0;
        for (const handler_call &want : c.chip) {
            EXPECT_EQ(calls[i].store, want.store) << "access " << i;
            EXPECT_EQ(calls[i].address, want.address) << "access " << i;
            EXPECT_EQ(calls[i].clock, want.clock) << "access " << i;
            i++;
        }
    }
}

} // namespace
