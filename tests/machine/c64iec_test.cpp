// The serial bus at the level of its lines and the parallel cable: what the
// computer alone sees, the ATN acknowledge answer of a 1541 and of a 1581,
// which ATN edges reach a drive, the wired AND of several devices, the
// catch-up of the drives before the computer touches a line, and the cable
// bytes with their handshakes. The drive units are records only (their
// processors do not run, their VIA1 is a bare chip that counts the edges it
// takes); a test switches a unit on where it needs one.

#include "machine/c64iec.h"

#include <gtest/gtest.h>

#include "c64cia_fixture.h"

namespace {

using serial_bus = c64cia_machine;

// The drive's port, as the drive side hands it over: NOT the port value,
// so a 0 bit is an active output.
constexpr uint8_t DRIVE_RELEASED = 0xff;
constexpr uint8_t DRIVE_PULLS_DATA = 0xff & ~0x02, DRIVE_PULLS_CLK = 0xff & ~0x08,
                  DRIVE_ACK_SET = 0xff & ~0x10;

// CIA2 port A with PA3-PA5 outputs; PA0/PA1 keep bank 0.
void computer_outputs(uint8_t pa3_to_pa5)
{
    c64cia_machine::cia2_write(CIA_DDRA, 0x3f);
    c64cia_machine::cia2_write(CIA_PRA, static_cast<uint8_t>(0x03 | pa3_to_pa5));
}

constexpr uint8_t PA_ATN = 0x08, PA_CLK = 0x10, PA_DATA = 0x20;

TEST_F(serial_bus, lines_start_released_with_the_handler_for_no_drive)
{
    const iec_bus_state *bus = iec_bus_state_get();
    EXPECT_EQ(bus->unit8_bus, 0xff);
    EXPECT_EQ(bus->unit8_read, 0x85) << "DATA, CLK and ATN high";
    EXPECT_EQ(bus->cpu_bus, 0xff);
    EXPECT_EQ(bus->iec_bus, 0xff);
    EXPECT_EQ(iec_old_atn, IEC_ATN);
    EXPECT_EQ(iec_port_a_handler_index, 0);
    EXPECT_EQ(parallel_cable_cpu_value & parallel_cable_unit8_value & parallel_cable_unit9_value,
              0xff);
}

TEST_F(serial_bus, without_a_drive_the_computer_only_keeps_its_outputs)
{
    cia2_write(CIA_DDRA, 0x3f);
    cia2_write(CIA_PRA, 0x08); // port value $C8: ATN asserted
    const iec_bus_state *bus = iec_bus_state_get();
    EXPECT_EQ(bus->cpu_port, 0x37);
    EXPECT_EQ(cia2_get(CIA_PRA) & 0xc0, 0xc0);
    EXPECT_EQ(bus->cpu_bus, 0xff) << "no line is computed";
    for (int i = 0; i < DRIVE_UNITS; i++) {
        EXPECT_EQ(via1_edges[i], 0);
        EXPECT_EQ(via1_flag(i, VIA_IM_CA1), 0) << "no ATN edge reaches a drive";
        EXPECT_EQ(drivecpu_units[i].last_sync_clk, 0u) << "no drive is run";
    }
}

TEST_F(serial_bus, the_handler_follows_which_units_run_true_emulation)
{
    const struct { int unit8, unit9, index; } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 2}, {1, 1, 3}};
    for (auto c : cases) {
        drive_units[0].enable = c.unit8;
        drive_units[1].enable = c.unit9;
        iec_select_port_a_handler();
        EXPECT_EQ(iec_port_a_handler_index, c.index);
    }
}

TEST_F(serial_bus, a_1541_answers_atn_on_data_at_once_and_releases_it_on_acknowledge)
{
    drive_on(0, DRIVE_TYPE_1541);
    iec_unit8_port_write(DRIVE_RELEASED);
    computer_outputs(0);
    ASSERT_EQ(cia2_get(CIA_PRA) & 0xc0, 0xc0) << "nothing pulls CLK or DATA";

    int edges = via1_edges[0];
    computer_outputs(PA_ATN);
    EXPECT_EQ(via1_edges[0], edges + 1);
    EXPECT_EQ(via1_flag(0, VIA_IM_CA1), VIA_IM_CA1) << "ATN low is a rising CA1";
    EXPECT_EQ(iec_bus_state_get()->iec_bus & IEC_DATA, 0) << "the acknowledge gate pulls DATA";
    EXPECT_EQ(cia2_get(CIA_PRA) & 0xc0, 0x40);
    EXPECT_EQ(iec_unit8_port_read(), 0x04) << "the drive sees ATN and DATA low, CLK high";

    iec_unit8_port_write(DRIVE_ACK_SET);
    EXPECT_EQ(cia2_get(CIA_PRA) & 0xc0, 0xc0) << "acknowledged: DATA released";

    drivecpu_units[0].via1d1541.ifr = 0;
    drivecpu_units[0].via1d1541.regs[VIA_PCR] = VIA1_EDGES_FALLING;
    computer_outputs(0);
    EXPECT_EQ(via1_flag(0, VIA_IM_CA1), VIA_IM_CA1) << "ATN released is a falling CA1";
    EXPECT_EQ(cia2_get(CIA_PRA) & 0xc0, 0x40) << "acknowledge left set after ATN: DATA low";
}

TEST_F(serial_bus, a_1581_gets_a_flag_edge_when_atn_goes_low_only)
{
    drive_on(0, DRIVE_TYPE_1581);
    cia_chip &cia = drivecpu_units[0].cia1581;
    cia.irqflags = 0;
    computer_outputs(0);
    computer_outputs(PA_ATN);
    EXPECT_EQ(cia.irqflags & CIA_IM_FLG, CIA_IM_FLG);
    cia.irqflags = 0;
    computer_outputs(0);
    EXPECT_EQ(cia.irqflags & CIA_IM_FLG, 0) << "releasing ATN gives nothing";
    EXPECT_EQ(via1_edges[0], 0) << "no VIA1 on a 1581";
    EXPECT_EQ(via1_flag(0, VIA_IM_CA1), 0);
}

TEST_F(serial_bus, the_1581_pulls_data_only_while_acknowledging_a_low_atn)
{
    drive_on(0, DRIVE_TYPE_1581);
    iec_bus_state *bus = iec_bus_state_get();
    bus->unit8_port = DRIVE_RELEASED;
    computer_outputs(PA_ATN);
    EXPECT_EQ(bus->iec_bus & IEC_DATA, IEC_DATA) << "no acknowledge: no answer";
    bus->unit8_port = DRIVE_ACK_SET;
    computer_outputs(PA_ATN | PA_CLK);
    EXPECT_EQ(bus->iec_bus & IEC_DATA, 0);
    computer_outputs(PA_CLK);
    EXPECT_EQ(bus->iec_bus & IEC_DATA, IEC_DATA);
}

TEST_F(serial_bus, an_unchanged_atn_notifies_no_unit_but_the_drives_still_catch_up)
{
    drive_on(0, DRIVE_TYPE_1541);
    drive_on(1, DRIVE_TYPE_1541);
    computer_outputs(PA_ATN);
    EXPECT_EQ(via1_edges[0], 1);
    EXPECT_EQ(via1_edges[1], 1);
    // Falling edges would now flag too: an ATN left as it was must not be
    // passed on at all.
    for (int i = 0; i < DRIVE_UNITS; i++) {
        drivecpu_units[i].via1d1541.ifr = 0;
        drivecpu_units[i].via1d1541.regs[VIA_PCR] = VIA1_EDGES_FALLING;
    }

    computer_outputs(PA_ATN | PA_CLK);
    EXPECT_EQ(via1_edges[0], 1);
    EXPECT_EQ(via1_edges[1], 1);
    EXPECT_EQ(via1_flag(0, VIA_IM_CA1) | via1_flag(1, VIA_IM_CA1), 0);
    EXPECT_EQ(drivecpu_units[0].last_sync_clk, maincpu_clock);
    EXPECT_EQ(drivecpu_units[1].last_sync_clk, maincpu_clock);
}

TEST_F(serial_bus, reading_the_bus_runs_the_drives_up_to_the_read)
{
    drive_on(1, DRIVE_TYPE_1541);
    maincpu_clock += 500;
    cia2_get(CIA_PRA);
    EXPECT_EQ(drivecpu_units[1].last_sync_clk, maincpu_clock);
    EXPECT_EQ(drivecpu_units[0].last_sync_clk, 0u) << "a unit that is off is not run";
}

TEST_F(serial_bus, clk_reads_low_when_any_device_pulls_it)
{
    drive_on(0, DRIVE_TYPE_1541);
    drive_on(1, DRIVE_TYPE_1541);
    // ATN released and no acknowledge: only the CLK outputs matter.
    iec_unit8_port_write(DRIVE_RELEASED);
    iec_unit9_port_write(DRIVE_RELEASED);
    const struct { uint8_t computer; uint8_t unit8, unit9; uint8_t clk_in; } cases[] = {
        {0, DRIVE_RELEASED, DRIVE_RELEASED, 0x40},
        {PA_CLK, DRIVE_RELEASED, DRIVE_RELEASED, 0x00},
        {0, DRIVE_PULLS_CLK, DRIVE_RELEASED, 0x00},
        {0, DRIVE_RELEASED, DRIVE_PULLS_CLK, 0x00},
        {0, DRIVE_PULLS_DATA, DRIVE_RELEASED, 0x40},
    };
    for (auto c : cases) {
        iec_unit8_port_write(c.unit8);
        iec_unit9_port_write(c.unit9);
        computer_outputs(c.computer);
        EXPECT_EQ(cia2_get(CIA_PRA) & 0x40, c.clk_in);
    }
}

TEST_F(serial_bus, port_a_takes_only_clk_and_data_from_the_bus)
{
    // A 2031 takes no part in the serial bus: its byte keeps its start
    // value, so the bus record holds more than line levels. PA0-PA5 still
    // read the computer's own outputs.
    computer_outputs(0);
    drive_on(0, DRIVE_TYPE_2031);
    EXPECT_EQ(cia2_get(CIA_PRA), 0xc3) << "before any line was computed";
    computer_outputs(PA_DATA);
    EXPECT_EQ(cia2_get(CIA_PRA), 0x63);
}

TEST_F(serial_bus, a_snapshot_restore_sets_the_outputs_without_telling_a_drive)
{
    drive_on(0, DRIVE_TYPE_1541);
    iec_cpu_restore(static_cast<uint8_t>(~0xc8)); // port value $C8: ATN asserted
    EXPECT_EQ(iec_bus_state_get()->cpu_bus & IEC_ATN, 0);
    EXPECT_EQ(iec_old_atn, 0);
    EXPECT_EQ(via1_edges[0], 0);
    EXPECT_EQ(via1_flag(0, VIA_IM_CA1), 0);
}

TEST_F(serial_bus, a_restored_port_reads_back_its_restored_outputs_without_a_drive)
{
    cia2_write(CIA_DDRA, 0x3f);
    cia2_write(CIA_PRA, 0x30); // CLK and DATA pulled
    machine_cia2.regs[CIA_PRA] = 0x00;
    machine_cia2.restore_pa(&machine_cia2, maincpu_clock, 0xc0);
    EXPECT_EQ(cia2_get(CIA_PRA) & 0xc0, 0xc0);
}

TEST_F(serial_bus, the_parallel_cable_carries_the_and_of_three_bytes)
{
    drive_on(0, DRIVE_TYPE_1541);
    drive_on(1, DRIVE_TYPE_1541);
    drive_units[0].parallel_cable = 1;
    cia2_write(CIA_DDRB, 0xff);
    cia2_write(CIA_PRB, 0xf0);
    EXPECT_EQ(parallel_cable_cpu_value, 0xf0);
    parallel_cable_unit8_write(0x3f, 0);
    parallel_cable_unit9_write(0xfe, 0);
    EXPECT_EQ(parallel_cable_read_by_drive(0), 0x30);
    cia2_write(CIA_DDRB, 0x00);
    cia2_write(CIA_PRB, 0xff);
    EXPECT_EQ(cia2_get(CIA_PRB), 0x3e);
}

TEST_F(serial_bus, a_drive_handshake_is_a_flag_edge_on_cia2)
{
    drive_on(0, DRIVE_TYPE_1541);
    drive_units[0].parallel_cable = 1;
    parallel_cable_unit8_write(0x12, 0);
    EXPECT_EQ(cia2_peek(0xdd0d) & CIA_IM_FLG, 0);
    parallel_cable_unit8_write(0x34, 1);
    EXPECT_EQ(cia2_peek(0xdd0d) & CIA_IM_FLG, CIA_IM_FLG);
    EXPECT_EQ(parallel_cable_unit8_value, 0x34);
    cia2_get(CIA_ICR);
    parallel_cable_read_by_drive(1);
    EXPECT_EQ(cia2_get(CIA_ICR) & CIA_IM_FLG, CIA_IM_FLG);
}

TEST_F(serial_bus, a_prb_access_strobes_cb1_on_both_drives)
{
    drive_on(0, DRIVE_TYPE_1541);
    drive_units[0].parallel_cable = 1;
    for (int i = 0; i < DRIVE_UNITS; i++)
        via1_observe(i, VIA1_EDGES_FALLING);
    cia2_write(CIA_PRB, 0x00);
    cia2_get(CIA_PRB);
    cia2_peek(0xdd01);
    for (int i = 0; i < DRIVE_UNITS; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(via1_edges[i], 2) << "a store and a read, not the peek";
        EXPECT_EQ(via1_flag(i, VIA_IM_CB1), VIA_IM_CB1) << "the strobe is a falling CB1";
    }
}

TEST_F(serial_bus, with_no_unit_running_the_cable_ignores_writes_and_reads_0)
{
    drive_units[0].parallel_cable = 1; // fitted, but the drive is off
    cia2_write(CIA_DDRB, 0xff);
    cia2_write(CIA_PRB, 0x55);
    EXPECT_EQ(parallel_cable_cpu_value, 0xff);
    EXPECT_EQ(parallel_cable_cpu_read(), 0);
    cia2_write(CIA_DDRB, 0x0f);
    EXPECT_EQ(cia2_get(CIA_PRB), 0x05);
    EXPECT_EQ(via1_edges[0], 0);
    EXPECT_EQ(via1_flag(0, VIA_IM_CB1), 0);
}

TEST_F(serial_bus, without_a_cable_port_b_inputs_read_high)
{
    cia2_write(CIA_DDRB, 0x0f);
    cia2_write(CIA_PRB, 0x00);
    EXPECT_EQ(cia2_get(CIA_PRB), 0xf0);
}

} // namespace
