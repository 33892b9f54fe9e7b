// console_model.cpp - console windows: buffer, output, line input, history,
// marks and copy text (see console_model.h).
#include "frontend/console_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/cmdline.h"
#include "core/log.h"
#include "frontend/fullscreen.h"
#include "frontend/ui.h"

namespace {

// Newest first. The list owns its windows, and a closed one stays on it, so records handed out
// remain valid until console_destroy_all.
console_window_state *console_list = nullptr;
// Each hook is tested before it is called, so a front end may leave some unset.
console_host console_hooks;
// Silent until a mark check first fails; the name is registered only then.
log_id console_log = LOG_SILENT;
bool console_log_registered = false;

// A mark that breaks its invariants is a programming error; it is caught
// where it is made rather than when its cells are read.
void console_check_mark(const console_window_state *s)
{
    // Rows decide first, and columns matter only within equal rows. A mark over several rows may
    // well start at column 70 and end at column 5.
    if (s->y_mark_start > s->y_mark_end ||
        (s->y_mark_start == s->y_mark_end && s->x_mark_start > s->x_mark_end)) {
        if (!console_log_registered) {
            console_log = log_register_name("console");
            console_log_registered = true;
        }
        log_write_error(console_log, "Assertion failed: mark %d,%d-%d,%d.", s->x_mark_start,
                        s->y_mark_start, s->x_mark_end, s->y_mark_end);
        abort();
    }
}

void console_update(console_window_state *s)
{
    // Without a window there is nothing to redraw, yet text still goes into the buffer, so output
    // to a closed console is kept.
    if (console_hooks.update != nullptr && s->window != nullptr)
        console_hooks.update(s);
}

// Rows are copied one by one because their length in memory changes with x_max. New cells are
// blank, and the cell contents both sizes share survive. For a new console both old sizes are 0,
// so nothing is copied.
void console_alloc_buffer(console_window_state *s, int x_max, int y_max)
{
    std::vector<char> grown(static_cast<size_t>(x_max) * y_max, ' ');
    for (int y = 0; y < std::min(y_max, s->y_max); y++)
        memcpy(&grown[static_cast<size_t>(y) * x_max], &s->buffer[static_cast<size_t>(y) * s->x_max],
               static_cast<size_t>(std::min(x_max, s->x_max)));
    // The buffer and its dimensions must change together, since x_max is also the distance from
    // one row to the next.
    s->buffer.swap(grown);
    s->x_max = x_max;
    s->y_max = y_max;
}

// The whole buffer moves up one row; the cursor (and a line being typed)
// moves with it.
void console_scroll(console_window_state *s)
{
    // The top row is overwritten and lost. Source and destination overlap, hence memmove.
    memmove(s->buffer.data(), s->buffer.data() + s->x_max,
            static_cast<size_t>(s->x_max) * (s->y_max - 1));
    memset(&s->cell(0, s->y_max - 1), ' ', static_cast<size_t>(s->x_max));
    s->y_cursor--;
    // An input line whose first row has already left the screen stays pinned at row 0 instead of
    // going negative.
    if (s->input_y > 0)
        s->input_y--;
}

// The scroll keeps the cursor off the last visible row; a window of one row
// could never do that, so the rule counts at least two.
void console_scroll_to_cursor(console_window_state *s)
{
    int rows = std::max(s->record.rows, 2);
    // With 25 rows, a cursor on row 24 causes one scroll and ends on row 23. Each pass lowers the
    // cursor by one, so the loop ends.
    while (s->y_cursor >= rows - 1)
        console_scroll(s);
}

// The one way text enters the buffer. It relies on the cursor being inside the buffer on entry and
// restores that on exit by wrapping and scrolling.
void console_put_char(console_window_state *s, unsigned char c)
{
    // A finished mark refers to cell positions, not to text, so new output drops it. One still
    // being dragged is kept.
    if (!s->marking && s->mark_present)
        s->mark_present = 0;
    int columns = std::max(s->record.columns, 1);
    if (c > 31) {
        s->cell(s->x_cursor, s->y_cursor) = static_cast<char>(c);
        // Wrapping follows the visible width, not the buffer's: in a window of 80 columns, a
        // character put in column 79 sends the cursor to column 0 of the next row.
        if (++s->x_cursor >= columns) {
            s->x_cursor = 0;
            s->y_cursor++;
        }
    } else if (c == '\b') {
        // Backspace never climbs to the row above; in column 0 it only blanks that cell.
        if (s->x_cursor > 0)
            s->x_cursor--;
        s->cell(s->x_cursor, s->y_cursor) = ' ';
    } else if (c == '\r' || c == '\n') {
        // Either character alone starts a new row, so the pair of both moves down two.
        s->x_cursor = 0;
        s->y_cursor++;
    } else {
        return;
    }
    console_scroll_to_cursor(s);
}

// ---- line input --------------------------------------------------------------

// The line again from where it starts; the screen cursor ends under the
// input cursor. Cells a longer line used before are blanked.
void console_show_input(console_window_state *s)
{
    s->x_cursor = s->input_x;
    s->y_cursor = s->input_y;
    // Printing may scroll, and console_scroll then lowers input_y as well. That is why the cursor
    // row further down is worked out from input_y afterwards and not from a value saved before.
    for (int i = 0; i < s->input_length; i++)
        console_put_char(s, static_cast<unsigned char>(s->input[i]));
    // If 10 characters were shown before and 7 are left, three blanks cover the rest.
    for (int i = s->input_length; i < s->input_shown; i++)
        console_put_char(s, ' ');
    s->input_shown = s->input_length;
    int columns = std::max(s->record.columns, 1);
    // The line is treated as one run of cells from its start. With input_x 10, input cursor 75 and
    // 80 columns, the position is 85, which is column 5 one row below the start.
    int position = s->input_x + s->input_cursor;
    s->x_cursor = position % columns;
    s->y_cursor = s->input_y + position / columns;
    console_scroll_to_cursor(s);
    console_update(s);
}

// Replaces the whole line and puts the cursor at its end; longer text is cut to CONSOLE_INPUT_MAX.
// input_shown is left alone, so the next console_show_input still knows how many old cells to
// blank.
void console_set_input(console_window_state *s, const char *text)
{
    size_t length = std::min(strlen(text), static_cast<size_t>(CONSOLE_INPUT_MAX));
    memcpy(s->input, text, length);
    s->input[length] = '\0';
    s->input_length = static_cast<int>(length);
    s->input_cursor = s->input_length;
}

// The entry `back` lines before the most recent one (1 = the most recent),
// or none.
const char *console_history_entry(const console_window_state *s, int back)
{
    if (back < 1 || back > CONSOLE_HISTORY_SIZE)
        return nullptr;
    // The size is added before the remainder so that the result cannot be negative: with
    // history_next 0, going back 1 gives the last slot. A slot never filled holds a null pointer,
    // which tells the callers there is no entry.
    int slot = (s->history_next - back + CONSOLE_HISTORY_SIZE) % CONSOLE_HISTORY_SIZE;
    return s->history[slot];
}

// history_browse counts how far back the shown entry lies, with 0 for none. The line being typed
// is replaced and not saved, so coming back down ends at an empty line.
void console_history_up(console_window_state *s)
{
    if (s->history_browse >= CONSOLE_HISTORY_SIZE)
        return;
    // The position only moves onto an entry that exists: Up past the
    // oldest line keeps showing it, and Down then steps back at once.
    const char *entry = console_history_entry(s, s->history_browse + 1);
    if (entry == nullptr)
        return;
    s->history_browse++;
    console_set_input(s, entry);
}

void console_history_down(console_window_state *s)
{
    // From the most recent entry, or from none, Down leads to an empty line.
    if (s->history_browse < 2) {
        s->history_browse = 0;
        console_set_input(s, "");
        return;
    }
    s->history_browse--;
    const char *entry = console_history_entry(s, s->history_browse);
    console_set_input(s, entry != nullptr ? entry : "");
}

void console_type_char(console_window_state *s, int ch)
{
    if (ch < 32 || ch > 127)
        return;
    // A full line refuses the key in overwrite mode too.
    if (s->input_length >= CONSOLE_INPUT_MAX)
        return;
    if (s->insert) {
        // The extra 1 takes the terminator along. With "abc" and the cursor at 1, three bytes
        // move: b, c and the zero.
        memmove(s->input + s->input_cursor + 1, s->input + s->input_cursor,
                static_cast<size_t>(s->input_length - s->input_cursor + 1));
        s->input[s->input_cursor] = static_cast<char>(ch);
        s->input_length++;
    } else {
        s->input[s->input_cursor] = static_cast<char>(ch);
        // Overwriting at the end of the line lengthens it, so the terminator has to be set again
        // after the new character.
        if (s->input_cursor == s->input_length)
            s->input[++s->input_length] = '\0';
    }
    s->input_cursor++;
}

// The position must be below input_length; both callers check that or step back first. The
// terminator moves too: removing index 1 of "abc" shifts two bytes, c and the zero.
void console_remove_char(console_window_state *s, int at)
{
    memmove(s->input + at, s->input + at + 1, static_cast<size_t>(s->input_length - at));
    s->input_length--;
}

void console_toggle_log(console_window_state *s)
{
    if (s->log != nullptr) {
        fclose(s->log);
        s->log = nullptr;
        return;
    }
    // When no file is opened the pointer stays null, so the next press of the key asks again.
    s->log = console_open_log_file(s->fullscreen_owner);
}

// The slots form a ring: once all are filled, the oldest line gives way to the new one. The line
// passed in must not be that slot's own string, which is freed before the copy is made.
void console_history_store(console_window_state *s, const char *line)
{
    heap_free(s->history[s->history_next]);
    s->history[s->history_next] = string_dup(line);
    s->history_next = (s->history_next + 1) % CONSOLE_HISTORY_SIZE;
}

// Releases memory and the log file only. The caller must already have taken the console off the
// list and closed its window, as console_destroy_all does.
void console_free(console_window_state *s)
{
    heap_free(s->name);
    heap_free(s->close_line);
    for (char *&line : s->history)
        heap_free(line);
    if (s->log != nullptr)
        fclose(s->log);
    delete s;
}

} // namespace

void console_set_host(const console_host *host)
{
    // The hooks are copied, so the caller's structure need not outlive the call. A null host
    // clears them all.
    console_hooks = host != nullptr ? *host : console_host{};
}

// The toolkit needs no window class; kept so that start-up reads as before.
int console_register_class(void)
{
    return 0;
}

// The name is the identity: opening a console again under the same name gives back the same record
// with its text, history and log.
console_window_state *console_find_or_create(const char *name)
{
    for (console_window_state *s = console_list; s != nullptr; s = s->next)
        if (strcmp(s->name, name) == 0)
            return s;
    // The zeroed state matters: x_max and y_max of 0 tell console_alloc_buffer that there is no
    // old text to copy.
    auto *s = new console_window_state{};
    s->name = string_dup(name);
    s->record = {CONSOLE_DEFAULT_COLUMNS, CONSOLE_DEFAULT_ROWS, 0, s};
    console_alloc_buffer(s, CONSOLE_DEFAULT_COLUMNS, CONSOLE_DEFAULT_ROWS);
    // This is the line a popup's reader receives when the window is closed.
    s->close_line = string_dup("x");
    s->saved_x = s->saved_y = UI_DEFAULT_POSITION;
    s->next = console_list;
    console_list = s;
    return s;
}

// A console with a frame is a child document and one without is a popup, which decides how closing
// behaves and whether full screen is suspended. The record returned belongs to the list and is not
// the caller's to free.
console_record *console_create_window(const char *name, ui_window *fullscreen_owner, void *frame,
                                      int style, int x, int y, int width, int height)
{
    console_window_state *s = console_find_or_create(name);
    s->multi_document = frame != nullptr;
    s->fullscreen_owner = fullscreen_owner;
    s->caret_shown = s->mark_present = s->marking = 0;
    // A popup holds full screen suspended (counted) until it is closed.
    if (!s->multi_document && !s->fullscreen_held) {
        fullscreen_suspend(fullscreen_owner);
        s->fullscreen_held = 1;
    }
    // A window that is already open is kept as it is, and the position and size passed in are then
    // ignored.
    if (s->window == nullptr && console_hooks.create_window != nullptr)
        console_hooks.create_window(s, frame, style, x, y, width, height);
    s->record.stay_open = 1;
    return &s->record;
}

console_record *console_open_popup(const char *name)
{
    ui_window *owner = console_hooks.active_window != nullptr ? console_hooks.active_window() : nullptr;
    return console_create_window(name, owner, nullptr, 0, UI_DEFAULT_POSITION, UI_DEFAULT_POSITION, 1, 1);
}

console_record *console_open_child(const char *name, void **out_window, ui_window **fullscreen_owner,
                                   void **frame, int style, int x, int y, int width, int height)
{
    console_record *console =
        console_create_window(name, fullscreen_owner != nullptr ? *fullscreen_owner : nullptr,
                              frame != nullptr ? *frame : nullptr, style, x, y, width, height);
    // This is null when the front end has no hook for creating windows.
    if (out_window != nullptr)
        *out_window = console->state->window;
    return console;
}

void console_put_text(console_window_state *s, const char *text)
{
    for (const char *p = text; *p != '\0'; p++)
        console_put_char(s, static_cast<unsigned char>(*p));
    // One redraw for the whole text rather than one per character.
    console_update(s);
}

int console_vprintf(console_record *console, const char *format, va_list args)
{
    console_window_state *s = console->state;
    // Cleared before any output, so a result of -1 means that Escape arrived during this very
    // call, normally while the messages are drained below. Long listings can use it to stop.
    s->break_flag = 0;
    // Callers hand in paths, labels and dumps of any length: the text is
    // formatted on the heap, never cut or overrun.
    char *text = string_vformat(format, args);
    if (s->log != nullptr)
        fputs(text, s->log);
    s->caret_shown = 0;
    console_put_text(s, text);
    heap_free(text);
    ui_drain_messages();
    return s->break_flag ? -1 : 0;
}

int console_printf(console_record *console, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = console_vprintf(console, format, args);
    va_end(args);
    return result;
}

// Prints the prompt, then handles events until console_submit sets line_complete, which happens on
// Enter or when the window is closed. The caller owns the returned string, which carries no line
// end. If quit is requested, it holds whatever was typed so far.
char *console_read_line(console_record *console, const char *prompt)
{
    console_window_state *s = console->state;
    // The prompt goes through "%s" so that percent signs in it are printed as they are.
    console_printf(console, "%s", prompt != nullptr ? prompt : "");
    s->input_length = s->input_cursor = s->input_shown = 0;
    s->input[0] = '\0';
    s->line_complete = 0;
    s->insert = 0;
    s->history_browse = 0;
    // Taken after the prompt is printed, so the input line starts right behind it and redrawing
    // leaves the prompt alone.
    s->input_x = s->x_cursor;
    s->input_y = s->y_cursor;
    // From here until the flag is cleared, editing keys are accepted; outside that span
    // console_handle_key ignores them.
    s->reading = 1;
    if (console_hooks.caret_timer != nullptr && s->window != nullptr)
        console_hooks.caret_timer(s, 1);
    while (!s->line_complete) {
        // Nothing could ever type into a front end that cannot wait for
        // events: the line is the one a closed window gives.
        if (ui_active_backend()->wait_one_message == nullptr) {
            console_set_input(s, s->multi_document ? "" : s->close_line);
            break;
        }
        ui_wait_one_message(); // ends the program when quit was asked for
        if (ui_quit_requested())
            break;
    }
    s->reading = 0;
    char *line = string_dup(s->input);
    size_t length = strlen(line);
    while (length > 0 && (line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    if (s->log != nullptr)
        fprintf(s->log, "%s\n", line);
    if (console_hooks.caret_timer != nullptr && s->window != nullptr)
        console_hooks.caret_timer(s, 0);
    s->caret_shown = 0;
    console_update(s);
    // Empty lines stay out of the history. The history makes its own copy, so the caller may free
    // the line at will.
    if (line[0] != '\0')
        console_history_store(s, line);
    return line;
}

// Works in two stages. Escape, copy and log act at any time, even while output is running; the
// editing keys count only while a line is being read. Those that edit end in a redraw of the line.
void console_handle_key(console_window_state *s, int key, int ch)
{
    switch (key) {
    case CONSOLE_KEY_ESCAPE:
        s->break_flag = 1;
        return;
    case CONSOLE_KEY_COPY:
        console_copy_mark(s);
        return;
    case CONSOLE_KEY_LOG:
        console_toggle_log(s);
        return;
    default:
        break;
    }
    // Once the line is complete, further keys from the same batch of events must not alter it
    // before console_read_line has copied it.
    if (!s->reading || s->line_complete)
        return;
    switch (key) {
    case CONSOLE_KEY_HOME: s->input_cursor = 0; break;
    case CONSOLE_KEY_END: s->input_cursor = s->input_length; break;
    case CONSOLE_KEY_LEFT:
        if (s->input_cursor > 0)
            s->input_cursor--;
        break;
    case CONSOLE_KEY_RIGHT:
        if (s->input_cursor < s->input_length)
            s->input_cursor++;
        break;
    case CONSOLE_KEY_UP: console_history_up(s); break;
    case CONSOLE_KEY_DOWN: console_history_down(s); break;
    case CONSOLE_KEY_INSERT: s->insert = !s->insert; break;
    case CONSOLE_KEY_DELETE:
        if (s->input_cursor < s->input_length)
            console_remove_char(s, s->input_cursor);
        break;
    case CONSOLE_KEY_BACKSPACE:
        // The cursor steps back first, so the character removed is the one to its left.
        if (s->input_cursor > 0)
            console_remove_char(s, --s->input_cursor);
        break;
    case CONSOLE_KEY_ENTER: console_submit(s); return;
    case CONSOLE_KEY_CHAR: console_type_char(s, ch); break;
    default: return;
    }
    console_show_input(s);
}

void console_submit(console_window_state *s)
{
    // Only raises the flag; the loop in console_read_line notices it after the current event.
    s->line_complete = 1;
}

// Answers a waiting reader in place of the user: whatever was typed gives way to an empty line for
// a child, or to close_line for a popup. The window itself is not destroyed here; that is left to
// console_close_window.
void console_handle_close(console_window_state *s)
{
    s->caret_shown = 0;
    if (s->multi_document) {
        if (console_hooks.notify_frame != nullptr)
            console_hooks.notify_frame(s, CONSOLE_MSG_CHILD_CLOSE);
        console_set_input(s, "");
    } else {
        console_set_input(s, s->close_line);
    }
    // input_x and input_y are only meaningful during a read, so the line is not redrawn otherwise.
    if (s->reading)
        console_show_input(s);
    if (!s->multi_document)
        console_put_text(s, "\n");
    // Harmless when no one is reading, because the next console_read_line resets the flag before
    // it waits.
    console_submit(s);
}

void console_handle_resize(console_window_state *s, int client_width, int client_height)
{
    int cw = std::max(s->cell_width, 1), ch = std::max(s->cell_height, 1);
    // Rounded up, so a partly visible cell counts: a width of 645 with cells of 8 gives 81
    // columns.
    int columns = std::max((client_width + cw - 1) / cw, 1);
    int rows = std::max((client_height + ch - 1) / ch, 1);
    // The buffer only ever grows, by at least a fixed step so that dragging an edge does not
    // reallocate at each move. It must be large enough before the new size is stored, since output
    // wraps and scrolls by the record.
    if (columns > s->x_max || rows > s->y_max)
        console_alloc_buffer(s, std::max(s->x_max + CONSOLE_GROW_COLUMNS, columns),
                             std::max(s->y_max + CONSOLE_GROW_ROWS, rows));
    s->record.columns = columns;
    s->record.rows = rows;
    // In a window made shorter, the cursor may now lie below the last allowed row.
    console_scroll_to_cursor(s);
    if (s->multi_document && console_hooks.notify_frame != nullptr)
        console_hooks.notify_frame(s, CONSOLE_MSG_CHILD_RESIZED);
    console_update(s);
}

void console_caret_tick(console_window_state *s)
{
    s->caret_shown = !s->caret_shown;
    console_update(s);
}

// The width never falls below what the cursor needs: a cursor in column 99 asks for 100 columns.
void console_min_track_cells(const console_window_state *s, int *columns, int *rows)
{
    *columns = std::max(s->x_cursor + 1, CONSOLE_MIN_TRACK_COLUMNS);
    *rows = CONSOLE_MIN_TRACK_ROWS;
}

// ---- marks ---------------------------------------------------------------------------

void console_mark_begin(console_window_state *s, int x, int y, int rectangular)
{
    // Clamped to the buffer, not to the visible part, so the cells of a mark always exist.
    x = std::clamp(x, 0, s->x_max - 1);
    y = std::clamp(y, 0, s->y_max - 1);
    s->mark_rectangular = rectangular;
    s->mark_anchor_x = s->x_mark_start = x;
    s->mark_anchor_y = s->y_mark_start = y;
    // Ends are exclusive, so a new mark covers exactly the cell under the pointer.
    s->x_mark_end = x + 1;
    s->y_mark_end = y + 1;
    console_check_mark(s);
    s->mark_present = 1;
    s->marking = 1;
    console_update(s);
}

void console_mark_move(console_window_state *s, int x, int y)
{
    if (!s->marking)
        return;
    x = std::clamp(x, 0, s->x_max - 1);
    y = std::clamp(y, 0, s->y_max - 1);
    // The anchor stays where the drag began. Start and end are rebuilt from it on each move, so
    // the pointer may cross to the other side at any time.
    int ax = s->mark_anchor_x, ay = s->mark_anchor_y;
    if (s->mark_rectangular || y == ay) {
        // With the anchor in column 10 and the pointer in column 4 of the same row, the mark runs
        // from 4 to 11, and the anchor cell stays included.
        s->x_mark_start = std::min(ax, x);
        s->x_mark_end = std::max(ax, x) + 1;
        s->y_mark_start = std::min(ay, y);
        s->y_mark_end = std::max(ay, y) + 1;
    } else if (y > ay) {
        // Dragging down, the anchor is the start. From column 10 of row 5 to column 3 of row 7,
        // the end becomes column 4, row 8: row 5 from column 10 on, all of row 6, and columns 0 to
        // 3 of row 7.
        s->x_mark_start = ax;
        s->y_mark_start = ay;
        s->x_mark_end = x + 1;
        s->y_mark_end = y + 1;
    } else {
        // Dragging up swaps the roles: the pointer is the start and the anchor cell is the last
        // one covered.
        s->x_mark_start = x;
        s->y_mark_start = y;
        s->x_mark_end = ax + 1;
        s->y_mark_end = ay + 1;
    }
    console_check_mark(s);
    console_update(s);
}

void console_mark_end(console_window_state *s, int x, int y)
{
    if (!s->marking)
        return;
    // The release position counts as a last move. The mark then stays present for copying until
    // new output drops it.
    console_mark_move(s, x, y);
    s->marking = 0;
}

// Must agree with console_copy_text, or the cells highlighted would differ from the text copied.
int console_cell_marked(const console_window_state *s, int x, int y)
{
    if (!s->mark_present || y < s->y_mark_start || y >= s->y_mark_end)
        return 0;
    if (s->mark_rectangular || s->y_mark_end - s->y_mark_start == 1)
        return x >= s->x_mark_start && x < s->x_mark_end;
    // In a mark that follows the text, the first row runs to its end, the last one starts at
    // column 0, and rows between are covered completely.
    if (y == s->y_mark_start)
        return x >= s->x_mark_start;
    if (y == s->y_mark_end - 1)
        return x < s->x_mark_end;
    return 1;
}

// Rows are taken at the buffer's full width, so trailing blanks are copied too. A rectangular mark
// ends each row with line_end, its last one included; a mark that follows the text puts it only
// between rows.
std::string console_copy_text(const console_window_state *s, const char *line_end)
{
    std::string text;
    if (!s->mark_present)
        return text;
    auto row = [&](int y, int from, int to) {
        text.append(&s->buffer[static_cast<size_t>(y) * s->x_max + from], static_cast<size_t>(to - from));
    };
    if (s->mark_rectangular) {
        for (int y = s->y_mark_start; y < s->y_mark_end; y++) {
            row(y, s->x_mark_start, s->x_mark_end);
            text += line_end;
        }
    } else if (s->y_mark_end - s->y_mark_start == 1) {
        row(s->y_mark_start, s->x_mark_start, s->x_mark_end);
    } else {
        row(s->y_mark_start, s->x_mark_start, s->x_max);
        text += line_end;
        for (int y = s->y_mark_start + 1; y < s->y_mark_end - 1; y++) {
            row(y, 0, s->x_max);
            text += line_end;
        }
        row(s->y_mark_end - 1, 0, s->x_mark_end);
    }
    return text;
}

void console_copy_mark(console_window_state *s)
{
    if (!s->mark_present || console_hooks.set_clipboard == nullptr)
        return;
    // The desktop's text clipboard ends lines with a line feed alone.
    console_hooks.set_clipboard(s, console_copy_text(s, "\n").c_str());
}

// ---- closing ---------------------------------------------------------------------------

int console_close_window(console_record *console)
{
    // The record, text, history and log survive, so the console can be written to or opened again.
    // Calling this twice does no harm: the window is null and the full-screen flag clear by then.
    console_window_state *s = console->state;
    if (s->window != nullptr && console_hooks.destroy_window != nullptr)
        console_hooks.destroy_window(s);
    s->window = nullptr;
    if (s->fullscreen_held) {
        fullscreen_resume(s->fullscreen_owner);
        s->fullscreen_held = 0;
    }
    return 0;
}

int console_destroy_all(void)
{
    while (console_list != nullptr) {
        console_window_state *s = console_list;
        // The list moves on before the console is freed, because its next pointer goes with it.
        // Closing comes first, as it still needs the state.
        console_list = s->next;
        console_close_window(&s->record);
        console_free(s);
    }
    return 0;
}

// ---- log file and option help -------------------------------------------------------

FILE *console_open_log_file(ui_window *owner)
{
    // Null stands for no file, which console_toggle_log takes as logging staying off.
    if (console_hooks.open_log_file == nullptr)
        return nullptr;
    return console_hooks.open_log_file(owner);
}

// Without a viewer (no desktop) the text goes to standard output.
void console_show_text(ui_window *owner, const char *title, const char *caption, const char *text)
{
    if (console_hooks.show_text != nullptr)
        console_hooks.show_text(owner, title, caption, text);
    else
        fputs(text, stdout);
}

void ui_show_option_help(ui_window *window)
{
    char *text = cmdline_help_text();
    console_show_text(window, "Command line options", "Which command line options are available?",
                      text);
    // The text is freed as soon as the viewer call returns, so a show_text hook that displays it
    // for longer needs its own copy.
    heap_free(text);
}
