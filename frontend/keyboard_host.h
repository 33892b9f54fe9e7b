// keyboard_host.h - host key numbers: what a key event of the emulation
// window becomes, what keymap files and the key-set settings store, and the
// names the key-set dialog shows.
//
// A host key number is the key's PC set-1 scan code (1-88); the keys sent
// with the E0 prefix (cursor block, Insert/Delete/Home/End/Page keys, keypad
// Enter and /, right Ctrl, the Windows keys) have numbers of their own,
// 89-107. Linux reports evdev key codes, which follow the set-1 codes up to
// F12; the extended keys are mapped through a table, so keymap files are the
// same on every host. A key is offered to the host joysticks first (keypad
// and key-set joysticks); only a key they do not use reaches the machine's
// keyboard.
// Not modelled: the E0 keys without a number in the table (right Alt, Print
// Screen, Pause, Menu) give 0, no key, as they do on a PC; the names 101,
// 102, 104 and 105 exist for stored settings only.
// Reference: IBM PC/AT keyboard scan code set 1; linux/input-event-codes.h.
#pragma once

#include <cstdint>

// Key numbers of the extended keys.
constexpr int32_t KEYBOARD_HOST_HOME = 89, KEYBOARD_HOST_UP = 90, KEYBOARD_HOST_PAGE_UP = 91,
                  KEYBOARD_HOST_LEFT = 92, KEYBOARD_HOST_RIGHT = 93, KEYBOARD_HOST_END = 94,
                  KEYBOARD_HOST_DOWN = 95, KEYBOARD_HOST_PAGE_DOWN = 96,
                  KEYBOARD_HOST_INSERT = 97, KEYBOARD_HOST_DELETE = 98,
                  KEYBOARD_HOST_KEYPAD_ENTER = 99, KEYBOARD_HOST_RIGHT_CTRL = 100,
                  KEYBOARD_HOST_KEYPAD_SLASH = 103, KEYBOARD_HOST_LEFT_WIN = 106,
                  KEYBOARD_HOST_RIGHT_WIN = 107;
// The highest number with a name of its own.
constexpr int32_t KEYBOARD_HOST_LAST_NAMED = 107;

// A key of the emulation window went down or up: offered to the host
// joysticks, then to the machine's keyboard. Both return 0.
int keyboard_host_on_key_down(int32_t number);
int keyboard_host_on_key_up(int32_t number);

// The host key number of a Linux input-event key code (KEY_* of
// linux/input-event-codes.h; a key event's native scan code less 8 under
// X11 and Wayland); 0 for a code without one.
int32_t keyboard_host_number_from_evdev(unsigned code);

// The name of a key number ("Esc", "Numpad 8", "Up"); a number without a
// name (below 0 or above 107) gives its decimal text, in a buffer that the
// next such call overwrites.
const char *keyboard_host_key_name(int32_t number);

