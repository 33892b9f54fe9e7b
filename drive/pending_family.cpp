// pending_family.cpp - placeholders for the serial-bus family's share of
// the memory map while it is being built; each goes when its module has it.
#include "drive/iecdrive.h"

void iec_family_map_memory(drivecpu_state *, int) {}
