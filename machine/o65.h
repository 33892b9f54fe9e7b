// o65.h - relocation of o65 object files, as far as the tune player's
// driver needs it.
//
// Models: the 6502 o65 format with 16-bit sizes and byte-wise relocation;
// the text segment is moved to a new address (data, bss and zero page keep
// theirs), its word, high-byte and low-byte entries are patched, and the
// exported globals of the text segment follow it.
// Not modelled: 32-bit sizes, page-wise relocation, undefined references
// (their entries are skipped, never patched). Every offset the file gives
// is checked against the image and its segments: a file that points
// outside them is refused, not followed.
// Reference: Andre Fachat's "o65 file format" description (version 1.3).
#pragma once

#include <cstddef>
#include <cstdint>

// Relocates the text segment of the o65 image to address. On success the
// image's first *length bytes become the relocated text segment and 1 is
// returned; a refused image gives 0 (its bytes may have been changed).
int o65_relocate(uint8_t *image, size_t *length, uint16_t address);
