// cpu6510_ops.h - addressing modes and operations of the 6510 interpreter.
//
// Every helper advances the processor clock in steps so that each bus access
// happens with the clock at the cycle the chips are built to see it (see the
// table below), and leaves the clock at the instruction's end. A handler
// that steals cycles during an access moves every later access and the end
// by the same amount, because the helpers only ever add to the clock.
//
// Clock offsets from the fetch (t), per mode; "zp" marks the zero-page path,
// the others go through the page handlers:
//   mode        read            store              read-modify-write
//   zp          zp +2; 3        zp +3; 3           zp +2, +5; 5
//   zp,X/Y      zp +2; 4        zp +4; 4           zp +2, +6; 6
//   abs         +3; 4           +4; 4              +3, +6; 6
//   abs,X/Y     +3 (crossing: extra +3, +4; 5)     extra +3, +5; 5   extra +3, +4, +7; 7
//   (zp,X)      +2; 6           +6; 6              +2, +8; 8
//   (zp),Y      +2; 5 (crossing: extra +2, +3; 6)  extra +5, +6; 6   extra +5, +6, +8; 8
// "extra" is the read of the uncorrected address (the high byte not yet
// carried) that the processor makes while it adds the index. Several
// offsets are earlier than the processor's own cycle (zp,X, the indirect
// modes): the video chip's cycle stealing and the chips' register timing are
// built against these offsets, so they stay. The dummy accesses of the real
// chip that no chip can observe on this machine are not made: the dummy
// reads of implied, stack and branch cycles, the base read of zp,X and
// (zp,X), and the write of the unchanged value in read-modify-write
// instructions, which the store handlers that care reproduce from
// the read-modify-write flag instead.
//
// Decimal mode is the NMOS one, invalid BCD digits included: Z from the
// binary sum, N and V from the intermediate result, SBC's flags binary.
#pragma once

#include <cstdint>

#include "machine/cpu6510.h"

#define CPU6510_INLINE [[gnu::always_inline]] inline

enum cpu6510_rmw_op { RMW_ASL, RMW_LSR, RMW_ROL, RMW_ROR, RMW_INC, RMW_DEC };

// The state one instruction works on: the bus policy, the registers (local
// variables of the loop, by reference), the processor clock and the fetched
// word (opcode, then the two bytes after it).
template <class Bus>
struct cpu6510_ops {
    Bus &bus;
    cpu6510_registers &r;
    uint32_t &clk;
    uint32_t op;
    // The requests the loop looks at a boundary: all, or all but IRQ while
    // it cannot be taken. Only the loop narrows it, after serving requests
    // with I set; whatever may clear I widens it again.
    uint32_t serve_mask;

    CPU6510_INLINE uint8_t b1() const { return static_cast<uint8_t>(op >> 8); }
    CPU6510_INLINE uint32_t absolute() const { return (op >> 8) & 0xffff; }
    CPU6510_INLINE void advance(uint32_t length) { r.pc = (r.pc + length) & 0xffff; }

    // ---- flags and arithmetic -------------------------------------------

    CPU6510_INLINE void set_nz(uint8_t v) { r.n = r.z = v; }
    CPU6510_INLINE void set_carry(bool c) { r.p = c ? (r.p | P_CARRY) : (r.p & ~P_CARRY); }
    CPU6510_INLINE void set_overflow(bool v)
    {
        if (v) {
            r.p |= P_OVERFLOW;
        } else {
            bus.overflow_cleared();
            r.p &= ~P_OVERFLOW;
        }
    }
    CPU6510_INLINE unsigned carry() const { return r.p & P_CARRY; }

    CPU6510_INLINE void adc(uint8_t m)
    {
        unsigned a = r.a, c = carry();
        if (!(r.p & P_DECIMAL)) {
            unsigned s = a + m + c;
            set_carry(s > 0xff);
            set_overflow(((a ^ s) & (m ^ s) & 0x80) != 0);
            r.a = static_cast<uint8_t>(s);
            set_nz(r.a);
            return;
        }
        int lo = static_cast<int>((a & 0x0f) + (m & 0x0f) + c);
        if (lo > 9)
            lo += 6;
        int s = (lo & 0x0f) + static_cast<int>(a & 0xf0) + static_cast<int>(m & 0xf0);
        if (lo > 0x0f)
            s += 0x10;
        r.z = static_cast<uint8_t>(a + m + c);
        r.n = static_cast<uint8_t>(s);
        set_overflow(((a ^ static_cast<unsigned>(s)) & 0x80) && !((a ^ m) & 0x80));
        if ((s & 0x1f0) > 0x90)
            s += 0x60;
        set_carry((s & 0xff0) > 0xf0);
        r.a = static_cast<uint8_t>(s);
    }

    CPU6510_INLINE void sbc(uint8_t m)
    {
        unsigned a = r.a, c = carry();
        uint32_t d = a - m - (1 - c);
        set_carry(d < 0x100);
        set_overflow(((a ^ d) & 0x80) && ((a ^ m) & 0x80));
        set_nz(static_cast<uint8_t>(d));
        if (!(r.p & P_DECIMAL)) {
            r.a = static_cast<uint8_t>(d);
            return;
        }
        int lo = static_cast<int>(a & 0x0f) - static_cast<int>(m & 0x0f) - static_cast<int>(1 - c);
        int high = static_cast<int>(a & 0xf0) - static_cast<int>(m & 0xf0);
        int u = (lo & 0x10) ? (((lo - 6) & 0x0f) | (high - 0x10)) : ((lo & 0x0f) | high);
        if (u & 0x100)
            u -= 0x60;
        r.a = static_cast<uint8_t>(u);
    }

    CPU6510_INLINE void compare(uint8_t reg, uint8_t m)
    {
        set_carry(reg >= m);
        set_nz(static_cast<uint8_t>(reg - m));
    }

    CPU6510_INLINE void bit(uint8_t m)
    {
        r.n = m;
        set_overflow((m & 0x40) != 0);
        r.z = r.a & m;
    }

    CPU6510_INLINE uint8_t modify(cpu6510_rmw_op kind, uint8_t m)
    {
        uint8_t v = m;
        switch (kind) {
        case RMW_ASL:
            set_carry(m & 0x80);
            v = static_cast<uint8_t>(m << 1);
            break;
        case RMW_LSR:
            set_carry(m & 0x01);
            v = m >> 1;
            break;
        case RMW_ROL:
            v = static_cast<uint8_t>((m << 1) | carry());
            set_carry(m & 0x80);
            break;
        case RMW_ROR:
            v = static_cast<uint8_t>((m >> 1) | (carry() << 7));
            set_carry(m & 0x01);
            break;
        case RMW_INC:
            v = static_cast<uint8_t>(m + 1);
            break;
        case RMW_DEC:
            v = static_cast<uint8_t>(m - 1);
            break;
        }
        set_nz(v);
        return v;
    }

    CPU6510_INLINE void lda(uint8_t v) { set_nz(r.a = v); }
    CPU6510_INLINE void ldx(uint8_t v) { set_nz(r.x = v); }
    CPU6510_INLINE void ldy(uint8_t v) { set_nz(r.y = v); }
    CPU6510_INLINE void lax(uint8_t v) { set_nz(r.a = r.x = v); }
    CPU6510_INLINE void ora(uint8_t v) { set_nz(r.a |= v); }
    CPU6510_INLINE void and_(uint8_t v) { set_nz(r.a &= v); }
    CPU6510_INLINE void eor(uint8_t v) { set_nz(r.a ^= v); }

    // ---- read instructions ----------------------------------------------

    CPU6510_INLINE uint8_t rd_imm()
    {
        clk += 2;
        advance(2);
        return b1();
    }
    CPU6510_INLINE uint8_t rd_zp()
    {
        clk += 2;
        uint8_t v = bus.zero_page_read(b1());
        clk += 1;
        advance(2);
        return v;
    }
    CPU6510_INLINE uint8_t rd_zpi(uint8_t index)
    {
        clk += 2;
        uint8_t v = bus.zero_page_read(static_cast<uint8_t>(b1() + index));
        clk += 2;
        advance(2);
        return v;
    }
    CPU6510_INLINE uint8_t rd_abs()
    {
        clk += 3;
        uint8_t v = bus.read(absolute());
        clk += 1;
        advance(3);
        return v;
    }
    // The read of the uncorrected address (the index added to the low byte
    // only) that the processor makes while it carries into the high byte.
    // Returns the effective address, not reduced to 16 bits: one past $FFFF
    // goes to the rows' extra entry, which serves page $00.
    CPU6510_INLINE uint32_t uncorrected_read(uint32_t base, uint8_t index)
    {
        uint32_t e = base + index;
        uint32_t uncorrected = (base & 0xff00) | (e & 0xff);
        if constexpr (requires { bus.read_unused(uncorrected); })
            bus.read_unused(uncorrected);
        else
            bus.read(uncorrected);
        return e;
    }
    // Indexed read from base: the uncorrected address is read first only
    // when the index carries into the high byte. lead is the offset of the
    // first read (3 for abs, 2 for (zp),Y), tail the cycles after the last.
    CPU6510_INLINE uint8_t rd_indexed(uint32_t base, uint8_t index, uint32_t lead, uint32_t tail)
    {
        uint32_t e = base + index;
        clk += lead;
        if ((e ^ base) & 0xff00) {
            uncorrected_read(base, index);
            clk += 1;
        }
        uint8_t v = bus.read(e);
        clk += tail;
        return v;
    }
    CPU6510_INLINE uint8_t rd_absi(uint8_t index)
    {
        advance(3);
        return rd_indexed(absolute(), index, 3, 1);
    }
    CPU6510_INLINE uint32_t pointer_indx()
    {
        uint8_t z = static_cast<uint8_t>(b1() + r.x);
        uint32_t lo = bus.zero_page_read(z);
        return lo | (static_cast<uint32_t>(bus.zero_page_read(static_cast<uint8_t>(z + 1))) << 8);
    }
    CPU6510_INLINE uint32_t pointer_indy()
    {
        uint32_t lo = bus.zero_page_read(b1());
        return lo | (static_cast<uint32_t>(bus.zero_page_read(static_cast<uint8_t>(b1() + 1))) << 8);
    }
    CPU6510_INLINE uint8_t rd_indx()
    {
        uint32_t address = pointer_indx();
        clk += 2;
        uint8_t v = bus.read(address);
        clk += 4;
        advance(2);
        return v;
    }
    CPU6510_INLINE uint8_t rd_indy()
    {
        uint32_t pointer = pointer_indy();
        advance(2);
        return rd_indexed(pointer, r.y, 2, 3);
    }

    // ---- store instructions ---------------------------------------------

    CPU6510_INLINE void st_zp(uint8_t v)
    {
        clk += 3;
        bus.zero_page_store(b1(), v);
        advance(2);
    }
    CPU6510_INLINE void st_zpi(uint8_t index, uint8_t v)
    {
        clk += 4;
        bus.zero_page_store(static_cast<uint8_t>(b1() + index), v);
        advance(2);
    }
    // SAX zp,Y stores through the page handlers, unlike the other zp stores.
    CPU6510_INLINE void st_zpi_page(uint8_t index, uint8_t v)
    {
        clk += 4;
        bus.store(static_cast<uint8_t>(b1() + index), v);
        advance(2);
    }
    CPU6510_INLINE void st_abs(uint8_t v)
    {
        clk += 4;
        bus.store(absolute(), v);
        advance(3);
    }
    // SHA, SHS, SHY, SHX: the stored value is the register mask AND the
    // high byte of the effective address plus one, and it goes to the
    // effective address also when the index crosses a page.
    CPU6510_INLINE static uint8_t sh_value(uint8_t mask, uint32_t e)
    {
        return mask & static_cast<uint8_t>((e >> 8) + 1);
    }
    // Indexed stores always read the uncorrected address first; sh selects
    // the value of SHA, SHS, SHY and SHX.
    CPU6510_INLINE void st_absi(uint8_t index, uint8_t v, bool sh = false)
    {
        clk += 3;
        uint32_t e = uncorrected_read(absolute(), index);
        clk += 2;
        bus.store(e, sh ? sh_value(v, e) : v);
        advance(3);
    }
    CPU6510_INLINE void st_indx(uint8_t v)
    {
        uint32_t address = pointer_indx();
        clk += 6;
        bus.store(address, v);
        advance(2);
    }
    CPU6510_INLINE void st_indy(uint8_t v, bool sh = false)
    {
        uint32_t base = pointer_indy();
        clk += 5;
        uint32_t e = uncorrected_read(base, r.y);
        clk += 1;
        bus.store(e, sh ? sh_value(v, e) : v);
        advance(2);
    }
    CPU6510_INLINE void sh_absi(uint8_t index, uint8_t mask) { st_absi(index, mask, true); }
    CPU6510_INLINE void sh_indy(uint8_t mask) { st_indy(mask, true); }

    // ---- read-modify-write instructions -----------------------------------

    // The final store, the only one made: the store handler sees the flag
    // and can reproduce the processor's write of the unchanged value one
    // cycle earlier where the hardware notices it.
    CPU6510_INLINE uint8_t rmw_store(uint32_t address, cpu6510_rmw_op kind, uint8_t m)
    {
        uint8_t v = modify(kind, m);
        bus.rmw_set(1);
        bus.store(address, v);
        bus.rmw_set(0);
        return v;
    }
    CPU6510_INLINE uint8_t rmw_zp(cpu6510_rmw_op kind)
    {
        clk += 2;
        uint8_t m = bus.zero_page_read(b1());
        clk += 3;
        advance(2);
        return rmw_store(b1(), kind, m);
    }
    // DEC zp,X and DCP zp,X read through the page handlers (page_read).
    CPU6510_INLINE uint8_t rmw_zpx(cpu6510_rmw_op kind, bool page_read = false)
    {
        uint8_t address = static_cast<uint8_t>(b1() + r.x);
        clk += 2;
        uint8_t m = page_read ? bus.read(address) : bus.zero_page_read(address);
        clk += 4;
        advance(2);
        return rmw_store(address, kind, m);
    }
    // The operand read through the page handlers with the clock already at
    // the read, then the final store gap cycles later.
    CPU6510_INLINE uint8_t rmw_at(uint32_t address, cpu6510_rmw_op kind, uint32_t gap, uint32_t length)
    {
        uint8_t m = bus.read(address);
        clk += gap;
        advance(length);
        return rmw_store(address, kind, m);
    }
    CPU6510_INLINE uint8_t rmw_abs(cpu6510_rmw_op kind)
    {
        clk += 3;
        return rmw_at(absolute(), kind, 3, 3);
    }
    CPU6510_INLINE uint8_t rmw_absi(cpu6510_rmw_op kind, uint8_t index)
    {
        clk += 3;
        uint32_t e = uncorrected_read(absolute(), index);
        clk += 1;
        return rmw_at(e, kind, 3, 3);
    }
    CPU6510_INLINE uint8_t rmw_indx(cpu6510_rmw_op kind)
    {
        uint32_t address = pointer_indx();
        clk += 2;
        return rmw_at(address, kind, 6, 2);
    }
    CPU6510_INLINE uint8_t rmw_indy(cpu6510_rmw_op kind)
    {
        uint32_t base = pointer_indy();
        clk += 5;
        uint32_t e = uncorrected_read(base, r.y);
        clk += 1;
        return rmw_at(e, kind, 2, 2);
    }

    // ---- implied, stack, jumps --------------------------------------------

    CPU6510_INLINE void implied() { clk += 2; advance(1); }
    // NOOP zp and zp,X make no bus access at all.
    CPU6510_INLINE void skip(uint32_t cycles, uint32_t length)
    {
        clk += cycles;
        advance(length);
    }

    CPU6510_INLINE void push(uint8_t v) { bus.stack_store(r.sp--, v); }
    CPU6510_INLINE uint8_t pull() { return bus.stack_read(++r.sp); }

    CPU6510_INLINE void jump(uint32_t target)
    {
        r.pc = target & 0xffff;
        bus.window_update(r.pc);
    }

    CPU6510_INLINE void branch(bool taken)
    {
        uint32_t next = (r.pc + 2) & 0xffff;
        if (!taken) {
            clk += 2;
            r.pc = next;
            return;
        }
        uint32_t target = (next + static_cast<uint32_t>(static_cast<int8_t>(b1()))) & 0xffff;
        if ((target ^ next) & 0xff00) {
            clk += 4;
        } else {
            clk += 3;
            // The processor tests for interrupts before the extra cycle.
            bus.last_opcode() |= OPINFO_DELAYS_INTERRUPT;
        }
        jump(target);
    }

    CPU6510_INLINE void set_interrupt_flag(bool on)
    {
        bool was = r.p & P_INTERRUPT;
        if (on && !was)
            bus.last_opcode() |= OPINFO_ENABLES_IRQ;
        else if (!on && was)
            bus.last_opcode() |= OPINFO_DISABLES_IRQ;
        if (!on)
            serve_mask = ~0u;
        r.p = on ? (r.p | P_INTERRUPT) : (r.p & ~P_INTERRUPT);
    }

    CPU6510_INLINE void php()
    {
        bus.overflow_sync(r);
        push(cpu6510_status_get(r) | P_BREAK);
        clk += 3;
        advance(1);
    }
    CPU6510_INLINE void plp()
    {
        uint8_t v = pull();
        bool i = v & P_INTERRUPT;
        set_interrupt_flag(i);
        cpu6510_status_set(r, v);
        clk += 4;
        advance(1);
    }
    CPU6510_INLINE void rti()
    {
        cpu6510_status_set(r, pull());
        serve_mask = ~0u;
        uint32_t lo = pull();
        uint32_t hi = pull();
        clk += 6;
        jump(lo | (hi << 8));
    }
    CPU6510_INLINE void rts()
    {
        uint32_t lo = pull();
        uint32_t hi = pull();
        clk += 6;
        jump((lo | (hi << 8)) + 1);
    }
    // The high byte of the target is read after the pushes, so a JSR whose
    // operand lies in the stack page sees the byte its own push left there.
    CPU6510_INLINE void jsr()
    {
        uint32_t last = (r.pc + 2) & 0xffff;
        push(static_cast<uint8_t>(last >> 8));
        push(static_cast<uint8_t>(last));
        clk += 5;
        uint32_t hi = bus.read(last);
        clk += 1;
        jump(b1() | (hi << 8));
    }
    // The pointer's high byte comes from the same page: JMP ($10FF) reads $1000.
    CPU6510_INLINE void jmp_indirect()
    {
        uint32_t p = absolute();
        clk += 3;
        uint32_t lo = bus.read(p);
        clk += 1;
        uint32_t hi = bus.read((p & 0xff00) | ((p + 1) & 0xff));
        clk += 1;
        jump(lo | (hi << 8));
    }

    // ---- undocumented immediate operations ---------------------------------

    CPU6510_INLINE void anc(uint8_t b)
    {
        and_(b);
        set_carry(r.a & 0x80);
    }
    CPU6510_INLINE void asr(uint8_t b)
    {
        uint8_t t = r.a & b;
        set_carry(t & 0x01);
        lda(t >> 1);
    }
    // ANE and LXA mix A into the result through the bus: $EE is the
    // constant this machine's processors show.
    CPU6510_INLINE void ane(uint8_t b) { lda((r.a | 0xee) & r.x & b); }
    CPU6510_INLINE void lxa(uint8_t b) { lax((r.a | 0xee) & b); }
    CPU6510_INLINE void sbx(uint8_t b)
    {
        int d = static_cast<int>(r.a & r.x) - static_cast<int>(b);
        set_carry(d >= 0);
        ldx(static_cast<uint8_t>(d));
    }
    CPU6510_INLINE void arr(uint8_t b)
    {
        uint8_t t = r.a & b;
        uint8_t v = static_cast<uint8_t>((t >> 1) | (carry() << 7));
        if (!(r.p & P_DECIMAL)) {
            set_nz(v);
            set_carry(v & 0x40);
            set_overflow(((v >> 6) ^ (v >> 5)) & 1);
            r.a = v;
            return;
        }
        set_nz(v);
        set_overflow((t ^ v) & 0x40);
        if ((t & 0x0f) + (t & 0x01) > 5)
            v = static_cast<uint8_t>((v & 0xf0) | ((v + 6) & 0x0f));
        if ((t & 0xf0) + (t & 0x10) > 0x50) {
            v = static_cast<uint8_t>((v & 0x0f) | ((v + 0x60) & 0xf0));
            set_carry(true);
        } else {
            set_carry(false);
        }
        r.a = v;
    }
    CPU6510_INLINE void las(uint8_t m) { set_nz(r.a = r.x = r.sp = m & r.sp); }
};
