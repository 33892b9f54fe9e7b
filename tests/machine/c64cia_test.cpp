// The C64's CIAs as wired into the machine: CIA2's VIC-II bank select, the
// keyboard matrix read in both scan directions with the joysticks on the
// same lines, the serial-bus inputs without a drive, the user-port printer's
// strobe, data latch and busy line, the RS232 input, and which processor
// line each chip drives.

#include "machine/c64cia.h"

#include <gtest/gtest.h>

#include <string>

#include "c64cia_fixture.h"
#include "machine/c64.h"
#include "media/printer.h"
#include "media/rsuser.h"

namespace {

using cia_wiring = c64cia_machine;

TEST_F(cia_wiring, cia2_after_reset_reads_ff_on_port_a_and_shows_bank_0)
{
    EXPECT_EQ(cia2_get(CIA_PRA), 0xff);
    EXPECT_EQ(cia2_vbank, 0);
    EXPECT_EQ(mem_vbank, 0);
    EXPECT_EQ(printer_userport_strobe_level, 1);
    EXPECT_EQ(printer_userport_data, 0xff);
}

TEST_F(cia_wiring, pa0_pa1_select_the_vicii_bank_inverted)
{
    cia2_write(CIA_DDRA, 0x03);
    // PRA 0 is bank 3 ($C000-$FFFF), PRA 3 bank 0.
    for (int pra : {0, 1, 2, 3}) {
        SCOPED_TRACE(pra);
        cia2_write(CIA_PRA, static_cast<uint8_t>(pra));
        EXPECT_EQ(cia2_vbank, 3 - pra);
        EXPECT_EQ(mem_vbank, 3 - pra);
    }
    // A reset shows bank 0 again until the Kernal writes the port.
    cia2_write(CIA_PRA, 0);
    cia_chip_reset(&machine_cia2);
    EXPECT_EQ(mem_vbank, 0);
}

struct matrix_case {
    const char *name;
    int row, column;      // the key held
    uint8_t ddra, ddrb;   // which port drives
    int driven_reg;       // CIA_PRA or CIA_PRB
    uint8_t driven_value;
    uint8_t expected;     // read on the other port
};

const matrix_case matrix_cases[] = {
    {"Kernal scan: row 0 low reads column 0", 0, 0, 0xff, 0x00, CIA_PRA, 0xfe, 0xfe},
    {"reverse scan: column 0 low reads row 0", 0, 0, 0x00, 0xff, CIA_PRB, 0xfe, 0xfe},
    {"Kernal scan: row 1 low reads column 4", 1, 4, 0xff, 0x00, CIA_PRA, 0xfd, 0xef},
    {"reverse scan: column 4 low reads row 1", 1, 4, 0x00, 0xff, CIA_PRB, 0xef, 0xfd},
    {"a row left high does not read the key", 1, 4, 0xff, 0x00, CIA_PRA, 0xfe, 0xff},
    {"a column left high does not read the key", 1, 4, 0x00, 0xff, CIA_PRB, 0xfe, 0xff},
    {"every row low reads the key's column", 7, 7, 0xff, 0x00, CIA_PRA, 0x00, 0x7f},
};

TEST_F(cia_wiring, a_held_key_joins_its_row_and_column_lines_in_both_directions)
{
    for (const matrix_case &c : matrix_cases) {
        SCOPED_TRACE(c.name);
        keyboard_matrix_clear();
        keyboard_set_matrix_key_now(c.row, c.column, 1);
        cia1_write(CIA_DDRA, c.ddra);
        cia1_write(CIA_DDRB, c.ddrb);
        cia1_write(CIA_PRA, 0xff);
        cia1_write(CIA_PRB, 0xff);
        cia1_write(c.driven_reg, c.driven_value);
        int other = c.driven_reg == CIA_PRA ? CIA_PRB : CIA_PRA;
        EXPECT_EQ(cia1_get(other), c.expected);
        cia1_write(c.driven_reg, 0xff);
        EXPECT_EQ(cia1_get(other), 0xff) << "the key reads only while its line is driven low";
    }
}

TEST_F(cia_wiring, joystick_switches_pull_their_port_low_even_against_an_output)
{
    cia1_write(CIA_DDRA, 0xff);
    cia1_write(CIA_PRA, 0xff);
    cia1_write(CIA_DDRB, 0xff);
    cia1_write(CIA_PRB, 0xff);

    joystick_value[2] = JOYSTICK_FIRE; // port 2 is CIA1 port A
    EXPECT_EQ(cia1_get(CIA_PRA), 0xef);
    EXPECT_EQ(cia1_get(CIA_PRB), 0xff);

    joystick_value[2] = 0;
    joystick_value[1] = JOYSTICK_FIRE | JOYSTICK_UP; // port 1 is port B
    EXPECT_EQ(cia1_get(CIA_PRB), 0xee);
    EXPECT_EQ(cia1_get(CIA_PRA), 0xff);
}

TEST_F(cia_wiring, a_joystick_acts_on_the_key_matrix_like_a_driven_line)
{
    // Joystick 1 up pulls PB0 low; with the key at row 2, column 0 held,
    // row line PA2 reads low as though the CIA drove PB0.
    keyboard_set_matrix_key_now(2, 0, 1);
    cia1_write(CIA_DDRA, 0x00);
    cia1_write(CIA_DDRB, 0x00);
    EXPECT_EQ(cia1_get(CIA_PRA), 0xff);
    joystick_value[1] = JOYSTICK_UP;
    EXPECT_EQ(cia1_get(CIA_PRA), 0xfb);

    // And joystick 2 fire (PA4) on the key at row 4, column 6 pulls PB6.
    joystick_value[1] = 0;
    keyboard_set_matrix_key_now(4, 6, 1);
    joystick_value[2] = JOYSTICK_FIRE;
    EXPECT_EQ(cia1_get(CIA_PRB), 0xbf);
}

struct serial_in_case {
    uint8_t pra;
    uint8_t pa6_pa7; // CLK in, DATA in
};

TEST_F(cia_wiring, without_a_drive_clk_and_data_in_read_the_inverse_of_the_outputs)
{
    // PA4 (CLK out) and PA5 (DATA out) pull their lines low through
    // inverters; alone on the bus the computer reads its own levels.
    const serial_in_case cases[] = {
        {0x00, 0xc0}, {0x10, 0x80}, {0x20, 0x40}, {0x30, 0x00}, {0x08, 0xc0}, {0x3b, 0x00},
    };
    cia2_write(CIA_DDRA, 0x3f);
    for (const serial_in_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.pra));
        cia2_write(CIA_PRA, c.pra);
        EXPECT_EQ(cia2_get(CIA_PRA), (c.pra & 0x3f) | c.pa6_pa7);
    }
    // An input pin reads 1 in the port but pulls its line low.
    cia2_write(CIA_DDRA, 0x0f);
    cia2_write(CIA_PRA, 0x00);
    EXPECT_EQ(cia2_get(CIA_PRA), 0x30);
}

TEST_F(cia_wiring, the_user_port_printer_latches_port_b_at_every_pc_pulse)
{
    cia2_write(CIA_DDRB, 0xff);
    cia2_write(CIA_PRB, 0x5a);
    EXPECT_EQ(printer_userport_data, 0x5a) << "a store to PRB pulses PC";

    printer_userport_latch_data(0x00);
    cia2_peek(0xdd01);
    EXPECT_EQ(printer_userport_data, 0x00) << "a peek does not pulse PC";
    cia2_write(CIA_DDRB, 0x0f);
    EXPECT_EQ(printer_userport_data, 0x00) << "a DDRB store does not pulse PC";
    cia2_get(CIA_PRB);
    EXPECT_EQ(printer_userport_data, 0xfa) << "a read pulses PC with the port's output";
}

// The printer sees PA2 as it is: high after a reset, low while a program
// strobes a byte, so the reset's level and a program's first store with
// PA2 high make no edge.
TEST_F(cia_wiring, pa2_is_the_printer_strobe_line)
{
    cia2_write(CIA_DDRA, 0x07);
    cia2_write(CIA_PRA, 0x07);
    EXPECT_NE(printer_userport_strobe_level, 0);
    cia2_write(CIA_PRA, 0x03);
    EXPECT_EQ(printer_userport_strobe_level, 0);
    cia2_write(CIA_PRA, 0x07);
    EXPECT_NE(printer_userport_strobe_level, 0);
}

TEST_F(cia_wiring, printer_busy_falling_is_a_flag_edge_on_cia2)
{
    cia2_userport_busy_set(1);
    EXPECT_EQ(cia2_peek(0xdd0d), 0x00);
    cia2_userport_busy_set(0);
    EXPECT_EQ(cia2_peek(0xdd0d), CIA_IM_FLG);
    EXPECT_EQ(cia1_peek(0xdc0d), 0x00);
}

TEST_F(cia_wiring, cia1_drives_irq_and_cia2_drives_nmi)
{
    cia1_write(CIA_ICR, CIA_IM_SET | CIA_IM_FLG);
    cia2_write(CIA_ICR, CIA_IM_SET | CIA_IM_FLG);
    cia_set_flag(&machine_cia1);
    EXPECT_EQ(maincpu_interrupts->pending & (IK_IRQ | IK_NMI), IK_IRQ);
    cia1_get(CIA_ICR);
    EXPECT_EQ(maincpu_interrupts->pending & (IK_IRQ | IK_NMI), 0u) << "reading ICR releases IRQ";
    cia2_set_flag();
    EXPECT_EQ(maincpu_interrupts->pending & (IK_IRQ | IK_NMI), IK_NMI);
    EXPECT_EQ(maincpu_interrupts->nnmi, 1);
}

TEST_F(cia_wiring, a_byte_from_the_user_port_rs232_arrives_in_cia2)
{
    cia2_rsuser_setup();
    EXPECT_EQ(rsuser_cycles_per_second, machine_cycles_per_second());
    ASSERT_NE(rsuser_start_bit, nullptr);
    ASSERT_NE(rsuser_byte_in, nullptr);
    rsuser_start_bit();
    rsuser_byte_in(0x55);
    EXPECT_EQ(cia2_get(CIA_SDR), 0x55);
    EXPECT_EQ(cia2_get(CIA_ICR), CIA_IM_FLG | CIA_IM_SDR);
}

} // namespace
