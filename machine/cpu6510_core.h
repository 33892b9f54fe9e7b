// cpu6510_core.h - the 6510 interpreter: instruction loop, interrupt entry
// and the 256 opcodes.
//
// One copy of the instruction code serves every 6502-family processor of the
// system. A processor instantiates cpu6510_run with a bus policy: a small
// record whose inline members give the interpreter its memory paths (page
// handlers, zero page, stack), its clock and flags, the fetch window, and its
// call-outs (ROM traps, jams, reset, monitor space). What every instance
// shares is modelled here: the NMOS 6510's documented and undocumented
// opcodes with their cycle counts and access order (cpu6510_ops.h), the
// interrupt test with its delays, and the interrupt, BRK and reset sequences
// (with an NMI's takeover of BRK and of the IRQ entry).
//
// The bus policy provides (all inline, so the compiler folds them away):
//   uint32_t &clock(); void rmw_set(int32_t); uint32_t &last_opcode();
//   interrupt_state *interrupts(); alarm_scheduler *alarms();
//   cpu6510_registers &registers();          record used at call-outs
//   uint8_t read(uint32_t); void store(uint32_t, uint8_t);
//                                             page handlers; the page index is
//                                             taken before the address is
//                                             reduced, page 256 serves page 0
//   uint8_t zero_page_read(uint8_t); void zero_page_store(uint8_t, uint8_t);
//   uint8_t stack_read(uint8_t sp); void stack_store(uint8_t sp, uint8_t);
//   uint32_t vector_read(uint32_t vector);    high byte first, both through
//                                             page $FF's handler
//   int32_t fetch_limit(); const uint8_t *fetch_pointer(uint32_t pc);
//   void window_update(uint32_t pc);          after every jump and copy-in,
//                                             and page $00's before an
//                                             instruction runs past $FFFF
//   int brk_trap(uint32_t pc);                -1 no trap, 0 handled, else the
//                                             instruction to run instead
//   int jam(uint32_t pc);                     a cpu6510_jam_result
//   void reset_taken();                       machine side of a reset
//   int monitor_space();                      memory space of the monitor hooks
//   void overflow_sync(cpu6510_registers &);  before PHP, BVC, BVS
//   void overflow_cleared();                  before an instruction clears V
//   bool pass_continue();                     checked before every pass
//   bool stop_requested();                    checked only after requests
//
// Not modelled: the processor's internal cycles that no chip can see (see
// cpu6510_ops.h), and the 6510's RDY timing beyond what the video chip's
// cycle stealing adds to the clock through the handlers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "core/alarm.h"
#include "core/interrupt.h"
#include "machine/cpu6510.h"
#include "machine/cpu6510_ops.h"
#include "monitor/mon_hooks.h"

static_assert(std::endian::native == std::endian::little,
              "the direct fetch reads the opcode and its operands as one little-endian word");

enum cpu6510_jam_result {
    CPU6510_JAM_CONTINUE, // one cycle passes; the jam is met again at the next fetch
    CPU6510_JAM_RESET,    // take the reset now
    CPU6510_JAM_REGISTERS_CHANGED, // copy the registers in (the monitor ran)
};

constexpr uint32_t CPU6510_VECTOR_NMI = 0xfffa, CPU6510_VECTOR_RESET = 0xfffc,
                   CPU6510_VECTOR_IRQ = 0xfffe;

// Opcodes whose second operand byte the slow fetch reads: columns $C-$F of
// every row and columns $9 and $B of the odd rows (JSR reads its own).
constexpr bool cpu6510_has_absolute_operand(unsigned opcode)
{
    unsigned column = opcode & 0x0f;
    return column >= 0x0c || ((opcode & 0x10) && (column == 0x09 || column == 0x0b));
}

// A raster poll, LDA $D011 or $D012; CMP #n; BNE or BEQ back to the LDA,
// waits for most of a frame in many programs, and nearly all its passes
// leave the very state of the pass before: only the clock moves on. Where
// the branch has just gone back, the loop hands the poll to
// cpu6510_poll_run, which runs it on as the loop would, boundary by
// boundary, until the branch falls through or anything the loop serves is
// pending. The due alarms are dispatched at the same boundaries (so with
// the same lateness and in the same order); a read that meets the chip's
// events (which it catches up, and which may stall the processor) is made
// through the page handler at its cycle; in between, where every read
// gives the value of its line with no side effect but the chip noting it,
// the poll is crossed at once, up to the first boundary at or after the
// next alarm. The bus opts in with its poll_* members:
//   bool poll_allowed(uint32_t pc);     the page handler is the video
//                                       chip's, nothing watches this
//                                       processor, the window is pc's
//   unsigned poll_line(uint32_t clock, uint32_t &from, uint32_t &end);
//                                       the raster line a read at clock
//                                       sees, and the clocks [from, end)
//                                       that see it too
//   uint8_t poll_register(uint32_t address, unsigned line);
//                                       what $D011 or $D012 read on it
//   uint32_t poll_events();             the first clock at which a read
//                                       runs the chip's events
//   void poll_note(uint8_t value);      what a read notes in the chip
template <class Bus>
concept cpu6510_bus_skips_polls = requires(Bus &bus, uint32_t v) {
    bus.poll_allowed(v);
    bus.poll_line(v, v, v);
    bus.poll_register(v, 0u);
    bus.poll_events();
    bus.poll_note(uint8_t{0});
};

// The registers a poll changes, handed back to the loop by value, so that
// the loop's own registers never have their address taken.
struct cpu6510_poll_result {
    uint16_t pc;
    uint8_t a, n, z, p;
};

// The seven bytes at pc as the fetch reads them, when they are a poll the
// bus lets run on and all three instructions come from the fetch window:
// AD 11|12 D0, C9 nn, D0|F0 F9. 0 otherwise.
template <class Bus>
CPU6510_INLINE uint64_t cpu6510_poll_code(Bus &bus, uint32_t pc)
{
    // Inside the window up to the branch, the eight bytes read here are too
    // (the window ends at least three bytes before its block does).
    if (static_cast<int32_t>(pc + 5) >= bus.fetch_limit() || !bus.poll_allowed(pc))
        return 0;
    uint64_t code;
    std::memcpy(&code, bus.fetch_pointer(pc), sizeof code);
    code &= 0x00ffffffffffffffull;
    uint64_t fixed = code & 0x00ff0000ffff00ffull;
    uint32_t address = static_cast<uint32_t>(code >> 8) & 0xff;
    uint32_t branch = static_cast<uint32_t>(code >> 40) & 0xff;
    if (fixed != 0x00f90000c9d000adull || (address != 0x11 && address != 0x12) ||
        (branch != 0xd0 && branch != 0xf0))
        return 0;
    return code;
}

// After an alarm: the code cpu6510_poll_code found is still what the fetch
// would read and the bus still lets the poll run on.
template <class Bus>
CPU6510_INLINE bool cpu6510_poll_code_kept(Bus &bus, uint32_t pc, uint64_t code)
{
    if (static_cast<int32_t>(pc + 5) >= bus.fetch_limit() || !bus.poll_allowed(pc))
        return false;
    uint64_t now;
    std::memcpy(&now, bus.fetch_pointer(pc), sizeof now);
    return (now & 0x00ffffffffffffffull) == code;
}

template <class Bus>
[[gnu::noinline]] cpu6510_poll_result cpu6510_poll_run(Bus &bus, uint32_t pc, uint8_t a,
                                                       uint8_t n, uint8_t z, uint8_t p,
                                                       uint32_t serve_mask)
{
    const uint64_t code = cpu6510_poll_code(bus, pc);
    if (code == 0)
        return {static_cast<uint16_t>(pc), a, n, z, p};
    const uint32_t address = 0xd000 | (static_cast<uint32_t>(code >> 8) & 0xff);
    const uint8_t imm = static_cast<uint8_t>(code >> 32), branch = static_cast<uint8_t>(code >> 40);
    // BNE goes back while the value differs from n, BEQ while it equals it.
    const bool back_on_differ = branch == 0xd0;
    // The branch lands on another page than the byte after it: one more
    // cycle, and no delay of the interrupt test.
    const bool crossing = ((pc + 7) ^ pc) & 0xff00;
    const uint32_t length = crossing ? 10 : 9;
    const uint32_t back = crossing ? branch : branch | OPINFO_DELAYS_INTERRUPT;
    // cycles / length by a multiplication (exact for every 32-bit value).
    const uint64_t reciprocal = crossing ? 0xcccccccdull : 0x38e38e39ull;
    const unsigned shift = crossing ? 35 : 33;
    auto passes_in = [reciprocal, shift](uint32_t cycles) {
        return static_cast<uint32_t>((cycles * reciprocal) >> shift);
    };
    alarm_scheduler *const alarms = bus.alarms();
    interrupt_state *const ints = bus.interrupts();
    // The clock and the last-opcode word live here between the calls out
    // and go to the bus before each (alarm, page handler) and at the end.
    uint32_t clock = bus.clock(), last = bus.last_opcode();
    // The line the reads see, for the clocks [line_from, line_end), and the
    // first clock at which a read runs the chip's events: only the chip's
    // events move it, run by an alarm or by a read.
    unsigned line = 0;
    uint32_t line_from = 0, line_end = 0, events = bus.poll_events();
    // Steady: the pass before left A and the flags as a pass reading A
    // leaves them, with the branch going back. True after every branch
    // this function runs; at the start as the loop left them.
    const uint8_t d_entry = static_cast<uint8_t>(a - imm);
    bool steady = n == d_entry && z == d_entry && (d_entry != 0) == back_on_differ &&
                  ((p & P_CARRY) != 0) == (a >= imm);
    // The boundary before the LDA (0), the CMP (1) or the branch (2), and
    // the next alarm, up to which no boundary needs a look: only a read
    // that runs the chip's events can raise a request or move an alarm
    // meanwhile, and one that does ends the stretch.
    unsigned at = 0;
    uint32_t alarm;

boundary:
    if (clock >= alarms->next_clock) {
        bus.clock() = clock;
        bus.last_opcode() = last;
        alarm_dispatch(alarms, &bus.clock());
        clock = bus.clock();
        // An alarm may have banked, written the code or called the monitor:
        // the loop fetches whatever is there now.
        if (!cpu6510_poll_code_kept(bus, pc, code))
            goto done;
        events = bus.poll_events();
    }
    if ((ints->pending & serve_mask) != 0 || !bus.pass_continue())
        goto done;
    alarm = alarms->next_clock;
    if (at == 1)
        goto compare;
    if (at == 2)
        goto branch_back;

load:
    if (clock >= alarm) {
        at = 0;
        goto boundary;
    }
    if (clock + 3 >= events) {
        // The read runs the chip's events at its cycle.
        bus.clock() = clock + 3;
        bus.last_opcode() = 0xad;
        a = bus.read(address);
        clock = bus.clock() + 1;
        last = 0xad;
        n = z = a;
        events = bus.poll_events();
        at = 1;
        goto boundary;
    }
    {
        const uint32_t read = clock + 3;
        if (read - line_from >= line_end - line_from)
            line = bus.poll_line(read, line_from, line_end);
        const uint8_t v = bus.poll_register(address, line);
        bus.poll_note(v);
        // Whole steady passes are moved over while they read before the
        // line's end and the chip's events and end their CMP before the
        // next alarm: pass j reads at + j length + 3 and has its
        // boundaries at + 4, + 6 and + length.
        if (steady && v == a && alarm >= clock + 7) {
            uint32_t stable = line_end < events ? line_end : events;
            uint32_t by_reads = passes_in(stable - clock - 4);
            uint32_t by_alarm = passes_in(alarm - clock - 7);
            clock += ((by_reads < by_alarm ? by_reads : by_alarm) + 1) * length;
            last = back;
            goto load;
        }
        clock += 4;
        last = 0xad;
        a = n = z = v;
    }

compare:
    if (clock >= alarm) {
        at = 1;
        goto boundary;
    }
    clock += 2;
    last = 0xc9;
    p = a >= imm ? (p | P_CARRY) : (p & ~P_CARRY);
    n = z = static_cast<uint8_t>(a - imm);

branch_back:
    if (clock >= alarm) {
        at = 2;
        goto boundary;
    }
    if ((z != 0) != back_on_differ) {
        bus.clock() = clock + 2;
        bus.last_opcode() = branch;
        return {static_cast<uint16_t>(pc + 7), a, n, z, p};
    }
    // The jump's window update is left out: the window is pc's already
    // (the loop's jump made it so), and only the processor moves it.
    clock += length - 6;
    last = back;
    steady = true;
    goto load;

done:
    bus.clock() = clock;
    bus.last_opcode() = last;
    return {static_cast<uint16_t>(pc + (at == 0 ? 0 : at == 1 ? 3 : 5)), a, n, z, p};
}

// Ends a bounded run at the next instruction boundary. The loop looks at
// the owner's stop flag only after serving a request, so the stop raises a
// trap that does nothing, unless a trap is pending already (there is one
// trap slot, and any served request lets the loop see the flag).
inline void cpu6510_stop_trap(uint16_t pc, void *data) {}
inline void cpu6510_request_stop(interrupt_state *ints, int *stop)
{
    *stop = 1;
    if (!(ints->pending & IK_TRAP))
        interrupt_request_trap(ints, cpu6510_stop_trap, nullptr);
}

template <class Bus>
struct cpu6510_loop {
    Bus &bus;
    cpu6510_registers &r;
    uint32_t &clk;

    CPU6510_INLINE void copy_out() { bus.registers() = r; }
    CPU6510_INLINE void copy_in()
    {
        r = bus.registers();
        r.pc &= 0xffff;
        bus.window_update(r.pc);
    }

    CPU6510_INLINE void push(uint8_t v) { bus.stack_store(r.sp--, v); }

    // What BRK, IRQ and NMI share: push the return address and the status
    // byte (B as the caller left it in P), set I and jump through the vector.
    CPU6510_INLINE void vector_take(uint32_t return_pc, uint32_t vector)
    {
        push(static_cast<uint8_t>(return_pc >> 8));
        push(static_cast<uint8_t>(return_pc));
        push(cpu6510_status_get(r));
        r.p |= P_INTERRUPT;
        r.pc = bus.vector_read(vector) & 0xffff;
        bus.window_update(r.pc);
    }

    // NMI and IRQ entry: the vector is read at the boundary's clock, the
    // seven cycles are counted afterwards, and the last-opcode word holds
    // opcode 0 so that the chips see the sequence as a BRK.
    CPU6510_INLINE void interrupt_enter(uint32_t vector)
    {
        r.p &= ~P_BREAK;
        vector_take(r.pc, vector);
        clk += 7;
        bus.last_opcode() = vector == CPU6510_VECTOR_IRQ ? OPINFO_IRQ_VECTOR_READ : 0;
    }

    // BRK and the IRQ entry choose their vector in the vector-fetch cycle,
    // the sixth of seven: an NMI due by then (its usual two cycles after the
    // edge) makes it $FFFA/$FFFB and counts as taken, while the pushed
    // status keeps the B flag as the sequence set it. The NMI's alarm may
    // only run once the sequence is over, so the choice is made then, at the
    // sequence's end (the clock now), from the NMI's exact date.
    CPU6510_INLINE void nmi_take_over(interrupt_state *ints)
    {
        if (!(ints->pending & IK_NMI) || clk < ints->nmi_clock + 2 + 2)
            return;
        ints->pending &= ~IK_NMI;
        if (ints->nmi_hook != nullptr)
            ints->nmi_hook();
        r.pc = bus.vector_read(CPU6510_VECTOR_NMI) & 0xffff;
        bus.window_update(r.pc);
        bus.last_opcode() = 0;
    }

    CPU6510_INLINE void note_interrupt_to_monitor()
    {
        if (mon_hook_flags[bus.monitor_space()] & MON_HOOK_STEP)
            mon_step_note_interrupt();
    }

    // At most one interrupt per pass; an NMI that is not yet due lets a due
    // IRQ through. The 0x100 flag of a taken in-page branch delays both by
    // one cycle; SEI's 0x200 lets an IRQ in once more, CLI's 0x400 keeps it
    // out for one more instruction.
    CPU6510_INLINE void interrupts_serve(interrupt_state *ints)
    {
        uint32_t w = bus.last_opcode();
        // The sequences do not look for interrupts at their end: an NMI too
        // late for the vector waits for the handler's first instruction.
        if (w & OPINFO_IRQ_VECTOR_READ) {
            nmi_take_over(ints);
            return;
        }
        uint32_t delay = (w & OPINFO_DELAYS_INTERRUPT) ? 3 : 2;
        if (ints->pending & IK_NMI) {
            if (clk >= ints->nmi_clock + delay) {
                note_interrupt_to_monitor();
                ints->pending &= ~IK_NMI;
                if (ints->nmi_hook != nullptr)
                    ints->nmi_hook();
                interrupt_enter(CPU6510_VECTOR_NMI);
                return;
            }
        }
        if (!(ints->pending & IK_IRQ))
            return;
        if ((r.p & P_INTERRUPT) && !(w & OPINFO_ENABLES_IRQ))
            return;
        if (clk >= ints->irq_clock + delay && !(w & OPINFO_DISABLES_IRQ)) {
            note_interrupt_to_monitor();
            interrupt_enter(CPU6510_VECTOR_IRQ);
        }
    }

    // A reset keeps A, X, Y, SP and the flags; a monitor request survives.
    CPU6510_INLINE void reset_take(interrupt_state *ints)
    {
        interrupt_take_reset(ints);
        bool monitor = ints->pending & IK_MONITOR;
        interrupt_state_clear(ints);
        if (monitor)
            interrupt_request_monitor(ints);
        clk = 6;
        bus.reset_taken();
        r.pc = bus.vector_read(CPU6510_VECTOR_RESET) & 0xffff;
        bus.window_update(r.pc);
    }

    CPU6510_INLINE void monitor_hooks()
    {
        int space = bus.monitor_space();
        mon_calling_memspace = space;
        if (mon_take_registers_changed(space))
            copy_in();
        if (mon_hook_flags[space])
            copy_out();
        if (mon_hook_flags[space] & MON_HOOK_BREAK) {
            if (mon_checkpoint_list_hit(space, r.pc, mon_break_lists[space])) {
                mon_enter();
                copy_in();
            }
        }
        if (mon_hook_flags[space] & MON_HOOK_STEP) {
            mon_hook_step(r.pc);
            copy_in();
        }
        if (mon_hook_flags[space] & MON_HOOK_WATCH) {
            mon_hook_watch(r.pc);
            copy_in();
        }
    }

    // Everything pending at an instruction boundary, in the fixed order.
    // The requests are read once, before any is served: what a hook or a
    // trap raises meanwhile waits for the next boundary (so a step that the
    // monitor starts from a trap is counted from the next instruction on),
    // except a reset that a trap asks for, which is taken at once.
    CPU6510_INLINE void requests_serve(interrupt_state *ints, uint32_t pending)
    {
        if (pending & (IK_NMI | IK_IRQ))
            interrupts_serve(ints);
        if (pending & IK_TRAP) {
            copy_out();
            interrupt_take_trap(ints, r.pc);
            copy_in();
            pending |= ints->pending & IK_RESET;
        }
        if (pending & IK_RESET)
            reset_take(ints);
        if (pending & IK_MONITOR)
            monitor_hooks();
        // Registers changed from outside: the window follows the new PC.
        if (pending & IK_SYNC) {
            interrupt_clear_sync_request(ints);
            bus.window_update(r.pc);
        }
    }

    // BRK, or a ROM trap where the policy knows one at PC. Returns true when
    // the trap gave back an instruction to execute in place of the BRK.
    CPU6510_INLINE bool brk(uint32_t &instruction)
    {
        copy_out();
        clk += 7;
        int result = bus.brk_trap(r.pc);
        if (result == 0) {
            copy_in();
            return false;
        }
        if (result != -1) {
            copy_in();
            clk -= 7;
            instruction = static_cast<uint32_t>(result) & 0xffffff;
            // Only the opcode: the bits above it are the interrupt flags.
            bus.last_opcode() = instruction & 0xff;
            return true;
        }
        // A real BRK: the vector is read with the seven cycles counted.
        r.p |= P_BREAK;
        vector_take((r.pc + 2) & 0xffff, CPU6510_VECTOR_IRQ);
        bus.last_opcode() = OPINFO_IRQ_VECTOR_READ;
        return false;
    }

    CPU6510_INLINE void jam()
    {
        copy_out();
        switch (bus.jam(r.pc)) {
        case CPU6510_JAM_RESET:
            reset_take(bus.interrupts());
            break;
        case CPU6510_JAM_REGISTERS_CHANGED:
            copy_in();
            break;
        default:
            clk += 1;
            break;
        }
    }

    // The three instruction bytes: straight from host memory inside the
    // fetch window, else through the page handlers, each operand byte read
    // at the cycle the processor reads it and the clock set back after.
    CPU6510_INLINE uint32_t fetch()
    {
        uint32_t pc = r.pc;
        if (__builtin_expect(static_cast<int32_t>(pc) < bus.fetch_limit(), 1)) {
            uint32_t word;
            std::memcpy(&word, bus.fetch_pointer(pc), sizeof word);
            return word;
        }
        uint32_t word = bus.read(pc);
        clk += 1;
        word |= static_cast<uint32_t>(bus.read(pc + 1)) << 8;
        if (cpu6510_has_absolute_operand(word & 0xff)) {
            clk += 1;
            word |= static_cast<uint32_t>(bus.read(pc + 2)) << 16;
            clk -= 1;
        }
        clk -= 1;
        // An instruction in the last three bytes runs on into page $00
        // without a jump, and the window of the top page has no valid base
        // there. Page $00's window serves instead: it cannot let these three
        // addresses through (a limit is at most $FFFD, so that the four-byte
        // read stays inside its block), and it is the right one after the wrap.
        if (pc > 0xfffc)
            bus.window_update(0);
        return word;
    }

    // Runs on the raster poll the branch has just gone back to (see
    // cpu6510_poll_run).
    CPU6510_INLINE void poll_run(uint32_t serve_mask)
    {
        cpu6510_poll_result e = cpu6510_poll_run(bus, r.pc, r.a, r.n, r.z, r.p, serve_mask);
        r.pc = e.pc;
        r.a = e.a;
        r.n = e.n;
        r.z = e.z;
        r.p = e.p;
    }

    // Inlined into cpu6510_run, so that the registers stay a local variable
    // of that function, which no handler can reach.
    CPU6510_INLINE void run();
};

// Runs passes while the policy lets it: the registers come from the policy's
// record and go back there when the loop ends.
template <class Bus>
void cpu6510_run(Bus &bus)
{
    cpu6510_registers r = bus.registers();
    cpu6510_loop<Bus> loop{bus, r, bus.clock()};
    loop.copy_in();
    loop.run();
    loop.copy_out();
}

template <class Bus>
CPU6510_INLINE void cpu6510_loop<Bus>::run()
{
    alarm_scheduler *const alarms = bus.alarms();
    interrupt_state *const ints = bus.interrupts();
    // A run may start at the boundary after an SEI that still lets an IRQ in.
    bool masked = (r.p & P_INTERRUPT) && !(bus.last_opcode() & OPINFO_ENABLES_IRQ);
    cpu6510_ops<Bus> o{bus, r, clk, 0, masked ? ~static_cast<uint32_t>(IK_IRQ) : ~0u};

    while (bus.pass_continue()) {
        alarm_dispatch(alarms, &clk);
        uint32_t pending = ints->pending;
        if (__builtin_expect((pending & o.serve_mask) != 0, 0)) {
            requests_serve(ints, pending);
            if (bus.stop_requested())
                return;
            alarm_dispatch(alarms, &clk);
            // An IRQ entry has just run its seven cycles: an NMI from their
            // alarms may still take it over.
            if (bus.last_opcode() & OPINFO_IRQ_VECTOR_READ)
                nmi_take_over(ints);
            // An IRQ held while I is set, with nothing else pending, is by
            // far the commonest request (the Kernal's RAM test runs under
            // its timer's IRQ, every handler until it acknowledges its
            // source), and nothing can be served then: such boundaries are
            // passed with one test. The next instruction cannot be an SEI
            // that lets the IRQ in, as I is set already.
            o.serve_mask = (r.p & P_INTERRUPT) ? ~static_cast<uint32_t>(IK_IRQ) : ~0u;
        }

        o.op = fetch();
        bus.last_opcode() = o.op & 0xff;
    dispatch:
        switch (o.op & 0xff) {
        // clang-format off
        case 0x00: o.serve_mask = ~0u; if (brk(o.op)) goto dispatch; break;
        case 0x01: o.ora(o.rd_indx()); break;
        case 0x03: o.ora(o.rmw_indx(RMW_ASL)); break;                     // SLO
        case 0x04: o.skip(3, 2); break;                                   // NOOP zp
        case 0x05: o.ora(o.rd_zp()); break;
        case 0x06: o.rmw_zp(RMW_ASL); break;
        case 0x07: o.ora(o.rmw_zp(RMW_ASL)); break;                       // SLO
        case 0x08: o.php(); break;
        case 0x09: o.ora(o.rd_imm()); break;
        case 0x0a: r.a = o.modify(RMW_ASL, r.a); o.implied(); break;
        case 0x0b: case 0x2b: o.anc(o.rd_imm()); break;
        case 0x0c: o.rd_abs(); break;                                     // NOOP abs
        case 0x0d: o.ora(o.rd_abs()); break;
        case 0x0e: o.rmw_abs(RMW_ASL); break;
        case 0x0f: o.ora(o.rmw_abs(RMW_ASL)); break;                      // SLO
        case 0x10: o.branch(!(r.n & 0x80)); break;                        // BPL
        case 0x11: o.ora(o.rd_indy()); break;
        case 0x13: o.ora(o.rmw_indy(RMW_ASL)); break;                     // SLO
        case 0x14: case 0x34: case 0x54: case 0x74: case 0xd4: case 0xf4:
            o.skip(4, 2); break;                                          // NOOP zp,X
        case 0x15: o.ora(o.rd_zpi(r.x)); break;
        case 0x16: o.rmw_zpx(RMW_ASL); break;
        case 0x17: o.ora(o.rmw_zpx(RMW_ASL)); break;                      // SLO
        case 0x18: r.p &= ~P_CARRY; o.implied(); break;                   // CLC
        case 0x19: o.ora(o.rd_absi(r.y)); break;
        case 0x1a: case 0x3a: case 0x5a: case 0x7a: case 0xda: case 0xfa: case 0xea:
            o.implied(); break;                                           // NOP, NOOP
        case 0x1b: o.ora(o.rmw_absi(RMW_ASL, r.y)); break;                // SLO
        case 0x1c: case 0x3c: case 0x5c: case 0x7c: case 0xdc: case 0xfc:
            o.rd_absi(r.x); break;                                        // NOOP abs,X
        case 0x1d: o.ora(o.rd_absi(r.x)); break;
        case 0x1e: o.rmw_absi(RMW_ASL, r.x); break;
        case 0x1f: o.ora(o.rmw_absi(RMW_ASL, r.x)); break;                // SLO

        case 0x20: o.jsr(); break;
        case 0x21: o.and_(o.rd_indx()); break;
        case 0x23: o.and_(o.rmw_indx(RMW_ROL)); break;                    // RLA
        case 0x24: o.bit(o.rd_zp()); break;
        case 0x25: o.and_(o.rd_zp()); break;
        case 0x26: o.rmw_zp(RMW_ROL); break;
        case 0x27: o.and_(o.rmw_zp(RMW_ROL)); break;                      // RLA
        case 0x28: o.plp(); break;
        case 0x29: o.and_(o.rd_imm()); break;
        case 0x2a: r.a = o.modify(RMW_ROL, r.a); o.implied(); break;
        case 0x2c: o.bit(o.rd_abs()); break;
        case 0x2d: o.and_(o.rd_abs()); break;
        case 0x2e: o.rmw_abs(RMW_ROL); break;
        case 0x2f: o.and_(o.rmw_abs(RMW_ROL)); break;                     // RLA
        case 0x30: o.branch(r.n & 0x80); break;                           // BMI
        case 0x31: o.and_(o.rd_indy()); break;
        case 0x33: o.and_(o.rmw_indy(RMW_ROL)); break;                    // RLA
        case 0x35: o.and_(o.rd_zpi(r.x)); break;
        case 0x36: o.rmw_zpx(RMW_ROL); break;
        case 0x37: o.and_(o.rmw_zpx(RMW_ROL)); break;                     // RLA
        case 0x38: r.p |= P_CARRY; o.implied(); break;                    // SEC
        case 0x39: o.and_(o.rd_absi(r.y)); break;
        case 0x3b: o.and_(o.rmw_absi(RMW_ROL, r.y)); break;               // RLA
        case 0x3d: o.and_(o.rd_absi(r.x)); break;
        case 0x3e: o.rmw_absi(RMW_ROL, r.x); break;
        case 0x3f: o.and_(o.rmw_absi(RMW_ROL, r.x)); break;               // RLA

        case 0x40: o.rti(); break;
        case 0x41: o.eor(o.rd_indx()); break;
        case 0x43: o.eor(o.rmw_indx(RMW_LSR)); break;                     // SRE
        case 0x44: case 0x64: o.skip(3, 2); break;                        // NOOP zp
        case 0x45: o.eor(o.rd_zp()); break;
        case 0x46: o.rmw_zp(RMW_LSR); break;
        case 0x47: o.eor(o.rmw_zp(RMW_LSR)); break;                       // SRE
        case 0x48: o.push(r.a); o.skip(3, 1); break;                      // PHA
        case 0x49: o.eor(o.rd_imm()); break;
        case 0x4a: r.a = o.modify(RMW_LSR, r.a); o.implied(); break;
        case 0x4b: o.asr(o.rd_imm()); break;
        case 0x4c: clk += 3; o.jump(o.absolute()); break;                 // JMP abs
        case 0x4d: o.eor(o.rd_abs()); break;
        case 0x4e: o.rmw_abs(RMW_LSR); break;
        case 0x4f: o.eor(o.rmw_abs(RMW_LSR)); break;                      // SRE
        case 0x50: bus.overflow_sync(r); o.branch(!(r.p & P_OVERFLOW)); break; // BVC
        case 0x51: o.eor(o.rd_indy()); break;
        case 0x53: o.eor(o.rmw_indy(RMW_LSR)); break;                     // SRE
        case 0x55: o.eor(o.rd_zpi(r.x)); break;
        case 0x56: o.rmw_zpx(RMW_LSR); break;
        case 0x57: o.eor(o.rmw_zpx(RMW_LSR)); break;                      // SRE
        case 0x58: o.set_interrupt_flag(false); o.implied(); break;       // CLI
        case 0x59: o.eor(o.rd_absi(r.y)); break;
        case 0x5b: o.eor(o.rmw_absi(RMW_LSR, r.y)); break;                // SRE
        case 0x5d: o.eor(o.rd_absi(r.x)); break;
        case 0x5e: o.rmw_absi(RMW_LSR, r.x); break;
        case 0x5f: o.eor(o.rmw_absi(RMW_LSR, r.x)); break;                // SRE

        case 0x60: o.rts(); break;
        case 0x61: o.adc(o.rd_indx()); break;
        case 0x63: o.adc(o.rmw_indx(RMW_ROR)); break;                     // RRA
        case 0x65: o.adc(o.rd_zp()); break;
        case 0x66: o.rmw_zp(RMW_ROR); break;
        case 0x67: o.adc(o.rmw_zp(RMW_ROR)); break;                       // RRA
        case 0x68: o.lda(o.pull()); o.skip(4, 1); break;                  // PLA
        case 0x69: o.adc(o.rd_imm()); break;
        case 0x6a: r.a = o.modify(RMW_ROR, r.a); o.implied(); break;
        case 0x6b: o.arr(o.rd_imm()); break;
        case 0x6c: o.jmp_indirect(); break;
        case 0x6d: o.adc(o.rd_abs()); break;
        case 0x6e: o.rmw_abs(RMW_ROR); break;
        case 0x6f: o.adc(o.rmw_abs(RMW_ROR)); break;                      // RRA
        case 0x70: bus.overflow_sync(r); o.branch(r.p & P_OVERFLOW); break; // BVS
        case 0x71: o.adc(o.rd_indy()); break;
        case 0x73: o.adc(o.rmw_indy(RMW_ROR)); break;                     // RRA
        case 0x75: o.adc(o.rd_zpi(r.x)); break;
        case 0x76: o.rmw_zpx(RMW_ROR); break;
        case 0x77: o.adc(o.rmw_zpx(RMW_ROR)); break;                      // RRA
        case 0x78: o.set_interrupt_flag(true); o.implied(); break;        // SEI
        case 0x79: o.adc(o.rd_absi(r.y)); break;
        case 0x7b: o.adc(o.rmw_absi(RMW_ROR, r.y)); break;                // RRA
        case 0x7d: o.adc(o.rd_absi(r.x)); break;
        case 0x7e: o.rmw_absi(RMW_ROR, r.x); break;
        case 0x7f: o.adc(o.rmw_absi(RMW_ROR, r.x)); break;                // RRA

        case 0x80: case 0x82: case 0x89: case 0xc2: case 0xe2:
            o.rd_imm(); break;                                            // NOOP #
        case 0x81: o.st_indx(r.a); break;
        case 0x83: o.st_indx(r.a & r.x); break;                           // SAX
        case 0x84: o.st_zp(r.y); break;
        case 0x85: o.st_zp(r.a); break;
        case 0x86: o.st_zp(r.x); break;
        case 0x87: o.st_zp(r.a & r.x); break;                             // SAX
        case 0x88: o.set_nz(--r.y); o.implied(); break;                   // DEY
        case 0x8a: o.set_nz(r.a = r.x); o.implied(); break;               // TXA
        case 0x8b: o.ane(o.rd_imm()); break;
        case 0x8c: o.st_abs(r.y); break;
        case 0x8d: o.st_abs(r.a); break;
        case 0x8e: o.st_abs(r.x); break;
        case 0x8f: o.st_abs(r.a & r.x); break;                            // SAX
        case 0x90: o.branch(!(r.p & P_CARRY)); break;                     // BCC
        case 0x91: o.st_indy(r.a); break;
        case 0x93: o.sh_indy(r.a & r.x); break;                           // SHA
        case 0x94: o.st_zpi(r.x, r.y); break;
        case 0x95: o.st_zpi(r.x, r.a); break;
        case 0x96: o.st_zpi(r.y, r.x); break;
        case 0x97: o.st_zpi_page(r.y, r.a & r.x); break;                  // SAX
        case 0x98: o.set_nz(r.a = r.y); o.implied(); break;               // TYA
        case 0x99: o.st_absi(r.y, r.a); break;
        case 0x9a: r.sp = r.x; o.implied(); break;                        // TXS
        case 0x9b: r.sp = r.a & r.x; o.sh_absi(r.y, r.sp); break;         // SHS
        case 0x9c: o.sh_absi(r.x, r.y); break;                            // SHY
        case 0x9d: o.st_absi(r.x, r.a); break;
        case 0x9e: o.sh_absi(r.y, r.x); break;                            // SHX
        case 0x9f: o.sh_absi(r.y, r.a & r.x); break;                      // SHA

        case 0xa0: o.ldy(o.rd_imm()); break;
        case 0xa1: o.lda(o.rd_indx()); break;
        case 0xa2: o.ldx(o.rd_imm()); break;
        case 0xa3: o.lax(o.rd_indx()); break;
        case 0xa4: o.ldy(o.rd_zp()); break;
        case 0xa5: o.lda(o.rd_zp()); break;
        case 0xa6: o.ldx(o.rd_zp()); break;
        case 0xa7: o.lax(o.rd_zp()); break;
        case 0xa8: o.set_nz(r.y = r.a); o.implied(); break;               // TAY
        case 0xa9: o.lda(o.rd_imm()); break;
        case 0xaa: o.set_nz(r.x = r.a); o.implied(); break;               // TAX
        case 0xab: o.lxa(o.rd_imm()); break;
        case 0xac: o.ldy(o.rd_abs()); break;
        case 0xad: o.lda(o.rd_abs()); break;
        case 0xae: o.ldx(o.rd_abs()); break;
        case 0xaf: o.lax(o.rd_abs()); break;
        case 0xb0: o.branch(r.p & P_CARRY); break;                        // BCS
        case 0xb1: o.lda(o.rd_indy()); break;
        case 0xb3: o.lax(o.rd_indy()); break;
        case 0xb4: o.ldy(o.rd_zpi(r.x)); break;
        case 0xb5: o.lda(o.rd_zpi(r.x)); break;
        case 0xb6: o.ldx(o.rd_zpi(r.y)); break;
        case 0xb7: o.lax(o.rd_zpi(r.y)); break;
        case 0xb8: bus.overflow_cleared(); r.p &= ~P_OVERFLOW; o.implied(); break; // CLV
        case 0xb9: o.lda(o.rd_absi(r.y)); break;
        case 0xba: o.set_nz(r.x = r.sp); o.implied(); break;              // TSX
        case 0xbb: o.las(o.rd_absi(r.y)); break;
        case 0xbc: o.ldy(o.rd_absi(r.x)); break;
        case 0xbd: o.lda(o.rd_absi(r.x)); break;
        case 0xbe: o.ldx(o.rd_absi(r.y)); break;
        case 0xbf: o.lax(o.rd_absi(r.y)); break;

        case 0xc0: o.compare(r.y, o.rd_imm()); break;
        case 0xc1: o.compare(r.a, o.rd_indx()); break;
        case 0xc3: o.compare(r.a, o.rmw_indx(RMW_DEC)); break;            // DCP
        case 0xc4: o.compare(r.y, o.rd_zp()); break;
        case 0xc5: o.compare(r.a, o.rd_zp()); break;
        case 0xc6: o.rmw_zp(RMW_DEC); break;
        case 0xc7: o.compare(r.a, o.rmw_zp(RMW_DEC)); break;              // DCP
        case 0xc8: o.set_nz(++r.y); o.implied(); break;                   // INY
        case 0xc9: o.compare(r.a, o.rd_imm()); break;
        case 0xca: o.set_nz(--r.x); o.implied(); break;                   // DEX
        case 0xcb: o.sbx(o.rd_imm()); break;
        case 0xcc: o.compare(r.y, o.rd_abs()); break;
        case 0xcd: o.compare(r.a, o.rd_abs()); break;
        case 0xce: o.rmw_abs(RMW_DEC); break;
        case 0xcf: o.compare(r.a, o.rmw_abs(RMW_DEC)); break;             // DCP
        case 0xd0:                                                        // BNE
            o.branch(r.z != 0);
            if constexpr (cpu6510_bus_skips_polls<Bus>) {
                if (__builtin_expect((o.op & 0xff00) == 0xf900, 0) && r.z != 0)
                    poll_run(o.serve_mask);
            }
            break;
        case 0xd1: o.compare(r.a, o.rd_indy()); break;
        case 0xd3: o.compare(r.a, o.rmw_indy(RMW_DEC)); break;            // DCP
        case 0xd5: o.compare(r.a, o.rd_zpi(r.x)); break;
        case 0xd6: o.rmw_zpx(RMW_DEC, true); break;
        case 0xd7: o.compare(r.a, o.rmw_zpx(RMW_DEC, true)); break;       // DCP
        case 0xd8: r.p &= ~P_DECIMAL; o.implied(); break;                 // CLD
        case 0xd9: o.compare(r.a, o.rd_absi(r.y)); break;
        case 0xdb: o.compare(r.a, o.rmw_absi(RMW_DEC, r.y)); break;       // DCP
        case 0xdd: o.compare(r.a, o.rd_absi(r.x)); break;
        case 0xde: o.rmw_absi(RMW_DEC, r.x); break;
        case 0xdf: o.compare(r.a, o.rmw_absi(RMW_DEC, r.x)); break;       // DCP

        case 0xe0: o.compare(r.x, o.rd_imm()); break;
        case 0xe1: o.sbc(o.rd_indx()); break;
        case 0xe3: o.sbc(o.rmw_indx(RMW_INC)); break;                     // ISB
        case 0xe4: o.compare(r.x, o.rd_zp()); break;
        case 0xe5: o.sbc(o.rd_zp()); break;
        case 0xe6: o.rmw_zp(RMW_INC); break;
        case 0xe7: o.sbc(o.rmw_zp(RMW_INC)); break;                       // ISB
        case 0xe8: o.set_nz(++r.x); o.implied(); break;                   // INX
        case 0xe9: case 0xeb: o.sbc(o.rd_imm()); break;                   // SBC, USBC
        case 0xec: o.compare(r.x, o.rd_abs()); break;
        case 0xed: o.sbc(o.rd_abs()); break;
        case 0xee: o.rmw_abs(RMW_INC); break;
        case 0xef: o.sbc(o.rmw_abs(RMW_INC)); break;                      // ISB
        case 0xf0:                                                        // BEQ
            o.branch(r.z == 0);
            if constexpr (cpu6510_bus_skips_polls<Bus>) {
                if (__builtin_expect((o.op & 0xff00) == 0xf900, 0) && r.z == 0)
                    poll_run(o.serve_mask);
            }
            break;
        case 0xf1: o.sbc(o.rd_indy()); break;
        case 0xf3: o.sbc(o.rmw_indy(RMW_INC)); break;                     // ISB
        case 0xf5: o.sbc(o.rd_zpi(r.x)); break;
        case 0xf6: o.rmw_zpx(RMW_INC); break;
        case 0xf7: o.sbc(o.rmw_zpx(RMW_INC)); break;                      // ISB
        case 0xf8: r.p |= P_DECIMAL; o.implied(); break;                  // SED
        case 0xf9: o.sbc(o.rd_absi(r.y)); break;
        case 0xfb: o.sbc(o.rmw_absi(RMW_INC, r.y)); break;                // ISB
        case 0xfd: o.sbc(o.rd_absi(r.x)); break;
        case 0xfe: o.rmw_absi(RMW_INC, r.x); break;
        case 0xff: o.sbc(o.rmw_absi(RMW_INC, r.x)); break;                // ISB

        case 0x02: case 0x12: case 0x22: case 0x32: case 0x42: case 0x52:
        case 0x62: case 0x72: case 0x92: case 0xb2: case 0xd2: case 0xf2:
            o.serve_mask = ~0u; jam(); break;
        // clang-format on
        }
    }
}
