// printer_standin.cpp - the user-port printer's lines, until the printers
// exist (see printer.h).

#include "media/printer.h"

int printer_userport_strobe_level = 1;
uint8_t printer_userport_data = 0xff;

void printer_userport_strobe(int level)
{
    printer_userport_strobe_level = level;
}

void printer_userport_latch_data(uint8_t value)
{
    printer_userport_data = value;
}
