// cpu6510_fixture.h - the flat-bus processor with a recorded bus, program
// loading and interrupt lines that change at exact clocks (through an alarm,
// as the chips change them).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "machine/cpu6510_flat.h"

class FlatCpuTest : public ::testing::Test {
protected:
    struct line_event {
        uint32_t clock;
        bool nmi;
        int level;
    };

    void SetUp() override
    {
        flat = cpu6510_flat_create();
        source = interrupt_add_source(flat->interrupts, "TestChip");
        lines = alarm_create(flat->alarms, "TestLines", lines_alarm);
        current = this;
        flat->registers.sp = 0xff;
    }
    void TearDown() override
    {
        cpu6510_flat_delete(flat);
        current = nullptr;
    }

    void poke(uint32_t address, std::initializer_list<uint8_t> bytes)
    {
        for (uint8_t b : bytes)
            flat->ram[address++ & 0xffff] = b;
    }
    void vector(uint32_t address, uint16_t target) { poke(address, {uint8_t(target), uint8_t(target >> 8)}); }
    void start(uint16_t pc, uint32_t clock = 100)
    {
        flat->registers.pc = pc;
        flat->clock = clock;
    }
    // Runs passes (the requests at a boundary, then one instruction),
    // recording the accesses of these passes only.
    void run(uint64_t passes)
    {
        flat->log.clear();
        cpu6510_flat_run_logged(flat, passes);
    }

    // The line goes to level at clock; the alarm dates the change exactly.
    void irq_at(uint32_t clock, int level = 1) { line_at(clock, false, level); }
    void nmi_at(uint32_t clock, int level = 1) { line_at(clock, true, level); }

    // The accesses to address, in order.
    std::vector<cpu6510_access> accesses_to(uint16_t address) const
    {
        std::vector<cpu6510_access> found;
        for (const cpu6510_access &a : flat->log)
            if (a.address == address)
                found.push_back(a);
        return found;
    }
    // The clocks at which the vector's high byte was read: one per entry.
    std::vector<uint32_t> entries_through(uint16_t vector_address) const
    {
        std::vector<uint32_t> clocks;
        for (const cpu6510_access &a : accesses_to(static_cast<uint16_t>(vector_address + 1)))
            if (a.kind == CPU6510_ACCESS_READ)
                clocks.push_back(a.clock);
        return clocks;
    }
    uint8_t stack(int depth) const { return flat->ram[0x100 + ((flat->registers.sp + depth) & 0xff)]; }

    cpu6510_flat *flat = nullptr;
    int source = -1;

private:
    void line_at(uint32_t clock, bool nmi, int level)
    {
        events.push_back({clock, nmi, level});
        std::stable_sort(events.begin(), events.end(),
                         [](const line_event &a, const line_event &b) { return a.clock < b.clock; });
        alarm_set(lines, events.front().clock);
    }
    static void lines_alarm(int32_t lateness)
    {
        FlatCpuTest *t = current;
        while (!t->events.empty() && t->events.front().clock <= t->flat->clock) {
            line_event e = t->events.front();
            t->events.erase(t->events.begin());
            if (e.nmi)
                interrupt_set_nmi(t->flat->interrupts, t->source, e.level, e.clock);
            else
                interrupt_set_irq(t->flat->interrupts, t->source, e.level, e.clock);
        }
        if (t->events.empty())
            alarm_unset(t->lines);
        else
            alarm_set(t->lines, t->events.front().clock);
    }

    struct alarm *lines = nullptr;
    std::vector<line_event> events;
    static inline FlatCpuTest *current = nullptr;
};
