// keyboard_host.cpp - host key numbers and their names (see keyboard_host.h).

#include "frontend/keyboard_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frontend/joystick_host.h"
#include "machine/keyboard.h"

int keyboard_host_on_key_down(int32_t number)
{
    if (joystick_host_key(number, 1) == 0)
        keyboard_host_key_down(number);
    return 0;
}

int keyboard_host_on_key_up(int32_t number)
{
    if (joystick_host_key(number, 0) == 0)
        keyboard_host_key_up(number);
    return 0;
}

namespace {

struct evdev_extended_key {
    unsigned evdev;
    int32_t number;
};

// The evdev codes above the set-1 range whose keys have a number. Right Alt
// (100), SysRq (99) and Pause (119) are E0/E1 keys a PC reports without
// one, so they stay 0 here too.
constexpr evdev_extended_key keyboard_host_evdev_extended[] = {
    {96, KEYBOARD_HOST_KEYPAD_ENTER}, {97, KEYBOARD_HOST_RIGHT_CTRL},
    {98, KEYBOARD_HOST_KEYPAD_SLASH}, {102, KEYBOARD_HOST_HOME},
    {103, KEYBOARD_HOST_UP},          {104, KEYBOARD_HOST_PAGE_UP},
    {105, KEYBOARD_HOST_LEFT},        {106, KEYBOARD_HOST_RIGHT},
    {107, KEYBOARD_HOST_END},         {108, KEYBOARD_HOST_DOWN},
    {109, KEYBOARD_HOST_PAGE_DOWN},   {110, KEYBOARD_HOST_INSERT},
    {111, KEYBOARD_HOST_DELETE},      {125, KEYBOARD_HOST_LEFT_WIN},
    {126, KEYBOARD_HOST_RIGHT_WIN},
};

// KEY_ESC (1) to KEY_F12 (88): evdev numbered these keys after the set-1
// scan codes, so the two agree.
constexpr unsigned KEYBOARD_HOST_EVDEV_LAST_SET1 = 88;

constexpr const char *keyboard_host_names[KEYBOARD_HOST_LAST_NAMED + 1] = {
    "None", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "=", "Backspace",
    "Tab", "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "{", "}", "Enter", "Left Ctrl",
    "A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "'", "`", "Left Shift", "\\",
    "Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "Right Shift", "Numpad *", "Left Alt",
    "Space", "Caps Lock", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10",
    "Num Lock", "Scroll Lock", "Numpad 7", "Numpad 8", "Numpad 9", "Numpad -", "Numpad 4",
    "Numpad 5", "Numpad 6", "Numpad +", "Numpad 1", "Numpad 2", "Numpad 3", "Numpad 0",
    "Numpad .", "SysReq", "85", "86", "F11", "F12", "Home", "Up", "PgUp", "Left", "Right",
    "End", "Down", "PgDown", "Ins", "Del", "Numpad Enter", "Right Ctrl", "Pause", "PrtScr",
    "Numpad /", "Right Alt", "Break", "Left Win95", "Right Win95",
};
static_assert(keyboard_host_names[KEYBOARD_HOST_LAST_NAMED] != nullptr, "a name for every number");

} // namespace

int32_t keyboard_host_number_from_evdev(unsigned code)
{
    if (code >= 1 && code <= KEYBOARD_HOST_EVDEV_LAST_SET1)
        return static_cast<int32_t>(code);
    for (const evdev_extended_key &key : keyboard_host_evdev_extended) {
        if (key.evdev == code)
            return key.number;
    }
    return 0;
}

const char *keyboard_host_key_name(int32_t number)
{
    // Key-set settings hold any integer, and a captured key may be any scan
    // code: a number beyond the table is shown as itself.
    if (number >= 0 && number <= KEYBOARD_HOST_LAST_NAMED)
        return keyboard_host_names[number];
    static char text[20];
    snprintf(text, sizeof text, "%ld", static_cast<long>(number));
    return text;
}
