// ui_command.cpp - what each menu command and accelerator does, and the
// check marks of the menus.
//
// A command goes first to the machine's own handler (its result does not
// matter: a machine command may also be a common one), then to the common
// actions below, then to the toggle and radio tables, where the first row
// that names it wins. Commands that change the running machine (pause,
// snapshots) are posted as main-processor traps so that they run between
// two instructions, not in the middle of one.
// Commands whose subsystem does not exist yet do nothing; each such place
// says what joins there.

#include "frontend/ui_command.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/event.h"
#include "core/interrupt.h"
#include "core/file_util.h"
#include "core/ui_status.h"
#include "core/resources.h"
#include "core/speed.h"
#include "drive/drivecpu.h"
#include "machine/c64.h"
#include "host/host.h"
#include "frontend/joystick_host.h"
#include "frontend/ui.h"
#include "machine/c64snapshot.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/autostart.h"
#include "media/datasette.h"
#include "media/fliplist.h"
#include "media/tape.h"
#include "monitor/mon.h"
#include "video/screenshot.h"
#include "video/vicii.h"

// ---- tables ------------------------------------------------------------------------

// FullScreenEnabled: the full-screen command is a common action and runs
// first, so this row only gives the item its check mark (setting names
// are looked up without regard to case).
const ui_toggle_command ui_common_toggles[] = {
    {"Sound", 40021},
    {"DriveTrueEmulation", 40024},
    {"EmuID", 40185},
    {"WarpMode", 40129},
    {"WarpMode", 40129 + UI_ACCELERATOR_FLAG},
    {"VirtualDevices", 40193},
    {"SaveResourcesOnExit", 40199},
    {"ConfirmOnExit", 40201},
    {"FullScreenEnabled", UI_CMD_FULLSCREEN},
    {nullptr, 0},
};

static const ui_radio_pair ui_refresh_rate_pairs[] = {
    {0, 40100}, {1, 40101}, {2, 40102}, {3, 40103}, {4, 40104},  {5, 40105},
    {6, 40106}, {7, 40107}, {8, 40108}, {9, 40109}, {10, 40110}, {0, 0},
};
static const ui_radio_pair ui_speed_pairs[] = {
    {0, 40125}, {10, 40124}, {20, 40123}, {50, 40122}, {100, 40121}, {200, 40120}, {0, 0},
};
static const ui_radio_pair ui_video_standard_pairs[] = {
    {-1, 40140}, {-2, 40141}, {-3, 40142}, {0, 0},
};
static const ui_radio_pair ui_event_start_pairs[] = {
    {0, 40086}, {1, 40087}, {2, 40088}, {0, 0},
};

constexpr int UI_CMD_SPEED_CUSTOM = 40126;

const ui_radio_group ui_common_radio_groups[] = {
    {"RefreshRate", ui_refresh_rate_pairs, 0},
    {"Speed", ui_speed_pairs, UI_CMD_SPEED_CUSTOM},
    {"MachineVideoStandard", ui_video_standard_pairs, 0},
    {"EventStartMode", ui_event_start_pairs, 0},
    {nullptr, nullptr, 0},
};

// ---- what the machine and the front end installed -----------------------------------

static ui_machine_command_handler ui_machine_handler;
static const ui_toggle_command *ui_machine_toggles;
static const ui_radio_group *ui_machine_radio_groups;
static ui_command_hooks ui_hooks;

void ui_set_machine_command_handler(ui_machine_command_handler handler)
{
    ui_machine_handler = handler;
}

void ui_add_toggle_commands(const ui_toggle_command *table)
{
    ui_machine_toggles = table;
}

void ui_add_radio_commands(const ui_radio_group *table)
{
    ui_machine_radio_groups = table;
}

void ui_set_command_hooks(const ui_command_hooks *hooks)
{
    ui_hooks = hooks != nullptr ? *hooks : ui_command_hooks{};
}

const ui_command_hooks *ui_command_hooks_current(void)
{
    return &ui_hooks;
}

// ---- helpers of the actions ----------------------------------------------------------

namespace {

constexpr int accel(int command)
{
    return command + UI_ACCELERATOR_FLAG;
}

// Full screen steps aside while a dialog runs in it.
struct ui_suspended {
    ui_window *window;
    explicit ui_suspended(ui_window *w) : window(w)
    {
        if (ui_hooks.before_dialog != nullptr)
            ui_hooks.before_dialog(window);
    }
    ~ui_suspended()
    {
        if (ui_hooks.after_dialog != nullptr)
            ui_hooks.after_dialog(window);
    }
    ui_suspended(const ui_suspended &) = delete;
    ui_suspended &operator=(const ui_suspended &) = delete;
};

// A file name from the dialog, freed with the record.
struct ui_chosen_file {
    char *path = nullptr;
    ~ui_chosen_file() { heap_free(path); }
    ui_chosen_file() = default;
    ui_chosen_file(const ui_chosen_file &) = delete;
    ui_chosen_file &operator=(const ui_chosen_file &) = delete;
};

char *ui_ask_open(ui_window *window, const char *title, int filter, const char *kind, int *index)
{
    if (ui_hooks.open_file == nullptr)
        return nullptr;
    return ui_hooks.open_file(window, title, filter, kind, index);
}

char *ui_ask_save(ui_window *window, const char *title, int filter, const char *kind)
{
    if (ui_hooks.save_file == nullptr)
        return nullptr;
    return ui_hooks.save_file(window, title, filter, kind);
}

// A dialog the front end does not have yet is said to be missing.
void ui_run_dialog(ui_window *window, int command)
{
    if (ui_hooks.dialog == nullptr || ui_hooks.dialog(window, command) < 0)
        ui_report_unavailable(command);
}

void ui_autostart_chosen(const char *path, int program_index)
{
    if (autostart_detect_and_start(path, nullptr, program_index, 0) < 0)
        ui_error_box("Cannot autostart specified file.");
}

void ui_autostart_image(ui_window *window)
{
    ui_chosen_file file;
    int program_index = 0;
    file.path = ui_ask_open(window, "Autostart disk/tape image", UI_FILTER_AUTOSTART, "Autostart",
                            &program_index);
    if (file.path != nullptr)
        ui_autostart_chosen(file.path, program_index);
}

// A program picked in the image's listing starts the image; otherwise the
// image is only attached.
void ui_attach_disk(ui_window *window, int unit)
{
    ui_suspended suspended(window);
    ui_chosen_file file;
    int program_index = -1;
    file.path = ui_ask_open(window, "Attach disk image", UI_FILTER_DISK, "Disk", &program_index);
    if (file.path == nullptr)
        return;
    if (program_index >= 0)
        ui_autostart_chosen(file.path, program_index);
    else if (attach_image_to_unit(unit, file.path) < 0)
        ui_error_box("Cannot attach specified file");
}

void ui_attach_tape(ui_window *window)
{
    ui_suspended suspended(window);
    ui_chosen_file file;
    int program_index = -1;
    file.path = ui_ask_open(window, "Attach tape image", UI_FILTER_TAPE, "Tape", &program_index);
    if (file.path == nullptr)
        return;
    if (program_index >= 0)
        ui_autostart_chosen(file.path, program_index);
    else if (tape_attach_file(1, file.path) < 0)
        ui_error_box("Cannot attach specified file");
}

void ui_reset_machine(int hard)
{
    speed_restart_measurement();
    // Keys held while the reset is asked for would otherwise stay down in
    // the matrix after it.
    keyboard_matrix_clear();
    machine_request_reset(hard ? 1 : 0);
}

// The drive's processor takes the reset before its next instruction. A
// program without the drive units has no processor to reset: the item
// says so.
void ui_reset_drive(int command)
{
    speed_restart_measurement();
    interrupt_state *drive = drivecpu_int_status_units[command == 40007 ? 0 : 1];
    if (drive == nullptr) {
        ui_report_unavailable(command);
        return;
    }
    interrupt_request_reset(drive);
}

// The dialogs of the snapshot commands; owner none while paused.
void ui_load_snapshot_file(ui_window *owner)
{
    ui_chosen_file file;
    file.path = ui_ask_open(owner, "Load snapshot image", UI_FILTER_SNAPSHOT, "Snapshot", nullptr);
    if (file.path != nullptr && machine_load_snapshot(file.path, 0) < 0)
        ui_error_box("Cannot read snapshot image");
}

// The file holds the machine, and the ROM and disk images when the
// dialog's boxes ask for them.
void ui_save_snapshot_file(ui_window *owner)
{
    ui_chosen_file file;
    int save_roms = 0, save_disks = 0;
    if (ui_hooks.save_snapshot_file != nullptr)
        file.path = ui_hooks.save_snapshot_file(owner, &save_roms, &save_disks);
    else
        file.path = ui_ask_save(owner, "Save snapshot image", UI_FILTER_SNAPSHOT, "Snapshot");
    if (file.path == nullptr)
        return;
    path_add_extension(&file.path, "qsf");
    if (machine_save_snapshot(file.path, save_roms, save_disks, 0) < 0)
        ui_error_box("Cannot write snapshot file `%s'.", file.path);
}

void ui_snapshot_load_trap(uint16_t address, void *data)
{
    (void)address;
    ui_window *window = static_cast<ui_window *>(data);
    ui_suspended suspended(window);
    ui_load_snapshot_file(window);
}

void ui_snapshot_save_trap(uint16_t address, void *data)
{
    (void)address;
    ui_window *window = static_cast<ui_window *>(data);
    ui_suspended suspended(window);
    ui_save_snapshot_file(window);
}

// The picture format follows the name's extension (.png, .bmp); a name
// with neither gets the first writer's format and its extension.
const graphics_output_driver *ui_screenshot_driver(char **path)
{
    for (const graphics_output_driver *d = graphics_output_first_driver(); d != nullptr;
         d = graphics_output_next_driver()) {
        char *with = path_with_extension(*path, d->default_extension);
        bool matches = with != nullptr && strcmp(with, *path) == 0;
        heap_free(with);
        if (matches)
            return d;
    }
    const graphics_output_driver *first = graphics_output_first_driver();
    if (first != nullptr)
        path_add_extension(path, first->default_extension);
    return first;
}

void ui_save_screenshot_file(ui_window *window)
{
    ui_suspended suspended(window);
    ui_chosen_file file;
    file.path = ui_ask_save(window, "Save screenshot image", UI_FILTER_SCREENSHOT, "Default");
    if (file.path == nullptr)
        return;
    const graphics_output_driver *driver = ui_screenshot_driver(&file.path);
    if (driver == nullptr) {
        ui_error_box("No driver selected or selected driver not supported");
        return;
    }
    if (screenshot_take(driver->name, file.path, vicii_get_output()) < 0) {
        ui_error_box("Cannot write screenshot file `%s'.", file.path);
        return;
    }
    const char *slash = strrchr(file.path, '/');
    char *text = string_format("Saved screenshot %s", slash != nullptr ? slash + 1 : file.path);
    ui_show_status_text(text);
    heap_free(text);
}

// Sound recording: the "wav" device takes the sound's output into the
// chosen file until the command comes again and the device in use before
// comes back. The name is kept whole, whatever its length, and so is the
// device's argument: left naming the WAV file, it would be the device the
// old driver looks for (an SDL output of that name) or writes into.
std::string ui_sound_device_before;
std::string ui_sound_argument_before;

void ui_record_sound_file(ui_window *window)
{
    const char *device = nullptr;
    if (resource_get("SoundDeviceName", &device) == 0 && device != nullptr
        && strcmp(device, "wav") == 0) {
        // Both take effect together when the sound core next reopens.
        resource_set("SoundDeviceArg", ui_sound_argument_before.c_str());
        resource_set("SoundDeviceName", ui_sound_device_before.c_str());
        ui_show_status_text("");
        return;
    }
    ui_sound_device_before = device != nullptr ? device : "";
    const char *argument = nullptr;
    ui_sound_argument_before =
        resource_get("SoundDeviceArg", &argument) == 0 && argument != nullptr ? argument : "";
    ui_suspended suspended(window);
    ui_chosen_file file;
    file.path = ui_ask_save(window, "Save sound file", UI_FILTER_SOUND, "Default");
    if (file.path == nullptr)
        return;
    path_add_extension(&file.path, "wav");
    resource_set("SoundDeviceArg", file.path);
    resource_set("SoundDeviceName", "wav");
    resource_set("Sound", 1);
    ui_show_status_text("Recording wav...");
}

// The default fliplist file is written for units 8 and 9 after every
// settings save, also after a failed one. Empty lists write no file, so an
// old file is removed instead: it would bring back, at the next start, the
// images the user has taken out.
void ui_save_default_fliplist(void)
{
    char *path = host_fliplist_path();
    if (fliplist_current_name(8) == nullptr && fliplist_current_name(9) == nullptr) {
        if (file_exists(path))
            host_remove(path);
    } else {
        host_make_parent_directories(path);
        fliplist_write_file(-1, path);
    }
    heap_free(path);
}

void ui_save_settings(void)
{
    if (resource_write_file(nullptr) < 0)
        ui_error_box("Cannot save settings.");
    else
        ui_info_box("Settings saved successfully.");
    ui_save_default_fliplist();
}

void ui_load_settings(void)
{
    if (resource_read_file(nullptr) < 0)
        ui_error_box("Cannot load settings.");
    else
        ui_info_box("Settings loaded successfully.");
}

// The help pages are installed beside the program's data:
// <prefix>/share/qarn/DOC, with the executable in <prefix>/bin.
void ui_open_help_page(void)
{
    if (ui_hooks.open_document == nullptr)
        return;
    std::string doc = std::string(host_program_dir()) + "/../share/qarn/DOC";
    ui_hooks.open_document((doc + "/qarn_toc.html").c_str(), doc.c_str());
}

void ui_quick_snapshot_save_command(void)
{
    ui_quick_snapshot_scan();
    interrupt_request_maincpu_trap(ui_quick_snapshot_save, nullptr);
}

void ui_quick_snapshot_load_command(void)
{
    ui_quick_snapshot_scan();
    if (ui_quicksnap_current()->count > 0)
        interrupt_request_maincpu_trap(ui_quick_snapshot_load, nullptr);
}

// Datasette keys, by the datasette's command codes: 0 stop, 1 play,
// 2 forward, 3 rewind, 4 record, 5 reset, 6 reset counter.
void ui_datasette_control(int code)
{
    datasette_command(code);
}

// Runs the common action of command; false when it has none.
bool ui_run_common_action(int command, ui_window *window)
{
    switch (command) {
    case UI_CMD_EXIT:
    case accel(UI_CMD_EXIT):
        if (ui_hooks.request_close != nullptr)
            ui_hooks.request_close(window);
        return true;
    case UI_CMD_ABOUT:
        if (ui_hooks.about_box != nullptr)
            ui_hooks.about_box(window);
        return true;
    case UI_CMD_PAUSE:
    case accel(UI_CMD_PAUSE):
        ui_toggle_pause();
        return true;
    case UI_CMD_AUTOSTART:
        ui_autostart_image(window);
        return true;
    case UI_CMD_RESET_HARD:
    case accel(UI_CMD_RESET_HARD):
        ui_reset_machine(1);
        return true;
    case UI_CMD_RESET_SOFT:
    case accel(UI_CMD_RESET_SOFT):
        ui_reset_machine(0);
        return true;
    case 40007:
    case 40008:
        ui_reset_drive(command);
        return true;
    case 40009: case 40010: case 40011: case 40012:
        ui_attach_disk(window, command - 40009 + 8);
        return true;
    case accel(40009): case accel(40010): case accel(40011): case accel(40012):
        ui_attach_disk(window, command - accel(40009) + 8);
        return true;
    case 40013:
    case accel(40013):
        ui_attach_tape(window);
        return true;
    case 40014:
        tape_detach_file(1);
        return true;
    case 40016: case 40017: case 40018: case 40019:
        attach_detach_unit_image(command - 40016 + 8);
        return true;
    case 40020:
    case accel(40020):
        for (int unit = 8; unit <= 11; unit++)
            attach_detach_unit_image(unit);
        return true;
    case UI_CMD_SNAPSHOT_LOAD:
    case accel(UI_CMD_SNAPSHOT_LOAD):
        // While paused the processor takes no trap, so the load runs now.
        if (ui_is_paused()) {
            ui_suspended suspended(nullptr);
            ui_load_snapshot_file(nullptr);
        } else {
            interrupt_request_maincpu_trap(ui_snapshot_load_trap, window);
        }
        return true;
    case UI_CMD_SNAPSHOT_SAVE:
    case accel(UI_CMD_SNAPSHOT_SAVE):
        // While paused the trap waits for the pause to end.
        interrupt_request_maincpu_trap(ui_snapshot_save_trap, window);
        return true;
    case UI_CMD_SCREENSHOT:
    case accel(UI_CMD_SCREENSHOT):
        ui_save_screenshot_file(window);
        return true;
    case UI_CMD_SOUNDSHOT:
    case accel(UI_CMD_SOUNDSHOT):
        ui_record_sound_file(window);
        return true;
    case 40084:
        if (event_record_active())
            event_stop_recording();
        else
            event_start_recording();
        return true;
    case 40085:
        if (event_playback_active())
            event_stop_playback();
        else
            event_start_playback();
        return true;
    case 40090:
        ui_save_settings();
        return true;
    case 40091:
        ui_load_settings();
        return true;
    case 40092:
        resource_apply_factory_values();
        ui_info_box("Default settings restored.");
        return true;
    case 40093: case UI_CMD_SPEED_CUSTOM: case 40143: case 40144: case 40188: case 40212:
    case 40221: case 40194: case 40195: case 40196: case 40197:
        ui_run_dialog(window, command);
        return true;
    case UI_CMD_MONITOR:
    case accel(UI_CMD_MONITOR):
        // A paused processor takes no entry request: the command is
        // ignored while paused.
        if (!ui_is_paused())
            mon_request_entry();
        return true;
    case UI_CMD_QUICKSNAP_SAVE:
    case accel(UI_CMD_QUICKSNAP_SAVE):
        ui_quick_snapshot_save_command();
        return true;
    case UI_CMD_QUICKSNAP_LOAD:
    case accel(UI_CMD_QUICKSNAP_LOAD):
        ui_quick_snapshot_load_command();
        return true;
    case 40152:
        ui_open_help_page();
        return true;
    case 40160: ui_datasette_control(1); return true;
    case 40161: ui_datasette_control(0); return true;
    case 40162: ui_datasette_control(2); return true;
    case 40163: ui_datasette_control(3); return true;
    case 40164: ui_datasette_control(4); return true;
    case 40165: ui_datasette_control(5); return true;
    case 40166: ui_datasette_control(6); return true;
    case 40170: case accel(40170): fliplist_append_current(); return true;
    case 40171: case accel(40171): fliplist_drop_image(8, nullptr); return true;
    case 40172: case accel(40172): fliplist_step_and_attach(8, 1); return true;
    case 40173: case accel(40173): fliplist_step_and_attach(8, 0); return true;
    case 40184:
    case accel(40184):
        joystick_host_swap_ports();
        return true;
    case UI_CMD_FULLSCREEN:
    case accel(UI_CMD_FULLSCREEN):
        if (ui_hooks.fullscreen_toggle != nullptr)
            ui_hooks.fullscreen_toggle(window);
        return true;
    default:
        return false;
    }
}

bool ui_run_toggle(const ui_toggle_command *table, int command)
{
    for (const ui_toggle_command *row = table; row != nullptr && row->name != nullptr; row++) {
        if (row->command == command) {
            resource_toggle_boolean(row->name);
            return true;
        }
    }
    return false;
}

bool ui_run_radio(const ui_radio_group *groups, int command)
{
    for (const ui_radio_group *group = groups; group != nullptr && group->name != nullptr; group++) {
        for (const ui_radio_pair *pair = group->pairs; pair->command != 0; pair++) {
            if (pair->command == command) {
                resource_set(group->name, pair->value);
                return true;
            }
        }
    }
    return false;
}

} // namespace

namespace {

// A menu text without its access keys, shortcut text and trailing dots.
std::string ui_menu_plain_text(const char *text)
{
    std::string plain = text;
    plain = plain.substr(0, plain.find('\t'));
    plain.erase(std::remove(plain.begin(), plain.end(), '&'), plain.end());
    while (!plain.empty() && plain.back() == '.')
        plain.pop_back();
    return plain;
}

} // namespace

std::string ui_menu_item_name(int command)
{
    std::vector<std::string> open; // the submenus around the row
    for (int i = 0; i < ui_main_menu_size; i++) {
        const ui_menu_item &row = ui_main_menu[i];
        if (row.kind == UI_MENU_TOP) {
            open.clear();
        } else if (row.kind == UI_MENU_SUBMENU) {
            open.push_back(ui_menu_plain_text(row.text));
        } else if (row.kind == UI_MENU_END) {
            if (!open.empty())
                open.pop_back();
        } else if (row.kind == UI_MENU_ITEM && row.command == command) {
            std::string name;
            for (const std::string &submenu : open)
                name += submenu + " > ";
            return name + ui_menu_plain_text(row.text);
        }
    }
    return "command " + std::to_string(command);
}

void ui_report_unavailable(int command)
{
    std::string text = "Not available yet: " + ui_menu_item_name(command);
    ui_show_status_text(text.c_str());
}

void ui_dispatch_command(int command, ui_window *window)
{
    if (ui_machine_handler != nullptr)
        ui_machine_handler(command, window);
    if (ui_run_common_action(command, window))
        return;
    if (ui_run_toggle(ui_common_toggles, command) || ui_run_toggle(ui_machine_toggles, command)
        || ui_run_radio(ui_common_radio_groups, command)
        || ui_run_radio(ui_machine_radio_groups, command))
        return;
}

// ---- check marks ----------------------------------------------------------------------

// A setting of a part this build or this start does not have gives no mark
// and no warning: a menu opening is not a fault.
static int ui_read_check_setting(const char *name, int *value)
{
    if (!resource_exists(name))
        return -1;
    return resource_get(name, value);
}

static void ui_check_toggles(const ui_toggle_command *table, ui_window *window,
                             ui_menu_check_fn set_check)
{
    for (const ui_toggle_command *row = table; row != nullptr && row->name != nullptr; row++) {
        int value;
        if (ui_read_check_setting(row->name, &value) == 0)
            set_check(window, row->command, value != 0);
    }
}

// One item of a common group: the first pair with the setting's value, or
// the custom item when no pair has it.
static void ui_check_common_group(const ui_radio_group &group, int value, ui_window *window,
                                  ui_menu_check_fn set_check)
{
    if (group.custom_command != 0)
        set_check(window, group.custom_command, 0);
    bool matched = false;
    for (const ui_radio_pair *pair = group.pairs; pair->command != 0; pair++) {
        bool check = !matched && pair->value == value;
        matched = matched || check;
        set_check(window, pair->command, check);
    }
    if (!matched && group.custom_command != 0)
        set_check(window, group.custom_command, 1);
}

void ui_refresh_menu_checks(ui_window *window, ui_menu_check_fn set_check)
{
    if (set_check == nullptr)
        return;
    ui_check_toggles(ui_common_toggles, window, set_check);
    ui_check_toggles(ui_machine_toggles, window, set_check);
    // A setting that cannot be read leaves its group's marks as they were.
    for (const ui_radio_group *group = ui_common_radio_groups; group->name != nullptr; group++) {
        int value;
        if (ui_read_check_setting(group->name, &value) == 0)
            ui_check_common_group(*group, value, window, set_check);
    }
    // The machine's groups may give one value to several items (one per
    // menu that shows the setting): every one of them is checked.
    for (const ui_radio_group *group = ui_machine_radio_groups;
         group != nullptr && group->name != nullptr; group++) {
        int value;
        if (ui_read_check_setting(group->name, &value) != 0)
            continue;
        for (const ui_radio_pair *pair = group->pairs; pair->command != 0; pair++)
            set_check(window, pair->command, pair->value == value);
    }
    set_check(window, UI_CMD_PAUSE, ui_is_paused() ? 1 : 0);
}
