// dialogs_qt.cpp - the dialog table (see dialogs_qt.h).
#include "frontend/qt/dialogs_qt.h"

#include "core/speed.h"
#include "frontend/qt/console_qt.h"

namespace {

// One row per command; dialogs join as they are built.
const ui_qt_dialog_row ui_qt_dialogs[] = {
    {40197, console_qt_dialog}, // Help > Command line options
};

} // namespace

int ui_qt_dialog(ui_window *window, int command)
{
    for (const ui_qt_dialog_row &row : ui_qt_dialogs) {
        if (row.command == command) {
            speed_restart_measurement();
            return row.open(window, command);
        }
    }
    return -1;
}
