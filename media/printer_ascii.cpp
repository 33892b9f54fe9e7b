// printer_ascii.cpp - the "ascii" printer driver: the bytes a program
// prints go to the output as they are, each carriage return followed by a
// line feed (see printer.h).

#include "core/log.h"
#include "media/printer.h"

namespace {

log_id ascii_log = LOG_DEFAULT;

int ascii_open(unsigned int printer, int secondary)
{
    const printer_page_params params = {MPS803_COLUMNS, MPS803_PAGE_HEIGHT, nullptr};
    return printer_output_open(printer, &params);
}

void ascii_close(unsigned int printer, int secondary)
{
    printer_output_close(printer);
}

int ascii_putc(unsigned int printer, int secondary, uint8_t byte)
{
    if (printer_output_putc(printer, byte) < 0)
        return -1;
    if (byte == 0x0d)
        return printer_output_putc(printer, 0x0a);
    return 0;
}

int ascii_getc(unsigned int printer, int secondary, uint8_t *byte)
{
    return printer_output_getc(printer, byte);
}

void ascii_flush(unsigned int printer, int secondary)
{
    printer_output_flush(printer);
}

const printer_driver ascii_driver = {"ascii", ascii_open, ascii_close, ascii_putc, ascii_getc,
                                     ascii_flush};

} // namespace

int ascii_register(void)
{
    return printer_driver_register(&ascii_driver);
}

void ascii_setup(void)
{
    ascii_log = log_register_name("Drv-Ascii");
}
