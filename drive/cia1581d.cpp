// cia1581d.cpp - the 1581's CIA: serial bus on port B, jumpers and LED on
// port A.

#include "drive/cia1581d.h"

#include "drive/ciad.h"
#include "drive/wd1770.h"
#include "machine/c64iec.h"
#include "media/diskimage.h"

namespace {

constexpr uint8_t PA_UNIT9_JUMPER = 0x08, PA_ACTIVITY_LED = 0x40;
constexpr uint8_t PB_DATA_OUT = 0x02, PB_CLK_OUT = 0x08, PB_ATN_ACK = 0x10,
                  PB_FAST_DIRECTION = 0x20, PB_WRITABLE = 0x40;
// The input bits of port B are read through inverters (DATA, CLK, ATN);
// the outputs read back from the latch.
constexpr uint8_t PB_OUTPUTS_READ_BACK = PB_DATA_OUT | PB_CLK_OUT | PB_ATN_ACK;
constexpr uint8_t PB_INVERTED_INPUTS = 0x85;

struct cia1581d_glue {
    int unit_index;
    drive_unit *drive;
    iec_bus_state *bus; // known from the chip's first reset on
};

cia1581d_glue cia1581d_glues[DRIVE_UNITS];

cia1581d_glue *glue_of(const cia_chip *chip)
{
    return static_cast<cia1581d_glue *>(chip->owner_data);
}

void cia1581d_show_led(cia_chip *chip, uint8_t value)
{
    glue_of(chip)->drive->led_status = (value & PA_ACTIVITY_LED) ? 1 : 0;
}

void cia1581d_restore_pa(cia_chip *chip, uint32_t, uint8_t value)
{
    cia1581d_show_led(chip, value);
}

void cia1581d_store_pa(cia_chip *chip, uint32_t, uint8_t value)
{
    cia1581d_show_led(chip, value);
}

uint8_t cia1581d_read_pa(cia_chip *chip)
{
    uint8_t inputs = glue_of(chip)->unit_index == 1 ? PA_UNIT9_JUMPER : 0;
    uint8_t ddra = chip->regs[CIA_DDRA];
    return static_cast<uint8_t>((chip->regs[CIA_PRA] & ddra) | (inputs & ~ddra));
}

// CLK follows CLK out; DATA follows DATA out, and the ATN acknowledge
// pulls it while the computer asserts ATN. A bus byte bit of 1 is a
// released line.
uint8_t cia1581d_bus_byte(uint8_t v, uint8_t cpu_bus)
{
    uint8_t clk = (v & PB_CLK_OUT) ? IEC_CLK : 0;
    bool data_released = (v & PB_DATA_OUT) && ((v & PB_ATN_ACK) || (cpu_bus & IEC_ATN));
    return static_cast<uint8_t>(clk | (data_released ? IEC_DATA : 0));
}

// The bus byte is always the 1581's own: the 1541 rule of the port write
// functions would let the acknowledge pull DATA while ATN is released.
void cia1581d_drive_bus(cia_chip *chip, uint8_t value)
{
    cia1581d_glue *glue = glue_of(chip);
    uint8_t v = static_cast<uint8_t>(~value);
    if (glue->bus == nullptr)
        glue->bus = iec_bus_state_get();
    iec_bus_state *bus = glue->bus;
    if (glue->unit_index == 0) {
        bus->unit8_port = v;
        bus->unit8_bus = cia1581d_bus_byte(v, bus->cpu_bus);
    } else {
        bus->unit9_port = v;
        bus->unit9_bus = cia1581d_bus_byte(v, bus->cpu_bus);
    }
    iec_update_bus_lines();
    iec_fast_direction((value & PB_FAST_DIRECTION) ? 1 : 0, glue->unit_index);
}

void cia1581d_store_pb(cia_chip *chip, uint32_t, uint8_t value)
{
    if (value != chip->old_pb)
        cia1581d_drive_bus(chip, value);
}

// A restored drive pulls the lines its restored port pulls, or the
// computer would go on seeing the lines of the drive before the restore.
void cia1581d_restore_pb(cia_chip *chip, uint32_t, uint8_t value)
{
    glue_of(chip)->bus = iec_bus_state_get();
    cia1581d_drive_bus(chip, value);
}

int cia1581d_image_writable(const cia1581d_glue *glue)
{
    const disk_image_handle *image = wd1770_units[glue->unit_index].image;
    return image != nullptr && !image->read_only;
}

uint8_t cia1581d_read_pb(cia_chip *chip)
{
    const cia1581d_glue *glue = glue_of(chip);
    uint8_t lines;
    if (glue->bus != nullptr)
        lines = glue->unit_index == 0 ? glue->bus->unit8_read : glue->bus->unit9_read;
    else
        lines = glue->unit_index == 0 ? iec_unit8_port_read() : iec_unit9_port_read();
    uint8_t value = static_cast<uint8_t>(((chip->regs[CIA_PRB] & PB_OUTPUTS_READ_BACK) | lines) ^
                                         PB_INVERTED_INPUTS);
    if (cia1581d_image_writable(glue))
        value |= PB_WRITABLE;
    return value;
}

void cia1581d_on_reset(cia_chip *chip)
{
    cia1581d_glue *glue = glue_of(chip);
    glue->bus = iec_bus_state_get();
    glue->drive->led_status = 1;
}

} // namespace

void cia1581d_setup_context(drivecpu_state *cpu)
{
    cia1581d_glue *glue = &cia1581d_glues[cpu->unit_index & 1];
    glue->unit_index = cpu->unit_index;
    glue->drive = cpu->drive != nullptr ? cpu->drive : &drive_units[cpu->unit_index & 1];
    glue->bus = nullptr;
    cia_chip *chip = &cpu->cia1581;
    ciad_fill_common(cpu, chip, "CIA1581D%d", glue);
    chip->restore_pa = cia1581d_restore_pa;
    chip->store_pa = cia1581d_store_pa;
    chip->store_pb = cia1581d_store_pb;
    chip->restore_pb = cia1581d_restore_pb;
    chip->read_pa = cia1581d_read_pa;
    chip->read_pb = cia1581d_read_pb;
    chip->on_reset = cia1581d_on_reset;
}

void cia1581d_init(drivecpu_state *cpu)
{
    ciad_init_chip<&drivecpu_state::cia1581>(cpu);
}

void cia1581d_reset(drivecpu_state *cpu)
{
    cia_chip_reset(&cpu->cia1581);
}

void cia1581d_store(drivecpu_state *cpu, uint16_t address, uint8_t value)
{
    cia_write_register(&cpu->cia1581, address, value);
}

uint8_t cia1581d_read(drivecpu_state *cpu, uint16_t address)
{
    return cia_read_register(&cpu->cia1581, address);
}

uint8_t cia1581d_peek(drivecpu_state *cpu, uint16_t address)
{
    return cia_peek_register(&cpu->cia1581, address);
}
