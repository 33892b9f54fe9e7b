// ui_command.h - menu and accelerator commands: the dispatcher, the toggle
// and radio tables behind the check marks, the quick snapshots, and the
// menu and accelerator tables the desktop front end builds its menus from.
//
// Every menu item is a command number from 40001 up; an accelerator
// delivers the same number plus 65536, and only the commands that have an
// accelerator (and 40080/40081) accept that form. The dispatcher asks the
// machine's handler first, then runs a common action, then the toggle and
// radio tables. What a command needs of windows and dialogs goes through
// ui_command_hooks, so the dispatcher itself knows no toolkit.
#pragma once

#include <cstdint>
#include <string>

struct ui_window;

constexpr int UI_ACCELERATOR_FLAG = 65536;

// Command numbers the front end itself names.
enum ui_command_number : int {
    UI_CMD_EXIT = 40001,
    UI_CMD_ABOUT = 40002,
    UI_CMD_PAUSE = 40003,
    UI_CMD_AUTOSTART = 40004,
    UI_CMD_RESET_HARD = 40005,
    UI_CMD_RESET_SOFT = 40006,
    UI_CMD_SNAPSHOT_LOAD = 40080,
    UI_CMD_SNAPSHOT_SAVE = 40081,
    UI_CMD_SCREENSHOT = 40082,
    UI_CMD_SOUNDSHOT = 40083,
    UI_CMD_MONITOR = 40146,
    UI_CMD_QUICKSNAP_SAVE = 40150,
    UI_CMD_QUICKSNAP_LOAD = 40151,
    UI_CMD_FULLSCREEN = 40200,
};

// {setting, command}; a row without a name ends the table.
struct ui_toggle_command {
    const char *name;
    int command;
};
// {value, command}; command 0 ends the list.
struct ui_radio_pair {
    int value;
    int command;
};
// {setting, pairs, custom item or 0}; a row without a name ends the table.
struct ui_radio_group {
    const char *name;
    const ui_radio_pair *pairs;
    int custom_command;
};

typedef int (*ui_machine_command_handler)(int command, ui_window *window);

void ui_set_machine_command_handler(ui_machine_command_handler handler);
void ui_add_toggle_commands(const ui_toggle_command *table);
void ui_add_radio_commands(const ui_radio_group *table);
extern const ui_toggle_command ui_common_toggles[];
extern const ui_radio_group ui_common_radio_groups[];

void ui_dispatch_command(int command, ui_window *window);

// For a command whose part of the program is not there yet: the status bar
// says so, naming the item as the menu shows it ("Not available yet:
// Reset > Drive #8"), so that no item seems to do nothing.
void ui_report_unavailable(int command);
// An item as the menu shows it, after the submenus it sits in (the
// top-level menu left out), without access keys, shortcut texts and
// trailing dots: "Reset > Drive #8"; "command N" for one the menu lacks.
std::string ui_menu_item_name(int command);

// Sets one menu item's check mark (the front end's menu).
typedef void (*ui_menu_check_fn)(ui_window *window, int command, int checked);
// Recomputes every check mark; the front end calls it when a menu opens.
void ui_refresh_menu_checks(ui_window *window, ui_menu_check_fn set_check);

// Filter sets of the file dialogs.
enum ui_file_filter : int {
    UI_FILTER_AUTOSTART,
    UI_FILTER_DISK,
    UI_FILTER_TAPE,
    UI_FILTER_SNAPSHOT,
    UI_FILTER_SCREENSHOT,
    UI_FILTER_SOUND,
    UI_FILTER_CRT, // cartridge images with the CRT header
    UI_FILTER_RAW, // raw cartridge ROM dumps
    UI_FILTER_PALETTE,
};

// What the commands need of the desktop front end; absent slots make their
// commands do nothing.
struct ui_command_hooks {
    // Asks the window to close (the close path with its question follows).
    void (*request_close)(ui_window *window);
    void (*about_box)(ui_window *window);
    // A file to open: a new string (heap_free), or none when cancelled.
    // program_index is in-out: the program chosen in the image's listing
    // (-1 or 0 on entry, as the command presets it); none for dialogs
    // without a listing.
    char *(*open_file)(ui_window *window, const char *title, int filter, const char *dir_kind,
                       int *program_index);
    // A file to write: a new string, or none.
    char *(*save_file)(ui_window *window, const char *title, int filter, const char *dir_kind);
    // Brackets around dialogs while full screen is on.
    void (*before_dialog)(ui_window *window);
    void (*after_dialog)(ui_window *window);
    void (*fullscreen_toggle)(ui_window *window);
    // Settings dialogs and viewers of later parts of the front end, by
    // command number (40093, 40126, 40143, 40144, 40188, 40212, 40221,
    // 40194-40197, and the machine's 40030, 40130, 40180, 40202, 40210,
    // 40213); 0 when shown, -1 when the front end has none.
    int (*dialog)(ui_window *window, int command);
    // Opens a local file with the desktop's viewer.
    void (*open_document)(const char *path, const char *working_dir);
    // The snapshot save dialog with its choice of ROM and disk images in
    // the file: a new string or none, and the two choices (0 or 1).
    char *(*save_snapshot_file)(ui_window *window, int *save_roms, int *save_disks);
};
void ui_set_command_hooks(const ui_command_hooks *hooks);
// The hooks installed now (every slot absent when none were); the machine's
// own commands reach the dialogs through them.
const ui_command_hooks *ui_command_hooks_current(void);

// ---- quick snapshots ---------------------------------------------------------------
// Ten slots, quicksnap0.qsf to quicksnap9.qsf, in the per-user C64
// directory ($XDG_DATA_HOME/qarn/C64).
struct ui_quicksnap_slot {
    char name[261];
    int present;
};
struct ui_quicksnap_state {
    ui_quicksnap_slot slots[10];
    int highest; // -1 when none
    int count;
};
// The directory the quick snapshots live in (created when first written);
// tests point it elsewhere.
const char *ui_quicksnap_directory(void);
void ui_quicksnap_set_directory(const char *dir);
void ui_quick_snapshot_scan(void);
const ui_quicksnap_state *ui_quicksnap_current(void);
// Main-processor traps: rotate the slots and write the next one, or read
// the highest one.
void ui_quick_snapshot_save(uint16_t address, void *data);
void ui_quick_snapshot_load(uint16_t address, void *data);
// The snapshot writer and reader behind them (0 or -1); tests script them.
// None restores the machine's own (no ROMs, disks or events in the file).
struct ui_quicksnap_io {
    int (*save)(const char *path);
    int (*load)(const char *path);
};
void ui_quicksnap_set_io(const ui_quicksnap_io *io);

// ---- the menu and accelerator tables ----------------------------------------------
enum ui_menu_item_kind : int {
    UI_MENU_ITEM,      // text, command
    UI_MENU_SEPARATOR,
    UI_MENU_SUBMENU,   // text; the items up to its UI_MENU_END belong to it
    UI_MENU_END,       // ends the innermost open submenu or top-level menu
    UI_MENU_TOP,       // a top-level menu: text; items up to its UI_MENU_END
};
struct ui_menu_item {
    ui_menu_item_kind kind;
    const char *text; // verbatim: '&' marks the access key, '\t' the shortcut text
    int command;
};
// The main menu: ui_main_menu_size rows, each top-level menu and submenu
// closed by its UI_MENU_END row.
extern const ui_menu_item ui_main_menu[];
extern const int ui_main_menu_size;

// Key codes of the accelerator table, independent of any toolkit.
enum ui_accel_key : int {
    UI_KEY_LETTER, // key is 'A'-'Z' or '0'-'9'
    UI_KEY_ENTER,
    UI_KEY_PAUSE,
};
struct ui_accelerator {
    int key_kind;  // ui_accel_key
    char key;      // for UI_KEY_LETTER
    int ctrl;      // Ctrl as well as Alt
    int command;   // delivered as command + UI_ACCELERATOR_FLAG
};
extern const ui_accelerator ui_accelerators[];
extern const int ui_accelerator_count; // 25
