// clkguard.cpp - clock-overflow guard.

#include "core/clkguard.h"

#include "core/heap_string.h"

// Below this limit the amount (limit - 0xfffff) would be too small to keep
// the guard from firing again almost at once.
static constexpr uint32_t CLK_OVERFLOW_LIMIT_MIN = 0x2ffffdu;

// What stays of the clock after a rebase: clocks stored up to this many
// cycles in the past remain non-negative.
static constexpr uint32_t CLK_OVERFLOW_KEEP = 0xfffffu;

clk_overflow_guard *clk_overflow_guard_create(uint32_t *clock, uint32_t limit)
{
    if (limit < CLK_OVERFLOW_LIMIT_MIN)
        return nullptr;
    auto *guard = static_cast<clk_overflow_guard *>(heap_alloc_zeroed(1, sizeof(clk_overflow_guard)));
    guard->clock = clock;
    guard->base = 0;
    guard->limit = limit;
    guard->callbacks = nullptr;
    return guard;
}

void clk_overflow_guard_delete(clk_overflow_guard *guard)
{
    if (guard == nullptr)
        return;
    clk_overflow_callback_entry *entry = guard->callbacks;
    while (entry != nullptr) {
        clk_overflow_callback_entry *next = entry->next;
        heap_free(entry);
        entry = next;
    }
    heap_free(guard);
}

void clk_overflow_set_base(clk_overflow_guard *guard, uint32_t base)
{
    guard->base = base;
}

void clk_overflow_add_callback(clk_overflow_guard *guard, clk_overflow_callback callback, void *data)
{
    auto *entry = static_cast<clk_overflow_callback_entry *>(heap_alloc(sizeof(clk_overflow_callback_entry)));
    entry->callback = callback;
    entry->data = data;
    entry->next = guard->callbacks;
    guard->callbacks = entry;
}

// Whole multiples of the base keep anything derived from the clock modulo
// the base (the raster position, for the main processor) where it was.
uint32_t clk_overflow_amount(const clk_overflow_guard *guard)
{
    uint32_t amount = guard->limit - CLK_OVERFLOW_KEEP;
    if (guard->base != 0)
        amount = (amount / guard->base) * guard->base;
    return amount;
}

uint32_t clk_overflow_check(clk_overflow_guard *guard)
{
    if (*guard->clock < guard->limit)
        return 0;
    uint32_t amount = clk_overflow_amount(guard);
    // The clock moves first, so callbacks that read it see the rebased value.
    *guard->clock -= amount;
    for (clk_overflow_callback_entry *entry = guard->callbacks; entry != nullptr; entry = entry->next)
        entry->callback(amount, entry->data);
    return amount;
}
