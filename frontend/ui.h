// ui.h - the front end's own settings, window titles, message pumps and
// pause, and its start-up and exit.
//
// Plain functions, served by the active front end: the headless one (console
// mode and the test runner) or the desktop one, which start-up activates in
// ui_setup. The message boxes' rules are the core's (core/ui_services.h);
// the active backend shows them.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <sched.h>

#include "core/cmdline.h"
#include "core/heap_string.h"
#include "core/ui_services.h"

// An emulation window, as the front end knows it; opaque to the core.
struct ui_window;

// What a front end offers. Absent slots fall back to the headless
// behaviour: message boxes print and answer as their default button,
// pumps return at once, titles are only kept.
struct ui_backend {
    const char *name;
    // Shows a box; returns one of ui_box_answer.
    int (*show_message_box)(const char *text, const char *title, int style);
    // Start-up (ui_setup's and ui_late_init's host part); 0 or -1.
    int (*setup)(int *argc, char **argv);
    int (*late_init)(void);
    // Handles every waiting event and returns at once when none waits.
    void (*drain_messages)(void);
    // Waits for the next event (at most timeout_ms) and handles it.
    void (*wait_one_message)(int timeout_ms);
    // Sets the title bar text of an emulation window.
    void (*set_window_title)(ui_window *window, const char *title);
    // Number of open emulation windows (message boxes need an owner).
    int (*window_count)(void);
    // Destroys every window and the toolkit, before the exit routine ends.
    void (*shutdown)(void);
};

// Makes the backend active and gives its boxes to the core's message boxes.
void ui_select_backend(const ui_backend *backend);
// Start-up: fills what the layers below reach of the front end (the core's
// message boxes, the frame pacing's host events and display).
void ui_install(void);
extern const ui_backend ui_headless_backend;
// The desktop front end that ui_setup activates (none: ui_setup fails).
void ui_set_desktop_backend(const ui_backend *backend);
const ui_backend *ui_active_backend(void);

// ---- start-up and exit -----------------------------------------------------
int ui_register_settings(void);
int ui_register_options(void);
// Activates the desktop front end; it may take its own options out of argv.
int ui_setup(int *argc, char **argv);
int ui_late_init(void);
void ui_release_settings(void);
// Destroys the front end's windows (the exit routine calls it).
void ui_exit_hook(void);

// ---- message boxes -----------------------------------------------------------
// The boxes themselves are the core's (core/ui_services.h).
void ui_settings_changed(void);

// ---- titles, pumps and pause ---------------------------------------------------
// The emulation-window table: at most two windows; their titles and canvas
// sizes. The desktop front end fills it as it opens windows.
constexpr int UI_MAX_WINDOWS = 2;
struct ui_window_slot {
    ui_window *window;
    char *title;
    int canvas_width, canvas_height;
};
// Takes the next slot for a window (a copy of the title); its index, or -1
// when both are taken.
int ui_window_slot_add(ui_window *window, const char *title, int width, int height);
void ui_window_slot_remove(ui_window *window);
int ui_window_slot_find(const ui_window *window);
int ui_window_slot_count(void);
const ui_window_slot *ui_window_slot_get(int index);
void ui_window_slot_set_size(int index, int width, int height);
// The saved position of a slot (Window<n>Xpos/Ypos); moves store it directly.
void ui_window_slot_position(int index, int *x, int *y);
void ui_window_slot_store_position(int index, int x, int y);
constexpr int UI_DEFAULT_POSITION = -2147483647 - 1;

// "%s at %d%% speed, %d fps%s" and "%s (%s)" as the titles show them; new
// strings.
char *ui_format_speed_title(const char *title, float speed, float fps, int warp);
char *ui_format_pause_title(const char *title, int paused);
void ui_show_speed(float speed_percent, float frames_per_second, int warp);
void ui_show_pause_state(int paused);
// The last title given to a slot's window.
const char *ui_window_current_title(int index);

void ui_drain_messages(void);
void ui_wait_one_message(void);
int ui_is_paused(void);
// The pause command: inverts the flag; pausing posts ui_pause_loop as a
// trap, resuming shows "resumed" in every title.
void ui_toggle_pause(void);
void ui_pause_loop(uint16_t address, void *data);
// The pause loop's 10 ms step between two waits (nullptr: the host's sleep);
// tests replace it so that they never wait on the wall clock.
void ui_set_pause_sleep(void (*sleep_ms)(int ms));
int ui_vblank_sync_setting(void);
// The SingleCPU setter: 1 puts this thread on the lowest processor the
// process may use, 0 on all of them; nothing with a single processor or
// when the mask cannot be read.
int ui_set_single_cpu(int value, int param);
// The affinity calls SingleCPU makes (nullptr: the host's); 0 or -1 each.
struct ui_affinity_calls {
    int (*get_process_mask)(cpu_set_t *mask);
    int (*set_thread_mask)(const cpu_set_t *mask);
};
void ui_set_affinity_calls(const ui_affinity_calls *calls);

// The close question and the settings write of the close path; 1 when the
// window may close. The desktop front end destroys the window after a 1 and
// posts the quit request.
int ui_confirm_close(void);
// The quit request: the next pump ends the program with exit(0).
void ui_post_quit(void);
// Withdraws a posted quit request: for a test that closes the window and
// goes on in the same process.
void ui_cancel_quit(void);
int ui_quit_requested(void);
// After a pump: ends the program when quit was requested.
void ui_check_quit(void);

// Setting values the front end reads.
int ui_confirm_on_exit(void);
int ui_save_resources_on_exit(void);
const char *ui_initial_dir(const char *kind); // "Default", "Tape", "Disk", "Autostart", "Cart", "Snapshot"

