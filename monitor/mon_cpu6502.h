// mon_cpu6502.h - the 6502 family for the monitor: addressing modes, the
// 256 opcodes with the undocumented ones, registers and the one-line
// assembler.
#pragma once

#include <cstdint>

#include "monitor/mon.h"

enum {
    MON_MODE_IMPLIED = 0,
    MON_MODE_ACCUMULATOR,
    MON_MODE_IMMEDIATE,
    MON_MODE_ZERO_PAGE,
    MON_MODE_ZERO_PAGE_X,
    MON_MODE_ZERO_PAGE_Y,
    MON_MODE_ABSOLUTE,
    MON_MODE_ABSOLUTE_X,
    MON_MODE_ABSOLUTE_Y,
    MON_MODE_INDIRECT,
    MON_MODE_INDIRECT_X,
    MON_MODE_INDIRECT_Y,
    MON_MODE_RELATIVE
};
constexpr int MON_REG_STATUS = 5;

void mon_cpu6502_fill(mon_cpu_kind *kind);
const mon_opcode_entry *mon_cpu6502_opcode_info(uint8_t opcode, uint8_t byte1, uint8_t byte2);
int mon_cpu6502_mode_length(int mode);
unsigned mon_cpu6502_reg_get(int memspace, int reg);
void mon_cpu6502_reg_set(int memspace, int reg, unsigned value);
void mon_cpu6502_reg_print(int memspace);
int mon_asm6502_line(const char *mnemonic, uint32_t operand);
