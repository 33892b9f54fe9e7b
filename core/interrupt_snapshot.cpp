// interrupt_snapshot.cpp - interrupt clocks, counts and pending requests in
// a processor's snapshot module.

#include "core/interrupt_snapshot.h"

#include <algorithm>

#include "core/snapshot.h"

int interrupt_snapshot_write_clocks(interrupt_state *state, snapshot_module *module)
{
    const uint32_t words[4] = {state->irq_clock, state->nmi_clock, state->stolen_run_length,
                               state->stolen_run_end};
    return snapshot_put_dwords(module, words, 4);
}

int interrupt_snapshot_write_lines(interrupt_state *state, snapshot_module *module)
{
    const uint32_t words[3] = {static_cast<uint32_t>(state->nirq), static_cast<uint32_t>(state->nnmi),
                               state->pending};
    return snapshot_put_dwords(module, words, 3);
}

int interrupt_snapshot_read_clocks(interrupt_state *state, snapshot_module *module)
{
    std::fill(state->lines.begin(), state->lines.end(), 0u);
    state->pending = 0;
    state->nirq = 0;
    state->nnmi = 0;
    uint32_t words[4];
    if (snapshot_get_dwords(module, words, 4) < 0)
        return -1;
    state->irq_clock = words[0];
    state->nmi_clock = words[1];
    state->stolen_run_length = words[2];
    state->stolen_run_end = words[3];
    state->restore_counting = 1;
    return 0;
}

int interrupt_snapshot_read_lines(interrupt_state *state, snapshot_module *module)
{
    uint32_t words[3];
    if (snapshot_get_dwords(module, words, 3) < 0)
        return 0;
    // A count cannot exceed the sources that could raise it: a larger one
    // (a damaged file) would hold the line active for ever.
    uint32_t sources = state->source_count();
    state->nirq = static_cast<int32_t>(std::min(words[0], sources));
    state->nnmi = static_cast<int32_t>(std::min(words[1], sources));
    // Only what the lines and a reset request leave pending belongs to the
    // saved machine. A trap or monitor request belongs to this session: one
    // taken from the file would call the current trap function again (the
    // very load that reads this module).
    state->pending = words[2] & (IK_NMI | IK_IRQ | IK_RESET);
    state->restore_counting = 0;
    return 0;
}
