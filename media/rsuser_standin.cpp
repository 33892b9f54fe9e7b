// rsuser_standin.cpp - the user-port RS232's set-up, until the interface
// exists (see rsuser.h).

#include "media/rsuser.h"

uint32_t rsuser_cycles_per_second = 0;
rsuser_start_bit_fn rsuser_start_bit = nullptr;
rsuser_byte_fn rsuser_byte_in = nullptr;

void rsuser_setup(uint32_t cycles_per_second, rsuser_start_bit_fn start_bit,
                  rsuser_byte_fn byte_in)
{
    rsuser_cycles_per_second = cycles_per_second;
    rsuser_start_bit = start_bit;
    rsuser_byte_in = byte_in;
}
