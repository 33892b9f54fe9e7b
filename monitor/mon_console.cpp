// mon_console.cpp - the monitor's console on standard input and output.

#include "monitor/mon_console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/heap_string.h"
#include "monitor/mon.h"

namespace {

// Holds at most one waiting line, a heap string owned here until mon_console_read_line hands it
// out.
char *mon_console_queued = nullptr;

int mon_console_write(const char *text)
{
    if (fputs(text, stdout) < 0)
        return -1;
    fflush(stdout);
    return static_cast<int>(strlen(text));
}

// A line without its newline, or null at the end of the input.
char *mon_console_read_line(const char *prompt)
{
    fputs(prompt, stdout);
    fflush(stdout);
    if (mon_console_queued != nullptr) {
        char *queued = mon_console_queued;
        // Emptying the slot passes ownership to the caller and keeps the line from being returned
        // twice.
        mon_console_queued = nullptr;
        printf("%s\n", queued);
        fflush(stdout);
        return queued;
    }
    char *line = nullptr;
    size_t capacity = 0;
    ssize_t length = getline(&line, &capacity, stdin);
    if (length < 0) {
        // getline may have allocated the buffer even when it fails.
        free(line);
        return nullptr;
    }
    if (length > 0 && line[length - 1] == '\n')
        line[--length] = '\0';
    // getline's buffer belongs to free, so the caller gets a string_dup copy, as with a queued
    // line.
    char *copy = string_dup(line);
    free(line);
    return copy;
}

const mon_frame_ops mon_console_ops = {
    nullptr, nullptr, mon_console_write, mon_console_read_line, nullptr, nullptr, nullptr, nullptr,
};

} // namespace

const mon_frame_ops *mon_console_frame_ops(void)
{
    return &mon_console_ops;
}

// A line queued before the last one was read replaces it; null just empties the slot.
void mon_console_queue_line(const char *line)
{
    heap_free(mon_console_queued);
    mon_console_queued = line != nullptr ? string_dup(line) : nullptr;
}
