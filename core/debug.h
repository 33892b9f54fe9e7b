// debug.h - debugging settings of the whole program.
#pragma once

// DoCoreDump: 0 catches crashes and exits through the exit routine, 1 leaves
// them to the system so that a core dump is written.
extern int debug_do_core_dump;

int debug_register_resources(void);
