// ui.h - the front-end services the core calls.
//
// Plain functions, served by the active front end: the headless one (console
// mode and every test) or the desktop one. In headless mode message boxes
// become lines on the standard error; a text that the log has already shown
// on the terminal is not repeated there.
#pragma once

#include <cstdarg>

#include "core/cmdline.h"
#include "core/heap_string.h"

// Answers of ui_cpu_jam_prompt.
enum ui_jam_answer { UI_JAM_RESET = 0, UI_JAM_HARD_RESET = 1, UI_JAM_MONITOR = 2 };

struct ui_backend {
    const char *name;
    void (*show_error)(const char *title, const char *text);
    int (*jam_prompt)(const char *text);
};

void ui_select_backend(const ui_backend *backend);
extern const ui_backend ui_headless_backend;

void host_report_start_error(const char *format, ...) QARN_PRINTF(1, 2);
void ui_error_box(const char *format, ...) QARN_PRINTF(1, 2);
int ui_cpu_jam_prompt(const char *text);
void ui_print_option_help(int count, const option_declaration *options);
