// ui_machine_menu.h - the C64's own menu commands: the video chip's display
// options, the cartridge port and the machine's settings dialogs.
//
// The common dispatcher knows nothing of the C64's hardware; the machine
// hands it, once while it initialises, a command handler (asked before the
// common commands, so it must ignore every number it does not know), a
// toggle table and a radio table. The handler attaches cartridges through
// the file dialog, detaches and freezes them, and opens the machine's
// settings dialogs and sheets through the front end's dialog hook, modal
// and owned by the window the command came from.
// The cartridge operations are the port's own (machine/cart/cartridge.h);
// the record below is where tests script them.
#pragma once

#include "frontend/ui_command.h"

// Command numbers of the machine's menu items that the handler serves.
enum machine_menu_command_number : int {
    MACHINE_MENU_DRIVE_SETTINGS = 40030,
    MACHINE_MENU_CART_FIRST = 40040, // the cartridge attach items 40040-40050
    MACHINE_MENU_CART_LAST = 40050,
    MACHINE_MENU_CART_SET_DEFAULT = 40058,
    MACHINE_MENU_CART_DETACH = 40059,
    MACHINE_MENU_CART_EXPERT = 40066,
    MACHINE_MENU_VICII_SETTINGS = 40130,
    MACHINE_MENU_CART_FREEZE = 40149, // Alt+Z
    MACHINE_MENU_REU_SETTINGS = 40180,
    MACHINE_MENU_SID_SETTINGS = 40202,
    MACHINE_MENU_VIDEO_SETTINGS = 40210,
    MACHINE_MENU_ETHERNET_SETTINGS = 40213,
};

// One attach item: its command, the kind the chosen file is attached as,
// the dialog's title and filter set.
struct machine_menu_cartridge_entry {
    int command;
    int kind;
    const char *title;
    int filter; // ui_file_filter
};
extern const machine_menu_cartridge_entry machine_menu_cartridges[];
extern const int machine_menu_cartridge_count;

extern const ui_toggle_command machine_menu_toggles[];
extern const ui_radio_group machine_menu_radio_groups[];

// What the menu asks of the cartridge port.
struct machine_menu_cartridge_ops {
    // Attaches the file (none for the Expert) as kind; 0, or negative.
    int (*attach_file)(int kind, const char *path);
    void (*detach_current)(void);
    // The attached cartridge becomes the default cartridge settings.
    void (*store_as_default)(void);
    void (*freeze_press)(void);
};
// None restores the port's own operations.
void machine_menu_set_cartridge_ops(const machine_menu_cartridge_ops *ops);

// Installs the handler and the two tables in the dispatcher; 0.
int machine_menu_setup(void);
// The machine's command handler; its result (0) is ignored.
int machine_menu_command(int command, ui_window *window);
