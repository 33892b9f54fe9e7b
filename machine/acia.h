// acia.h - the machine's 6551 ACIA "Acia1": two settings, an option, an
// interrupt source, an alarm and a log, reset with the machine.
//
// No address of the memory map leads to it, so the emulated computer can
// neither read nor write its registers, and it never opens the RS232
// device its setting names.
#pragma once

#include <cstdint>

enum acia_line_kind { ACIA_LINE_NONE = 0, ACIA_LINE_IRQ = 1, ACIA_LINE_NMI = 2 };

struct acia_state {
    uint8_t command, control, status;
    int device;         // Acia1Dev
    int line;           // Acia1Irq, an acia_line_kind
    int irq_asserted;
    int int_num;
};

extern acia_state acia1;

int acia_register_resources(void);
int acia_register_options(void);
// Once, by the machine's set-up: the interrupt source, the alarm and the
// clock guard's callback on the main processor, and the log.
void acia_init(void);
void acia_reset(void);
// The machine's shut-down, before its scheduler goes.
void acia_shutdown(void);
int acia_set_device(int value, int param);
int acia_set_irq(int value, int param);
