// dialogs_qt.h - the settings dialogs and viewers of the menus, by command
// number.
//
// The dispatcher hands every dialog command to the front end's dialog hook;
// this table finds the dialog that serves it. Every dialog is modal, owned
// by the window the command came from, and has no Apply button; the speed
// measurement restarts before it opens, so the time in it is no slowness.
#pragma once

#include "frontend/ui.h"

typedef int (*ui_qt_dialog_fn)(ui_window *window, int command);
struct ui_qt_dialog_row {
    int command;
    ui_qt_dialog_fn open;
};

// Opens the dialog of a command; 0 when shown, -1 when none serves it.
int ui_qt_dialog(ui_window *window, int command);
