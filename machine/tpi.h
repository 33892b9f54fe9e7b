// tpi.h - MOS 6525 Tri-Port Interface.
//
// Models: the three 8-bit ports with their data direction registers; the
// CA and CB outputs in manual, pulse and handshake mode; interrupt mode, in
// which port C becomes five interrupt latches (PRC) with a mask (DDRC), an
// active interrupt register and the optional priority scheme, including the
// stack of pending interrupts that an AIR read acknowledges and an AIR write
// brings back. Every pin and line belongs to the owner and goes through the
// callbacks in the record, like the CIA core.
// Not modelled: the edges on the interrupt inputs (CR bits 2-3 are stored
// but unused): the only owner, the IEEE-488 cartridge, drives none of them,
// so the latches change through register accesses and tpi_set_latch_bit
// only. Nothing saves or restores a TPI, so the restore slots stay unused.
// Reference: MOS 6525 Tri-Port Interface data sheet.
#pragma once

#include <cstdint>

#include "core/log.h"

enum tpi_register : uint8_t {
    TPI_PRA,
    TPI_PRB,
    TPI_PRC, // the interrupt latches in interrupt mode
    TPI_DDRA,
    TPI_DDRB,
    TPI_DDRC, // the interrupt mask in interrupt mode
    TPI_CR,
    TPI_AIR,
};

// Control register bits. CA mode (bits 5-4): 1x manual, CA = bit 4;
// 01 pulse on each PA read; 00 handshake, CA low on each PA read. CB mode
// (bits 7-6) likewise, on each store to PRB or DDRB.
constexpr uint8_t TPI_CR_MC = 0x01, TPI_CR_IP = 0x02, TPI_CR_IE3 = 0x04, TPI_CR_IE4 = 0x08,
                  TPI_CR_CA0 = 0x10, TPI_CR_CA1 = 0x20, TPI_CR_CB0 = 0x40, TPI_CR_CB1 = 0x80;

// The five interrupt latch bits; a higher bit has the higher priority.
constexpr uint8_t TPI_INT_BITS = 0x1f, TPI_INT_TOP = 0x10;

// What a PRC read in interrupt mode shows besides the latches.
constexpr uint8_t TPI_PRC_IRQ_FIXED = 0xc0, TPI_PRC_IRQ_ACTIVE = 0x20;

struct tpi_chip;

typedef void (*tpi_port_store_fn)(tpi_chip *chip, uint8_t value);
typedef uint8_t (*tpi_port_read_fn)(tpi_chip *chip);
typedef void (*tpi_chip_fn)(tpi_chip *chip);
typedef void (*tpi_line_fn)(tpi_chip *chip, int level);
typedef void (*tpi_set_int_fn)(void *int_data, int value);

struct tpi_chip {
    uint8_t regs[8];      // by register number; PRC/DDRC are latches/mask in interrupt mode
    uint8_t irq_previous; // last levels of the interrupt inputs
    uint8_t irq_stack;    // latched and enabled interrupts not yet acknowledged
    uint8_t last_read;    // repeated by read-modify-write stores
    void *int_data;       // first argument of set_int and restore_int
    uint8_t old_pa;       // last values handed to store_pa, store_pb, store_pc
    uint8_t old_pb;
    uint8_t old_pc;
    uint8_t ca_state; // CA and CB levels as last sent
    uint8_t cb_state;
    log_id log; // opened by the owner with the chip's name
    char name[12];
    int irq_line; // what set_int receives to assert the line; 0 releases it
    uint32_t *clk_ptr;
    int32_t *rmw_flag;
    void *owner_data;
    void *owner_context;

    // Owner callbacks; every slot but the four restore_* slots must be filled.
    tpi_port_store_fn store_pa;   // every PRA or DDRA store: PRA | ~DDRA
    tpi_port_store_fn store_pb;   // every PRB or DDRB store: PRB | ~DDRB
    tpi_port_store_fn store_pc;   // every PRC or DDRC store outside interrupt mode: PRC | ~DDRC
    tpi_port_read_fn read_pa;     // the port A pins
    tpi_port_read_fn read_pb;     // the port B pins
    tpi_port_read_fn read_pc;     // the port C pins, outside interrupt mode
    tpi_port_store_fn restore_pa; // unused: no TPI state is ever restored
    tpi_port_store_fn restore_pb;
    tpi_port_store_fn restore_pc;
    tpi_chip_fn on_reset;       // end of a reset
    tpi_line_fn set_ca;         // CA changes: 0 low, non-zero high
    tpi_line_fn set_cb;         // CB changes: 0 low, non-zero high
    tpi_set_int_fn set_int;     // irq_line asserts, 0 releases
    tpi_set_int_fn restore_int; // unused, like the other restore slots
};

// Processor accesses; only the low three bits of the address count. A read
// has side effects: the CA handshake on PRA, the acknowledge on AIR.
void tpi_write_register(tpi_chip *chip, uint16_t address, uint8_t value);
uint8_t tpi_read_register(tpi_chip *chip, uint16_t address);
void tpi_reset(tpi_chip *chip);

// Latches one interrupt (bit is the latch's value, TPI_INT_TOP down to 1)
// and, when the mask enables it, makes it active or pending.
void tpi_set_latch_bit(tpi_chip *chip, uint8_t bit);
