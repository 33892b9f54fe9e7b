// romtrap.h - ROM traps: host routines in place of Kernal routines.
#pragma once

// Called when the processor fetches a BRK while the Kernal is visible at PC,
// with the registers exported: -1 when no trap sits at PC, 0 when the trap
// handled the call (PC is its resume address), else the ROM's own three
// instruction bytes (byte 0 | byte 1 << 8 | byte 2 << 16) to execute.
int rom_trap_dispatch(void);
