// charset.cpp - PETSCII, screen codes and ASCII (see charset.h).

#include "core/charset.h"

#include <cstring>

#include "core/heap_string.h"
#include "core/log.h"

// Ranges are tested in order and the first match wins. No input yields zero, so converted strings
// keep their length.
uint8_t petscii_to_ascii(uint8_t c, int show_controls)
{
    if (c == 0x40 || c == 0x60)
        return c;
    // Return must be caught before the control range below: $0D gives 'M' when controls are shown,
    // otherwise a newline.
    if (c == 0x0a || c == 0x0d)
        return show_controls ? static_cast<uint8_t>(c + 0x40) : 0x0a;
    // Shifted and reversed space.
    if (c == 0xa0 || c == 0xe0)
        return ' ';
    // Unshifted letters are lower case in the lower-case set, and the other way.
    if ((c >= 0x41 && c <= 0x5f) || (c >= 0x61 && c <= 0x7f))
        return c ^ 0x20;
    // Shifted letters lose bit 7: $C1 becomes $41, 'A'.
    if (c >= 0xc0 && c <= 0xdf)
        return c ^ 0x80;
    if (c >= 0x01 && c <= 0x1f && show_controls)
        return static_cast<uint8_t>(c + 0x40);
    if (c >= 0x20 && c <= 0x3f)
        return c;
    // Also takes $00, $80-$9F and control codes not being shown.
    return '.';
}

uint8_t ascii_to_petscii(uint8_t c)
{
    // Flipping bit 5 turns 'a' ($61) into $41. Both $40 and $60 end as $40, so the mapping has no
    // exact inverse.
    if (c >= 0x5b && c <= 0x7e)
        return c ^ 0x20;
    if (c >= 'A' && c <= 'Z')
        return c | 0x80;
    return c;
}

uint8_t screencode_to_petscii(uint8_t c)
{
    if (c <= 0x1f)
        return static_cast<uint8_t>(c + 0x40);
    if (c >= 0x40 && c <= 0x5f)
        return static_cast<uint8_t>(c + 0x20);
    return c;
}

// Several PETSCII ranges share screen codes, so a round trip can change the byte: $C1 gives $41,
// which screencode_to_petscii turns into $61.
uint8_t petscii_to_screencode(uint8_t c)
{
    if (c >= 0x40 && c <= 0x5f)
        return static_cast<uint8_t>(c - 0x40);
    if (c >= 0x60 && c <= 0x7f)
        return static_cast<uint8_t>(c - 0x20);
    if (c >= 0xa0 && c <= 0xbf)
        return static_cast<uint8_t>(c - 0x40);
    // Stops at $FE because $FF would otherwise become $7F.
    if (c >= 0xc0 && c <= 0xfe)
        return static_cast<uint8_t>(c - 0x80);
    if (c == 0xff)
        return 0x5e; // pi
    return c;
}

char *petscii_convert_string(char *text, int rule)
{
    if (rule != PETSCII_FROM_ASCII && rule != PETSCII_TO_ASCII
        && rule != PETSCII_TO_ASCII_SHOW_CONTROLS) {
        log_write_error(LOG_DEFAULT, "Unkown conversion rule.");
        return text;
    }
    // Safe in place, as each byte maps to one nonzero byte.
    for (char *p = text; *p != '\0'; p++) {
        uint8_t c = static_cast<uint8_t>(*p);
        if (rule == PETSCII_FROM_ASCII)
            c = ascii_to_petscii(c);
        else
            c = petscii_to_ascii(c, rule == PETSCII_TO_ASCII_SHOW_CONTROLS);
        *p = static_cast<char>(c);
    }
    return text;
}

char *petscii_copy_for_log(const char *name)
{
    // Works on a duplicate because the conversion overwrites its input.
    char *copy = petscii_convert_string(string_dup(name != nullptr ? name : ""),
                                        PETSCII_TO_ASCII_SHOW_CONTROLS);
    // The conversion turns the left arrow ($5F) into DEL.
    for (char *p = copy; *p != '\0'; p++)
        if (static_cast<uint8_t>(*p) < 0x20 || static_cast<uint8_t>(*p) >= 0x7f)
            *p = '.';
    return copy;
}

void petscii_string_to_screencodes(const char *text, uint8_t **codes, size_t *length)
{
    size_t n = strlen(text);
    // Empty text still gets a one-byte block, with length 0. Callers need the length, since '@'
    // becomes code 0.
    uint8_t *out = static_cast<uint8_t *>(heap_alloc(n > 0 ? n : 1));
    for (size_t i = 0; i < n; i++)
        out[i] = petscii_to_screencode(static_cast<uint8_t>(text[i]));
    *codes = out;
    *length = n;
}
