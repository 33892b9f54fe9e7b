// dialog_printer_qt.h - the "Printer settings" sheet (command 40221) on Qt 6
// Widgets.
//
// One page per emulated printer ("Printer #4", "Printer #5", "Userport
// Printer"): whether the printer is emulated, its driver and which of the
// three text devices it writes to. The sheet behaves as a property sheet
// without an Apply button: a page stores its three settings each time it is
// left, by a tab change or by OK, so a tab change stores the page even when
// the sheet is cancelled afterwards; Cancel and the close box store nothing
// more. The names of the three text devices are shown on every page, read
// only: the sheet never stores them (the device names are set elsewhere).
// Not here: the printers themselves (media/printer.h owns the settings).
#pragma once

#include "frontend/ui.h"

class QComboBox;
class QLineEdit;
class QWidget;

constexpr int PRINTER_SHEET_COMMAND = 40221;
constexpr int PRINTER_PAGE_COUNT = 3;

// The setting names of one page.
struct printer_page_names {
    const char *title;
    const char *emulation; // 0 none, 1 file system
    const char *driver;    // "ascii" or "mps803"
    const char *output;    // text device 0-2
};
extern const printer_page_names printer_page_table[PRINTER_PAGE_COUNT];

// The controls of one page, found again by these object names.
struct printer_page {
    const printer_page_names *names;
    QComboBox *emulation;
    QComboBox *driver;
    QComboBox *output;
    QLineEdit *file[3];
};

enum printer_page_event : int {
    PRINTER_PAGE_INIT,        // page made: fill and select from the settings
    PRINTER_PAGE_ACTIVATED,   // tab entered
    PRINTER_PAGE_EMULATION,   // the emulation combo changed
    PRINTER_PAGE_DEACTIVATED, // tab left, or OK
};

// What a page does on each event of the sheet.
void ui_printer_page_proc(printer_page *page, int event);
// Runs the sheet modally over owner (the main window when none); 0.
int ui_printer_sheet(QWidget *owner);
// The dialog slot of command 40221; 0 when shown, -1 for any other command.
int dialog_printer_open(ui_window *window, int command);
