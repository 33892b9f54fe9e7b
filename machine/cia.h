// cia.h - MOS 6526 Complex Interface Adapter.
//
// Models: both timers with their start, one-shot, force-load and cascade
// delays (ciatimer.h); the PB6/PB7 timer outputs in pulse and toggle mode;
// the BCD time of day with alarm, latch and the AM/PM flip of the hour
// register; the serial register in output mode; interrupt control with its
// one-cycle delays, including the interrupt lost to an ICR read in the cycle
// before an underflow (the original 6526, not the 6526A/8521). The chip runs
// lazily: timers are brought up to the access cycle when a register is
// touched or one of the chip's three alarms fires, and every line change is
// reported with the cycle it happens at.
// The owner wires the ports and the interrupt line through the callbacks in
// the record, and hands over pointers to its own clock and read-modify-write
// flag, so the same core serves the computer's CIAs and the drives'.
// Not modelled: the CNT pin (no timer counts external pulses, the serial
// input gets whole bytes through cia_set_sdr); the 50/60 Hz selector (the
// time of day ticks every tod_ticks cycles of the owner's processor, 100000
// by default, whatever the mains frequency). Simplified on purpose: the
// shifter sends a byte in eight timer A underflows (the chip takes sixteen),
// and the time of day registers store what is written without masking unused
// bits.
// Reference: MOS 6526 data sheet; the CIA timing notes published with the
// C64 emulator test suite.
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/log.h"
#include "machine/ciatimer.h"

enum cia_register : uint8_t {
    CIA_PRA,
    CIA_PRB,
    CIA_DDRA,
    CIA_DDRB,
    CIA_TAL,
    CIA_TAH,
    CIA_TBL,
    CIA_TBH,
    CIA_TOD_TEN,
    CIA_TOD_SEC,
    CIA_TOD_MIN,
    CIA_TOD_HR,
    CIA_SDR,
    CIA_ICR,
    CIA_CRA,
    CIA_CRB,
};

// Control register bits (CRA and CRB).
constexpr uint8_t CIA_CR_START = 0x01, CIA_CR_PBON = 0x02, CIA_CR_TOGGLE = 0x04,
                  CIA_CR_ONESHOT = 0x08, CIA_CR_LOAD = 0x10, CIA_CR_INMODE = 0x20,
                  CIA_CRA_SPMODE = 0x40, CIA_CRA_TODIN = 0x80,
                  CIA_CRB_INMODE_TA = 0x40, CIA_CRB_ALARM = 0x80;

// Interrupt flags and mask bits.
constexpr uint8_t CIA_IM_TA = 0x01, CIA_IM_TB = 0x02, CIA_IM_TOD = 0x04, CIA_IM_SDR = 0x08,
                  CIA_IM_FLG = 0x10, CIA_IM_SET = 0x80, CIA_IR = 0x80;

// What set_int receives to assert the line; 0 releases it.
constexpr int CIA_IRQ_KIND_NONE = 0, CIA_IRQ_KIND_NMI = 1, CIA_IRQ_KIND_IRQ = 2;

constexpr uint32_t CIA_TOD_TICKS_DEFAULT = 100000;

struct cia_chip;

typedef void (*cia_port_restore_fn)(cia_chip *chip, uint32_t clock, uint8_t value);
typedef void (*cia_port_store_fn)(cia_chip *chip, uint32_t clock, uint8_t value);
typedef void (*cia_sdr_store_fn)(cia_chip *chip, uint8_t value);
typedef uint8_t (*cia_port_read_fn)(cia_chip *chip);
typedef void (*cia_chip_fn)(cia_chip *chip);
typedef void (*cia_set_int_fn)(cia_chip *chip, int value, uint32_t clock);
typedef void (*cia_restore_int_fn)(cia_chip *chip, int value);
typedef void (*cia_pulse_fn)(cia_chip *chip, uint32_t clock);
typedef void (*cia_hook_fn)(void);

struct cia_chip {
    uint8_t regs[16]; // 4-7 unused (timers live in ta/tb); 13 is the MASK; 14/15 without bit 4
    struct alarm *ta_alarm;
    struct alarm *tb_alarm;
    struct alarm *tod_alarm;
    int irqflags;         // ICR flags, bit 7 = IR
    uint8_t irq_asserted; // mirror of the last set_int
    uint32_t icr_read_clk; // access clock of the last ICR read; 0 = none
    int ta_toggle;
    int tb_toggle;
    uint32_t tod_next_clk; // 0 = none
    int sr_bits;           // timer A underflows until the shifter is empty; 0 = idle
    int sdr_pending;       // a byte written in output mode waits for the shifter
    uint8_t sr_byte;
    uint8_t old_pa;
    uint8_t old_pb;
    uint8_t tod_stopped;
    uint8_t tod_latched;
    uint8_t tod_alarm_time[4]; // tenths, seconds, minutes, hours (BCD)
    uint8_t tod_latch[4];
    uint32_t tod_ticks; // cycles between two time-of-day ticks
    log_id log;
    cia_timer ta;
    cia_timer tb;
    uint32_t read_clk;    // clock of the first read seen at that clock
    uint32_t read_offset; // further reads at read_clk
    uint8_t last_read;    // repeated by read-modify-write stores
    int irq_kind;         // CIA_IRQ_KIND_*
    int int_num;          // source number in the owner's interrupt state
    char name[12];
    uint32_t *clk_ptr;
    int32_t *rmw_flag;
    void *owner_data;
    void *owner_context;

    // Owner callbacks; every slot but the three pre_* hooks must be filled.
    cia_port_restore_fn restore_pa; // snapshot restore: PRA | ~DDRA
    cia_port_restore_fn restore_pb; // snapshot restore: PRB | ~DDRB
    cia_port_store_fn store_pa;     // port A output changed; old_pa still the previous value
    cia_port_store_fn store_pb;     // port B output changed (timer outputs included)
    cia_sdr_store_fn store_sdr;     // a whole byte shifted out
    cia_port_read_fn read_pa;       // the whole port A value
    cia_port_read_fn read_pb;       // port B before the timer outputs
    cia_chip_fn read_icr;           // ICR read, timers current, flags not yet taken
    cia_chip_fn read_sdr;           // SDR read, before the register is returned
    cia_set_int_fn set_int;         // irq_kind asserts, 0 releases, at clock
    cia_restore_int_fn restore_int; // snapshot restore of the line
    cia_chip_fn on_reset;           // end of a reset
    cia_pulse_fn pulse_pc;          // PC handshake pulse after PRB store/read
    cia_hook_fn pre_store;          // optional: before every store
    cia_hook_fn pre_read;           // optional: before every read (idempotent)
    cia_hook_fn pre_peek;           // optional: before every peek
};

struct cia_init_desc {
    cia_chip *chip;
    alarm_callback timer_a_alarm; // the owner's callbacks, forwarding to cia_timer_a_alarm ...
    alarm_callback timer_b_alarm;
    alarm_callback tod_alarm;
};

// Sets log, read_clk, read_offset and last_read; the owner fills the rest.
void cia_context_defaults(cia_chip *chip);
// Log, alarms "%s_TA", "%s_TB", "%s_TOD", interrupt source, clock-rebase
// callback, timers. Once at machine start, after cia_timer_build_table.
void cia_chip_init(const cia_init_desc *desc, alarm_scheduler *scheduler,
                   interrupt_state *interrupts, clk_overflow_guard *guard);
void cia_chip_reset(cia_chip *chip);

// Processor accesses; only the low four bits of the address count.
void cia_write_register(cia_chip *chip, uint16_t address, uint8_t value);
uint8_t cia_read_register(cia_chip *chip, uint16_t address);
// A look for the monitor and other components: PRB without the PC pulse,
// TOD without latching, ICR without clearing. Other registers are read
// exactly as the processor reads them, side effects included.
uint8_t cia_peek_register(cia_chip *chip, uint16_t address);

// The owner's alarm callbacks forward here; lateness = cycles late.
void cia_timer_a_alarm(cia_chip *chip, int32_t lateness);
void cia_timer_b_alarm(cia_chip *chip, int32_t lateness);
void cia_tod_alarm(cia_chip *chip, int32_t lateness);

// A falling edge on FLAG at the owner's current clock.
void cia_set_flag(cia_chip *chip);
// A byte arrived on the serial input (ignored in output mode).
void cia_set_sdr(cia_chip *chip, uint8_t value);

// Registered by cia_chip_init with the chip as data. The chip catches up in
// the old clock frame and may set its alarms there, so the guard must run
// it before the callback that shifts the scheduler (the guard calls the
// newest first: create the scheduler's entry before cia_chip_init).
void cia_clk_overflow_callback(uint32_t amount, void *data);
