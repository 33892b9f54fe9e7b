// ciad.h - what the drives' CIAs (1571, 1581) share: the record's common
// settings, the interrupt line to the drive processor, the callbacks of
// unwired pins and the core's set-up with per-unit alarm callbacks.
#pragma once

#include <cstdint>

#include "drive/drivecpu.h"
#include "machine/cia.h"

// Name (a format with the unit index), clock, read-modify-write flag, IRQ
// kind, time-of-day period, the line callbacks, owner data; every port
// callback set to "not wired". The caller then sets the ports it wires.
void ciad_fill_common(drivecpu_state *cpu, cia_chip *chip, const char *name_format,
                      void *owner_data);

// Port callbacks of pins that lead nowhere.
void ciad_port_unwired(cia_chip *chip, uint32_t clock, uint8_t value);
void ciad_sdr_unwired(cia_chip *chip, uint8_t value);
void ciad_chip_unused(cia_chip *chip);
void ciad_pulse_unwired(cia_chip *chip, uint32_t clock);

// The processor record a drive CIA belongs to.
inline drivecpu_state *ciad_cpu(const cia_chip *chip)
{
    return static_cast<drivecpu_state *>(chip->owner_context);
}

// Alarm callbacks carry no data: one set per unit and chip.
template <int UNIT, cia_chip drivecpu_state::*CHIP> struct ciad_alarms {
    static void timer_a(int32_t lateness) { cia_timer_a_alarm(&(drivecpu_units[UNIT].*CHIP), lateness); }
    static void timer_b(int32_t lateness) { cia_timer_b_alarm(&(drivecpu_units[UNIT].*CHIP), lateness); }
    static void tod(int32_t lateness) { cia_tod_alarm(&(drivecpu_units[UNIT].*CHIP), lateness); }
};

template <cia_chip drivecpu_state::*CHIP> void ciad_init_chip(drivecpu_state *cpu)
{
    cia_init_desc desc = {&(cpu->*CHIP), ciad_alarms<0, CHIP>::timer_a, ciad_alarms<0, CHIP>::timer_b,
                          ciad_alarms<0, CHIP>::tod};
    if (cpu->unit_index == 1)
        desc = {&(cpu->*CHIP), ciad_alarms<1, CHIP>::timer_a, ciad_alarms<1, CHIP>::timer_b,
                ciad_alarms<1, CHIP>::tod};
    cia_chip_init(&desc, cpu->alarms, cpu->int_status, cpu->clk_guard);
}
