// The IEEE-488 bus lines and the bus's virtual device, with the test as
// the computer (owner 2) running the three-wire handshake: owner bits on
// the lines, the handlers on first assertion and last release, LISTEN /
// OPEN / data / UNLISTEN and TALK / secondary / data with EOI / UNTALK
// against a device record, a unit whose hardware-level drive answers
// itself, a unit with no device, and a switched-off virtual device.

#include "drive/ieee488.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/drive.h"
#include "media/serial.h"
#include "media/serial_command.h"

namespace {

// The clr_ functions take a mask of the owners to keep, not the owner to remove. Passing CPU where
// CPU_KEEP belongs would drop the other owners and leave the computer's own bit.
constexpr uint8_t CPU = IEEE488_OWNER_CPU, CPU_KEEP = static_cast<uint8_t>(~IEEE488_OWNER_CPU);
constexpr unsigned UNIT = 12; // a unit without a virtual drive record

// A device record that serves one file and keeps what it is given.
struct test_device {
    std::string file;
    size_t position = 0;
    std::vector<std::string> opens;
    std::string written;
    int closes = 0;
    // What device_open returns; anything but 0 counts as a failed open.
    int open_result = 0;
};
// The callbacks receive no pointer to the test's record, so they reach it through this global,
// which SetUp points at the fixture's member.
test_device *device_now = nullptr;

int device_read(vdrive_unit *, uint8_t *byte, unsigned int)
{
    test_device &d = *device_now;
    // The end is reported by one extra read that stores no byte. For the file "Z" the first call
    // gives Z with 0 and the second gives SERIAL_ST_EOI, so the bus side must read ahead to mark Z
    // as the last byte.
    if (d.position >= d.file.size())
        return SERIAL_ST_EOI;
    *byte = static_cast<uint8_t>(d.file[d.position++]);
    return 0;
}

int device_write(vdrive_unit *, uint8_t byte, unsigned int)
{
    device_now->written += static_cast<char>(byte);
    return 0;
}

int device_open(vdrive_unit *, const char *name, int length, unsigned int)
{
    // The name comes with a length and is copied by it. A null name is recorded as "-", so an open
    // without a name remains visible in the list.
    device_now->opens.push_back(name != nullptr ? std::string(name, static_cast<size_t>(length)) : "-");
    device_now->position = 0;
    return device_now->open_result;
}

int device_close(vdrive_unit *, unsigned int)
{
    device_now->closes++;
    return 0;
}

struct drive_ieee488_bus : ::testing::Test {
    test_device device;

    void SetUp() override
    {
        device_now = &device;
        ieee488_bus_init();
        ieee488_set_virtual_device(1);
        // The name buffer is a global, so a name left by an earlier test would otherwise run into
        // the next open.
        fsdrive_name_buffer.length = 0;
        serial_attach_device(UNIT, "test", device_read, device_write, device_open, device_close,
                             nullptr);
        // With their hardware-level drives off, units 8 and 9 do not answer on the bus unless a
        // test switches one on.
        drive_units[0].enable = 0;
        drive_units[1].enable = 0;
    }
    void TearDown() override
    {
        serial_detach_device(UNIT);
        serial_device_of_unit(UNIT)->in_use = 0;
        drive_units[0].enable = 0;
        ieee488_bus_init();
    }

    // One byte from the computer as talker: ready for data, data valid,
    // accepted, data no longer valid.
    void send(uint8_t byte, bool eoi = false)
    {
        ASSERT_EQ(ieee488_bus.nrfd_line, 0) << "a listener is not ready";
        // The data lines are active low, so the complement goes out: 0x3f is sent as 0xc0.
        cpu_set_bus(static_cast<uint8_t>(~byte));
        // EOI has to be on the bus before DAV, because the listener takes byte and EOI together
        // when DAV is asserted.
        if (eoi)
            set_eoi(CPU);
        set_dav(CPU);
        EXPECT_EQ(ieee488_bus.ndac_line, 0) << "byte " << int(byte) << " not accepted";
        clr_dav(CPU_KEEP);
        clr_eoi(CPU_KEEP);
        // 0xff pulls no data line, which leaves the bus free for another talker.
        cpu_set_bus(0xff);
    }
    void attention(std::initializer_list<uint8_t> bytes)
    {
        // ATN stays asserted on return. The caller ends it with attention_end(), or sends more
        // command bytes with another attention() first.
        ieee488_cpu_set_atn(1);
        for (uint8_t b : bytes)
            send(b);
    }
    void attention_end() { ieee488_cpu_set_atn(0); }
    void send_text(const std::string &text)
    {
        for (char c : text)
            send(static_cast<uint8_t>(c));
    }

    // The computer turns listener before it releases ATN after a TALK.
    void turn_listener()
    {
        // Holding both lines before ATN goes up keeps the new talker waiting until receive() lets
        // NRFD go.
        set_nrfd(CPU);
        set_ndac(CPU);
    }
    // Bytes from the device until it sends one with EOI (or stops).
    std::string receive(bool *saw_eoi = nullptr, int limit = 4096)
    {
        std::string got;
        bool eoi = false;
        while (limit-- > 0) {
            // Releasing NRFD runs the device's handler within this call, so DAV can be tested on
            // the next line. No DAV means that the device has nothing to send.
            clr_nrfd(CPU_KEEP);
            if (!ieee488_bus.dav_line)
                break;
            got += static_cast<char>(static_cast<uint8_t>(~ieee488_bus.bus_data));
            // EOI belongs to the byte now on the bus and must be sampled before NDAC is released,
            // after which the device may change the lines.
            eoi = ieee488_bus.eoi_line != 0;
            // Not ready again before the byte is accepted; the other way round, the device could
            // put out its next byte too early.
            set_nrfd(CPU);
            clr_ndac(CPU_KEEP);
            set_ndac(CPU);
            if (eoi)
                break;
        }
        if (saw_eoi != nullptr)
            *saw_eoi = eoi;
        return got;
    }
    void stop_listening()
    {
        clr_nrfd(CPU_KEEP);
        clr_ndac(CPU_KEEP);
    }

    void open_file(const std::string &name, uint8_t channel)
    {
        // LISTEN is 0x20 plus the unit, here 0x2c, and 0xf0 plus the channel announces a file
        // name. The name follows as plain data with ATN released, and UNLISTEN (0x3f) completes
        // it.
        attention({static_cast<uint8_t>(0x20 | UNIT), static_cast<uint8_t>(0xf0 | channel)});
        attention_end();
        send_text(name);
        attention({0x3f});
        attention_end();
    }
    std::string talk(uint8_t channel, bool *saw_eoi = nullptr)
    {
        attention({static_cast<uint8_t>(0x40 | UNIT), static_cast<uint8_t>(0x60 | channel)});
        // The order matters: the computer must be a listener when ATN ends, since the device
        // starts to talk at that moment.
        turn_listener();
        attention_end();
        std::string got = receive(saw_eoi);
        stop_listening();
        attention({0x5f});
        attention_end();
        return got;
    }
};

TEST_F(drive_ieee488_bus, lines_are_the_or_of_their_owners_and_the_data_the_and_of_the_drivers)
{
    set_nrfd(IEEE488_OWNER_UNIT8);
    set_nrfd(IEEE488_OWNER_UNIT9);
    EXPECT_EQ(ieee488_bus.nrfd_line, 0x0c);
    clr_nrfd(static_cast<uint8_t>(~IEEE488_OWNER_UNIT8));
    EXPECT_EQ(ieee488_bus.nrfd_line, IEEE488_OWNER_UNIT9);
    drv0_set_bus(0xf0);
    cpu_set_bus(0x3f);
    // A line pulled low by either driver reads low: 0xf0 & 0x3f = 0x30. Once the drive goes back
    // to 0xff, the computer's 0x3f stands alone.
    EXPECT_EQ(ieee488_bus.bus_data, 0x30);
    emu_set_bus(0xff);
    drv0_set_bus(0xff);
    EXPECT_EQ(ieee488_bus.bus_data, 0x3f);
}

TEST_F(drive_ieee488_bus, a_file_is_opened_by_name_and_read_with_eoi_on_its_last_byte)
{
    device.file = "HELLO";
    open_file("$", 0);
    ASSERT_EQ(device.opens.size(), 1u);
    EXPECT_EQ(device.opens[0], "$");
    bool eoi = false;
    EXPECT_EQ(talk(0, &eoi), "HELLO");
    EXPECT_TRUE(eoi);
    EXPECT_EQ(ieee488_vdev_state, IEEE488_WAIT_ATN);
    // Checks just the virtual device's own bit, as the lines may have other owners.
    for (uint8_t line : {ieee488_bus.dav_line, ieee488_bus.nrfd_line, ieee488_bus.ndac_line,
                         ieee488_bus.eoi_line})
        EXPECT_EQ(line & IEEE488_OWNER_VDEV, 0) << "the device let go of every line";
    EXPECT_EQ(ieee488_bus.emu_bus, 0xff);
}

TEST_F(drive_ieee488_bus, a_one_byte_file_goes_out_with_eoi)
{
    device.file = "Z";
    open_file("ONE", 2);
    bool eoi = false;
    EXPECT_EQ(talk(2, &eoi), "Z");
    EXPECT_TRUE(eoi);
}

TEST_F(drive_ieee488_bus, data_sent_to_a_listener_reaches_its_write_and_close_closes)
{
    open_file("OUT,S,W", 1);
    attention({static_cast<uint8_t>(0x20 | UNIT), 0x61});
    attention_end();
    send_text("DATA");
    attention({0x3f});
    attention_end();
    EXPECT_EQ(device.written, "DATA");
    // 0xe0 plus the channel closes it, here channel 1. The UNLISTEN follows under the same ATN.
    attention({static_cast<uint8_t>(0x20 | UNIT), 0xe1});
    attention({0x3f});
    attention_end();
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(serial_device_of_unit(UNIT)->open_state[1], SERIAL_CHANNEL_CLOSED);
}

TEST_F(drive_ieee488_bus, an_open_name_keeps_its_first_255_bytes)
{
    open_file(std::string(300, 'N'), 3);
    ASSERT_EQ(device.opens.size(), 1u);
    EXPECT_EQ(device.opens[0], std::string(255, 'N'));
}

TEST_F(drive_ieee488_bus, a_failing_open_is_reported_and_the_channel_stays_closed)
{
    device.open_result = 2;
    testing::internal::CaptureStderr();
    open_file("NOPE", 4);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot open file. Status $02."), std::string::npos) << log;
    EXPECT_EQ(serial_device_of_unit(UNIT)->open_state[4], SERIAL_CHANNEL_CLOSED);
    // The device sees one close even though its open failed.
    EXPECT_EQ(device.closes, 1);
}

TEST_F(drive_ieee488_bus, nrfd_high_runs_only_when_the_last_owner_lets_go)
{
    device.file = "AB";
    open_file("X", 0);
    attention({static_cast<uint8_t>(0x40 | UNIT), 0x60});
    turn_listener();
    set_nrfd(IEEE488_OWNER_UNIT8); // a second listener not ready yet
    attention_end();
    ASSERT_EQ(ieee488_vdev_state, IEEE488_OUT1);
    // The computer's release leaves unit 8's bit on the line, so the handler must not run. It runs
    // when that second owner lets go, and then the first byte, A, appears.
    clr_nrfd(CPU_KEEP);
    EXPECT_EQ(ieee488_bus.dav_line, 0) << "unit 8 still holds NRFD";
    clr_nrfd(static_cast<uint8_t>(~IEEE488_OWNER_UNIT8));
    EXPECT_NE(ieee488_bus.dav_line, 0);
    EXPECT_EQ(static_cast<uint8_t>(~ieee488_bus.bus_data), 'A');
}

TEST_F(drive_ieee488_bus, a_unit_whose_drive_runs_at_hardware_level_is_left_to_it)
{
    drive_units[0].enable = 1;
    // 0x28 is LISTEN for unit 8, whose drive was just enabled. The virtual device must step back
    // without holding NDAC.
    attention({0x28, 0xf0});
    EXPECT_EQ(ieee488_vdev_status & 0xff, 0x83);
    attention_end();
    EXPECT_EQ(ieee488_vdev_state, IEEE488_WAIT_ATN);
    EXPECT_EQ(ieee488_bus.ndac_line & IEEE488_OWNER_VDEV, 0);
    EXPECT_TRUE(device.opens.empty());
}

TEST_F(drive_ieee488_bus, a_unit_without_a_device_answers_not_present)
{
    attention({0x2d, 0x6f}); // unit 13: nothing there
    EXPECT_EQ(ieee488_vdev_status & 0x80, 0x80);
    attention_end();
    EXPECT_EQ(ieee488_vdev_state, IEEE488_WAIT_ATN);
}

TEST_F(drive_ieee488_bus, a_switched_off_virtual_device_never_moves)
{
    ieee488_set_virtual_device(0);
    attention({static_cast<uint8_t>(0x20 | UNIT)});
    // A pulse on NRFD would wake a waiting talker; with the device off it must have no effect.
    set_nrfd(CPU);
    clr_nrfd(CPU_KEEP);
    attention_end();
    EXPECT_EQ(ieee488_vdev_state, IEEE488_WAIT_ATN);
    EXPECT_EQ(ieee488_bus.ndac_line, 0);
    EXPECT_TRUE(device.opens.empty());
}

} // namespace
