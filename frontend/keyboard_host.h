// keyboard_host.h - host key numbers as the keymap files write them.
//
// A host key number is a PC set-1 scan code; the extended keys (those sent
// with the E0 prefix) are 128 + code. The front end maps its native key
// events to these numbers, so keymap files are the same on every host.
// In a keymap file the number is written in decimal.
#pragma once

#include <cstdint>

void keyboard_host_init(void);
// The number of a keymap text, read as a decimal integer (0 when the text
// holds no number).
int32_t keyboard_host_key_number_from_text(const char *text);
// The keymap text of a number, in a buffer that the next call reuses.
const char *keyboard_host_key_number_to_text(int32_t number);
// The host key number of a Linux input-event key code (KEY_* of
// linux/input-event-codes.h; a key event's native scan code less 8 under
// X11 and Wayland). Codes 1-88 are the set-1 codes themselves; the keys of
// the cursor block, the right Ctrl, Alt and Windows keys, keypad Enter and
// keypad '/' become 128 + their set-1 code; every other code is 0 (no key).
int32_t keyboard_host_number_from_evdev(unsigned code);
