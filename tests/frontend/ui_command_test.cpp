// Menu commands and accelerators: which action each command number runs,
// the order in which the machine's handler, the common actions and the
// toggle and radio tables see it, which accelerator forms are honoured,
// and the check marks that a menu shows when it opens.
// The front end is a recording fake: its hooks, its message boxes and the
// main processor's trap request are observed, not run.
#include "frontend/ui_command.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/maincpu_clock.h"
#include "core/resources.h"
#include "frontend/joystick_host.h"
#include "core/ui_status.h"
#include "drive/drivecpu.h"
#include "frontend/ui.h"
#include "frontend/ui_machine_menu.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "support/temp_dir.h"
#include "support/saved_env.h"

namespace {

// ---- the fake front end -----------------------------------------------------------

std::vector<std::string> calls; // what the front end was asked, in order
ui_window *const main_window = reinterpret_cast<ui_window *>(0x1000);
std::string open_answer; // "" cancels the dialog
int open_answer_index = -100; // stored in program_index when not -100
std::set<int> dialogs_missing; // the fake front end answers -1 for these

std::string window_name(ui_window *w)
{
    return w == main_window ? "main" : w == nullptr ? "none" : "other";
}

char *answer(const std::string &text)
{
    return text.empty() ? nullptr : string_dup(text.c_str());
}

const ui_command_hooks fake_hooks = {
    [](ui_window *w) { calls.push_back("close " + window_name(w)); },
    [](ui_window *w) { calls.push_back("about " + window_name(w)); },
    [](ui_window *w, const char *title, int filter, const char *kind, int *index) -> char * {
        calls.push_back("open " + window_name(w) + " '" + title + "' " + std::to_string(filter)
                        + " " + kind + " "
                        + (index != nullptr ? std::to_string(*index) : std::string("-")));
        if (index != nullptr && open_answer_index != -100)
            *index = open_answer_index;
        return answer(open_answer);
    },
    [](ui_window *w, const char *title, int filter, const char *kind) -> char * {
        calls.push_back("save " + window_name(w) + " '" + title + "' " + std::to_string(filter)
                        + " " + kind);
        return answer(open_answer);
    },
    [](ui_window *w) { calls.push_back("before " + window_name(w)); },
    [](ui_window *w) { calls.push_back("after " + window_name(w)); },
    [](ui_window *w) { calls.push_back("fullscreen " + window_name(w)); },
    [](ui_window *w, int command) {
        // A dialog the front end lacks shows nothing, so it leaves no trace.
        if (dialogs_missing.count(command) != 0)
            return -1;
        calls.push_back("dialog " + window_name(w) + " " + std::to_string(command));
        return 0;
    },
    [](const char *path, const char *dir) {
        calls.push_back(std::string("document ") + path + " in " + dir);
    },
    nullptr,
};

const ui_backend fake_backend = {
    "fake",
    [](const char *text, const char *title, int) {
        calls.push_back(std::string("box ") + title + ": " + text);
        return static_cast<int>(UI_ANSWER_OK);
    },
    nullptr, nullptr, nullptr, nullptr, nullptr,
    [] { return 1; },
    nullptr,
};

// ---- the settings the tables name ---------------------------------------------------

enum fake_setting { SOUND, TRUE_DRIVE, EMU_ID, WARP, VIRTUAL_DEVICES, REFRESH, SPEED, STANDARD,
                    START_MODE, MACHINE_A, MACHINE_B, FAKE_SETTINGS };
int fake_values[FAKE_SETTINGS];
int fake_set(int value, int which)
{
    fake_values[which] = value;
    return 0;
}
const resource_declaration fake_settings[] = {
    resource_int("Sound", 1, &fake_values[SOUND], fake_set, SOUND),
    resource_int("DriveTrueEmulation", 0, &fake_values[TRUE_DRIVE], fake_set, TRUE_DRIVE),
    resource_int("EmuID", 0, &fake_values[EMU_ID], fake_set, EMU_ID),
    resource_int("WarpMode", 0, &fake_values[WARP], fake_set, WARP),
    resource_int("VirtualDevices", 1, &fake_values[VIRTUAL_DEVICES], fake_set, VIRTUAL_DEVICES),
    resource_int("RefreshRate", 0, &fake_values[REFRESH], fake_set, REFRESH),
    resource_int("Speed", 100, &fake_values[SPEED], fake_set, SPEED),
    resource_int("MachineVideoStandard", -1, &fake_values[STANDARD], fake_set, STANDARD),
    resource_int("EventStartMode", 0, &fake_values[START_MODE], fake_set, START_MODE),
    resource_int("MachineA", 0, &fake_values[MACHINE_A], fake_set, MACHINE_A),
    resource_int("MachineB", 0, &fake_values[MACHINE_B], fake_set, MACHINE_B),
    resource_end(),
};
// Every setting a command could change, the front end's own included.
const char *const watched_settings[] = {
    "Sound", "DriveTrueEmulation", "EmuID", "WarpMode", "VirtualDevices", "RefreshRate",
    "Speed", "MachineVideoStandard", "EventStartMode", "MachineA", "MachineB",
    "SaveResourcesOnExit", "ConfirmOnExit", "FullscreenEnabled",
};

std::map<std::string, int> read_settings(void)
{
    std::map<std::string, int> values;
    for (const char *name : watched_settings) {
        int value = 0;
        if (resource_get(name, &value) == 0)
            values[name] = value;
    }
    return values;
}

std::vector<int> machine_handler_saw;
int recording_machine_handler(int command, ui_window *)
{
    machine_handler_saw.push_back(command);
    return 1;
}


class menu_commands : public ::testing::Test {
protected:
    bool own_interrupts = false;
    temp_dir quicksnaps; // the quick-snapshot commands never look at the user's own

    void SetUp() override
    {
        ui_quicksnap_set_directory(quicksnaps.path.c_str());
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(ui_register_settings(), 0);
        ASSERT_EQ(resource_add_table(fake_settings), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        if (maincpu_interrupts == nullptr) {
            maincpu_interrupts = interrupt_state_create();
            own_interrupts = true;
        }
        maincpu_interrupts->pending = 0;
        ui_select_backend(&fake_backend);
        ui_set_command_hooks(&fake_hooks);
        calls.clear();
        machine_handler_saw.clear();
        open_answer.clear();
        open_answer_index = -100;
        dialogs_missing.clear();
        ui_show_status_text("");
    }
    void TearDown() override
    {
        if (ui_is_paused())
            ui_toggle_pause();
        maincpu_interrupts->pending = 0;
        if (own_interrupts) {
            interrupt_state_delete(maincpu_interrupts);
            maincpu_interrupts = nullptr;
        }
        ui_set_machine_command_handler(nullptr);
        ui_add_toggle_commands(nullptr);
        ui_add_radio_commands(nullptr);
        ui_set_command_hooks(nullptr);
        ui_select_backend(nullptr);
        ui_quicksnap_set_directory(nullptr);
        ui_release_settings();
        resource_store_free();
    }

    // What one command did: the front end's calls, the settings that
    // changed, a posted trap and a requested reset, as one line.
    std::string effect_of(int command, ui_window *window = main_window)
    {
        std::map<std::string, int> before = read_settings();
        calls.clear();
        maincpu_interrupts->pending = 0;
        maincpu_interrupts->trap_function = nullptr;
        ui_dispatch_command(command, window);
        std::string effect;
        for (const std::string &c : calls)
            effect += c + "; ";
        for (const auto &[name, value] : read_settings())
            if (before[name] != value)
                effect += name + "=" + std::to_string(value) + "; ";
        if (maincpu_interrupts->pending & IK_TRAP) {
            const void *fn = reinterpret_cast<const void *>(maincpu_interrupts->trap_function);
            effect += fn == reinterpret_cast<const void *>(ui_pause_loop) ? "pause trap"
                      : fn == reinterpret_cast<const void *>(ui_quick_snapshot_save)
                          ? "quicksave trap"
                          : "trap";
            effect += maincpu_interrupts->trap_data == main_window ? "(main); " : "; ";
        }
        if (maincpu_interrupts->pending & IK_RESET)
            effect += "reset; ";
        return effect;
    }

    // Runs the trap the last command posted, as the processor would.
    void take_trap(void)
    {
        ASSERT_TRUE(maincpu_interrupts->pending & IK_TRAP);
        calls.clear();
        interrupt_take_trap(maincpu_interrupts, 0);
    }

    std::map<int, int> checks_shown(void)
    {
        std::map<int, int> marks;
        current_marks = &marks;
        ui_refresh_menu_checks(main_window, [](ui_window *, int command, int checked) {
            (*current_marks)[command] = checked;
        });
        current_marks = nullptr;
        return marks;
    }
    static std::map<int, int> *current_marks;
};
std::map<int, int> *menu_commands::current_marks;

// ---- common actions -----------------------------------------------------------------

struct action_case {
    int command;
    const char *effect;
};

TEST_F(menu_commands, each_common_command_runs_its_action)
{
    static const action_case cases[] = {
        {40001, "close main; "},
        {40002, "about main; "},
        {40003, "pause trap; "},
        {40004, "open main 'Autostart disk/tape image' 0 Autostart 0; "},
        {40006, "reset; "},
        {40009, "before main; open main 'Attach disk image' 1 Disk -1; after main; "},
        {40012, "before main; open main 'Attach disk image' 1 Disk -1; after main; "},
        {40013, "before main; open main 'Attach tape image' 2 Tape -1; after main; "},
        {40081, "trap(main); "},
        {40082, "before main; save main 'Save screenshot image' 4 Default; after main; "},
        {40084, "trap; "},
        {40085, "trap; "},
        {40093, "dialog main 40093; "},
        // The custom speed item is a dialog, not the Speed group's value.
        {40126, "dialog main 40126; "},
        {40143, "dialog main 40143; "},
        {40144, "dialog main 40144; "},
        {40188, "dialog main 40188; "},
        {40194, "dialog main 40194; "},
        {40197, "dialog main 40197; "},
        {40212, "dialog main 40212; "},
        {40221, "dialog main 40221; "},
        {40150, "quicksave trap; "},
        // The full-screen row of the toggle table only drives its check mark.
        {40200, "fullscreen main; "},
        {40092, "box QARN Information: Default settings restored.; "},
    };
    for (const action_case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(effect_of(c.command), c.effect);
        if (ui_is_paused())
            ui_toggle_pause();
    }
}

TEST_F(menu_commands, factory_values_come_back_on_set_default_settings)
{
    resource_set("Speed", 30);
    resource_set("ConfirmOnExit", 0);
    ui_dispatch_command(40092, main_window);
    std::map<std::string, int> now = read_settings();
    EXPECT_EQ(now["Speed"], 100);
    EXPECT_EQ(now["ConfirmOnExit"], 1);
}

TEST_F(menu_commands, help_page_opens_from_the_installed_doc_directory)
{
    std::string effect = effect_of(40152);
    EXPECT_NE(effect.find("/../share/qarn/DOC/qarn_toc.html in "), std::string::npos) << effect;
    EXPECT_NE(effect.find("/../share/qarn/DOC; "), std::string::npos) << effect;
}

TEST_F(menu_commands, a_soft_reset_releases_held_keys_and_asks_for_a_reset)
{
    keyboard_key_matrix[3] = 0x10;
    EXPECT_EQ(effect_of(UI_CMD_RESET_SOFT), "reset; ");
    EXPECT_EQ(keyboard_key_matrix[3], 0);
}

TEST_F(menu_commands, failed_file_commands_show_their_boxes_inside_the_dialog_bracket)
{
    temp_dir dir;
    open_answer = dir.file("missing.d64");
    EXPECT_EQ(effect_of(40010), "before main; open main 'Attach disk image' 1 Disk -1; "
                                "box QARN Error!: Cannot attach specified file; after main; ");
    // A program picked in the listing starts the image instead.
    open_answer_index = 2;
    EXPECT_EQ(effect_of(40010), "before main; open main 'Attach disk image' 1 Disk -1; "
                                "box QARN Error!: Cannot autostart specified file.; after main; ");
    open_answer_index = -100;
    EXPECT_EQ(effect_of(40004), "open main 'Autostart disk/tape image' 0 Autostart 0; "
                                "box QARN Error!: Cannot autostart specified file.; ");
    // No picture writer is registered in this process.
    open_answer = dir.file("shot.png");
    EXPECT_EQ(effect_of(UI_CMD_SCREENSHOT),
              "before main; save main 'Save screenshot image' 4 Default; box QARN Error!: No "
              "driver selected or selected driver not supported; after main; ");
}

TEST_F(menu_commands, settings_save_and_load_report_their_result)
{
    saved_env config("XDG_CONFIG_HOME");
    temp_dir dir;
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    EXPECT_EQ(effect_of(40091), "box QARN Error!: Cannot load settings.; ");
    resource_set("Speed", 50);
    EXPECT_EQ(effect_of(40090), "box QARN Information: Settings saved successfully.; ");
    resource_set("Speed", 20);
    EXPECT_EQ(effect_of(40091),
              "box QARN Information: Settings loaded successfully.; Speed=50; ");

    // A configuration directory that cannot be made: the save fails.
    dir.write("plain-file", "x");
    setenv("XDG_CONFIG_HOME", dir.file("plain-file").c_str(), 1);
    EXPECT_EQ(effect_of(40090), "box QARN Error!: Cannot save settings.; ");
}

// ---- snapshots and pause ------------------------------------------------------------

TEST_F(menu_commands, snapshot_load_runs_at_once_while_paused_and_through_a_trap_otherwise)
{
    EXPECT_EQ(effect_of(UI_CMD_SNAPSHOT_LOAD), "trap(main); ");
    take_trap();
    EXPECT_EQ(calls, (std::vector<std::string>{"before main",
                                               "open main 'Load snapshot image' 3 Snapshot -",
                                               "after main"}));

    ui_dispatch_command(UI_CMD_PAUSE, main_window);
    ASSERT_TRUE(ui_is_paused());
    // No owner window: the load does not wait for the paused processor.
    EXPECT_EQ(effect_of(UI_CMD_SNAPSHOT_LOAD),
              "before none; open none 'Load snapshot image' 3 Snapshot -; after none; ");
}

TEST_F(menu_commands, snapshot_save_waits_for_the_processor_even_while_paused)
{
    ui_dispatch_command(UI_CMD_PAUSE, main_window);
    ASSERT_TRUE(ui_is_paused());
    EXPECT_EQ(effect_of(UI_CMD_SNAPSHOT_SAVE), "trap(main); ");
    take_trap();
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "before main", "save main 'Save snapshot image' 3 Snapshot", "after main"}));
}

TEST_F(menu_commands, pause_toggles_and_shows_its_check_mark)
{
    EXPECT_EQ(checks_shown()[UI_CMD_PAUSE], 0);
    ui_dispatch_command(UI_CMD_PAUSE, main_window);
    EXPECT_EQ(checks_shown()[UI_CMD_PAUSE], 1);
    EXPECT_EQ(effect_of(UI_CMD_PAUSE), "");
    EXPECT_FALSE(ui_is_paused());
    EXPECT_EQ(checks_shown()[UI_CMD_PAUSE], 0);
}

// ---- toggles and radio groups -------------------------------------------------------

TEST_F(menu_commands, toggle_and_radio_commands_change_their_setting)
{
    static const action_case cases[] = {
        {40021, "Sound=0; "},
        {40024, "DriveTrueEmulation=1; "},
        {40185, "EmuID=1; "},
        {40129, "WarpMode=1; "},
        {40193, "VirtualDevices=0; "},
        {40199, "SaveResourcesOnExit=1; "},
        {40201, "ConfirmOnExit=0; "},
        {40100, ""}, // RefreshRate is already 0
        {40107, "RefreshRate=7; "},
        {40110, "RefreshRate=10; "},
        {40120, "Speed=200; "},
        {40124, "Speed=10; "},
        {40125, "Speed=0; "},
        {40141, "MachineVideoStandard=-2; "},
        {40142, "MachineVideoStandard=-3; "},
        {40088, "EventStartMode=2; "},
    };
    for (const action_case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(effect_of(c.command), c.effect);
        resource_apply_factory_values();
    }
}

TEST_F(menu_commands, a_toggle_command_inverts_its_setting_each_time)
{
    EXPECT_EQ(effect_of(40129), "WarpMode=1; ");
    EXPECT_EQ(effect_of(40129), "WarpMode=0; ");
}

// Every accelerator delivers its command with the flag on top; that form
// must do what the menu item does.
TEST_F(menu_commands, every_accelerator_does_what_its_menu_item_does)
{
    // Cartridge freeze and mouse emulation are the machine's commands: its
    // own tables and handler carry their accelerator forms.
    const std::set<int> machine_commands = {40149, 40187};
    open_answer.clear();
    for (int i = 0; i < ui_accelerator_count; i++) {
        int command = ui_accelerators[i].command;
        if (machine_commands.count(command) != 0)
            continue;
        SCOPED_TRACE(command);
        std::string menu = effect_of(command);
        if (ui_is_paused())
            ui_toggle_pause();
        resource_apply_factory_values();
        std::string accelerator = effect_of(command + UI_ACCELERATOR_FLAG);
        if (ui_is_paused())
            ui_toggle_pause();
        resource_apply_factory_values();
        EXPECT_EQ(accelerator, menu);
    }
    // The snapshot dialogs have no key but accept the accelerator form too.
    EXPECT_EQ(effect_of(UI_CMD_SNAPSHOT_LOAD + UI_ACCELERATOR_FLAG), "trap(main); ");
    EXPECT_EQ(effect_of(UI_CMD_SNAPSHOT_SAVE + UI_ACCELERATOR_FLAG), "trap(main); ");
}

TEST_F(menu_commands, accelerator_forms_of_commands_without_a_key_do_nothing)
{
    ui_set_machine_command_handler(recording_machine_handler);
    static const int ignored[] = {
        40004 + UI_ACCELERATOR_FLAG, // autostart
        40002 + UI_ACCELERATOR_FLAG, // about
        40090 + UI_ACCELERATOR_FLAG, // save settings
        40021 + UI_ACCELERATOR_FLAG, // a toggle
        40125 + UI_ACCELERATOR_FLAG, // a radio item
        40126 + UI_ACCELERATOR_FLAG, // the custom speed dialog
        40016 + UI_ACCELERATOR_FLAG, // detach one disk
        65536 + 65536,
    };
    for (int command : ignored) {
        SCOPED_TRACE(command);
        EXPECT_EQ(effect_of(command), "");
    }
    // The machine's handler still sees each of them.
    EXPECT_EQ(machine_handler_saw, std::vector<int>(std::begin(ignored), std::end(ignored)));
}

TEST_F(menu_commands, the_machine_handler_sees_every_command_before_the_common_actions)
{
    ui_set_machine_command_handler(recording_machine_handler);
    EXPECT_EQ(effect_of(40002), "about main; ");
    EXPECT_EQ(effect_of(40021), "Sound=0; ");
    EXPECT_EQ(effect_of(49999), "");
    EXPECT_EQ(machine_handler_saw, (std::vector<int>{40002, 40021, 49999}));
}

TEST_F(menu_commands, the_first_table_that_names_a_command_wins)
{
    static const ui_toggle_command machine_toggles[] = {
        {"MachineA", 40021},        // also the common Sound toggle
        {"MachineA", 50001},
        {"MachineA", 40200},        // also a common action
        {"MachineB", 50002},
        {nullptr, 0},
    };
    static const ui_radio_pair machine_pairs[] = {{5, 50002}, {6, 50003}, {7, 40124}, {0, 0}};
    static const ui_radio_group machine_groups[] = {{"MachineB", machine_pairs, 0}, {nullptr, nullptr, 0}};
    ui_add_toggle_commands(machine_toggles);
    ui_add_radio_commands(machine_groups);

    EXPECT_EQ(effect_of(40021), "Sound=0; ");            // common toggle before machine toggle
    EXPECT_EQ(effect_of(40200), "fullscreen main; ");    // common action before any table
    EXPECT_EQ(effect_of(50001), "MachineA=1; ");         // machine toggle
    EXPECT_EQ(effect_of(50002), "MachineB=1; ");         // machine toggle before machine radio
    EXPECT_EQ(effect_of(50003), "MachineB=6; ");         // machine radio
    EXPECT_EQ(effect_of(40124), "Speed=10; ");           // common radio before machine radio
}

// ---- check marks --------------------------------------------------------------------

struct speed_marks_case {
    int speed;
    int checked; // the one item of 40120-40126 that carries the mark
};

TEST_F(menu_commands, the_speed_menu_checks_its_value_or_else_custom)
{
    static const speed_marks_case cases[] = {
        {200, 40120}, {100, 40121}, {50, 40122}, {20, 40123}, {10, 40124}, {0, 40125},
        {30, 40126}, {-5, 40126},
    };
    for (const speed_marks_case &c : cases) {
        SCOPED_TRACE(c.speed);
        resource_set("Speed", c.speed);
        std::map<int, int> marks = checks_shown();
        for (int item = 40120; item <= 40126; item++)
            EXPECT_EQ(marks.at(item), item == c.checked ? 1 : 0) << item;
    }
}

TEST_F(menu_commands, check_marks_follow_the_toggles_and_the_other_groups)
{
    resource_set("WarpMode", 1);
    resource_set("Sound", 0);
    resource_set("RefreshRate", 4);
    resource_set("MachineVideoStandard", -3);
    resource_set("EventStartMode", 1);
    std::map<int, int> marks = checks_shown();
    EXPECT_EQ(marks.at(40129), 1);
    EXPECT_EQ(marks.at(40021), 0);
    EXPECT_EQ(marks.at(40193), 1); // VirtualDevices' factory value
    EXPECT_EQ(marks.at(40201), 1); // ConfirmOnExit's
    EXPECT_EQ(marks.at(40200), 0); // FullscreenEnabled, found without regard to case
    for (int item = 40100; item <= 40110; item++)
        EXPECT_EQ(marks.at(item), item == 40104 ? 1 : 0) << item;
    EXPECT_EQ(marks.at(40140), 0);
    EXPECT_EQ(marks.at(40141), 0);
    EXPECT_EQ(marks.at(40142), 1);
    EXPECT_EQ(marks.at(40086), 0);
    EXPECT_EQ(marks.at(40087), 1);
    EXPECT_EQ(marks.at(40088), 0);
}

TEST_F(menu_commands, a_group_whose_setting_cannot_be_read_keeps_its_marks)
{
    // A store without the common groups' settings (and a machine group on
    // a setting nobody registered).
    resource_store_free();
    ASSERT_EQ(resource_store_create("C64"), 0);
    static const ui_radio_pair pairs[] = {{1, 50010}, {2, 50011}, {0, 0}};
    static const ui_radio_group groups[] = {{"NoSuchSetting", pairs, 0}, {nullptr, nullptr, 0}};
    ui_add_radio_commands(groups);
    std::map<int, int> marks = checks_shown();
    for (int item : {40100, 40110, 40120, 40125, 40126, 40140, 40086, 50010, 50011, 40129})
        EXPECT_EQ(marks.count(item), 0u) << item;
    EXPECT_EQ(marks.at(UI_CMD_PAUSE), 0);
}

TEST_F(menu_commands, a_machine_group_checks_every_item_with_the_value)
{
    // One setting shown in two submenus: both items of the value carry it.
    static const ui_radio_pair pairs[] = {{1, 50020}, {2, 50021}, {1, 50022}, {2, 50023}, {0, 0}};
    static const ui_radio_group groups[] = {{"MachineA", pairs, 0}, {nullptr, nullptr, 0}};
    ui_add_radio_commands(groups);
    resource_set("MachineA", 1);
    std::map<int, int> marks = checks_shown();
    EXPECT_EQ(marks.at(50020), 1);
    EXPECT_EQ(marks.at(50021), 0);
    EXPECT_EQ(marks.at(50022), 1);
    EXPECT_EQ(marks.at(50023), 0);
}

// Swap joysticks (Alt+J): the two ports trade their devices and key sets,
// and a second swap puts everything back.
TEST_F(menu_commands, swap_joysticks_trades_the_ports_settings)
{
    ASSERT_EQ(joystick_host_register_settings(), 0);
    ASSERT_EQ(resource_set("JoyDevice1", 1), 0); // the keypad
    ASSERT_EQ(resource_set("JoyDevice2", 2), 0); // key set A
    ASSERT_EQ(resource_set("KeySet1North", 17), 0);
    ui_dispatch_command(40184, main_window);
    int device1 = -1, device2 = -1, north1 = -1, north2 = -1;
    resource_get("JoyDevice1", &device1);
    resource_get("JoyDevice2", &device2);
    resource_get("KeySet1North", &north1);
    resource_get("KeySet2North", &north2);
    EXPECT_EQ(device1, 2);
    EXPECT_EQ(device2, 1);
    EXPECT_EQ(north2, 17);
    EXPECT_NE(north1, 17);
    ui_dispatch_command(40184 + UI_ACCELERATOR_FLAG, main_window);
    resource_get("JoyDevice1", &device1);
    resource_get("KeySet1North", &north1);
    EXPECT_EQ(device1, 1);
    EXPECT_EQ(north1, 17);
}

// ---- every menu item acts ---------------------------------------------------------

// The settings behind the machine's own toggles and radio groups.
int machine_values[8];
int machine_set(int value, int which)
{
    machine_values[which] = value;
    return 0;
}
const resource_declaration machine_settings[] = {
    resource_int("VICIIDoubleSize", 0, &machine_values[0], machine_set, 0),
    resource_int("VICIIDoubleScan", 0, &machine_values[1], machine_set, 1),
    resource_int("VICIIScale2x", 0, &machine_values[2], machine_set, 2),
    resource_int("PALEmulation", 0, &machine_values[3], machine_set, 3),
    resource_int("VICIIVideoCache", 0, &machine_values[4], machine_set, 4),
    resource_int("Mouse", 0, &machine_values[5], machine_set, 5),
    resource_int("CartridgeReset", 0, &machine_values[6], machine_set, 6),
    resource_int("CartridgeMode", 0, &machine_values[7], machine_set, 7),
    resource_end(),
};

std::map<std::string, int> joystick_settings(void)
{
    std::map<std::string, int> values;
    for (const char *name : {"JoyDevice1", "JoyDevice2"}) {
        int value = 0;
        if (resource_get(name, &value) == 0)
            values[name] = value;
    }
    return values;
}

const machine_menu_cartridge_ops recording_cartridge = {
    [](int kind, const char *) {
        calls.push_back("cartridge attach " + std::to_string(kind));
        return 0;
    },
    [] { calls.push_back("cartridge detach"); },
    [] { calls.push_back("cartridge default"); },
    [] { calls.push_back("cartridge freeze"); },
};

// Every item of the menu, with the C64's handler installed as at start-up:
// each one changes a setting, asks the front end for something, posts a
// trap or a reset, or says in the status bar that its part is not there.
TEST_F(menu_commands, every_menu_item_acts_or_says_it_is_not_available)
{
    // The settings commands write and read a file: never the user's own.
    saved_env config("XDG_CONFIG_HOME");
    temp_dir dir;
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    ASSERT_EQ(resource_add_table(machine_settings), 0);
    ASSERT_EQ(joystick_host_register_settings(), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    ASSERT_EQ(resource_set("JoyDevice1", 1), 0); // swap has two different ports to trade
    ASSERT_EQ(machine_menu_setup(), 0);
    machine_menu_set_cartridge_ops(&recording_cartridge);
    // The dialogs the desktop front end does not have.
    dialogs_missing = {40093, 40030};
    // Values no radio item holds, so that every radio item changes its own.
    resource_set("RefreshRate", 77);
    resource_set("Speed", 30);
    resource_set("MachineVideoStandard", 5);
    resource_set("EventStartMode", 9);
    resource_set("CartridgeMode", 9);
    // These act on an image, a tape, a list or a quick snapshot the fixture
    // does not hold, and with none of them do nothing; their own modules'
    // tests cover them.
    const std::set<int> need_media = {40151, 40014, 40016, 40017, 40018, 40019, 40020, 40160, 40161,
                                      40162, 40163, 40164, 40165, 40166, 40170, 40171, 40172,
                                      40173};
    int items = 0;
    for (int i = 0; i < ui_main_menu_size; i++) {
        const ui_menu_item &row = ui_main_menu[i];
        if (row.kind != UI_MENU_ITEM || need_media.count(row.command) != 0)
            continue;
        SCOPED_TRACE(row.command);
        ui_show_status_text("");
        std::vector<int> machine_before(std::begin(machine_values), std::end(machine_values));
        std::map<std::string, int> joysticks_before = joystick_settings();
        std::string effect = effect_of(row.command);
        if (joystick_settings() != joysticks_before)
            effect += "joysticks; ";
        std::vector<int> machine_after(std::begin(machine_values), std::end(machine_values));
        std::string status = ui_status_get()->text;
        EXPECT_TRUE(!effect.empty() || machine_before != machine_after || !status.empty())
            << ui_menu_item_name(row.command);
        if (ui_is_paused())
            ui_toggle_pause();
        items++;
    }
    EXPECT_GT(items, 90);
    machine_menu_set_cartridge_ops(nullptr);
}

// What the status bar says for each part that is not there yet.
TEST_F(menu_commands, parts_not_there_yet_name_their_item_in_the_status_bar)
{
    ASSERT_EQ(machine_menu_setup(), 0);
    dialogs_missing = {40093, 40030};
    static const struct {
        int command;
        const char *status;
    } cases[] = {
        {40093, "Not available yet: Device settings"},
        {40030, "Not available yet: Drive settings"},
        // A dialog the front end has says nothing.
        {40144, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        ui_show_status_text("");
        ui_dispatch_command(c.command, main_window);
        EXPECT_STREQ(ui_status_get()->text, c.status);
    }
    // Without a front end at all every dialog is missing.
    ui_set_command_hooks(nullptr);
    ui_dispatch_command(40221, main_window);
    EXPECT_STREQ(ui_status_get()->text, "Not available yet: Printer settings");
    ui_dispatch_command(40202, main_window);
    EXPECT_STREQ(ui_status_get()->text, "Not available yet: SID settings");
}

// The monitor command (menu and Alt+M) asks the main processor to stop at
// its next instruction boundary; a paused processor takes no such request.
TEST_F(menu_commands, the_monitor_command_asks_for_a_stop_unless_paused)
{
    ASSERT_EQ(machine_menu_setup(), 0);
    interrupt_state *saved = maincpu_interrupts;
    for (int command : {40146, 40146 + UI_ACCELERATOR_FLAG}) {
        SCOPED_TRACE(command);
        maincpu_interrupts = interrupt_state_create();
        ui_show_status_text("");
        ui_dispatch_command(command, main_window);
        EXPECT_EQ(maincpu_interrupts->pending & IK_TRAP, IK_TRAP);
        EXPECT_STREQ(ui_status_get()->text, "");
        interrupt_state_delete(maincpu_interrupts);

        maincpu_interrupts = interrupt_state_create();
        // Pausing is a trap of its own, which the command leaves alone.
        ui_toggle_pause();
        ui_dispatch_command(command, main_window);
        ui_toggle_pause();
        EXPECT_EQ(maincpu_interrupts->trap_function, ui_pause_loop);
        interrupt_state_delete(maincpu_interrupts);
    }
    maincpu_interrupts = saved;
}

TEST_F(menu_commands, the_drive_reset_items_reset_that_drives_processor)
{
    ASSERT_EQ(machine_menu_setup(), 0);
    interrupt_state *saved[DRIVE_UNITS] = {drivecpu_int_status_units[0],
                                           drivecpu_int_status_units[1]};
    interrupt_state *drives[DRIVE_UNITS] = {interrupt_state_create(), interrupt_state_create()};
    drivecpu_int_status_units[0] = drives[0];
    drivecpu_int_status_units[1] = drives[1];
    ui_show_status_text("");
    ui_dispatch_command(40008, main_window);
    EXPECT_EQ(drives[1]->pending & IK_RESET, IK_RESET);
    EXPECT_EQ(drives[0]->pending & IK_RESET, 0u);
    ui_dispatch_command(40007, main_window);
    EXPECT_EQ(drives[0]->pending & IK_RESET, IK_RESET);
    EXPECT_STREQ(ui_status_get()->text, "");

    // A program without the drive units has no processor to reset.
    drivecpu_int_status_units[0] = drivecpu_int_status_units[1] = nullptr;
    ui_dispatch_command(40007, main_window);
    EXPECT_STREQ(ui_status_get()->text, "Not available yet: Reset > Drive #8");
    ui_dispatch_command(40008, main_window);
    EXPECT_STREQ(ui_status_get()->text, "Not available yet: Reset > Drive #9");
    drivecpu_int_status_units[0] = saved[0];
    drivecpu_int_status_units[1] = saved[1];
    for (interrupt_state *drive : drives)
        interrupt_state_delete(drive);
}

// Alt+U records into a WAV file through the "wav" device and, the next
// time, gives back the device that played before, whatever its name.
TEST_F(menu_commands, sound_recording_switches_to_the_wav_device_and_back)
{
    static char *device_name = nullptr, *device_arg = nullptr;
    static const resource_declaration sound_settings[] = {
        resource_string("SoundDeviceName", "", &device_name,
                        [](const char *v, int) { string_assign(&device_name, v); return 0; }),
        resource_string("SoundDeviceArg", "", &device_arg,
                        [](const char *v, int) { string_assign(&device_arg, v); return 0; }),
        resource_end(),
    };
    ASSERT_EQ(resource_add_table(sound_settings), 0);
    const std::string long_name(40, 'd'); // longer than any fixed buffer would hold
    ASSERT_EQ(resource_set("SoundDeviceName", long_name.c_str()), 0);
    ASSERT_EQ(resource_set("SoundDeviceArg", "hw:1"), 0);
    ASSERT_EQ(resource_set("Sound", 0), 0);

    // Cancelled: nothing changes.
    EXPECT_EQ(effect_of(40083 + UI_ACCELERATOR_FLAG),
              "before main; save main 'Save sound file' 5 Default; after main; ");
    EXPECT_EQ(std::string(device_name), long_name);

    temp_dir dir;
    open_answer = dir.file("take");
    EXPECT_EQ(effect_of(40083), "before main; save main 'Save sound file' 5 Default; after main; Sound=1; ");
    EXPECT_STREQ(device_name, "wav");
    EXPECT_EQ(std::string(device_arg), dir.file("take.wav"));
    EXPECT_STREQ(ui_status_get()->text, "Recording wav...");

    // The second time stops without a dialog.
    EXPECT_EQ(effect_of(40083), "");
    EXPECT_EQ(std::string(device_name), long_name);
    EXPECT_STREQ(device_arg, "hw:1") << "the device's own argument, not the WAV file";
    EXPECT_STREQ(ui_status_get()->text, "");
}

TEST_F(menu_commands, the_monitor_says_nothing_while_paused)
{
    ui_toggle_pause();
    ui_show_status_text("");
    ui_dispatch_command(40146, main_window);
    EXPECT_STREQ(ui_status_get()->text, "");
}

TEST_F(menu_commands, menu_item_names_follow_their_submenus_without_marks)
{
    EXPECT_EQ(ui_menu_item_name(40044), "Attach cartridge image > Atomic Power image");
    EXPECT_EQ(ui_menu_item_name(40067), "Attach cartridge image > Expert Cartridge > Off");
    // Out of the submenus again: the items after them stand alone.
    EXPECT_EQ(ui_menu_item_name(40059), "Detach cartridge image");
    EXPECT_EQ(ui_menu_item_name(40129), "Warp mode");
    EXPECT_EQ(ui_menu_item_name(40152), "command 40152");
}

} // namespace
