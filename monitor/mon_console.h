// mon_console.h - the monitor on the terminal: in console mode (and in the
// headless runner) the monitor reads its command lines from standard input
// and writes to standard output, so that a script can drive it.
#pragma once

struct mon_frame_ops;

// The console's frame record, for mon_set_frame_ops.
const mon_frame_ops *mon_console_frame_ops(void);

// A line the console hands in before it reads the terminal (a runner's
// playback command, say); the text is copied.
void mon_console_queue_line(const char *line);
