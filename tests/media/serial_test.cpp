// The trap-based serial bus as the Kernal drives it: attention bytes under
// ATN (LISTEN, TALK, OPEN, CLOSE, data-channel secondary, UNLISTEN,
// UNTALK), data bytes both ways with the end of data arriving together with
// the last byte, the status byte ST, absent devices, and the restriction to
// the printers while true drive emulation runs. A fake device records every
// operation the bus layer calls.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "disk_fixture.h"
#include "machine/c64mem.h"
#include "machine/cpu6510.h"
#include "machine/maincpu.h"
#include "media/serial.h"
#include "media/serial_command.h"

namespace {

// What the fake device was asked, in order, as short texts: "open 2 FILE",
// "write 15 I", "read 0", "flush 15", "close 2".
struct fake_device {
    std::vector<std::string> calls;
    std::map<unsigned int, std::string> data; // what each channel delivers
    // Index of the next byte for each channel; a channel not yet used starts at 0.
    std::map<unsigned int, size_t> position;
    // Answer to every open; a value other than 0 makes it fail.
    int open_status = 0;
    // Answer to a read past the last byte, changed by tests that want an error there instead of
    // the end of data.
    int read_status_at_end = SERIAL_ST_EOI;
};
// Global because the bus calls plain functions that cannot reach the fixture; SetUp puts a fresh
// one in its place.
fake_device fake;

// The call is recorded before the end is checked, so the read that finds the end counts too. At
// the end the byte is left untouched and only the status comes back; a channel without data is at
// its end at once.
int fake_read(vdrive_unit *, uint8_t *byte, unsigned int channel)
{
    fake.calls.push_back("read " + std::to_string(channel));
    size_t &at = fake.position[channel];
    const std::string &bytes = fake.data[channel];
    if (at >= bytes.size())
        return fake.read_status_at_end;
    *byte = static_cast<uint8_t>(bytes[at++]);
    return 0;
}

int fake_write(vdrive_unit *, uint8_t byte, unsigned int channel)
{
    fake.calls.push_back("write " + std::to_string(channel) + " " + static_cast<char>(byte));
    return 0;
}

// A null name is recorded as "open 3", while an empty name that is not null would leave a space at
// the end. The byte after the name is read here, so it has to exist.
int fake_open(vdrive_unit *, const char *name, int length, unsigned int channel)
{
    std::string text = "open " + std::to_string(channel);
    if (name != nullptr) {
        text += " " + std::string(name, static_cast<size_t>(length));
        // The name arrives NUL-terminated after its length.
        EXPECT_EQ(name[length], '\0');
    }
    fake.calls.push_back(text);
    return fake.open_status;
}

int fake_close(vdrive_unit *, unsigned int channel)
{
    fake.calls.push_back("close " + std::to_string(channel));
    return 0;
}

void fake_flush(vdrive_unit *, unsigned int channel)
{
    fake.calls.push_back("flush " + std::to_string(channel));
}

int hook_calls = 0;
void count_hook_call(void)
{
    hook_calls++;
}

using calls = std::vector<std::string>;

// Works on the real bus layer with the fake device as unit 8. The helpers set up memory and
// processor flags as the Kernal would and then call the trap functions directly, without running
// any 6510 code.
struct serial_bus : ::testing::Test {
    void SetUp() override
    {
        // The VIC-II looks at another bank, so ST and $A4 are plain RAM
        // here without a video chip.
        mem_set_vbank(1);
        mem_build_tables();
        fake = fake_device{};
        hook_calls = 0;
        // Set-up clears the device records, so the fake device is attached after it.
        ASSERT_EQ(serial_setup(nullptr), 0);
        // Every received byte is also stored at this address, which the directory test checks.
        serial_set_receive_address(0xa4);
        serial_set_load_end_hook(nullptr);
        serial_set_attention_hook(nullptr);
        attach_fake(8);
        st_clear();
    }
    void TearDown() override
    {
        mem_set_vbank(0);
        // Lifts the restriction that a test may have set, so that the next one is served on all
        // units again.
        serial_restrict_to_printers(0);
        serial_set_load_end_hook(nullptr);
        serial_release();
    }

    // All units share the same functions and the recorded texts carry no unit number, so tests
    // with two devices tell them apart by channel or data.
    static void attach_fake(unsigned int unit)
    {
        ASSERT_EQ(serial_attach_device(unit, "Fake", fake_read, fake_write, fake_open, fake_close,
                                       fake_flush),
                  0);
    }

    // What the Kernal does around the trapped routines: it clears ST before
    // a transfer and places the byte to send at $95.
    static void st_clear() { mem_main_ram[SERIAL_ST_ADDRESS] = 0; }
    static uint8_t st() { return mem_main_ram[SERIAL_ST_ADDRESS]; }
    // Carry and interrupt flag are set first, so that a served trap can be seen to clear them. The
    // result is 1 when the trap served the byte and 0 when it is left to the Kernal.
    static int atn(uint8_t b)
    {
        mem_main_ram[SERIAL_ATN_BYTE_ADDRESS] = b;
        maincpu_registers.p = P_CARRY | P_INTERRUPT;
        return serial_trap_attention();
    }
    // As atn, but for a byte sent without ATN: part of a name or data, depending on the attention
    // bytes before it.
    static int send(uint8_t b)
    {
        mem_main_ram[SERIAL_ATN_BYTE_ADDRESS] = b;
        maincpu_registers.p = P_CARRY | P_INTERRUPT;
        return serial_trap_send();
    }
    static void send_text(const std::string &text)
    {
        for (char c : text)
            send(static_cast<uint8_t>(c));
    }
    // Expects the trap to be served and takes the byte from the accumulator.
    static uint8_t receive()
    {
        maincpu_registers.p = P_CARRY | P_INTERRUPT;
        EXPECT_EQ(serial_trap_receive(), 1);
        return maincpu_registers.a;
    }
    // OPEN n,unit,channel,"name" as the Kernal sends it.
    static void open_file(uint8_t unit, uint8_t channel, const std::string &name)
    {
        // For unit 8 and channel 2 this sends $28, $F2, the name and $3F: LISTEN, OPEN, the name
        // without ATN, UNLISTEN.
        atn(0x20 | unit);
        atn(0xf0 | channel);
        send_text(name);
        atn(0x3f);
    }
    // Makes a unit the talker and picks its channel: $48 and $62 for unit 8, channel 2.
    static void talk(uint8_t unit, uint8_t channel)
    {
        atn(0x40 | unit);
        atn(0x60 | channel);
    }
};

TEST_F(serial_bus, loading_the_directory_delivers_every_byte_with_eoi_on_the_last)
{
    fake.data[0] = "ABC";
    serial_set_load_end_hook(count_hook_call);

    atn(0x28);
    atn(0xf0);
    send_text("$");
    EXPECT_EQ(fake.calls, calls{}) << "the OPEN waits for the end of its name";
    atn(0x3f);
    EXPECT_EQ(fake.calls, (calls{"open 0 $", "flush 0"}));
    EXPECT_EQ(st(), 0);

    talk(8, 0);
    std::string got;
    std::vector<uint8_t> statuses;
    // The limit of 10 bytes ends the loop should the end of data never be reported.
    while (!(st() & SERIAL_ST_EOI) && got.size() < 10) {
        uint8_t byte = receive();
        got += static_cast<char>(byte);
        statuses.push_back(st());
        EXPECT_EQ(mem_main_ram[0xa4], byte) << "the Kernal's serial input byte";
        // The flags are kept as bytes: n shows the sign in bit 7, and z means "zero" when it is 0,
        // so both simply take the received byte.
        EXPECT_EQ(maincpu_registers.n, byte);
        EXPECT_EQ(maincpu_registers.z, byte);
        EXPECT_EQ(maincpu_registers.p & (P_CARRY | P_INTERRUPT), 0);
    }
    atn(0x5f);
    EXPECT_EQ(got, "ABC");
    // The end of data comes with "C" itself. A status one call later would make the Kernal take
    // one byte too many.
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0, 0, SERIAL_ST_EOI}));
    EXPECT_EQ(hook_calls, 1);
}

TEST_F(serial_bus, each_read_looks_one_byte_ahead)
{
    fake.data[2] = "xyz";
    open_file(8, 2, "F");
    talk(8, 2);
    fake.calls.clear();
    // The first call fetches "x" and, ahead of need, "y": two reads. The second adds the read of
    // "z", and the third adds the one that finds the end, so "z" goes out together with EOI.
    const size_t device_reads_after[] = {2, 3, 4};
    for (size_t i = 0; i < 3; i++) {
        uint8_t byte = receive();
        EXPECT_EQ(byte, "xyz"[i]);
        EXPECT_EQ(fake.calls.size(), device_reads_after[i]) << "call " << i;
    }
    EXPECT_EQ(st(), SERIAL_ST_EOI);
}

TEST_F(serial_bus, a_device_error_arrives_with_the_byte_read_before_it)
{
    fake.data[2] = "q";
    // The look-ahead behind "q" meets the error, so the status has to arrive with "q" and the byte
    // must not be lost.
    fake.read_status_at_end = SERIAL_ST_READ_TIMEOUT;
    open_file(8, 2, "F");
    talk(8, 2);
    EXPECT_EQ(receive(), 'q');
    EXPECT_EQ(st(), SERIAL_ST_READ_TIMEOUT);
}

TEST_F(serial_bus, open_with_a_name_reaches_the_device_once_at_the_unlisten)
{
    open_file(8, 2, "FILE");
    EXPECT_EQ(fake.calls, (calls{"open 2 FILE", "flush 2"}));
    EXPECT_EQ(serial_device_of_unit(8)->open_state[2], SERIAL_CHANNEL_OPEN);
}

TEST_F(serial_bus, a_command_on_channel_15_runs_at_the_unlisten_through_flush)
{
    // PRINT#15,"I" on an open command channel.
    open_file(8, 15, "");
    fake.calls.clear();
    atn(0x28);
    atn(0x6f);
    send('I');
    atn(0x3f);
    // The first flush comes with the $6F secondary, before any data. "I" is written as it arrives,
    // and the flush at the UNLISTEN marks the end of the command.
    EXPECT_EQ(fake.calls, (calls{"flush 15", "write 15 I", "flush 15"}));
}

TEST_F(serial_bus, close_needs_no_flush_and_channel_15_closes_twice)
{
    open_file(8, 2, "F");
    fake.calls.clear();
    atn(0x28);
    atn(0xe2);
    atn(0x3f);
    EXPECT_EQ(fake.calls, calls{"close 2"}) << "the UNLISTEN after CLOSE 2 does nothing";
    EXPECT_EQ(serial_device_of_unit(8)->open_state[2], SERIAL_CHANNEL_CLOSED);

    open_file(8, 15, "");
    fake.calls.clear();
    atn(0x28);
    atn(0xef);
    atn(0x3f);
    // The same three bytes gave one close on channel 2 but give two on channel 15, so a device
    // must accept closing its command channel again.
    EXPECT_EQ(fake.calls, (calls{"close 15", "close 15"}));
}

TEST_F(serial_bus, a_failed_open_leaves_the_channel_closed_and_reports_the_device_status)
{
    fake.open_status = 2;
    std::vector<std::string> lines = logged([] { open_file(8, 2, "NOPE"); });
    // A failed open is followed by a close from the bus layer, and the UNLISTEN still flushes the
    // channel. A device must cope with both on a channel it never opened.
    EXPECT_EQ(fake.calls, (calls{"open 2 NOPE", "close 2", "flush 2"}));
    EXPECT_EQ(serial_device_of_unit(8)->open_state[2], SERIAL_CHANNEL_CLOSED);
    // The device's status reaches ST unchanged.
    EXPECT_EQ(st(), 2);
    EXPECT_TRUE(contains(lines, "FSDrive: Error - Cannot open file. Status $02.")) << lines.size();
}

TEST_F(serial_bus, a_data_channel_on_an_unfinished_open_opens_it_without_a_name)
{
    // OPEN's name never ended with an UNLISTEN: what was collected is data.
    atn(0x28);
    // After $F3 the bytes "AB" are collected as a name. The $63 that follows, in place of an
    // UNLISTEN, turns them into data for a channel opened with a null name.
    atn(0xf3);
    send_text("AB");
    atn(0x63);
    EXPECT_EQ(fake.calls, (calls{"open 3", "write 3 A", "write 3 B", "flush 3"}));
    // The buffer must be empty again, or "AB" would also begin the next name.
    EXPECT_EQ(fsdrive_name_buffer.length, 0);
}

TEST_F(serial_bus, names_are_cut_at_255_bytes)
{
    // 300 bytes are sent; the first 255 make the name, and the other 45 are dropped without
    // stopping the open.
    open_file(8, 2, std::string(300, 'N'));
    ASSERT_FALSE(fake.calls.empty());
    EXPECT_EQ(fake.calls[0], "open 2 " + std::string(255, 'N'));
}

TEST_F(serial_bus, a_second_open_on_an_open_channel_closes_it_first)
{
    open_file(8, 2, "ONE");
    fake.calls.clear();
    // The bus layer closes the channel itself, so the device does not see two opens in a row on
    // one channel.
    open_file(8, 2, "TWO");
    EXPECT_EQ(fake.calls, (calls{"close 2", "open 2 TWO", "flush 2"}));
}

TEST_F(serial_bus, a_unit_without_a_device_is_not_present)
{
    // Unit 12: the attention is still served, so the Kernal sees ST and
    // reports the device as not present.
    EXPECT_EQ(atn(0x2c), 1);
    EXPECT_EQ(st(), SERIAL_ST_DEVICE_NOT_PRESENT);
    EXPECT_EQ(maincpu_registers.p & (P_CARRY | P_INTERRUPT), 0);
    // Cleared between the steps, so that each check sees the bits of its own step.
    st_clear();
    atn(0x6c);
    st_clear();
    EXPECT_EQ(send('x'), 1);
    // Sending to nobody sets both timeout bits besides the missing device, whereas the LISTEN
    // alone set just the latter.
    EXPECT_EQ(st(), SERIAL_ST_DEVICE_NOT_PRESENT | SERIAL_ST_READ_TIMEOUT | SERIAL_ST_WRITE_TIMEOUT);
    st_clear();
    talk(12, 0);
    st_clear();
    receive();
    EXPECT_EQ(st() & SERIAL_ST_DEVICE_NOT_PRESENT, SERIAL_ST_DEVICE_NOT_PRESENT);
    EXPECT_EQ(fake.calls, calls{});
}

TEST_F(serial_bus, listen_for_device_numbers_above_15_keeps_the_addressed_unit)
{
    atn(0x28);
    atn(0x31); // LISTEN 17: not a unit here
    // $31 is $20 + 17. As it is no unit here, unit 8 stays addressed and gets this OPEN.
    atn(0xf2);
    send_text("F");
    atn(0x3f);
    EXPECT_EQ(fake.calls, (calls{"open 2 F", "flush 2"}));
}

TEST_F(serial_bus, with_true_drive_emulation_only_the_printers_are_served)
{
    attach_fake(4);
    serial_restrict_to_printers(1);
    // A byte to send, with or without ATN, and whether the trap should serve it (1) or leave it to
    // the Kernal (0).
    struct step {
        const char *what;
        bool attention;
        uint8_t byte;
        int served;
    };
    // OPEN and name bytes carry no unit number, so the LISTEN before them decides: $F0 is served
    // after unit 4, $F2 is not after unit 8. LISTEN 5 is served although the test attaches nothing
    // there, so the unit number counts and not the device.
    const step steps[] = {
        {"LISTEN 4", true, 0x24, 1},   {"OPEN 0", true, 0xf0, 1},  {"name", false, 'P', 1},
        {"UNLISTEN", true, 0x3f, 1},   {"LISTEN 8", true, 0x28, 0}, {"OPEN 2", true, 0xf2, 0},
        {"name", false, 'D', 0},       {"UNLISTEN", true, 0x3f, 0}, {"LISTEN 5", true, 0x25, 1},
        {"UNLISTEN", true, 0x3f, 1},
    };
    for (const step &s : steps) {
        int served = s.attention ? atn(s.byte) : send(s.byte);
        EXPECT_EQ(served, s.served) << s.what;
    }
    // Only unit 4's OPEN reached a device; nothing of unit 8's traffic did.
    EXPECT_EQ(fake.calls, (calls{"open 0 P", "flush 0"}));
    maincpu_registers.a = 0;
    atn(0x28);
    // The ready check follows the unit addressed last: 0 after LISTEN 8, and 1 once unit 4 is
    // addressed.
    EXPECT_EQ(serial_trap_ready(), 0);
    atn(0x24);
    EXPECT_EQ(serial_trap_ready(), 1);
}

TEST_F(serial_bus, a_unit_left_to_the_kernal_is_not_served_while_the_others_are)
{
    attach_fake(9);
    // Unit 8 runs at hardware level; unit 9 stays with its virtual device.
    serial_restrict_units(1u << 8);
    // The mask has one bit for each unit, and a set bit leaves that unit to the Kernal. The same
    // $F2 is refused after LISTEN 8 and taken after LISTEN 9.
    EXPECT_EQ(atn(0x28), 0);
    EXPECT_EQ(atn(0xf2), 0);
    EXPECT_EQ(send('D'), 0);
    EXPECT_EQ(atn(0x3f), 0);
    EXPECT_EQ(atn(0x29), 1);
    EXPECT_EQ(atn(0xf2), 1);
    EXPECT_EQ(send('V'), 1);
    EXPECT_EQ(atn(0x3f), 1);
    EXPECT_EQ(fake.calls, (calls{"open 2 V", "flush 2"}));
    EXPECT_EQ(serial_restricted_units(), 1u << 8);
    // Lifted here so that no unit is left out when the test ends.
    serial_restrict_units(0);
}

TEST_F(serial_bus, the_ready_check_answers_at_once)
{
    // Both flags are set beforehand. The trap has to clear the interrupt flag and load 1 into the
    // accumulator, with n and z to match: not negative, not zero.
    maincpu_registers.p = P_INTERRUPT | P_CARRY;
    EXPECT_EQ(serial_trap_ready(), 1);
    EXPECT_EQ(maincpu_registers.a, 1);
    EXPECT_EQ(maincpu_registers.p & P_INTERRUPT, 0);
    EXPECT_EQ(maincpu_registers.n & 0x80, 0);
    EXPECT_NE(maincpu_registers.z, 0);
}

TEST_F(serial_bus, attaching_over_a_device_starts_with_every_channel_closed)
{
    fake.data[2] = "abc";
    open_file(8, 2, "F");
    talk(8, 2);
    receive(); // leaves a byte read ahead
    serial_device *device = serial_device_of_unit(8);
    // Makes sure that a byte really waits before the device is replaced; otherwise the last check
    // below would prove nothing.
    ASSERT_EQ(device->readahead_valid[2], 1);
    // The flush function may be null, unlike in attach_fake.
    ASSERT_EQ(serial_attach_device(8, "Other", fake_read, fake_write, fake_open, fake_close,
                                   nullptr),
              0);
    EXPECT_STREQ(device->name, "Other");
    EXPECT_EQ(device->open_state[2], SERIAL_CHANNEL_CLOSED);
    // The "b" read ahead belonged to the old device and must not be delivered as the first byte of
    // the new one.
    EXPECT_EQ(device->readahead_valid[2], 0);
}

TEST_F(serial_bus, units_above_15_are_refused)
{
    // A refused attach gives 1 but a refused detach gives -1, so a test for a negative result
    // would miss the first.
    EXPECT_EQ(serial_attach_device(16, "X", fake_read, fake_write, fake_open, fake_close, nullptr), 1);
    std::vector<std::string> lines = logged([] { EXPECT_EQ(serial_detach_device(16), -1); });
    EXPECT_TRUE(contains(lines, "Serial: Error - Illegal device number 16."));
    EXPECT_EQ(serial_detach_device(8), 0);
    EXPECT_EQ(serial_device_of_unit(8)->in_use, 0);
}

TEST_F(serial_bus, a_reset_closes_every_open_channel_of_every_device)
{
    attach_fake(4);
    open_file(8, 2, "A");
    open_file(8, 15, "");
    open_file(4, 7, "");
    fake.calls.clear();
    fsdrive_on_reset();
    // Units are taken in rising order and so are the channels of each: channel 7 of unit 4, then 2
    // and 15 of unit 8. Channel 15 is closed once here, not twice as over the bus.
    EXPECT_EQ(fake.calls, (calls{"close 7", "close 2", "close 15"}));
    for (unsigned int unit : {4u, 8u})
        for (int channel : {2, 7, 15})
            EXPECT_EQ(serial_device_of_unit(unit)->open_state[channel], SERIAL_CHANNEL_CLOSED);
}

TEST_F(serial_bus, the_attention_hook_runs_for_every_served_attention_byte)
{
    serial_set_attention_hook(count_hook_call);
    open_file(8, 0, "*");
    // The name byte "*" is sent without ATN and does not count.
    EXPECT_EQ(hook_calls, 3) << "LISTEN, OPEN and UNLISTEN";
    serial_set_attention_hook(nullptr);
}

} // namespace
