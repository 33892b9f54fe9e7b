// c64cia1.cpp - CIA1: keyboard, joysticks, light pen, IRQ (see c64cia.h).

#include "machine/c64cia.h"

#include <cstdio>

#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "video/vicii.h"

namespace {

constexpr uint8_t CIA1_PB4_LIGHT_PEN = 0x10;

// The joystick lines: port 1 sits on port B, port 2 on port A.
uint8_t cia1_joystick(int port)
{
    return joystick_value[port] & 0x1f;
}

// Port A as the pins read: the port's own output, every column line that
// port B (or joystick 1) holds low pulls the rows of its pressed keys low,
// and joystick 2 pulls its lines directly.
uint8_t cia1_read_pa(cia_chip *chip)
{
    uint8_t v = 0xff;
    uint8_t low_lines = static_cast<uint8_t>(~(chip->old_pb & ~cia1_joystick(1)));
    for (int column = 0; column < KEYBOARD_C64_COLUMNS; column++)
        if (low_lines & (1u << column))
            v &= static_cast<uint8_t>(~keyboard_published_columns[column]);
    v &= static_cast<uint8_t>(chip->regs[CIA_PRA] | ~chip->regs[CIA_DDRA]);
    return static_cast<uint8_t>(v & ~cia1_joystick(2));
}

// Port B likewise, with the rows driven from port A and joystick 1.
uint8_t cia1_read_pb(cia_chip *chip)
{
    uint8_t v = 0xff;
    uint8_t low_lines = static_cast<uint8_t>(~(chip->old_pa & ~cia1_joystick(2)));
    for (int row = 0; row < KEYBOARD_C64_ROWS; row++)
        if (low_lines & (1u << row))
            v &= static_cast<uint8_t>(~keyboard_published_matrix[row]);
    v &= static_cast<uint8_t>(chip->regs[CIA_PRB] | ~chip->regs[CIA_DDRB]);
    return static_cast<uint8_t>(v & ~cia1_joystick(1));
}

// The light pen latches on a falling PB4 driven by the CIA itself.
void cia1_store_pb(cia_chip *chip, uint32_t clock, uint8_t value)
{
    if ((chip->old_pb & CIA1_PB4_LIGHT_PEN) && !(value & CIA1_PB4_LIGHT_PEN))
        vicii_latch_light_pen(clock);
}

void cia1_set_int(cia_chip *chip, int value, uint32_t clock)
{
    interrupt_set_irq(maincpu_interrupts, chip->int_num, value, clock);
}

void cia1_restore_int(cia_chip *chip, int value)
{
    interrupt_reload_irq(maincpu_interrupts, chip->int_num, value);
}

// The VIC-II runs up to the store's cycle: the write cycles that end the
// instruction lie before the clock the processor has counted.
void cia1_pre_store(void)
{
    vicii_run_pending_events(opcode_write_cycles[maincpu_last_opcode & 0xff]);
}

void cia1_pre_read(void)
{
    vicii_run_pending_events(0);
}

void cia1_port_unused(cia_chip *chip, uint32_t clock, uint8_t value)
{
}

void cia1_sdr_unused(cia_chip *chip, uint8_t value)
{
}

void cia1_chip_unused(cia_chip *chip)
{
}

void cia1_pulse_unused(cia_chip *chip, uint32_t clock)
{
}

void cia1_ta_alarm(int32_t lateness)
{
    cia_timer_a_alarm(&machine_cia1, lateness);
}

void cia1_tb_alarm(int32_t lateness)
{
    cia_timer_b_alarm(&machine_cia1, lateness);
}

void cia1_tod_alarm(int32_t lateness)
{
    cia_tod_alarm(&machine_cia1, lateness);
}

void cia1_fill_context(cia_chip *chip)
{
    cia_context_defaults(chip);
    snprintf(chip->name, sizeof chip->name, "CIA1");
    chip->clk_ptr = &maincpu_clock;
    chip->rmw_flag = &maincpu_rmw_pending;
    chip->tod_ticks = CIA_TOD_TICKS_DEFAULT;
    chip->irq_kind = CIA_IRQ_KIND_IRQ;
    chip->owner_data = nullptr;
    chip->owner_context = nullptr;
    chip->restore_pa = cia1_port_unused;
    chip->restore_pb = cia1_port_unused;
    chip->store_pa = cia1_port_unused;
    chip->store_pb = cia1_store_pb;
    chip->store_sdr = cia1_sdr_unused;
    chip->read_pa = cia1_read_pa;
    chip->read_pb = cia1_read_pb;
    chip->read_icr = cia1_chip_unused;
    chip->read_sdr = cia1_chip_unused;
    chip->set_int = cia1_set_int;
    chip->restore_int = cia1_restore_int;
    chip->on_reset = cia1_chip_unused;
    chip->pulse_pc = cia1_pulse_unused;
    chip->pre_store = cia1_pre_store;
    chip->pre_read = cia1_pre_read;
    chip->pre_peek = cia1_pre_read;
}

// The record is wired from the start, so that a register access made
// before the machine's set-up (the memory map's own checks) finds its
// callbacks.
cia_chip cia1_wired_record(void)
{
    cia_chip chip{};
    cia1_fill_context(&chip);
    return chip;
}

} // namespace

cia_chip machine_cia1 = cia1_wired_record();

void cia1_setup_context(void)
{
    cia1_fill_context(&machine_cia1);
}

void cia1_init(void)
{
    const cia_init_desc desc = {&machine_cia1, cia1_ta_alarm, cia1_tb_alarm, cia1_tod_alarm};
    cia_chip_init(&desc, maincpu_alarms, maincpu_interrupts, maincpu_clk_guard);
}

uint8_t cia1_read(uint16_t address)
{
    return cia_read_register(&machine_cia1, address);
}

void cia1_store(uint16_t address, uint8_t value)
{
    cia_write_register(&machine_cia1, address, value);
}

uint8_t cia1_peek(uint16_t address)
{
    return cia_peek_register(&machine_cia1, address);
}

void cia1_set_extra_key_rows(uint8_t value)
{
}
