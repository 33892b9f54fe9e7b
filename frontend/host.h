// host.h - the Linux host layer: locations, names and host output.
//
// What the core needs of its host, as plain functions. Per-user files follow
// the XDG base directories: the settings file and the default fliplist in
// $XDG_CONFIG_HOME/qarn, the log in $XDG_STATE_HOME/qarn, user system files
// in $XDG_DATA_HOME/qarn. Directories are created when a file is first
// written. Strings returned as char * are new; the caller frees them with
// heap_free.
#pragma once

#include <cstdio>

int host_layer_init(int *argc, char **argv);
const char *host_program_dir(void);   // directory of the running executable
char *host_program_base_name(void);   // executable name without directory and extension
char *host_settings_path(void);       // settings file to read
char *host_settings_path_for_save(void);
char *host_fliplist_path(void);
char *host_backup_name(const char *name); // name with its last character replaced by '~'
FILE *host_open_log_file(void);
int host_log_debug_output(const char *prefix, const char *text);
int host_is_relative_path(const char *path);
int host_resolve_path(char **out, const char *name);
// A new temporary file: it exists (empty, mode 0600) when its name is returned.
char *host_temp_file_name(void);
int host_make_directory(const char *path);
// Creates every missing directory above path (the file itself is not made).
int host_make_parent_directories(const char *path);
const char *host_system_file_search_path(const char *machine_name);

// Once per frame: the host's events (the key buffer, the joysticks), then
// the frame observer, if one is set (the headless test runner's).
void host_frame_poll_events(void);
void host_set_frame_observer(void (*observer)(void));
// SIGINT and SIGTERM end the program at the next frame with "Received signal
// %d." and exit status -1; so do SIGSEGV and SIGILL, at once, unless a core
// dump is wanted.
void host_install_signal_handlers(int core_dump);

// The exit routine, registered with the C run time at start-up: ignores
// further SIGINT, logs "\nExiting..." and shuts every component down.
void host_on_interrupt(void);
