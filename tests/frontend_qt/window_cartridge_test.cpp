// The machine menu's cartridge items through the emulation window, with the
// real cartridge port: each attach item, its file dialog answered by the
// test, attaches its kind and the machine starts the cartridge (its own
// screen, read from screen memory); detaching returns to BASIC, "Set
// cartridge as default" stores the settings, and a file the kind cannot
// use says so and leaves the running cartridge in place.
#include "emulation_window_fixture.h"

#include <fstream>
#include <sstream>

#include "core/heap_string.h"
#include "frontend/ui_machine_menu.h"
#include "machine/c64mem.h"
#include "machine/cart/cartridge.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

// What the file dialog answers next; empty: the user cancels.
std::string dialog_answer;
int dialog_filter = -1;

char *scripted_open_file(ui_window *, const char *, int filter, const char *, int *)
{
    dialog_filter = filter;
    return dialog_answer.empty() ? nullptr : string_dup(dialog_answer.c_str());
}

// A cartridge of the test's own: every 8 KB bank holds the "CBM80" start
// header at its start and the reset vector at its end, both into code at
// $8010 that writes the message to the screen and waits. Whatever bank
// and lines a kind starts with, the Kernal's cartridge check or the
// ultimax reset vector reaches the code.
std::string built_cartridge(size_t size, const std::string &message)
{
    std::string image(size, '\xff');
    const uint8_t code[] = {
        0x78,             // SEI
        0xa9, 0x14,       // LDA #$14: screen at $0400
        0x8d, 0x18, 0xd0, // STA $D018
        0xa2, 0x00,       // LDX #0
        0xbd, 0x40, 0x80, // loop: LDA $8040,X
        0xf0, 0x06,       // BEQ wait
        0x9d, 0x00, 0x04, // STA $0400,X
        0xe8,             // INX
        0xd0, 0xf5,       // BNE loop
        0x4c, 0x15, 0x80, // wait: JMP wait
    };
    const uint8_t header[] = {0x10, 0x80, 0x10, 0x80, 0xc3, 0xc2, 0xcd, 0x38, 0x30};
    for (size_t bank = 0; bank < size; bank += 0x2000) {
        image.replace(bank, sizeof header, reinterpret_cast<const char *>(header), sizeof header);
        image.replace(bank + 0x10, sizeof code, reinterpret_cast<const char *>(code), sizeof code);
        // One whole line, blanks after the text.
        std::string line = message + std::string(40 - message.size(), ' ');
        for (size_t i = 0; i <= line.size(); i++) {
            char c = i < line.size() ? line[i] : 0;
            // Screen codes: capitals 1-26, the rest as in ASCII.
            image[bank + 0x40 + i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 1) : c;
        }
        image[bank + 0x1ffc] = 0x10;
        image[bank + 0x1ffd] = static_cast<char>(0x80);
    }
    return image;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The ROM of a CRT file as a raw image: the CHIP packets' data in order.
std::string raw_from_crt(const std::string &crt)
{
    auto be32 = [&](size_t at) {
        return static_cast<size_t>(static_cast<uint8_t>(crt[at])) << 24 |
               static_cast<size_t>(static_cast<uint8_t>(crt[at + 1])) << 16 |
               static_cast<size_t>(static_cast<uint8_t>(crt[at + 2])) << 8 |
               static_cast<size_t>(static_cast<uint8_t>(crt[at + 3]));
    };
    std::string raw;
    size_t at = be32(0x10);
    while (at + 16 <= crt.size() && crt.compare(at, 4, "CHIP") == 0) {
        size_t length = be32(at + 4);
        raw += crt.substr(at + 16, length - 16);
        at += length;
    }
    return raw;
}

class window_cartridge : public emulation_window_test {
protected:
    std::string carts;
    temp_dir files;
    ui_command_hooks hooks{};

    void SetUp() override
    {
        emulation_window_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        carts = qarn_testdata_dir() + "/carts";
        if (!qarn_testdata_present(carts)) {
            if (qarn_testdata_required())
                FAIL() << "test data missing: " << carts;
            GTEST_SKIP() << "test data missing: " << carts;
        }
        hooks = *ui_command_hooks_current();
        hooks.open_file = scripted_open_file;
        ui_set_command_hooks(&hooks);
        dialog_answer.clear();
        dialog_filter = -1;
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
        scripted_boxes.clear();
    }

    void TearDown() override
    {
        if (window != nullptr) {
            cartridge_detach_current();
            resource_set("CartridgeType", CARTRIDGE_NONE);
            resource_set("CartridgeFile", "");
            ui_set_command_hooks(&ui_qt_command_hooks);
        }
        emulation_window_test::TearDown();
    }

    // Blanks the screen, so that what shows next is the new start's.
    static void clear_screen()
    {
        for (int i = 0; i < 1000; i++)
            mem_main_ram[0x0400 + i] = 0x20;
    }

    // The user picks the item and answers its dialog with the file.
    void choose(int command, const std::string &file)
    {
        dialog_answer = file;
        QAction *action = item(command);
        ASSERT_NE(action, nullptr) << command;
        action->trigger();
    }
};

struct attach_case {
    int command;
    const char *file; // below carts/, or a built image: "built:<size>"
    int kind;         // cartridge_active_kind afterwards
    std::vector<std::string> lines; // the cartridge's start, in order
};

TEST_F(window_cartridge, each_attach_item_starts_its_kind)
{
    const std::string built = "TEST CARTRIDGE";
    const attach_case cases[] = {
        {40040, "crt/ar5pal.crt", CARTRIDGE_ACTION_REPLAY, {"    ACTION REPLAY V4.2  PROFESSIONAL"}},
        {40040, "crt/kcs.crt", CARTRIDGE_KCS_POWER, {"    **** COMMODORE 64 BASIC V2 ****", "READY."}},
        {40040, "crt/final3.crt", CARTRIDGE_FINAL_III, {"    **** COMMODORE 64 BASIC V2 ****", "READY."}},
        {40040, "crt/epyx.crt", CARTRIDGE_EPYX_FASTLOAD, {"READY.", "FASTLOAD"}},
        {40040, "crt/ss5pal.crt", CARTRIDGE_SUPER_SNAPSHOT_5, {"SUPER SNAPSHOT BY LMS TECH  (C)  1989,90"}},
        {40041, "built:8192", CARTRIDGE_GENERIC_8KB, {built}},
        {40042, "built:16384", CARTRIDGE_GENERIC_16KB, {built}},
        {40043, "raw/ar5pal.bin", CARTRIDGE_ACTION_REPLAY, {"    ACTION REPLAY V4.2  PROFESSIONAL"}},
        {40044, "built:32768", CARTRIDGE_ATOMIC_POWER, {built}},
        {40045, "raw/epyx.bin", CARTRIDGE_EPYX_FASTLOAD, {"READY.", "FASTLOAD"}},
        {40047, "raw/rr38pal.bin", CARTRIDGE_RETRO_REPLAY, {"         CYBERPUNX RETRO REPLAY"}},
        {40048, "built:32768", CARTRIDGE_SUPER_SNAPSHOT_4, {built}},
        {40049, "ss5:crt/ss5pal.crt", CARTRIDGE_SUPER_SNAPSHOT_5, {"SUPER SNAPSHOT BY LMS TECH  (C)  1989,90"}},
    };
    for (const attach_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.file);
        std::string name = c.file;
        std::string path;
        if (name.rfind("built:", 0) == 0)
            path = files.write("built.bin", built_cartridge(std::stoul(name.substr(6)), built));
        else if (name.rfind("ss5:", 0) == 0)
            path = files.write("ss5.bin", raw_from_crt(read_file(carts + "/" + name.substr(4))));
        else
            path = carts + "/" + name;
        clear_screen();
        choose(c.command, path);
        EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
        scripted_boxes.clear();
        EXPECT_EQ(dialog_filter, c.command == 40040 ? UI_FILTER_CRT : UI_FILTER_RAW);
        EXPECT_EQ(cartridge_active_kind, c.kind);
        EXPECT_TRUE(test_machine_run_until_lines(c.lines, 5)) << screen_text_all();
    }
}

// Detaching from a running cartridge resets into plain BASIC; the
// settings then name no cartridge.
TEST_F(window_cartridge, detach_returns_to_basic)
{
    choose(40040, carts + "/crt/ar5pal.crt");
    ASSERT_TRUE(test_machine_run_until_line("    ACTION REPLAY V4.2  PROFESSIONAL", 5)) << screen_text_all();
    clear_screen();
    item(MACHINE_MENU_CART_DETACH)->trigger();
    EXPECT_EQ(cartridge_active_kind, CARTRIDGE_NONE);
    EXPECT_EQ(setting("CartridgeType"), CARTRIDGE_NONE);
    EXPECT_EQ(cartridge_current_file(), nullptr);
    EXPECT_TRUE(test_machine_run_until_lines({"    **** COMMODORE 64 BASIC V2 ****", "READY."}, 5))
        << screen_text_all();
    EXPECT_FALSE(screen_text_contains("FASTLOAD"));
    EXPECT_TRUE(scripted_boxes.empty());
}

// "Set cartridge as default" stores the attached kind and file as the
// settings a later start attaches; a raw kind keeps its own number.
TEST_F(window_cartridge, set_as_default_stores_kind_and_file)
{
    const struct {
        int command;
        const char *file;
        int type;
    } cases[] = {
        {40040, "crt/epyx.crt", CARTRIDGE_CRT},
        {40045, "raw/epyx.bin", CARTRIDGE_EPYX_FASTLOAD},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = carts + "/" + c.file;
        clear_screen();
        choose(c.command, path);
        EXPECT_TRUE(test_machine_run_until_lines({"READY.", "FASTLOAD"}, 5)) << screen_text_all();
        clear_screen();
        item(MACHINE_MENU_CART_SET_DEFAULT)->trigger();
        EXPECT_EQ(setting("CartridgeType"), c.type);
        const char *file = nullptr;
        ASSERT_EQ(resource_get("CartridgeFile", &file), 0);
        EXPECT_STREQ(file, path.c_str());
        // Storing the settings neither attaches the cartridge again nor
        // resets the machine: what the user has on screen stays.
        EXPECT_EQ(cartridge_active_kind, CARTRIDGE_EPYX_FASTLOAD);
        run_seconds(3);
        EXPECT_FALSE(screen_text_contains("READY.")) << screen_text_all();
    }
    EXPECT_TRUE(scripted_boxes.empty());
}

// A file the item's kind cannot use says so, and the running cartridge
// stays with its kind, file and screen; a cancelled dialog changes nothing
// and says nothing.
TEST_F(window_cartridge, invalid_file_keeps_the_running_cartridge)
{
    std::string ar5 = carts + "/crt/ar5pal.crt";
    choose(40040, ar5);
    ASSERT_TRUE(test_machine_run_until_line("    ACTION REPLAY V4.2  PROFESSIONAL", 5)) << screen_text_all();
    const struct {
        int command;
        std::string file;
        bool says_invalid;
    } cases[] = {
        {40040, files.write("text.crt", "not a cartridge at all\n"), true},
        {40040, carts + "/crt/gmod2-eeprom-test-type60.crt", true},
        {40040, carts + "/raw/epyx.bin", true},
        {40042, files.write("short.bin", std::string(100, '\x55')), true},
        {40049, files.file("missing.bin"), true},
        {40043, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.file);
        scripted_boxes.clear();
        choose(c.command, c.file);
        if (c.says_invalid) {
            ASSERT_EQ(scripted_boxes.size(), 1u);
            EXPECT_EQ(scripted_boxes[0].text, "Invalid cartridge image");
        } else {
            EXPECT_TRUE(scripted_boxes.empty());
        }
        EXPECT_EQ(cartridge_active_kind, CARTRIDGE_ACTION_REPLAY);
        EXPECT_EQ(cartridge_attached_kind, CARTRIDGE_CRT);
        ASSERT_NE(cartridge_current_file(), nullptr);
        EXPECT_EQ(std::string(cartridge_current_file()), ar5);
        EXPECT_EQ(setting("CartridgeType"), CARTRIDGE_CRT);
        run_frames(10);
        EXPECT_TRUE(screen_text_has_line("    ACTION REPLAY V4.2  PROFESSIONAL")) << screen_text_all();
    }
}

} // namespace
