// reu_standin.cpp - the absent RAM expansion unit, until the unit is built
// (see reu.h).

#include "machine/reu.h"

int reu_enabled = 0;

uint8_t reu_read(uint16_t reg)
{
    return 0;
}

void reu_store(uint16_t reg, uint8_t value)
{
}

void reu_dma(int trigger)
{
}
