// basic_program.h - tiny BASIC programs as the interpreter stores them, for
// tests that load them from tapes and disks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// 10 PRINT "text" at $0801 (without the load address): the link to the
// next line, the line number, the PRINT token, the quoted text, the line's
// end and the program's end.
inline std::vector<uint8_t> basic_print_line(const std::string &text)
{
    uint16_t next = static_cast<uint16_t>(0x0801 + 2 + 2 + 1 + 2 + text.size() + 1);
    std::vector<uint8_t> line;
    line.reserve(text.size() + 10);
    for (int b : {next & 0xff, next >> 8, 0x0a, 0x00, 0x99, int{'"'}})
        line.push_back(static_cast<uint8_t>(b));
    for (char c : text)
        line.push_back(static_cast<uint8_t>(c));
    for (int b : {int{'"'}, 0, 0, 0})
        line.push_back(static_cast<uint8_t>(b));
    return line;
}

// The same as a program file: the load address $0801 first.
inline std::string basic_print_program_file(const std::string &text)
{
    std::vector<uint8_t> line = basic_print_line(text);
    return std::string("\x01\x08", 2) + std::string(line.begin(), line.end());
}
