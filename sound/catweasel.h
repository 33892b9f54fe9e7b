// catweasel.h - real SID chips on Catweasel MK3 PCI cards.
//
// Models: up to four cards in the order found, chip n on card n+1; stores
// to registers 0-24 kept in a cache that reads of those registers answer
// (the SID's write-only registers read back as written), reads of the
// paddle, oscillator and envelope registers (25-28) from the card, the
// clock-mode byte (above or below 1 MHz) sent to every card, and a mute of
// registers 0-24 when the cards are opened and closed.
// Not modelled: the card's own driver. This host has no documented
// interface to it, so the device files are opened through one seam
// (catweasel_set_device_ops, which also lets absence be reported anew);
// the ones built in look for /dev/sid6581_1 to
// _4 and send nothing, and with no card present the engine switch is
// refused.
#pragma once

#include <cstdint>

// The card's driver: open a device by number (1-4) giving a handle or -1,
// send a request (control code, bytes in, the first byte back for a read
// into out when out is given), close.
struct catweasel_device_ops {
    int (*open)(unsigned number);
    int (*control)(int handle, uint32_t code, const uint8_t *in, int length, uint8_t *out);
    void (*close)(int handle);
};

constexpr uint32_t CATWEASEL_SID_TRAFFIC = 0x1d2004, CATWEASEL_CLOCK_MODE = 0x1d2010;

// 0 when at least one card was opened, else -1.
int catweasel_open_devices(void);
int catweasel_close_devices(void);
int catweasel_read_register(int reg, int chip);
void catweasel_write_register(int reg, uint8_t value, int chip);
void catweasel_send_clock_mode(uint32_t cycles_per_second);
void catweasel_set_device_ops(const catweasel_device_ops *ops);
