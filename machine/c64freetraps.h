// c64freetraps.h - the trap rows for the free Kernal (the open-roms set).
//
// The free ROM set is the default because the original ROMs can't be
// shipped. Its Kernal does the serial bus and the tape with routines of its
// own, at other addresses and with other register conventions, so it has
// trap rows of its own beside the original Kernal's; the functions behind
// them adapt its conventions to the serial and tape layers. The machine
// gives the serial bus and the tape the rows that fit the loaded Kernal,
// and each row still installs only over the bytes it was written for.
//
// The serial rows trap the free Kernal's bus primitives, so that every
// caller is served (LOAD and SAVE call them directly, not through LISTEN
// and the rest):
//   $FABE  send the byte at $A4 under ATN: every LISTEN, TALK, secondary
//          address, OPEN, CLOSE, UNLISTEN and UNTALK
//   $F0C9, $F0D5  send the data byte at $A4 (the second one with EOI)
//   $FA09  CIOUT, the byte in A: sent at once, the ROM's own one-byte
//          delay is skipped
//   $EF21  receive a byte into A and $A4
//   $FB91  wait for the talker after the turn-around
// Each trap also picks the standard protocol ($A3 = 0), which the ROM would
// otherwise choose by probing the bus lines for a fast one.
// The tape rows trap its loader where it looks for a header ($E987 before
// it tells the standard format from its turbo format, $E98F for every
// further header) and where it reads the data block ($E9C3); past the last
// file of a T64 the ROM's own search runs on, as at the end of a real tape,
// until STOP.
// References: a disassembly of the open-roms Kernal image of 2021-08-24.
#pragma once

struct rom_trap;

// Each ended by a row without a name.
extern const rom_trap machine_free_serial_trap_list[];
extern const rom_trap machine_free_tape_trap_list[];
