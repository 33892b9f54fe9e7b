/*
 * Turns captured terminal output back into the log texts that tests compare. Both log readers cut
 * the capture with split_lines and keep lines that open with the host's asterisks: one takes the
 * default log's lines alone, the other named logs' lines as well. Nothing is kept between calls.
 */
#include "support/log_capture.h"

#include <cstring>

std::vector<std::string> split_lines(const std::string &captured)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < captured.size()) {
        size_t end = captured.find('\n', start);
        if (end == std::string::npos)
            end = captured.size();
        lines.push_back(captured.substr(start, end - start));
        // Steps over the line feed, so "a\n" gives one line and "a\n\nb" three, the middle one
        // empty.
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> default_log_lines(const std::string &captured)
{
    std::vector<std::string> lines;
    for (const std::string &line : split_lines(captured)) {
        if (line.rfind("***  ", 0) == 0 && line.size() > 5)
            lines.push_back(line.substr(5));
    }
    return lines;
}

std::vector<std::string> log_lines_as_shown(const std::string &captured)
{
    static const char *const level_words[] = {"Warning - ", "Error - "};
    std::vector<std::string> lines;
    for (const std::string &line : split_lines(captured)) {
        if (line.rfind("*** ", 0) != 0)
            continue;
        std::string rest = line.substr(4);
        if (rest.rfind(' ', 0) == 0) {
            if (rest.size() > 1)
                lines.push_back(rest.substr(1));
            continue;
        }
        // The blank the host adds sits right after the name and level word.
        size_t text = rest.find(": ");
        if (text == std::string::npos)
            continue;
        text += 2;
        for (const char *word : level_words) {
            if (rest.compare(text, strlen(word), word) == 0) {
                text += strlen(word);
                break;
            }
        }
        // "*** VIC: Error -  no ROM" comes out as "VIC: Error - no ROM"; just one blank goes, so a
        // text's own indentation survives.
        if (text < rest.size() && rest[text] == ' ')
            rest.erase(text, 1);
        lines.push_back(rest);
    }
    return lines;
}
