// screen_text.h - the C64's text screen as ASCII lines, read from the screen
// memory the VIC-II shows (trailing blanks cut).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A screen code as ASCII in the power-on character set (capitals and
// graphics) or in the one with small letters; graphics become '.'.
char screen_code_to_ascii(uint8_t code, bool lower_case_set);
std::vector<std::string> screen_text_lines(void);
bool screen_text_contains(const std::string &text);
// True when one line of the screen is exactly this text.
bool screen_text_has_line(const std::string &line);
// True once the screen shows these lines in this order (others between).
bool screen_text_shows_lines(const std::vector<std::string> &lines);
// The whole screen as one text, a line each (for failure messages).
std::string screen_text_all(void);
