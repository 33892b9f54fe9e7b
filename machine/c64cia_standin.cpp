// c64cia_standin.cpp - two inert CIAs, until the CIA model exists (see
// c64cia.h).

#include "machine/c64cia.h"

namespace {

uint8_t cia_standin_regs[2][16];

uint8_t cia_standin_read(int chip, uint16_t address)
{
    unsigned reg = address & 0x0f;
    if (reg <= 1)
        return 0xff; // nothing pulls a port line low
    if (reg == 0x0d)
        return 0; // no interrupt source is ever active
    return cia_standin_regs[chip][reg];
}

} // namespace

uint8_t cia1_read(uint16_t address)
{
    return cia_standin_read(0, address);
}

void cia1_store(uint16_t address, uint8_t value)
{
    cia_standin_regs[0][address & 0x0f] = value;
}

uint8_t cia1_peek(uint16_t address)
{
    return cia_standin_read(0, address);
}

uint8_t cia2_read(uint16_t address)
{
    return cia_standin_read(1, address);
}

void cia2_store(uint16_t address, uint8_t value)
{
    cia_standin_regs[1][address & 0x0f] = value;
}

uint8_t cia2_peek(uint16_t address)
{
    return cia_standin_read(1, address);
}
