// The packet-capture layer against a stand-in libpcap: loading, the
// interface listing, which interface is opened, and how frames come in.
#include "host/tfearch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines;
void keep_line(const char *text)
{
    lines.emplace_back(text);
}

const char *const standin_names[] = {PCAP_STANDIN, nullptr};
const char *const missing_names[] = {"libpcap-not-here.so.1", "libpcap-not-here.so.0.8", nullptr};

// RTLD_NOLOAD finds the library only if it is already loaded, so the tests reach the state the
// capture layer uses and never a fresh copy. dlclose gives back just this extra reference; the
// function stays valid while the capture layer holds its own. Call it only between a successful
// tfearch_startup and tfearch_shutdown, as otherwise the result may be null.
template <typename F> F standin(const char *name)
{
    void *handle = dlopen(PCAP_STANDIN, RTLD_NOW | RTLD_NOLOAD);
    void *fn = handle != nullptr ? dlsym(handle, name) : nullptr;
    if (handle != nullptr)
        dlclose(handle);
    return reinterpret_cast<F>(fn);
}

struct tfearch : ::testing::Test {
    void SetUp() override
    {
        lines.clear();
        tfearch_set_log_writer(keep_line);
        tfearch_set_library_names(standin_names);
        ASSERT_EQ(tfearch_startup(), 1);
        standin<void (*)(void)>("pcap_standin_clear")();
    }
    void TearDown() override
    {
        tfearch_shutdown();
        tfearch_set_library_names(nullptr);
        tfearch_set_log_writer(nullptr);
    }
    void queue(const std::vector<uint8_t> &frame)
    {
        standin<void (*)(const uint8_t *, int)>("pcap_standin_queue_frame")(frame.data(),
                                                                            static_cast<int>(frame.size()));
    }
    std::string opened() { return standin<const char *(*)(void)>("pcap_standin_opened")(); }
};

TEST_F(tfearch, lists_the_interfaces_with_their_descriptions)
{
    ASSERT_EQ(TfeEnumAdapterOpen(), 1);
    std::vector<std::string> seen;
    char *name, *description;
    // Both strings belong to the caller after each successful call and are freed here.
    while (TfeEnumAdapterNext(&name, &description)) {
        seen.push_back(std::string(name) + "|" + description);
        free(name);
        free(description);
    }
    EXPECT_EQ(TfeEnumAdapterClose(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"eth0|Stand-in eth0", "wlan0|Stand-in wlan0"}));
}

TEST_F(tfearch, an_empty_listing_asks_for_privileges)
{
    standin<void (*)(const char *const *, int)>("pcap_standin_set_interfaces")(nullptr, 0);
    EXPECT_EQ(TfeEnumAdapterOpen(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR in TfeEnumAdapterOpen, finding all pcap devices - Do we have the necessary "
                        "privilege rights?");
    EXPECT_EQ(tfearch_open_interface("eth0"), 0);
}

// Only an interface the user named and the host has is opened: never the
// first one in place of a missing name.
TEST_F(tfearch, opens_only_a_named_interface_that_exists)
{
    // The result tells the failures apart: -1 when the name is missing or unknown to the host, 0
    // in the other tests, where listing or opening itself fails.
    struct {
        const char *name;
        int result;
        const char *opened;
        const char *line;
    } cases[] = {
        {"wlan0", 1, "wlan0", nullptr},
        {"", -1, "", "ERROR: no network interface chosen for the ethernet cartridge; nothing opened."},
        {nullptr, -1, "", "ERROR: no network interface chosen for the ethernet cartridge; nothing opened."},
        {"eth7", -1, "", "ERROR: the host has no network interface named 'eth7'; nothing opened."},
    };
    for (const auto &c : cases) {
        // Without this the name opened by the "wlan0" case would still show in the cases that must
        // open nothing.
        standin<void (*)(void)>("pcap_standin_clear")();
        lines.clear();
        EXPECT_EQ(tfearch_open_interface(c.name), c.result) << (c.name ? c.name : "(none)");
        EXPECT_EQ(opened(), c.opened);
        if (c.line != nullptr) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], c.line);
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST_F(tfearch, refuses_an_interface_that_does_not_open_or_is_not_ethernet)
{
    const char *const names[] = {"refuses", "eth0"};
    // "refuses" has to be in the list, or the open would stop at the name check with -1 and never
    // reach the driver's error.
    standin<void (*)(const char *const *, int)>("pcap_standin_set_interfaces")(names, 2);
    EXPECT_EQ(tfearch_open_interface("refuses"), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR opening adapter: 'permission denied'");
    standin<void (*)(int)>("pcap_standin_set_datalink")(105);
    lines.clear();
    EXPECT_EQ(tfearch_open_interface("eth0"), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ERROR: TFE works only on Ethernet networks.");
}

TEST_F(tfearch, takes_one_frame_at_a_time_rounded_up_to_even_and_cut_to_the_buffer)
{
    ASSERT_EQ(tfearch_open_interface("eth0"), 1);
    queue(std::vector<uint8_t>(61, 0x5a));
    queue(std::vector<uint8_t>(100, 0xa5));
    uint8_t buffer[64] = {};
    // length carries the buffer size in and the frame length out, so it is set again before each
    // call. The flags start at 9 so that one left unwritten shows up in the checks.
    int length = 64, hashed = 9, index = 9, received = 9, own = 9, broadcast = 9, crc = 9;
    ASSERT_EQ(tfearch_receive_frame(buffer, &length, &hashed, &index, &received, &own, &broadcast, &crc), 1);
    // 61 bytes round up to 62, and index 60 holds the last byte that was really sent. The second
    // frame of 100 bytes is cut to the 64 that fit.
    EXPECT_EQ(length, 62);
    EXPECT_EQ(buffer[60], 0x5a);
    EXPECT_EQ(received, 1);
    EXPECT_EQ(hashed + index + own + broadcast + crc, 0);
    length = 64;
    ASSERT_EQ(tfearch_receive_frame(buffer, &length, &hashed, &index, &received, &own, &broadcast, &crc), 1);
    EXPECT_EQ(length, 64);
    EXPECT_EQ(buffer[63], 0xa5);
    length = 64;
    EXPECT_EQ(tfearch_receive_frame(buffer, &length, &hashed, &index, &received, &own, &broadcast, &crc), 0);
    // With the queue empty the length is left as it was.
    EXPECT_EQ(length, 64);
}

TEST_F(tfearch, sends_the_frame_as_given)
{
    ASSERT_EQ(tfearch_open_interface("eth0"), 1);
    uint8_t frame[60];
    for (int i = 0; i < 60; i++)
        frame[i] = static_cast<uint8_t>(i);
    tfearch_send_frame(0, 0, 0, 0, 60, frame);
    ASSERT_EQ(standin<int (*)(void)>("pcap_standin_sent_count")(), 1);
    uint8_t out[64] = {};
    // The 60 returned is the whole frame's length, not the room in out, so nothing was padded or
    // cut.
    EXPECT_EQ(standin<int (*)(int, uint8_t *, int)>("pcap_standin_sent_frame")(0, out, 64), 60);
    EXPECT_EQ(out[59], 59);
}

TEST(tfearch_without_library, names_the_library_and_answers_zero)
{
    lines.clear();
    tfearch_set_log_writer(keep_line);
    tfearch_set_library_names(missing_names);
    EXPECT_EQ(tfearch_startup(), 0);
    ASSERT_FALSE(lines.empty());
    // Only the start is compared, so more text may follow the two names, which are joined by "or"
    // in the order tried.
    EXPECT_EQ(lines[0].rfind("Loading libpcap-not-here.so.1 or libpcap-not-here.so.0.8 failed!", 0), 0u)
        << lines[0];
    // After a failed load the calls still may be made and answer 0, even for an interface name
    // that would otherwise open.
    EXPECT_EQ(TfeEnumAdapterOpen(), 0);
    EXPECT_EQ(tfearch_open_interface("eth0"), 0);
    uint8_t buffer[64];
    int length = 64, f[6];
    EXPECT_EQ(tfearch_receive_frame(buffer, &length, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]), 0);
    // No TearDown runs for this test, so the log writer and library names are put back by hand for
    // the tests after it.
    tfearch_shutdown();
    tfearch_set_library_names(nullptr);
    tfearch_set_log_writer(nullptr);
}

} // namespace
