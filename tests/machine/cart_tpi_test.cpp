// The IEEE-488 cartridge's TPI on the bus lines: what port A drives and
// reads in talk and listen mode, ATN with and without device mode, the
// data byte's direction, EXROM through port C, the reset that lets go of
// everything, and the bus capabilities that follow the attached kind.

#include "machine/cart/cart_tpi.h"

#include <gtest/gtest.h>

#include <string>

#include "cartridge_fixture.h"
#include "drive/ieee488.h"
#include "machine/c64io.h"

namespace {

// Drives the cartridge's TPI through its registers at $DF00 and checks the IEEE-488 lines that
// result, then asserts lines as a drive would and checks what the ports read back. The first
// fixture works on the chip and the bus alone; the second attaches a ROM file and goes through the
// memory map. In port A, bit 1 chooses talking (1) or listening (0), bit 0 selects device mode,
// and bits 3 to 7 are bus lines, asserted by a 0. Chip and bus are globals, so the first fixture
// initialises both before each test.
constexpr uint8_t CPU = IEEE488_OWNER_CPU;

struct cart_tpi_wiring : ::testing::Test {
    void SetUp() override
    {
        ieee488_bus_init();
        ieee488_set_virtual_device(0);
        cart_tpi_setup_context();
        tpi_reset(&cart_tpi);
    }
    // The virtual device setting outlives a test, so what SetUp turned off is turned on again
    // here.
    void TearDown() override { ieee488_set_virtual_device(1); }

    static void store(int reg, uint8_t value)
    {
        cart_tpi_store(static_cast<uint16_t>(0xdf00 + reg), value);
    }
    static uint8_t read(int reg) { return cart_tpi_read(static_cast<uint16_t>(0xdf00 + reg)); }
};

TEST_F(cart_tpi_wiring, after_reset_the_computer_drives_nothing)
{
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, 0x06); // talking, DAV, EOI asserted, ATN asserted
    store(TPI_DDRB, 0xff);
    store(TPI_PRB, 0x12);
    // Proves that a line was asserted beforehand; otherwise the zeros after the reset would show
    // nothing.
    ASSERT_NE(ieee488_bus.atn_line & CPU, 0);
    tpi_reset(&cart_tpi);
    for (uint8_t line : {ieee488_bus.atn_line, ieee488_bus.dav_line, ieee488_bus.nrfd_line,
                         ieee488_bus.ndac_line, ieee488_bus.eoi_line})
        EXPECT_EQ(line & CPU, 0);
    EXPECT_EQ(ieee488_bus.cpu_bus, 0xff);
    EXPECT_EQ(cart_ieee_device_mode, 1);
    EXPECT_EQ(cart_ieee_talk_enable, 1);
}

TEST_F(cart_tpi_wiring, atn_follows_bit_3_unless_in_device_mode)
{
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, 0xf6);
    EXPECT_EQ(ieee488_bus.atn_line, CPU);
    store(TPI_PRA, 0xfe);
    EXPECT_EQ(ieee488_bus.atn_line, 0);
    store(TPI_PRA, 0xf6);
    // The store before this one asserts ATN again, so the 0 below can only come from device mode
    // releasing it.
    store(TPI_PRA, 0xf7); // device mode, bit 3 still clear
    EXPECT_EQ(ieee488_bus.atn_line, 0);
}

TEST_F(cart_tpi_wiring, talking_drives_dav_and_eoi_listening_nrfd_and_ndac)
{
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, 0xce); // talking: DAV and EOI asserted
    EXPECT_EQ(ieee488_bus.dav_line, CPU);
    EXPECT_EQ(ieee488_bus.eoi_line, CPU);
    EXPECT_EQ(ieee488_bus.nrfd_line, 0);
    // 0x3d is 0011 1101: bit 1 clear means listening, and the clear bits 6 and 7 assert NDAC and
    // NRFD. The DAV and EOI asserted above must be released by the change of direction.
    store(TPI_PRA, 0x3d); // listening, device mode: NRFD and NDAC asserted
    EXPECT_EQ(ieee488_bus.dav_line, 0);
    EXPECT_EQ(ieee488_bus.eoi_line, 0);
    EXPECT_EQ(ieee488_bus.nrfd_line, CPU);
    EXPECT_EQ(ieee488_bus.ndac_line, CPU);
}

TEST_F(cart_tpi_wiring, the_data_byte_goes_out_only_while_talking)
{
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, 0xfd); // listening
    store(TPI_DDRB, 0xff);
    store(TPI_PRB, 0x5a);
    EXPECT_EQ(ieee488_bus.cpu_bus, 0xff);
    // Port B is not written again: its latch kept 0x5a while listening, and turning the direction
    // round is enough to put it on the bus.
    store(TPI_PRA, 0xff); // talk enable again
    EXPECT_EQ(ieee488_bus.cpu_bus, 0x5a);
    EXPECT_EQ(ieee488_bus.bus_data, 0x5a);
}

TEST_F(cart_tpi_wiring, port_a_reads_the_lines_of_its_direction)
{
    // The low four bits are outputs and the high four inputs, so a read mixes the latch with the
    // bus lines: 0x7f is NRFD's bit 7 pulled low over a latch of 0x0f.
    store(TPI_DDRA, 0x0f);
    store(TPI_PRA, 0x0f); // talking, device mode
    set_nrfd(IEEE488_OWNER_UNIT8);
    set_dav(IEEE488_OWNER_UNIT8);
    set_eoi(IEEE488_OWNER_UNIT8);
    EXPECT_EQ(read(TPI_PRA), 0x7f) << "NRFD low, NDAC high, DAV and EOI read 1";
    // A second owner, unit 9, asserts this line, so the port has to see the line whichever drive
    // holds it.
    set_ndac(IEEE488_OWNER_UNIT9);
    EXPECT_EQ(read(TPI_PRA), 0x3f);
    store(TPI_PRA, 0x0d); // listening
    EXPECT_EQ(read(TPI_PRA) & 0xf0, 0xc0) << "DAV and EOI asserted, NRFD/NDAC read 1";
    set_atn(IEEE488_OWNER_UNIT8);
    EXPECT_EQ(read(TPI_PRA) & 0x08, 0x08) << "bit 3 is an output here";
    store(TPI_DDRA, 0x07);
    EXPECT_EQ(read(TPI_PRA) & 0x08, 0x00) << "device mode reads ATN";
}

TEST_F(cart_tpi_wiring, port_b_reads_the_bus_while_listening)
{
    store(TPI_DDRA, 0xff);
    store(TPI_PRA, 0xfd);
    drv0_set_bus(0x3c);
    EXPECT_EQ(read(TPI_PRB), 0x3c);
    store(TPI_PRA, 0xff);
    EXPECT_EQ(read(TPI_PRB), 0xff);
}

struct cart_tpi_port : cartridge_port {};

TEST_F(cart_tpi_port, the_attached_cartridge_maps_its_rom_through_port_c_and_gives_the_bus)
{
    EXPECT_EQ(machine_bus_capabilities(), 1);
    std::string rom(4096, '\x11');
    rom[0] = 0x42;
    ASSERT_EQ(cartridge_attach_file(CARTRIDGE_IEEE488, dir.write("ieee.bin", rom).c_str()), 0);
    EXPECT_EQ(machine_bus_capabilities(), 3);
    // The port fixture sets up neither the bus nor the TPI, so this test does it before using the
    // registers.
    ieee488_bus_init();
    cart_tpi_setup_context();
    tpi_reset(&cart_tpi);
    mem_io2_store(0xdf05, 0x08); // DDRC bit 3
    mem_io2_store(0xdf02, 0x08);
    EXPECT_EQ(mem_exrom, 1);
    EXPECT_EQ(mem_cpu_read(0x8000), 0x42);
    mem_io2_store(0xdf02, 0x00);
    EXPECT_EQ(mem_exrom, 0);
    EXPECT_EQ(mem_io2_read(0xdf0d), 0x08) << "register 5 mirrored through the page";
    cartridge_detach_current();
    EXPECT_EQ(machine_bus_capabilities(), 1);
}

TEST_F(cart_tpi_port, a_file_shorter_than_4_kb_is_refused)
{
    std::string rom(4095, '\x11');
    // Keeps whatever the refusal prints to stderr out of the test output; the capture lasts until
    // GetCapturedStderr ends it.
    testing::internal::CaptureStderr();
    EXPECT_LT(cartridge_attach_file(CARTRIDGE_IEEE488, dir.write("short.bin", rom).c_str()), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine_bus_capabilities(), 1);
}

} // namespace
