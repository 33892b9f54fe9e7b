// ui_services.h - what the layers below the front end need of it: message
// boxes with their rules, the processor-jam question, the option help and
// the machine's menus.
//
// The front end fills the record at start-up (and again whenever another
// of its back ends becomes active). Without a front end, or while no
// emulation window exists, a box becomes a line on the standard error and
// the log and answers as its default button; a text that the log has
// already shown on the terminal is not repeated there.
#pragma once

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

// What the front end offers; an absent slot is the behaviour without one.
struct ui_services {
    // Shows a box; returns one of ui_box_answer.
    int (*show_message_box)(const char *text, const char *title, int style);
    // Number of open emulation windows (a box needs an owner).
    int (*window_count)(void);
    // Builds the machine's menus and their command handler; 0 or -1.
    int (*machine_menu_setup)(void);
};
// nullptr: no front end.
void ui_services_set(const ui_services *services);

// The machine's set-up: its menus, then its last step for the front end.
int ui_machine_menu_setup(void);
int ui_init_done(void);

// 1 when a window is open to ask the user in; else boxes take their
// default answer.
int ui_has_window(void);
int ui_show_message_box(const char *text, const char *title, int style);
void host_report_start_error(const char *format, ...) QARN_PRINTF(1, 2);
void ui_error_box(const char *format, ...) QARN_PRINTF(1, 2);
void ui_info_box(const char *format, ...) QARN_PRINTF(1, 2);
void ui_log_error_box(const char *text);
// A desktop run between its front end's start and its first emulation
// window appearing on the screen: error boxes wait (their texts are logged
// at once) and show when the wait ends, over the window, or on the
// terminal when none came. A box that asks a question does not wait.
void ui_hold_error_boxes(void);
void ui_release_error_boxes(void);
// A failure the user asked for without a dialog (an image named on the
// command line): the detail is logged as an error; a window shows box_text
// in the error box, without one the terminal shows the detail, once.
void ui_report_failure(const char *detail, const char *box_text);
int ui_cpu_jam_prompt(const char *text);
int ui_ask_extend_image(void);

void ui_print_option_help(int count, const option_declaration *options);
