// acia.cpp - the machine's ACIA (see acia.h).
#include "machine/acia.h"

#include "core/alarm.h"
#include "core/cmdline.h"
#include "core/log.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"

acia_state acia1 = {0, 0, 0x10, 0, ACIA_LINE_NMI, 0, -1};

namespace {

struct alarm *acia_alarm = nullptr;
log_id acia_log = LOG_SILENT;
bool acia_log_open = false;

void acia_set_line(int kind, int asserted)
{
    if (maincpu_interrupts == nullptr || acia1.int_num < 0)
        return;
    if (kind == ACIA_LINE_IRQ)
        interrupt_set_irq(maincpu_interrupts, acia1.int_num, asserted, maincpu_clock);
    else if (kind == ACIA_LINE_NMI)
        interrupt_set_nmi(maincpu_interrupts, acia1.int_num, asserted, maincpu_clock);
}

// Nothing sets the alarm while no access reaches the registers; it is the
// chip's transmit and receive clock once one does.
void acia_alarm_fired(int32_t)
{
    alarm_unset(acia_alarm);
}

void acia_clock_rebased(uint32_t, void *)
{
}

const resource_declaration acia_resources[] = {
    resource_int("Acia1Dev", 0, &acia1.device, acia_set_device),
    resource_int("Acia1Irq", ACIA_LINE_NMI, &acia1.line, acia_set_irq),
    resource_end(),
};

const option_declaration acia_options[] = {
    option_set_arg("-myaciadev", "Acia1Dev", "<0-3>", "Specify RS232 device this ACIA should work on"),
    option_end(),
};

} // namespace

int acia_register_resources(void)
{
    return resource_add_table(acia_resources);
}

int acia_register_options(void)
{
    return cmdline_add_table(acia_options);
}

void acia_init(void)
{
    if (maincpu_interrupts != nullptr)
        acia1.int_num = interrupt_add_source(maincpu_interrupts, "Acia1");
    if (maincpu_alarms != nullptr)
        acia_alarm = alarm_create(maincpu_alarms, "Acia1", acia_alarm_fired);
    if (maincpu_clk_guard != nullptr)
        clk_overflow_add_callback(maincpu_clk_guard, acia_clock_rebased, nullptr);
    if (!acia_log_open) {
        acia_log = log_register_name("Acia1");
        acia_log_open = true;
    }
}

void acia_reset(void)
{
    acia1.command = 0;
    acia1.control = 0;
    acia1.status = 0x10;
    if (acia_alarm != nullptr)
        alarm_unset(acia_alarm);
    acia_set_line(acia1.line, 0);
    acia1.irq_asserted = 0;
}

void acia_shutdown(void)
{
    // The alarm goes with the scheduler it lives in; a reset before the
    // next set-up must not reach for it.
    acia_alarm = nullptr;
}

int acia_set_device(int value, int)
{
    acia1.device = value;
    return 0;
}

int acia_set_irq(int value, int)
{
    if (value < 0 || value > 2)
        return -1;
    if (value != acia1.line)
        acia_set_line(acia1.line, 0);
    acia1.line = value;
    return 0;
}
