// rs232.h - the RS232 device layer: where emulated serial hardware (the
// user-port interface and the machine's ACIA) would meet a host serial line.
//
// Models: the contract only. This system has no host serial backend, so no
// device can be opened: every open answers -1 and the emulated hardware
// finds its line unconnected, as if no cable were plugged in.
// A backend added later (a tty, a file, a socket) keeps the contract: a
// handle or -1 from open, 0 or -1 from send, non-zero from receive when a
// byte arrived. Callers hold a handle only after a successful open and ask
// receive only with such a handle.
#pragma once

#include <cstdint>

constexpr int RS232_NO_HANDLE = -1;

int rs232_port_register_resources(void);
int rs232_port_register_options(void);
void rs232_port_setup(void);
void rs232_port_on_reset(void);
void rs232_port_free_resources(void);

// Opens the host device behind this number; RS232_NO_HANDLE when it
// cannot be opened (always, here).
int rs232_port_open(int device);
void rs232_port_close(int handle);
// 0 when the byte went out, -1 on failure.
int rs232_port_send(int handle, uint8_t byte);
// Non-zero when a byte was received into *byte.
int rs232_port_receive(int handle, uint8_t *byte);
