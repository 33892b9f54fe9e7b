// dialog_other_qt.h - five small settings dialogs on Qt 6 Widgets: "RAM
// Settings" (command 40212), "Datasette Settings" (40188), "Custom speed"
// (40126), "Ethernet Settings" (40213) and "REU Settings" (40180).
//
// Each is modal over the window the command came from. The RAM dialog
// stores each combo choice at once (the preview shows the new power-up
// pattern while the dialog is open) and Cancel puts the values it started
// with back; the close box keeps them. The other four store on OK only.
// A setting whose owner is not part of this build (the ethernet cartridge,
// the RAM expansion unit) does not break a dialog: it shows the factory
// value, and a store that fails is reported in an error box. Without the
// ethernet cartridge the host cannot capture packets for it, so the
// ethernet dialog then behaves as on a host without packet capture: it
// explains why and closes.
// Not here: the settings themselves (core/raminit, media/datasette,
// core/speed, the cartridges own theirs).
#pragma once

#include "frontend/ui.h"

class QWidget;

// The host network adapters offered for ETHERNET_INTERFACE, as the ethernet
// cartridge lists them: open gives 1 when a list is there (0 when the host
// cannot list adapters), next hands out the next name and description as
// heap strings (heap_free) and gives 0 at the end.
struct ethernet_adapter_list {
    int (*open)(void);
    int (*next)(char **name, char **description);
    void (*close)(void);
};
// nullptr gives back the default, the ethernet cartridge's own listing.
void ui_ethernet_set_adapter_list(const ethernet_adapter_list *list);

// The file chooser of the REU dialog's "&Browse..."; a heap string
// (heap_free) or nullptr when cancelled. nullptr restores the save dialog.
typedef char *(*ui_reu_file_chooser)(QWidget *owner);
void ui_reu_set_file_chooser(ui_reu_file_chooser chooser);

// Each runs its dialog modally over owner (the main window when none); 0.
int ui_ram_dialog(QWidget *owner);
int ui_datasette_dialog(QWidget *owner);
int ui_custom_speed_dialog(QWidget *owner);
int ui_ethernet_dialog(QWidget *owner);
int ui_reu_dialog(QWidget *owner);

// The dialog slot of the five commands; 0 when shown, -1 for any other.
int dialog_other_open(ui_window *window, int command);
