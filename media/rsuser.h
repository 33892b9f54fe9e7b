// rsuser.h - the RS232 interface on the user port, as CIA2 reaches it.
//
// Models: the interface's settings (baud rate, 0 for off, and the number of
// the RS232 device it uses), its bit timing in machine cycles derived from
// the baud rate, and the receive path to CIA2: for each byte the RS232
// device delivers, a FLAG edge for its start bit and, one character time
// later, the byte in CIA2's serial register with its bits in reverse order
// (the line sends the lowest bit first, the register shifts the highest bit
// in first). The alarm "RSUser" on the main processor paces that path.
// Not modelled: sending. The RS232 device layer (rs232.h) has no host
// device, so no device is ever open and nothing is received; the interface
// behaves as a user port with no cable.
// Reference: C64 Programmer's Reference Guide (user-port RS232: PB0 and
// FLAG receive, PA2 send).
#pragma once

#include <cstdint>

typedef void (*rsuser_start_bit_fn)(void);
typedef void (*rsuser_byte_fn)(uint8_t value);

// The character time while the interface is off: what the interface
// reports then, not a baud rate of its own.
constexpr uint32_t RSUSER_CHAR_TIME_OFF = 21111;
// RsUserDev names one of these RS232 devices.
constexpr int RSUSER_DEVICE_COUNT = 3;

int rsuser_register_resources(void);
int rsuser_register_options(void);

// Creates the alarm "RSUser" and the clock-overflow callback, keeps the
// machine's clock rate and CIA2's two inputs, applies RsUser; no device
// is open afterwards.
void rsuser_setup(uint32_t cycles_per_second, rsuser_start_bit_fn start_bit,
                  rsuser_byte_fn byte_in);
// The machine's reset: a transfer in progress is dropped, the device
// closed, the alarm cancelled.
void rsuser_on_reset(void);
// The machine's shut-down: as a reset, and the alarm is forgotten (its
// scheduler goes next); a set-up makes a new one.
void rsuser_shutdown(void);

// Setters of RsUser (baud, 0 = off; negative rates are refused) and
// RsUserDev (0 to RSUSER_DEVICE_COUNT - 1); 0 or -1.
int rsuser_set_baud(int baud, int param);
int rsuser_set_device(int device, int param);

// The interface's state.
extern int rsuser_baud;
extern int rsuser_device;
extern int rsuser_handle; // RS232_NO_HANDLE while no device is open
extern uint32_t rsuser_char_time; // cycles of ten bits: start, eight data, stop
extern uint32_t rsuser_bit_time;
extern uint32_t rsuser_cycles_per_second;
extern rsuser_start_bit_fn rsuser_start_bit;
extern rsuser_byte_fn rsuser_byte_in;
