// host.h - the Linux host layer: locations, names and host output.
//
// What the core needs of its host, as plain functions. Per-user files follow
// the XDG base directories: the settings file and the default fliplist in
// $XDG_CONFIG_HOME/qarn, the log in $XDG_STATE_HOME/qarn, user system files
// in $XDG_DATA_HOME/qarn. Directories are created when a file is first
// written. External programs run through posix_spawnp, never a shell.
// Strings returned as char * are new; the caller frees them with heap_free.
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
// A new temporary file: it exists (empty, mode 0600) when its name is returned.
char *host_temp_file_name(void);
int host_make_directory(const char *path);
// Creates every missing directory above path (the file itself is not made).
int host_make_parent_directories(const char *path);
const char *host_system_file_search_path(const char *machine_name);
// The program's own data folders for the machine (keymaps, palettes...), in
// the search path's ':'-separated form.
const char *host_data_file_search_path(const char *machine_name);

// Once per frame, after a pending SIGINT or SIGTERM: the window messages,
// the mouse, the key buffer, the joysticks, then the frame observer, if one
// is set (the headless test runner's).
void host_frame_poll_events(void);
void host_set_frame_observer(void (*observer)(void));
// SIGINT and SIGTERM end the program at the next frame with "Received signal
// %d." and exit status -1; so do SIGSEGV and SIGILL, at once, unless a core
// dump is wanted.
void host_install_signal_handlers(int core_dump);
// Ends the program as a SIGINT or SIGTERM asks, when one has arrived; the
// frame pass and every modal wait call it.
void host_handle_pending_signal(void);

// The exit routine, registered with the C run time at start-up: ignores
// further SIGINT, logs "\nExiting..." and shuts every component down.
void host_on_interrupt(void);
// Ends the program: the exit routine runs first, while the toolkit's own
// exit-time clean-up (registered after ours, so run before it) has not yet
// taken the windows' services away; then exit(status).
[[noreturn]] void host_exit(int status);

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

// The display's vertical blank. Sync follows the VBLANKSync setting; the
// display rate is the canvas's refresh_rate (0, unknown, without a canvas).
// Qt widgets offer no vertical-blank wait, so the canvas reports 0 and the
// pacer keeps to the timer; the wait below keeps its skip arithmetic around
// a wait that this host cannot do.
int host_frame_vblank_sync_enabled(void);
// Waits for a vertical blank when the frame comes early enough (within 7/8
// of a refresh since the last one); a late frame starts 16 frames without
// waiting, then the reference time is taken afresh. refresh <= 0: no wait.
void host_frame_wait_vblank(video_output *canvas, float refresh, int frames);
// Now becomes the last vertical blank; the skip count is cleared.
void host_frame_vblank_reset(void);
float host_frame_display_refresh(const video_output *canvas);
// What the vertical-blank wait uses: the clock, and the wait for the start
// of the next vertical blank (0, or -1 when the host cannot wait: the
// polling then ends at once instead of spinning on the clock). None
// restores the host's own: host_timer_now, host_timer_frequency and a wait
// that cannot wait.
struct host_vblank_hooks {
    int32_t (*now)(void);
    int32_t (*frequency)(void);
    int (*wait)(video_output *canvas);
};
void host_frame_set_vblank_hooks(const host_vblank_hooks *hooks);
// Speed and frame rate, every two seconds: passed on to the window titles
// (ui_show_speed), and kept as text (host_frame_speed_text).
void host_frame_show_speed(double speed_percent, double frame_rate, int warp);
const char *host_frame_speed_text(void);
// After the frame pacing; no work.
void host_frame_done(void);
