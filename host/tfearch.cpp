// tfearch.cpp - the host's packet capture through libpcap (see tfearch.h).
//
// The library's types are declared here as it publishes them; no header of
// it is needed to build.
#include "host/tfearch.h"

#include <dlfcn.h>
#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/host.h"

namespace {

// Opaque here: the code only passes pointers to it back to the library and never looks inside.
struct pcap_handle;
// One node of the list pcap_findalldevs builds. The library fills it in, so the order and types of
// the fields must match its own layout; addresses stays a void pointer because nothing here reads
// it.
struct pcap_if {
    pcap_if *next;
    char *name;
    char *description;
    void *addresses;
    unsigned flags;
};
// caplen is the number of bytes actually handed over, len the frame's length on the wire; a frame
// longer than the snapshot length has caplen below len.
struct pcap_pkthdr {
    timeval ts;
    uint32_t caplen;
    uint32_t len;
};
typedef void (*pcap_handler)(unsigned char *user, const pcap_pkthdr *header, const unsigned char *bytes);

typedef pcap_handle *(*pcap_open_live_fn)(const char *device, int snaplen, int promisc, int timeout_ms,
                                          char *errbuf);
typedef int (*pcap_dispatch_fn)(pcap_handle *p, int count, pcap_handler callback, unsigned char *user);
typedef int (*pcap_setnonblock_fn)(pcap_handle *p, int nonblock, char *errbuf);
typedef int (*pcap_findalldevs_fn)(pcap_if **list, char *errbuf);
typedef void (*pcap_freealldevs_fn)(pcap_if *list);
typedef int (*pcap_sendpacket_fn)(pcap_handle *p, const unsigned char *bytes, int size);
typedef int (*pcap_datalink_fn)(pcap_handle *p);
typedef void (*pcap_close_fn)(pcap_handle *p);

constexpr int TFEARCH_ERRBUF_SIZE = 256;
// Longest part of a frame the library keeps, enough for a full 1514-byte Ethernet frame with room
// to spare.
constexpr int TFEARCH_SNAPLEN = 1700;
constexpr int TFEARCH_TIMEOUT_MS = 20;
constexpr int TFEARCH_LINKTYPE_ETHERNET = 1;

const char *const tfearch_default_names[] = {"libpcap.so.1", "libpcap.so.0.8", nullptr};

// A non-null handle means the first seven pointers are usable, since loading stores nothing until
// all of them are found. close may still be null and is tested before each call.
struct tfearch_library {
    void *handle;
    pcap_open_live_fn open_live;
    pcap_dispatch_fn dispatch;
    pcap_setnonblock_fn setnonblock;
    pcap_findalldevs_fn findalldevs;
    pcap_freealldevs_fn freealldevs;
    pcap_sendpacket_fn sendpacket;
    pcap_datalink_fn datalink;
    // Not among the seven: used when the library has it, so that choosing
    // another adapter lets the old one go.
    pcap_close_fn close;
};

tfearch_library pcap = {};
const char *const *tfearch_names = tfearch_default_names;
void (*tfearch_log_writer)(const char *text) = nullptr;
// The head is kept apart from the walking position because freeing the list needs its first node.
pcap_if *tfearch_devices = nullptr, *tfearch_device_next = nullptr;
// The open capture, or nullptr; sending and receiving do nothing while it is null.
pcap_handle *tfearch_handle = nullptr;
char tfearch_errbuf[TFEARCH_ERRBUF_SIZE];

void tfearch_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
void tfearch_log(const char *format, ...)
{
    // Longer messages are cut to 511 characters.
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (tfearch_log_writer != nullptr)
        tfearch_log_writer(line);
    else
        host_report_line(line);
}

// Joins the names for a message: the default pair gives "libpcap.so.1 or libpcap.so.0.8", three
// names give "a, b or c".
std::string tfearch_names_text(void)
{
    std::string text;
    for (int i = 0; tfearch_names[i] != nullptr; i++) {
        if (i > 0)
            text += tfearch_names[i + 1] == nullptr ? " or " : ", ";
        text += tfearch_names[i];
    }
    return text;
}

// Returns the first library that loads. When none does, *why holds the reason for the last name
// tried; an empty list leaves the caller's text in place.
void *tfearch_dlopen_first(std::string *why)
{
    for (int i = 0; tfearch_names[i] != nullptr; i++) {
        void *handle = dlopen(tfearch_names[i], RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr)
            return handle;
        const char *error = dlerror();
        *why = error != nullptr ? error : "cannot be loaded";
    }
    return nullptr;
}

// Either all seven entry points are there or none is kept.
int tfearch_load_capture_library(void)
{
    if (pcap.handle != nullptr)
        return 1;
    std::string why = "no library name";
    void *handle = tfearch_dlopen_first(&why);
    if (handle == nullptr) {
        tfearch_log("Loading %s failed! (%s)", tfearch_names_text().c_str(), why.c_str());
        return 0;
    }
    // The order here fixes the indexes used for the casts below, so a change to one needs the same
    // change to the other.
    static const char *const entry_names[] = {"pcap_open_live",   "pcap_dispatch",    "pcap_setnonblock",
                                              "pcap_findalldevs", "pcap_freealldevs", "pcap_sendpacket",
                                              "pcap_datalink"};
    void *entries[7];
    for (int i = 0; i < 7; i++) {
        entries[i] = dlsym(handle, entry_names[i]);
        if (entries[i] == nullptr) {
            tfearch_log("dlsym %s failed!", entry_names[i]);
            if (dlclose(handle) != 0)
                tfearch_log("dlclose %s failed!", tfearch_names_text().c_str());
            return 0;
        }
    }
    pcap.handle = handle;
    pcap.open_live = reinterpret_cast<pcap_open_live_fn>(entries[0]);
    pcap.dispatch = reinterpret_cast<pcap_dispatch_fn>(entries[1]);
    pcap.setnonblock = reinterpret_cast<pcap_setnonblock_fn>(entries[2]);
    pcap.findalldevs = reinterpret_cast<pcap_findalldevs_fn>(entries[3]);
    pcap.freealldevs = reinterpret_cast<pcap_freealldevs_fn>(entries[4]);
    pcap.sendpacket = reinterpret_cast<pcap_sendpacket_fn>(entries[5]);
    pcap.datalink = reinterpret_cast<pcap_datalink_fn>(entries[6]);
    // A missing pcap_close does not fail the load; the pointer just stays null.
    pcap.close = reinterpret_cast<pcap_close_fn>(dlsym(handle, "pcap_close"));
    return 1;
}

char *tfearch_copy(const char *text)
{
    return strdup(text != nullptr ? text : "");
}

// Carries the destination through the library's untyped user pointer into the callback, and the
// copied byte count back out.
struct tfearch_capture {
    uint8_t *buffer;
    int size;
    int copied;
};

// Runs inside pcap_dispatch. The packet bytes belong to the library and are only good during the
// call, so they are copied at once, cut to the buffer's size.
void tfearch_take_frame(unsigned char *user, const pcap_pkthdr *header, const unsigned char *bytes)
{
    auto *capture = reinterpret_cast<tfearch_capture *>(user);
    int length = static_cast<int>(header->caplen);
    if (length > capture->size)
        length = capture->size;
    // A caplen above the int range would turn negative in the cast and become a huge size in
    // memcpy.
    if (length < 0)
        length = 0;
    memcpy(capture->buffer, bytes, static_cast<size_t>(length));
    capture->copied = length;
}

// The adapter of that name in the listing just opened, or nullptr.
pcap_if *tfearch_find_adapter(const char *name)
{
    for (pcap_if *d = tfearch_devices; d != nullptr; d = d->next)
        if (d->name != nullptr && strcmp(d->name, name) == 0)
            return d;
    return nullptr;
}

} // namespace

int tfearch_startup(void)
{
    return tfearch_load_capture_library();
}

// The interface and the listing are released through functions in the library, so both must go
// before dlclose. Clearing the table afterwards lets a later startup load afresh.
void tfearch_shutdown(void)
{
    tfearch_close_interface();
    TfeEnumAdapterClose();
    if (pcap.handle != nullptr)
        dlclose(pcap.handle);
    pcap = {};
}

int TfeEnumAdapterOpen(void)
{
    if (!tfearch_load_capture_library())
        return 0;
    // A listing left open by an earlier call is freed before its pointer is overwritten.
    TfeEnumAdapterClose();
    tfearch_errbuf[0] = '\0';
    if (pcap.findalldevs(&tfearch_devices, tfearch_errbuf) == -1) {
        tfearch_devices = nullptr;
        tfearch_log("ERROR in TfeEnumAdapterOpen: pcap_findalldevs: '%s'", tfearch_errbuf);
        return 0;
    }
    // The library can succeed and still find no devices; that counts as failure here, so a return
    // of 1 guarantees at least one entry.
    if (tfearch_devices == nullptr) {
        tfearch_log("ERROR in TfeEnumAdapterOpen, finding all pcap devices - Do we have the necessary "
                    "privilege rights?");
        return 0;
    }
    tfearch_device_next = tfearch_devices;
    return 1;
}

// The strings are copies and outlive the listing. A device without a description gives an empty
// string; at the end both outputs stay untouched.
int TfeEnumAdapterNext(char **name, char **description)
{
    if (tfearch_device_next == nullptr)
        return 0;
    *name = tfearch_copy(tfearch_device_next->name);
    *description = tfearch_copy(tfearch_device_next->description);
    tfearch_device_next = tfearch_device_next->next;
    return 1;
}

int TfeEnumAdapterClose(void)
{
    if (tfearch_devices != nullptr && pcap.freealldevs != nullptr)
        pcap.freealldevs(tfearch_devices);
    tfearch_devices = tfearch_device_next = nullptr;
    return 1;
}

// Opening the first adapter for a missing name would put the emulated
// machine on a network the user never chose: only a named, existing
// interface is opened.
int tfearch_open_interface(const char *name)
{
    // Done before the name is checked, so a host that cannot list interfaces answers 0 even when
    // no name was given. It also ends any walk the caller had in progress.
    if (!TfeEnumAdapterOpen())
        return 0;
    if (name == nullptr || name[0] == '\0') {
        tfearch_log("ERROR: no network interface chosen for the ethernet cartridge; nothing opened.");
        TfeEnumAdapterClose();
        return -1;
    }
    pcap_if *adapter = tfearch_find_adapter(name);
    if (adapter == nullptr) {
        tfearch_log("ERROR: the host has no network interface named '%s'; nothing opened.", name);
        TfeEnumAdapterClose();
        return -1;
    }
    // Only now is the old capture dropped: an unknown name leaves it running, while a failure from
    // here on leaves no interface open.
    tfearch_close_interface();
    tfearch_errbuf[0] = '\0';
    // adapter->name lives in the listing, which therefore stays open until this call is over.
    pcap_handle *handle =
        pcap.open_live(adapter->name, TFEARCH_SNAPLEN, 1, TFEARCH_TIMEOUT_MS, tfearch_errbuf);
    if (handle == nullptr) {
        tfearch_log("ERROR opening adapter: '%s'", tfearch_errbuf);
        TfeEnumAdapterClose();
        return 0;
    }
    // Non-blocking mode lets tfearch_receive_frame return at once when nothing has arrived; a
    // refusal is only logged.
    if (pcap.setnonblock(handle, 1, tfearch_errbuf) < 0)
        tfearch_log("WARNING: Setting PCAP to non-blocking failed: '%s'", tfearch_errbuf);
    if (pcap.datalink(handle) != TFEARCH_LINKTYPE_ETHERNET) {
        tfearch_log("ERROR: TFE works only on Ethernet networks.");
        if (pcap.close != nullptr)
            pcap.close(handle);
        TfeEnumAdapterClose();
        return 0;
    }
    // Stored only after the link check, so the other functions never see a handle that was
    // rejected.
    tfearch_handle = handle;
    TfeEnumAdapterClose();
    return 1;
}

void tfearch_close_interface(void)
{
    if (tfearch_handle != nullptr && pcap.close != nullptr)
        pcap.close(tfearch_handle);
    tfearch_handle = nullptr;
}

void tfearch_before_reset(void)
{
}

void tfearch_after_reset(void)
{
}

void tfearch_receive_control_changed(int, int, int, int, int, int)
{
}

void tfearch_line_control(int, int)
{
}

void tfearch_set_mac(const uint8_t *)
{
}

void tfearch_set_hashfilter(const uint32_t *)
{
}

void tfearch_send_frame(int, int, int, int, int length, const uint8_t *frame)
{
    if (tfearch_handle == nullptr)
        return;
    // A failed send is logged and the frame dropped; the caller is not told.
    if (pcap.sendpacket(tfearch_handle, frame, length) == -1)
        tfearch_log("WARNING! Could not send packet!");
}

int tfearch_receive_frame(uint8_t *buffer, int *length, int *hashed, int *hash_index, int *received,
                          int *own_address, int *broadcast, int *crc_error)
{
    if (tfearch_handle == nullptr || *length <= 0)
        return 0;
    // The size is rounded down to even so that rounding the result up cannot pass the buffer's
    // end: with 1515, at most 1514 bytes are copied and 1514 reported, while a 61-byte frame is
    // reported as 62.
    tfearch_capture capture = {buffer, *length & ~1, 0};
    // Asks for one packet at most. Zero (none waiting) and negative (error) results both count as
    // no frame.
    if (pcap.dispatch(tfearch_handle, 1, tfearch_take_frame, reinterpret_cast<unsigned char *>(&capture)) <= 0)
        return 0;
    *length = (capture.copied + 1) & ~1;
    *hashed = *hash_index = *own_address = *broadcast = *crc_error = 0;
    *received = 1;
    return 1;
}

// nullptr sends the lines back to host_report_line.
void tfearch_set_log_writer(void (*write)(const char *text))
{
    tfearch_log_writer = write;
}

// Only the pointer is kept, so the array and its strings must stay alive while they are in use.
void tfearch_set_library_names(const char *const *names)
{
    tfearch_names = names != nullptr ? names : tfearch_default_names;
}
