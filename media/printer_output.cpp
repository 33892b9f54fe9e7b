// printer_output.cpp - the printer outputs "text" (a host file or printer
// device) and "graphics" (page images through the "BMP" writer); see
// printer.h.

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "media/printer.h"
#include "video/palette.h"
#include "video/screenshot.h"

namespace {

// ---- text output ----

constexpr int TEXT_DEVICES = 3;

// Heap strings owned here: text_output_set_device_name assigns them and
// text_output_free_resource_strings frees them. An entry can be null before the settings are
// applied or after they are freed, and text_output_open then returns -1.
char *text_device_names[TEXT_DEVICES];
// Index into the three device arrays for each printer, 0 to 2; all printers start on device 0.
int text_device_of_printer[PRINTER_COUNT];
// One file per device: printers on the same device share it.
FILE *text_device_files[TEXT_DEVICES];
// The name each device last truncated in this run. The first open of a name
// starts the file afresh; later print jobs in the same run are appended, so
// that closing and reopening the printer does not wipe what it printed.
std::string text_device_started[TEXT_DEVICES];

// The host's printer ports under the names other hosts give them.
const char *text_device_host_name(const char *name)
{
    // The match is exact, colon and case included; any other name comes back as the caller's own
    // pointer, not a copy.
    if (strcmp(name, "LPT1:") == 0)
        return "/dev/lp0";
    if (strcmp(name, "LPT2:") == 0)
        return "/dev/lp1";
    return name;
}

// A printer device cannot be read: when the file cannot be opened for
// reading and writing, it is opened for writing only (reads then fail).
FILE *text_device_open_file(int device)
{
    const char *name = text_device_host_name(text_device_names[device]);
    // The translated name is compared, so changing "LPT1:" to "/dev/lp0" does not count as a new
    // file. Only one name is remembered per device: going from one name to another and back
    // truncates the first file again.
    bool append = text_device_started[device] == name;
    FILE *file = fopen(name, append ? "a+" : "w+");
    if (file == nullptr)
        file = fopen(name, append ? "a" : "w");
    // Recorded only on success, so after a failed open the next attempt still starts the file
    // afresh.
    if (file != nullptr)
        text_device_started[device] = name;
    return file;
}

// Common lookup for putc, getc and flush. Null covers both a printer number out of range and a
// device with no open file, and the callers turn either into -1.
FILE *text_file_of(unsigned int printer)
{
    if (printer >= PRINTER_COUNT)
        return nullptr;
    int device = text_device_of_printer[printer];
    return device >= 0 && device < TEXT_DEVICES ? text_device_files[device] : nullptr;
}

int text_output_open(unsigned int printer, const printer_page_params *params)
{
    if (printer >= PRINTER_COUNT)
        return -1;
    int device = text_device_of_printer[printer];
    if (device < 0 || device >= TEXT_DEVICES || text_device_names[device] == nullptr)
        return -1;
    // Another printer may have opened this device already; its stream is used as it is, which
    // keeps the output of both in one file in the order printed.
    if (text_device_files[device] != nullptr)
        return 0;
    text_device_files[device] = text_device_open_file(device);
    return text_device_files[device] != nullptr ? 0 : -1;
}

void text_output_close(unsigned int printer)
{
    if (printer >= PRINTER_COUNT)
        return;
    int device = text_device_of_printer[printer];
    // A close without a successful open finds null here and does nothing.
    if (text_device_files[device] != nullptr) {
        fclose(text_device_files[device]);
        text_device_files[device] = nullptr;
    }
}

int text_output_putc(unsigned int printer, uint8_t byte)
{
    FILE *file = text_file_of(printer);
    if (file == nullptr)
        return -1;
    if (fputc(byte, file) == EOF)
        return -1;
    // A program that prints without a secondary address never closes the
    // printer (the Kernal sends no CLOSE for it): each finished line goes
    // out, as a printer prints it, instead of waiting in the buffer.
    if (byte == 0x0a && fflush(file) != 0)
        return -1;
    return 0;
}

int text_output_getc(unsigned int printer, uint8_t *byte)
{
    FILE *file = text_file_of(printer);
    if (file == nullptr)
        return -1;
    // The result stays an int until EOF is ruled out; narrowed first, a data byte of $FF could not
    // be told from the end of the file.
    int c = fgetc(file);
    if (c == EOF)
        return -1;
    *byte = static_cast<uint8_t>(c);
    return 0;
}

int text_output_flush(unsigned int printer)
{
    FILE *file = text_file_of(printer);
    if (file == nullptr)
        return -1;
    return fflush(file) == 0 ? 0 : -1;
}

// A file already open is left alone: the new name takes effect the next time the device is opened.
// A null name is stored as an empty string, so the entry is never null after a call with a valid
// device.
int text_output_set_device_name(const char *name, int device)
{
    if (device < 0 || device >= TEXT_DEVICES)
        return -1;
    // string_assign's -1 only says the name did not change.
    string_assign(&text_device_names[device], name != nullptr ? name : "");
    return 0;
}

// An out-of-range value is refused and the old device stays. Keep this check: text_output_close
// uses the stored number as an array index without testing it again.
int text_output_set_printer_device(int value, int printer)
{
    if (printer < 0 || printer >= static_cast<int>(PRINTER_COUNT) || value < 0
        || value >= TEXT_DEVICES)
        return -1;
    text_device_of_printer[printer] = value;
    return 0;
}

const printer_output text_output = {
    "text", text_output_open, text_output_close, text_output_putc, text_output_getc,
    text_output_flush,
};

// The factory names of devices 1 and 2 are this host's printer ports.
const resource_declaration text_output_resources[] = {
    resource_string("PrinterTextDevice1", "qarnprnt.out", &text_device_names[0],
                    text_output_set_device_name, 0),
    resource_string("PrinterTextDevice2", "/dev/lp0", &text_device_names[1],
                    text_output_set_device_name, 1),
    resource_string("PrinterTextDevice3", "/dev/lp1", &text_device_names[2],
                    text_output_set_device_name, 2),
    resource_int("Printer4TextDevice", 0, &text_device_of_printer[0], text_output_set_printer_device,
                 0),
    resource_int("Printer5TextDevice", 0, &text_device_of_printer[1], text_output_set_printer_device,
                 1),
    resource_int("PrinterUserportTextDevice", 0, &text_device_of_printer[2],
                 text_output_set_printer_device, 2),
    resource_end(),
};

// Device numbers count from 0 but device names from 1, so "-pr4txtdev 0" sends printer #4 to the
// file named by "-prtxtdev1".
const option_declaration text_output_options[] = {
    option_set_arg("-prtxtdev1", "PrinterTextDevice1", "<name>",
                   "Specify name of printer text device or dump file"),
    option_set_arg("-prtxtdev2", "PrinterTextDevice2", "<name>",
                   "Specify name of printer text device or dump file"),
    option_set_arg("-prtxtdev3", "PrinterTextDevice3", "<name>",
                   "Specify name of printer text device or dump file"),
    option_set_arg("-pr4txtdev", "Printer4TextDevice", "<0-2>",
                   "Specify printer text output device for IEC printer #4"),
    option_set_arg("-pr5txtdev", "Printer5TextDevice", "<0-2>",
                   "Specify printer text output device for IEC printer #5"),
    option_set_arg("-prusertxtdev", "PrinterUserportTextDevice", "<0-2>",
                   "Specify printer text output device for userport printer"),
    option_end(),
};

// ---- graphics output ----

struct graphics_output_page {
    // Found again at each open. The page counts as open only while this and record.driver_data are
    // both set.
    const graphics_output_driver *driver; // "BMP", or none
    // Must stay embedded in the page: graphics_page_of finds the page by comparing this member's
    // address, so a copy of the record would not be recognised.
    screenshot_record record;
    // Not terminated by a zero. It outlives a close and is freed at the next open or by
    // graphics_output_pages_release.
    char *line;      // width characters
    int width;
    // Where the next byte goes, from 0 to width - 1.
    int column;
    // Rows handed to the writer for the current image; below record.height whenever a page is open
    // between calls.
    int rows_written;
};

// One page per printer, so several can be drawn at once, while the page number and file name below
// are common to all.
graphics_output_page graphics_pages[PRINTER_COUNT];
int graphics_pixels_per_bit = 3;
// The number in the shared page file name.
unsigned int graphics_page_number = 0;
// Has to agree with page number 0, because the name is only formatted when the number advances.
// The longest result, six letters and ten digits, fits easily.
char graphics_page_name[32] = "prngfx00";
// Ink and paper for a driver that brings no palette (the ascii driver).
palette *graphics_default_colors = nullptr;

// Called when a page fills, before the writer is opened for the next one.
void graphics_page_name_advance(void)
{
    graphics_page_number++;
    // Past 99 the number simply grows a digit (prngfx100).
    snprintf(graphics_page_name, sizeof graphics_page_name, "prngfx%02u", graphics_page_number);
}

// Built on first use and kept for later pages. Page records only borrow the pointer, so it may be
// deleted only once no page is open.
palette *graphics_fallback_colors(void)
{
    if (graphics_default_colors == nullptr) {
        static const char *const names[2] = {"Black", "White"};
        graphics_default_colors = palette_new(2, names);
        graphics_default_colors->entries[1].red = 0xff;
        graphics_default_colors->entries[1].green = 0xff;
        graphics_default_colors->entries[1].blue = 0xff;
    }
    return graphics_default_colors;
}

graphics_output_page *graphics_page_of(const screenshot_record *record)
{
    for (graphics_output_page &page : graphics_pages)
        if (&page.record == record)
            return &page;
    return nullptr;
}

// Callback through which the page writer gets the current row. The line number is not used, since
// only one row is held at a time. Mode 0 fills one palette index per dot, mode 1 four bytes (red,
// green, blue, 0): at 480 dots dest needs 480 or 1920 bytes, and dot 2 in mode 1 lands in bytes 8
// to 11.
void graphics_convert_line(screenshot_record *record, uint8_t *dest, int line, int mode)
{
    const graphics_output_page *page = graphics_page_of(record);
    if (page == nullptr || page->line == nullptr)
        return;
    const palette_color *colors = record->palette->entries;
    for (int x = 0; x < page->width; x++) {
        // Only '*' is ink. Anything else becomes paper, including letters and the carriage returns
        // that the ascii driver passes on.
        int index = page->line[x] == '*' ? 0 : 1;
        switch (mode) {
        case 0:
            dest[x] = static_cast<uint8_t>(index);
            break;
        case 1:
            dest[4 * x + 0] = colors[index].red;
            dest[4 * x + 1] = colors[index].green;
            dest[4 * x + 2] = colors[index].blue;
            dest[4 * x + 3] = 0;
            break;
        default:
            log_write_error(LOG_SILENT, "Invalid mode %i.", mode);
            return;
        }
    }
}

void graphics_line_clear(graphics_output_page *page)
{
    memset(page->line, ' ', static_cast<size_t>(page->width));
}

// Relies on the writer's open leaving driver_data non-null. The code here sets it back to null
// after a close or a failed open.
bool graphics_page_open(const graphics_output_page *page)
{
    return page->driver != nullptr && page->record.driver_data != nullptr;
}

// Needs an open page. The row goes to the writer before it is cleared, because
// graphics_convert_line reads it from page->line; the other order would write blank rows.
void graphics_write_row(graphics_output_page *page)
{
    page->driver->write_line(&page->record);
    graphics_line_clear(page);
    page->column = 0;
    page->rows_written++;
}

// Declared ahead because graphics_output_open closes a page that is still open.
void graphics_output_close(unsigned int printer);

int graphics_output_open(unsigned int printer, const printer_page_params *params)
{
    if (printer >= PRINTER_COUNT || params == nullptr || params->width <= 0 || params->height <= 0)
        return -1;
    graphics_output_page *page = &graphics_pages[printer];
    // A second open without a close would lose the first page's writer.
    if (graphics_page_open(page))
        graphics_output_close(printer);
    page->driver = graphics_output_find_driver("BMP");
    if (page->driver == nullptr)
        return -1;
    page->record = screenshot_record{};
    page->record.width = static_cast<unsigned int>(params->width);
    page->record.height = static_cast<unsigned int>(params->height);
    // The palette is borrowed, not copied, and must outlive the open page.
    page->record.palette = params->colors != nullptr ? params->colors : graphics_fallback_colors();
    page->record.convert_line = graphics_convert_line;
    // The buffer is made anew because the width may differ from the last open.
    heap_free(page->line);
    page->width = params->width;
    page->line = static_cast<char *>(heap_alloc(static_cast<size_t>(page->width)));
    graphics_line_clear(page);
    page->column = 0;
    page->rows_written = 0;
    // The name is used as it stands, without advancing. On failure the page is marked closed, so
    // later bytes are refused with -1.
    if (page->driver->open(&page->record, graphics_page_name) < 0) {
        page->record.driver_data = nullptr;
        return -1;
    }
    return 0;
}

void graphics_output_close(unsigned int printer)
{
    if (printer >= PRINTER_COUNT)
        return;
    graphics_output_page *page = &graphics_pages[printer];
    if (!graphics_page_open(page))
        return;
    // The row in progress is written even when it is empty. There is room for it, since a page
    // that reaches its full height is closed at once by graphics_output_putc.
    graphics_write_row(page);
    // The rest of the image is filled with paper so that it has the height announced at open. With
    // 9 rows written on a page of 594, the line above makes 10 and this loop adds 584.
    while (page->rows_written < static_cast<int>(page->record.height))
        graphics_write_row(page);
    page->driver->close(&page->record);
    page->record.driver_data = nullptr;
    page->rows_written = 0;
}

int graphics_output_putc(unsigned int printer, uint8_t byte)
{
    if (printer >= PRINTER_COUNT)
        return -1;
    graphics_output_page *page = &graphics_pages[printer];
    if (!graphics_page_open(page))
        return -1;
    if (byte != 0x0a) {
        // Bytes beyond the width do not wrap: the column stops at the last dot and each further
        // byte replaces it. At width 480 the 481st byte overwrites the 480th.
        page->line[page->column] = static_cast<char>(byte);
        if (page->column < page->width - 1)
            page->column++;
        return 0;
    }
    graphics_write_row(page);
    // A full page is closed and the next begun straight away, wherever the printed line stands. An
    // MPS-803 text line takes 10 rows, so 59 lines use 590 of 594 and the 60th puts its first 4
    // rows on this page and 6 on the next.
    if (page->rows_written >= static_cast<int>(page->record.height)) {
        page->driver->close(&page->record);
        page->record.driver_data = nullptr;
        page->rows_written = 0;
        graphics_page_name_advance();
        // If the next page cannot be opened, the row just written is already in the finished
        // image, yet the call returns -1, as do further bytes until the printer is opened again.
        if (page->driver->open(&page->record, graphics_page_name) < 0) {
            page->record.driver_data = nullptr;
            return -1;
        }
    }
    return 0;
}

int graphics_output_getc(unsigned int printer, uint8_t *byte)
{
    return 0;
}

// A partial row is held until its line feed or the close, so a flush has nothing to pass on.
int graphics_output_flush(unsigned int printer)
{
    return 0;
}

// The pictures do not depend on it; it is kept for the settings file.
int graphics_set_pixels_per_bit(int value, int param)
{
    // Out-of-range values are clamped rather than refused: -2 becomes 0 and 7 becomes 3.
    graphics_pixels_per_bit = value < 0 ? 0 : value > 3 ? 3 : value;
    return 0;
}

const printer_output graphics_output = {
    "graphics", graphics_output_open, graphics_output_close, graphics_output_putc,
    graphics_output_getc, graphics_output_flush,
};

const resource_declaration graphics_output_resources[] = {
    resource_int("PixelsPerBit", 3, &graphics_pixels_per_bit, graphics_set_pixels_per_bit),
    resource_end(),
};

const option_declaration graphics_output_options[] = {
    option_set_arg("-ppb", "PixelsPerBit", "<0-3>", "Number of pixel size in graphic [3]"),
    option_end(),
};

} // namespace

// The settings are added only if the output was registered; -1 from either step reaches the
// caller.
int text_output_register(void)
{
    if (printer_output_register(&text_output) < 0)
        return -1;
    return resource_add_table(text_output_resources);
}

int text_output_register_options(void)
{
    return cmdline_add_table(text_output_options);
}

// The names in text_device_started are kept, so reopening the same file later in the run appends
// to it.
void text_output_release(void)
{
    for (FILE *&file : text_device_files) {
        if (file != nullptr)
            fclose(file);
        file = nullptr;
    }
}

// The pointers are cleared as well, so a second call has nothing left to free and a later
// text_output_open is refused.
void text_output_free_resource_strings(void)
{
    for (char *&name : text_device_names) {
        heap_free(name);
        name = nullptr;
    }
}

int graphics_output_register_printer(void)
{
    if (printer_output_register(&graphics_output) < 0)
        return -1;
    return resource_add_table(graphics_output_resources);
}

int graphics_output_register_printer_options(void)
{
    return cmdline_add_table(graphics_output_options);
}

// Blanks the pending row of each page that has a buffer, leaving column and row count as they are;
// printers never opened have none.
void graphics_output_pages_setup(void)
{
    for (graphics_output_page &page : graphics_pages)
        if (page.line != nullptr)
            graphics_line_clear(&page);
}

// Closing comes first, because it still writes rows from the line buffer and reads the palette.
// For the same reason this must run before mps803_release when a page opened by that driver may
// still be open.
void graphics_output_pages_release(void)
{
    for (unsigned int p = 0; p < PRINTER_COUNT; p++) {
        graphics_output_close(p);
        heap_free(graphics_pages[p].line);
        graphics_pages[p] = graphics_output_page{};
    }
    palette_delete(graphics_default_colors);
    graphics_default_colors = nullptr;
}

// Points at the live buffer, so the text changes when a page fills; a caller that needs the old
// name must copy it.
const char *graphics_output_page_file_name(void)
{
    return graphics_page_name;
}
