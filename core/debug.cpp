// debug.cpp - debugging settings of the whole program.

#include "core/debug.h"

#include "core/resources.h"

// Keeps the core-dump switch in a global and ties it to an integer setting, whose setter stores
// the new value.
int debug_do_core_dump = 0;

// Takes any integer as given and never refuses one.
static int debug_set_do_core_dump(int value, int param)
{
    debug_do_core_dump = value;
    return 0;
}

static const resource_declaration debug_resources[] = {
    resource_int("DoCoreDump", 0, &debug_do_core_dump, debug_set_do_core_dump),
    resource_end(),
};

int debug_register_resources(void)
{
    return resource_add_table(debug_resources);
}
