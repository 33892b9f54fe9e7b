// keyboard_host.cpp - host key numbers as keymap texts (see keyboard_host.h).

#include "frontend/keyboard_host.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

void keyboard_host_init(void)
{
}

int32_t keyboard_host_key_number_from_text(const char *text)
{
    long value = strtol(text, nullptr, 10);
    // A number no host key can have is no key (the keymap reports it).
    if (value > INT32_MAX || value < INT32_MIN)
        return -1;
    return static_cast<int32_t>(value);
}

const char *keyboard_host_key_number_to_text(int32_t number)
{
    static char text[16];
    snprintf(text, sizeof text, "%d", static_cast<int>(number));
    return text;
}

namespace {

// Set-1 scan codes sent with the E0 prefix.
constexpr int32_t KEYBOARD_HOST_EXTENDED = 128;

struct evdev_extended_key {
    unsigned evdev;
    uint8_t set1;
};

// The evdev codes above the set-1 range that have an E0-prefixed set-1 code.
constexpr evdev_extended_key keyboard_host_evdev_extended[] = {
    {96, 0x1C},  // KEY_KPENTER
    {97, 0x1D},  // KEY_RIGHTCTRL
    {98, 0x35},  // KEY_KPSLASH
    {100, 0x38}, // KEY_RIGHTALT
    {102, 0x47}, // KEY_HOME
    {103, 0x48}, // KEY_UP
    {104, 0x49}, // KEY_PAGEUP
    {105, 0x4B}, // KEY_LEFT
    {106, 0x4D}, // KEY_RIGHT
    {107, 0x4F}, // KEY_END
    {108, 0x50}, // KEY_DOWN
    {109, 0x51}, // KEY_PAGEDOWN
    {110, 0x52}, // KEY_INSERT
    {111, 0x53}, // KEY_DELETE
    {125, 0x5B}, // KEY_LEFTMETA
    {126, 0x5C}, // KEY_RIGHTMETA
};

// KEY_ESC (1) to KEY_F12 (88): evdev numbered these keys after the set-1
// scan codes, so the two agree.
constexpr unsigned KEYBOARD_HOST_EVDEV_LAST_SET1 = 88;

} // namespace

int32_t keyboard_host_number_from_evdev(unsigned code)
{
    if (code >= 1 && code <= KEYBOARD_HOST_EVDEV_LAST_SET1)
        return static_cast<int32_t>(code);
    for (const evdev_extended_key &key : keyboard_host_evdev_extended) {
        if (key.evdev == code)
            return KEYBOARD_HOST_EXTENDED + key.set1;
    }
    return 0;
}
