// c64iec.cpp - serial-bus lines and parallel cable (see c64iec.h).

#include "machine/c64iec.h"

#include "drive/drivecpu.h"
#include "machine/c64cia.h"
#include "machine/maincpu.h"

namespace {

iec_bus_state iec_lines = {0xff, 0x85, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

void iec_run_unit(int index)
{
    drivecpu_run_until(&drivecpu_units[index], maincpu_clock);
}

// PA3-PA5 set pull ATN, CLK and DATA low; in b they are therefore 1 while
// the computer leaves the line released.
void iec_compute_cpu_bus(uint8_t b)
{
    iec_lines.cpu_bus = static_cast<uint8_t>(((b << 2) & (IEC_CLK | IEC_DATA)) | ((b << 1) & IEC_ATN));
}

// A 1541-style unit: the ATN acknowledge gate (an XOR of ATN and the ack
// output) pulls DATA low whenever the two disagree, so the drive answers an
// ATN at once, before its processor has even seen it.
uint8_t iec_serial_unit_bus(uint8_t p, uint8_t a)
{
    uint8_t clk = (p << 3) & IEC_CLK;
    uint8_t data = (p << 6) & IEC_DATA;
    data &= ~((p ^ a) << 3);
    return static_cast<uint8_t>(clk | (data & IEC_DATA));
}

// The 1581 pulls DATA only while its acknowledge is set and ATN is low.
uint8_t iec_1581_unit_bus(uint8_t p, uint8_t a)
{
    uint8_t clk = (p << 3) & IEC_CLK;
    uint8_t data = (p << 6) & IEC_DATA;
    data &= (p | a) << 3;
    return static_cast<uint8_t>(clk | (data & IEC_DATA));
}

// A 2031 is an IEEE-488 drive: its byte keeps whatever it holds.
uint8_t iec_unit_bus_by_type(int type, uint8_t p, uint8_t a, uint8_t old)
{
    switch (type) {
    case DRIVE_TYPE_2031:
        return old;
    case DRIVE_TYPE_1581:
        return iec_1581_unit_bus(p, a);
    default:
        return iec_serial_unit_bus(p, a);
    }
}

void iec_compute_unit8_bus(void)
{
    iec_lines.unit8_bus = iec_unit_bus_by_type(drive_units[0].type, iec_lines.unit8_port,
                                               iec_lines.cpu_bus, iec_lines.unit8_bus);
}

void iec_compute_unit9_bus(void)
{
    iec_lines.unit9_bus = iec_unit_bus_by_type(drive_units[1].type, iec_lines.unit9_port,
                                               iec_lines.cpu_bus, iec_lines.unit9_bus);
}

// ATN low gives a 1541-style unit a CA1 level of 1 (the line is inverted
// on its way to the VIA) and the 1581 a FLAG edge.
void iec_notify_unit(int index, uint8_t atn)
{
    drivecpu_state *cpu = &drivecpu_units[index];
    switch (drive_units[index].type) {
    case DRIVE_TYPE_2031:
        break;
    case DRIVE_TYPE_1581:
        if (atn == 0)
            cia_set_flag(&cpu->cia1581);
        break;
    default:
        via_set_control_line(&cpu->via1d1541, VIA_SIG_CA1, atn == 0 ? 1 : 0);
        break;
    }
}

// 1 when ATN changed since the last notification (which then takes it).
int iec_take_atn_change(void)
{
    uint8_t atn = iec_lines.cpu_bus & IEC_ATN;
    if (atn == iec_old_atn)
        return 0;
    iec_old_atn = atn;
    return 1;
}

int parallel_cable_any_unit_enabled(void)
{
    return drive_units[0].enable || drive_units[1].enable;
}

void parallel_cable_run_units(void)
{
    for (int i = 0; i < DRIVE_UNITS; i++)
        if (drive_units[i].enable)
            iec_run_unit(i);
}

uint8_t parallel_cable_value(void)
{
    return parallel_cable_cpu_value & parallel_cable_unit8_value & parallel_cable_unit9_value;
}

} // namespace

const iec_port_a_handler iec_port_a_handlers[4] = {
    iec_cpu_write_nodrive,
    iec_cpu_write_unit8,
    iec_cpu_write_unit9,
    iec_cpu_write_both,
};
int iec_port_a_handler_index = 0;
uint8_t iec_old_atn = IEC_ATN;

uint8_t parallel_cable_cpu_value = 0xff;
uint8_t parallel_cable_unit8_value = 0xff;
uint8_t parallel_cable_unit9_value = 0xff;

void iec_bus_state_init(void)
{
    iec_lines = {0xff, 0x85, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    iec_old_atn = IEC_ATN;
    iec_port_a_handler_index = 0;
    parallel_cable_cpu_value = 0xff;
    parallel_cable_unit8_value = 0xff;
    parallel_cable_unit9_value = 0xff;
}

iec_bus_state *iec_bus_state_get(void)
{
    return &iec_lines;
}

void iec_select_port_a_handler(void)
{
    iec_port_a_handler_index = (drive_units[0].enable ? 1 : 0) | (drive_units[1].enable ? 2 : 0);
}

void iec_update_bus_lines(void)
{
    iec_lines.iec_bus = iec_lines.cpu_bus & iec_lines.unit8_bus & iec_lines.unit9_bus;
    uint8_t read = static_cast<uint8_t>(((iec_lines.iec_bus >> 7) & 0x01) |
                                        ((iec_lines.iec_bus >> 4) & 0x04) |
                                        ((iec_lines.cpu_bus << 3) & 0x80));
    iec_lines.unit8_read = read;
    iec_lines.unit9_read = read;
}

void iec_cpu_write_nodrive(uint8_t b)
{
    iec_lines.cpu_port = b;
}

void iec_cpu_write_unit8(uint8_t b)
{
    iec_run_unit(0);
    iec_compute_cpu_bus(b);
    if (iec_take_atn_change())
        iec_notify_unit(0, iec_old_atn);
    iec_compute_unit8_bus();
    iec_update_bus_lines();
}

void iec_cpu_write_unit9(uint8_t b)
{
    iec_run_unit(1);
    iec_compute_cpu_bus(b);
    if (iec_take_atn_change())
        iec_notify_unit(1, iec_old_atn);
    iec_compute_unit9_bus();
    iec_update_bus_lines();
}

void iec_cpu_write_both(uint8_t b)
{
    iec_run_unit(0);
    iec_run_unit(1);
    iec_compute_cpu_bus(b);
    if (iec_take_atn_change()) {
        iec_notify_unit(0, iec_old_atn);
        iec_notify_unit(1, iec_old_atn);
    }
    iec_compute_unit8_bus();
    iec_compute_unit9_bus();
    iec_update_bus_lines();
}

void iec_cpu_restore(uint8_t b)
{
    iec_compute_cpu_bus(b);
    iec_old_atn = iec_lines.cpu_bus & IEC_ATN;
    // Without a drive, PA6/PA7 are read back from cpu_port: a restored
    // machine must read its restored outputs, not those before the restore.
    iec_lines.cpu_port = b;
}

// The VIA-based units: the caller is the drive, which is the one running
// ahead, so no catch-up. The 1581's CIA updates the record by itself.
void iec_unit8_port_write(uint8_t p)
{
    iec_lines.unit8_port = p;
    iec_lines.unit8_bus = iec_serial_unit_bus(p, iec_lines.cpu_bus);
    iec_update_bus_lines();
}

void iec_unit9_port_write(uint8_t p)
{
    iec_lines.unit9_port = p;
    iec_lines.unit9_bus = iec_serial_unit_bus(p, iec_lines.cpu_bus);
    iec_update_bus_lines();
}

uint8_t iec_unit8_port_read(void)
{
    return iec_lines.unit8_read;
}

uint8_t iec_unit9_port_read(void)
{
    return iec_lines.unit9_read;
}

void iec_fast_byte_from_drive(uint8_t value, int unit)
{
}

void iec_fast_direction(int value, int unit)
{
}

void parallel_cable_cpu_write(uint8_t value)
{
    parallel_cable_run_units();
    if (parallel_cable_any_unit_enabled())
        parallel_cable_cpu_value = value;
}

uint8_t parallel_cable_cpu_read(void)
{
    if (!parallel_cable_any_unit_enabled())
        return 0;
    parallel_cable_run_units();
    return parallel_cable_value();
}

// CIA2's PC output is wired to CB1 of both drives' VIA1.
void parallel_cable_cpu_pulse(void)
{
    if (!parallel_cable_any_unit_enabled())
        return;
    parallel_cable_run_units();
    via_set_control_line(&drivecpu_units[0].via1d1541, VIA_SIG_CB1, 0);
    via_set_control_line(&drivecpu_units[1].via1d1541, VIA_SIG_CB1, 0);
}

void parallel_cable_cpu_restore(uint8_t value)
{
    parallel_cable_cpu_value = value;
}

// The drive's handshake reaches CIA2's FLAG before its byte is on the cable.
void parallel_cable_unit8_write(uint8_t value, int handshake)
{
    if (handshake)
        cia2_set_flag();
    parallel_cable_unit8_value = value;
}

void parallel_cable_unit9_write(uint8_t value, int handshake)
{
    if (handshake)
        cia2_set_flag();
    parallel_cable_unit9_value = value;
}

uint8_t parallel_cable_read_by_drive(int handshake)
{
    if (handshake)
        cia2_set_flag();
    return parallel_cable_value();
}
