// The two VIAs of a 1541-family unit on their drive's records: VIA1's
// serial port against the machine's bus lines (device jumpers, DATA and
// CLK outputs, the ATN acknowledge gate), the 1571's port A, the
// interrupt line into the unit's processor, VIA2's data port, PCR and
// mechanism bits, the head stepper, and the per-unit snapshot modules with
// the old shared VIA1 name. The processors do not run: each unit has its
// own scheduler, interrupt state and clock guard, and a test moves the
// drive clock itself. Where a check needs a part of the drive that another
// module builds (the head, the 2 MHz switch, the zone tables), it runs once
// that part is there.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "drive/drivecpu.h"
#include "drive/rotation.h"
#include "drive/via1d1541.h"
#include "drive/via2d.h"
#include "machine/c64cia.h"
#include "machine/c64iec.h"
#include "support/temp_dir.h"

namespace {

// Exercises the register side of each drive's two VIAs and checks what reaches the bus lines, the
// parallel cable, the interrupt state and the drive record. The fixture builds both units from
// scratch for each test on global records, and its helpers stand in for the processor by moving a
// unit's clock one cycle and then accessing a register. Effects are read back from the shared bus
// state, from the other unit's port or from the drive's fields. The snapshot tests add a file
// round trip: set the state, save, overwrite, load, compare.
constexpr uint32_t T0 = 100;

// The bus, the drive records and the clocks are globals that outlive a test, so SetUp and TearDown
// both bring the bus back to its start state, and drive_started gets its former value again.
struct via_glue : ::testing::Test {
    int started_before = 0;

    void SetUp() override
    {
        // The drive's own switches (the 2 MHz clock) act only on started
        // units.
        started_before = drive_started;
        drive_started = 1;
        iec_bus_state_init();
        for (int i = 0; i < DRIVE_UNITS; i++)
            unit_up(i);
    }
    void TearDown() override
    {
        for (int i = 0; i < DRIVE_UNITS; i++)
            unit_down(i);
        iec_bus_state_init();
        drive_started = started_before;
    }

    // Order matters here: the clock pointer, interrupt state, alarm scheduler and clock guard must
    // exist before the VIA contexts are set up on them. The chips are initialised at clock 0 and
    // reset at T0, so no test begins at clock zero.
    static void unit_up(int i)
    {
        drive_unit &drive = drive_units[i];
        drive.unit_index = i;
        drive.clock_ptr = &drive_clocks[i];
        drive.type = DRIVE_TYPE_1541;
        drive.enable = 0;
        drive.parallel_cable = 0;
        // Half-tracks count in twos per track, so 36 is track 18 and half-track 2 is track 1.
        drive.half_track = 36;
        drive.mechanism_bits = 0;
        drive.byte_ready_level = 1;
        drive.led_status = 0;
        drive.gcr = nullptr;
        drive.gcr_track_data = nullptr;
        drive.gcr_track_size = 0;
        drive.gcr_head_offset = 0;
        drive.gcr_image_loaded = 0;
        drive.image = nullptr;
        drive.clock_frequency = 1;
        drive.side = 0;
        drivecpu_state &cpu = drivecpu_units[i];
        cpu.unit_index = i;
        cpu.clock_ptr = &drive_clocks[i];
        cpu.drive = &drive;
        cpu.rmw_store = 0;
        cpu.int_status = interrupt_state_create();
        interrupt_state_setup(cpu.int_status, &cpu.last_opcode_info);
        cpu.alarms = alarm_scheduler_create(i == 0 ? "DRIVE#8" : "DRIVE#9");
        drive_clocks[i] = 0;
        cpu.clk_guard = clk_overflow_guard_create(&drive_clocks[i], 0xfff00000);
        via1d1541_setup_context(&cpu);
        via2d_setup_context(&cpu);
        via1d1541_init(&cpu);
        via2d_init(&cpu);
        drive_clocks[i] = T0;
        via1d1541_reset(&cpu);
        via2d_reset(&cpu);
    }
    // Frees what unit_up created and then empties both chips, so that no chip record is left set
    // up on a deleted scheduler or interrupt state.
    static void unit_down(int i)
    {
        drivecpu_state &cpu = drivecpu_units[i];
        alarm_scheduler_delete(cpu.alarms);
        clk_overflow_guard_delete(cpu.clk_guard);
        interrupt_state_delete(cpu.int_status);
        cpu.alarms = nullptr;
        cpu.clk_guard = nullptr;
        cpu.int_status = nullptr;
        cpu.via1d1541 = via_chip{};
        cpu.via2 = via_chip{};
    }

    // Processor accesses one drive cycle apart.
    static void via1_store(int unit, int reg, uint8_t value)
    {
        // The clock moves before the access, so the chip sees each access at a later cycle than
        // the one before it.
        drive_clocks[unit]++;
        via1d1541_store(&drivecpu_units[unit], static_cast<uint16_t>(0x1800 + reg), value);
    }
    static uint8_t via1_load(int unit, int reg)
    {
        drive_clocks[unit]++;
        return via1d1541_read(&drivecpu_units[unit], static_cast<uint16_t>(0x1800 + reg));
    }
    // VIA2 answers at 0x1c00 and VIA1 at 0x1800; the register number is added to the base.
    static void via2_store(int unit, int reg, uint8_t value)
    {
        drive_clocks[unit]++;
        via2d_store(&drivecpu_units[unit], static_cast<uint16_t>(0x1c00 + reg), value);
    }
    static uint8_t via2_load(int unit, int reg)
    {
        drive_clocks[unit]++;
        return via2d_read(&drivecpu_units[unit], static_cast<uint16_t>(0x1c00 + reg));
    }

    // The computer's serial outputs as its port write sets them with unit 8
    // alone in true emulation, without running or telling the drive: its
    // bus byte, then unit 8's again from the unit's port (the ATN
    // acknowledge gate sees the new ATN). Port A bits: PA3 ATN, PA4 CLK,
    // PA5 DATA (1 pulls).
    static void computer_outputs(uint8_t port_a)
    {
        // The argument uses ones for pulled lines while the restore call takes the port's inverse,
        // hence the NOT.
        iec_cpu_restore(static_cast<uint8_t>(~port_a));
        iec_unit8_port_write(iec_bus_state_get()->unit8_port);
    }
    static const iec_bus_state *bus() { return iec_bus_state_get(); }

    // The DOS's serial port set-up: DATA out, CLK out and ATN acknowledge
    // are outputs.
    static void serial_port_outputs(int unit, uint8_t orb)
    {
        via1_store(unit, VIA_DDRB, 0x1a);
        via1_store(unit, VIA_PRB, orb);
    }

    // Whether the parts other modules build are there.
    static bool head_moves()
    {
        drive_unit &d = drive_units[0];
        int before = d.half_track;
        drive_move_head(1, 0);
        bool moved = d.half_track != before;
        d.half_track = before;
        return moved;
    }
    // Tries the switch to 2 MHz and back. It relies on drive_started being set by SetUp, and
    // leaves the frequency at 1 whatever the switch did.
    static bool clock_switches()
    {
        drive_set_2mhz(1, 0);
        bool switched = drive_units[0].clock_frequency == 2;
        drive_set_2mhz(0, 0);
        drive_units[0].clock_frequency = 1;
        return switched;
    }
};

// VIA1 port B bits as the drive sees them. The inputs are inverted against the lines: a line
// pulled low reads as 1.
constexpr uint8_t PB_DATA_IN = 0x01, PB_DATA_OUT = 0x02, PB_CLK_IN = 0x04, PB_CLK_OUT = 0x08,
                  PB_ATN_ACK = 0x10, PB_JUMPER_A = 0x20, PB_JUMPER_B = 0x40, PB_ATN_IN = 0x80;
constexpr uint8_t PA_ATN = 0x08, PA_CLK = 0x10;

// ---- VIA1: the serial bus ----

TEST_F(via_glue, the_device_jumpers_tell_unit_8_from_unit_9)
{
    for (int unit = 0; unit < DRIVE_UNITS; unit++) {
        SCOPED_TRACE(unit);
        serial_port_outputs(unit, 0x00);
        uint8_t pb = via1_load(unit, VIA_PRB);
        EXPECT_EQ(pb & PB_JUMPER_A, unit == 1 ? PB_JUMPER_A : 0);
        EXPECT_EQ(pb & PB_JUMPER_B, 0);
        EXPECT_EQ(pb & (PB_DATA_IN | PB_CLK_IN | PB_ATN_IN), 0) << "every line released";
    }
}

// A 1 in the output bit pulls its line low, which takes the line's bit out of the computer's view
// and sets the input bit in both drives. For example, 0x02 leaves only IEC_CLK high and unit 9
// reads PB0 as 1.
TEST_F(via_glue, data_and_clk_outputs_pull_the_lines_for_everyone)
{
    const struct { uint8_t orb; uint8_t lines; uint8_t inputs; } cases[] = {
        {0x00, IEC_CLK | IEC_DATA, 0},
        {PB_DATA_OUT, IEC_CLK, PB_DATA_IN},
        {PB_CLK_OUT, IEC_DATA, PB_CLK_IN},
        {PB_DATA_OUT | PB_CLK_OUT, 0, PB_DATA_IN | PB_CLK_IN},
    };
    for (auto c : cases) {
        SCOPED_TRACE(int(c.orb));
        serial_port_outputs(0, c.orb);
        EXPECT_EQ(bus()->iec_bus & (IEC_CLK | IEC_DATA), c.lines) << "what the computer reads";
        EXPECT_EQ(via1_load(1, VIA_PRB) & (PB_DATA_IN | PB_CLK_IN), c.inputs) << "unit 9 sees it";
        EXPECT_EQ(via1_load(0, VIA_PRB) & (PB_DATA_IN | PB_CLK_IN | PB_DATA_OUT | PB_CLK_OUT),
                  c.inputs | c.orb)
            << "the unit reads its own outputs and the lines";
    }
}

// DATA is pulled whenever ATN and the acknowledge bit PB4 disagree, independently of PB1. The test
// goes through all four combinations: both off, ATN alone, both on, and acknowledge alone after
// the computer has let ATN go.
TEST_F(via_glue, atn_pulls_data_until_the_drive_acknowledges_it)
{
    serial_port_outputs(0, 0x00);
    ASSERT_EQ(bus()->iec_bus & IEC_DATA, IEC_DATA);
    computer_outputs(PA_ATN);
    EXPECT_EQ(via1_load(0, VIA_PRB) & PB_ATN_IN, PB_ATN_IN);
    EXPECT_EQ(bus()->iec_bus & IEC_DATA, 0) << "the acknowledge gate answers with DATA low";
    EXPECT_EQ(via1_load(0, VIA_PRB) & PB_DATA_IN, PB_DATA_IN);

    serial_port_outputs(0, PB_ATN_ACK);
    EXPECT_EQ(bus()->iec_bus & IEC_DATA, IEC_DATA) << "acknowledged";
    serial_port_outputs(0, PB_ATN_ACK | PB_DATA_OUT);
    EXPECT_EQ(bus()->iec_bus & IEC_DATA, 0) << "PB1 still pulls DATA itself";
    serial_port_outputs(0, PB_ATN_ACK);

    computer_outputs(0);
    EXPECT_EQ(bus()->iec_bus & IEC_DATA, 0) << "acknowledge without ATN disagrees too";
    serial_port_outputs(0, 0x00);
    EXPECT_EQ(bus()->iec_bus & IEC_DATA, IEC_DATA);
}

TEST_F(via_glue, an_unchanged_port_is_not_written_to_the_bus_again)
{
    serial_port_outputs(0, PB_CLK_OUT);
    iec_bus_state *lines = iec_bus_state_get();
    lines->unit8_port = 0xff; // as if the unit had been switched off
    // 0x09 differs from the old 0x08 only in PB0, which is an input. The pins do not change, so
    // the planted 0xff must survive.
    via1_store(0, VIA_PRB, PB_CLK_OUT | 0x01); // an input bit only: the pins stay
    EXPECT_EQ(lines->unit8_port, 0xff);
    via1_store(0, VIA_PRB, 0x00);
    // With 0x00 in the latch and 0x1a as direction, the input bits count as ones and the pins are
    // 0xe5, whose inverse is 0x1a.
    EXPECT_EQ(lines->unit8_port, 0x1a) << "a real change goes out: NOT the port's $E5";
    EXPECT_EQ(bus()->iec_bus & IEC_CLK, IEC_CLK);
}

TEST_F(via_glue, the_atn_edge_on_ca1_raises_the_drive_processors_irq)
{
    interrupt_state *irq = drivecpu_units[0].int_status;
    via1_store(0, VIA_PCR, 0x01); // CA1 on the rising edge: ATN going low
    via1_store(0, VIA_IER, VIA_IM_SET | VIA_IM_CA1);
    EXPECT_EQ(irq->pending & IK_IRQ, 0u);
    // The clock is moved past the register writes, so the recorded interrupt clock can only be
    // that of the edge itself.
    drive_clocks[0] += 5;
    // The edge is given straight to the chip's CA1 input, without going through the serial bus.
    via_set_control_line(&drivecpu_units[0].via1d1541, VIA_SIG_CA1, 1);
    EXPECT_EQ(irq->pending & IK_IRQ, IK_IRQ);
    EXPECT_EQ(irq->irq_clock, drive_clocks[0]) << "at the drive's clock";
    EXPECT_EQ(drivecpu_units[1].int_status->pending & IK_IRQ, 0u) << "the other unit's line";
    via1_load(0, VIA_PRA); // reading port A acknowledges CA1
    EXPECT_EQ(irq->pending & IK_IRQ, 0u);
}

// ---- VIA1: port A ----

TEST_F(via_glue, a_1541_without_cable_reads_its_own_port_a)
{
    via1_store(0, VIA_DDRA, 0x0f);
    via1_store(0, VIA_PRA, 0x05);
    EXPECT_EQ(via1_load(0, VIA_PRA), 0xf5);
}

// The cable carries the port's pins, so undriven bits go out as ones: 0x3c in the latch appears
// only once the direction register makes it output.
TEST_F(via_glue, the_parallel_cable_carries_port_a_with_its_handshake)
{
    drive_units[0].parallel_cable = 1;
    via1_store(0, VIA_PCR, 0x0a); // CA2 pulse output: the handshake
    via1_store(0, VIA_PRA, 0x3c);
    EXPECT_EQ(parallel_cable_unit8_value, 0xff) << "the port is still input";
    via1_store(0, VIA_DDRA, 0xff);
    EXPECT_EQ(parallel_cable_unit8_value, 0x3c);
    parallel_cable_cpu_restore(0xf0);
    // 0x3c from the drive and 0xf0 from the computer give 0x30. All eight bits are outputs here,
    // yet the read returns the cable's value and not the latch.
    EXPECT_EQ(via1_load(0, VIA_PRA), 0x30) << "the AND of the cable's bytes, unmerged";
    EXPECT_EQ(via1d1541_peek(&drivecpu_units[0], 0x1801), 0x30);

    // The handshake reaches CIA2's FLAG from accesses to register 1 in
    // pulse mode only.
    const struct { uint8_t pcr; bool write; int reg; bool flag; } handshakes[] = {
        {0x0a, true, VIA_PRA, true},    {0x0a, false, VIA_PRA, true},
        {0x0a, false, VIA_PRA_NHS, false}, {0x0e, true, VIA_PRA, false},
        {0x0c, false, VIA_PRA, false},
    };
    for (auto h : handshakes) {
        SCOPED_TRACE(testing::Message() << int(h.pcr) << " " << h.write << " " << h.reg);
        via1_store(0, VIA_PCR, h.pcr);
        // Cleared after the PCR write and before the access, so the flag can be due only to the
        // access being checked.
        machine_cia2.irqflags = 0;
        if (h.write)
            via1_store(0, h.reg, 0x55);
        else
            via1_load(0, h.reg);
        EXPECT_EQ((machine_cia2.irqflags & CIA_IM_FLG) != 0, h.flag);
    }
    // SetUp touches neither the CIA's flags nor the cable's bytes, so they are put back here for
    // whatever test runs next. The released 0xff is also the starting value for the check below.
    machine_cia2.irqflags = 0;
    parallel_cable_cpu_restore(0xff);
    parallel_cable_unit8_write(0xff, 0);

    // The cable setting stays on and port A is still all outputs, so a 0x00 on the cable would
    // show that the drive type was ignored.
    drive_units[0].type = DRIVE_TYPE_1571; // a 1571 has no cable
    via1_store(0, VIA_PRA, 0x00);
    EXPECT_EQ(parallel_cable_unit8_value, 0xff);
}

// PA0 is 0 only on track 1, and PA7 is the inverse of the byte-ready level. Half-track 3 already
// counts as off track 1, so with the level at 0 it gives 0x81.
TEST_F(via_glue, a_1571_reads_track_1_and_byte_ready_on_port_a)
{
    drive_unit &drive = drive_units[0];
    drive.type = DRIVE_TYPE_1571;
    via1_store(0, VIA_DDRA, 0x00);
    const struct { int half_track, byte_ready; uint8_t pa; } cases[] = {
        {36, 1, 0x01}, {2, 1, 0x00}, {36, 0, 0x81}, {3, 0, 0x81},
    };
    for (auto c : cases) {
        drive.half_track = c.half_track;
        drive.byte_ready_level = c.byte_ready;
        EXPECT_EQ(via1_load(0, VIA_PRA), c.pa) << c.half_track << " " << c.byte_ready;
    }
    // 0x24 makes PA2 and PA5 outputs. With the latch at 0, track 1 under the head and byte-ready
    // high, no bit is left to read as 1.
    via1_store(0, VIA_DDRA, 0x24);
    via1_store(0, VIA_PRA, 0x00);
    drive.half_track = 2;
    drive.byte_ready_level = 1;
    EXPECT_EQ(via1_load(0, VIA_PRA), 0x00) << "outputs read as driven";
}

// Only a change of PA5 on a 1571 may touch the clock frequency. The last store repeats the same
// bit on a 1541, where the frequency has to stay at 1.
TEST_F(via_glue, a_1571_switches_to_2_mhz_with_pa5)
{
    if (!clock_switches())
        GTEST_SKIP() << "the drive's clock switch is not built in this tree";
    drive_units[0].type = DRIVE_TYPE_1571;
    via1_store(0, VIA_DDRA, 0x20);
    via1_store(0, VIA_PRA, 0x20);
    EXPECT_EQ(drive_units[0].clock_frequency, 2);
    via1_store(0, VIA_PRA, 0x00);
    EXPECT_EQ(drive_units[0].clock_frequency, 1);
    drive_units[0].type = DRIVE_TYPE_1541;
    via1_store(0, VIA_PRA, 0x20);
    EXPECT_EQ(drive_units[0].clock_frequency, 1) << "a 1541's PA5 is no clock switch";
}

// ---- VIA2: the mechanism ----

TEST_F(via_glue, the_data_port_reads_the_latched_byte_and_takes_the_byte_to_write)
{
    drive_unit &drive = drive_units[0];
    drive.gcr_read_byte = 0x5a;
    via2_store(0, VIA_DDRA, 0x00);
    drive.byte_ready_level = 1;
    EXPECT_EQ(via2d_peek(&drivecpu_units[0], 0x1c01), 0x5a);
    EXPECT_EQ(drive.byte_ready_level, 1) << "a monitor's look acknowledges nothing";
    EXPECT_EQ(via2_load(0, VIA_PRA), 0x5a);
    EXPECT_EQ(drive.byte_ready_level, 0) << "reading the byte acknowledges it";

    drive.byte_ready_level = 1;
    via2_store(0, VIA_DDRA, 0xff);
    via2_store(0, VIA_PRA, 0x33);
    EXPECT_EQ(drive.gcr_write_byte, 0x33);
    EXPECT_EQ(drive.byte_ready_level, 0);
}

// CB2 chooses the head mode, 1 for reading, and CA2 enables byte-ready. In 0xce the top three bits
// are 110, CB2 held low, so the head writes, while bits 3 to 1 are 111, CA2 held high, so
// byte-ready stays enabled.
TEST_F(via_glue, the_pcr_sets_head_mode_and_byte_ready_enable)
{
    drive_unit &drive = drive_units[0];
    const struct { uint8_t pcr; int read_mode, byte_ready; } cases[] = {
        {0xee, 1, 1}, // the DOS reading: CA2 and CB2 manual high
        {0xce, 0, 1}, // writing: CB2 manual low
        {0xec, 1, 0}, // byte-ready off: CA2 manual low
        {0x00, 1, 1}, // no manual output: both forced on
        {0xcc, 0, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(int(c.pcr));
        via2_store(0, VIA_PCR, c.pcr);
        // 1 or 0, as the rotation keeps it and a snapshot restores it.
        EXPECT_EQ(drive.head_mode, c.read_mode);
        EXPECT_EQ((drive.mechanism_bits & DRIVE_MECH_BYTE_READY) != 0, c.byte_ready != 0);
    }
}

TEST_F(via_glue, port_b_drives_motor_and_led_and_reads_sync_and_write_protect)
{
    drive_unit &drive = drive_units[0];
    // 0x6f makes all bits outputs except PB4 and PB7, the write-protect and SYNC inputs. In the
    // 0x0c that follows, PB2 is the motor and PB3 the LED.
    via2_store(0, VIA_DDRB, 0x6f);
    via2_store(0, VIA_PRB, 0x0c);
    EXPECT_EQ(drive.led_status, 1);
    EXPECT_EQ(drive.mechanism_bits & DRIVE_MECH_MOTOR, DRIVE_MECH_MOTOR);
    via2_store(0, VIA_PRB, 0x00);
    EXPECT_EQ(drive.led_status, 0);
    EXPECT_EQ(drive.mechanism_bits & DRIVE_MECH_MOTOR, 0);
    // No disk: no SYNC, and the light barrier stays dark.
    EXPECT_EQ(via2_load(0, VIA_PRB) & 0x90, 0x80);
}

TEST_F(via_glue, pb5_and_pb6_select_the_zone)
{
    // Doubles as the probe: if selecting a zone leaves the table pointer null, there is nothing to
    // compare and the test is skipped.
    rotation_set_zone(0, 0);
    if (drive_rotations[0].zone_table == nullptr)
        GTEST_SKIP() << "the disk rotation is not built in this tree";
    const disk_rotation &rotation = drive_rotations[0];
    via2_store(0, VIA_DDRB, 0x6f);
    // The order starts away from zone 0, which the probe has just selected, so each store has to
    // change the table. Only the address is compared, so the tables' contents do not matter.
    for (int zone : {3, 1, 2, 0}) {
        via2_store(0, VIA_PRB, static_cast<uint8_t>(zone << 5));
        EXPECT_EQ(rotation.zone_table, &rotation.speed_tables[zone * ROTATION_TABLE_SIZE]) << zone;
    }
}

// PB0 and PB1 hold the stepper phase and PB2 the motor. A phase one higher, modulo 4, moves the
// head one half-track inwards, and one lower moves it out: four steps in and two back leave it at
// start + 2.
TEST_F(via_glue, the_stepper_moves_one_half_track_per_phase_with_the_motor_on)
{
    if (!head_moves())
        GTEST_SKIP() << "the head is not built in this tree";
    drive_unit &drive = drive_units[0];
    via2_store(0, VIA_DDRB, 0x6f);
    via2_store(0, VIA_PRB, 0x04);
    // Taken after the motor has come on at phase 0, so whatever that store does to the head does
    // not enter the count.
    const int start = drive.half_track;
    for (int phase : {1, 2, 3, 0})
        via2_store(0, VIA_PRB, static_cast<uint8_t>(0x04 | phase));
    EXPECT_EQ(drive.half_track, start + 4) << "inwards";
    for (int phase : {3, 2})
        via2_store(0, VIA_PRB, static_cast<uint8_t>(0x04 | phase));
    EXPECT_EQ(drive.half_track, start + 2) << "and back out";

    // From phase 2 to phase 0 is equally far either way round, so there is no direction to step
    // in.
    via2_store(0, VIA_PRB, 0x04 | 0x00);
    EXPECT_EQ(drive.half_track, start + 2) << "a jump by two phases pulls nowhere";

    // Switches the motor off without changing the phase, so the full turn of phases that follows
    // is ignored only because of the motor.
    via2_store(0, VIA_PRB, 0x00);
    for (int phase : {1, 2, 3, 0})
        via2_store(0, VIA_PRB, static_cast<uint8_t>(phase));
    EXPECT_EQ(drive.half_track, start + 2) << "the motor is off";
}

// The LED is cleared first, so the 1 can only come from the reset. Unit 9 is used to see that the
// reset acts on the drive of the record it is given.
TEST_F(via_glue, a_reset_lights_the_led)
{
    drive_units[1].led_status = 0;
    via2d_reset(&drivecpu_units[1]);
    EXPECT_EQ(drive_units[1].led_status, 1);
}

// ---- snapshots ----

struct via_glue_snapshot : via_glue {
    temp_dir dir;
    std::string file_name = dir.file("drives.qsf");

    // Each unit's VIA1 with its own port and timer latch.
    static void distinct_states()
    {
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            via1_store(unit, VIA_DDRA, static_cast<uint8_t>(0x10 + unit));
            via1_store(unit, VIA_T1LL, static_cast<uint8_t>(0x40 + unit));
        }
    }
    // Overwrites the same two registers with zeros, so that values found after a load must have
    // come from the file.
    static void forget_states()
    {
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            via1_store(unit, VIA_DDRA, 0);
            via1_store(unit, VIA_T1LL, 0);
        }
    }
    static void expect_distinct_states()
    {
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            SCOPED_TRACE(unit);
            EXPECT_EQ(via1_load(unit, VIA_DDRA), 0x10 + unit);
            EXPECT_EQ(via1_load(unit, VIA_T1LL), 0x40 + unit);
        }
    }
    // Writes both units' VIA1 under their names, or both under the old one.
    int save(bool old_name)
    {
        snapshot_file *f = snapshot_file_create(file_name.c_str(), 1, 0, "C64");
        if (f == nullptr)
            return -1;
        int result = 0;
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            via_chip &chip = drivecpu_units[unit].via1d1541;
            char name[VIA_MODULE_NAME_LENGTH];
            // The chip's own name is kept aside while the old one stands in for it, and is put
            // back after writing, so a later load looks for modules under the normal names.
            std::strcpy(name, chip.module_name);
            if (old_name)
                std::strcpy(chip.module_name, chip.old_module_name);
            result |= via_write_module(&chip, f);
            result |= via2d_write_snapshot_module(&drivecpu_units[unit], f);
            std::strcpy(chip.module_name, name);
        }
        // A failed close also counts as a failed save; otherwise the collected results of the
        // module writers are returned, where one failure is enough to make the value nonzero.
        return snapshot_file_close(f) < 0 ? -1 : result;
    }
    // Returns -2 if the file cannot be opened, which keeps that apart from a module reader's
    // failure. Units are read in the order in which save wrote them.
    int load()
    {
        uint8_t major = 0, minor = 0;
        snapshot_file *f = snapshot_file_open(file_name.c_str(), &major, &minor, "C64");
        if (f == nullptr)
            return -2;
        int result = 0;
        for (int unit = 0; unit < DRIVE_UNITS; unit++) {
            result |= via_read_module(&drivecpu_units[unit].via1d1541, f);
            result |= via2d_read_snapshot_module(&drivecpu_units[unit], f);
        }
        snapshot_file_close(f);
        return result;
    }
    // Opens the file afresh and closes it again, so asking for a name does not disturb a later
    // load. A module that was found has to be finished before the file is closed.
    bool has_module(const char *name)
    {
        uint8_t major = 0, minor = 0;
        snapshot_file *f = snapshot_file_open(file_name.c_str(), &major, &minor, "C64");
        if (f == nullptr)
            return false;
        snapshot_module *m = snapshot_module_find(f, name, &major, &minor);
        bool found = m != nullptr;
        if (m != nullptr)
            snapshot_module_finish(m);
        snapshot_file_close(f);
        return found;
    }
};

TEST_F(via_glue_snapshot, each_unit_writes_and_reads_modules_of_its_own)
{
    distinct_states();
    ASSERT_EQ(save(false), 0);
    for (const char *name : {"VIA1D0", "VIA1D1", "VIA2D0", "VIA2D1"})
        EXPECT_TRUE(has_module(name)) << name;
    EXPECT_FALSE(has_module("VIA1D1541"));
    forget_states();
    ASSERT_EQ(load(), 0);
    expect_distinct_states();
}

// The file holds two VIA1 modules with the same name, told apart only by their order. If both
// units took the first, unit 9 would read 0x10 in its direction register where 0x11 is expected.
TEST_F(via_glue_snapshot, a_file_with_the_old_shared_name_gives_each_unit_its_own_module)
{
    distinct_states();
    ASSERT_EQ(save(true), 0);
    ASSERT_FALSE(has_module("VIA1D0"));
    forget_states();
    ASSERT_EQ(load(), 0);
    expect_distinct_states();
}

TEST_F(via_glue_snapshot, only_types_with_a_mechanism_via_have_its_module)
{
    drive_units[0].type = DRIVE_TYPE_1581;
    drive_units[1].type = DRIVE_TYPE_2031;
    ASSERT_EQ(save(false), 0);
    EXPECT_FALSE(has_module("VIA2D0"));
    EXPECT_TRUE(has_module("VIA2D1"));
    // The null file shows that the type is checked before the file is touched: a 1581 has no such
    // module, and this counts as success.
    EXPECT_EQ(via2d_read_snapshot_module(&drivecpu_units[0], nullptr), 0) << "nothing to read";
}

TEST_F(via_glue_snapshot, a_restored_1571_port_a_brings_the_2_mhz_clock_back)
{
    if (!clock_switches())
        GTEST_SKIP() << "the drive's clock switch is not built in this tree";
    drive_units[0].type = DRIVE_TYPE_1571;
    via1_store(0, VIA_DDRA, 0x20);
    via1_store(0, VIA_PRA, 0x20);
    ASSERT_EQ(save(false), 0);
    via1_store(0, VIA_PRA, 0x00);
    // Makes sure that the clock is really back at 1 MHz before the load, so the 2 afterwards must
    // come from the restored PA5 output.
    ASSERT_EQ(drive_units[0].clock_frequency, 1);
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(drive_units[0].clock_frequency, 2);
}

} // namespace
