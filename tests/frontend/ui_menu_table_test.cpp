// The main menu and its accelerator keys as the windows build them: every
// item, separator and submenu in order with its text as shown, the keys
// that deliver commands, and the shortcut names beside the items agreeing
// with those keys.
#include "frontend/ui_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The menu as an indented listing: "command text" for an item, "--" for
// a separator, the title alone for a menu or submenu.
std::string menu_listing(void)
{
    // Text collected so far, returned even when the table is broken, so a failing comparison shows
    // how far the walk got.
    std::string listing;
    // How many menus are open at this row. A top menu and a submenu each add one and an end row
    // takes one away, so a well-formed table comes back to 0 after its last row.
    int depth = 0;
    for (int i = 0; i < ui_main_menu_size; i++) {
        const ui_menu_item &item = ui_main_menu[i];
        // An end row carries no text of its own. It closes the innermost open menu, whether that
        // is a top menu or a submenu, and adds no line to the listing.
        if (item.kind == UI_MENU_END) {
            depth--;
            // Stop at once on an end row with nothing open. A depth of -1 would turn into a huge
            // size_t in the indent below and the string constructor would throw instead of giving
            // a readable mismatch.
            if (depth < 0)
                return listing + "<unbalanced end>\n";
            continue;
        }
        // Two spaces for each open menu. The depth is raised after the title has been added, so a
        // title lines up with its siblings: "Expert Cartridge" is met at depth 2 and gets four
        // spaces, its item "Enable" at depth 3 gets six.
        listing += std::string(static_cast<size_t>(2 * depth), ' ');
        switch (item.kind) {
        case UI_MENU_TOP:
            // A top menu belongs at depth 0. If an end row is missing before it, the marker lands
            // in front of its title and shows where the nesting went wrong.
            if (depth != 0)
                listing += "<menu inside a menu> ";
            listing += std::string(item.text) + "\n";
            depth++;
            break;
        case UI_MENU_SUBMENU:
            listing += std::string(item.text) + "\n";
            depth++;
            break;
        case UI_MENU_SEPARATOR:
            listing += "--\n";
            break;
        // Items reach this branch, and so would any kind not named above, printed with its command
        // number. The tab inside the text is kept, so the shortcut name is compared as well.
        default:
            listing += std::to_string(item.command) + " " + item.text + "\n";
            break;
        }
    }
    // Menus still open after the last row mean an end row is missing. The marker goes at the end
    // of the listing, after the rows that were read.
    if (depth != 0)
        listing += "<unclosed menu>\n";
    return listing;
}

// One literal per listing line, in table order. The & signs and the \t before a shortcut name are
// part of the text, and the command numbers are written out so that a renumbered command fails the
// comparison. A change to the menu table needs the same change here.
const char expected_menu[] =
    "&File\n"
    "  40004 &Autostart disk/tape image...\n"
    "  --\n"
    "  Attach &disk image\n"
    "    40009 Drive &8\tAlt+8\n"
    "    40010 Drive &9\tAlt+9\n"
    "    40011 Drive 1&0\tAlt+0\n"
    "    40012 Drive &11\tAlt+1\n"
    "  D&etach disk image\n"
    "    40016 Drive &8\n"
    "    40017 Drive &9\n"
    "    40018 Drive 1&0\n"
    "    40019 Drive &11\n"
    "    --\n"
    "    40020 &All\tAlt+A\n"
    "  &Flip list\n"
    "    40170 &Add current image\tAlt-I\n"
    "    40171 &Remove current image\tAlt-K\n"
    "    40172 Attach &next image\tAlt-N\n"
    "    40173 Attach &previous image\tAlt-B\n"
    "  --\n"
    "  40013 Attach &tape image...\tAlt+T\n"
    "  40014 Detac&h tape image\n"
    "  Datassette contro&l\n"
    "    40161 S&top\n"
    "    40160 &Start\n"
    "    40162 &Forward\n"
    "    40163 &Rewind\n"
    "    40164 Re&cord\n"
    "    40165 R&eset\n"
    "    40166 Reset C&ounter\n"
    "  --\n"
    "  Attach &cartridge image...\n"
    "    40040 &CRT image...\n"
    "    --\n"
    "    40041 Generic &8KB image...\n"
    "    40042 Generic &16KB image...\n"
    "    40043 &Action Replay image...\n"
    "    40044 Atomic &Power image...\n"
    "    40045 &Epyx fastload image...\n"
    "    40046 &IEEE488 interface image...\n"
    "    40047 &Retro Replay image...\n"
    "    40050 IDE&64 interface image...\n"
    "    40048 Super Snapshot &4 image...\n"
    "    40049 Super Snapshot &5 image...\n"
    "    Expert Cartridge\n"
    "      40066 Enable\n"
    "      --\n"
    "      40067 Off\n"
    "      40068 Prg\n"
    "      40069 On\n"
    "    --\n"
    "    40058 Set cartridge as &default\n"
    "    40070 Reset &on cart change\n"
    "  40059 Detach cartridge &image\n"
    "  40149 Cartridge free&ze\tAlt+Z\n"
    "  --\n"
    "  40003 &Pause\tAlt+Pause\n"
    "  40146 &Monitor\tAlt+M\n"
    "  &Reset\n"
    "    40005 &Hard\tCtrl+Alt+R\n"
    "    40006 &Soft\tAlt+R\n"
    "    --\n"
    "    40007 Drive #&8\n"
    "    40008 Drive #&9\n"
    "  --\n"
    "  40001 E&xit\tAlt+X\n"
    "Sna&pshot\n"
    "  40080 Load snapshot &image...\n"
    "  40081 Save sna&pshot image...\n"
    "  40151 &Load quicksnapshot image\tAlt+L\n"
    "  40150 &Save quicksnapshot image\tAlt+S\n"
    "  --\n"
    "  40084 Start/Stop &Recording\n"
    "  40085 Start/Stop Pl&ayback\n"
    "  Recording start mode\n"
    "    40086 &Save new snapshot\n"
    "    40087 &Load existing snapshot\n"
    "    40088 Start with &reset\n"
    "  --\n"
    "  40082 Save Screenshot\tAlt+C\n"
    "  40083 Start/Stop Soundshot\tAlt+U\n"
    "&Options\n"
    "  &Refresh rate\n"
    "    40100 &Auto\n"
    "    40101 1/&1\n"
    "    40102 1/&2\n"
    "    40103 1/&3\n"
    "    40104 1/&4\n"
    "    40105 1/&5\n"
    "    40106 1/&6\n"
    "    40107 1/&7\n"
    "    40108 1/&8\n"
    "    40109 1/&9\n"
    "    40110 1/1&0\n"
    "  &Maximum Speed\n"
    "    40120 &200%\n"
    "    40121 &100%\n"
    "    40122 &50%\n"
    "    40123 &20%\n"
    "    40124 1&0%\n"
    "    40125 No &limit\n"
    "    --\n"
    "    40126 &Custom\n"
    "  40129 &Warp mode\tAlt+W\n"
    "  --\n"
    "  40200 Fullscreen\tAlt+D\n"
    "  --\n"
    "  40025 Video &cache\n"
    "  40022 &Double size\n"
    "  40023 Dou&ble scan\n"
    "  40209 PAL Emulation\n"
    "  40219 Scale2x\n"
    "  --\n"
    "  40184 Swap &Joystick\tAlt+J\n"
    "  --\n"
    "  40021 &Sound playback\n"
    "  --\n"
    "  40024 &True drive emulation\n"
    "  40193 &Virtual device traps\n"
    "  --\n"
    "  Vide&o standard\n"
    "    40140 &PAL-G\n"
    "    40141 &NTSC-M\n"
    "    40142 &Old NTSC-M\n"
    "  --\n"
    "  40185 Emulator &Identification\n"
    "  40187 &1351 mouse emulation\tAlt+Q\n"
    "S&ettings\n"
    "  40210 &Video settings...\n"
    "  40093 &Device settings...\n"
    "  40030 D&rive settings...\n"
    "  40221 &Printer settings...\n"
    "  40188 D&atasette settings...\n"
    "  40130 &VIC-II settings...\n"
    "  40143 &Joystick settings...\n"
    "  40144 S&ound settings...\n"
    "  40202 S&ID settings...\n"
    "  40180 R&EU settings...\n"
    "  40212 RA&M settings...\n"
    "  40213 E&thernet settings...\n"
    "  --\n"
    "  40090 &Save current settings\n"
    "  40091 &Load saved settings\n"
    "  40092 Set de&fault settings\n"
    "  --\n"
    "  40199 Save settings on e&xit\n"
    "  40201 &Confirm on exit\n"
    "&Help\n"
    "  40002 &About...\n"
    "  --\n"
    "  40197 Command line &options\n"
    "  --\n"
    "  40194 &Contributors\n"
    "  40195 &License\n"
    "  40196 No &warranty\n"
    ;

// The whole table is compared as a single string, so a missing, extra, moved or reworded row
// fails, as does a submenu closed in the wrong place.
TEST(main_menu, holds_every_item_in_order_with_its_text)
{
    EXPECT_EQ(menu_listing(), expected_menu);
}

// The key named after the tab of an item's text ("Alt+8", "Alt-I",
// "Ctrl+Alt+R", "Alt+Pause") as an accelerator row, command left 0.
bool parse_shortcut(const std::string &text, ui_accelerator *key)
{
    // The prefixes are cut off this copy one after the other until the name of the key is left.
    // The row starts out as a letter key without Ctrl, which the steps below change where needed.
    std::string rest = text;
    *key = {UI_KEY_LETTER, 0, 0, 0};
    // rfind with position 0 looks at the start of the string and nowhere else, so this is a prefix
    // test. "Ctrl+Alt+R" becomes "Alt+R" with ctrl set to 1 and then goes through the same steps
    // as a plain Alt key.
    if (rest.rfind("Ctrl+", 0) == 0) {
        key->ctrl = 1;
        rest.erase(0, 5);
    }
    // Alt is required, with or without Ctrl before it. Both spellings are accepted because the
    // flip list items write "Alt-I" where the other items write "Alt+8".
    if (rest.rfind("Alt+", 0) != 0 && rest.rfind("Alt-", 0) != 0)
        return false;
    rest.erase(0, 4);
    // Keys with a name are told by their kind, so the key field stays 0 and same_key leaves it out
    // of the comparison.
    if (rest == "Pause") {
        key->key_kind = UI_KEY_PAUSE;
        return true;
    }
    if (rest == "Enter") {
        key->key_kind = UI_KEY_ENTER;
        return true;
    }
    // What remains has to be exactly one character. This refuses an empty name such as "Alt+" as
    // well as a key name not handled above, such as "F5".
    if (rest.size() != 1)
        return false;
    key->key = rest[0];
    return true;
}

// Ctrl has to match too, since Alt+R and Ctrl+Alt+R are different commands (40006 and 40005). The
// character counts for letter keys alone; for Pause and Enter the kind already says which key it
// is.
bool same_key(const ui_accelerator &a, const ui_accelerator &b)
{
    return a.key_kind == b.key_kind && a.ctrl == b.ctrl
           && (a.key_kind != UI_KEY_LETTER || a.key == b.key);
}

// Checks both directions: each shortcut named in the menu has an accelerator row with the item's
// command, and each row apart from Enter is named by some item.
TEST(main_menu, shortcut_names_beside_the_items_are_the_keys_that_deliver_them)
{
    // Indexes of the accelerator rows that some menu item has named, filled by the first loop and
    // read by the second.
    std::set<int> named_rows;
    for (int i = 0; i < ui_main_menu_size; i++) {
        const ui_menu_item &item = ui_main_menu[i];
        if (item.kind != UI_MENU_ITEM)
            continue;
        // The shortcut name begins right after the tab. An item without a tab promises no key and
        // is passed over.
        const char *tab = strchr(item.text, '\t');
        if (tab == nullptr)
            continue;
        SCOPED_TRACE(item.text);
        ui_accelerator key;
        ASSERT_TRUE(parse_shortcut(tab + 1, &key));
        // The search runs through to the last row and keeps the last match. If two rows held the
        // same key, the earlier one would stay out of named_rows and fail in the second loop.
        int found = -1;
        for (int row = 0; row < ui_accelerator_count; row++)
            if (same_key(ui_accelerators[row], key))
                found = row;
        // This has to be an ASSERT: with no match found is still -1, and the next line would read
        // before the start of the table.
        ASSERT_GE(found, 0);
        EXPECT_EQ(ui_accelerators[found].command, item.command);
        named_rows.insert(found);
    }
    // Every key but Alt+Enter (the second key of full screen) is named in
    // the menu.
    for (int row = 0; row < ui_accelerator_count; row++) {
        // Both Alt+D and Alt+Enter deliver full screen, but the item's text names just Alt+D. The
        // Enter row is therefore checked by its command, not looked up in named_rows.
        if (ui_accelerators[row].key_kind == UI_KEY_ENTER) {
            EXPECT_EQ(ui_accelerators[row].command, UI_CMD_FULLSCREEN);
            continue;
        }
        EXPECT_EQ(named_rows.count(row), 1u) << ui_accelerators[row].command;
    }
}

// Lists the accelerator rows in table order, so a moved row fails here even when each key still
// delivers the right command.
TEST(main_menu, accelerator_keys_are_the_twenty_five_with_alt)
{
    std::string listing;
    for (int row = 0; row < ui_accelerator_count; row++) {
        const ui_accelerator &a = ui_accelerators[row];
        listing += a.ctrl ? "Ctrl+Alt+" : "Alt+";
        // Each branch builds a std::string so that the conditional has one common type. Letter
        // rows print the stored character as it is, which also pins it to upper case.
        listing += a.key_kind == UI_KEY_ENTER   ? std::string("Enter")
                   : a.key_kind == UI_KEY_PAUSE ? std::string("Pause")
                                                : std::string(1, a.key);
        listing += ' ';
        listing += std::to_string(a.command);
        listing += '\n';
    }
    // 25 rows: the 24 keys named in the menu and Alt+Enter, which shares command 40200 with Alt+D.
    EXPECT_EQ(listing, "Alt+Z 40149\nAlt+Q 40187\nCtrl+Alt+R 40005\nAlt+R 40006\n"
                       "Alt+8 40009\nAlt+9 40010\nAlt+0 40011\nAlt+1 40012\n"
                       "Alt+A 40020\nAlt+T 40013\nAlt+L 40151\nAlt+S 40150\n"
                       "Alt+M 40146\nAlt+X 40001\nAlt+W 40129\nAlt+I 40170\n"
                       "Alt+K 40171\nAlt+N 40172\nAlt+B 40173\nAlt+J 40184\n"
                       "Alt+C 40082\nAlt+U 40083\nAlt+D 40200\nAlt+Enter 40200\n"
                       "Alt+Pause 40003\n");
}

} // namespace
