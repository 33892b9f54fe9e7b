#include "support/log_capture.h"

std::vector<std::string> default_log_lines(const std::string &captured)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < captured.size()) {
        size_t end = captured.find('\n', start);
        if (end == std::string::npos)
            end = captured.size();
        std::string line = captured.substr(start, end - start);
        if (line.rfind("***  ", 0) == 0 && line.size() > 5)
            lines.push_back(line.substr(5));
        start = end + 1;
    }
    return lines;
}
