// host.h - the Linux host layer: locations, names, processes, time and
// signals.
//
// The bottom of the house: every layer may call it, and it calls nothing
// above it. What it must report (a failed redirection, a signal, a timer
// that cannot be read) goes through the writers the layers above register. Per-user files follow
// the XDG base directories: the settings file and the default fliplist in
// $XDG_CONFIG_HOME/qarn, the log in $XDG_STATE_HOME/qarn, user system files
// in $XDG_DATA_HOME/qarn. Directories are created when a file is first
// written. External programs run through posix_spawnp, never a shell.
// Strings returned as char * are new (from malloc); the caller frees them
// with heap_free.
#pragma once

#include <cstdint>
#include <cstdio>

int host_layer_init(int *argc, char **argv);
// The directory of the running executable, without a trailing '/'; "./"
// when the system does not tell it. Cached: the same string every time.
const char *host_boot_path(void);
const char *host_program_dir(void);   // the same as host_boot_path
char *host_program_base_name(void);   // executable name without directory and extension
char *host_settings_path(void);       // settings file to read
char *host_settings_path_for_save(void);
char *host_fliplist_path(void);
char *host_backup_name(const char *name); // name with its last character replaced by '~'
FILE *host_open_log_file(void);
int host_log_debug_output(const char *prefix, const char *text);
int host_is_relative_path(const char *path);
int host_resolve_path(char **out, const char *name);
// The text between two double quotes, nothing escaped. Not fit for a shell
// command line, and nothing here builds one: host_run_program passes its
// arguments to the program as they are.
char *host_quote_string(const char *text);
char *host_quote_name(const char *name);
// 1 for a name gzip would have written: longer than 3 and ending in ".gz",
// longer than 2 and ending in ".z", or longer than 3 with a three-character
// extension ending in 'z' (".d6z"); any case. Else 0.
int host_name_is_gzip(const char *name);
// This host has no special file names (devices are opened as files): 0.
int host_file_is_device(const char *path);
// Runs program, found along PATH, with argv (element 0 the program's name,
// ending with none; none passes just the name) and waits for it. No shell:
// each element arrives as exactly one argument. A given out_name or
// err_name is created or truncated (mode 0600) and receives that stream; the
// same name for both gives one file with both. Returns the exit code; -1
// when a redirection cannot be opened (logged, nothing runs), when the
// program cannot be started, or when a signal ended it.
int host_run_program(const char *program, char *const argv[], const char *out_name,
                     const char *err_name);
// What host_run_program_bounded gives besides an exit code.
constexpr int HOST_RUN_TOO_LARGE = -2;  // the output passed the bound
constexpr int HOST_RUN_NOT_STARTED = -3; // errno tells why
// Runs program as host_run_program does (no shell, the same redirections;
// out_name is needed here), with its standard input on /dev/null and its
// working directory work_dir when given, but keeps at most limit bytes of
// its standard output (with its standard error when both name one file):
// the program is killed once it writes more, and HOST_RUN_TOO_LARGE comes
// back. Otherwise the exit code; -1 when a redirection cannot be opened, the
// output cannot be stored or a signal ended the program; HOST_RUN_NOT_STARTED
// when the program cannot be started.
int host_run_program_bounded(const char *program, char *const argv[], const char *out_name,
                             const char *err_name, const char *work_dir, int64_t limit);
// A new temporary file: it exists (empty, mode 0600) when its name is returned.
char *host_temp_file_name(void);
int host_make_directory(const char *path);
// Creates every missing directory above path (the file itself is not made).
int host_make_parent_directories(const char *path);
const char *host_system_file_search_path(const char *machine_name);
// The program's own data folders for the machine (keymaps, palettes...), in
// the search path's ':'-separated form.
const char *host_data_file_search_path(const char *machine_name);

// SIGINT and SIGTERM end the program at the next frame with "Received signal
// %d." and exit status -1; so do SIGSEGV and SIGILL, at once, unless a core
// dump is wanted.
void host_install_signal_handlers(int core_dump);
// Ends the program as a SIGINT or SIGTERM asks, when one has arrived; the
// frame pass and every modal wait call it.
void host_handle_pending_signal(void);

// The routine registered with the C run time at start-up: once, it ignores
// further SIGINT and runs the exit routine that start-up set (which logs
// "\nExiting..." and shuts every component down).
void host_on_interrupt(void);
void host_set_exit_routine(void (*routine)(void));
// Ends the program: the exit routine runs first, while the toolkit's own
// exit-time clean-up (registered after ours, so run before it) has not yet
// taken the windows' services away; then exit(status).
[[noreturn]] void host_exit(int status);

// The host timer: CLOCK_MONOTONIC counted in 100 ns ticks (the resolution
// performance counters usually have), shifted right as far as needed to
// stay below 2^29 ticks a second, as a wrapping 32-bit value. At 10 MHz
// differences of times stay meaningful for over three minutes.
void host_timer_init(void);
// Ticks per second; -1 when the clock cannot be read.
int32_t host_timer_frequency(void);
int32_t host_timer_now(void);
// Returns at once below a millisecond; otherwise sleeps in steps of at most
// a millisecond until that many ticks have passed.
void host_timer_sleep(int32_t ticks);

// Where the host's own reports go: a line for the log (the core's log
// registers itself) and an error the user must see (the message boxes
// register themselves). Until then both go to the standard error.
void host_set_log_writer(void (*write)(const char *text));
void host_set_error_reporter(void (*report)(const char *text));
void host_report_line(const char *text);
void host_report_error(const char *text);
