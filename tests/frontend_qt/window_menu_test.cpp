// The emulation window's menus and keys: the menu bar holds the main menu
// item for item; its items and the Alt accelerators deliver their commands;
// keys that are no accelerator do nothing of the kind; the check marks are
// computed afresh when a menu opens.
#include "emulation_window_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "machine/c64mem.h"

namespace {

// The menu bar written out in the menu table's form.
void flatten_menu(const QMenu *menu, std::vector<ui_menu_item> *items, std::vector<QByteArray> *texts)
{
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items->push_back({UI_MENU_SEPARATOR, nullptr, 0});
        } else if (action->menu() != nullptr) {
            texts->push_back(action->text().toUtf8());
            items->push_back({UI_MENU_SUBMENU, nullptr, 0});
            flatten_menu(action->menu(), items, texts);
            items->push_back({UI_MENU_END, nullptr, 0});
        } else {
            texts->push_back(action->text().toUtf8());
            items->push_back({UI_MENU_ITEM, nullptr, action->data().toInt()});
        }
    }
}

std::string describe(const ui_menu_item &item, const char *text)
{
    static const char *const kinds[] = {"item", "separator", "submenu", "end", "top"};
    std::string shown = kinds[item.kind];
    if (text != nullptr) {
        shown += " \"";
        shown += text;
        shown += '"';
    }
    if (item.command != 0) {
        shown += ' ';
        shown += std::to_string(item.command);
    }
    return shown;
}

TEST_F(emulation_window_test, menu_bar_holds_the_main_menu_item_for_item)
{
    const QList<QAction *> top = window->menuBar()->actions();
    std::vector<std::string> names;
    for (QAction *menu : top)
        names.push_back(menu->text().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{"&File", "Sna&pshot", "&Options", "S&ettings", "&Help"}));

    std::vector<ui_menu_item> items;
    std::vector<QByteArray> texts;
    for (QAction *menu : top) {
        ASSERT_NE(menu->menu(), nullptr);
        texts.push_back(menu->text().toUtf8());
        items.push_back({UI_MENU_TOP, nullptr, 0});
        flatten_menu(menu->menu(), &items, &texts);
        items.push_back({UI_MENU_END, nullptr, 0});
    }
    std::vector<std::string> shown, wanted;
    size_t text = 0;
    for (const ui_menu_item &item : items) {
        bool named = item.kind == UI_MENU_ITEM || item.kind == UI_MENU_SUBMENU || item.kind == UI_MENU_TOP;
        shown.push_back(describe(item, named ? texts[text++].constData() : nullptr));
    }
    for (int i = 0; i < ui_main_menu_size; i++)
        wanted.push_back(describe(ui_main_menu[i], ui_main_menu[i].text));
    EXPECT_EQ(shown, wanted);
}

TEST_F(emulation_window_test, menu_items_dispatch_their_commands)
{
    struct item_case {
        int command;
        const char *setting;
        int expected; // -1: the setting's old value inverted
    };
    const item_case cases[] = {
        {40129, "WarpMode", -1},
        {40122, "Speed", 50},
        {40120, "Speed", 200},
        {40021, "Sound", -1},
    };
    for (const item_case &c : cases) {
        SCOPED_TRACE(c.command);
        QAction *action = item(c.command);
        ASSERT_NE(action, nullptr);
        int before = setting(c.setting);
        action->trigger();
        EXPECT_EQ(setting(c.setting), c.expected < 0 ? !before : c.expected);
    }
}

// Fills a stretch of RAM no start-up code touches; a power cycle fills it
// with the power-on pattern, a soft reset leaves it.
constexpr uint16_t MARK_AT = 0xc000, MARK_SIZE = 256;

void mark_ram(void)
{
    for (int i = 0; i < MARK_SIZE; i++)
        mem_main_ram[MARK_AT + i] = static_cast<uint8_t>(i * 7 + 3);
}

bool ram_marked(void)
{
    for (int i = 0; i < MARK_SIZE; i++)
        if (mem_main_ram[MARK_AT + i] != static_cast<uint8_t>(i * 7 + 3))
            return false;
    return true;
}

TEST_F(emulation_window_test, alt_keys_deliver_accelerators_and_other_keys_do_not)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    activate_window();
    struct key_case {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool toggles_warp, power_cycles;
    };
    const key_case cases[] = {
        {"Alt+W: warp mode", Qt::Key_W, Qt::AltModifier, true, false},
        {"W alone is the C64's key", Qt::Key_W, Qt::NoModifier, false, false},
        {"Ctrl+Alt+W is no accelerator", Qt::Key_W, Qt::AltModifier | Qt::ControlModifier, false, false},
        {"Alt+G is no accelerator", Qt::Key_G, Qt::AltModifier, false, false},
        {"Alt+R: soft reset", Qt::Key_R, Qt::AltModifier, false, false},
        {"Ctrl+Alt+R: hard reset", Qt::Key_R, Qt::AltModifier | Qt::ControlModifier, false, true},
    };
    for (const key_case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emulated time runs at full host speed for the resets.
        ASSERT_EQ(resource_set("WarpMode", 1), 0);
        int warp = setting("WarpMode");
        mark_ram();
        QTest::keyClick(window, c.key, c.modifiers);
        EXPECT_EQ(setting("WarpMode"), c.toggles_warp ? !warp : warp);
        EXPECT_EQ(ram_marked(), !c.power_cycles);
        EXPECT_EQ(ui_is_paused(), 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(ui_quit_requested(), 0);
        EXPECT_TRUE(scripted_boxes.empty());
        // Let any reset happen, and the machine come back to its prompt.
        run_seconds(3);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    }
}

TEST_F(emulation_window_test, check_marks_follow_the_settings_when_a_menu_opens)
{
    const int speed_items[] = {40120, 40121, 40122, 40123, 40124, 40125, 40126};
    struct speed_case {
        int speed, checked_item;
    };
    // 30 is none of the listed speeds: only the custom item is checked.
    const speed_case speeds[] = {{30, 40126}, {50, 40122}, {0, 40125}, {200, 40120}};
    for (const speed_case &c : speeds) {
        SCOPED_TRACE(c.speed);
        ASSERT_EQ(resource_set("Speed", c.speed), 0);
        open_menu_of(40126);
        for (int command : speed_items)
            EXPECT_EQ(checked(command), command == c.checked_item) << command;
    }

    for (int warp : {1, 0}) {
        ASSERT_EQ(resource_set("WarpMode", warp), 0);
        open_menu_of(40129);
        EXPECT_EQ(checked(40129), warp == 1);
    }

    // Paused between the two commands: the processor does not run, so the
    // pause loop is never entered.
    item(UI_CMD_PAUSE)->trigger();
    open_menu_of(UI_CMD_PAUSE);
    EXPECT_TRUE(checked(UI_CMD_PAUSE));
    item(UI_CMD_PAUSE)->trigger();
    open_menu_of(UI_CMD_PAUSE);
    EXPECT_FALSE(checked(UI_CMD_PAUSE));
}

// The marks read settings of parts this start may lack (the drives): an
// absent one is skipped without a warning in the log.
TEST_F(emulation_window_test, opening_the_file_and_options_menus_logs_no_unknown_setting)
{
    const std::string log_path = test_machine_home_file("qarn.log");
    auto log_text = [&] {
        std::ifstream file(log_path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    };
    const size_t before = log_text().size();
    int opened = 0;
    for (QAction *top : window->menuBar()->actions()) {
        if (top->text() != "&File" && top->text() != "&Options")
            continue;
        ASSERT_NE(top->menu(), nullptr);
        Q_EMIT top->menu()->aboutToShow();
        Q_EMIT top->menu()->aboutToHide();
        opened++;
    }
    EXPECT_EQ(opened, 2);
    const std::string added = log_text().substr(before);
    EXPECT_EQ(added.find("unknown resource"), std::string::npos) << added;
}

} // namespace
