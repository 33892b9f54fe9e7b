// tpi.cpp - the 6525 core: ports, CA/CB handshake, interrupt latches.

#include "machine/tpi.h"

namespace {

constexpr uint8_t TPI_REG_MASK = 0x07;
constexpr uint8_t TPI_CA_MODE = TPI_CR_CA1 | TPI_CR_CA0, TPI_CB_MODE = TPI_CR_CB1 | TPI_CR_CB0;

inline bool tpi_interrupt_mode(const tpi_chip *chip)
{
    return (chip->regs[TPI_CR] & TPI_CR_MC) != 0;
}

inline bool tpi_priority_mode(const tpi_chip *chip)
{
    return (chip->regs[TPI_CR] & TPI_CR_IP) != 0;
}

inline uint8_t tpi_port_value(const tpi_chip *chip, int pr, int ddr)
{
    return static_cast<uint8_t>(chip->regs[pr] | ~chip->regs[ddr]);
}

void tpi_drive_ca(tpi_chip *chip, uint8_t level)
{
    chip->ca_state = level;
    chip->set_ca(chip, level);
}

void tpi_drive_cb(tpi_chip *chip, uint8_t level)
{
    chip->cb_state = level;
    chip->set_cb(chip, level);
}

void tpi_update_line(tpi_chip *chip)
{
    chip->set_int(chip->int_data, chip->regs[TPI_AIR] ? chip->irq_line : 0);
}

// The highest of the given interrupt bits, 0 if none.
uint8_t tpi_highest_bit(uint8_t bits)
{
    for (uint8_t bit = TPI_INT_TOP; bit != 0; bit >>= 1)
        if (bits & bit)
            return bit;
    return 0;
}

// Handshake and pulse mode: every PB store is the peripheral's strobe.
void tpi_strobe_cb(tpi_chip *chip)
{
    uint8_t cr = chip->regs[TPI_CR];
    if (cr & TPI_CR_CB1)
        return;
    tpi_drive_cb(chip, 0);
    if ((cr & TPI_CB_MODE) == TPI_CR_CB0)
        tpi_drive_cb(chip, 1);
}

// Handshake and pulse mode: every PA read acknowledges the peripheral.
void tpi_strobe_ca(tpi_chip *chip)
{
    uint8_t cr = chip->regs[TPI_CR];
    if (cr & TPI_CR_CA1)
        return;
    tpi_drive_ca(chip, 0);
    if ((cr & TPI_CA_MODE) == TPI_CR_CA0)
        tpi_drive_ca(chip, 1);
}

void tpi_store_cr(tpi_chip *chip, uint8_t value)
{
    chip->regs[TPI_CR] = value;
    if (value & TPI_CR_CA1)
        tpi_drive_ca(chip, value & TPI_CR_CA0);
    else if (value & TPI_CR_CA0)
        tpi_drive_ca(chip, 1);
    if (value & TPI_CR_CB1)
        tpi_drive_cb(chip, value & TPI_CR_CB0);
    else if (value & TPI_CR_CB0)
        tpi_drive_cb(chip, 1);
}

// A mask store in interrupt mode: what is latched and now enabled becomes
// active or pending, the highest first.
void tpi_relatch(tpi_chip *chip)
{
    for (uint8_t bit = TPI_INT_TOP; bit != 0; bit >>= 1)
        if (chip->regs[TPI_PRC] & chip->regs[TPI_DDRC] & bit)
            tpi_set_latch_bit(chip, bit);
}

void tpi_store_port_c(tpi_chip *chip, uint8_t reg, uint8_t value)
{
    chip->regs[reg] = value;
    if (tpi_interrupt_mode(chip)) {
        if (reg == TPI_DDRC)
            tpi_relatch(chip);
        return;
    }
    uint8_t v = tpi_port_value(chip, TPI_PRC, TPI_DDRC);
    chip->store_pc(chip, v);
    chip->old_pc = v;
}

// An AIR write brings back the highest pending interrupt (priority mode).
void tpi_pop_irq_state(tpi_chip *chip)
{
    if (tpi_priority_mode(chip) && chip->irq_stack != 0)
        chip->regs[TPI_AIR] = tpi_highest_bit(chip->irq_stack);
    tpi_update_line(chip);
}

// An AIR read acknowledges the active interrupt; without priority the
// pending ones all become active at once.
uint8_t tpi_push_irq_state(tpi_chip *chip)
{
    uint8_t v = chip->regs[TPI_AIR];
    chip->irq_stack &= static_cast<uint8_t>(~v);
    chip->regs[TPI_PRC] &= static_cast<uint8_t>(~v);
    chip->regs[TPI_AIR] = 0;
    if (!tpi_priority_mode(chip)) {
        chip->regs[TPI_AIR] = chip->irq_stack;
        chip->irq_stack = 0;
    }
    tpi_update_line(chip);
    return v;
}

void tpi_store(tpi_chip *chip, uint8_t reg, uint8_t value)
{
    switch (reg) {
    case TPI_PRA:
    case TPI_DDRA: {
        chip->regs[reg] = value;
        uint8_t v = tpi_port_value(chip, TPI_PRA, TPI_DDRA);
        chip->store_pa(chip, v);
        chip->old_pa = v;
        break;
    }
    case TPI_PRB:
    case TPI_DDRB: {
        chip->regs[reg] = value;
        uint8_t v = tpi_port_value(chip, TPI_PRB, TPI_DDRB);
        chip->store_pb(chip, v);
        chip->old_pb = v;
        tpi_strobe_cb(chip);
        break;
    }
    case TPI_PRC:
    case TPI_DDRC:
        tpi_store_port_c(chip, reg, value);
        break;
    case TPI_CR:
        tpi_store_cr(chip, value);
        break;
    case TPI_AIR:
        tpi_pop_irq_state(chip);
        break;
    }
}

uint8_t tpi_read(tpi_chip *chip, uint8_t reg)
{
    switch (reg) {
    case TPI_PRA: {
        uint8_t v = chip->read_pa(chip);
        tpi_strobe_ca(chip);
        return v;
    }
    case TPI_PRB:
        return chip->read_pb(chip);
    case TPI_PRC:
        if (!tpi_interrupt_mode(chip))
            return chip->read_pc(chip);
        return static_cast<uint8_t>((chip->regs[TPI_PRC] & TPI_INT_BITS) | TPI_PRC_IRQ_FIXED |
                                    (chip->regs[TPI_AIR] ? TPI_PRC_IRQ_ACTIVE : 0));
    case TPI_AIR:
        return tpi_push_irq_state(chip);
    default:
        return chip->regs[reg];
    }
}

} // namespace

void tpi_write_register(tpi_chip *chip, uint16_t address, uint8_t value)
{
    uint8_t reg = address & TPI_REG_MASK;
    // The last cycle of a read-modify-write instruction: the processor
    // wrote the unchanged value in the cycle before, and the chip saw it.
    if (chip->rmw_flag != nullptr && *chip->rmw_flag) {
        *chip->rmw_flag = 0;
        (*chip->clk_ptr)--;
        tpi_store(chip, reg, chip->last_read);
        (*chip->clk_ptr)++;
    }
    tpi_store(chip, reg, value);
}

uint8_t tpi_read_register(tpi_chip *chip, uint16_t address)
{
    uint8_t value = tpi_read(chip, address & TPI_REG_MASK);
    chip->last_read = value;
    return value;
}

void tpi_reset(tpi_chip *chip)
{
    for (uint8_t &r : chip->regs)
        r = 0;
    chip->irq_previous = 0xff;
    chip->irq_stack = 0;
    chip->set_int(chip->int_data, 0);
    chip->old_pa = chip->old_pb = chip->old_pc = 0xff;
    chip->set_ca(chip, 0);
    chip->set_cb(chip, 0);
    chip->ca_state = chip->cb_state = 0;
    chip->on_reset(chip);
}

void tpi_set_latch_bit(tpi_chip *chip, uint8_t bit)
{
    chip->regs[TPI_PRC] |= bit;
    if (!(bit & chip->regs[TPI_DDRC]))
        return;
    if (tpi_priority_mode(chip)) {
        // Pre-empts a lower active interrupt; a lower one waits on the stack.
        if (bit > (chip->regs[TPI_PRC] & static_cast<uint8_t>(~bit))) {
            chip->regs[TPI_AIR] = bit;
            chip->set_int(chip->int_data, chip->irq_line);
        }
    } else if (chip->regs[TPI_AIR] == 0) {
        chip->regs[TPI_AIR] = bit;
        chip->set_int(chip->int_data, chip->irq_line);
    }
    chip->irq_stack |= bit;
}
