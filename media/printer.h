// printer.h - the printer on the user port, as CIA2 reaches it.
//
// The printer takes its data byte from CIA2's port B at every PC pulse and
// prints it on a falling edge of the strobe (PA2); it answers on its busy
// line, which reaches CIA2's FLAG input (cia2_userport_busy_set).
// The printers are not built yet: until they are, the user-port printer is
// switched off and only the lines are remembered.
#pragma once

#include <cstdint>

// The strobe input; non-zero while PA2 is low (1 at reset).
void printer_userport_strobe(int level);
// Keeps the byte as the printer's data.
void printer_userport_latch_data(uint8_t value);

// What the lines last showed (strobe high, data $FF at power-on).
extern int printer_userport_strobe_level;
extern uint8_t printer_userport_data;
