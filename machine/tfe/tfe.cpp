// tfe.cpp - the ethernet cartridge's CS8900A (see tfe.h).
#include "machine/tfe/tfe.h"

#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "host/tfearch.h"

// Emulates the cartridge's sixteen registers over a 4 KB PacketPage held in tfe_packetpage.
// tfe_read and tfe_store decode a register, then stream frame bytes through registers 0 and 1 or
// reach any PacketPage word through the pointer in registers 10 and 11. Stores with side effects
// meet in tfe_pp_write_effects, which passes filters and line state to the host layer. A program
// sends by writing the command, then the length, then the bytes; it receives by reading the event
// word, which fetches a frame, and then draining register 0 and 1. The settings open and close the
// host interface and own both memory blocks.
int tfe_enabled = 0;
int tfe_cannot_use = 0;
int tfe_as_rr_net = 0;
char *tfe_interface = nullptr;
uint8_t *tfe_packetpage = nullptr;

namespace {

constexpr int TFE_COUNT_IO_REGISTER = 16;
// A power of two, so masking with this value minus one wraps an address.
constexpr uint16_t MAX_PACKETPAGE_ARRAY = 0x1000;
// A frame of 1514 octets plus the four of its check sequence. Stored at $0404 it ends before
// $09F2, clear of the transmit frame at $0A00.
constexpr int TFE_MAX_FRAME = 1518;

constexpr uint16_t TFE_PP_ADDR_RXCFG = 0x0102, TFE_PP_ADDR_RXCTL = 0x0104;
constexpr uint16_t TFE_PP_ADDR_LINECTL = 0x0112, TFE_PP_ADDR_INTSTQUEUE = 0x0120;
constexpr uint16_t TFE_PP_ADDR_SE_RXEVENT = 0x0124, TFE_PP_ADDR_SE_BUSST = 0x0138;
constexpr uint16_t TFE_PP_ADDR_TXCMD = 0x0144, TFE_PP_ADDR_TXLENGTH = 0x0146;
constexpr uint16_t TFE_PP_ADDR_LOG_ADDR_FILTER = 0x0150, TFE_PP_ADDR_MAC_ADDR = 0x0158;
constexpr uint16_t TFE_PP_ADDR_CC_TXCMD = 0x0108;
constexpr uint16_t TFE_PP_RX_STATUS = 0x0400, TFE_PP_RX_LENGTH = 0x0402, TFE_PP_RX_FRAME = 0x0404;
constexpr uint16_t TFE_PP_TX_FRAME = 0x0A00;

struct tfe_reset_word {
    uint16_t address, value;
};
// Only the nonzero words and a few explicit ones need an entry, since tfe_reset clears the whole
// PacketPage before it writes these.
constexpr tfe_reset_word tfe_reset_words[] = {
    {0x0000, 0x630E}, {0x0002, 0x0700}, {0x0020, 0x0300}, {0x0022, 0x0004}, {0x0024, 0x0003},
    {0x0102, 0x0003}, {0x0104, 0x0005}, {0x0106, 0x0007}, {0x0108, 0x0009}, {0x010A, 0x000B},
    {0x0112, 0x0013}, {0x0114, 0x0015}, {0x0116, 0x0017}, {0x0118, 0x0019}, {0x0120, 0x0000},
    {0x0124, 0x0004}, {0x0128, 0x0008}, {0x012C, 0x000C}, {0x0130, 0x0010}, {0x0132, 0x0012},
    {0x0134, 0x0014}, {0x0136, 0x0016}, {0x0138, 0x0018}, {0x013C, 0x001C},
};

// The byte latches behind the registers. tfe_read returns from here, so a word fetched by one byte
// read is still there for the read of its other half. Null while the cartridge is off.
uint8_t *tfe = nullptr;
uint16_t tfe_packetpage_ptr = 0;
// Where the next transmitted byte goes: $0A00 up to $0FFF, $1000 when the buffer is full, and
// $1001 once that has been logged.
uint16_t txcollect_buffer = TFE_PP_TX_FRAME;
uint16_t rx_buffer = TFE_PP_RX_STATUS;
// Set once the low byte of the length has been read, so that the next even read moves on to the
// frame's data.
int tfe_rx_length_pending = 0;
int tfe_tx_collecting = 0;
uint8_t tfe_mac[6];
// Bit n set lets through addresses whose hash index is n, from 0 to 63.
uint64_t tfe_hash_filter = 0;
int tfe_recv_broadcast = 0, tfe_recv_mac = 0, tfe_recv_multicast = 0, tfe_recv_correct = 0,
    tfe_recv_promiscuous = 0, tfe_recv_hashfilter = 0;
log_id tfe_log = LOG_SILENT;
log_id tfearch_log_id = LOG_SILENT;
bool tfe_log_open = false;

// Registers both names on first use, so a message that comes before tfe_init still finds its log.
log_id tfe_get_log(void)
{
    if (!tfe_log_open) {
        tfe_log = log_register_name("TFE");
        tfearch_log_id = log_register_name("TFEARCH");
        tfe_log_open = true;
    }
    return tfe_log;
}

void tfe_write_tfearch_line(const char *text)
{
    log_write_info(tfearch_log_id, "%s", text);
}

// Words lie low byte first: $630E at address 0 is $0E followed by $63. The address must be at most
// $0FFE, as two bytes are touched without a check.
uint16_t tfe_get_word(uint16_t address)
{
    return static_cast<uint16_t>(tfe_packetpage[address] | (tfe_packetpage[address + 1] << 8));
}

void tfe_set_word(uint16_t address, uint16_t value)
{
    tfe_packetpage[address] = static_cast<uint8_t>(value);
    tfe_packetpage[address + 1] = static_cast<uint8_t>(value >> 8);
}

// Command bit $1000 says the program's data already holds the check sequence, which allows four
// octets more: 1516 is refused with the bit clear and accepted with it set.
bool tfe_length_refused(unsigned length, uint16_t command)
{
    return length > 1518 || (length > 1514 && (command & 0x1000) == 0);
}

// The IEEE 802.3 CRC of the address, bit-reversed: the complement of the
// common CRC-32.
uint32_t tfe_hash_crc(const uint8_t *address)
{
    uint32_t crc = 0xffffffffu;
    for (int i = 0; i < 6; i++) {
        uint8_t byte = address[i];
        // Each octet goes in lowest bit first, the order in which Ethernet sends it, while the
        // register shifts towards its top bit.
        for (int bit = 0; bit < 8; bit++) {
            uint32_t carry = ((crc >> 31) ^ (byte & 1u)) & 1u;
            crc <<= 1;
            byte >>= 1;
            if (carry)
                crc ^= 0x04c11db7u;
        }
    }
    uint32_t reversed = 0;
    for (int bit = 0; bit < 32; bit++)
        if (crc & (1u << bit))
            reversed |= 1u << (31 - bit);
    return reversed;
}

// Plain ints because the host's receive call fills some of them through int pointers. A multicast
// hit clears hashed, so the two are not set together.
struct tfe_marks {
    int hashed, hash_index, own_address, broadcast, multicast;
};

// Tests the destination address, the frame's first six octets, in order: own address, broadcast,
// hash. Own address with its receive bit off is not refused at once but still gets the hash test.
// Promiscuous mode accepts whatever the tests reject, except a frame too short to hold an address.
bool tfe_filter_accepts(const uint8_t *frame, int length, tfe_marks *marks)
{
    *marks = {};
    if (length < 6)
        return false;
    if (memcmp(frame, tfe_mac, 6) == 0) {
        marks->own_address = 1;
        if (tfe_recv_mac || tfe_recv_promiscuous)
            return true;
    }
    static const uint8_t all_ones[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    if (memcmp(frame, all_ones, 6) == 0) {
        marks->broadcast = 1;
        return tfe_recv_broadcast || tfe_recv_promiscuous;
    }
    // The top six bits of the CRC give the index, 0 to 63, matching the filter's 64 bits.
    int index = static_cast<int>(tfe_hash_crc(frame) >> 26);
    if (((tfe_hash_filter >> index) & 1u) == 0)
        return tfe_recv_promiscuous != 0;
    marks->hashed = 1;
    marks->hash_index = index;
    // The lowest bit of the first octet marks a group address. It is examined only after a hash
    // hit, so a multicast frame needs its filter bit as well as the multicast receive bit, unless
    // promiscuous mode is on.
    if (frame[0] & 1) {
        marks->multicast = 1;
        marks->hashed = 0;
        return tfe_recv_multicast || tfe_recv_promiscuous;
    }
    return tfe_recv_hashfilter || tfe_recv_promiscuous;
}

// Takes frames from the host until one passes or none is left, and returns the receive event word.
// $0004 alone, with no event bits, means that nothing arrived. Rejected frames are dropped here
// without reaching the PacketPage.
uint16_t tfe_receive(void)
{
    uint8_t buffer[TFE_MAX_FRAME];
    int length, received;
    tfe_marks marks;
    for (;;) {
        length = TFE_MAX_FRAME;
        int crc_error = 0;
        marks = {};
        received = 0;
        if (!tfearch_receive_frame(buffer, &length, &marks.hashed, &marks.hash_index, &received,
                                   &marks.own_address, &marks.broadcast, &crc_error))
            return 0x0004;
        // A host that has already classified the frame is believed. The filter here runs only when
        // the host set none of the three marks, and it rewrites them all.
        if (!marks.hashed && !marks.own_address && !marks.broadcast
            && !tfe_filter_accepts(buffer, length, &marks))
            continue;
        uint16_t event = 0x0004;
        if (received)
            event |= 0x0100;
        if (marks.multicast)
            event |= 0x0200;
        if (!marks.multicast && marks.hashed)
            event |= 0x0040;
        // Bits 9 to 14 have two meanings: the hash index for a hashed frame, separate flags for
        // others. Index 5 gives $0A00, so with $0004, $0100 and $0040 the event is $0B44.
        if (marks.hashed && received) {
            event |= static_cast<uint16_t>(marks.hash_index << 9);
        } else {
            if (marks.own_address)
                event |= 0x0400;
            if (marks.broadcast)
                event |= 0x0800;
            if (crc_error)
                event |= 0x1000;
            if (length <= 63)
                event |= 0x2000;
            if (length > TFE_MAX_FRAME)
                event |= 0x4000;
        }
        // The flags above needed the length as reported; from here it is a copy size and must stay
        // within the buffer.
        if (length > TFE_MAX_FRAME)
            length = TFE_MAX_FRAME;
        if (length < 0)
            length = 0;
        if (received) {
            tfe_set_word(TFE_PP_RX_LENGTH, static_cast<uint16_t>(length));
            memcpy(tfe_packetpage + TFE_PP_RX_FRAME, buffer, static_cast<size_t>(length));
            // Reading starts over at the status word, so a new frame discards whatever was left
            // unread of the one before.
            rx_buffer = TFE_PP_RX_STATUS;
        }
        return event;
    }
}

// Loads the next word into the latches when the right half is read. Status and length are loaded
// by the odd register, so they are read high byte first; frame data is loaded by the even one, low
// byte first. At $0404 the first even read only returns the length's low byte still latched, and
// the second loads the first data word.
void tfe_receive_step(int odd)
{
    uint16_t end = static_cast<uint16_t>(tfe_get_word(TFE_PP_RX_LENGTH) + TFE_PP_RX_FRAME);
    bool transfer;
    // A 60-octet frame ends at $0440. The even read of its last word moves the pointer there, and
    // the following odd read rewinds it while still returning the latched high byte.
    if (rx_buffer == end) {
        rx_buffer = TFE_PP_RX_STATUS;
        tfe_rx_length_pending = 0;
        return;
    }
    if (rx_buffer == TFE_PP_RX_STATUS || rx_buffer == TFE_PP_RX_LENGTH) {
        transfer = odd != 0;
        if (transfer && rx_buffer == TFE_PP_RX_STATUS)
            tfe_rx_length_pending = 0;
    } else if (rx_buffer == TFE_PP_RX_FRAME) {
        transfer = !odd && tfe_rx_length_pending;
        if (!odd && !tfe_rx_length_pending)
            tfe_rx_length_pending = 1;
    } else {
        transfer = !odd;
    }
    // The length word came from the host: a frame cannot run the pointer
    // past the PacketPage, but a program's own length word may.
    if (!transfer || rx_buffer >= MAX_PACKETPAGE_ARRAY - 1) {
        if (transfer) {
            log_write_info(tfe_get_log(), "WARNING! Receive buffer beyond the PacketPage at %04X: "
                                          "starting over.", rx_buffer);
            rx_buffer = TFE_PP_RX_STATUS;
        }
        return;
    }
    tfe[0] = tfe_packetpage[rx_buffer];
    tfe[1] = tfe_packetpage[rx_buffer + 1];
    rx_buffer = static_cast<uint16_t>(rx_buffer + 2);
}

// Hands the collected frame to the host and makes the collector ready for another. The length is
// checked again because the program may have written it, or the command, since the first check.
void tfe_send_collected(void)
{
    unsigned length = tfe_get_word(TFE_PP_ADDR_TXLENGTH);
    uint16_t command = tfe_get_word(TFE_PP_ADDR_TXCMD);
    if (tfe_length_refused(length, command) || length <= 3) {
        log_write_info(tfe_get_log(), "WARNING! Should send %u octets: Not allowed, thus ignoring!", length);
        return;
    }
    uint8_t low = tfe_packetpage[TFE_PP_ADDR_SE_BUSST];
    tfe_packetpage[TFE_PP_ADDR_SE_BUSST] = low & 0x7f;
    tfe_packetpage[TFE_PP_ADDR_SE_BUSST + 1] = low & 0xfe;
    tfearch_send_frame((command & 0x0100) != 0, (command & 0x0200) != 0, (command & 0x1000) != 0,
                       (command & 0x2000) != 0, static_cast<int>(length), tfe_packetpage + TFE_PP_TX_FRAME);
    txcollect_buffer = TFE_PP_TX_FRAME;
    tfe_tx_collecting = 0;
}

void tfe_transmit_byte(uint8_t value)
{
    // A frame no length lets through would count the collect position
    // out of the PacketPage; it stops at its last byte.
    if (txcollect_buffer >= MAX_PACKETPAGE_ARRAY) {
        if (txcollect_buffer == MAX_PACKETPAGE_ARRAY)
            log_write_info(tfe_get_log(), "WARNING! Transmit buffer full at %04X: byte ignored.",
                           txcollect_buffer);
        // Once for the frame: the next transmit command starts over.
        txcollect_buffer = MAX_PACKETPAGE_ARRAY + 1;
        return;
    }
    uint16_t written = txcollect_buffer;
    tfe_packetpage[written] = value;
    txcollect_buffer = static_cast<uint16_t>(txcollect_buffer + 1);
    // Compares with the frame's last byte, $0A00 + length - 1: for 60 octets that is $0A3B. Bytes
    // count in order of arrival, whichever of registers 0 and 1 they were written to. A length of
    // 0 never matches.
    if (written == 0x09ff + tfe_get_word(TFE_PP_ADDR_TXLENGTH))
        tfe_send_collected();
}

// Acts on a byte already stored in the PacketPage; p is the word's address and odd tells which
// half changed. A program writing a word comes here twice, so after the first half the word still
// mixes new and old. The cases are all even addresses: a store through an odd pointer changes
// memory and nothing else.
void tfe_pp_write_effects(uint16_t p, int odd)
{
    uint16_t word = tfe_get_word(p);
    switch (p) {
    case TFE_PP_ADDR_RXCFG:
        // This bit does not stay set: it is cleared as soon as it is written.
        if (word & 0x0040)
            tfe_set_word(p, word & ~0x0040);
        break;
    case TFE_PP_ADDR_RXCTL:
        tfe_recv_broadcast = (word & 0x0800) != 0;
        tfe_recv_mac = (word & 0x0400) != 0;
        tfe_recv_multicast = (word & 0x0200) != 0;
        tfe_recv_correct = (word & 0x0100) != 0;
        tfe_recv_promiscuous = (word & 0x0080) != 0;
        tfe_recv_hashfilter = (word & 0x0040) != 0;
        tfearch_receive_control_changed(tfe_recv_broadcast, tfe_recv_mac, tfe_recv_multicast,
                                        tfe_recv_correct, tfe_recv_promiscuous, tfe_recv_hashfilter);
        break;
    case TFE_PP_ADDR_LINECTL:
        tfearch_line_control((word & 0x0080) != 0, (word & 0x0040) != 0);
        break;
    case TFE_PP_ADDR_SE_RXEVENT:
        log_write_info(tfe_get_log(), "WARNING! Written read-only register TFE_PP_ADDR_SE_RXEVENT: IGNORED");
        break;
    case TFE_PP_ADDR_SE_BUSST:
        log_write_info(tfe_get_log(), "WARNING! Written read-only register TFE_PP_ADDR_SE_BUSST: IGNORED");
        break;
    case TFE_PP_ADDR_TXCMD:
        tfe_set_word(TFE_PP_ADDR_CC_TXCMD, word);
        // The first half written sets the collecting flag, so the second would always look like an
        // abort. Testing only the low byte avoids that false warning.
        if (tfe_tx_collecting && odd == 0)
            log_write_info(tfe_get_log(), "WARNING! Early abort of transmitted frame");
        tfe_tx_collecting = 1;
        txcollect_buffer = TFE_PP_TX_FRAME;
        break;
    case TFE_PP_ADDR_TXLENGTH: {
        uint8_t low = tfe_packetpage[TFE_PP_ADDR_SE_BUSST];
        // The limit depends on the command, which must therefore be written first. The verdict
        // appears in the bus status: bit 7 of the low byte for a refused length, bit 0 of the high
        // byte for an accepted one.
        if (tfe_length_refused(word, tfe_get_word(TFE_PP_ADDR_TXCMD))) {
            low |= 0x80;
            tfe_packetpage[TFE_PP_ADDR_SE_BUSST + 1] = low & 0xfe;
        } else {
            low &= 0x7f;
            tfe_packetpage[TFE_PP_ADDR_SE_BUSST + 1] = low | 1;
        }
        tfe_packetpage[TFE_PP_ADDR_SE_BUSST] = low;
        break;
    }
    case 0x0150: case 0x0152: case 0x0154: case 0x0156: {
        // Replaces just the byte written: the high half of $0152 is filter byte 3, so the shift is
        // 24.
        int shift = 8 * (p + odd - TFE_PP_ADDR_LOG_ADDR_FILTER);
        tfe_hash_filter &= ~(uint64_t{0xff} << shift);
        tfe_hash_filter |= uint64_t{tfe_packetpage[p + odd]} << shift;
        // The host takes the filter as two 32-bit words, the low one first.
        uint32_t words[2] = {static_cast<uint32_t>(tfe_hash_filter), static_cast<uint32_t>(tfe_hash_filter >> 32)};
        tfearch_set_hashfilter(words);
        break;
    }
    case 0x0158: case 0x015A: case 0x015C:
        // The host is told after each byte, so it sees partly changed addresses until the last of
        // the six is in.
        tfe_mac[p + odd - TFE_PP_ADDR_MAC_ADDR] = tfe_packetpage[p + odd];
        tfearch_set_mac(tfe_mac);
        break;
    default:
        break;
    }
}

// The pointer's word: an odd pointer names the word that starts there.
uint16_t tfe_pp_pointer(const char *warning)
{
    uint16_t p = tfe_packetpage_ptr;
    if (p > MAX_PACKETPAGE_ARRAY - 1) {
        log_write_info(tfe_get_log(), warning, p);
        p &= MAX_PACKETPAGE_ARRAY - 1;
    }
    return p;
}

// At $0FFF the word's high byte lies past the PacketPage: it reads as 0
// and a store to it is dropped.
uint8_t tfe_pp_byte_after(uint16_t p)
{
    return p + 1 < MAX_PACKETPAGE_ARRAY ? tfe_packetpage[p + 1] : 0;
}

// Loads both latches from the word at the pointer, which does not advance.
void tfe_pp_read(int r)
{
    uint16_t p = tfe_pp_pointer("WARNING! Reading PacketPage beyond MAX_PACKETPAGE_ARRAY: %04X"
                                "Performing \"wrap around\".");
    if (p == MAX_PACKETPAGE_ARRAY - 1 && r == 12)
        log_write_info(tfe_get_log(), "WARNING! PacketPage word at %04X reaches past the PacketPage.", p);
    switch (p) {
    // The only place that asks the host for a frame, so a program must read this word to receive
    // anything. Reading either half does it. The event is also stored as the status word, which
    // the receive port delivers ahead of the length.
    case TFE_PP_ADDR_SE_RXEVENT: {
        uint16_t event = tfe_receive();
        tfe_set_word(TFE_PP_ADDR_SE_RXEVENT, event);
        tfe_set_word(TFE_PP_RX_STATUS, event);
        break;
    }
    case TFE_PP_ADDR_TXCMD:
        log_write_info(tfe_get_log(), "WARNING! Read write-only register TFE_PP_ADDR_TXCMD: IGNORED");
        break;
    case TFE_PP_ADDR_TXLENGTH:
        log_write_info(tfe_get_log(), "WARNING! Read write-only register TFE_PP_ADDR_TXLENGTH: IGNORED");
        break;
    default:
        break;
    }
    tfe[12] = tfe_packetpage[p];
    tfe[13] = tfe_pp_byte_after(p);
}

void tfe_pp_write(int r, uint8_t value)
{
    uint16_t p = tfe_pp_pointer("WARNING! Writing PacketPage beyond MAX_PACKETPAGE_ARRAY: %04X."
                                "Performing \"wrap around\".");
    // Both latches are refreshed before one is replaced, as they may hold a word from an earlier
    // pointer. Otherwise a byte store would overwrite its neighbour with stale data.
    tfe[12] = tfe_packetpage[p];
    tfe[13] = tfe_pp_byte_after(p);
    tfe[r] = value;
    tfe_packetpage[p] = tfe[12];
    if (p + 1 < MAX_PACKETPAGE_ARRAY)
        tfe_packetpage[p + 1] = tfe[13];
    else if (r == 13)
        log_write_info(tfe_get_log(), "WARNING! PacketPage word at %04X reaches past the PacketPage.", p);
    tfe_pp_write_effects(p, r - 12);
}

void tfe_free_blocks(void)
{
    heap_free(tfe);
    heap_free(tfe_packetpage);
    tfe = nullptr;
    tfe_packetpage = nullptr;
}

// A host that cannot capture switches the cartridge off for the run; an
// interface not named or not there only leaves it off, so that the user
// can still choose one.
void tfe_activate(void)
{
    tfe = static_cast<uint8_t *>(heap_alloc_zeroed(TFE_COUNT_IO_REGISTER, 1));
    tfe_packetpage = static_cast<uint8_t *>(heap_alloc_zeroed(MAX_PACKETPAGE_ARRAY, 1));
    // The result 1 means open and 0 that the host cannot capture; anything else leaves the
    // cartridge off but still selectable. On failure RR-Net mode is cleared too, and a tfe_reset
    // that follows returns at once.
    int opened = tfearch_open_interface(tfe_interface);
    if (opened == 1) {
        tfe_enabled = 1;
        return;
    }
    tfe_free_blocks();
    tfe_enabled = 0;
    tfe_as_rr_net = 0;
    if (opened == 0)
        tfe_cannot_use = 1;
}

// The enabled flag falls first, then the interface closes, and only then are the blocks freed.
void tfe_deactivate(void)
{
    tfe_enabled = 0;
    tfe_as_rr_net = 0;
    tfearch_close_interface();
    tfe_free_blocks();
}

int tfe_set_disabled(int, int)
{
    return 0;
}

// Reports success even when the interface did not open; tfe_enabled holds the real outcome.
// Setting it again while enabled only resets the chip.
int tfe_set_active(int value, int)
{
    if (tfe_cannot_use)
        return 0;
    if (value != 0) {
        if (!tfe_enabled)
            tfe_activate();
        tfe_reset();
    } else if (tfe_enabled) {
        tfe_deactivate();
    }
    return 0;
}

// Turning RR-Net mode on also switches the cartridge on. Turning it off changes only the register
// layout: the cartridge stays enabled and is not reset.
int tfe_set_as_rr(int value, int)
{
    if (tfe_cannot_use)
        return 0;
    if (value != 0) {
        tfe_as_rr_net = 1;
        if (!tfe_enabled)
            tfe_activate();
        tfe_reset();
    } else {
        tfe_as_rr_net = 0;
    }
    return 0;
}

int tfe_set_interface(const char *name, int)
{
    if (tfe_interface != nullptr && name != nullptr && strcmp(tfe_interface, name) == 0)
        return 0;
    string_assign(&tfe_interface, name);
    if (tfe_enabled) {
        // tfe_deactivate clears RR-Net mode, so it is saved and put back before reopening. If the
        // new interface fails to open, tfe_activate clears it again.
        int as_rr = tfe_as_rr_net;
        tfe_deactivate();
        tfe_as_rr_net = as_rr;
        tfe_activate();
        tfe_reset();
    }
    return 0;
}

const resource_declaration tfe_resources[] = {
    // Set by the cartridge itself: a stored value is ignored.
    resource_int("ETHERNET_DISABLED", 0, &tfe_cannot_use, tfe_set_disabled),
    resource_string("ETHERNET_INTERFACE", "", &tfe_interface, tfe_set_interface),
    resource_int("ETHERNET_ACTIVE", 0, &tfe_enabled, tfe_set_active),
    resource_int("ETHERNET_AS_RR", 0, &tfe_as_rr_net, tfe_set_as_rr),
    resource_end(),
};

const option_declaration tfe_options[] = {
    option_set("-tfe", "ETHERNET_ACTIVE", 1, "Enable the TFE (\"the final ethernet\") unit"),
    option_set("+tfe", "ETHERNET_ACTIVE", 0, "Disable the TFE (\"the final ethernet\") unit"),
    option_end(),
};

// In RR-Net mode registers 8 and 9 would lie at $DE00 and $DE01, where the
// RR-Net answers for itself.
bool tfe_rr_blocked(uint16_t reg)
{
    return tfe_as_rr_net && (reg == 0 || reg == 1);
}

} // namespace

int tfe_register_resources(void)
{
    return resource_add_table(tfe_resources);
}

int tfe_register_options(void)
{
    return cmdline_add_table(tfe_options);
}

void tfe_init(void)
{
    // The log names and the writer come before the start-up call, so that the host layer can
    // already report through them.
    tfe_get_log();
    tfearch_set_log_writer(tfe_write_tfearch_line);
    if (!tfearch_startup()) {
        // The settings may have enabled the cartridge already; it is taken down before being
        // barred for the run.
        if (tfe_enabled)
            tfe_deactivate();
        tfe_enabled = 0;
        tfe_cannot_use = 1;
    }
}

void tfe_shutdown(void)
{
    if (tfe_enabled)
        tfe_deactivate();
    tfearch_shutdown();
}

// Does nothing while disabled, as there is no memory to clear. The host layer is called on both
// sides of the change.
void tfe_reset(void)
{
    if (!tfe_enabled)
        return;
    tfearch_before_reset();
    memset(tfe, 0, TFE_COUNT_IO_REGISTER);
    memset(tfe_packetpage, 0, MAX_PACKETPAGE_ARRAY);
    for (const tfe_reset_word &w : tfe_reset_words)
        tfe_set_word(w.address, w.value);
    tfearch_after_reset();
}

// Call only while the cartridge is enabled, since the latches and the PacketPage exist only then.
uint8_t tfe_read(uint16_t address)
{
    uint16_t reg = address & 0x0f;
    if (tfe_rr_blocked(reg)) {
        log_write_info(tfe_get_log(), "Reading RR-Net address $DE00 or $DE01 - no valid result!");
        return 0;
    }
    if (tfe_as_rr_net)
        reg ^= 8;
    switch (reg) {
    case 0: case 1:
        tfe_receive_step(reg & 1);
        break;
    case 2: case 3: case 14: case 15:
        log_write_info(tfe_get_log(), "WARNING! Reading not supported TFE register $%02X!", reg);
        break;
    case 4: case 5: case 6: case 7:
        log_write_info(tfe_get_log(), "WARNING! Reading write-only TFE register $%02X!", reg);
        break;
    case 8: case 9:
        tfe[8] = tfe_packetpage[TFE_PP_ADDR_INTSTQUEUE];
        tfe[9] = tfe_packetpage[TFE_PP_ADDR_INTSTQUEUE + 1];
        break;
    case 12: case 13:
        tfe_pp_read(reg);
        break;
    // Registers 10 and 11 arrive here and read back the pointer as last written.
    default:
        break;
    }
    return tfe[reg];
}

void tfe_store(uint16_t address, uint8_t value)
{
    uint16_t reg = address & 0x0f;
    if (tfe_rr_blocked(reg)) {
        log_write_info(tfe_get_log(), "Writing RR-Net address $DE00 or $DE01 - Ignoring!");
        return;
    }
    if (tfe_as_rr_net)
        reg ^= 8;
    switch (reg) {
    case 0: case 1:
        tfe_transmit_byte(value);
        break;
    case 2: case 3: case 14: case 15:
        log_write_info(tfe_get_log(), "WARNING! Writing not supported TFE register $%02X!", reg);
        break;
    case 4: case 5: case 6: case 7: {
        // Registers 4 and 5 are the halves of the command word at $0144, 6 and 7 those of the
        // length at $0146; register 7 thus stores to $0147.
        uint16_t base = reg < 6 ? TFE_PP_ADDR_TXCMD : TFE_PP_ADDR_TXLENGTH;
        int odd = reg & 1;
        tfe[reg] = value;
        tfe_packetpage[base + odd] = value;
        tfe_pp_write_effects(base, odd);
        break;
    }
    case 8: case 9:
        log_write_info(tfe_get_log(), "WARNING! Writing read-only TFE register $%02X!", reg);
        break;
    case 10: case 11:
        tfe[reg] = value;
        // Rebuilt after each half, so until both are written the pointer mixes the new byte with
        // the old one.
        tfe_packetpage_ptr = static_cast<uint16_t>(tfe[10] | (tfe[11] << 8));
        break;
    case 12: case 13:
        tfe_pp_write(reg, value);
        break;
    default:
        break;
    }
}

// A host that cannot list its adapters bars the cartridge for the run, just as a failed start-up
// does.
int tfe_adapter_list_open(void)
{
    if (TfeEnumAdapterOpen())
        return 1;
    tfe_cannot_use = 1;
    return 0;
}

// Returns 1 with copies that belong to the caller, or 0 at the end of the list with both arguments
// untouched. The host's own strings are released here with free, not heap_free.
int tfe_adapter_list_next(char **name, char **description)
{
    char *host_name = nullptr, *host_description = nullptr;
    if (!TfeEnumAdapterNext(&host_name, &host_description))
        return 0;
    *name = string_dup(host_name);
    *description = string_dup(host_description);
    free(host_name);
    free(host_description);
    return 1;
}

void tfe_adapter_list_close(void)
{
    TfeEnumAdapterClose();
}
