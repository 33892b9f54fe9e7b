// dialog_joystick_qt.h - the "Joystick settings" dialog (command 40143),
// its key-set dialog and the key capture, on Qt 6 Widgets.
//
// The joystick dialog chooses the device of each control port (nothing,
// the numeric keypad, key set A or B, or a host joystick) and the autofire
// of host joysticks. A device choice acts at once, because the host layer
// opens the device as soon as its setting changes; Cancel puts back the two
// devices found when the dialog opened, OK stores the devices and then each
// port's autofire speed, axis and button. The key-set dialog edits the nine
// keys of one set and stores them on its own OK, whatever the joystick
// dialog does afterwards. The capture dialog takes the first key pressed
// (Tab and Escape too; Escape clears the key); keys held with Alt keep
// their usual meaning.
// Not here: the host devices themselves (frontend/joystick_host.h owns the
// settings), and a calibration panel: SDL has none, so "&Calibrate
// Joystick(s)" stays disabled.
#pragma once

#include <cstdint>

#include "frontend/ui.h"

class QWidget;

constexpr int JOYSTICK_DIALOG_COMMAND = 40143;

// Runs the joystick dialog modally over owner (the main window when none);
// 1 on OK, 0 on Cancel or the close box.
int ui_joystick_dialog(QWidget *owner);
// The key-set dialog of set 0 (A) or 1 (B); 1 on OK, 0 otherwise.
int ui_keyset_dialog(QWidget *owner, int set);
// The capture dialog of a direction (0 NorthWest ... 8 Fire): 1 and *key
// set when a key was pressed, 0 when it was closed without one.
int ui_keyset_capture(QWidget *owner, int direction, int32_t *key);
// The key-down seam of an open capture dialog: what a key with this host
// key number does (the offscreen platform has no scan codes); 0, or -1 when
// capture is no capture dialog.
int ui_keyset_capture_key(QWidget *capture, int32_t number);
// The dialog slot of command 40143; 0 when shown, -1 for any other command.
int dialog_joystick_open(ui_window *window, int command);
