// interrupt.cpp - interrupt lines, requests and stolen-cycle re-dating.

#include "core/interrupt.h"

#include <utility>

#include "core/log.h"

interrupt_state *interrupt_state_create(void)
{
    return new interrupt_state{};
}

void interrupt_state_setup(interrupt_state *state, uint32_t *last_opcode)
{
    state->lines.clear();
    state->names.clear();
    state->last_opcode = last_opcode;
}

void interrupt_state_delete(interrupt_state *state)
{
    delete state;
}

void interrupt_state_clear(interrupt_state *state)
{
    std::vector<uint32_t> lines(state->lines.size(), 0);
    std::vector<std::string> names = std::move(state->names);
    uint32_t *last_opcode = state->last_opcode;
    *state = interrupt_state{};
    state->lines = std::move(lines);
    state->names = std::move(names);
    state->last_opcode = last_opcode;
}

int interrupt_add_source(interrupt_state *state, const char *name)
{
    state->lines.push_back(0);
    state->names.emplace_back(name != nullptr ? name : "");
    return static_cast<int>(state->lines.size() - 1);
}

void interrupt_set_nmi_hook(interrupt_state *state, interrupt_hook_fn hook)
{
    state->nmi_hook = hook;
}

void interrupt_set_reset_hook(interrupt_state *state, interrupt_hook_fn hook)
{
    state->reset_hook = hook;
}

// The source's line word, or nullptr for a null state or an unknown source.
static uint32_t *interrupt_line(interrupt_state *state, int source)
{
    if (state == nullptr || source < 0 || static_cast<uint32_t>(source) >= state->source_count())
        return nullptr;
    return &state->lines[static_cast<size_t>(source)];
}

// A line that goes active while the video chip holds the bus is seen by the
// processor only in the last stolen cycle, so the interrupt is dated there.
static uint32_t interrupt_date(const interrupt_state *state, uint32_t clock)
{
    return state->stolen_run_end > clock ? state->stolen_run_end - 1 : clock;
}

void interrupt_set_irq(interrupt_state *state, int source, int asserted, uint32_t clock)
{
    uint32_t *line = interrupt_line(state, source);
    if (line == nullptr)
        return;
    if (asserted) {
        if (*line & INTERRUPT_LINE_IRQ)
            return;
        state->nirq++;
        *line |= INTERRUPT_LINE_IRQ;
        state->pending |= IK_IRQ;
        // Every newly asserting source re-dates the IRQ: the processor's
        // interrupt delay counts from the latest edge.
        state->irq_clock = interrupt_date(state, clock);
        return;
    }
    if (!(*line & INTERRUPT_LINE_IRQ))
        return;
    if (state->nirq <= 0) {
        log_write_error(LOG_DEFAULT, "interrupt_set_irq(): wrong nirq!");
        return;
    }
    *line &= ~INTERRUPT_LINE_IRQ;
    if (--state->nirq == 0)
        state->pending &= ~IK_IRQ;
}

void interrupt_set_nmi(interrupt_state *state, int source, int asserted, uint32_t clock)
{
    uint32_t *line = interrupt_line(state, source);
    if (line == nullptr)
        return;
    if (asserted) {
        if (*line & INTERRUPT_LINE_NMI)
            return;
        // NMI is edge triggered: only the first source makes an edge.
        if (state->nnmi == 0 && !(state->pending & IK_NMI)) {
            state->pending |= IK_NMI;
            state->nmi_clock = interrupt_date(state, clock);
        }
        state->nnmi++;
        *line |= INTERRUPT_LINE_NMI;
        return;
    }
    if (!(*line & INTERRUPT_LINE_NMI))
        return;
    if (state->nnmi <= 0) {
        log_write_error(LOG_DEFAULT, "interrupt_set_nmi(): wrong nnmi!");
        return;
    }
    // The edge was latched: pending NMI stays until the processor takes it.
    state->nnmi--;
    *line &= ~INTERRUPT_LINE_NMI;
}

void interrupt_reload_irq(interrupt_state *state, int source, int asserted)
{
    uint32_t *line = interrupt_line(state, source);
    if (line == nullptr)
        return;
    if (!state->restore_counting) {
        if (asserted)
            *line |= INTERRUPT_LINE_IRQ;
        else
            *line &= ~INTERRUPT_LINE_IRQ;
        return;
    }
    if (asserted) {
        if (*line & INTERRUPT_LINE_IRQ)
            return;
        state->nirq++;
        state->pending |= IK_IRQ;
        *line |= INTERRUPT_LINE_IRQ;
    } else if ((*line & INTERRUPT_LINE_IRQ) && state->nirq > 0) {
        *line &= ~INTERRUPT_LINE_IRQ;
        if (--state->nirq == 0)
            state->pending &= ~IK_IRQ;
    }
}

void interrupt_reload_nmi(interrupt_state *state, int source, int asserted, uint32_t main_clock)
{
    uint32_t *line = interrupt_line(state, source);
    if (line == nullptr)
        return;
    if (!state->restore_counting) {
        if (asserted)
            *line |= INTERRUPT_LINE_NMI;
        else
            *line &= ~INTERRUPT_LINE_NMI;
        return;
    }
    if (asserted) {
        if (*line & INTERRUPT_LINE_NMI)
            return;
        if (state->nnmi == 0 && !(state->pending & IK_NMI))
            state->pending |= IK_NMI;
        state->nnmi++;
        *line |= INTERRUPT_LINE_NMI;
    } else if ((*line & INTERRUPT_LINE_NMI) && state->nnmi > 0) {
        state->nnmi--;
        *line &= ~INTERRUPT_LINE_NMI;
        // An NMI dated at the current clock goes with the line that raised it.
        if (main_clock == state->nmi_clock)
            state->pending &= ~IK_NMI;
    }
}

void interrupt_request_reset(interrupt_state *state)
{
    state->pending |= IK_RESET;
}

void interrupt_take_reset(interrupt_state *state)
{
    state->pending &= ~IK_RESET;
    if (state->reset_hook != nullptr)
        state->reset_hook();
}

// One trap slot only: a later request before the loop served the earlier
// one replaces it.
void interrupt_request_trap(interrupt_state *state, interrupt_trap_fn function, void *data)
{
    state->pending |= IK_TRAP;
    state->trap_function = function;
    state->trap_data = data;
}

void interrupt_take_trap(interrupt_state *state, uint32_t pc)
{
    state->pending &= ~IK_TRAP;
    // A clear between request and service leaves no function to call.
    if (state->trap_function != nullptr)
        state->trap_function(static_cast<uint16_t>(pc & 0xffff), state->trap_data);
}

void interrupt_request_monitor(interrupt_state *state)
{
    state->pending |= IK_MONITOR;
}

void interrupt_cancel_monitor(interrupt_state *state)
{
    state->pending &= ~IK_MONITOR;
}

void interrupt_clear_sync_request(interrupt_state *state)
{
    state->pending &= ~IK_SYNC;
}

static uint32_t interrupt_lower(uint32_t clock, uint32_t amount)
{
    return clock > amount ? clock - amount : 0;
}

void interrupt_shift_clocks(interrupt_state *state, uint32_t amount, int direction)
{
    if (direction > 0) {
        state->irq_clock += amount;
        state->nmi_clock += amount;
        state->stolen_run_end += amount;
    } else if (direction < 0) {
        // Clocks older than the rebase cannot go below 0; they only date
        // interrupts long since past, so 0 is as good as their exact value.
        state->irq_clock = interrupt_lower(state->irq_clock, amount);
        state->nmi_clock = interrupt_lower(state->nmi_clock, amount);
        state->stolen_run_end = interrupt_lower(state->stolen_run_end, amount);
    }
}

void interrupt_steal_cycles(interrupt_state *state, uint32_t *clock, uint32_t start,
                            uint32_t count, uint32_t extra)
{
    if (count == 0)
        return;
    if (start == state->stolen_run_end)
        state->stolen_run_length += count;
    else
        state->stolen_run_length = count;
    *clock += count;
    state->stolen_run_end = start + count + extra;
    // The stall delays the instruction stream, so a pending interrupt keeps
    // its distance to it.
    state->irq_clock += count;
    state->nmi_clock += count;
}
