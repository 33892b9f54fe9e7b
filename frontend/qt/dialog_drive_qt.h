// dialog_drive_qt.h - the "Drive Settings" sheet (command 40030) on Qt 6
// Widgets.
//
// One page per true-emulated unit ("Drive 8", "Drive 9"): the drive type,
// the 40-track extension policy, the idle method, the parallel cable and
// the 1541's RAM expansions. Every control stores its setting the moment it
// is used, through the settings store, so the drive layer reconfigures the
// unit at once; OK and Cancel only close the sheet (there is no Apply).
// A type the drive layer does not allow for the unit now is greyed ("None"
// never is), and so are the options the current type does not have; the
// expansion boxes belong to the 1541 and 1541-II only. The page does not
// look at the setters' results: a value the drive layer refuses stays shown
// as the user set it until the page is shown again. A page reads the
// settings afresh each time it is shown, so a dual drive chosen on "Drive 8"
// (which switches unit 9 off) is seen on "Drive 9".
// Not here: the settings and the rules on types (drive/drive_settings.h,
// the drive families own the idle method, cable and expansion settings).
#pragma once

#include "frontend/ui.h"

class QAbstractButton;
class QWidget;

constexpr int DRIVE_SHEET_COMMAND = 40030;

// What a control does when used.
enum drive_control_kind : int {
    DRIVE_CONTROL_TYPE,   // radio: stores its type in Drive%dType
    DRIVE_CONTROL_EXTEND, // radio: stores its value in Drive%dExtendImagePolicy
    DRIVE_CONTROL_IDLE,   // radio: stores its value in Drive%dIdleMethod
    DRIVE_CONTROL_CABLE,  // check box: inverts Drive%dParallelCable
    DRIVE_CONTROL_RAM,    // check box: inverts one Drive%dRAMxxxx
};

// One control of a page: its number on the page (found again as the object
// name "control<number>"), label, setting (a name format taking the unit
// number) and, for a radio button, the value it stores.
struct drive_control {
    int id;
    int kind; // drive_control_kind
    const char *label;
    const char *setting;
    int value;
};
constexpr int DRIVE_CONTROL_COUNT = 24;
extern const drive_control drive_controls[DRIVE_CONTROL_COUNT];

// The questions the sheet asks of the drive layer: whether a type may be
// chosen for a unit (0 or 1) now, and which options a type has.
struct drive_sheet_rules {
    int (*type_allowed)(int type, int unit); // unit 0 is 8, 1 is 9
    int (*has_extend_policy)(int type);
    int (*has_idle_method)(int type);
    int (*has_parallel_cable)(int type);
};
// Tests put rules of their own here; nullptr restores the drive layer's.
void ui_drive_set_rules(const drive_sheet_rules *rules);

// The controls of one page, in the order of drive_controls.
struct drive_page {
    int unit; // 8 or 9
    QAbstractButton *buttons[DRIVE_CONTROL_COUNT];
};

// Fills the page from the current settings and greys what the rules
// refuse.
void ui_drive_page_init(drive_page *page, int unit);
// What the page does when the control with that number is used.
void ui_drive_page_proc(drive_page *page, int control);

// Runs the sheet modally over the window (the main window when none); 0.
int ui_drive_sheet(ui_window *window);
// The dialog slot of command 40030; 0 when shown, -1 for any other command.
int dialog_drive_open(ui_window *window, int command);
