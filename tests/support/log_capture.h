// log_capture.h - reading back what the log showed on the standard error.
#pragma once

#include <string>
#include <vector>

// The texts of the default log's lines in captured standard error output:
// while no sink is open the host shows each as "*** " + empty prefix + " " +
// text. Empty lines are left out.
std::vector<std::string> default_log_lines(const std::string &captured);

// Every log line in captured standard error output as the log file shows
// it: a named log's line as "NAME: " + level word + text (the host puts one
// blank between prefix and text on the terminal), a default-log line as its
// text. Empty lines are left out.
std::vector<std::string> log_lines_as_shown(const std::string &captured);

// The text cut at its line feeds (a last line without one included).
std::vector<std::string> split_lines(const std::string &text);
