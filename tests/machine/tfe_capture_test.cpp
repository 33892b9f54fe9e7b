// The ethernet cartridge on a real host interface: in a network namespace
// of its own with a veth pair, a frame the emulated side sends appears on
// the peer, and a frame sent from the peer arrives through the receive
// filter. Needs root, iproute2 and libpcap; skipped with the reason
// otherwise (under CI=true it must run).
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/resources.h"
#include "host/tfearch.h"
#include "machine/tfe/tfe.h"

extern char **environ;

namespace {

constexpr uint16_t TEST_ETHERTYPE = 0x88b5; // reserved for local experiments
const uint8_t emulated_mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const uint8_t peer_mac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

int run_ip(std::vector<std::string> args)
{
    args.insert(args.begin(), "ip");
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "ip", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string missing_requirement(void)
{
    if (geteuid() != 0)
        return "not root: creating a network namespace and capturing need it";
    void *pcap = dlopen("libpcap.so.0.8", RTLD_NOW | RTLD_LOCAL);
    if (pcap == nullptr)
        pcap = dlopen("libpcap.so.1", RTLD_NOW | RTLD_LOCAL);
    if (pcap == nullptr)
        return "libpcap (libpcap.so.1 or libpcap.so.0.8) is not installed";
    dlclose(pcap);
    if (run_ip({"-V"}) != 0)
        return "iproute2's ip is not installed";
    return "";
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

std::vector<uint8_t> test_frame(const uint8_t *to, const uint8_t *from, const char *text)
{
    // A minimum-size frame: destination, source, type, then the text.
    std::vector<uint8_t> f(60, 0);
    memcpy(f.data(), to, 6);
    memcpy(f.data() + 6, from, 6);
    f[12] = TEST_ETHERTYPE >> 8;
    f[13] = TEST_ETHERTYPE & 0xff;
    memcpy(f.data() + 14, text, std::min(strlen(text), f.size() - 14));
    return f;
}

TEST(tfe_capture, frames_cross_a_veth_pair_in_a_namespace_of_its_own)
{
    std::string why = missing_requirement();
    const char *ci = getenv("CI");
    if (!why.empty()) {
        if (ci != nullptr && strcmp(ci, "true") == 0)
            FAIL() << "under CI the capture test must run: " << why;
        GTEST_SKIP() << why;
    }
    // The namespace lives as long as this process: nothing of the host's
    // own network is touched, and nothing is left behind.
    if (unshare(CLONE_NEWNET) != 0)
        GTEST_SKIP() << "cannot create a network namespace: " << strerror(errno);
    ASSERT_EQ(run_ip({"link", "set", "lo", "up"}), 0);
    ASSERT_EQ(run_ip({"link", "add", "qv0", "type", "veth", "peer", "name", "qv1"}), 0);
    ASSERT_EQ(run_ip({"link", "set", "qv0", "up"}), 0);
    ASSERT_EQ(run_ip({"link", "set", "qv1", "up"}), 0);

    int peer = socket(AF_PACKET, SOCK_RAW, htons(TEST_ETHERTYPE));
    ASSERT_GE(peer, 0) << strerror(errno);
    sockaddr_ll at = {};
    at.sll_family = AF_PACKET;
    at.sll_protocol = htons(TEST_ETHERTYPE);
    at.sll_ifindex = static_cast<int>(if_nametoindex("qv1"));
    ASSERT_GT(at.sll_ifindex, 0);
    ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr *>(&at), sizeof at), 0) << strerror(errno);

    resource_store_create("C64");
    ASSERT_EQ(tfe_register_resources(), 0);
    resource_apply_factory_values();
    tfearch_set_library_names(nullptr);
    tfe_init();
    ASSERT_EQ(tfe_cannot_use, 0);
    ASSERT_EQ(resource_set("ETHERNET_INTERFACE", "qv0"), 0);
    ASSERT_EQ(resource_set("ETHERNET_ACTIVE", 1), 0);
    ASSERT_EQ(tfe_enabled, 1);
    for (int i = 0; i < 6; i += 2)
        pp_write(0x0158 + i, static_cast<uint16_t>(emulated_mac[i] | emulated_mac[i + 1] << 8));
    pp_write(0x0104, 0x0400 | 0x0100 | 0x0005); // own address, good frames
    pp_write(0x0112, 0x00C0 | 0x0013);          // transmitter and receiver on

    // Out: the program's frame arrives at the peer.
    std::vector<uint8_t> out = test_frame(peer_mac, emulated_mac, "QARN to host");
    store_word(4, 0x00C0);
    store_word(6, static_cast<uint16_t>(out.size()));
    for (uint8_t b : out)
        tfe_store(0, b);
    pollfd wait_for = {peer, POLLIN, 0};
    ASSERT_EQ(poll(&wait_for, 1, 2000), 1) << "no frame reached the peer";
    std::vector<uint8_t> got(1600);
    ssize_t n = recv(peer, got.data(), got.size(), 0);
    ASSERT_GE(n, 60);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 60), out);

    // In: the peer's frame to the emulated address comes through the filter;
    // one to another address does not. Capture delivers in blocks, so the
    // read is retried, bounded, while the host hands the frame on.
    std::vector<uint8_t> stray = test_frame(peer_mac, peer_mac, "not for QARN");
    std::vector<uint8_t> in = test_frame(emulated_mac, peer_mac, "host to QARN");
    ASSERT_EQ(sendto(peer, stray.data(), stray.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at), 60);
    ASSERT_EQ(sendto(peer, in.data(), in.size(), 0, reinterpret_cast<sockaddr *>(&at), sizeof at), 60);
    uint16_t event = 0;
    for (int attempt = 0; attempt < 200 && !(event & 0x0100); attempt++) {
        store_word(10, 0x0124);
        tfe_read(12);
        store_word(10, 0x0400);
        event = static_cast<uint16_t>(tfe_read(12) | tfe_read(13) << 8);
        if (!(event & 0x0100))
            poll(nullptr, 0, 10);
    }
    ASSERT_TRUE(event & 0x0100) << "no frame came through the receive filter";
    EXPECT_EQ(event & 0x0400, 0x0400);
    store_word(10, 0x0402);
    int length = tfe_read(12) | tfe_read(13) << 8;
    ASSERT_GE(length, 60);
    std::vector<uint8_t> received(tfe_packetpage + 0x0404, tfe_packetpage + 0x0404 + 60);
    EXPECT_EQ(received, in);

    close(peer);
    resource_set("ETHERNET_ACTIVE", 0);
    tfe_shutdown();
    resource_store_free();
}

} // namespace
