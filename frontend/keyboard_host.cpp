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
