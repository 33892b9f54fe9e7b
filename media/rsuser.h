// rsuser.h - the RS232 interface on the user port, as CIA2 reaches it.
//
// A received byte reaches CIA2 as a FLAG edge for its start bit and then the
// byte itself in the serial register, bits in reverse order.
// The interface is not built yet: until it is, set-up only keeps what the
// machine hands over; no byte is ever received.
#pragma once

#include <cstdint>

typedef void (*rsuser_start_bit_fn)(void);
typedef void (*rsuser_byte_fn)(uint8_t value);

void rsuser_setup(uint32_t cycles_per_second, rsuser_start_bit_fn start_bit,
                  rsuser_byte_fn byte_in);

// What set-up was given.
extern uint32_t rsuser_cycles_per_second;
extern rsuser_start_bit_fn rsuser_start_bit;
extern rsuser_byte_fn rsuser_byte_in;
