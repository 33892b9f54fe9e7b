// printer.h - the printers: #4 and #5 on the serial bus and the printer on
// the user port.
//
// Each printer is a chain of two exchangeable records chosen by name: a
// driver, which interprets the bytes the program sends ("ascii" passes them
// through, "mps803" runs the print head of a Commodore MPS-803), and an
// output, which receives what the driver produces ("text" writes it to a
// host file or printer device, "graphics" turns rows of '*' into page
// images). Printers are numbered 0 (#4), 1 (#5) and 2 (user port).
// The serial printers are device records on the trap-based bus (serial.h),
// so they answer only what the Kernal's serial routines ask; the user-port
// printer takes its data byte from CIA2's port B, prints it on the strobe
// edge and acknowledges through CIA2's FLAG input (cia2_userport_busy_set).
// Not modelled: paper feed and form-length commands beyond what the MPS-803
// head does, printer status read back (a printer has nothing to read), and
// bus timing (a byte takes no emulated time).
// References: Commodore MPS-803 user's manual (control codes, bit-image
// mode); the C64 Programmer's Reference Guide (user port, PA2, FLAG).
#pragma once

#include <cstdint>

struct palette;

constexpr unsigned int PRINTER_4 = 0, PRINTER_5 = 1, PRINTER_USERPORT = 2;
constexpr unsigned int PRINTER_COUNT = 3;

// The secondary address the user-port printer's driver runs with, and the
// one a printer is closed with when no channel asks for it (detach, change
// of the setting).
constexpr int PRINTER_USERPORT_SECONDARY = 4;
constexpr int PRINTER_NO_SECONDARY = -1;

// What an output is told about the page at open.
struct printer_page_params {
    int width;        // dots per row
    int height;       // dot rows per page
    palette *colors;  // entry 0 ink, entry 1 paper; none for the ascii driver
};

struct printer_driver {
    const char *name;
    int (*open)(unsigned int printer, int secondary); // 0 or negative
    void (*close)(unsigned int printer, int secondary);
    int (*putc)(unsigned int printer, int secondary, uint8_t byte); // 0 or negative
    int (*getc)(unsigned int printer, int secondary, uint8_t *byte); // 0 or negative
    void (*flush)(unsigned int printer, int secondary);
};

struct printer_output {
    const char *name;
    int (*open)(unsigned int printer, const printer_page_params *params); // 0 or -1
    void (*close)(unsigned int printer);
    int (*putc)(unsigned int printer, uint8_t byte); // 0 or -1
    int (*getc)(unsigned int printer, uint8_t *byte); // 0 or -1
    int (*flush)(unsigned int printer); // 0 or -1
};

// Registries (a copy of the record is appended) and the per-printer choice:
// the first record whose name matches exactly (case counts); an unknown name
// is refused (-1) and the previous choice stays.
int printer_driver_register(const printer_driver *driver);
int printer_output_register(const printer_output *output);
int printer_driver_select(const char *name, int printer);
int printer_output_select(const char *name, int printer);

// The selected driver's and output's operations (nothing, or -1, while none
// is selected).
int printer_driver_open(unsigned int printer, int secondary);
void printer_driver_close(unsigned int printer, int secondary);
int printer_driver_putc(unsigned int printer, int secondary, uint8_t byte);
int printer_driver_getc(unsigned int printer, int secondary, uint8_t *byte);
void printer_driver_flush(unsigned int printer, int secondary);
int printer_output_open(unsigned int printer, const printer_page_params *params);
void printer_output_close(unsigned int printer);
int printer_output_putc(unsigned int printer, uint8_t byte);
int printer_output_getc(unsigned int printer, uint8_t *byte);
int printer_output_flush(unsigned int printer);

// Serial printers: the setter of Printer4/Printer5 (0 off, 1 on the bus)
// and the attach of both at the bus's set-up.
int printer_serial_set(int value, int printer);
int printer_serial_attach_all(void);
// 1 while the serial printer's driver is open.
int printer_serial_is_open(unsigned int printer);

// User-port printer. The strobe level is PA2 as CIA2 drives it (non-zero
// while high, 1 at reset); a falling edge, a program strobing the line low,
// prints the latched byte and pulses the busy line.
int printer_userport_enable(int value, int param);
void printer_userport_strobe(int level);
void printer_userport_latch_data(uint8_t value);
// What the lines last showed (strobe 1, data $FF at power-on).
extern int printer_userport_strobe_level;
extern uint8_t printer_userport_data;

// Life cycle of the whole printer subsystem.
int printer_register_resources(void);
int printer_register_options(void);
int printer_setup(void);
void printer_on_reset(void);
void printer_release(void);
void printer_free_resource_strings(void);

// The outputs and the ascii driver (printer_output.cpp, printer_ascii.cpp).
int text_output_register(void);
int text_output_register_options(void);
void text_output_release(void);
void text_output_free_resource_strings(void);
int graphics_output_register_printer(void);
int graphics_output_register_printer_options(void);
void graphics_output_pages_setup(void);
void graphics_output_pages_release(void);
// The name the next page image gets ("prngfx00" at start, without extension).
const char *graphics_output_page_file_name(void);
int ascii_register(void);
void ascii_setup(void);

// The MPS-803 driver (printer_mps803.cpp).
constexpr int MPS803_COLUMNS = 480;     // dots across the line
constexpr int MPS803_ROWS = 7;          // dot rows of a character line
constexpr int MPS803_PAGE_HEIGHT = 594; // dot rows per page
constexpr int MPS803_CHARSET_SIZE = 512 * 7;
constexpr uint8_t MPS803_REVERSE = 0x01, MPS803_SECOND_HALF = 0x02, MPS803_BIT_IMAGE = 0x04,
                  MPS803_DOUBLE_WIDTH = 0x08, MPS803_REPEAT_NEXT = 0x10,
                  MPS803_DOT_POSITION = 0x20;

struct mps803_state {
    uint8_t line[MPS803_COLUMNS][MPS803_ROWS]; // one byte a dot, 0 or 1
    int bit_image_columns;  // columns added since the last $08 or $1A
    int repeat_count;       // the byte after $1A
    int head_column;        // in dots; 480 and above: the line is full
    int position_pending;   // position bytes still to come after $10 (0-2)
    uint8_t position[2];
    uint8_t mode;           // MPS803_* flags
};

// The character ROM (512 characters of 7 rows, bits 7-2 the dot columns);
// blank when the file "mps803" could not be loaded.
extern uint8_t mps803_charset[MPS803_CHARSET_SIZE];
extern mps803_state mps803_states[PRINTER_COUNT];

int mps803_register(void);
int mps803_setup(void);
void mps803_release(void);
void mps803_putc(mps803_state *state, unsigned int printer, uint8_t byte);
