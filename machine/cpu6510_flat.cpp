// cpu6510_flat.cpp - the 6510 interpreter on a flat 64 KB RAM bus.

#include "machine/cpu6510_flat.h"

#include "machine/cpu6510_core.h"

namespace {

// Bus policy the interpreter is instantiated with. Its own state is one pointer and a pass
// counter; memory, clock and registers stay in the cpu6510_flat, so they persist from run to run.
// Logging is settled at compile time, which leaves no recording code in the plain run.
template <bool Logging>
struct cpu6510_flat_bus {
    cpu6510_flat *f;
    uint64_t passes_left;

    CPU6510_INLINE void note(cpu6510_access_kind kind, uint32_t address, uint8_t value)
    {
        if constexpr (Logging) {
            // Callers touch RAM first, so the hook finds a store already in place. It gets this
            // local copy, which stays valid even if the hook clears the log.
            cpu6510_access access{kind, static_cast<uint16_t>(address), value, f->clock, f->rmw_pending};
            f->log.push_back(access);
            if (f->access_hook != nullptr)
                f->access_hook(f, access);
        }
    }

    CPU6510_INLINE uint32_t &clock() { return f->clock; }
    // rmw_store raises this only around its store, so INC $10 logs a read with flag 0, then a
    // store with flag 1.
    CPU6510_INLINE void rmw_set(int32_t flag) { f->rmw_pending = flag; }
    CPU6510_INLINE uint32_t &last_opcode() { return f->last_opcode; }
    CPU6510_INLINE interrupt_state *interrupts() { return f->interrupts; }
    CPU6510_INLINE alarm_scheduler *alarms() { return f->alarms; }
    CPU6510_INLINE cpu6510_registers &registers() { return f->registers; }

    CPU6510_INLINE uint8_t read(uint32_t address)
    {
        // Indexed addresses arrive unreduced: $FFFF plus index 1 is $10000, which the mask wraps
        // to $0000.
        uint8_t v = f->ram[address & 0xffff];
        note(CPU6510_ACCESS_READ, address, v);
        return v;
    }
    CPU6510_INLINE void store(uint32_t address, uint8_t value)
    {
        f->ram[address & 0xffff] = value;
        note(CPU6510_ACCESS_STORE, address, value);
    }
    CPU6510_INLINE uint8_t zero_page_read(uint8_t address)
    {
        uint8_t v = f->ram[address];
        note(CPU6510_ACCESS_ZP_READ, address, v);
        return v;
    }
    CPU6510_INLINE void zero_page_store(uint8_t address, uint8_t value)
    {
        f->ram[address] = value;
        note(CPU6510_ACCESS_ZP_STORE, address, value);
    }
    CPU6510_INLINE uint8_t stack_read(uint8_t sp)
    {
        uint8_t v = f->ram[0x100 + sp];
        note(CPU6510_ACCESS_STACK_READ, 0x100u + sp, v);
        return v;
    }
    CPU6510_INLINE void stack_store(uint8_t sp, uint8_t value)
    {
        f->ram[0x100 + sp] = value;
        note(CPU6510_ACCESS_STACK_STORE, 0x100u + sp, value);
    }
    CPU6510_INLINE uint32_t vector_read(uint32_t vector)
    {
        // The high byte is read first, and the log shows that order. For vector $FFFC, $E0 at
        // $FFFD and then $00 at $FFFC give $E000.
        uint32_t hi = read(vector + 1);
        uint32_t lo = read(vector);
        return lo | (hi << 8);
    }

    CPU6510_INLINE int32_t fetch_limit() { return f->fetch_limit; }
    CPU6510_INLINE const uint8_t *fetch_pointer(uint32_t pc)
    {
        return reinterpret_cast<const uint8_t *>(f->fetch_base + pc);
    }
    CPU6510_INLINE void window_update(uint32_t pc)
    {
        // Every jump comes through here. The base is the same for all pages, and a changed
        // window_limit takes effect at the next call.
        f->window_pc = pc;
        f->fetch_base = reinterpret_cast<uintptr_t>(f->ram);
        f->fetch_limit = f->window_limit;
    }

    CPU6510_INLINE int brk_trap(uint32_t pc)
    {
        if (f->brk_trap_hook == nullptr)
            return -1;
        return f->brk_trap_hook(f, static_cast<uint16_t>(pc));
    }
    CPU6510_INLINE int jam(uint32_t pc)
    {
        if (f->jam_hook == nullptr) {
            cpu6510_flat_request_stop(f);
            return CPU6510_JAM_CONTINUE;
        }
        switch (f->jam_hook(f, static_cast<uint16_t>(pc))) {
        case 1:
        case 2: // no power-up pattern on this bus
            return CPU6510_JAM_RESET;
        case 3:
            return CPU6510_JAM_REGISTERS_CHANGED;
        default:
            return CPU6510_JAM_CONTINUE;
        }
    }
    CPU6510_INLINE void reset_taken()
    {
        if (f->reset_hook != nullptr)
            f->reset_hook(f);
    }
    CPU6510_INLINE int monitor_space() { return 0; }
    CPU6510_INLINE void overflow_sync(cpu6510_registers &) {}
    CPU6510_INLINE void overflow_cleared() {}

    CPU6510_INLINE bool pass_continue()
    {
        if constexpr (Logging) {
            // Counts down before each pass: 2 allows two passes, and 0 ends the run at the first
            // check.
            if (passes_left == 0)
                return false;
            passes_left--;
        }
        return true;
    }
    CPU6510_INLINE bool stop_requested() { return f->stop != 0; }
};

} // namespace

cpu6510_flat *cpu6510_flat_create(void)
{
    // The braces zero the RAM, clock and hook pointers; a null hook counts as absent.
    auto *flat = new cpu6510_flat{};
    flat->window_limit = CPU6510_FLAT_FETCH_LIMIT;
    // fetch_base is still zero, so direct fetching stays off until window_update sets both.
    flat->fetch_limit = -1;
    flat->interrupts = interrupt_state_create();
    interrupt_state_setup(flat->interrupts, &flat->last_opcode);
    flat->alarms = alarm_scheduler_create("FlatCPU");
    return flat;
}

void cpu6510_flat_delete(cpu6510_flat *flat)
{
    if (flat == nullptr)
        return;
    alarm_scheduler_delete(flat->alarms);
    interrupt_state_delete(flat->interrupts);
    delete flat;
}

void cpu6510_flat_request_stop(cpu6510_flat *flat)
{
    cpu6510_request_stop(flat->interrupts, &flat->stop);
}

void cpu6510_flat_run(cpu6510_flat *flat)
{
    cpu6510_flat_bus<false> bus{flat, 0};
    cpu6510_run(bus);
    // Cleared after the run, so that a served request cannot end the next one.
    flat->stop = 0;
}

void cpu6510_flat_run_logged(cpu6510_flat *flat, uint64_t passes)
{
    // The log is not emptied here; successive runs append to it.
    cpu6510_flat_bus<true> bus{flat, passes};
    cpu6510_run(bus);
    flat->stop = 0;
}
