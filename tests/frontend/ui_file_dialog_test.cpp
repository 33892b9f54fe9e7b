// The file dialogs' rules without a toolkit: which filter a dialog offers
// first after the last eight choices, the name a new image gets, and the
// start folder and name each kind remembers.
#include "frontend/ui_file_dialog.h"

#include <gtest/gtest.h>

#include "core/resources.h"
#include "frontend/ui.h"

namespace {

constexpr int ALL = 0, PALETTE = 1, DISK = 3, TAPE = 4, ZIPPED = 5, AUTOSTART = 8;

TEST(file_dialog_rules, the_newest_filter_of_the_mask_is_offered_first)
{
    struct preselect_case {
        std::vector<int> history; // oldest first
        int mask;
        int position;
    };
    const preselect_case cases[] = {
        {{}, UI_MASK_DISK, 0},
        // Zipped files picked in a tape dialog: the disk dialog lists
        // all, disk, zipped.
        {{TAPE, ZIPPED}, UI_MASK_DISK, 2},
        {{ZIPPED, DISK}, UI_MASK_DISK, 1},
        // The palette dialog: the newer of its two among the last eight.
        {{PALETTE, DISK, ALL, TAPE}, UI_MASK_PALETTE, 0},
        {{ALL, PALETTE, DISK, TAPE}, UI_MASK_PALETTE, 1},
        // Nine choices: the first has gone from the ring.
        {{PALETTE, DISK, DISK, DISK, DISK, DISK, DISK, DISK, DISK}, UI_MASK_PALETTE, 0},
        // The autostart dialog lists its own filter first.
        {{}, UI_MASK_AUTOSTART, 0},
        {{TAPE}, UI_MASK_AUTOSTART, 3},
        {{AUTOSTART}, UI_MASK_AUTOSTART, 0},
    };
    for (const preselect_case &c : cases) {
        ui_file_reset_history();
        for (int bit : c.history)
            ui_file_record_filter(bit);
        EXPECT_EQ(ui_file_preselect(c.mask), c.position) << "mask " << c.mask;
    }
    ui_file_reset_history();
}

TEST(file_dialog_rules, filters_list_programs_with_autostart_and_every_disk_kind)
{
    const std::vector<int> bits = ui_file_mask_bits(UI_MASK_AUTOSTART);
    ASSERT_EQ(bits, (std::vector<int>{AUTOSTART, ALL, DISK, TAPE, ZIPPED}));
    const std::string autostart = ui_file_filter_qt_text(AUTOSTART);
    for (const char *pattern : {"*.prg", "*.p00", "*.d64", "*.d67", "*.t64", "*.tap"})
        EXPECT_NE(autostart.find(pattern), std::string::npos) << pattern;
    // Qt splits the patterns at blanks only.
    EXPECT_EQ(autostart.find(';'), std::string::npos) << autostart;
    EXPECT_NE(ui_file_filter_qt_text(DISK).find("*.d67 *.d71"), std::string::npos);
    EXPECT_EQ(ui_file_filter_qt_text(ALL), "All files (*)");
}

TEST(file_dialog_rules, a_new_image_name_gets_the_type_extension_when_it_has_none)
{
    struct name_case {
        const char *typed;
        int type; // -1 tape
        const char *name;
        int known;
    };
    const name_case cases[] = {
        {"games", 3, "games.d81", 1},
        {"games", 0, "games.d64", 1},
        {"games.prg", 3, "games.prg", 0},
        {"X.D64", 3, "X.D64", 1},
        {"x.d6", 0, "x.d6", 0},
        {"x.d64.gz", 0, "x.d64.gz", 0},
        {"dir.x/plain", 7, "dir.x/plain.d67", 1},
        {"take", -1, "take.tap", 1},
        {"take.raw", -1, "take.raw", 1},
    };
    for (const name_case &c : cases) {
        int known = -1;
        EXPECT_EQ(ui_file_new_image_name(c.typed, c.type, &known), c.name) << c.typed;
        EXPECT_EQ(known, c.known) << c.typed;
    }
}

TEST(file_dialog_rules, each_kind_starts_in_the_folder_of_its_last_file)
{
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(ui_register_settings(), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    ui_file_reset_history();
    EXPECT_EQ(ui_file_last_name(UI_KIND_DISK), nullptr);
    resource_set("InitialDefaultDir", "/general");
    EXPECT_STREQ(ui_file_start_dir(UI_KIND_DISK), "/general");

    ui_file_remember_choice(UI_KIND_DISK, "/disks/games/game.d64");
    ui_file_remember_choice(UI_KIND_TAPE, "/tape.tap");
    EXPECT_STREQ(ui_file_last_name(UI_KIND_DISK), "game.d64");
    EXPECT_STREQ(ui_initial_dir("Disk"), "/disks/games");
    EXPECT_STREQ(ui_file_start_dir(UI_KIND_DISK), "/disks/games");
    EXPECT_STREQ(ui_file_start_dir(UI_KIND_TAPE), "/");
    EXPECT_STREQ(ui_file_last_name(UI_KIND_TAPE), "tape.tap");
    EXPECT_EQ(ui_file_last_name(UI_KIND_AUTOSTART), nullptr);
    EXPECT_STREQ(ui_file_start_dir(UI_KIND_AUTOSTART), "/general");
    ui_file_reset_history();
    ui_release_settings();
    resource_store_free();
}

} // namespace
