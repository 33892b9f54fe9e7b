// host.h - the Linux host layer: locations, names and host output.
//
// What the core needs of its host, as plain functions. Per-user files follow
// the XDG base directories: the settings file and the default fliplist in
// $XDG_CONFIG_HOME/qarn, the log in $XDG_STATE_HOME/qarn, user system files
// in $XDG_DATA_HOME/qarn. Directories are created when a file is first
// written. Strings returned as char * are new; the caller frees them with
// heap_free.
#pragma once

#include <cstdint>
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

struct video_output;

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

// The display's vertical blank. Without a window there is none: sync is
// off, the wait returns at once and the display rate is unknown (0).
int host_frame_vblank_sync_enabled(void);
void host_frame_wait_vblank(video_output *canvas, float refresh, int frames);
void host_frame_vblank_reset(void);
float host_frame_display_refresh(const video_output *canvas);
// Speed and frame rate, every two seconds; without a window the text is
// only kept (host_frame_speed_text).
void host_frame_show_speed(double speed_percent, double frame_rate, int warp);
const char *host_frame_speed_text(void);
// After the frame pacing; no work.
void host_frame_done(void);
