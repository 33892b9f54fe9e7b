#include "support/screen_text.h"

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

// One row as ASCII without its trailing spaces, into `line' (whose storage
// is reused from row to row).
void screen_text_read_row(const screen_text_view &view, int row, std::string &line)
{
    line.clear();
    for (int column = 0; column < view.columns; column++)
        line += screen_code_to_ascii(mem_main_ram[(view.base + row * view.columns + column) & 0xffff],
                                     view.lower);
    size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
}

} // namespace

std::vector<std::string> screen_text_lines(void)
{
    screen_text_view view = screen_text_view_now();
    std::vector<std::string> lines(view.rows);
    for (int row = 0; row < view.rows; row++)
        screen_text_read_row(view, row, lines[row]);
    return lines;
}

// Asked at every frame's end by a run that waits for a text: one reused
// row buffer, no list of lines.
bool screen_text_contains(const std::string &text)
{
    screen_text_view view = screen_text_view_now();
    std::string line;
    for (int row = 0; row < view.rows; row++) {
        screen_text_read_row(view, row, line);
        if (line.find(text) != std::string::npos)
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
