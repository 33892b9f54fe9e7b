// The machine's lines from outside: RESTORE on the processor's NMI, the key
// matrix's column 4 on the VIC-II's light-pen input, and the datasette's
// read pulses and play key on CIA1's FLAG and the processor port.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "machine/c64.h"
#include "machine/c64mem.h"
#include "machine/c64restore.h"
#include "machine/keyboard.h"
#include "support/test_machine.h"
#include "support/testdata.h"

namespace {

constexpr uint16_t NMI_COUNTER = 0x02;
// NMI handler in RAM: INC NMI_COUNTER; RTI.
constexpr uint16_t NMI_HANDLER = 0xc000;
constexpr uint8_t VIC_IRQ_FLAGS_LIGHT_PEN = 0x08;
constexpr uint8_t CIA_ICR_FLAG = 0x10;
constexpr uint8_t PORT_TAPE_SENSE = 0x10;

class machine_lines : public testing::Test {
protected:
    void start(const std::string &roms)
    {
        ASSERT_EQ(test_machine_start_with_roms(roms), 0);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    }
    void run_frames(int frames) { test_machine_run_cycles(frames * machine_timing.cycles_per_frame); }
    uint8_t nmi_count() { return mem_main_ram[NMI_COUNTER]; }
};

TEST_F(machine_lines, holding_restore_gives_one_nmi_and_each_new_press_another)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    const uint8_t handler[] = {0xee, NMI_COUNTER, 0x00, 0x40};
    for (unsigned i = 0; i < sizeof handler; i++)
        mem_main_ram[NMI_HANDLER + i] = handler[i];
    // The Kernal's NMI entry jumps through $0318.
    mem_main_ram[0x0318] = NMI_HANDLER & 0xff;
    mem_main_ram[0x0319] = NMI_HANDLER >> 8;
    mem_main_ram[NMI_COUNTER] = 0;

    struct step { const char *name; int pressed; uint8_t count; };
    const step steps[] = {
        {"press", 1, 1},
        {"held", 1, 1},
        {"release", 0, 1},
        {"release again", 0, 1},
        {"press again", 1, 2},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(machine_set_restore_key(s.pressed), 1);
        run_frames(1);
        EXPECT_EQ(nmi_count(), s.count);
    }
    machine_set_restore_key(0);
}

TEST_F(machine_lines, a_key_in_column_four_latches_the_light_pen_once_per_fall)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    // Keys as the keyboard publishes them, one change at a time.
    struct step { const char *name; int row, column, pressed; bool latched; };
    const step steps[] = {
        {"first key in column 4: line falls", 0, 4, 1, true},
        {"second key in column 4: line stays low", 3, 4, 1, false},
        {"one of them up: still low", 0, 4, 0, false},
        {"both up: line high", 3, 4, 0, false},
        {"key in another column", 2, 5, 1, false},
        {"column 4 again: line falls again", 3, 4, 1, true},
    };
    for (const step &s : steps) {
        SCOPED_TRACE(s.name);
        // A new frame, so the chip may latch again, and the flag cleared.
        run_frames(1);
        mem_cpu_write(0xd019, 0x0f);
        keyboard_set_matrix_key_now(s.row, s.column, s.pressed);
        EXPECT_EQ((mem_cpu_read(0xd019) & VIC_IRQ_FLAGS_LIGHT_PEN) != 0, s.latched);
    }
    keyboard_set_matrix_key_now(3, 4, 0);
    keyboard_set_matrix_key_now(2, 5, 0);
}

TEST_F(machine_lines, datasette_pulses_reach_cia1_flag_and_play_reaches_the_port)
{
    QARN_REQUIRE_TESTDATA(roms, "roms/C64");
    start(roms);
    mem_cpu_read(0xdc0d); // take what is pending
    machine_tape_read_pulse();
    EXPECT_EQ(mem_cpu_read(0xdc0d) & CIA_ICR_FLAG, CIA_ICR_FLAG);
    EXPECT_EQ(mem_cpu_read(0xdc0d) & CIA_ICR_FLAG, 0);

    struct sense_case { const char *name; int play; uint8_t ddr; uint8_t bit; };
    const sense_case cases[] = {
        {"play pressed, bit an input", 1, 0x2f, 0},
        {"play up, bit an input", 0, 0x2f, PORT_TAPE_SENSE},
    };
    for (const sense_case &c : cases) {
        SCOPED_TRACE(c.name);
        mem_cpu_write(0x0000, c.ddr);
        machine_set_tape_play_sense(c.play);
        EXPECT_EQ(mem_cpu_read(0x0001) & PORT_TAPE_SENSE, c.bit);
    }
    machine_set_tape_play_sense(0);
}

} // namespace
