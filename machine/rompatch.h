// rompatch.h - patching the Kernal in memory to another revision.
//
// The Kernal revisions differ in nineteen places (the start-up banner, the
// colour of cleared screen cells, the tape and serial timing, the SX-64's
// disk default); the patch writes one revision's bytes there, into the
// Kernal image and its fetch copy. Revision "0" (901227-01), "3"
// (901227-03), "67" or "sx" (the SX-64's 251104-04) and "100" or "4064" (the
// PET 64 / Educator 64's 901246-01).
#pragma once

// 0 done or nothing to do, -1 refused (with the reason in the log).
int rompatch_kernal(const char *revision);
