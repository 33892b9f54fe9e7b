// cia_snapshot.h - one 6526's snapshot module, named after the chip.
//
// Holds the whole chip: ports, timers with their pipeline state, time of
// day with latch and alarm, the serial shifter, the interrupt flags, the
// age of the last ICR read and whether the interrupt line is asserted, so
// that a restored machine continues cycle for cycle. Clocks are stored
// relative to the owner's clock at the time of writing.
// Version 1.2. Modules of any 1.x are read: 1.0 has no timer state words
// (they are rebuilt from the control registers), 1.1 has no serial byte.
// The line byte at the end is read when present; without it the line is
// restored released.
#pragma once

#include "machine/cia.h"

struct snapshot_file;

// 0, or -1 when the module cannot be written.
int cia_write_module(cia_chip *chip, snapshot_file *file);
// 0, or -1 when the module is absent (chip untouched), of another major
// version (error line on the chip's log, chip untouched), too short for
// its version, or cannot be finished.
int cia_read_module(cia_chip *chip, snapshot_file *file);
// 0 when the chip's module of this version can be read, else -1 with the
// version message on the chip's log.
int cia_snapshot_check_version(const cia_chip *chip, uint8_t major, uint8_t minor);
