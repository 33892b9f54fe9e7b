// The fliplist's menu commands on unit 8, and the default fliplist written
// on a settings save.
#include "../media/fliplist_fixture.h"
#include "frontend/ui.h"
#include "frontend/ui_command.h"

namespace {

TEST_F(fliplists, the_menu_adds_removes_and_steps_the_list_of_unit_8)
{
    std::string a = disk("a.d64", "DISK A"), b = disk("b.d64", "DISK B");
    struct command {
        int number;
        std::string attach_first; // "" for none
        names list;
        std::string on_unit_8;
    };
    // The rows build on each other: each list is what the row before left. Adding puts the
    // attached disk in front. Stepping turns the list and attaches its new first entry; with two
    // entries both directions give the same order. Removing takes the first entry and leaves the
    // disk in the drive, so B stays attached after both are gone. The accelerator flag changes
    // nothing.
    const command commands[] = {
        {40170, a, {a}, a},     {40170 + UI_ACCELERATOR_FLAG, b, {b, a}, b},
        {40172, "", {a, b}, a}, {40172 + UI_ACCELERATOR_FLAG, "", {b, a}, b},
        {40173, "", {a, b}, a}, {40173 + UI_ACCELERATOR_FLAG, "", {b, a}, b},
        {40171, "", {a}, b},    {40171 + UI_ACCELERATOR_FLAG, "", {}, b},
    };
    for (const command &c : commands) {
        SCOPED_TRACE(c.number);
        if (!c.attach_first.empty()) {
            ASSERT_EQ(
                logged_result([&] { return attach_image_to_unit(8, c.attach_first.c_str()); }), 0);
        }
        logged([&] { ui_dispatch_command(c.number, nullptr); });
        EXPECT_EQ(list_of(8), c.list);
        EXPECT_EQ(disk_name_on(8), c.on_unit_8);
    }
}

TEST_F(fliplists, saving_the_settings_writes_the_default_fliplist_and_empty_lists_remove_it)
{
    saved_env config("XDG_CONFIG_HOME");
    // Sends the saved files to the test's own directory.
    setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    add(8, "A");
    add(9, "D");
    logged([] { ui_dispatch_command(40090, nullptr); });
    EXPECT_EQ(dir.read("qarn/fliplist-C64.qfl"), "# Qarn fliplist file\n\nUNIT 8\nA\nUNIT 9\nD\n");

    fliplist_clear(8);
    fliplist_clear(9);
    logged([] { ui_dispatch_command(40090, nullptr); });
    // Saving with every list empty deletes the earlier file instead of leaving old entries or a
    // bare header.
    EXPECT_FALSE(file_exists(dir.file("qarn/fliplist-C64.qfl").c_str()));
}

} // namespace
