// c64restore.h - the C64's RESTORE key.
//
// RESTORE is not part of the key matrix: it drives the processor's NMI line
// directly. The NMI source is not wired yet; until it is, the key is
// accepted and changes nothing.
#pragma once

// Returns 1 (handled).
int machine_set_restore_key(int pressed);
