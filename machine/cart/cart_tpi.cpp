// cart_tpi.cpp - the IEEE-488 cartridge's TPI wiring (see cart_tpi.h).

#include "machine/cart/cart_tpi.h"

#include <cstring>

#include "core/log.h"
#include "core/maincpu_clock.h"
#include "drive/ieee488.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "machine/maincpu.h"

// Port writes become changes on the IEEE-488 bus lines and port reads sample those lines, with the
// two mode flags choosing which lines the computer drives. Register accesses enter through
// cart_tpi_store and cart_tpi_read, go to the general TPI code and reach the bus through the
// callbacks wired into the record. A port A write sets the flags that later port A and port B
// accesses depend on; a reset puts flags and lines back together.
int cart_ieee_device_mode = 1;
int cart_ieee_talk_enable = 1;

namespace {

// Port A bits.
constexpr uint8_t PA_DEVICE_MODE = 0x01, PA_TALK_ENABLE = 0x02, PA_ATN = 0x08, PA_DAV = 0x10,
                  PA_EOI = 0x20, PA_NDAC = 0x40, PA_NRFD = 0x80;
constexpr uint8_t PC_EXROM = 0x08;
// The set calls take the computer's owner value, the clr calls its complement.
constexpr uint8_t CPU = IEEE488_OWNER_CPU, CPU_KEEP = static_cast<uint8_t>(~IEEE488_OWNER_CPU);

void cart_tpi_store_pa(tpi_chip *chip, uint8_t v)
{
    if (v == chip->old_pa)
        return;
    cart_ieee_device_mode = v & PA_DEVICE_MODE;
    cart_ieee_talk_enable = (v & PA_TALK_ENABLE) >> 1;
    // The direction may just have changed: a talker puts the chip's old_pb on the data lines, a
    // listener outputs 0xff so that it pulls none of them low.
    cpu_set_bus(cart_ieee_talk_enable ? chip->old_pb : 0xff);
    // A set port bit releases its line. With v = 0x12 the computer talks, DAV is released, EOI is
    // asserted, and so is ATN because device mode is 0. NDAC and NRFD are let go since they belong
    // to the listener.
    if (cart_ieee_talk_enable) {
        clr_ndac(CPU_KEEP);
        clr_nrfd(CPU_KEEP);
        if (v & PA_DAV)
            clr_dav(CPU_KEEP);
        else
            set_dav(CPU);
        if (v & PA_EOI)
            clr_eoi(CPU_KEEP);
        else
            set_eoi(CPU);
    } else {
        if (v & PA_NRFD)
            clr_nrfd(CPU_KEEP);
        else
            set_nrfd(CPU);
        if (v & PA_NDAC)
            clr_ndac(CPU_KEEP);
        else
            set_ndac(CPU);
        clr_dav(CPU_KEEP);
        clr_eoi(CPU_KEEP);
    }
    if (cart_ieee_device_mode)
        ieee488_cpu_set_atn(0);
    else
        ieee488_cpu_set_atn((v & PA_ATN) == 0);
}

void cart_tpi_store_pb(tpi_chip *, uint8_t v)
{
    cpu_set_bus(cart_ieee_talk_enable ? v : 0xff);
}

void cart_tpi_store_pc(tpi_chip *, uint8_t v)
{
    mem_set_exrom_line((v & PC_EXROM) ? 0 : 1);
}

uint8_t cart_tpi_read_pa(tpi_chip *chip)
{
    ieee488_run_drives(maincpu_clock);
    uint8_t r = 0xff;
    if (cart_ieee_talk_enable) {
        if (ieee488_bus.nrfd_line)
            r &= static_cast<uint8_t>(~PA_NRFD);
        if (ieee488_bus.ndac_line)
            r &= static_cast<uint8_t>(~PA_NDAC);
    } else {
        if (ieee488_bus.dav_line)
            r &= static_cast<uint8_t>(~PA_DAV);
        if (ieee488_bus.eoi_line)
            r &= static_cast<uint8_t>(~PA_EOI);
    }
    if (cart_ieee_device_mode && ieee488_bus.atn_line)
        r &= static_cast<uint8_t>(~PA_ATN);
    uint8_t ddr = chip->regs[TPI_DDRA];
    // Input bits come from the bus, output bits from the port register. Listening with only DAV
    // asserted gives r = 0xef; direction 0x03 and a port register of 0 then yield 0xec.
    return static_cast<uint8_t>((r & ~ddr) | (chip->regs[TPI_PRA] & ddr));
}

uint8_t cart_tpi_read_pb(tpi_chip *chip)
{
    ieee488_run_drives(maincpu_clock);
    uint8_t p = cart_ieee_talk_enable ? 0xff : ieee488_bus.bus_data;
    uint8_t ddr = chip->regs[TPI_DDRB];
    return static_cast<uint8_t>((p & ~ddr) | (chip->regs[TPI_PRB] & ddr));
}

uint8_t cart_tpi_read_pc(tpi_chip *chip)
{
    // Input bits read as 1: a port register of 0 with direction 0x08 gives 0xf7.
    return static_cast<uint8_t>(chip->regs[TPI_PRC] | ~chip->regs[TPI_DDRC]);
}

void cart_tpi_release_all(tpi_chip *)
{
    ieee488_cpu_set_atn(0);
    clr_ndac(CPU_KEEP);
    clr_nrfd(CPU_KEEP);
    clr_dav(CPU_KEEP);
    clr_eoi(CPU_KEEP);
    cpu_set_bus(0xff);
    cart_ieee_device_mode = 1;
    cart_ieee_talk_enable = 1;
}

void cart_tpi_no_line(tpi_chip *, int) {}
void cart_tpi_no_int(void *, int) {}

// The record wired from the start, so that a machine reset finds every
// callback filled even before the machine's preparation.
tpi_chip cart_tpi_record(void)
{
    tpi_chip chip{};
    std::strcpy(chip.name, "TPI");
    chip.clk_ptr = &maincpu_clock;
    chip.rmw_flag = &maincpu_rmw_pending;
    chip.irq_previous = 0;
    chip.irq_stack = 0;
    chip.last_read = 0;
    chip.owner_data = nullptr;
    chip.owner_context = nullptr;
    chip.int_data = nullptr;
    chip.irq_line = 0;
    chip.log = LOG_DEFAULT;
    chip.store_pa = cart_tpi_store_pa;
    chip.store_pb = cart_tpi_store_pb;
    chip.store_pc = cart_tpi_store_pc;
    chip.read_pa = cart_tpi_read_pa;
    chip.read_pb = cart_tpi_read_pb;
    chip.read_pc = cart_tpi_read_pc;
    chip.restore_pa = nullptr;
    chip.restore_pb = nullptr;
    chip.restore_pc = nullptr;
    chip.on_reset = cart_tpi_release_all;
    chip.set_ca = cart_tpi_no_line;
    chip.set_cb = cart_tpi_no_line;
    chip.set_int = cart_tpi_no_int;
    chip.restore_int = nullptr;
    return chip;
}

} // namespace

tpi_chip cart_tpi = cart_tpi_record();

void cart_tpi_setup_context(void)
{
    // Replaces the whole record, log included, so cart_tpi_init has to run afterwards or messages
    // go to LOG_DEFAULT again.
    cart_tpi = cart_tpi_record();
}

void cart_tpi_init(void)
{
    cart_tpi.log = log_register_name(cart_tpi.name);
}

void cart_tpi_store(uint16_t address, uint8_t value)
{
    tpi_write_register(&cart_tpi, address, value);
}

uint8_t cart_tpi_read(uint16_t address)
{
    return tpi_read_register(&cart_tpi, address);
}

int machine_bus_capabilities(void)
{
    return cartridge_active_kind == CARTRIDGE_IEEE488 ? 3 : 1;
}
