// c64cia2.cpp - CIA2: VIC-II bank, serial bus, user port, NMI (see
// c64cia.h).

#include "machine/c64cia.h"

#include <cstdio>

#include "drive/drivecpu.h"
#include "machine/c64.h"
#include "machine/c64iec.h"
#include "machine/c64mem.h"
#include "machine/maincpu.h"
#include "media/printer.h"
#include "media/rsuser.h"
#include "video/vicii.h"

int cia2_vbank = 0;

namespace {

constexpr uint8_t CIA2_PA_VBANK = 0x03, CIA2_PA_STROBE = 0x04;
constexpr uint8_t CIA2_PA_SERIAL_IN = 0xc0; // PA6 CLK in, PA7 DATA in

int cia2_any_true_drive(void)
{
    return drive_units[0].enable || drive_units[1].enable;
}

int cia2_cable_fitted(void)
{
    return drive_units[0].parallel_cable || drive_units[1].parallel_cable;
}

void cia2_select_vbank(int bank)
{
    cia2_vbank = bank;
    mem_set_vbank(bank);
}

uint8_t cia2_port_a_output(const cia_chip *chip)
{
    return static_cast<uint8_t>(chip->regs[CIA_PRA] | ~chip->regs[CIA_DDRA]);
}

// PA0/PA1 select the bank inverted (3 is bank 0 at $0000, 0 is bank 3 at
// $C000); PA3-PA5 go to the serial bus through inverters, PA2 is the
// user-port printer's strobe.
void cia2_store_pa(cia_chip *chip, uint32_t clock, uint8_t value)
{
    if (value == chip->old_pa)
        return;
    int bank = ~value & CIA2_PA_VBANK;
    if (bank != cia2_vbank)
        cia2_select_vbank(bank);
    iec_port_a_handlers[iec_port_a_handler_index](static_cast<uint8_t>(~value));
    // The printer takes PA2 itself: the line a program pulls low to strobe
    // a byte, high after a reset.
    printer_userport_strobe(value & CIA2_PA_STROBE);
}

void cia2_restore_pa(cia_chip *chip, uint32_t clock, uint8_t value)
{
    cia2_select_vbank(~value & CIA2_PA_VBANK);
    iec_cpu_restore(static_cast<uint8_t>(~value));
}

// Without a drive in true emulation only the computer is on the bus, so
// CLK and DATA read as the inverse of its own outputs. With one, the drives
// run up to this cycle first and the wired AND of every device is read.
uint8_t cia2_read_pa(cia_chip *chip)
{
    const iec_bus_state *bus = iec_bus_state_get();
    uint8_t own = cia2_port_a_output(chip) & static_cast<uint8_t>(~CIA2_PA_SERIAL_IN);
    if (!cia2_any_true_drive())
        return static_cast<uint8_t>(own | ((bus->cpu_port & 0x30) << 2));
    for (int i = 0; i < DRIVE_UNITS; i++)
        if (drive_units[i].enable)
            drivecpu_run_until(&drivecpu_units[i], maincpu_clock);
    // Only CLK and DATA come from the bus: the record's other bits are not
    // line levels (they stay set until a unit's byte is first computed).
    return static_cast<uint8_t>(own | (bus->iec_bus & CIA2_PA_SERIAL_IN));
}

void cia2_store_pb(cia_chip *chip, uint32_t clock, uint8_t value)
{
    if (cia2_cable_fitted())
        parallel_cable_cpu_write(value);
}

uint8_t cia2_read_pb(cia_chip *chip)
{
    uint8_t in = cia2_cable_fitted() ? parallel_cable_cpu_read() : 0xff;
    return static_cast<uint8_t>((in & ~chip->regs[CIA_DDRB]) |
                                (chip->regs[CIA_PRB] & chip->regs[CIA_DDRB]));
}

void cia2_restore_pb(cia_chip *chip, uint32_t clock, uint8_t value)
{
    parallel_cable_cpu_restore(value);
    printer_userport_latch_data(value);
}

// PC strobes the cable's handshake and latches the printer's data.
void cia2_pulse_pc(cia_chip *chip, uint32_t clock)
{
    if (cia2_cable_fitted())
        parallel_cable_cpu_pulse();
    printer_userport_latch_data(chip->old_pb);
}

// A drive's cable handshake on FLAG that lies before this read must be in
// the flags it returns.
void cia2_read_icr(cia_chip *chip)
{
    for (int i = 0; i < DRIVE_UNITS; i++)
        if (drive_units[i].parallel_cable && drive_units[i].enable)
            drivecpu_run_until(&drivecpu_units[i], maincpu_clock);
}

void cia2_on_reset(cia_chip *chip)
{
    printer_userport_strobe(1);
    printer_userport_latch_data(0xff);
    cia2_select_vbank(0);
}

void cia2_set_int(cia_chip *chip, int value, uint32_t clock)
{
    interrupt_set_nmi(maincpu_interrupts, chip->int_num, value, clock);
}

void cia2_restore_int(cia_chip *chip, int value)
{
    interrupt_reload_nmi(maincpu_interrupts, chip->int_num, value, maincpu_clock);
}

void cia2_pre_store(void)
{
    vicii_run_pending_events(opcode_write_cycles[maincpu_last_opcode & 0xff]);
}

void cia2_pre_read(void)
{
    vicii_run_pending_events(0);
}

void cia2_sdr_unused(cia_chip *chip, uint8_t value)
{
}

void cia2_chip_unused(cia_chip *chip)
{
}

void cia2_ta_alarm(int32_t lateness)
{
    cia_timer_a_alarm(&machine_cia2, lateness);
}

void cia2_tb_alarm(int32_t lateness)
{
    cia_timer_b_alarm(&machine_cia2, lateness);
}

void cia2_tod_alarm(int32_t lateness)
{
    cia_tod_alarm(&machine_cia2, lateness);
}

void cia2_fill_context(cia_chip *chip)
{
    cia_context_defaults(chip);
    snprintf(chip->name, sizeof chip->name, "CIA2");
    chip->clk_ptr = &maincpu_clock;
    chip->rmw_flag = &maincpu_rmw_pending;
    chip->tod_ticks = CIA_TOD_TICKS_DEFAULT;
    chip->irq_kind = CIA_IRQ_KIND_NMI;
    chip->owner_data = nullptr;
    chip->owner_context = nullptr;
    chip->restore_pa = cia2_restore_pa;
    chip->restore_pb = cia2_restore_pb;
    chip->store_pa = cia2_store_pa;
    chip->store_pb = cia2_store_pb;
    chip->store_sdr = cia2_sdr_unused;
    chip->read_pa = cia2_read_pa;
    chip->read_pb = cia2_read_pb;
    chip->read_icr = cia2_read_icr;
    chip->read_sdr = cia2_chip_unused;
    chip->set_int = cia2_set_int;
    chip->restore_int = cia2_restore_int;
    chip->on_reset = cia2_on_reset;
    chip->pulse_pc = cia2_pulse_pc;
    chip->pre_store = cia2_pre_store;
    chip->pre_read = cia2_pre_read;
    chip->pre_peek = cia2_pre_read;
}

// Wired from the start, as CIA1 (see c64cia1.cpp).
cia_chip cia2_wired_record(void)
{
    cia_chip chip{};
    cia2_fill_context(&chip);
    return chip;
}

} // namespace

cia_chip machine_cia2 = cia2_wired_record();

void cia2_setup_context(void)
{
    cia2_fill_context(&machine_cia2);
}

void cia2_init(void)
{
    const cia_init_desc desc = {&machine_cia2, cia2_ta_alarm, cia2_tb_alarm, cia2_tod_alarm};
    cia_chip_init(&desc, maincpu_alarms, maincpu_interrupts, maincpu_clk_guard);
}

uint8_t cia2_read(uint16_t address)
{
    return cia_read_register(&machine_cia2, address);
}

void cia2_store(uint16_t address, uint8_t value)
{
    cia_write_register(&machine_cia2, address, value);
}

uint8_t cia2_peek(uint16_t address)
{
    return cia_peek_register(&machine_cia2, address);
}

void cia2_set_flag(void)
{
    cia_set_flag(&machine_cia2);
}

void cia2_set_sdr(uint8_t value)
{
    cia_set_sdr(&machine_cia2, value);
}

void cia2_userport_busy_set(int busy)
{
    if (busy == 0)
        cia_set_flag(&machine_cia2);
}

void cia2_rsuser_setup(void)
{
    rsuser_setup(machine_cycles_per_second(), cia2_set_flag, cia2_set_sdr);
}
