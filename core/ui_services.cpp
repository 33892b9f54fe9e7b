// ui_services.cpp - message boxes and the other front-end services the
// layers below the front end call (see ui_services.h).
#include "core/ui_services.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/speed.h"
#include "host/host.h"

static const ui_services ui_no_front_end = {};
static const ui_services *ui_front_end = &ui_no_front_end;

void ui_services_set(const ui_services *services)
{
    ui_front_end = services != nullptr ? services : &ui_no_front_end;
}

int ui_init_done(void)
{
    return 0;
}

int ui_machine_menu_setup(void)
{
    return ui_front_end->machine_menu_setup != nullptr ? ui_front_end->machine_menu_setup() : 0;
}

// ---- message boxes -------------------------------------------------------------

int ui_has_window(void)
{
    return ui_front_end->show_message_box != nullptr && ui_front_end->window_count != nullptr &&
           ui_front_end->window_count() > 0;
}

// The answer of the box's default button: nobody is there to choose.
static int ui_default_answer(int style)
{
    if ((style & UI_BOX_YES_NO) == 0)
        return UI_ANSWER_OK;
    return (style & UI_BOX_DEFAULT_SECOND) != 0 ? UI_ANSWER_NO : UI_ANSWER_YES;
}

static void ui_print_to_stderr(const char *text)
{
    size_t length = strlen(text);
    fprintf(stderr, (length > 0 && text[length - 1] == '\n') ? "%s" : "%s\n", text);
}

// A box with no window to own it. A text that the log has just written
// reaches the terminal already unless the log goes to a file.
static int ui_headless_box(const char *text, int style, int logged)
{
    if (!logged || log_sink() == LOG_SINK_FILE)
        ui_print_to_stderr(text);
    return ui_default_answer(style);
}

static int ui_present_box(const char *text, const char *title, int style, int logged)
{
    if (!ui_has_window())
        return ui_headless_box(text, style, logged);
    return ui_front_end->show_message_box(text, title, style);
}

int ui_show_message_box(const char *text, const char *title, int style)
{
    return ui_present_box(text, title, style, 0);
}

// ---- error boxes waiting for the first window ----------------------------------

enum { UI_HELD_BOXES_MAX = 8 };

// Both texts are logged already; the detail is what the terminal shows
// when no window came.
struct ui_held_box {
    char *text, *detail;
};

static bool ui_boxes_held = false;
static ui_held_box ui_held_boxes[UI_HELD_BOXES_MAX];
static int ui_held_box_count = 0;

void ui_hold_error_boxes(void)
{
    ui_boxes_held = true;
}

// 1 when the box waits for the window; a box past the last place is lost
// to the screen but not to the log.
static int ui_hold_error_box(const char *text, const char *detail)
{
    if (!ui_boxes_held)
        return 0;
    if (ui_held_box_count < UI_HELD_BOXES_MAX)
        ui_held_boxes[ui_held_box_count++] = {string_dup(text), string_dup(detail)};
    return 1;
}

void ui_release_error_boxes(void)
{
    ui_boxes_held = false;
    int count = ui_held_box_count;
    ui_held_box_count = 0;
    for (int i = 0; i < count; i++) {
        ui_held_box &box = ui_held_boxes[i];
        if (ui_has_window())
            ui_front_end->show_message_box(box.text, "QARN Error!", UI_BOX_OK | UI_BOX_ICON_ERROR);
        else
            ui_headless_box(box.detail, UI_BOX_OK, 1);
        heap_free(box.text);
        heap_free(box.detail);
        box = {};
    }
    if (count > 0)
        speed_restart_measurement();
}

// ---- error and information boxes ------------------------------------------------

static void ui_report_error(const char *text, int restart_speed)
{
    // As text: a '%' in a file name must not become a conversion.
    log_write_plain("%s", text);
    if (ui_hold_error_box(text, text))
        return;
    ui_present_box(text, "QARN Error!", UI_BOX_OK | UI_BOX_ICON_ERROR, 1);
    // The time spent in the box is not slowness of the emulation.
    if (restart_speed)
        speed_restart_measurement();
}

void ui_log_error_box(const char *text)
{
    ui_report_error(text, 0);
}

// The host layer's own errors (a timer that cannot be read) are error
// boxes. The host's reporter is a plain pointer, so this registration
// cannot run before it exists.
static void ui_host_error(const char *text)
{
    ui_error_box("%s", text);
}
[[maybe_unused]] static const bool ui_host_reporter_registered =
    (host_set_error_reporter(ui_host_error), true);

void ui_report_failure(const char *detail, const char *box_text)
{
    log_write_error(LOG_DEFAULT, "%s", detail);
    if (ui_hold_error_box(box_text, detail))
        return;
    if (ui_has_window())
        ui_front_end->show_message_box(box_text, "QARN Error!", UI_BOX_OK | UI_BOX_ICON_ERROR);
    else
        ui_headless_box(detail, UI_BOX_OK, 1);
}

void host_report_start_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    ui_log_error_box(text);
    heap_free(text);
}

void ui_error_box(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    ui_report_error(text, 1);
    heap_free(text);
}

void ui_info_box(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    char *text = string_vformat(format, args);
    va_end(args);
    ui_present_box(text, "QARN Information", UI_BOX_OK | UI_BOX_ICON_INFORMATION, 0);
    speed_restart_measurement();
    heap_free(text);
}

int ui_cpu_jam_prompt(const char *text)
{
    char *question = string_format("%s\n\nStart monitor?", text);
    int answer;
    if (ui_has_window()) {
        answer = ui_front_end->show_message_box(question, "QARN CPU JAM", UI_BOX_YES_NO) ==
                         UI_ANSWER_YES
                     ? UI_JAM_MONITOR
                     : UI_JAM_HARD_RESET;
    } else {
        // Nobody can answer: the question is logged and the answer is that
        // of the "No" button.
        log_write_plain("%s", question);
        answer = UI_JAM_HARD_RESET;
    }
    heap_free(question);
    return answer;
}

int ui_ask_extend_image(void)
{
    return ui_show_message_box("Extend image to 40-track format?", "QARN question",
                               UI_BOX_YES_NO | UI_BOX_ICON_QUESTION) == UI_ANSWER_YES
               ? 1
               : 0;
}

// ---- option help -----------------------------------------------------------------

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
