#include "support/screen_text.h"

#include <string_view>

#include "machine/c64mem.h"
#include "video/vicii.h"

char screen_code_to_ascii(uint8_t code, bool lower_case_set)
{
    code &= 0x7f; // reverse video shows the same character
    if (code == 0x00)
        return '@';
    if (code < 0x1b)
        return static_cast<char>((lower_case_set ? 'a' : 'A') + code - 1);
    if (code < 0x20)
        return "[\\]^_"[code - 0x1b];
    if (code < 0x40)
        return static_cast<char>(code);
    if (lower_case_set && code >= 0x41 && code <= 0x5a)
        return static_cast<char>('A' + code - 0x41);
    return code == 0x60 ? ' ' : '.';
}

namespace {

struct screen_text_view {
    uint16_t base = 0;
    uint8_t rows = 0, columns = 0;
    bool lower = false;
};

screen_text_view screen_text_view_now(void)
{
    screen_text_view view;
    mem_screen_geometry(&view.base, &view.rows, &view.columns);
    view.lower = (vicii_peek_register(0xd018) & 0x02) != 0;
    return view;
}

// The ASCII of every screen code, for each character set.
struct screen_ascii_tables {
    char of[2][256];
    screen_ascii_tables()
    {
        for (int code = 0; code < 256; code++) {
            of[0][code] = screen_code_to_ascii(static_cast<uint8_t>(code), false);
            of[1][code] = screen_code_to_ascii(static_cast<uint8_t>(code), true);
        }
    }
};

// One row as ASCII into `out' (room for 255 characters), trailing spaces
// and all.
void screen_text_row_chars(const screen_text_view &view, int row, char *out)
{
    static const screen_ascii_tables tables;
    const char *ascii = tables.of[view.lower ? 1 : 0];
    unsigned start = (view.base + row * view.columns) & 0xffff;
    if (start + view.columns <= 0x10000) {
        const uint8_t *codes = mem_main_ram + start;
        for (int column = 0; column < view.columns; column++)
            out[column] = ascii[codes[column]];
        return;
    }
    for (int column = 0; column < view.columns; column++)
        out[column] = ascii[mem_main_ram[(start + column) & 0xffff]];
}

size_t screen_text_trimmed_length(const char *text, size_t length)
{
    while (length > 0 && text[length - 1] == ' ')
        length--;
    return length;
}

} // namespace

std::vector<std::string> screen_text_lines(void)
{
    screen_text_view view = screen_text_view_now();
    std::vector<std::string> lines(view.rows);
    char row_text[256];
    for (int row = 0; row < view.rows; row++) {
        screen_text_row_chars(view, row, row_text);
        lines[row].assign(row_text, screen_text_trimmed_length(row_text, view.columns));
    }
    return lines;
}

// Asked at every frame's end by a run that waits for a text: each row is
// read into one buffer and searched there, no strings are built. The first
// match in the whole row is in the trimmed row if any match is, so the
// trailing spaces are only counted for a row that matches.
bool screen_text_contains(const std::string &text)
{
    screen_text_view view = screen_text_view_now();
    char row_text[256];
    for (int row = 0; row < view.rows; row++) {
        screen_text_row_chars(view, row, row_text);
        size_t at = std::string_view(row_text, view.columns).find(text);
        if (at != std::string_view::npos
            && at + text.size() <= screen_text_trimmed_length(row_text, view.columns))
            return true;
    }
    return false;
}

bool screen_text_has_line(const std::string &wanted)
{
    for (const std::string &line : screen_text_lines()) {
        if (line == wanted)
            return true;
    }
    return false;
}

std::string screen_text_all(void)
{
    std::string text;
    for (const std::string &line : screen_text_lines())
        text += line + "\n";
    return text;
}

bool screen_text_shows_lines(const std::vector<std::string> &lines)
{
    size_t next = 0;
    for (const std::string &line : screen_text_lines())
        if (next < lines.size() && line == lines[next])
            next++;
    return next == lines.size();
}
