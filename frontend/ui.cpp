// ui.cpp - the front-end services the core calls, served by the active
// front end; the headless one is active until a desktop front end starts.
#include "frontend/ui.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"

static const ui_backend *ui_active = &ui_headless_backend;

void ui_select_backend(const ui_backend *backend)
{
    ui_active = backend != nullptr ? backend : &ui_headless_backend;
}

// Message boxes of a headless run: the text goes to the standard error
// unless the log line written just before has reached the terminal already.
static void ui_headless_show_error(const char *title, const char *text)
{
    if (log_sink() != LOG_SINK_FILE)
        return;
    size_t length = strlen(text);
    fprintf(stderr, (length > 0 && text[length - 1] == '\n') ? "%s" : "%s\n", text);
}

// Nobody can answer in a headless run: the text is logged and the answer is
// that of the prompt's "No" button.
static int ui_headless_jam_prompt(const char *text)
{
    log_write_plain("%s", text);
    return UI_JAM_HARD_RESET;
}

const ui_backend ui_headless_backend = {"headless", ui_headless_show_error, ui_headless_jam_prompt};

static void ui_report_error(const char *format, va_list args)
{
    char *text = string_vformat(format, args);
    log_write_plain("%s", text);
    ui_active->show_error("QARN Error!", text);
    heap_free(text);
}

void host_report_start_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ui_report_error(format, args);
    va_end(args);
}

void ui_error_box(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    ui_report_error(format, args);
    va_end(args);
}

int ui_cpu_jam_prompt(const char *text)
{
    std::string question = std::string(text) + "\n\nStart monitor?";
    return ui_active->jam_prompt(question.c_str());
}

void ui_print_option_help(int count, const option_declaration *options)
{
    printf("\nAvailable command-line options:\n\n");
    for (int i = 0; i < count; i++) {
        const option_declaration &option = options[i];
        fputs(option.name, stdout);
        if (option.needs_argument && option.param_name != nullptr)
            printf(" %s", option.param_name);
        printf("\n\t%s\n", option.description != nullptr ? option.description : "");
    }
    putchar('\n');
    fflush(stdout);
}
