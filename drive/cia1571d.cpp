// cia1571d.cpp - the 1571's CIA: a chip with unwired ports.

#include "drive/cia1571d.h"

#include "drive/ciad.h"

// Ties the shared CIA code to the cia1571 chip in a drive's state; setup and init use the ciad
// helpers, the rest call the chip core directly.
void cia1571d_setup_context(drivecpu_state *cpu)
{
    ciad_fill_common(cpu, &cpu->cia1571, "CIA1571D%d", nullptr);
}

void cia1571d_init(drivecpu_state *cpu)
{
    ciad_init_chip<&drivecpu_state::cia1571>(cpu);
}

void cia1571d_reset(drivecpu_state *cpu)
{
    cia_chip_reset(&cpu->cia1571);
}

void cia1571d_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cia_write_register(&cpu->cia1571, address, value);
}

uint8_t cia1571d_read(drivecpu_state *cpu, uint16_t address)
{
    return cia_read_register(&cpu->cia1571, address);
}

uint8_t cia1571d_peek(drivecpu_state *cpu, uint16_t address)
{
    // Reading a CIA's interrupt register clears its flags, so a peek must not go through
    // cia_read_register.
    return cia_peek_register(&cpu->cia1571, address);
}
