// charset.h - PETSCII, screen codes and ASCII.
//
// The C64 writes text in PETSCII and keeps its screen in screen codes, while
// the host works in ASCII. In the C64's lower-case character set unshifted
// letters ($41-$5A) show as lower case and shifted ones ($C1-$DA) as
// capitals, so host text maps ASCII lower case to the unshifted letters and
// ASCII capitals to the shifted ones. Bytes in, bytes out; no tables.
// Reference: Commodore 64 Programmer's Reference Guide, appendices C and E.
#pragma once

#include <cstddef>
#include <cstdint>

// Conversion rules of petscii_convert_string.
enum petscii_rule : int { PETSCII_FROM_ASCII = 0, PETSCII_TO_ASCII = 1,
                          PETSCII_TO_ASCII_SHOW_CONTROLS = 2 };

// Converts text in place and returns it; an unknown rule logs and leaves it.
char *petscii_convert_string(char *text, int rule);
// A copy (heap_free) of a PETSCII name for a log line: readable ASCII with
// control codes shown as letters and no control byte left, so a name never
// breaks a line or puts binary into the log. None gives an empty copy.
char *petscii_copy_for_log(const char *name);
uint8_t petscii_to_ascii(uint8_t c, int show_controls);
uint8_t ascii_to_petscii(uint8_t c);
uint8_t screencode_to_petscii(uint8_t c);
uint8_t petscii_to_screencode(uint8_t c);
// *codes gets a new block (heap_free) of strlen(text) screen codes without a
// terminator, *length their number.
void petscii_string_to_screencodes(const char *text, uint8_t **codes, size_t *length);
