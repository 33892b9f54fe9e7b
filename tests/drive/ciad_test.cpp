// The CIAs of the 1571 and the 1581 on their unit: the 1571's unwired
// ports, the 1581's device jumpers, activity LED, serial-bus port with its
// ATN acknowledge and write-protect sense, and the interrupt line of both
// reaching the drive processor.

#include <gtest/gtest.h>

#include <cstring>

#include "drive/cia1571d.h"
#include "drive/cia1581d.h"
#include "drive/iecdrive.h"
#include "drive/wd1770.h"
#include "drive_chip_fixture.h"
#include "machine/c64iec.h"
#include "machine/cia_snapshot.h"
#include "machine/ciatimer.h"
#include "core/snapshot.h"

using namespace drive_chip_test;

namespace {

constexpr uint32_t T0 = 5000;

struct drive_cia : ::testing::Test {
    drivecpu_state *cpu = nullptr;

    void SetUp() override
    {
        cia_timer_build_table();
        iec_bus_state_init();
    }
    void TearDown() override
    {
        if (cpu != nullptr) {
            wd1770_of(cpu)->image = nullptr;
            release_unit(cpu);
        }
    }
    // The unit as the family prepares it: records filled, chips set up on
    // the unit's scheduler, then the reset.
    void prepare(int unit, int type)
    {
        cpu = prepare_unit(unit, type, T0);
        cia1571d_setup_context(cpu);
        cia1581d_setup_context(cpu);
        testing::internal::CaptureStderr();
        cia1571d_init(cpu);
        cia1581d_init(cpu);
        testing::internal::GetCapturedStderr();
        cia1571d_reset(cpu);
        cia1581d_reset(cpu);
    }
    void run_to(uint32_t clock)
    {
        uint32_t &now = drive_clocks[cpu->unit_index];
        while (now < clock) {
            now++;
            alarm_dispatch(cpu->alarms, &now);
        }
    }
};

} // namespace

TEST_F(drive_cia, ChipsAreNamedAfterTheirUnit)
{
    prepare(1, DRIVE_TYPE_1581);
    EXPECT_STREQ(cpu->cia1571.name, "CIA1571D1");
    EXPECT_STREQ(cpu->cia1581.name, "CIA1581D1");
    EXPECT_EQ(cpu->cia1581.tod_ticks, 100000u);
    EXPECT_EQ(cpu->cia1581.irq_kind, CIA_IRQ_KIND_IRQ);
}

TEST_F(drive_cia, The1571PortsReadTheLatchForOutputsAndOneForInputs)
{
    prepare(0, DRIVE_TYPE_1571);
    cia1571d_store(cpu, 0x4002, 0xf0);
    cia1571d_store(cpu, 0x4000, 0x50);
    cia1571d_store(cpu, 0x4013, 0x0f); // a mirror of DDRB
    cia1571d_store(cpu, 0x4001, 0xaa);
    EXPECT_EQ(cia1571d_read(cpu, 0x4000), 0x5f);
    EXPECT_EQ(cia1571d_read(cpu, 0x7ff1), 0xfa);
    EXPECT_EQ(cia1571d_peek(cpu, 0x4001), 0xfa);
}

TEST_F(drive_cia, TimerUnderflowInterruptsTheDriveProcessor)
{
    for (int type : {DRIVE_TYPE_1571, DRIVE_TYPE_1581}) {
        prepare(0, type);
        auto store = type == DRIVE_TYPE_1571 ? cia1571d_store : cia1581d_store;
        auto read = type == DRIVE_TYPE_1571 ? cia1571d_read : cia1581d_read;
        store(cpu, 0x4004, 10);
        store(cpu, 0x4005, 0);
        store(cpu, 0x400d, CIA_IM_SET | CIA_IM_TA);
        store(cpu, 0x400e, CIA_CR_START | CIA_CR_LOAD | CIA_CR_ONESHOT);
        EXPECT_EQ(cpu->int_status->nirq, 0) << type;
        run_to(T0 + 30);
        EXPECT_EQ(cpu->int_status->nirq, 1) << type;
        EXPECT_EQ(cpu->int_status->pending & IK_IRQ, IK_IRQ) << type;
        EXPECT_EQ(read(cpu, 0x400d), CIA_IR | CIA_IM_TA) << type;
        EXPECT_EQ(cpu->int_status->nirq, 0) << type;
        release_unit(cpu);
        cpu = nullptr;
    }
}

TEST_F(drive_cia, The1581ReadsItsDeviceNumberJumperOnPortABit3)
{
    struct jumper_case { int unit; uint8_t ddra, pra, read; };
    const jumper_case cases[] = {
        {0, 0x00, 0xff, 0x00},
        {1, 0x00, 0xff, 0x08},
        {1, 0x08, 0x00, 0x00}, // an output bit reads the latch
        {1, 0x40, 0x40, 0x48},
    };
    for (const jumper_case &c : cases) {
        prepare(c.unit, DRIVE_TYPE_1581);
        cia1581d_store(cpu, 0x4002, c.ddra);
        cia1581d_store(cpu, 0x4000, c.pra);
        EXPECT_EQ(cia1581d_read(cpu, 0x4000), c.read) << c.unit << " " << int(c.ddra);
        release_unit(cpu);
        cpu = nullptr;
    }
}

TEST_F(drive_cia, The1581LedFollowsPortABit6AndLightsAtReset)
{
    prepare(0, DRIVE_TYPE_1581);
    EXPECT_EQ(drive_units[0].led_status, 1);
    cia1581d_store(cpu, 0x4002, 0x40);
    cia1581d_store(cpu, 0x4000, 0x00);
    EXPECT_EQ(drive_units[0].led_status, 0);
    cia1581d_store(cpu, 0x4000, 0x40);
    EXPECT_EQ(drive_units[0].led_status, 1);
    cia1581d_store(cpu, 0x4000, 0x00);
    cia1581d_reset(cpu);
    EXPECT_EQ(drive_units[0].led_status, 1);
}

// Port B outputs against the computer's ATN: CLK and DATA out pull their
// lines; the ATN acknowledge pulls DATA only while ATN is asserted.
TEST_F(drive_cia, The1581PortBDrivesAndReadsTheSerialBus)
{
    struct bus_case {
        const char *what;
        int unit;
        uint8_t prb;
        bool atn;
        bool data_low, clk_low;
    };
    const bus_case cases[] = {
        {"all released", 0, 0x00, false, false, false},
        {"DATA out", 0, 0x02, false, true, false},
        {"CLK out", 1, 0x08, false, false, true},
        {"both out", 1, 0x0a, false, true, true},
        {"acknowledge without ATN", 0, 0x10, false, false, false},
        {"acknowledge under ATN", 0, 0x10, true, true, false},
        {"ATN without acknowledge", 1, 0x00, true, false, false},
    };
    for (const bus_case &c : cases) {
        prepare(c.unit, DRIVE_TYPE_1581);
        iec_bus_state *bus = iec_bus_state_get();
        bus->cpu_bus = c.atn ? static_cast<uint8_t>(0xff & ~IEC_ATN) : 0xff;
        cia1581d_store(cpu, 0x4003, 0x3a); // DATA out, CLK out, ATN ack, fast direction
        cia1581d_store(cpu, 0x4001, c.prb);
        uint8_t unit_bus = c.unit == 0 ? bus->unit8_bus : bus->unit9_bus;
        EXPECT_EQ((unit_bus & IEC_DATA) == 0, c.data_low) << c.what;
        EXPECT_EQ((unit_bus & IEC_CLK) == 0, c.clk_low) << c.what;
        EXPECT_EQ((bus->iec_bus & IEC_DATA) == 0, c.data_low) << c.what;
        // Read back: bit 0 DATA in, bit 2 CLK in, bit 7 ATN in, 1 = asserted;
        // the outputs from the latch; no image, so bit 6 (writable) clear.
        uint8_t expected = static_cast<uint8_t>((c.data_low ? 0x01 : 0) | (c.clk_low ? 0x04 : 0) |
                                                (c.atn ? 0x80 : 0) | (c.prb & 0x1a));
        EXPECT_EQ(cia1581d_read(cpu, 0x4001), expected) << c.what;
        release_unit(cpu);
        cpu = nullptr;
        iec_bus_state_init();
    }
}

TEST_F(drive_cia, The1581SensesAWritableImageOnPortBBit6)
{
    prepare(0, DRIVE_TYPE_1581);
    disk_image_handle d81{};
    d81.type = DISK_IMAGE_TYPE_D81;
    EXPECT_EQ(cia1581d_read(cpu, 0x4001) & 0x40, 0);
    wd1770_of(cpu)->image = &d81;
    EXPECT_EQ(cia1581d_read(cpu, 0x4001) & 0x40, 0x40);
    d81.read_only = 1;
    EXPECT_EQ(cia1581d_read(cpu, 0x4001) & 0x40, 0);
}

TEST_F(drive_cia, BeforeItsFirstResetThe1581WritesThroughTheMachinesPort)
{
    cpu = prepare_unit(0, DRIVE_TYPE_1581, T0);
    cia1581d_setup_context(cpu);
    testing::internal::CaptureStderr();
    cia1581d_init(cpu);
    testing::internal::GetCapturedStderr();
    // The chip's registers as a snapshot would leave them, without a reset.
    cpu->cia1581.regs[CIA_DDRB] = 0x0a;
    cpu->cia1581.regs[CIA_PRB] = 0x08;
    cpu->cia1581.old_pb = 0xff;
    cia1581d_store(cpu, 0x4001, 0x08);
    const iec_bus_state *bus = iec_bus_state_get();
    EXPECT_EQ(bus->unit8_port, static_cast<uint8_t>(~0xfd));
    EXPECT_EQ(bus->unit8_bus & IEC_CLK, 0);
}

// The chip's module as the family saves it: a restore brings back the
// LED and the lines the drive pulls, whatever happened since.
TEST_F(drive_cia, ARestored1581DrivesItsLedAndBusLinesAgain)
{
    prepare(0, DRIVE_TYPE_1581);
    temp_dir dir;
    std::string name = dir.file("drive.qsf");
    cia1581d_store(cpu, 0x4002, 0x40);
    cia1581d_store(cpu, 0x4000, 0x40);
    cia1581d_store(cpu, 0x4003, 0x0a);
    cia1581d_store(cpu, 0x4001, 0x08); // CLK out
    cia1581d_store(cpu, 0x4004, 0x34);
    snapshot_file *f = snapshot_file_create(name.c_str(), 1, 0, "C64");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cia_write_module(&cpu->cia1581, f), 0);
    ASSERT_EQ(snapshot_file_close(f), 0);

    cia1581d_store(cpu, 0x4000, 0x00);
    cia1581d_store(cpu, 0x4001, 0x02); // DATA out instead
    ASSERT_EQ(drive_units[0].led_status, 0);
    ASSERT_EQ(iec_bus_state_get()->unit8_bus & IEC_CLK, IEC_CLK);

    uint8_t major = 0, minor = 0;
    f = snapshot_file_open(name.c_str(), &major, &minor, "C64");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cia_read_module(&cpu->cia1581, f), 0);
    snapshot_file_close(f);
    EXPECT_EQ(drive_units[0].led_status, 1);
    const iec_bus_state *bus = iec_bus_state_get();
    EXPECT_EQ(bus->unit8_bus & (IEC_CLK | IEC_DATA), IEC_DATA);
    EXPECT_EQ(bus->iec_bus & IEC_CLK, 0);
    EXPECT_EQ(cia1581d_read(cpu, 0x4001) & 0x05, 0x04);
}

// The family's reset touches only the chips of the unit's type: a 1541
// must not see the 1581 CIA's reset light its LED or clear its registers.
TEST_F(drive_cia, TheFamilyResetsOnlyTheCiaOfTheUnitsType)
{
    cpu = prepare_unit(0, DRIVE_TYPE_1541, T0);
    iec_family_setup_chip_contexts(cpu);
    testing::internal::CaptureStderr();
    iec_family_init_chips(cpu);
    testing::internal::GetCapturedStderr();
    struct reset_case {
        int type;
        bool cia1571_reset, cia1581_reset;
    };
    for (const reset_case &c : {reset_case{DRIVE_TYPE_1541, false, false},
                                reset_case{DRIVE_TYPE_1571, true, false},
                                reset_case{DRIVE_TYPE_1581, false, true}}) {
        SCOPED_TRACE(c.type);
        drive_units[0].type = c.type;
        drive_units[0].led_status = 0;
        cpu->cia1571.regs[CIA_DDRA] = 0x55;
        cpu->cia1581.regs[CIA_DDRA] = 0x55;
        iec_family_reset_chips(cpu);
        EXPECT_EQ(cpu->cia1571.regs[CIA_DDRA], c.cia1571_reset ? 0 : 0x55);
        EXPECT_EQ(cpu->cia1581.regs[CIA_DDRA], c.cia1581_reset ? 0 : 0x55);
        EXPECT_EQ(drive_units[0].led_status, c.cia1581_reset ? 1 : 0) << "the 1581 lights its LED at reset";
    }
}
