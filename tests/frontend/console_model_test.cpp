// Console windows without a toolkit: output with its line ends, Backspace
// and the scroll that keeps the last visible row empty; the edited input
// line with its 60-character limit, insert and overwrite, and the history
// of 20 lines; stream and rectangular marks and their copy text; buffer
// growth when the window outgrows it; Escape breaking an output; closing
// a window while a line is read; the log file of everything shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/cmdline.h"
#include "frontend/console_model.h"
#include "frontend/ui.h"

namespace {

// One key press. ch carries the character for CONSOLE_KEY_CHAR and is 0 for the other keys.
struct step {
    int key;
    int ch;
};

std::vector<step> typed(const std::string &text)
{
    std::vector<step> steps;
    // Going through unsigned char keeps "\x80" at 128; with a signed char it would arrive as a
    // negative number.
    for (char c : text)
        steps.push_back({CONSOLE_KEY_CHAR, static_cast<unsigned char>(c)});
    return steps;
}
// Joins scripts in reading order, so a case can be written as typed text + keys + typed text. The
// left side is a copy and may be extended.
std::vector<step> operator+(std::vector<step> a, const std::vector<step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<step> key(int k, int times = 1)
{
    return std::vector<step>(static_cast<size_t>(times), step{k, 0});
}

// The user at the keyboard: each wait of the modal loop delivers the next
// key; when the script runs out, Enter.
struct keyboard_script {
    // The window that receives the keys. It must be set again whenever a test destroys its console
    // and opens another before reading a line.
    console_window_state *target = nullptr;
    std::vector<step> steps;
    size_t next = 0;
    // While set, every drain during output delivers Escape.
    int escape_on_drain = 0;
    // While set, a wait closes the window instead of delivering the next key.
    int close_on_wait = 0;
    int waits = 0;
} user;

void scripted_wait(int)
{
    user.waits++;
    // Closing comes before the script, so queued keys stay undelivered: a test can pass text to
    // read() and see that it has no effect.
    if (user.close_on_wait) {
        console_handle_close(user.target);
        return;
    }
    if (user.next < user.steps.size()) {
        const step &s = user.steps[user.next++];
        console_handle_key(user.target, s.key, s.ch);
    } else {
        // The Enter ends the line. Without it a script that has run out would leave
        // console_read_line waiting for a key.
        console_handle_key(user.target, CONSOLE_KEY_ENTER, 0);
    }
}

void scripted_drain(void)
{
    // SetUp installs this backend before a console exists, so a drain can come while there is no
    // target.
    if (user.escape_on_drain && user.target != nullptr)
        console_handle_key(user.target, CONSOLE_KEY_ESCAPE, 0);
}

// Starts from a copy of the headless backend, so everything except waiting and draining behaves as
// it does there.
ui_backend scripted_backend = [] {
    ui_backend b = ui_headless_backend;
    b.name = "scripted";
    b.wait_one_message = scripted_wait;
    b.drain_messages = scripted_drain;
    return b;
}();

// The window side: what reached the clipboard, the frame and the viewer.
struct host_record {
    std::string clipboard;
    std::vector<int> frame_messages;
    // What the fake log dialog returns. A test sets it before pressing the log key; null gives the
    // console no file.
    FILE *log_to_open = nullptr;
    int log_dialogs = 0;
    std::string viewer_title, viewer_caption, viewer_text;
} host;

// The entries are matched by position and must keep the order of console_host. The lambdas capture
// nothing and record into the global host, which SetUp clears.
const console_host fake_host = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](console_window_state *, const char *text) { host.clipboard = text; },
    [](ui_window *) {
        host.log_dialogs++;
        return host.log_to_open;
    },
    [](console_window_state *, int message) { host.frame_messages.push_back(message); },
    [](ui_window *, const char *title, const char *caption, const char *text) {
        host.viewer_title = title;
        host.viewer_caption = caption;
        host.viewer_text = text;
    },
    nullptr,
};

// Opens one popup per test with a fake host and a scripted keyboard. Output goes straight to the
// console; input goes through read(), whose modal loop calls scripted_wait for each key.
class console_test : public ::testing::Test {
protected:
    console_record *console = nullptr;
    console_window_state *s = nullptr;

    void SetUp() override
    {
        // Both records are globals and would otherwise carry flags and results from one test into
        // the next. Clearing user also drops its target, which is set again once the console is
        // open.
        user = keyboard_script{};
        host = host_record{};
        console_set_host(&fake_host);
        ui_select_backend(&scripted_backend);
        console = console_open_popup("Monitor");
        s = console->state;
        // Fixed cell sizes let the resize tests give client areas in pixels: 640 x 400 is 80
        // columns by 25 rows.
        s->cell_width = 8;
        s->cell_height = 16;
        user.target = s;
    }
    void TearDown() override
    {
        // The consoles go first, while the host and backend they were opened with are still
        // installed.
        console_destroy_all();
        console_set_host(nullptr);
        ui_select_backend(&ui_headless_backend);
    }

    // The buffer is one block of rows, each x_max cells wide with no terminator, so the length is
    // passed. x_max can exceed the visible columns after a resize.
    std::string row(int y) const { return std::string(&s->buffer[static_cast<size_t>(y) * s->x_max], s->x_max); }
    std::string row_text(int y) const
    {
        std::string r = row(y);
        // For a blank row the search returns npos, and npos + 1 wraps to 0, which gives an empty
        // string.
        return r.substr(0, r.find_last_not_of(' ') + 1);
    }
    std::string read(const std::vector<step> &steps, const char *prompt = "> ")
    {
        user.steps = steps;
        user.next = 0;
        char *line = console_read_line(console, prompt);
        std::string result = line;
        // The returned line belongs to the caller, so it is copied to a std::string and then
        // freed.
        heap_free(line);
        return result;
    }
};

// ---- output ---------------------------------------------------------------------

struct output_case {
    const char *name;
    std::string text;
    int x, y;
    const char *row0, *row1;
};

TEST_F(console_test, output_characters_move_the_cursor_as_a_terminal_does)
{
    // Backspace does not climb to the row above: after "ab\n" two of them leave column 0 of row 1.
    // CR and LF each end a row, so "a\r\nb" puts b on row 2. The literal is split before "c"
    // because c is a hex digit and would be taken into the \x07 escape. A null row0 leaves that
    // row unchecked.
    const output_case cases[] = {
        {"printable characters advance", "abc", 3, 0, "abc", ""},
        {"Backspace blanks the cell before the cursor", "abc\b", 2, 0, "ab", ""},
        {"Backspace at column 0 stays there", "ab\n\b\bc", 1, 1, "ab", "c"},
        {"carriage return alone starts the next row", "a\rb", 1, 1, "a", "b"},
        {"CR and LF are a row each", "a\r\nb", 1, 2, "a", ""},
        {"other control characters are ignored", "a\tb\x07" "c", 3, 0, "abc", ""},
        {"the 81st character wraps to the next row", std::string(80, 'x') + "y", 1, 1,
         nullptr, "y"},
    };
    for (const output_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh console puts the cursor back at 0, 0 for each row; the old state is gone, so s
        // must be fetched again.
        console_destroy_all();
        console = console_open_popup("Monitor");
        s = console->state;
        // The text is passed as an argument, so it is not read as a format.
        EXPECT_EQ(console_printf(console, "%s", c.text.c_str()), 0);
        EXPECT_EQ(s->x_cursor, c.x);
        EXPECT_EQ(s->y_cursor, c.y);
        if (c.row0 != nullptr) {
            EXPECT_EQ(row_text(0), c.row0);
        }
        EXPECT_EQ(row_text(1), c.row1);
    }
}

TEST_F(console_test, a_line_feed_on_the_row_before_last_scrolls_and_leaves_the_last_row_empty)
{
    for (int i = 0; i < 23; i++)
        console_printf(console, "line %d\n", i);
    // 23 rows written: the cursor stands on row 23 (rows - 2), nothing moved.
    EXPECT_EQ(s->y_cursor, 23);
    EXPECT_EQ(row_text(0), "line 0");
    console_printf(console, "line 23\n");
    EXPECT_EQ(s->y_cursor, 23);
    EXPECT_EQ(row_text(0), "line 1");
    EXPECT_EQ(row_text(22), "line 23");
    EXPECT_EQ(row_text(23), "");
    EXPECT_EQ(row_text(24), "");
}

TEST_F(console_test, escape_during_output_breaks_it_and_the_next_output_runs_again)
{
    user.escape_on_drain = 1;
    // The break shows in the result -1, which tells the caller to stop its listing.
    EXPECT_EQ(console_printf(console, "long listing\n"), -1);
    EXPECT_EQ(row_text(0), "long listing"); // the text itself is shown whole
    user.escape_on_drain = 0;
    // The break belongs to the one output; it must not make later ones fail.
    EXPECT_EQ(console_printf(console, "more\n"), 0);
}

TEST_F(console_test, the_log_holds_output_longer_than_the_format_buffer_and_typed_lines)
{
    FILE *log = tmpfile();
    ASSERT_NE(log, nullptr);
    host.log_to_open = log;
    console_handle_key(s, CONSOLE_KEY_LOG, 0); // Ctrl+L asks for a log file
    EXPECT_EQ(host.log_dialogs, 1);
    ASSERT_EQ(s->log, log);

    // The label is 2500 characters with a different last one, so a cut anywhere in it, or a lost "
    // 7" after it, shows in the comparison.
    std::string label(2500, 'L');
    label.back() = 'E';
    console_printf(console, "%s %d\n", label.c_str(), 7);
    EXPECT_EQ(read(typed("m 1000")), "m 1000");
    // The console wrote through this same stream, so it is flushed and rewound before the switch
    // from writing to reading.
    fflush(log);
    rewind(log);
    std::string logged;
    // c is an int so that EOF stays distinct from every byte value.
    for (int c; (c = fgetc(log)) != EOF;)
        logged += static_cast<char>(c);
    EXPECT_EQ(logged, label + " 7\n> m 1000\n");

    console_handle_key(s, CONSOLE_KEY_LOG, 0); // a second Ctrl+L closes it
    EXPECT_EQ(s->log, nullptr);
    // Still one dialog: with a log open, the key closes it without asking for a file.
    EXPECT_EQ(host.log_dialogs, 1);
}

// ---- line input -------------------------------------------------------------------

struct input_case {
    const char *name;
    std::vector<step> keys;
    std::string line;
};

TEST_F(console_test, editing_keys_shape_the_input_line)
{
    // All rows run on one console, so each line must start in overwrite mode. If the Insert of the
    // third row carried over, the two Inserts of the fourth would end in insert mode and give
    // "Xabc". The last row shows that a full line does not push its final character out: the
    // result is 60 a's, not a b and 59 a's. "a\x1f" is split from "b" because b is a hex digit.
    const input_case cases[] = {
        {"typed text", typed("r pc"), "r pc"},
        {"overwrite mode at first", typed("abc") + key(CONSOLE_KEY_HOME) + typed("X"), "Xbc"},
        {"Insert toggles insert mode", typed("abc") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_INSERT) + typed("X"),
         "Xabc"},
        {"Insert twice is overwrite again",
         typed("abc") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_INSERT, 2) + typed("X"), "Xbc"},
        {"Left stops at the start", typed("ab") + key(CONSOLE_KEY_LEFT, 5) + typed("X"), "Xb"},
        {"Right stops at the end", typed("ab") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_RIGHT, 5) + typed("c"),
         "abc"},
        {"End goes past the last character", typed("abc") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_END) + typed("d"),
         "abcd"},
        {"Delete removes the character under the cursor",
         typed("abc") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_DELETE), "bc"},
        {"Delete at the end does nothing", typed("abc") + key(CONSOLE_KEY_DELETE), "abc"},
        {"Backspace removes the character before the cursor",
         typed("abc") + key(CONSOLE_KEY_LEFT) + key(CONSOLE_KEY_BACKSPACE), "ac"},
        {"Backspace at the start does nothing", typed("abc") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_BACKSPACE),
         "abc"},
        {"characters outside 32-127 are refused", typed("a\x1f" "b\x80"), "ab"},
        {"the 61st character is refused in overwrite mode", typed(std::string(61, 'o')), std::string(60, 'o')},
        {"the 61st character is refused in insert mode",
         key(CONSOLE_KEY_INSERT) + typed(std::string(61, 'i')), std::string(60, 'i')},
        {"a full line refuses an insertion in the middle",
         typed(std::string(60, 'a')) + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_INSERT) + typed("b"),
         std::string(60, 'a')},
    };
    for (const input_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.keys), c.line);
    }
}

TEST_F(console_test, the_typed_line_is_echoed_after_the_prompt_and_shortened_lines_leave_no_trace)
{
    // Deleting "dis" shortens the echo by three cells, which must be blanked; otherwise the old
    // tail would remain after "k 8".
    read(typed("disk 8") + key(CONSOLE_KEY_HOME) + key(CONSOLE_KEY_DELETE, 3));
    EXPECT_EQ(row_text(0), "> k 8");
    // Enter leaves the screen cursor where the line ended; the caller
    // prints its own line end.
    EXPECT_EQ(s->y_cursor, 0);
}

struct history_case {
    const char *name;
    int stored;           // lines "L0".."L<n-1>" entered before
    std::vector<step> keys;
    std::string line;
};

TEST_F(console_test, the_history_recalls_up_to_twenty_lines)
{
    // Of L0 to L24 the last twenty stay, L5 to L24, so the first Up gives L24 and the twentieth
    // L5. Surplus Ups are not counted: after 25 of them a single Down already moves to L6. Down
    // with nothing more recent empties the line, even one just typed.
    const history_case cases[] = {
        {"Up with no history keeps the line", 0, typed("ab") + key(CONSOLE_KEY_UP), "ab"},
        {"Up recalls the most recent line", 1, key(CONSOLE_KEY_UP), "L0"},
        {"Up past the only line keeps it", 1, key(CONSOLE_KEY_UP, 3), "L0"},
        {"Down from the first entry gives an empty line", 1, key(CONSOLE_KEY_UP) + key(CONSOLE_KEY_DOWN), ""},
        {"Down without browsing gives an empty line", 1, typed("xy") + key(CONSOLE_KEY_DOWN), ""},
        {"twenty Ups reach the oldest of 25 lines kept", 25, key(CONSOLE_KEY_UP, 20), "L5"},
        {"Up stops at twenty entries", 25, key(CONSOLE_KEY_UP, 25), "L5"},
        {"Down steps towards the most recent", 25, key(CONSOLE_KEY_UP, 25) + key(CONSOLE_KEY_DOWN), "L6"},
        {"Down at the second entry shows the most recent", 25,
         key(CONSOLE_KEY_UP, 2) + key(CONSOLE_KEY_DOWN), "L24"},
    };
    for (const history_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new console starts with an empty history, so each row sees exactly the lines it
        // stores. The keys must then go to the new window, hence the new target.
        console_destroy_all();
        console = console_open_popup("Monitor");
        s = user.target = console->state;
        for (int i = 0; i < c.stored; i++)
            read(typed(std::string("L").append(std::to_string(i))));
        EXPECT_EQ(read(c.keys), c.line);
    }
}

TEST_F(console_test, empty_lines_are_not_kept_in_the_history)
{
    read(typed("x"));
    // Enter alone. If it were stored, the Up below would recall an empty line and not "x".
    read({});
    EXPECT_EQ(read(key(CONSOLE_KEY_UP)), "x");
}

TEST_F(console_test, closing_a_popup_while_a_line_is_read_submits_x_on_its_own_row)
{
    user.close_on_wait = 1;
    EXPECT_EQ(read(typed("ignored"), "(C:$e5cd) "), "x");
    EXPECT_EQ(row_text(0), "(C:$e5cd) x");
    // Unlike Enter, which leaves the cursor on the input row, closing the window also moves to the
    // next one.
    EXPECT_EQ(s->y_cursor, 1);
    EXPECT_TRUE(host.frame_messages.empty());
}

TEST_F(console_test, closing_a_child_console_tells_its_frame_and_submits_an_empty_line)
{
    // Marks the console as a child of a frame, which changes both outcomes of closing it: the
    // frame gets a message, and the line is empty instead of "x".
    s->multi_document = 1;
    user.close_on_wait = 1;
    EXPECT_EQ(read({}), "");
    EXPECT_EQ(host.frame_messages, std::vector<int>{CONSOLE_MSG_CHILD_CLOSE});
}

TEST_F(console_test, a_console_without_anyone_to_type_answers_as_a_closed_window)
{
    ui_select_backend(&ui_headless_backend);
    // The scripted wait is no longer installed, so no Enter can arrive; the read has to end by
    // itself instead of waiting forever.
    EXPECT_EQ(read({}), "x");
}

// ---- marks and copy ------------------------------------------------------------------

struct mark_case {
    const char *name;
    int rectangular;
    // ax, ay is the anchor where the mark begins; px, py is where it ends. Both cells are
    // included, and the end may lie before the anchor.
    int ax, ay, px, py;
    std::string text;
};

TEST_F(console_test, a_mark_copies_as_stream_or_rectangle)
{
    console_printf(console, "row0abcdef\nrow1ghijkl\nrow2mnopqr\n");
    const std::string pad0(80 - 10, ' ');
    // Rows are copied at their full 80 cells, so a 10-character row brings 70 spaces. From 7, 0 to
    // 2, 2 the stream takes "def" with its padding, all of row 1 and "row", with no line end after
    // the last. The rectangle from 6, 2 to 3, 0 takes columns 3 to 6 of each row and ends every
    // row, the last included.
    const mark_case cases[] = {
        {"one cell", 0, 5, 1, 5, 1, "h"},
        {"a stream on one row, dragged leftwards", 0, 8, 0, 3, 0, "0abcde"},
        {"a stream over three rows: tail, whole row, head", 0, 7, 0, 2, 2,
         "def" + pad0 + "\r\n" + "row1ghijkl" + pad0 + "\r\n" + "row"},
        {"a stream dragged upwards ends at the anchor", 0, 2, 2, 7, 0,
         "def" + pad0 + "\r\n" + "row1ghijkl" + pad0 + "\r\n" + "row"},
        {"a rectangle: each row's columns and a line end", 1, 6, 2, 3, 0, "0abc\r\n1ghi\r\n2mno\r\n"},
    };
    for (const mark_case &c : cases) {
        SCOPED_TRACE(c.name);
        console_mark_begin(s, c.ax, c.ay, c.rectangular);
        console_mark_move(s, c.px + 1, c.py); // the last position counts, not the path
        console_mark_end(s, c.px, c.py);
        EXPECT_FALSE(s->marking);
        EXPECT_EQ(console_copy_text(s, "\r\n"), c.text);
    }
}

TEST_F(console_test, copy_puts_line_feed_lines_on_the_clipboard_until_the_next_output)
{
    console_printf(console, "ab\ncd\n");
    console_mark_begin(s, 0, 0, 1);
    console_mark_end(s, 1, 1);
    // The corner 1, 1 belongs to the mark; column 2 is the first one outside it.
    EXPECT_TRUE(console_cell_marked(s, 1, 1));
    EXPECT_FALSE(console_cell_marked(s, 2, 1));
    console_handle_key(s, CONSOLE_KEY_COPY, 0);
    EXPECT_EQ(host.clipboard, "ab\ncd\n");

    console_printf(console, "z");
    // Output drops the mark, and a copy without a mark must leave the clipboard alone; the text
    // set below would show any write.
    EXPECT_FALSE(s->mark_present);
    host.clipboard = "unchanged";
    console_handle_key(s, CONSOLE_KEY_COPY, 0);
    EXPECT_EQ(host.clipboard, "unchanged");
}

// ---- window size -------------------------------------------------------------------------

struct resize_case {
    const char *name;
    int width, height; // client pixels, cells of 8 x 16
    int columns, rows, x_max, y_max;
};

TEST_F(console_test, enlarging_the_window_grows_the_buffer_and_keeps_the_text)
{
    // Part cells count: 641 / 8 gives 81 columns and 401 / 16 gives 26 rows. When either count
    // exceeds the buffer, both sizes grow, by 40 columns and 20 rows or to the window if that is
    // larger: 200 columns pass 80 + 40, so x_max is 200, while y_max becomes 45 although 25 rows
    // would fit.
    static const resize_case cases[] = {
        {"the same size", 640, 400, 80, 25, 80, 25},
        {"a part-visible column and row count", 641, 401, 81, 26, 120, 45},
        {"much wider than the step", 1600, 400, 200, 25, 200, 45},
        {"much taller than the step", 640, 1600, 80, 100, 120, 100},
        {"smaller keeps the buffer", 320, 320, 40, 20, 80, 25},
    };
    for (const resize_case &c : cases) {
        SCOPED_TRACE(c.name);
        console_destroy_all();
        console = console_open_popup("Monitor");
        s = console->state;
        s->cell_width = 8;
        s->cell_height = 16;
        console_printf(console, "kept");
        console_handle_resize(s, c.width, c.height);
        EXPECT_EQ(console->columns, c.columns);
        EXPECT_EQ(console->rows, c.rows);
        EXPECT_EQ(s->x_max, c.x_max);
        EXPECT_EQ(s->y_max, c.y_max);
        // A wider x_max moves the start of every row but the first within the buffer, so growth
        // has to carry the text over row by row.
        EXPECT_EQ(row_text(0), "kept");
    }
}

TEST_F(console_test, shrinking_below_the_cursor_scrolls_the_text_up)
{
    for (int i = 0; i < 20; i++)
        console_printf(console, "line %d\n", i);
    console_handle_resize(s, 640, 10 * 16);
    EXPECT_EQ(s->y_cursor, 8);
    EXPECT_EQ(row_text(7), "line 19");
    int columns, rows;
    console_min_track_cells(s, &columns, &rows);
    EXPECT_EQ(columns, 30);
    EXPECT_EQ(rows, 10);
}

// ---- names, and the option help -------------------------------------------------------------

TEST_F(console_test, a_console_keeps_its_text_and_history_while_its_window_is_closed)
{
    // No line end follows, so the prompt of the next read continues on the same row as "before>
    // r".
    console_printf(console, "before");
    read(typed("r"));
    console_close_window(console);
    // The title finds the existing record again, so s from before the close still points to its
    // state.
    console_record *again = console_open_popup("Monitor");
    EXPECT_EQ(again, console);
    EXPECT_EQ(again->stay_open, 1);
    EXPECT_EQ(row_text(0), "before> r");
    EXPECT_EQ(read(key(CONSOLE_KEY_UP)), "r");
    EXPECT_NE(console_find_or_create("Other"), s);
}

TEST_F(console_test, the_option_help_goes_to_the_viewer_with_its_title_and_caption)
{
    ui_show_option_help(nullptr);
    EXPECT_EQ(host.viewer_title, "Command line options");
    EXPECT_EQ(host.viewer_caption, "Which command line options are available?");
    // The same text is built again for comparison; it belongs to the caller and is freed here.
    char *text = cmdline_help_text();
    EXPECT_EQ(host.viewer_text, text);
    heap_free(text);
}

} // namespace
