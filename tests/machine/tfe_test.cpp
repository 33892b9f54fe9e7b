// The ethernet cartridge's chip against a stand-in libpcap: the register
// window and its RR-Net layout, the PacketPage after reset, transmitting,
// the receive filter, the settings and the PacketPage's bounds.
#include "machine/tfe/tfe.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "host/tfearch.h"

namespace {

const char *const standin_names[] = {PCAP_STANDIN, nullptr};
const char *const missing_names[] = {"libpcap-not-here.so.1", nullptr};

template <typename F> F standin(const char *name)
{
    void *handle = dlopen(PCAP_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    void *fn = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (handle != nullptr)
        dlclose(handle);
    return reinterpret_cast<F>(fn);
}

void store_word(uint16_t reg, uint16_t value)
{
    tfe_store(reg, static_cast<uint8_t>(value));
    tfe_store(reg + 1, static_cast<uint8_t>(value >> 8));
}

void pp_write(uint16_t address, uint16_t value)
{
    store_word(10, address);
    store_word(12, value);
}

uint16_t pp_read(uint16_t address)
{
    store_word(10, address);
    uint16_t low = tfe_read(12);
    return static_cast<uint16_t>(low | (tfe_read(13) << 8));
}

void register_settings(void)
{
    resource_store_create("C64");
    ASSERT_EQ(tfe_register_resources(), 0);
    resource_apply_factory_values();
}

struct tfe_chip : ::testing::Test {
    void SetUp() override
    {
        register_settings();
        tfearch_set_library_names(standin_names);
        tfe_cannot_use = 0;
        tfe_init();
        ASSERT_EQ(tfe_cannot_use, 0);
        standin<void (*)(void)>("pcap_standin_clear")();
        ASSERT_EQ(resource_set("ETHERNET_INTERFACE", "eth0"), 0);
        ASSERT_EQ(resource_set("ETHERNET_ACTIVE", 1), 0);
        ASSERT_EQ(tfe_enabled, 1);
    }
    void TearDown() override
    {
        resource_set("ETHERNET_ACTIVE", 0);
        resource_set("ETHERNET_INTERFACE", "");
        tfe_shutdown();
        tfe_cannot_use = 0;
        tfearch_set_library_names(nullptr);
        resource_store_free();
    }
    static void queue(const std::vector<uint8_t> &frame)
    {
        standin<void (*)(const uint8_t *, int)>("pcap_standin_queue_frame")(frame.data(),
                                                                            static_cast<int>(frame.size()));
    }
    static int sent_count() { return standin<int (*)(void)>("pcap_standin_sent_count")(); }
    static std::vector<uint8_t> sent(int index)
    {
        std::vector<uint8_t> out(2000);
        int n = standin<int (*)(int, uint8_t *, int)>("pcap_standin_sent_frame")(index, out.data(), 2000);
        out.resize(static_cast<size_t>(n));
        return out;
    }
    // A transmit as a program gives it: command, length, then the bytes.
    static void transmit(uint16_t command, const std::vector<uint8_t> &frame, uint16_t length)
    {
        store_word(4, command);
        store_word(6, length);
        for (uint8_t b : frame)
            tfe_store(0, b);
    }
    // The receive event, then the status and length words high byte first
    // and the frame low byte first, as the data port hands them out.
    static uint16_t receive(std::vector<uint8_t> *frame)
    {
        // Only the low data register: reading the high one too would take
        // a second frame. The event stays in the receive status.
        store_word(10, 0x0124);
        tfe_read(12);
        uint16_t event = pp_read(0x0400);
        frame->clear();
        if (!(event & 0x0100))
            return event;
        uint8_t high = tfe_read(1), low = tfe_read(0);
        EXPECT_EQ(low | high << 8, event);
        high = tfe_read(1);
        low = tfe_read(0);
        int length = low | high << 8;
        for (int i = 0; i < length; i += 2) {
            frame->push_back(tfe_read(0));
            frame->push_back(tfe_read(1));
        }
        frame->resize(static_cast<size_t>(length));
        return event;
    }
};

TEST_F(tfe_chip, packetpage_after_reset)
{
    struct {
        uint16_t address, value;
    } words[] = {{0x0000, 0x630E}, {0x0002, 0x0700}, {0x0020, 0x0300}, {0x0022, 0x0004}, {0x0024, 0x0003},
                 {0x0102, 0x0003}, {0x0104, 0x0005}, {0x0106, 0x0007}, {0x010A, 0x000B}, {0x0112, 0x0013},
                 {0x0114, 0x0015}, {0x0116, 0x0017}, {0x0118, 0x0019}, {0x0120, 0x0000}, {0x0128, 0x0008},
                 {0x012C, 0x000C}, {0x0130, 0x0010}, {0x0132, 0x0012}, {0x0134, 0x0014}, {0x0136, 0x0016},
                 {0x0138, 0x0018}, {0x013C, 0x001C}, {0x0150, 0}, {0x0158, 0}, {0x0A00, 0}};
    for (const auto &w : words)
        EXPECT_EQ(pp_read(w.address), w.value) << std::hex << w.address;
    // The interrupt status queue comes through registers 8 and 9.
    pp_write(0x0120, 0x1234 & 0x00ff);
    EXPECT_EQ(tfe_read(8), 0x34);
    EXPECT_EQ(tfe_read(9), 0x00);
}

TEST_F(tfe_chip, register_window_and_its_rr_net_layout)
{
    // Registers repeat through I/O1: the window is the address's low nibble.
    store_word(0x1a, 0x0000);
    EXPECT_EQ(tfe_read(0x2c), 0x0E);
    // A write to one data register changes only its byte of the word.
    pp_write(0x0150, 0x1111);
    store_word(10, 0x0150);
    tfe_store(13, 0x22);
    EXPECT_EQ(pp_read(0x0150), 0x2211);
    // Receiver configuration bit $0040 does not stay set.
    pp_write(0x0102, 0x0043);
    EXPECT_EQ(pp_read(0x0102), 0x0003);

    ASSERT_EQ(resource_set("ETHERNET_AS_RR", 1), 0);
    testing::internal::CaptureStderr();
    // Pointer at $DE02/$DE03, data at $DE04/$DE05; $DE00 and $DE01 are the RR-Net's.
    tfe_store(2, 0x00);
    tfe_store(3, 0x00);
    EXPECT_EQ(tfe_read(4), 0x0E);
    EXPECT_EQ(tfe_read(5), 0x63);
    EXPECT_EQ(tfe_read(0), 0);
    tfe_store(1, 0x55);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Reading RR-Net address $DE00 or $DE01 - no valid result!"), std::string::npos) << log;
    EXPECT_NE(log.find("Writing RR-Net address $DE00 or $DE01 - Ignoring!"), std::string::npos) << log;
    // Switching the cartridge off also ends the RR-Net layout.
    ASSERT_EQ(resource_set("ETHERNET_ACTIVE", 0), 0);
    EXPECT_EQ(tfe_as_rr_net, 0);
    EXPECT_EQ(tfe_packetpage, nullptr);
}

TEST_F(tfe_chip, sends_a_frame_when_its_last_byte_is_written)
{
    std::vector<uint8_t> frame(60);
    for (size_t i = 0; i < frame.size(); i++)
        frame[i] = static_cast<uint8_t>(i * 3);
    store_word(4, 0x00C0);
    store_word(6, 60);
    // A valid length: ready to transmit, no length error.
    EXPECT_EQ(pp_read(0x0138) & 0x0180, 0x0100);
    transmit(0x00C0, frame, 60);
    ASSERT_EQ(sent_count(), 1);
    EXPECT_EQ(sent(0), frame);
    EXPECT_EQ(pp_read(0x0108), 0x00C0);
}

TEST_F(tfe_chip, refuses_transmit_lengths_out_of_bounds)
{
    struct {
        uint16_t command, length;
        bool length_error;
    } cases[] = {
        {0x00C0, 3, false},     // too short to send
        {0x00C0, 1515, true},   // above 1514 without "no CRC added"
        {0x10C0, 1518, false},  // the longest with "no CRC added": sent
        {0x10C0, 1519, true},   // above 1518 in any case
    };
    for (const auto &c : cases) {
        int before = sent_count();
        store_word(4, c.command);
        store_word(6, c.length);
        EXPECT_EQ((pp_read(0x0138) & 0x0080) != 0, c.length_error) << c.length;
        testing::internal::CaptureStderr();
        for (unsigned i = 0; i < c.length; i++)
            tfe_store(0, 0xAA);
        std::string log = testing::internal::GetCapturedStderr();
        bool sendable = c.length > 3 && !c.length_error;
        EXPECT_EQ(sent_count() - before, sendable ? 1 : 0) << c.length;
        if (!sendable) {
            EXPECT_NE(log.find("WARNING! Should send " + std::to_string(c.length)
                               + " octets: Not allowed, thus ignoring!"), std::string::npos) << log;
        }
    }
    EXPECT_EQ(sent(sent_count() - 1).size(), 1518u);
}

TEST_F(tfe_chip, receive_filter_by_destination)
{
    const uint8_t mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    for (int i = 0; i < 6; i += 2)
        pp_write(0x0158 + i, static_cast<uint16_t>(mac[i] | mac[i + 1] << 8));
    auto frame_to = [](std::vector<uint8_t> d, uint8_t fill) {
        d.resize(64, fill);
        return d;
    };
    std::vector<uint8_t> other = {0x02, 0, 0, 0, 0, 0x09}, own(mac, mac + 6), all(6, 0xff),
                         multicast = {0x03, 0, 0, 0, 0, 0x01};
    struct {
        uint16_t control;     // receiver control's accept flags
        uint64_t hash_filter; // logical address filter
        std::vector<uint8_t> destination;
        uint16_t event;       // 0: dropped
    } cases[] = {
        {0x0C00, 0, other, 0},                           // neither own nor broadcast
        {0x0C00, 0, own, 0x0504},                        // own address
        {0x0C00, 0, all, 0x0904},                        // broadcast
        {0x0400, 0, all, 0},                             // broadcast not accepted
        {0x0080, 0, other, 0x0104},                      // promiscuous takes all
        {0x0200, ~uint64_t{0}, multicast, 0x0304},       // multicast through the hash
        {0x0200, 0, multicast, 0},                       // its hash bit clear
        // The hash index of 02:00:00:00:00:01 is 29 (the complement of its
        // common CRC-32, top six bits).
        {0x0040, uint64_t{1} << 29, own, 0x0104 | 0x0040 | 29 << 9},
        {0x0040, uint64_t{1} << 30, own, 0},             // another hash bit
    };
    for (const auto &c : cases) {
        pp_write(0x0104, c.control | 0x0005);
        for (int i = 0; i < 8; i += 2)
            pp_write(0x0150 + i, static_cast<uint16_t>(c.hash_filter >> (8 * i)));
        // own-by-hash needs the individual address to differ from the frame's.
        if (c.control == 0x0040)
            pp_write(0x015C, 0x0000);
        std::vector<uint8_t> sent_frame = frame_to(c.destination, 0x77), got;
        queue(sent_frame);
        uint16_t event = receive(&got);
        if (c.control == 0x0040)
            pp_write(0x015C, static_cast<uint16_t>(mac[4] | mac[5] << 8));
        if (c.event == 0) {
            EXPECT_EQ(event, 0x0004) << std::hex << c.control;
            continue;
        }
        EXPECT_EQ(event, c.event) << std::hex << c.control;
        EXPECT_EQ(got, sent_frame) << std::hex << c.control;
    }
}

TEST_F(tfe_chip, short_frames_are_marked_and_the_read_starts_over_after_the_last_word)
{
    pp_write(0x0104, 0x0080 | 0x0005);
    std::vector<uint8_t> frame(10, 0x44), got;
    queue(frame);
    uint16_t event = receive(&got);
    EXPECT_EQ(event, 0x2104);
    EXPECT_EQ(got, frame);
    // Past the frame the next read gives the status word again.
    tfe_read(0);
    uint8_t high = tfe_read(1), low = tfe_read(0);
    EXPECT_EQ(high << 8 | low, 0x2104);
}

TEST_F(tfe_chip, packetpage_bounds_give_a_message_and_no_crash)
{
    testing::internal::CaptureStderr();
    // A pointer beyond the PacketPage wraps.
    store_word(10, 0x1000);
    EXPECT_EQ(tfe_read(12), 0x0E);
    store_word(10, 0x1150);
    store_word(12, 0xBEEF);
    EXPECT_EQ(pp_read(0x0150), 0xBEEF);
    // A word at $0FFF has no high byte in the PacketPage.
    store_word(10, 0x0FFF);
    tfe_store(12, 0x12);
    tfe_store(13, 0x34);
    EXPECT_EQ(tfe_read(12), 0x12);
    EXPECT_EQ(tfe_read(13), 0x00);
    // A transmit no length lets through fills the collect buffer up to $1000.
    store_word(4, 0x00C0);
    store_word(6, 0x0800);
    for (int i = 0; i < 0x0700; i++)
        tfe_store(0, 0x66);
    EXPECT_EQ(sent_count(), 0);
    // A receive length the program wrote runs the receive buffer past $0FFF.
    pp_write(0x0402, 0x0E00);
    tfe_read(1);
    tfe_read(0);
    tfe_read(1);
    tfe_read(0);
    for (int i = 0; i < 0x1000; i++)
        tfe_read(i & 1);
    std::string log = testing::internal::GetCapturedStderr();
    for (const char *line :
         {"WARNING! Reading PacketPage beyond MAX_PACKETPAGE_ARRAY: 1000Performing \"wrap around\".",
          "WARNING! Writing PacketPage beyond MAX_PACKETPAGE_ARRAY: 1150.Performing \"wrap around\".",
          "WARNING! PacketPage word at 0FFF reaches past the PacketPage.",
          "WARNING! Transmit buffer full at 1000: byte ignored.",
          "WARNING! Receive buffer beyond the PacketPage at 1000: starting over."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log.substr(0, 2000);
    EXPECT_EQ(tfe_enabled, 1);
}

TEST_F(tfe_chip, an_interface_not_there_leaves_the_cartridge_off_and_choosable)
{
    testing::internal::CaptureStderr();
    ASSERT_EQ(resource_set("ETHERNET_INTERFACE", "eth9"), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tfe_enabled, 0);
    EXPECT_EQ(tfe_cannot_use, 0);
    EXPECT_NE(log.find("the host has no network interface named 'eth9'"), std::string::npos) << log;
    EXPECT_STREQ(standin<const char *(*)(void)>("pcap_standin_opened")(), "eth0");
    ASSERT_EQ(resource_set("ETHERNET_INTERFACE", "wlan0"), 0);
    ASSERT_EQ(resource_set("ETHERNET_ACTIVE", 1), 0);
    EXPECT_EQ(tfe_enabled, 1);
    EXPECT_STREQ(standin<const char *(*)(void)>("pcap_standin_opened")(), "wlan0");
}

TEST(tfe_without_capture, is_disabled_for_the_run_and_stays_off)
{
    register_settings();
    tfe_shutdown();
    tfearch_set_library_names(missing_names);
    testing::internal::CaptureStderr();
    tfe_init();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tfe_cannot_use, 1);
    EXPECT_NE(log.find("TFEARCH"), std::string::npos) << log;
    EXPECT_NE(log.find("libpcap-not-here.so.1"), std::string::npos) << log;
    EXPECT_EQ(resource_set("ETHERNET_ACTIVE", 1), 0);
    EXPECT_EQ(tfe_enabled, 0);
    EXPECT_EQ(tfe_adapter_list_open(), 0);
    tfe_cannot_use = 0;
    tfearch_set_library_names(nullptr);
    resource_store_free();
}

} // namespace
