// romtrap.cpp - ROM traps.

#include "core/romtrap.h"

// No trap is registered yet: every BRK in the Kernal is a real BRK.
int rom_trap_dispatch(void)
{
    return -1;
}
