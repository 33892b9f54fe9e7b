// Host key numbers: Linux key codes to PC scan-code numbers with the
// extended keys in 89-107, their names, the shipped keymaps in that
// numbering, and the joystick layer seeing each key before the keyboard.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <set>
#include <string>

#include "core/resources.h"
#include "frontend/joystick_host.h"
#include "frontend/keyboard_host.h"
#include "machine/joystick.h"
#include "machine/keyboard.h"
#include "machine/maincpu.h"
#include "support/temp_dir.h"

namespace {

TEST(host_keyboard, linux_key_codes_become_scan_codes_with_the_extended_keys_moved)
{
    struct key_case { unsigned evdev; int32_t number; const char *name; };
    const key_case cases[] = {
        {1, 1, "Esc"}, {28, 28, "Enter"}, {29, 29, "Left Ctrl"}, {41, 41, "`"},
        {43, 43, "\\"}, {69, 69, "Num Lock"}, {86, 86, "86"}, {88, 88, "F12"},
        // The keypad digits keep their scan codes; the cursor block, with
        // the same scan codes on a PC, moves to 89-98.
        {71, 71, "Numpad 7"}, {72, 72, "Numpad 8"}, {82, 82, "Numpad 0"}, {83, 83, "Numpad ."},
        {102, 89, "Home"}, {103, 90, "Up"}, {104, 91, "PgUp"}, {105, 92, "Left"},
        {106, 93, "Right"}, {107, 94, "End"}, {108, 95, "Down"}, {109, 96, "PgDown"},
        {110, 97, "Ins"}, {111, 98, "Del"}, {96, 99, "Numpad Enter"}, {97, 100, "Right Ctrl"},
        {98, 103, "Numpad /"}, {125, 106, "Left Win95"}, {126, 107, "Right Win95"},
        // Keys a PC sends without a number of their own are no key.
        {100, 0, "None"}, {99, 0, "None"}, {119, 0, "None"}, {127, 0, "None"},
        {0, 0, "None"}, {89, 0, "None"}, {1000, 0, "None"},
    };
    for (const key_case &c : cases) {
        int32_t number = keyboard_host_number_from_evdev(c.evdev);
        EXPECT_EQ(number, c.number) << "evdev " << c.evdev;
        EXPECT_STREQ(keyboard_host_key_name(number), c.name) << "evdev " << c.evdev;
    }
}

// Key-set settings hold any integer and a captured key may be any scan code:
// a number without a name is shown as itself, never read past the names.
TEST(host_keyboard, names_exist_for_0_to_107_and_other_numbers_read_as_digits)
{
    struct name_case { int32_t number; const char *name; };
    const name_case cases[] = {
        {0, "None"}, {59, "F1"}, {68, "F10"}, {84, "SysReq"}, {85, "85"}, {101, "Pause"},
        {102, "PrtScr"}, {104, "Right Alt"}, {105, "Break"}, {107, "Right Win95"},
        {108, "108"}, {255, "255"}, {-1, "-1"}, {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
    };
    for (const name_case &c : cases)
        EXPECT_STREQ(keyboard_host_key_name(c.number), c.name) << c.number;
}

TEST(host_keyboard, keymap_numbers_read_and_write_as_decimal_text)
{
    EXPECT_EQ(keyboard_host_key_number_from_text("99"), 99);
    EXPECT_EQ(keyboard_host_key_number_from_text("-2"), -2);
    EXPECT_EQ(keyboard_host_key_number_from_text("x"), 0);
    EXPECT_EQ(keyboard_host_key_number_from_text("99999999999"), -1);
    EXPECT_STREQ(keyboard_host_key_number_to_text(INT32_MIN), "-2147483648");
    EXPECT_STREQ(keyboard_host_key_number_to_text(107), "107");
}

// The keymaps shipped with the program only help a Linux user when every
// host key they name can come from a Linux key code.
TEST(host_keyboard, every_key_of_the_shipped_keymaps_has_a_linux_key_code)
{
    std::set<int32_t> reachable;
    for (unsigned code = 0; code < 256; code++)
        reachable.insert(keyboard_host_number_from_evdev(code));
    reachable.erase(0);
    std::string source = __FILE__;
    std::string data = source.substr(0, source.rfind("/tests/")) + "/data/C64/";
    for (const char *keymap : {"win_pos.qkm", "win_sym.qkm"}) {
        std::ifstream in(data + keymap);
        ASSERT_TRUE(in) << data + keymap;
        std::string line;
        int keys = 0, extended = 0;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line[0] == '!')
                continue;
            int32_t number = std::stoi(line);
            keys++;
            extended += number >= KEYBOARD_HOST_HOME;
            EXPECT_TRUE(reachable.count(number)) << keymap << ": " << line;
        }
        EXPECT_GT(keys, 60) << keymap;
        EXPECT_GT(extended, 5) << keymap << ": the cursor keys are mapped";
    }
}

struct key_routing_fixture : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        maincpu_create_scheduler();
        ASSERT_EQ(resource_store_create("C64"), 0);
        ASSERT_EQ(joystick_host_register_settings(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        testing::internal::CaptureStderr();
        keyboard_setup();
        // Keypad 8 types the C64's 8, keypad 2 is a keymap keyset key,
        // A types A.
        int loaded = keyboard_load_keymap(
            dir.write("k.qkm", "!CLEAR\n72 3 3 8\n80 -2 2\n30 1 2 8\n").c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(loaded, 0);
        joystick_port_keyset[1] = joystick_port_keyset[2] = 0;
        for (int port = 0; port < JOYSTICK_PORTS; port++)
            joystick_value_pending[port] = joystick_value[port] = 0;
        keyboard_matrix_clear();
    }
    void TearDown() override
    {
        keyboard_free_keymap();
        keyboard_free_keymap_names();
        joystick_host_shutdown();
        resource_store_free();
        maincpu_delete_scheduler();
    }
    static bool c64_key_down(int row, int column)
    {
        return (keyboard_key_matrix[row] >> column) & 1;
    }
};

TEST_F(key_routing_fixture, a_key_used_by_a_joystick_port_never_reaches_the_keyboard)
{
    // Without a keypad port, keypad 8 types.
    keyboard_host_on_key_down(72);
    EXPECT_TRUE(c64_key_down(3, 3));
    keyboard_host_on_key_up(72);
    EXPECT_FALSE(c64_key_down(3, 3));

    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_KEYPAD), 0);
    keyboard_host_on_key_down(72);
    EXPECT_FALSE(c64_key_down(3, 3));
    EXPECT_EQ(joystick_value_pending[2], JOYSTICK_UP);
    keyboard_host_on_key_up(72);
    EXPECT_EQ(joystick_value_pending[2], 0);

    // The keymap's own keysets come after the joystick layer: keypad 2 is
    // the keypad port's down, not the keyset's.
    joystick_port_keyset[1] = 2;
    keyboard_host_on_key_down(80);
    EXPECT_EQ(joystick_value_pending[2], JOYSTICK_DOWN);
    EXPECT_EQ(joystick_value_pending[1], 0);
    keyboard_host_on_key_up(80);

    // Keys the joysticks do not use still type.
    keyboard_host_on_key_down(30);
    EXPECT_TRUE(c64_key_down(1, 2));
    keyboard_host_on_key_up(30);
}

} // namespace
