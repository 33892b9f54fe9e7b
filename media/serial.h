// serial.h - the serial bus without bus lines: Kernal traps and device records.
//
// Without true drive emulation the computer's serial-bus peripherals are not
// reached through emulated CLK/DATA/ATN lines. The Kernal's serial routines
// (LISTEN/TALK with their secondary address, send a byte, receive a byte,
// the ready check) are trapped, and each trap hands the byte the Kernal is
// about to send, or asks for, to the device record of the addressed unit.
// A device is a record of five operations (read, write, open, close and an
// optional flush) on units 0-15: the virtual drive, the host-directory drive
// and the serial printers register here. The command layer
// (serial_command.h) turns the attention bytes and data bytes into calls of
// those operations; this module owns the records, the traps, the Kernal's
// status byte ST ($90) and who is addressed.
// While true drive emulation runs, the emulated drives must see the real
// bus traffic: the traps then let the Kernal's own code run for the units
// that run at hardware level and serve every other unit.
// Not modelled: bus timing (a trapped transfer takes no emulated time
// beyond the trap) and devices beyond unit 15.
// References: the C64 Kernal ROM listing (LISTEN $ED0C, SECOND $EDB9, CIOUT
// $EDDD, ACPTR $EE13, ST at $90, the byte under ATN at $95, the serial
// input byte at $A4); Commodore serial bus protocol notes.
#pragma once

#include <cstdint>

#include "core/log.h"

struct rom_trap;
struct vdrive_unit;

constexpr int SERIAL_UNITS = 16;
constexpr int SERIAL_CHANNELS = 16;

// Kernal status bits (ST).
constexpr uint8_t SERIAL_ST_DEVICE_NOT_PRESENT = 0x80, SERIAL_ST_EOI = 0x40,
                  SERIAL_ST_READ_TIMEOUT = 0x02, SERIAL_ST_WRITE_TIMEOUT = 0x01;

// Kernal locations the traps use.
constexpr uint16_t SERIAL_ST_ADDRESS = 0x90;       // ST
constexpr uint16_t SERIAL_ATN_BYTE_ADDRESS = 0x95; // the byte to send (under ATN or not)

// Channel states kept by the command layer.
enum serial_channel_state : int {
    SERIAL_CHANNEL_CLOSED = 0,
    SERIAL_CHANNEL_NAMING = 1, // an OPEN was seen, its name is being collected
    SERIAL_CHANNEL_OPEN = 2,
};

// Device kinds as the attach layer records them for units 8-11.
enum serial_device_kind : int { SERIAL_KIND_VDRIVE = 0, SERIAL_KIND_FSDEVICE = 1 };

// The device operations. The context is the unit's vdrive_unit for units
// 8-11 (the host-directory drive takes its unit number from it too) and
// none for every other unit. Results are ST bits: read gives 0 with the
// byte, else the status (EOI at the end of the data); open gives 0 when the
// channel opened. The name of an open is PETSCII, NUL-terminated after
// length bytes, or none with length 0.
typedef int (*serial_read_fn)(vdrive_unit *context, uint8_t *byte, unsigned int channel);
typedef int (*serial_write_fn)(vdrive_unit *context, uint8_t byte, unsigned int channel);
typedef int (*serial_open_fn)(vdrive_unit *context, const char *name, int length,
                              unsigned int channel);
typedef int (*serial_close_fn)(vdrive_unit *context, unsigned int channel);
typedef void (*serial_flush_fn)(vdrive_unit *context, unsigned int channel);

struct serial_device {
    int in_use;
    int open_state[SERIAL_CHANNELS]; // serial_channel_state
    char *name;                      // owned
    serial_read_fn read;
    serial_write_fn write;
    serial_open_fn open;
    serial_close_fn close;
    serial_flush_fn flush; // may be none
    // The command layer's one-byte look-ahead per channel.
    uint8_t readahead_byte[SERIAL_CHANNELS];
    int readahead_valid[SERIAL_CHANNELS];
    int readahead_status[SERIAL_CHANNELS]; // IEEE-488 device layer only
    int kind;                              // serial_device_kind (units 8-11)
    // A second look-ahead set for the IEEE-488 device layer.
    uint8_t readahead2_byte[SERIAL_CHANNELS];
    int readahead2_valid[SERIAL_CHANNELS];
    int readahead2_status[SERIAL_CHANNELS];
};

// The operations of an empty record: device not present.
int serial_device_absent_op(vdrive_unit *context, uint8_t *byte, unsigned int channel);
int serial_device_absent_op(vdrive_unit *context, uint8_t byte, unsigned int channel);
int serial_device_absent_op(vdrive_unit *context, const char *name, int length,
                            unsigned int channel);
int serial_device_absent_op(vdrive_unit *context, unsigned int channel);

extern log_id serial_log;

// Takes the trap list (ended by a row without a name; the caller keeps
// owning it), removing the traps of a list set up before, resets the 16
// records and lets the printers attach. 0, or -1 when they could not.
int serial_setup(const rom_trap *trap_list);
// Replaces the trap list (the records stay): for another Kernal.
void serial_set_traps(const rom_trap *trap_list);
// At exit: every record in use is released.
void serial_release(void);
// Units 0-15 only.
serial_device *serial_device_of_unit(unsigned int unit);
// The context handed to the unit's operations: the unit's vdrive_unit for
// units 8-11, else none.
vdrive_unit *serial_device_context(unsigned int unit);
// 1 for a unit above 15 (nothing changes), else 0; a device already on the
// unit is replaced and every channel starts closed.
int serial_attach_device(unsigned int unit, const char *name, serial_read_fn read,
                         serial_write_fn write, serial_open_fn open, serial_close_fn close,
                         serial_flush_fn flush);
// -1 (logged) for a unit above 15, else 0; the operations stay as they were.
int serial_detach_device(unsigned int unit);
void serial_device_set_kind(int kind, unsigned int unit);
// Set while true drive emulation is on: only units 4 and 5 are served.
void serial_restrict_to_printers(int flag);
// The units whose bit (1 << unit) is set are left to the Kernal's own code
// (drives running at hardware level answer on the bus lines); 0 serves all.
void serial_restrict_units(uint16_t units);
uint16_t serial_restricted_units(void);
// Where each received byte is also stored ($A4 on the C64); sets up the
// command layer.
void serial_set_receive_address(uint16_t address);
void serial_set_load_end_hook(void (*hook)(void));
void serial_set_attention_hook(void (*hook)(void));
// Run the hooks when set: the IEEE-488 device layer reaches the same
// moments as the traps.
void serial_run_load_end_hook(void);
void serial_run_attention_hook(void);
void serial_st_or(uint8_t bits);
uint8_t serial_st_get(void);

// The trap handlers behind the machine's trap rows: 1 when the call was
// served (the processor resumes), 0 to let the Kernal's own code run.
int serial_trap_attention(void);
int serial_trap_send(void);
int serial_trap_receive(void);
int serial_trap_ready(void);
