// maincpu_monitor.cpp - how the monitor reaches the main processor: its
// registers, interrupt state and clock, and the memory map's banks.

#include "machine/maincpu.h"

#include "machine/c64.h"
#include "machine/c64io.h"
#include "monitor/mon_hooks.h"

void maincpu_monitor_interface_fill(void)
{
    mon_cpu_interface *m = maincpu_monitor_interface;
    if (m == nullptr)
        return;
    m->registers = &maincpu_registers;
    m->registers2 = nullptr;
    m->interrupts = maincpu_interrupts;
    m->clock = &maincpu_clock;
    m->current_bank = 0;
    m->bank_names = mem_bank_names;
    m->bank_from_name = mem_bank_from_name;
    m->read = mem_bank_read;
    m->peek = mem_bank_peek;
    m->write = mem_bank_write;
    m->io_areas = mem_io_register_list;
    m->watch_switch = mem_watch_switch;
    m->pc_changed = nullptr;
    m->line_cycle = machine_get_line_cycle;
}
