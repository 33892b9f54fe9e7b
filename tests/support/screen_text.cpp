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

std::vector<std::string> screen_text_lines(void)
{
    uint16_t base = 0;
    uint8_t rows = 0, columns = 0;
    mem_screen_geometry(&base, &rows, &columns);
    bool lower = (vicii_peek_register(0xd018) & 0x02) != 0;
    std::vector<std::string> lines;
    for (int row = 0; row < rows; row++) {
        std::string line;
        for (int column = 0; column < columns; column++)
            line += screen_code_to_ascii(mem_main_ram[(base + row * columns + column) & 0xffff], lower);
        size_t end = line.find_last_not_of(' ');
        line.erase(end == std::string::npos ? 0 : end + 1);
        lines.push_back(line);
    }
    return lines;
}

bool screen_text_contains(const std::string &text)
{
    for (const std::string &line : screen_text_lines()) {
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
