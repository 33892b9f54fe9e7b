// ieee488.h - the IEEE-488 bus, as the machine reaches it.
//
// The bus keeps its own copy of the VirtualDevices setting (its virtual
// devices answer only while it is on). The bus is not built yet: until it
// is, only the copy exists.
#pragma once

extern int ieee488_virtual_devices;

// Hands the VirtualDevices value to the bus.
void machine_set_ieee_traps(int value);
