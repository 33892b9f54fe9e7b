// via.h - MOS 6522 Versatile Interface Adapter, as the disk drives use it.
//
// Models: the two interval timers (timer 1 one-shot and free-running with
// its latch, reload period of latch + 2 cycles and the PB7 output; timer 2
// one-shot, counting on through $FFFF after it expires); ports A and B
// with their direction registers; the CA1/CB1 edge inputs, CA2/CB2 as
// inputs or as handshake, pulse and manual outputs; the interrupt flag and
// enable registers; the read-modify-write double store. The chip runs
// lazily: counts are computed from the clocks when a register is touched,
// and only the timer expiries are alarms on the owner's scheduler, so a
// drive processor pays nothing per cycle for it.
// The owner wires port pins, control-line outputs and the interrupt line
// through the callbacks in the record and hands over pointers to its own
// clock and read-modify-write flag, so one core serves every drive VIA.
// Not modelled: the shift register (a byte written to it stays there and
// is handed to the owner; the flag never rises; the drive DOS does not
// shift through it), timer 2 counting PB6 pulses (ACR bit 5 is ignored:
// timer 2 always counts cycles), input latching on the ports (ACR bits 0
// and 1 are stored only).
// Reference: MOS 6522 and Rockwell R6522 data sheets; the 1541 service
// manual for how the drives use the chip.
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/log.h"

enum via_register : uint8_t {
    VIA_PRB,
    VIA_PRA,
    VIA_DDRB,
    VIA_DDRA,
    VIA_T1CL,
    VIA_T1CH,
    VIA_T1LL,
    VIA_T1LH,
    VIA_T2CL,
    VIA_T2CH,
    VIA_SR,
    VIA_ACR,
    VIA_PCR,
    VIA_IFR,
    VIA_IER,
    VIA_PRA_NHS, // port A without handshake
};

// Interrupt flag and enable bits (IFR, IER).
constexpr uint8_t VIA_IM_CA2 = 0x01, VIA_IM_CA1 = 0x02, VIA_IM_SR = 0x04, VIA_IM_CB2 = 0x08,
                  VIA_IM_CB1 = 0x10, VIA_IM_T2 = 0x20, VIA_IM_T1 = 0x40, VIA_IM_SET = 0x80,
                  VIA_IM_IRQ = 0x80;

// ACR bits.
constexpr uint8_t VIA_ACR_T1_FREE_RUN = 0x40, VIA_ACR_T1_PB7 = 0x80;

// Control lines (via_set_control_line).
constexpr int VIA_SIG_CA1 = 0, VIA_SIG_CA2 = 1, VIA_SIG_CB1 = 2, VIA_SIG_CB2 = 3;

constexpr int VIA_NAME_LENGTH = 16, VIA_MODULE_NAME_LENGTH = 12;

struct via_chip;

typedef void (*via_port_restore_fn)(via_chip *chip, uint8_t value);
typedef void (*via_reg_restore_fn)(via_chip *chip, uint8_t value);
typedef void (*via_port_write_fn)(via_chip *chip, uint8_t value, uint8_t old_value, int reg);
typedef void (*via_reg_write_fn)(via_chip *chip, uint8_t value, int reg);
typedef void (*via_byte_write_fn)(via_chip *chip, uint8_t value);
typedef uint8_t (*via_pa_read_fn)(via_chip *chip, int reg);
typedef uint8_t (*via_pb_read_fn)(via_chip *chip);
typedef void (*via_set_int_fn)(via_chip *chip, int int_num, int value);
typedef void (*via_line_fn)(via_chip *chip, int level);
typedef void (*via_chip_fn)(via_chip *chip);

struct via_chip {
    uint8_t regs[16]; // by register number; 4, 5, 13 and 14 are computed, 9 is the last byte written
    int ifr;          // bits 0-6 (VIA_IM_*); bit 7 is never stored
    int ier;
    uint32_t t1_latch;    // regs 7:6, taken at each timer-1 catch-up
    uint32_t t2_latch;    // last value loaded into timer 2
    uint32_t t1_zero_clk; // clock at which timer 1 next reads $FFFF
    uint32_t t2_zero_clk; // timer 2 reads t2_zero_clk - clock - 2
    uint32_t t1_alarm_clk; // 0 = not pending
    uint32_t t2_alarm_clk;
    // Timer-1 output on PB7: the toggling level, and what the last catch-up
    // found at the clock it ran for.
    int pb7_level;
    int pb7_at_zero;       // the catch-up clock was the zero clock itself
    int pb7_one_shot_done; // a one-shot interval ended: PB7 stays high
    int pb7_at_reload;     // the catch-up clock was the cycle after a zero
    int pb7_saved_at_zero; // pb7_at_zero at the last ACR write
    uint8_t old_pa; // port values last handed to write_pa/write_pb
    uint8_t old_pb;
    uint8_t last_pa_in; // values last returned by read_pa/read_pb
    uint8_t last_pb_in;
    int ca2_out; // output levels, 0 or 1
    int cb2_out;
    struct alarm *t1_alarm;
    struct alarm *t2_alarm;
    log_id log;
    uint32_t read_clk;    // clock of the first read seen at that clock
    uint32_t read_offset; // further reads at read_clk
    uint8_t last_read;    // repeated by read-modify-write stores
    int irq_kind;         // what set_int receives to assert the line
    int int_num;          // source number in the owner's interrupt state
    char name[VIA_NAME_LENGTH];
    char module_name[VIA_MODULE_NAME_LENGTH];
    // Optional: a module name older snapshots used for this chip, read
    // when module_name is absent, and how many modules of that name
    // before this chip's belong to other chips (writers once gave the
    // VIA1 of both serial drives the same name).
    char old_module_name[VIA_MODULE_NAME_LENGTH];
    int old_module_index;
    uint32_t *clk_ptr;
    int32_t *rmw_flag_ptr;
    void *owner_data;
    void *owner_context;

    // Owner callbacks; every slot but reset must be filled.
    via_port_restore_fn restore_pa; // snapshot restore: ORA | ~DDRA
    via_port_restore_fn restore_pb; // snapshot restore: ORB | ~DDRB
    via_reg_restore_fn restore_pcr;
    via_reg_restore_fn restore_acr;
    via_port_write_fn write_pa; // ORA | ~DDRA, the previous such value, reg 1 or 3 (15 counts as 1)
    via_port_write_fn write_pb; // ORB | ~DDRB, previous, reg 0 or 2
    via_reg_write_fn write_pcr; // before the register takes the byte (old PCR still in regs)
    via_reg_write_fn write_acr; // after the register took it
    via_byte_write_fn write_sr; // after the register took it; also on a snapshot restore
    via_byte_write_fn write_t2_latch_low;
    via_pa_read_fn read_pa; // the byte read from port A, returned as it is (reg 1 or 15)
    via_pb_read_fn read_pb; // the pin levels of port B, merged with ORB by the core
    via_set_int_fn set_int; // irq_kind asserts the line, 0 releases it
    via_set_int_fn restore_int; // snapshot restore: non-zero means asserted
    via_line_fn set_ca2;   // new CA2 output level
    via_line_fn set_cb2;   // new CB2 output level
    via_chip_fn reset;     // optional: end of a chip reset
};

struct via_init_desc {
    via_chip *chip;
    alarm_callback t1_alarm; // the owner's callbacks, forwarding to via_t1_alarm ...
    alarm_callback t2_alarm;
};

// read_clk, read_offset, last_read, log and the old module name; the owner
// fills the rest.
void via_context_defaults(via_chip *chip);
// Log (named after module_name), alarms "%sT1" and "%sT2", interrupt
// source, clock-rebase callback. Once, at start-up.
void via_chip_init(const via_init_desc *desc, alarm_scheduler *scheduler,
                   interrupt_state *interrupts, clk_overflow_guard *guard);
void via_chip_reset(via_chip *chip);

// Processor accesses; reg is taken modulo 16.
void via_store(via_chip *chip, uint16_t reg, uint8_t byte);
uint8_t via_read(via_chip *chip, uint16_t reg);
// A look for the monitor: no flag is cleared, no handshake made, and the
// read clock, the last byte read and the last port inputs stay as they were.
uint8_t via_peek(via_chip *chip, uint16_t reg);

// A new level on an input line (VIA_SIG_*), at the owner's clock.
void via_set_control_line(via_chip *chip, int line, int level);

// Timer expiries; the owner's alarm callbacks forward here.
void via_t1_alarm(via_chip *chip);
void via_t2_alarm(via_chip *chip);

// Callbacks for the slots an owner has nothing to do in.
void via_ignore_byte(via_chip *chip, uint8_t value);
void via_ignore_reg(via_chip *chip, uint8_t value, int reg);
void via_ignore_line(via_chip *chip, int level);

// Shared with the snapshot module: the expiries due by the owner's clock
// run, and the counts a register read would show at clock.
void via_run_due_timers(via_chip *chip);
uint16_t via_t1_count(const via_chip *chip, uint32_t clock);
uint16_t via_t2_count(const via_chip *chip, uint32_t clock);

struct snapshot_file;

// 0, or -1 when the module cannot be written.
int via_write_module(via_chip *chip, snapshot_file *file);
// 0, or -1 when neither module_name nor the old name is in the file (no
// message: the owner decides), the version is not 1.x (error line on the
// chip's log), the module is cut short (error line) or cannot be finished.
// The chip is unchanged by a refused module.
int via_read_module(via_chip *chip, snapshot_file *file);

// Registered by via_chip_init with the chip as data; called after the
// owner's clock was lowered by amount.
void via_clk_overflow_callback(uint32_t amount, void *data);
