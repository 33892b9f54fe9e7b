// log.h - named logs.
//
// A component registers its name once and writes information, warning and
// error lines through the handle. A line is the name, ": ", the level word
// ("", "Warning - ", "Error - ") and the text. Lines go to one sink (a file,
// or the standard output for LogFileName "-"); every line is also copied to
// the host's debugger output, which on this host shows on the standard error
// only while no sink is open (see frontend/host.h).
#pragma once

#include <cstdio>

#include "core/heap_string.h"

typedef int log_id;
constexpr log_id LOG_DEFAULT = -2; // lines without name and level word
constexpr log_id LOG_SILENT = -1;  // writes nothing

// A new handle for the name (the same name twice gives two); LOG_SILENT
// when no name is given.
log_id log_register_name(const char *name);
// The handle while it still names this log, else a new one: for a module
// that registers on first use and keeps the handle. All names are released
// at shut-down (and between tests), and a freed slot may carry another
// name by then.
log_id log_keep_name(log_id log, const char *name);
int log_write_info(log_id log, const char *format, ...) QARN_PRINTF(2, 3);
int log_write_warning(log_id log, const char *format, ...) QARN_PRINTF(2, 3);
int log_write_error(log_id log, const char *format, ...) QARN_PRINTF(2, 3);
int log_write_plain(const char *format, ...) QARN_PRINTF(1, 2);
int log_vwrite_plain(const char *format, va_list args) QARN_PRINTF(1, 0);

int log_start(void);
int log_register_resources(void);
int log_register_options(void);
int log_set_file_name(const char *name, int param);
void log_release_all(void);
void log_release_file_name(void);

// Where lines go now; the host layer asks so that a line never reaches the
// terminal twice.
enum log_sink_kind { LOG_SINK_NONE, LOG_SINK_FILE, LOG_SINK_STDOUT };
log_sink_kind log_sink(void);
// Closes the sink (at exit; tests reopen it).
void log_close_sink(void);
