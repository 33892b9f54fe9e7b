// ui_qt.h - the desktop front end on Qt 6 Widgets.
//
// One thread, as everywhere in the emulator: the toolkit's event loop never
// runs on its own. The frame pacer drains the queue once a frame, modal
// waits (pause, message boxes, dialogs) step it themselves, and the quit
// request ends the program through the exit routine.
#pragma once

#include "frontend/ui.h"
#include "frontend/ui_command.h"

extern const ui_backend ui_qt_backend;
// File dialogs, the About box and the close request of the menu commands.
extern const ui_command_hooks ui_qt_command_hooks;
// Makes the Qt front end the one ui_setup activates.
void ui_qt_install(void);
