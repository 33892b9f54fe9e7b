// c64rom.h - the C64's ROM images: loading, identification, Kernal revision.
//
// The Kernal, BASIC and character ROM are files found along the system-file
// path under the names held by KernalName, BasicName and ChargenName. Known
// Kernal and BASIC images are recognised by their 16-bit byte sum (the
// Kernal also by its revision byte at $FF80); an unknown image is used as
// it is, with a warning. Every Kernal load refreshes the fetch copy that
// holds the ROM traps, with the traps taken out first and put back after,
// so they follow a Kernal changed at run time; while they are out the
// machine may hand over the trap rows that fit the new Kernal.
#pragma once

// The first load, at machine set-up: RAM power-up pattern, then Kernal,
// BASIC, character ROM; the first failure ends it with -1.
int mem_load_roms(void);
// One image each; called by the setters of the names once the first load
// has run. 0 or -1.
int mem_load_kernal(const char *name);
int mem_load_basic(const char *name);
int mem_load_chargen(const char *name);
// Identifies the images in memory (after a snapshot brought ROM images);
// the Kernal check also applies KernalRev. -1 only when the patch fails.
int mem_check_kernal(void);
int mem_check_basic(void);
// Called after every new Kernal image (a load, a snapshot's ROMs) while no
// trap is installed; none by default.
void mem_set_kernal_replaced_hook(void (*hook)(void));
void mem_kernal_replaced(void);
// 1 once the machine has loaded its ROMs (the name setters only record the
// name before that).
int mem_roms_loaded(void);
