// riot.h - MOS 6532 RAM-I/O-timer, as the IEEE-488 drives use it.
//
// Models: ports A and B with their direction registers, the 8-bit
// interval timer with its four prescalers (1, 8, 64, 1024 cycles a count;
// past zero it counts one a cycle from $FF), the timer and PA7 interrupt
// flags, the PA7 edge detector and the interrupt output; the
// read-modify-write double store. The 128 bytes of RAM belong to the
// drive's memory map, not to this core. Like the VIA core the chip runs
// lazily: the count is computed from the clocks when the timer is read,
// and only the timer's zero is an alarm on the owner's scheduler.
// The owner wires the port pins and the interrupt line through the
// callbacks in the record and hands over pointers to its own clock and
// read-modify-write flag, so one core serves every drive RIOT.
// The timer flag rises only while the timer interrupt is enabled (address
// bit 3 of the last timer write or read): the drive DOS never polls a
// disabled timer's flag.
// Reference: MOS 6532 data sheet; the 2040/4040/8050 service manuals for
// how the drives use the chip.
#pragma once

#include <cstdint>

#include "core/alarm.h"
#include "core/clkguard.h"
#include "core/log.h"

enum riot_register : uint8_t {
    RIOT_ORA,
    RIOT_DDRA,
    RIOT_ORB,
    RIOT_DDRB,
};

// Address bits of the timer and edge-control accesses.
constexpr uint16_t RIOT_A_TIMER_SELECT = 0x04, RIOT_A_TIMER_WRITE = 0x10,
                   RIOT_A_TIMER_IRQ = 0x08, RIOT_A_READ_FLAGS = 0x01;

// irq_flags.
constexpr uint8_t RIOT_FLAG_TIMER = 0x80, RIOT_FLAG_PA7 = 0x40;
// edge_control.
constexpr uint8_t RIOT_EDGE_RISING = 0x01, RIOT_EDGE_IRQ = 0x02;

constexpr int RIOT_NAME_LENGTH = 12;

struct riot_chip;

typedef void (*riot_port_write_fn)(riot_chip *chip, uint8_t value);
typedef uint8_t (*riot_port_read_fn)(riot_chip *chip);
typedef void (*riot_chip_fn)(riot_chip *chip);
typedef void (*riot_set_irq_fn)(riot_chip *chip, int level, uint32_t clock);
typedef void (*riot_restore_irq_fn)(riot_chip *chip, int level);

struct riot_chip {
    uint8_t regs[4]; // ORA, DDRA, ORB, DDRB
    uint8_t old_pa;  // port values last handed to the write callbacks
    uint8_t old_pb;
    log_id log;
    struct alarm *timer_alarm;
    uint32_t timer_alarm_clk; // 0 = not pending
    uint32_t read_clk;        // clock of the first read seen at that clock
    uint32_t read_offset;     // further reads at read_clk
    uint8_t last_read;        // repeated by read-modify-write stores
    uint8_t edge_control;     // RIOT_EDGE_*
    uint8_t irq_flags;        // RIOT_FLAG_*
    uint8_t irq_line;         // 1 while the interrupt output is asserted
    uint32_t timer_origin_clk; // the timer reads timer_count here ...
    uint32_t timer_count;      // ... and one less every timer_divider cycles
    uint32_t timer_divider;    // 1, 8, 64 or 1024
    int timer_irq_enabled;
    char name[RIOT_NAME_LENGTH]; // also of its log, snapshot module and alarm ("%sT1")
    uint32_t *clk_ptr;
    int32_t *rmw_flag_ptr;
    void *owner_data;
    void *owner_context;

    // Owner callbacks; every slot but reset must be filled.
    riot_port_write_fn restore_pa; // snapshot restore: ORA | ~DDRA
    riot_port_write_fn restore_pb; // snapshot restore: ORB | ~DDRB
    riot_port_write_fn write_pa;   // ORA | ~DDRA after a write of ORA or DDRA
    riot_port_write_fn write_pb;   // ORB | ~DDRB after a write of ORB or DDRB
    riot_port_read_fn read_pa;     // returned as it is
    riot_port_read_fn read_pb;     // returned as it is
    riot_chip_fn reset;            // optional: end of a chip reset
    riot_set_irq_fn set_irq;       // the output's new level (1 asserted) and the clock
    riot_restore_irq_fn restore_irq; // snapshot restore
};

struct riot_init_desc {
    riot_chip *chip;
    alarm_callback timer_alarm; // the owner's callback, forwarding to riot_timer_alarm
};

// log, read clock, last byte read, edge control, flags and line; the owner
// fills the rest.
void riot_context_defaults(riot_chip *chip);
// Log and alarm named after the chip table[index] names, clock-rebase
// callback. Once, at start-up.
void riot_chip_init(const riot_init_desc *table, alarm_scheduler *scheduler,
                    clk_overflow_guard *guard, int index);
// The I/O registers keep their values.
void riot_chip_reset(riot_chip *chip);

// Processor accesses; address bits above 4 are ignored.
void riot_store(riot_chip *chip, uint16_t addr, uint8_t byte);
uint8_t riot_read(riot_chip *chip, uint16_t addr);

// A new level on the PA7 input.
void riot_signal_pa7(riot_chip *chip, int level);

// The timer's zero; the owner's alarm callback forwards here.
void riot_timer_alarm(riot_chip *chip);

// What a timer read shows at clock (no side effect).
uint8_t riot_timer_value(const riot_chip *chip, uint32_t clock);
// Shared with the snapshot module: brings the timer's origin up to clock
// without changing its count or its zero.
void riot_timer_normalise(riot_chip *chip, uint32_t clock);
// Sets the timer alarm at the timer's first zero at or after clock.
void riot_timer_arm(riot_chip *chip, uint32_t clock);

struct snapshot_file;

// 0, or -1 when the module cannot be written.
int riot_write_module(riot_chip *chip, snapshot_file *file);
// 0, or -1 when the module is absent (info line), of another major version,
// cut short or with a prescaler the chip does not have (error lines); a
// refused module leaves the chip unchanged.
int riot_read_module(riot_chip *chip, snapshot_file *file);

// Registered by riot_chip_init with the chip as data; called after the
// owner's clock was lowered by amount.
void riot_clk_overflow_callback(uint32_t amount, void *data);
