// serial_command.h - the serial command layer between the bus traps and the
// device records.
//
// Receives what the Kernal sends under ATN (OPEN $Fx, CLOSE $Ex, the data
// channel's secondary address $6x, UNLISTEN, UNTALK) and the data bytes in
// both directions; keeps the open state of every channel, collects the file
// name of an OPEN and calls the device's open, close, read, write and flush
// at the moments a drive would act: an OPEN is carried out at the UNLISTEN
// that ends its name, a command on channel 15 runs at the UNLISTEN that ends
// it. Every read gets one byte of look-ahead, so that the end of the data
// reaches the Kernal together with the last byte, as the bus's EOI does.
// Arguments: the address byte (the unit is its low four bits), the
// secondary byte as the Kernal sent it (the channel is its low four bits)
// and a callback that receives the resulting ST bits.
// References: Commodore serial bus protocol notes; the 1541 user's guide
// (channels, the command channel).
#pragma once

#include <cstdint>

typedef void (*fsdrive_status_fn)(uint8_t status);

// The name of the OPEN in progress, shared by every unit: only one OPEN is
// ever in progress on the bus.
constexpr int FSDRIVE_NAME_MAX = 255;
struct fsdrive_name_collector {
    uint8_t bytes[FSDRIVE_NAME_MAX + 1];
    int length;
};
extern fsdrive_name_collector fsdrive_name_buffer;

void fsdrive_setup(void);
void fsdrive_open(uint8_t address, uint8_t secondary);
void fsdrive_close(uint8_t address, uint8_t secondary, fsdrive_status_fn status);
void fsdrive_secondary(uint8_t address, uint8_t secondary, fsdrive_status_fn status);
void fsdrive_unlisten(uint8_t address, uint8_t secondary, fsdrive_status_fn status);
void fsdrive_untalk(uint8_t address, uint8_t secondary, fsdrive_status_fn status);
void fsdrive_write(uint8_t address, uint8_t secondary, uint8_t byte, fsdrive_status_fn status);
uint8_t fsdrive_read(uint8_t address, uint8_t secondary, fsdrive_status_fn status);
// Carries out a secondary command byte; the resulting ST bits.
int fsdrive_dispatch(uint8_t address, uint8_t command);
// Machine reset: every open channel of every device is closed.
void fsdrive_on_reset(void);
