// dialogs_qt.cpp - the dialog table (see dialogs_qt.h).
#include "frontend/qt/dialogs_qt.h"

#include "core/speed.h"
#include "frontend/qt/console_qt.h"
#include "frontend/qt/dialog_device_qt.h"
#include "frontend/qt/dialog_drive_qt.h"
#include "frontend/qt/dialog_joystick_qt.h"
#include "frontend/qt/dialog_other_qt.h"
#include "frontend/qt/dialog_printer_qt.h"
#include "frontend/qt/dialog_sound_qt.h"
#include "frontend/qt/dialog_video_qt.h"
#include "frontend/ui_info_texts.h"

namespace {

int ui_qt_info_text_dialog(ui_window *window, int command)
{
    return ui_show_info_text(window, command);
}

// One row per command; dialogs join as they are built.
const ui_qt_dialog_row ui_qt_dialogs[] = {
    {40197, console_qt_dialog}, // Help > Command line options
    {40194, ui_qt_info_text_dialog}, // Help > Contributors
    {40195, ui_qt_info_text_dialog}, // Help > License
    {40196, ui_qt_info_text_dialog}, // Help > No warranty
    {40093, dialog_device_open}, // Settings > Device settings
    {40143, dialog_joystick_open}, // Settings > Joystick settings
    {40212, dialog_other_open}, // Settings > RAM settings
    {40188, dialog_other_open}, // Settings > Datasette settings
    {40126, dialog_other_open}, // Settings > Maximum speed > Custom
    {40030, dialog_drive_open}, // machine: Drive settings
    {40213, dialog_other_open}, // machine: Ethernet settings
    {40180, dialog_other_open}, // machine: REU settings
    {40221, dialog_printer_open}, // Settings > Printer settings
    {40144, dialog_sound_open}, // Settings > Sound settings
    {40202, dialog_sound_open}, // machine: SID settings
    {40210, dialog_video_open}, // machine: Video settings
    {40130, dialog_video_open}, // machine: VIC-II settings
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
