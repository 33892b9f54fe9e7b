// asm6502.h - a very small 6502 assembler for test programs.
//
// Tests write the machine code they run as calls, one per instruction, with
// labels for branches and jumps; the result is the bytes and the address of
// every label. Only what the tests use is here; op() emits any opcode with
// its operand bytes. A branch to a label resolved later is patched at
// finish(); a branch out of range makes finish() fail the test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct asm6502 {
    uint16_t origin;
    std::vector<uint8_t> code;
    std::map<std::string, uint16_t> labels;
    struct fixup {
        size_t at;
        std::string label;
        bool relative;
    };
    std::vector<fixup> fixups;

    explicit asm6502(uint16_t org) : origin(org) {}

    uint16_t pc() const { return static_cast<uint16_t>(origin + code.size()); }
    void label(const std::string &name) { labels[name] = pc(); }
    uint16_t at(const std::string &name) const { return labels.at(name); }

    void op(uint8_t opcode) { code.push_back(opcode); }
    void op8(uint8_t opcode, uint8_t operand)
    {
        code.push_back(opcode);
        code.push_back(operand);
    }
    void op16(uint8_t opcode, uint16_t operand)
    {
        code.push_back(opcode);
        code.push_back(static_cast<uint8_t>(operand));
        code.push_back(static_cast<uint8_t>(operand >> 8));
    }
    void op_label(uint8_t opcode, const std::string &target)
    {
        code.push_back(opcode);
        fixups.push_back({code.size(), target, false});
        code.push_back(0);
        code.push_back(0);
    }
    void branch(uint8_t opcode, const std::string &target)
    {
        code.push_back(opcode);
        fixups.push_back({code.size(), target, true});
        code.push_back(0);
    }

    // The instructions the tests use (cycles on the 6510 in brackets).
    void nop(int count = 1) { for (int i = 0; i < count; i++) op(0xea); }   // [2]
    void sei() { op(0x78); }
    void cli() { op(0x58); }
    void rti() { op(0x40); }
    void rts() { op(0x60); }
    void pha() { op(0x48); }
    void pla() { op(0x68); }
    void inx() { op(0xe8); }
    void dex() { op(0xca); }
    void iny() { op(0xc8); }
    void dey() { op(0x88); }
    void lda_imm(uint8_t v) { op8(0xa9, v); }                                 // [2]
    void ldx_imm(uint8_t v) { op8(0xa2, v); }
    void ldy_imm(uint8_t v) { op8(0xa0, v); }
    void cmp_imm(uint8_t v) { op8(0xc9, v); }
    void lda_abs(uint16_t a) { op16(0xad, a); }                               // [4]
    void ldx_abs(uint16_t a) { op16(0xae, a); }
    void ldy_abs(uint16_t a) { op16(0xac, a); }
    void sta_abs(uint16_t a) { op16(0x8d, a); }                               // [4], writes at 4
    void stx_abs(uint16_t a) { op16(0x8e, a); }
    void sty_abs(uint16_t a) { op16(0x8c, a); }
    void inc_abs(uint16_t a) { op16(0xee, a); }                               // [6], writes at 5, 6
    void lsr_abs(uint16_t a) { op16(0x4e, a); }
    void bit_zp(uint8_t a) { op8(0x24, a); }                                  // [3]
    void lda_absx(uint16_t a) { op16(0xbd, a); }
    void sta_absx(uint16_t a) { op16(0x9d, a); }
    void jmp(const std::string &target) { op_label(0x4c, target); }          // [3]
    void jmp_abs(uint16_t a) { op16(0x4c, a); }
    void jsr(const std::string &target) { op_label(0x20, target); }
    void bne(const std::string &target) { branch(0xd0, target); }
    void beq(const std::string &target) { branch(0xf0, target); }
    void bpl(const std::string &target) { branch(0x10, target); }
    void bmi(const std::string &target) { branch(0x30, target); }
    void bcc(const std::string &target) { branch(0x90, target); }
    void bcs(const std::string &target) { branch(0xb0, target); }

    // Resolves the labels; false when one is missing or a branch is too far.
    bool finish()
    {
        for (const fixup &f : fixups) {
            auto it = labels.find(f.label);
            if (it == labels.end())
                return false;
            if (f.relative) {
                int from = origin + static_cast<int>(f.at) + 1;
                int delta = it->second - from;
                if (delta < -128 || delta > 127)
                    return false;
                code[f.at] = static_cast<uint8_t>(delta);
            } else {
                code[f.at] = static_cast<uint8_t>(it->second);
                code[f.at + 1] = static_cast<uint8_t>(it->second >> 8);
            }
        }
        return true;
    }
};
