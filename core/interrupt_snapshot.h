// interrupt_snapshot.h - the interrupt state's part of a processor snapshot.
//
// A processor's snapshot module carries its interrupt record in two pieces:
// the clocks (when IRQ and NMI were raised, the current run of stolen
// cycles) and the line counts with the pending requests. The sources' own
// line bits are not saved: each chip's module restores its line afterwards.
// Snapshots from before the counts were saved end after the clocks; then
// the counts are rebuilt from the chips' lines as their modules are read.
#pragma once

#include "core/interrupt.h"

struct snapshot_module;

// Four 32-bit words: irq clock, nmi clock, stolen run length, stolen run end.
int interrupt_snapshot_write_clocks(interrupt_state *state, snapshot_module *module);
// Three 32-bit words: nirq, nnmi, pending.
int interrupt_snapshot_write_lines(interrupt_state *state, snapshot_module *module);
// Clears every line, count and pending request, reads the clocks and turns
// restore counting on (the chips' reloads then count their lines).
int interrupt_snapshot_read_clocks(interrupt_state *state, snapshot_module *module);
// Reads the counts and pending requests (NMI, IRQ and reset only) and turns
// restore counting off; a module that ends before them is accepted (0)
// with counting left on.
int interrupt_snapshot_read_lines(interrupt_state *state, snapshot_module *module);
