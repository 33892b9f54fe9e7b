// console_model.h - console windows: fixed-pitch text terminals that the
// monitor talks through, and the option help viewer.
//
// Models: the text buffer (80 x 25 at first, grown by at least 40 columns
// and 20 rows when the window outgrows it), output with Backspace, line
// ends and the scroll that keeps the last visible row empty, one edited
// input line of at most 60 characters with insert and overwrite modes and a
// history of 20 lines, stream and rectangular marks with their copy text,
// the break flag of Escape, and an optional log file of everything shown.
// Consoles are found by name; a console's text, size, history and position
// survive while its window is closed and opened again.
// This file knows no toolkit: the window (painting the cells, the caret
// timer, the mouse, the clipboard and the log-file dialog) is the host's,
// reached through console_host. Without a host a console has no window and
// only its model works (console mode and the tests).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/heap_string.h"

struct ui_window;
struct console_window_state;

// What users of a console hold.
struct console_record {
    int columns; // visible text columns (80 at creation, then the window's)
    int rows;    // visible text rows (25 at creation, then the window's)
    int stay_open;
    console_window_state *state;
};

constexpr int CONSOLE_DEFAULT_COLUMNS = 80;
constexpr int CONSOLE_DEFAULT_ROWS = 25;
// How much a buffer grows at least when the window outgrows it.
constexpr int CONSOLE_GROW_COLUMNS = 40;
constexpr int CONSOLE_GROW_ROWS = 20;
constexpr int CONSOLE_INPUT_MAX = 60;
constexpr int CONSOLE_HISTORY_SIZE = 20;
constexpr int CONSOLE_CARET_MS = 500;
// The minimum window: at least this many cells wide (or the cursor column
// + 1) and this many high.
constexpr int CONSOLE_MIN_TRACK_COLUMNS = 30;
constexpr int CONSOLE_MIN_TRACK_ROWS = 10;

// One per console name, kept in a list, newest first.
struct console_window_state {
    console_window_state *next;
    console_record record;
    char *name;

    // xMax x yMax characters, row-major; the visible grid is its top-left
    // columns x rows.
    std::vector<char> buffer;
    int x_max, y_max;

    char *close_line; // submitted when a popup is closed
    char *history[CONSOLE_HISTORY_SIZE];
    int history_next;   // the slot the next line fills
    int history_browse; // 0 = not browsing

    int x_cursor, y_cursor;
    int cell_width, cell_height;

    void *window;           // the host's window, or none
    ui_window *fullscreen_owner;
    int fullscreen_held; // a popup keeps full screen suspended while open
    int multi_document;     // a child of the monitor's frame
    int saved_x, saved_y;   // top-left of the last popup (UI_DEFAULT_POSITION at first)

    int reading;            // a line is being read
    int line_complete;
    int caret_shown;
    char input[CONSOLE_INPUT_MAX + 1];
    int input_length, input_cursor;
    int insert;             // 0 = overwrite
    int input_x, input_y;   // where the input line starts on the screen
    int input_shown;        // characters of the line now on the screen

    int marking, mark_rectangular, mark_present;
    int mark_anchor_x, mark_anchor_y;
    int x_mark_start, y_mark_start, x_mark_end, y_mark_end; // ends exclusive

    FILE *log;
    int break_flag;

    char &cell(int x, int y) { return buffer[static_cast<size_t>(y) * x_max + x]; }
};

// Keys a console reacts to.
enum console_key : int {
    CONSOLE_KEY_HOME,
    CONSOLE_KEY_END,
    CONSOLE_KEY_LEFT,
    CONSOLE_KEY_RIGHT,
    CONSOLE_KEY_UP,
    CONSOLE_KEY_DOWN,
    CONSOLE_KEY_INSERT,
    CONSOLE_KEY_DELETE,
    CONSOLE_KEY_BACKSPACE,
    CONSOLE_KEY_ENTER,
    CONSOLE_KEY_ESCAPE,
    CONSOLE_KEY_COPY, // Ctrl+C
    CONSOLE_KEY_LOG,  // Ctrl+L
    CONSOLE_KEY_CHAR, // a character 32-127
};

// The window side of a console. Absent slots: nothing happens.
struct console_host {
    // Makes the window (frame: the monitor's frame client, or none for a
    // popup); stores it in state->window and measures the cells. 0 or -1.
    int (*create_window)(console_window_state *state, void *frame, int style, int x, int y,
                         int width, int height);
    void (*destroy_window)(console_window_state *state);
    // The text, mark or caret changed: paint again.
    void (*update)(console_window_state *state);
    void (*caret_timer)(console_window_state *state, int on);
    // The copy text onto the clipboard.
    void (*set_clipboard)(console_window_state *state, const char *text);
    // The log-file dialog (console_open_log_file).
    FILE *(*open_log_file)(ui_window *owner);
    // A child tells its frame: asked to close (1025), resized (1026).
    void (*notify_frame)(console_window_state *state, int message);
    // The text viewer of the option help.
    void (*show_text)(ui_window *owner, const char *title, const char *caption, const char *text);
    // The window active now (the popup's full-screen owner).
    ui_window *(*active_window)(void);
};
void console_set_host(const console_host *host);

// Messages between a console and the monitor's frame.
constexpr int CONSOLE_MSG_SUBMIT = 1024;
constexpr int CONSOLE_MSG_CHILD_CLOSE = 1025;
constexpr int CONSOLE_MSG_CHILD_RESIZED = 1026;

// ---- the console windows' interface ------------------------------------------
int console_register_class(void);
console_window_state *console_find_or_create(const char *name);
console_record *console_create_window(const char *name, ui_window *fullscreen_owner, void *frame,
                                      int style, int x, int y, int width, int height);
console_record *console_open_popup(const char *name);
console_record *console_open_child(const char *name, void **out_window, ui_window **fullscreen_owner,
                                   void **frame, int style, int x, int y, int width, int height);
// 0, or -1 when Escape was pressed while it ran.
int console_printf(console_record *console, const char *format, ...) QARN_PRINTF(2, 3);
int console_vprintf(console_record *console, const char *format, va_list args) QARN_PRINTF(2, 0);
// A new line (heap_free); waits for it with the emulation held.
char *console_read_line(console_record *console, const char *prompt);
int console_close_window(console_record *console);
int console_destroy_all(void);
FILE *console_open_log_file(ui_window *owner);
// A read-only text in the viewer, owned by owner.
void console_show_text(ui_window *owner, const char *title, const char *caption, const char *text);
// Command 40197: the option list in the text viewer.
void ui_show_option_help(ui_window *window);

// ---- what the window calls ---------------------------------------------------------
void console_put_text(console_window_state *state, const char *text);
// A key while the window has the focus (ch for CONSOLE_KEY_CHAR).
void console_handle_key(console_window_state *state, int key, int ch);
// Message 1024 / Enter: the current line is complete.
void console_submit(console_window_state *state);
// The window was asked to close (it stays until console_close_window).
void console_handle_close(console_window_state *state);
// The client area in pixels changed (not minimised).
void console_handle_resize(console_window_state *state, int client_width, int client_height);
void console_caret_tick(console_window_state *state);
// The minimum window in cells.
void console_min_track_cells(const console_window_state *state, int *columns, int *rows);

// Marking, in cells (the window divides the clamped pointer position).
void console_mark_begin(console_window_state *state, int x, int y, int rectangular);
void console_mark_move(console_window_state *state, int x, int y);
void console_mark_end(console_window_state *state, int x, int y);
// Whether a cell is inside the present mark (the window inverts it).
int console_cell_marked(const console_window_state *state, int x, int y);
// The marked text, rows joined by line_end as the mark's kind asks; empty
// without a mark.
std::string console_copy_text(const console_window_state *state, const char *line_end);
// Ctrl+C: the copy text onto the clipboard, lines ended host-style.
void console_copy_mark(console_window_state *state);
