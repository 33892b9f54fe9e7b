// tfearch.h - the host's packet capture for the ethernet cartridge: libpcap,
// loaded at run time, lists the host's network interfaces, opens one in
// promiscuous, non-blocking mode, sends the frames the emulated chip
// transmits and hands it received frames one at a time.
//
// Without the library every operation answers 0 and the cartridge has no
// network; nothing else in the program depends on it. Only an interface
// the user named and the host has is ever opened. The lines it reports go
// to the writer set below (the machine gives its log "TFEARCH"), else to
// the host's report line.
#pragma once

#include <cstdint>

// 1 when the library is loaded and has all seven entry points, else 0.
int tfearch_startup(void);
void tfearch_shutdown(void);

// 1: the named interface is open; 0: the host cannot capture (no library,
// no listing, the open failed or the link is not Ethernet); -1: no name was
// given or the host has no interface of that name, nothing was opened.
int tfearch_open_interface(const char *name);
void tfearch_close_interface(void);

// The chip's state changes the host does not act on: capture is
// promiscuous and the chip filters for itself.
void tfearch_before_reset(void);
void tfearch_after_reset(void);
void tfearch_receive_control_changed(int broadcast, int own_address, int multicast, int good_frames,
                                     int promiscuous, int own_address_hash);
void tfearch_line_control(int transmitter_on, int receiver_on);
void tfearch_set_mac(const uint8_t mac[6]);
void tfearch_set_hashfilter(const uint32_t hash[2]);

// Sends length bytes of frame on the open interface (the flags are the
// chip's transmit command bits, not used by the host).
void tfearch_send_frame(int force, int one_collision, int no_crc, int no_fill, int length,
                        const uint8_t *frame);
// Takes at most one frame into buffer; *length is the buffer's size (even)
// in and the frame's length, rounded up to even, out. 1 with a frame (only
// *received set), 0 without (nothing changed).
int tfearch_receive_frame(uint8_t *buffer, int *length, int *hashed, int *hash_index, int *received,
                          int *own_address, int *broadcast, int *crc_error);

// The host's interfaces: open gives 1 with a list to walk, next hands out
// the next name and description as malloc'd strings (free) and gives 0 at
// the end, close frees the list (1).
int TfeEnumAdapterOpen(void);
int TfeEnumAdapterNext(char **name, char **description);
int TfeEnumAdapterClose(void);

void tfearch_set_log_writer(void (*write)(const char *text));
// The library file names tried in order (a list ended by nullptr); nullptr
// gives back libpcap.so.1, then libpcap.so.0.8. Takes effect for a library
// not yet loaded.
void tfearch_set_library_names(const char *const *names);
