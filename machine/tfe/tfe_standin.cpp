// tfe_standin.cpp - the absent ethernet cartridge, until it is built (see
// tfe.h).

#include "machine/tfe/tfe.h"

int tfe_enabled = 0;

uint8_t tfe_read(uint16_t reg)
{
    return 0;
}

void tfe_store(uint16_t reg, uint8_t value)
{
}
