// cpu6510.h - register record and status byte of a 6502-family processor.
//
// The interpreter keeps the status flags split: N and Z as the last result
// byte (N is its bit 7, Z is set while it is 0), every other flag in P. The
// record below is the layout every 6502-family processor of the system
// exports at its call-outs (ROM traps, the monitor, snapshots); inside the
// running loop the registers live in local variables and the record is stale.
// Reference: MOS 6500 microprocessor family hardware and programming manuals.
#pragma once

#include <cstdint>

struct cpu6510_registers {
    uint32_t pc;
    uint8_t a;
    uint8_t x;
    uint8_t y;
    uint8_t sp;
    uint8_t p; // C, I, D, B, bit 5, V; bits 1 and 7 are always 0
    uint8_t n; // the N flag is bit 7
    uint8_t z; // the Z flag is set while this byte is 0
};

constexpr uint8_t P_CARRY = 0x01, P_ZERO = 0x02, P_INTERRUPT = 0x04, P_DECIMAL = 0x08,
                  P_BREAK = 0x10, P_UNUSED = 0x20, P_OVERFLOW = 0x40, P_SIGN = 0x80;

// Bits of the last-opcode word beside the opcode: the interrupt timing that
// the instruction just executed leaves for the next boundary.
constexpr uint32_t OPINFO_DELAYS_INTERRUPT = 0x100; // taken branch within the page
constexpr uint32_t OPINFO_ENABLES_IRQ = 0x200;      // SEI/PLP set I: an IRQ still gets in
constexpr uint32_t OPINFO_DISABLES_IRQ = 0x400;     // CLI/PLP cleared I: none yet
constexpr uint32_t OPINFO_IRQ_VECTOR_READ = 0x800;  // BRK or IRQ entry: an NMI may take it over

// The status byte as pushed or saved, B and bit 5 as they are in P plus bit 5.
inline uint8_t cpu6510_status_get(const cpu6510_registers &r)
{
    return static_cast<uint8_t>((r.n & P_SIGN) | r.p | P_UNUSED | (r.z == 0 ? P_ZERO : 0));
}

// A pulled or loaded status byte: bits 4 and 5 stay as loaded.
inline void cpu6510_status_set(cpu6510_registers &r, uint8_t value)
{
    r.p = value & 0x7d;
    r.n = value;
    r.z = (value & P_ZERO) ? 0 : 1;
}
