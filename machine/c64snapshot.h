// c64snapshot.h - the snapshot of the whole machine.
//
// One snapshot file, machine name "C64", version 1.0, with every
// component's modules in a fixed order (the same for writing and reading):
// "MAINCPU"; "C64MEM" with "C64ROM" when ROMs are saved; the two CIAs; the
// SID modules; the VIC-II; "EVENT" when event mode is asked for; the tape's
// modules last.
// Not written yet because the components do not exist: the true drives'
// modules, the RAM expansion unit's (never enabled).
// A save that fails part-way leaves any older file of the same name as it
// was (the file is written beside it and renamed when complete). A load
// first reads the whole file's structure: every module header complete,
// its size inside the file, its name one of the machine's and its version
// one its owner reads, and the modules every load needs present. A file
// that fails there is refused with the machine running on untouched. A file
// of another version, or a module that fails while it is applied, leaves
// the machine partly restored and asks for a soft reset, so it never runs
// on from mixed state unnoticed.
// Both run at an instruction boundary: callers post them as main-processor
// traps.
#pragma once

// 0, or -1 when the file cannot be made or a module cannot be written.
int machine_save_snapshot(const char *name, int save_roms, int save_disks, int event_mode);
// 0, or -1 when the file cannot be opened as a C64 snapshot or fails the
// structure check (machine untouched), or its version is not 1.0 or a
// module fails while applied (then a soft reset is asked for).
int machine_load_snapshot(const char *name, int event_mode);
