// pcap_standin.cpp - a stand-in for libpcap with the seven entry points the
// capture layer resolves: a fixed list of interfaces, frames queued by the
// test and the frames sent kept for it. The pcap_standin_* calls steer it.
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Plays libpcap from state at file scope: queued frames leave through pcap_dispatch, and frames
// given to pcap_sendpacket pile up in sent. The structs repeat the member order of libpcap's own,
// because the caller reads them through its own declarations. C linkage keeps the names plain for
// dlsym. The state outlives a single open, so tests call pcap_standin_clear between cases.
struct standin_if {
    standin_if *next;
    char *name;
    char *description;
    void *addresses;
    unsigned flags;
};
struct standin_pkthdr {
    timeval ts;
    uint32_t caplen;
    uint32_t len;
};
typedef void (*standin_handler)(unsigned char *, const standin_pkthdr *, const unsigned char *);

std::vector<std::string> names = {"eth0", "wlan0"};
std::deque<std::vector<uint8_t>> queued;
std::vector<std::vector<uint8_t>> sent;
std::string opened;
int datalink = 1;
// Only the address matters: it is the non-null handle an open returns, and the calls that receive
// it ignore it.
int handle_token;

} // namespace

extern "C" {

void pcap_standin_set_interfaces(const char *const *list, int count)
{
    names.assign(list, list + count);
}
void pcap_standin_queue_frame(const uint8_t *bytes, int length)
{
    queued.emplace_back(bytes, bytes + length);
}
int pcap_standin_sent_count(void)
{
    return static_cast<int>(sent.size());
}
// Returns the frame's full length even if only size bytes were copied, so a caller can tell a cut
// frame. A bad index throws from at().
int pcap_standin_sent_frame(int index, uint8_t *out, int size)
{
    const auto &f = sent.at(static_cast<size_t>(index));
    memcpy(out, f.data(), std::min(f.size(), static_cast<size_t>(size)));
    return static_cast<int>(f.size());
}
const char *pcap_standin_opened(void)
{
    return opened.c_str();
}
void pcap_standin_set_datalink(int link)
{
    datalink = link;
}
void pcap_standin_clear(void)
{
    // Must match the initial values of names and datalink above.
    names = {"eth0", "wlan0"};
    queued.clear();
    sent.clear();
    opened.clear();
    datalink = 1;
}

int pcap_findalldevs(standin_if **list, char *errbuf)
{
    standin_if *head = nullptr;
    // Walks backwards and puts each entry in front, so the list ends up in the order of names.
    // With no names the list is null and the call still succeeds.
    for (size_t i = names.size(); i-- > 0;) {
        auto *d = new standin_if{head, strdup(names[i].c_str()), strdup(("Stand-in " + names[i]).c_str()),
                                 nullptr, 0};
        head = d;
    }
    *list = head;
    return 0;
}
void pcap_freealldevs(standin_if *list)
{
    while (list != nullptr) {
        standin_if *next = list->next;
        free(list->name);
        free(list->description);
        delete list;
        list = next;
    }
}
void *pcap_open_live(const char *device, int, int, int, char *errbuf)
{
    // An interface of this name can be listed but not opened; opened then keeps its earlier value.
    if (strcmp(device, "refuses") == 0) {
        strcpy(errbuf, "permission denied");
        return nullptr;
    }
    opened = device;
    return &handle_token;
}
int pcap_setnonblock(void *, int, char *)
{
    return 0;
}
int pcap_datalink(void *)
{
    return datalink;
}
int pcap_sendpacket(void *, const unsigned char *bytes, int size)
{
    sent.emplace_back(bytes, bytes + size);
    return 0;
}
int pcap_dispatch(void *, int, standin_handler callback, unsigned char *user)
{
    if (queued.empty())
        return 0;
    // One frame per call, whatever count was asked for. The bytes are a local copy, valid only
    // during the callback.
    std::vector<uint8_t> frame = queued.front();
    queued.pop_front();
    standin_pkthdr header = {};
    header.caplen = header.len = static_cast<uint32_t>(frame.size());
    callback(user, &header, frame.data());
    return 1;
}

} // extern "C"
