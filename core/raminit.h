// raminit.h - the RAM power-up pattern.
//
// RAM chips power up holding blocks of equal bytes; some programs depend on
// it. The pattern is a start byte inverted after every block of
// RAMInitValueInvert bytes and again after every block of
// RAMInitPatternInvert bytes.
#pragma once

#include <cstddef>
#include <cstdint>

int raminit_register_resources(void);
int raminit_register_options(void);
size_t raminit_fill(uint8_t *memory, size_t length);
const char *raminit_format_preview(void);
