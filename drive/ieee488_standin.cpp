// ieee488_standin.cpp - the bus's copy of VirtualDevices, until the bus
// exists (see ieee488.h).

#include "drive/ieee488.h"

int ieee488_virtual_devices = 0;

void machine_set_ieee_traps(int value)
{
    ieee488_virtual_devices = value;
}
