// ui.h - the front-end services the core calls, and the front end's own
// settings, message boxes, window titles, message pumps and pause.
//
// Plain functions, served by the active front end: the headless one (console
// mode, the test runner and every core test) or the desktop one, which
// start-up activates in ui_setup. Until then, and whenever no emulation
// window exists, message boxes become lines on the standard error and the
// log; a text that the log has already shown on the terminal is not
// repeated there.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <sched.h>

#include "core/cmdline.h"
#include "core/heap_string.h"

// Answers of ui_cpu_jam_prompt.
enum ui_jam_answer { UI_JAM_RESET = 0, UI_JAM_HARD_RESET = 1, UI_JAM_MONITOR = 2 };

// Message-box styles (buttons | icon | default) and answers.
enum ui_box_style : int {
    UI_BOX_OK = 0x0000,
    UI_BOX_YES_NO = 0x0001,
    UI_BOX_ICON_ERROR = 0x0010,
    UI_BOX_ICON_QUESTION = 0x0020,
    UI_BOX_ICON_INFORMATION = 0x0040,
    UI_BOX_DEFAULT_SECOND = 0x0100, // the second button ("No") is the default
};
enum ui_box_answer : int { UI_ANSWER_OK = 1, UI_ANSWER_YES = 6, UI_ANSWER_NO = 7 };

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

void ui_select_backend(const ui_backend *backend);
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
int ui_init_done(void);
void ui_release_settings(void);
// Destroys the front end's windows (the exit routine calls it).
void ui_exit_hook(void);

// ---- message boxes -----------------------------------------------------------
int ui_show_message_box(const char *text, const char *title, int style);
void host_report_start_error(const char *format, ...) QARN_PRINTF(1, 2);
void ui_error_box(const char *format, ...) QARN_PRINTF(1, 2);
void ui_info_box(const char *format, ...) QARN_PRINTF(1, 2);
void ui_log_error_box(const char *text);
// A failure the user asked for without a dialog (an image named on the
// command line): the detail is logged as an error; a window shows box_text
// in the error box, without one the terminal shows the detail, once.
void ui_report_failure(const char *detail, const char *box_text);
int ui_cpu_jam_prompt(const char *text);
int ui_ask_extend_image(void);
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
int ui_quit_requested(void);
// After a pump: ends the program when quit was requested.
void ui_check_quit(void);

// Setting values the front end reads.
int ui_confirm_on_exit(void);
int ui_save_resources_on_exit(void);
const char *ui_initial_dir(const char *kind); // "Default", "Tape", "Disk", "Autostart", "Cart", "Snapshot"

void ui_print_option_help(int count, const option_declaration *options);
