// The C64's own menu commands as the dispatcher delivers them: the video
// and mouse toggles (Alt+Q among them), the Expert cartridge's switch and
// its check marks, the cartridge attach items with their dialogs, the
// freeze button and the machine's settings dialogs.
// The front end and the cartridge port are recording fakes.
#include "frontend/ui_machine_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "frontend/ui.h"
#include "machine/keyboard.h"

namespace {

std::vector<std::string> calls; // what the front end and the port were asked
ui_window *const main_window = reinterpret_cast<ui_window *>(0x1000);
ui_window *const other_window = reinterpret_cast<ui_window *>(0x2000);
std::string open_answer; // "" cancels the dialog
int attach_answer;

std::string window_name(ui_window *w)
{
    return w == main_window ? "main" : w == other_window ? "other" : "none";
}

const ui_command_hooks fake_hooks = {
    nullptr,
    nullptr,
    [](ui_window *w, const char *title, int filter, const char *kind, int *index) -> char * {
        calls.push_back("open " + window_name(w) + " '" + title + "' " + std::to_string(filter)
                        + " " + kind + (index != nullptr ? " listing" : ""));
        return open_answer.empty() ? nullptr : string_dup(open_answer.c_str());
    },
    nullptr,
    [](ui_window *) { calls.push_back("before"); },
    [](ui_window *) { calls.push_back("after"); },
    nullptr,
    [](ui_window *w, int command) {
        calls.push_back("dialog " + window_name(w) + " " + std::to_string(command));
        return 0;
    },
    nullptr,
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

bool matrix_clear(void)
{
    for (uint32_t row : keyboard_key_matrix)
        if (row != 0)
            return false;
    return true;
}

const machine_menu_cartridge_ops fake_port = {
    [](int kind, const char *path) {
        calls.push_back("attach " + std::to_string(kind) + " "
                        + (path != nullptr ? path : "(no file)"));
        return attach_answer;
    },
    [] { calls.push_back("detach"); },
    [] { calls.push_back("default"); },
    [] { calls.push_back(matrix_clear() ? "freeze (matrix clear)" : "freeze (key held)"); },
};

// The settings the machine's tables name; the video and mouse modules
// register the real ones, which need a machine around them.
const char *const machine_settings[] = {
    "VICIIDoubleSize", "VICIIDoubleScan", "VICIIScale2x", "PALEmulation",
    "VICIIVideoCache", "Mouse",           "CartridgeReset", "CartridgeMode",
};
constexpr int SETTING_COUNT = sizeof machine_settings / sizeof machine_settings[0];
int values[SETTING_COUNT];
int set_value(int value, int which)
{
    values[which] = value;
    return 0;
}
const resource_declaration fake_settings[] = {
    resource_int(machine_settings[0], 0, &values[0], set_value, 0),
    resource_int(machine_settings[1], 0, &values[1], set_value, 1),
    resource_int(machine_settings[2], 0, &values[2], set_value, 2),
    resource_int(machine_settings[3], 0, &values[3], set_value, 3),
    resource_int(machine_settings[4], 1, &values[4], set_value, 4),
    resource_int(machine_settings[5], 0, &values[5], set_value, 5),
    resource_int(machine_settings[6], 0, &values[6], set_value, 6),
    resource_int(machine_settings[7], 1, &values[7], set_value, 7),
    resource_end(),
};

std::map<std::string, int> read_settings(void)
{
    std::map<std::string, int> out;
    for (const char *name : machine_settings) {
        int value = 0;
        if (resource_get(name, &value) == 0)
            out[name] = value;
    }
    return out;
}

class machine_menu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(resource_add_table(fake_settings), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ui_select_backend(&fake_backend);
        ui_set_command_hooks(&fake_hooks);
        machine_menu_set_cartridge_ops(&fake_port);
        ASSERT_EQ(machine_menu_setup(), 0);
        keyboard_matrix_clear();
        calls.clear();
        open_answer.clear();
        attach_answer = 0;
    }
    void TearDown() override
    {
        ui_set_machine_command_handler(nullptr);
        ui_add_toggle_commands(nullptr);
        ui_add_radio_commands(nullptr);
        machine_menu_set_cartridge_ops(nullptr);
        ui_set_command_hooks(nullptr);
        ui_select_backend(nullptr);
        keyboard_matrix_clear();
        resource_store_free();
    }

    // What one command did, through the whole dispatcher: the calls made
    // and the settings that changed, as one line.
    static std::string effect_of(int command, ui_window *window = main_window)
    {
        std::map<std::string, int> before = read_settings();
        calls.clear();
        ui_dispatch_command(command, window);
        std::string effect;
        for (const std::string &c : calls)
            effect += c + "; ";
        for (const auto &[name, value] : read_settings())
            if (before[name] != value)
                effect += name + "=" + std::to_string(value) + "; ";
        return effect;
    }

    static std::map<int, int> checks_shown(void)
    {
        static std::map<int, int> marks;
        marks.clear();
        ui_refresh_menu_checks(main_window,
                               [](ui_window *, int command, int checked) { marks[command] = checked; });
        return marks;
    }
};

struct effect_case {
    int command;
    const char *effect;
};

TEST_F(machine_menu, each_machine_command_has_its_effect)
{
    static const effect_case cases[] = {
        // Alt+Q arrives as the accelerator form and toggles the mouse too.
        {40187, "Mouse=1; "},
        {40187 + UI_ACCELERATOR_FLAG, "Mouse=1; "},
        {40022, "VICIIDoubleSize=1; "},
        {40025, "VICIIVideoCache=0; "},
        {40070, "CartridgeReset=1; "},
        {40069, "CartridgeMode=2; "},
        // Items without an accelerator ignore the accelerator form.
        {40022 + UI_ACCELERATOR_FLAG, ""},
        {40040 + UI_ACCELERATOR_FLAG, ""},
        // Alt+Z clears the key matrix, then presses freeze.
        {40149, "freeze (matrix clear); "},
        {40149 + UI_ACCELERATOR_FLAG, "freeze (matrix clear); "},
        {40058, "default; "},
        {40059, "detach; "},
        {40066, "attach 6 (no file); "},
        // The dialogs belong to the window the command came from.
        {40030, "dialog other 40030; "},
        {40130, "dialog other 40130; "},
        {40180, "dialog other 40180; "},
        {40202, "dialog other 40202; "},
        {40210, "dialog other 40210; "},
        {40213, "dialog other 40213; "},
        // Numbers between the machine's items are nobody's.
        {40051, ""},
        {40060, ""},
    };
    for (const effect_case &c : cases) {
        SCOPED_TRACE(c.command);
        keyboard_set_matrix_key_now(1, 2, 1); // a key held while the menu is used
        EXPECT_EQ(effect_of(c.command, other_window), c.effect);
        keyboard_matrix_clear();
        ASSERT_EQ(resource_apply_factory_values(), 0);
    }
}

TEST_F(machine_menu, expert_switch_marks_follow_cartridge_mode_each_time_the_menu_opens)
{
    struct mode_case {
        int mode;
        int off, prg, on;
    };
    static const mode_case cases[] = {
        {0, 1, 0, 0},
        {1, 0, 1, 0},
        {2, 0, 0, 1},
        {7, 0, 0, 0}, // a value the switch does not have: no position checked
    };
    for (const mode_case &c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(resource_set("CartridgeMode", c.mode), 0);
        std::map<int, int> marks = checks_shown();
        EXPECT_EQ(marks[40067], c.off);
        EXPECT_EQ(marks[40068], c.prg);
        EXPECT_EQ(marks[40069], c.on);
    }
    // Choosing a position through the menu moves the mark with it.
    ui_dispatch_command(40067, main_window);
    EXPECT_EQ(checks_shown()[40067], 1);
}

TEST_F(machine_menu, toggle_marks_show_their_settings)
{
    ASSERT_EQ(resource_set("Mouse", 1), 0);
    std::map<int, int> marks = checks_shown();
    EXPECT_EQ(marks[40187], 1);
    EXPECT_EQ(marks[40022], 0);
    EXPECT_EQ(marks[40025], 1); // the video cache is on from the start
}

struct cartridge_case {
    int command;
    const char *effect;
};

TEST_F(machine_menu, a_chosen_file_is_attached_as_the_items_cartridge_kind)
{
    // 6 is the CRT filter set, 7 the raw one (after the six sets before them).
    static const cartridge_case cases[] = {
        {40040, "open main 'Attach CRT cartridge image' 6 Cart; attach 0 /x.crt; "},
        {40041, "open main 'Attach raw 8KB cartridge image' 7 Cart; attach -3 /x.crt; "},
        {40042, "open main 'Attach raw 16KB cartridge image' 7 Cart; attach -2 /x.crt; "},
        {40043, "open main 'Attach Action Replay cartridge image' 7 Cart; attach 1 /x.crt; "},
        {40044, "open main 'Attach Atomic Power cartridge image' 7 Cart; attach 9 /x.crt; "},
        {40045, "open main 'Attach Epyx fastload cartridge image' 7 Cart; attach 10 /x.crt; "},
        {40046, "open main 'Attach IEEE interface cartridge image' 7 Cart; attach -11 /x.crt; "},
        {40047, "open main 'Attach Retro Replay cartridge image' 7 Cart; attach -5 /x.crt; "},
        {40048, "open main 'Attach Super Snapshot 4 cartridge image' 7 Cart; attach -4 /x.crt; "},
        {40049, "open main 'Attach Super Snapshot 5 cartridge image' 7 Cart; attach 20 /x.crt; "},
        {40050, "open main 'Attach IDE64 interface cartridge image' 7 Cart; attach -7 /x.crt; "},
    };
    ASSERT_EQ(UI_FILTER_CRT, 6);
    ASSERT_EQ(UI_FILTER_RAW, 7);
    open_answer = "/x.crt";
    for (const cartridge_case &c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(effect_of(c.command), c.effect);
    }
}

TEST_F(machine_menu, cancelling_the_cartridge_dialog_changes_nothing)
{
    for (int command = MACHINE_MENU_CART_FIRST; command <= MACHINE_MENU_CART_LAST; command++) {
        SCOPED_TRACE(command);
        std::string effect = effect_of(command);
        // Only the dialog itself: no attach, no message, no setting.
        EXPECT_EQ(effect.find("; "), effect.size() - 2) << effect;
        EXPECT_EQ(effect.rfind("open main '", 0), 0u) << effect;
    }
}

TEST_F(machine_menu, a_cartridge_that_does_not_attach_is_reported)
{
    open_answer = "/broken.bin";
    attach_answer = -1;
    EXPECT_EQ(effect_of(40041),
              "open main 'Attach raw 8KB cartridge image' 7 Cart; attach -3 /broken.bin; "
              "box QARN Error!: Invalid cartridge image; ");
    EXPECT_EQ(effect_of(40066), "attach 6 (no file); box QARN Error!: Invalid cartridge; ");

    // A port without cartridge kinds attaches nothing, and says so.
    machine_menu_set_cartridge_ops(nullptr);
    EXPECT_EQ(effect_of(40040),
              "open main 'Attach CRT cartridge image' 6 Cart; "
              "box QARN Error!: Invalid cartridge image; ");
    EXPECT_EQ(effect_of(40059), "");
}

// "Bad cartridge config in UI!" guards a command of the attach range that
// the table lacks: with all eleven numbers in the table it cannot show.
// The whole range is run through the dispatcher, and every attach item of
// the main menu is checked to be one of the table's commands.
TEST_F(machine_menu, every_attach_item_of_the_menu_has_a_cartridge_entry)
{
    open_answer = "/x.bin";
    attach_answer = -1;
    for (int command = MACHINE_MENU_CART_FIRST; command <= MACHINE_MENU_CART_LAST; command++) {
        SCOPED_TRACE(command);
        EXPECT_EQ(effect_of(command).find("Bad cartridge config"), std::string::npos);
    }

    std::set<int> table;
    for (int i = 0; i < machine_menu_cartridge_count; i++)
        table.insert(machine_menu_cartridges[i].command);
    EXPECT_EQ(table.size(), 11u);
    int attach_items = 0;
    for (int i = 0; i < ui_main_menu_size; i++) {
        int command = ui_main_menu[i].command;
        if (ui_main_menu[i].kind == UI_MENU_ITEM && command >= MACHINE_MENU_CART_FIRST
            && command <= MACHINE_MENU_CART_LAST) {
            attach_items++;
            EXPECT_EQ(table.count(command), 1u) << command;
        }
    }
    EXPECT_EQ(attach_items, 11);
}

// A wrong number in a table would toggle or check an item the menu does
// not have (or another item's).
TEST_F(machine_menu, every_table_command_is_an_item_of_the_main_menu)
{
    std::set<int> items;
    for (int i = 0; i < ui_main_menu_size; i++)
        if (ui_main_menu[i].kind == UI_MENU_ITEM)
            items.insert(ui_main_menu[i].command);
    for (const ui_toggle_command *row = machine_menu_toggles; row->name != nullptr; row++)
        EXPECT_EQ(items.count(row->command & ~UI_ACCELERATOR_FLAG), 1u) << row->name;
    for (const ui_radio_group *g = machine_menu_radio_groups; g->name != nullptr; g++)
        for (const ui_radio_pair *p = g->pairs; p->command != 0; p++)
            EXPECT_EQ(items.count(p->command), 1u) << g->name << " " << p->value;
}

} // namespace
