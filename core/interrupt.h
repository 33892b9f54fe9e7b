// interrupt.h - interrupt lines and requests of one emulated processor.
//
// Each chip that can interrupt registers a named source and changes its IRQ
// and NMI lines at an exact clock; the processor loop reads `pending` before
// every instruction. The record also holds the reset, trap and monitor
// requests and, for the main processor, the current run of cycles stolen by
// the video chip, which re-dates interrupts raised during a stall. NMI is
// edge triggered: it stays pending until taken, even if released earlier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum interrupt_request : uint32_t {
    IK_NMI = 0x01,
    IK_IRQ = 0x02,
    IK_RESET = 0x04,
    IK_TRAP = 0x08,
    IK_MONITOR = 0x10,
    IK_SYNC = 0x20, // registers changed from outside; nothing raises it yet
};

constexpr uint32_t INTERRUPT_LINE_NMI = 0x01, INTERRUPT_LINE_IRQ = 0x02;

typedef void (*interrupt_trap_fn)(uint16_t pc, void *data);
typedef void (*interrupt_hook_fn)(void);

struct interrupt_state {
    std::vector<uint32_t> lines;    // per source: INTERRUPT_LINE_NMI | INTERRUPT_LINE_IRQ
    std::vector<std::string> names; // per source
    int32_t nirq;
    uint32_t irq_clock; // when IRQ was last asserted by a source
    int32_t nnmi;
    uint32_t nmi_clock; // when NMI became active
    interrupt_trap_fn trap_function;
    void *trap_data;
    uint32_t *last_opcode; // the processor's last-opcode word
    uint32_t stolen_run_length;
    uint32_t stolen_run_end;
    uint32_t pending; // interrupt_request flags
    interrupt_hook_fn nmi_hook;
    interrupt_hook_fn reset_hook;
    int restore_counting; // on while a snapshot is being read

    uint32_t source_count(void) const { return static_cast<uint32_t>(lines.size()); }
};

interrupt_state *interrupt_state_create(void);
void interrupt_state_setup(interrupt_state *state, uint32_t *last_opcode);
void interrupt_state_delete(interrupt_state *state);
void interrupt_state_clear(interrupt_state *state);
int interrupt_add_source(interrupt_state *state, const char *name);
void interrupt_set_nmi_hook(interrupt_state *state, interrupt_hook_fn hook);
void interrupt_set_reset_hook(interrupt_state *state, interrupt_hook_fn hook);

void interrupt_set_irq(interrupt_state *state, int source, int asserted, uint32_t clock);
void interrupt_set_nmi(interrupt_state *state, int source, int asserted, uint32_t clock);
void interrupt_reload_irq(interrupt_state *state, int source, int asserted);
void interrupt_reload_nmi(interrupt_state *state, int source, int asserted, uint32_t main_clock);

void interrupt_request_reset(interrupt_state *state);
void interrupt_take_reset(interrupt_state *state);
void interrupt_request_trap(interrupt_state *state, interrupt_trap_fn function, void *data);
void interrupt_take_trap(interrupt_state *state, uint32_t pc);
void interrupt_request_monitor(interrupt_state *state);
void interrupt_cancel_monitor(interrupt_state *state);
void interrupt_clear_sync_request(interrupt_state *state);
void interrupt_shift_clocks(interrupt_state *state, uint32_t amount, int direction);

// The processor behind *clock is stalled for count cycles from start; extra
// counts cycles of the stall window not taken from the processor.
void interrupt_steal_cycles(interrupt_state *state, uint32_t *clock, uint32_t start,
                            uint32_t count, uint32_t extra);
