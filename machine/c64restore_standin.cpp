// c64restore_standin.cpp - the RESTORE key without its NMI source (see
// c64restore.h).

#include "machine/c64restore.h"

int machine_set_restore_key(int pressed)
{
    return 1;
}
