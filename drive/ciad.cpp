// ciad.cpp - the drives' CIAs: common settings and the interrupt line.

#include "drive/ciad.h"

#include <cstdio>

#include "core/interrupt.h"

namespace {

// Passes the new level, with the clock of the change, to the interrupt state of the processor that
// owns the chip, so each unit's CIA interrupts only its own drive.
void ciad_set_int(cia_chip *chip, int value, uint32_t clock)
{
    interrupt_set_irq(ciad_cpu(chip)->int_status, chip->int_num, value, clock);
}

// Goes through the reload call, which takes no clock, because a restored level is not a change
// happening now.
void ciad_restore_int(cia_chip *chip, int value)
{
    interrupt_reload_irq(ciad_cpu(chip)->int_status, chip->int_num, value);
}

// Input bits read 1: with PRA 0x50 and DDRA 0xF0 the result is 0x50 | 0x0F = 0x5F. The cast drops
// the high bits that ~ sets on the promoted int.
uint8_t ciad_read_pa_latch(cia_chip *chip)
{
    return static_cast<uint8_t>(chip->regs[CIA_PRA] | ~chip->regs[CIA_DDRA]);
}

uint8_t ciad_read_pb_latch(cia_chip *chip)
{
    return static_cast<uint8_t>(chip->regs[CIA_PRB] | ~chip->regs[CIA_DDRB]);
}

} // namespace

void ciad_port_unwired(cia_chip *, uint32_t, uint8_t) {}
void ciad_sdr_unwired(cia_chip *, uint8_t) {}
void ciad_chip_unused(cia_chip *) {}
void ciad_pulse_unwired(cia_chip *, uint32_t) {}

void ciad_fill_common(drivecpu_state *cpu, cia_chip *chip, const char *name_format,
                      void *owner_data)
{
    cia_context_defaults(chip);
    snprintf(chip->name, sizeof chip->name, name_format, cpu->unit_index);
    // The pointer is copied as it stands now, so cpu->clock_ptr must be set before this call.
    chip->clk_ptr = cpu->clock_ptr;
    chip->rmw_flag = &cpu->rmw_store;
    chip->irq_kind = CIA_IRQ_KIND_IRQ;
    chip->tod_ticks = CIA_TOD_TICKS_DEFAULT;
    chip->owner_data = owner_data;
    // ciad_cpu casts this back to drivecpu_state, and both interrupt callbacks depend on it.
    chip->owner_context = cpu;
    chip->restore_pa = ciad_port_unwired;
    chip->restore_pb = ciad_port_unwired;
    chip->store_pa = ciad_port_unwired;
    chip->store_pb = ciad_port_unwired;
    chip->store_sdr = ciad_sdr_unwired;
    chip->read_pa = ciad_read_pa_latch;
    chip->read_pb = ciad_read_pb_latch;
    chip->read_icr = ciad_chip_unused;
    chip->read_sdr = ciad_chip_unused;
    chip->set_int = ciad_set_int;
    chip->restore_int = ciad_restore_int;
    chip->on_reset = ciad_chip_unused;
    chip->pulse_pc = ciad_pulse_unwired;
    chip->pre_store = nullptr;
    chip->pre_read = nullptr;
    chip->pre_peek = nullptr;
}
