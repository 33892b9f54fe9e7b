// printer.cpp - the printer framework: registries, per-printer selection,
// the serial printers #4 and #5, the user-port printer (see printer.h).

#include "media/printer.h"

#include <cstring>
#include <vector>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "machine/c64cia.h"
#include "media/serial.h"

// Routes the bytes of three printers, two on the serial bus and one on the user port, to a driver
// and an output chosen by name for each. Drivers and outputs are first registered in two lists;
// selecting one copies its record into the printer's slot, and the driver and output calls then go
// through that copy. Serial traffic arrives through per-printer entry points that track whether
// the driver is open, while the user port latches a byte and sends it when the strobe falls.
// Registration has to come before selection by name, and open drivers are closed before the
// registries are emptied.
int printer_userport_strobe_level = 1;
// The byte the next falling strobe sends; 0xff until something is latched.
uint8_t printer_userport_data = 0xff;

namespace {

// Both logs stay at the default until printer_setup registers their names.
log_id printer_serial_log = LOG_DEFAULT;
log_id printer_select_log = LOG_DEFAULT;

// Registration adds to these lists, and only printer_release empties them.
std::vector<printer_driver> printer_drivers;
std::vector<printer_output> printer_outputs;

// Per printer: the chosen records (copies) and their names (owned: the
// settings' values).
printer_driver printer_selected_driver[PRINTER_COUNT];
printer_output printer_selected_output[PRINTER_COUNT];
// Each printer's slot is filled by string_assign on a successful selection and freed by
// printer_free_resource_strings.
char *printer_driver_names[PRINTER_COUNT];
char *printer_output_names[PRINTER_COUNT];

// Serial printers: the settings Printer4/Printer5, whether the driver is
// open, and with which secondary address it was opened.
int printer_serial_enabled[2];
// Indexed by the serial printers only. The user-port printer has no slot here, so its index must
// be dealt with before these arrays are used.
int printer_serial_open_flag[2];
// Meaningful only while the open flag is set; it lets a changed driver or output be reopened with
// the same secondary address.
int printer_serial_secondary[2];

// User-port printer: the setting's value is its on state.
int printer_userport_on;

const char *const printer_serial_device_names[2] = {"Printer #4 device", "Printer #5 device"};

// Index 0 is device 4 and index 1 is device 5.
int printer_device_number(unsigned int printer)
{
    return static_cast<int>(printer) + 4;
}

// The setters receive a signed number, so it is checked here before the cast to unsigned, where -1
// would become a huge index.
bool printer_valid(int printer)
{
    return printer >= 0 && printer < static_cast<int>(PRINTER_COUNT);
}

// The secondary address the printer's driver is open with, or -2 when its
// driver is not open.
constexpr int PRINTER_NOT_OPEN = -2;
int printer_open_secondary(unsigned int printer)
{
    // The user-port printer is tested first because its index lies outside the two-element serial
    // arrays.
    if (printer == PRINTER_USERPORT)
        return printer_userport_on ? PRINTER_USERPORT_SECONDARY : PRINTER_NOT_OPEN;
    return printer_serial_open_flag[printer] ? printer_serial_secondary[printer] : PRINTER_NOT_OPEN;
}

// A printer whose driver is open when its driver or output changes is
// closed with the old records and opened again with the new ones: an
// output that was never opened would be handed bytes (a graphics page
// without its writer), and the old output's file would stay open.
void printer_mark_closed(unsigned int printer)
{
    if (printer == PRINTER_USERPORT) {
        printer_userport_on = 0;
        return;
    }
    printer_serial_open_flag[printer] = 0;
}

// Called only for a printer that was open before the change, so its open flag is still set. If the
// new pair will not open, the flag is cleared, and later bytes are not sent to a closed driver.
void printer_reopen(unsigned int printer, int secondary)
{
    if (printer_driver_open(printer, secondary) < 0) {
        log_write_error(printer_serial_log, "Couldn't open device #%i.",
                        printer_device_number(printer));
        printer_mark_closed(printer);
    }
}

template <typename Record>
const Record *printer_find(const std::vector<Record> &list, const char *name)
{
    if (name == nullptr)
        return nullptr;
    // The first match wins, so a later record registered under the same name is not reached.
    // Records without a name are skipped, as strcmp needs two strings.
    for (const Record &record : list)
        if (record.name != nullptr && strcmp(record.name, name) == 0)
            return &record;
    return nullptr;
}

// Shared by drivers and outputs, with the list, the slots and the names passed in. An unknown name
// or printer gives -1 before anything is closed or changed. Once the record is found the result is
// 0, even if reopening fails; that failure is logged and leaves the printer closed.
template <typename Record>
int printer_select(const std::vector<Record> &list, Record *selected, char **names,
                   const char *name, int printer)
{
    if (!printer_valid(printer))
        return -1;
    const Record *found = printer_find(list, name);
    if (found == nullptr)
        return -1;
    // Read before the close and kept, so the reopening below can use the same address.
    int secondary = printer_open_secondary(static_cast<unsigned int>(printer));
    if (secondary != PRINTER_NOT_OPEN)
        printer_driver_close(static_cast<unsigned int>(printer), secondary);
    // The old record must stay in place until the close above has run, since closing goes through
    // the selected slots. The copy does not depend on the list's storage, which may move as more
    // records are registered.
    selected[printer] = *found;
    string_assign(&names[printer], name);
    if (secondary != PRINTER_NOT_OPEN)
        printer_reopen(static_cast<unsigned int>(printer), secondary);
    return 0;
}

// ---- serial printers ----

int printer_serial_read(vdrive_unit *context, uint8_t *byte, unsigned int secondary);
// Declared ahead because the per-printer entry points below call them.
int printer_serial_open(unsigned int printer, unsigned int secondary);
int printer_serial_write(unsigned int printer, uint8_t byte, unsigned int secondary);
int printer_serial_close(unsigned int printer, unsigned int secondary);
void printer_serial_flush(unsigned int printer, unsigned int secondary);

// A device record's operations do not learn their unit (the context is the
// drive's, none here): one set of entries per printer.
template <unsigned int Printer>
int printer_serial_open_on(vdrive_unit *context, const char *name, int length, unsigned int sa)
{
    // The printer number is part of the function itself, so each device record gets its own
    // address to call. The file name plays no part in opening a printer.
    return printer_serial_open(Printer, sa);
}
template <unsigned int Printer>
int printer_serial_write_on(vdrive_unit *context, uint8_t byte, unsigned int sa)
{
    return printer_serial_write(Printer, byte, sa);
}
template <unsigned int Printer>
int printer_serial_close_on(vdrive_unit *context, unsigned int sa)
{
    return printer_serial_close(Printer, sa);
}
template <unsigned int Printer>
void printer_serial_flush_on(vdrive_unit *context, unsigned int sa)
{
    printer_serial_flush(Printer, sa);
}

// The template arguments have to agree with the device number: entry points for index 0 go with
// device 4, those for index 1 with device 5.
int printer_serial_attach(unsigned int printer)
{
    // A newly attached device starts closed, so its first write opens the driver.
    printer_serial_open_flag[printer] = 0;
    int result = printer == PRINTER_4
                     ? serial_attach_device(4, printer_serial_device_names[0], printer_serial_read,
                                            printer_serial_write_on<0>, printer_serial_open_on<0>,
                                            printer_serial_close_on<0>, printer_serial_flush_on<0>)
                     : serial_attach_device(5, printer_serial_device_names[1], printer_serial_read,
                                            printer_serial_write_on<1>, printer_serial_open_on<1>,
                                            printer_serial_close_on<1>, printer_serial_flush_on<1>);
    if (result != 0) {
        log_write_error(printer_serial_log, "Cannot attach serial printer #%i.",
                        printer_device_number(printer));
        return -1;
    }
    return 0;
}

// An open printer is flushed and closed (no channel asks for it), then its
// device record goes.
void printer_serial_detach(unsigned int printer)
{
    // The flush has to come before the close, while the driver can still take it. A printer that
    // is not open only loses its device record.
    if (printer_serial_open_flag[printer]) {
        printer_driver_flush(printer, PRINTER_NO_SECONDARY);
        printer_driver_close(printer, PRINTER_NO_SECONDARY);
        printer_serial_open_flag[printer] = 0;
    }
    serial_detach_device(4 + printer);
}

// The flag and the address are stored only after the driver has opened, so a failure leaves the
// printer closed and the next write tries again.
int printer_serial_open_driver(unsigned int printer, unsigned int secondary)
{
    if (printer_driver_open(printer, static_cast<int>(secondary)) < 0) {
        log_write_error(printer_serial_log, "Couldn't open device #%i.",
                        printer_device_number(printer));
        return -1;
    }
    printer_serial_open_flag[printer] = 1;
    printer_serial_secondary[printer] = static_cast<int>(secondary);
    return 0;
}

int printer_serial_open(unsigned int printer, unsigned int secondary)
{
    // A second open is logged and answered with success. The address of the first one stays
    // recorded.
    if (printer_serial_open_flag[printer]) {
        log_write_error(printer_serial_log, "Open printer #%i while still open - ignoring.",
                        printer_device_number(printer));
        return 0;
    }
    return printer_serial_open_driver(printer, secondary);
}

int printer_serial_write(unsigned int printer, uint8_t byte, unsigned int secondary)
{
    // A program may send bytes without opening the device first; the driver is then opened with
    // the secondary address of this write.
    if (!printer_serial_open_flag[printer]) {
        log_write_info(printer_serial_log, "Auto-opening printer #%i.",
                       printer_device_number(printer));
        if (printer_serial_open_driver(printer, secondary) < 0)
            return -1;
    }
    // The address passed on is that of this write, which may differ from the one the driver was
    // opened with.
    return printer_driver_putc(printer, static_cast<int>(secondary), byte);
}

// Nothing can be read from a printer.
int printer_serial_read(vdrive_unit *context, uint8_t *byte, unsigned int secondary)
{
    return SERIAL_ST_DEVICE_NOT_PRESENT;
}

int printer_serial_close(unsigned int printer, unsigned int secondary)
{
    // Closing a closed printer counts as success, so the driver's close does not run twice.
    if (!printer_serial_open_flag[printer]) {
        log_write_info(printer_serial_log, "Close printer #%i while being closed - ignoring.",
                       printer_device_number(printer));
        return 0;
    }
    printer_driver_close(printer, static_cast<int>(secondary));
    printer_serial_open_flag[printer] = 0;
    return 0;
}

void printer_serial_flush(unsigned int printer, unsigned int secondary)
{
    // Without an open driver there is nothing to flush, and unlike a write this does not open one.
    if (!printer_serial_open_flag[printer]) {
        log_write_info(printer_serial_log, "Flush printer #%i while being closed - ignoring.",
                       printer_device_number(printer));
        return;
    }
    printer_driver_flush(printer, static_cast<int>(secondary));
}

// ---- settings and options ----

int printer_set_driver(const char *name, int printer)
{
    // Gives the selection call the form of a setter: the table's last number arrives as the
    // printer index.
    return printer_driver_select(name, printer);
}

int printer_set_output(const char *name, int printer)
{
    return printer_output_select(name, printer);
}

// The index of the name slot and the number at the end of a line must be the same printer, or a
// setter would change one printer and the setting would show another.
const resource_declaration printer_output_resources[] = {
    resource_string("Printer4Output", "text", &printer_output_names[0], printer_set_output, 0),
    resource_string("Printer5Output", "text", &printer_output_names[1], printer_set_output, 1),
    resource_string("PrinterUserportOutput", "text", &printer_output_names[2], printer_set_output, 2),
    resource_end(),
};

// The defaults are names to be looked up in the driver list, so a driver called "ascii" has to be
// registered for them to be found.
const resource_declaration printer_driver_resources[] = {
    resource_string("Printer4Driver", "ascii", &printer_driver_names[0], printer_set_driver, 0),
    resource_string("Printer5Driver", "ascii", &printer_driver_names[1], printer_set_driver, 1),
    resource_string("PrinterUserportDriver", "ascii", &printer_driver_names[2], printer_set_driver, 2),
    resource_end(),
};

const resource_declaration printer_serial_resources[] = {
    resource_int("Printer4", 0, &printer_serial_enabled[0], printer_serial_set, 0),
    resource_int("Printer5", 0, &printer_serial_enabled[1], printer_serial_set, 1),
    resource_end(),
};

// The value lives in the on flag itself, which the setter changes only according to whether the
// driver is open.
const resource_declaration printer_userport_resources[] = {
    resource_int("PrinterUserport", 0, &printer_userport_on, printer_userport_enable),
    resource_end(),
};

const option_declaration printer_output_options[] = {
    option_set_arg("-pr4output", "Printer4Output", "<name>", "Specify name of output device for device #4"),
    option_set_arg("-pr5output", "Printer5Output", "<name>", "Specify name of output device for device #5"),
    option_set_arg("-pruseroutput", "PrinterUserportOutput", "<name>",
                   "Specify name of output device for the userport printer"),
    option_end(),
};

const option_declaration printer_driver_options[] = {
    option_set_arg("-pr4drv", "Printer4Driver", "<name>", "Specify name of printer driver for device #4"),
    option_set_arg("-pr5drv", "Printer5Driver", "<name>", "Specify name of printer driver for device #5"),
    option_set_arg("-pruserdrv", "PrinterUserportDriver", "<name>",
                   "Specify name of printer driver for the userport printer"),
    option_end(),
};

// The help text lists 2 (a real printer on the bus), which this system does
// not have: the setter refuses it.
const option_declaration printer_serial_options[] = {
    option_set_arg("-device4", "Printer4", "<type>",
                   "Set device type for device #4 (0: NONE, 1: FS, 2: REAL)"),
    option_set_arg("-device5", "Printer5", "<type>",
                   "Set device type for device #5 (0: NONE, 1: FS, 2: REAL)"),
    option_end(),
};

// Neither form takes an argument: the minus form sets the value 1, the plus form 0.
const option_declaration printer_userport_options[] = {
    option_set("-pruser", "PrinterUserport", 1, "Enable the userport printer emulation"),
    option_set("+pruser", "PrinterUserport", 0, "Disable the userport printer emulation"),
    option_end(),
};

} // namespace

// The record is copied, so the caller's own may go away afterwards; what its pointers refer to
// must stay valid.
int printer_driver_register(const printer_driver *driver)
{
    if (driver == nullptr)
        return -1;
    printer_drivers.push_back(*driver);
    return 0;
}

int printer_output_register(const printer_output *output)
{
    if (output == nullptr)
        return -1;
    printer_outputs.push_back(*output);
    return 0;
}

// A printer that is open is closed and reopened by this call, so a change takes effect at once.
int printer_driver_select(const char *name, int printer)
{
    return printer_select(printer_drivers, printer_selected_driver, printer_driver_names, name,
                          printer);
}

int printer_output_select(const char *name, int printer)
{
    return printer_select(printer_outputs, printer_selected_output, printer_output_names, name,
                          printer);
}

int printer_driver_open(unsigned int printer, int secondary)
{
    // A printer with no driver chosen, or whose driver has no open operation, gives -1. The index
    // is unsigned, so one comparison covers the whole range.
    if (printer >= PRINTER_COUNT || printer_selected_driver[printer].open == nullptr)
        return -1;
    return printer_selected_driver[printer].open(printer, secondary);
}

void printer_driver_close(unsigned int printer, int secondary)
{
    // With no result to return, a bad index or a missing operation is passed over silently.
    if (printer < PRINTER_COUNT && printer_selected_driver[printer].close != nullptr)
        printer_selected_driver[printer].close(printer, secondary);
}

int printer_driver_putc(unsigned int printer, int secondary, uint8_t byte)
{
    if (printer >= PRINTER_COUNT || printer_selected_driver[printer].putc == nullptr)
        return -1;
    return printer_selected_driver[printer].putc(printer, secondary, byte);
}

// Hands the request to the chosen driver. The serial read entry does not come here, as it always
// answers that no device is present.
int printer_driver_getc(unsigned int printer, int secondary, uint8_t *byte)
{
    if (printer >= PRINTER_COUNT || printer_selected_driver[printer].getc == nullptr)
        return -1;
    return printer_selected_driver[printer].getc(printer, secondary, byte);
}

void printer_driver_flush(unsigned int printer, int secondary)
{
    if (printer < PRINTER_COUNT && printer_selected_driver[printer].flush != nullptr)
        printer_selected_driver[printer].flush(printer, secondary);
}

// These calls do for the chosen output what the ones above do for the driver. They keep no open
// state: opening and closing in pairs is up to the caller.
int printer_output_open(unsigned int printer, const printer_page_params *params)
{
    if (printer >= PRINTER_COUNT || printer_selected_output[printer].open == nullptr)
        return -1;
    return printer_selected_output[printer].open(printer, params);
}

void printer_output_close(unsigned int printer)
{
    if (printer < PRINTER_COUNT && printer_selected_output[printer].close != nullptr)
        printer_selected_output[printer].close(printer);
}

int printer_output_putc(unsigned int printer, uint8_t byte)
{
    if (printer >= PRINTER_COUNT || printer_selected_output[printer].putc == nullptr)
        return -1;
    return printer_selected_output[printer].putc(printer, byte);
}

int printer_output_getc(unsigned int printer, uint8_t *byte)
{
    if (printer >= PRINTER_COUNT || printer_selected_output[printer].getc == nullptr)
        return -1;
    return printer_selected_output[printer].getc(printer, byte);
}

// Unlike the driver's flush this one reports a result, and an output without a flush operation
// gives -1.
int printer_output_flush(unsigned int printer)
{
    if (printer >= PRINTER_COUNT || printer_selected_output[printer].flush == nullptr)
        return -1;
    return printer_selected_output[printer].flush(printer);
}

int printer_serial_set(int value, int printer)
{
    // The user-port printer has its own setter and no slot in the serial arrays.
    if (printer != PRINTER_4 && printer != PRINTER_5)
        return -1;
    if (value > 1)
        return -1;
    unsigned int p = static_cast<unsigned int>(printer);
    int old_value = printer_serial_enabled[p];
    // Only a change from or to 1 touches the bus. Setting 1 again leaves an open printer
    // undisturbed.
    if (old_value == 1 && value != 1)
        printer_serial_detach(p);
    // Attaching comes before the new value is stored, so a failure leaves the old setting in
    // force.
    if (old_value != 1 && value == 1 && printer_serial_attach(p) < 0)
        return -1;
    printer_serial_enabled[p] = value;
    return 0;
}

// Attaches the printers whose settings are already on, without changing the settings. It stops at
// the first failure, so if device 4 fails, device 5 is not tried.
int printer_serial_attach_all(void)
{
    for (unsigned int p = PRINTER_4; p <= PRINTER_5; p++)
        if (printer_serial_enabled[p] != 0 && printer_serial_attach(p) < 0)
            return -1;
    return 0;
}

int printer_serial_is_open(unsigned int printer)
{
    // The user-port printer's index lies beyond the flag array and gives 0 here, whatever its own
    // state.
    return printer <= PRINTER_5 ? printer_serial_open_flag[printer] : 0;
}

// Acts only on a change: turning on a printer that is on does not open its driver twice. If the
// driver will not open, the flag stays 0 while the call still returns 0.
int printer_userport_enable(int value, int param)
{
    if (value != 0 && !printer_userport_on)
        printer_userport_on =
            printer_driver_open(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY) >= 0 ? 1 : 0;
    else if (value == 0 && printer_userport_on) {
        // Closed while the driver still has its selected record, then marked off so that strobes
        // stop sending.
        printer_driver_close(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY);
        printer_userport_on = 0;
    }
    return 0;
}

// Only stores the value. A byte latched twice before a strobe is sent once, with the later value.
void printer_userport_latch_data(uint8_t value)
{
    printer_userport_data = value;
}

void printer_userport_strobe(int level)
{
    // Only the step from high to low sends. Levels 1, 0, 0, 1, 0 send two bytes, as the repeated 0
    // is no new edge.
    if (printer_userport_on && printer_userport_strobe_level != 0 && level == 0) {
        printer_driver_putc(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY, printer_userport_data);
        // The driver has taken the byte by now, so busy is raised and dropped at once as a short
        // pulse to the CIA.
        cia2_userport_busy_set(1);
        cia2_userport_busy_set(0);
    }
    // The level is recorded even while the printer is off, so turning it on with the line already
    // low does not produce a false edge.
    printer_userport_strobe_level = level;
}

int printer_register_resources(void)
{
    // Outputs are registered before the table that names them, as its setter finds a name only in
    // the filled list. The drivers below follow the same order.
    if (graphics_output_register_printer() < 0 || text_output_register() < 0)
        return -1;
    if (resource_add_table(printer_output_resources) < 0)
        return -1;
    if (ascii_register() < 0 || mps803_register() < 0)
        return -1;
    if (resource_add_table(printer_driver_resources) < 0
        || resource_add_table(printer_serial_resources) < 0)
        return -1;
    // The user-port setting comes last, since turning it on opens the driver, which has to be
    // selected by then.
    return resource_add_table(printer_userport_resources);
}

int printer_register_options(void)
{
    // The first failure ends the registration; tables added before it are not taken back.
    if (graphics_output_register_printer_options() < 0 || text_output_register_options() < 0)
        return -1;
    if (cmdline_add_table(printer_output_options) < 0 || cmdline_add_table(printer_driver_options) < 0)
        return -1;
    if (cmdline_add_table(printer_serial_options) < 0)
        return -1;
    return cmdline_add_table(printer_userport_options);
}

int printer_setup(void)
{
    graphics_output_pages_setup();
    ascii_setup();
    // The result is kept while the logs are registered, so they get their names even if this step
    // fails.
    int result = mps803_setup();
    printer_select_log = log_register_name("Driver Select");
    printer_serial_log = log_register_name("Serial Interface");
    return result;
}

void printer_on_reset(void)
{
    // The outputs keep their files across a reset, as a printer keeps its
    // paper.
}

void printer_release(void)
{
    // The user-port printer is closed too: a page image is written only when
    // its output closes, and the text file's last bytes with it.
    if (printer_userport_on) {
        // Must run before the outputs are released below, while the driver can still reach its
        // output.
        printer_driver_close(PRINTER_USERPORT, PRINTER_USERPORT_SECONDARY);
        printer_userport_on = 0;
    }
    // Detaching also flushes and closes a serial printer that is still open, so no driver is open
    // when the lists are emptied.
    printer_serial_detach(PRINTER_4);
    printer_serial_detach(PRINTER_5);
    printer_drivers.clear();
    // Clearing alone keeps the vector's storage; this asks for it to be given back.
    printer_drivers.shrink_to_fit();
    printer_outputs.clear();
    printer_outputs.shrink_to_fit();
    // The pages go before the MPS-803 palette they draw with.
    graphics_output_pages_release();
    mps803_release();
    text_output_release();
}

// Separate from printer_release, which leaves the name strings alone. Each pointer is cleared
// after its string is freed, so no setting is left pointing at freed memory.
void printer_free_resource_strings(void)
{
    text_output_free_resource_strings();
    for (unsigned int p = 0; p < PRINTER_COUNT; p++) {
        heap_free(printer_output_names[p]);
        printer_output_names[p] = nullptr;
        heap_free(printer_driver_names[p]);
        printer_driver_names[p] = nullptr;
    }
}
