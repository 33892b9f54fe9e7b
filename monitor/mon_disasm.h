// mon_disasm.h - one instruction as a line of text: its bytes, mnemonic
// and operand, with label names in place of addresses; the d command.
#pragma once

#include <cstdint>

#include "monitor/mon.h"

// The text of the instruction in the given bytes (overwritten by the next
// call); *length receives its length.
const char *mon_disasm_format(int memspace, uint16_t address, uint8_t b0, uint8_t b1,
                              uint8_t b2, uint8_t b3, int hex, int *length);
// Prints the instruction at address (with its label line); its length.
int mon_disassemble_instruction(mon_space_addr address);
void mon_disassemble_range(mon_space_addr start, mon_space_addr end);
// The disassembly view's line: a label line first (length 0) when the
// label state is clear and a label is there; a new text.
char *mon_disasm_line_text(int memspace, uint16_t address, int hex, int *length, int *label_state);
