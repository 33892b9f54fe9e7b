// ui_status.h - the status bar's state and the setters through which the
// drives, the tape layer, the disk attach layer and the event recorder
// report to it.
//
// One state serves every status bar: the last status message (part 0), the
// datasette (part 1 while a tape is present: motor lamp, control symbol,
// counter) and one part per shown disk drive (unit, head track, LED).
// Status travels one way: nothing here is read back by the reporting
// layers. Every setter stores its value and, when a desktop bar is open,
// asks it through the hooks to repaint the part it touched or to lay its
// parts out again. Headless (console mode, tests without a window) the
// setters only store, and a bar opened later shows what was stored.
// Not here: the widgets and their painting (frontend/qt/status_bar_qt.h).
#pragma once

#include <cstddef>

// The bar keeps one message of at most this many bytes; a longer one is cut.
constexpr int UI_STATUS_TEXT_MAX = 1023;
// The drives with a part of their own: index 0 is unit 8, 1 is unit 9.
constexpr int UI_STATUS_DRIVES = 2;
constexpr int UI_STATUS_FIRST_UNIT = 8;
// Every tape and drive part is this wide; the message part takes the rest.
constexpr int UI_STATUS_PART_WIDTH = 110;
constexpr int UI_STATUS_MAX_PARTS = 1 + 1 + UI_STATUS_DRIVES;
// The first part (0) shows the message; part 1 is the datasette's while a tape is present.
constexpr int UI_STATUS_TEXT_PART = 0;
constexpr int UI_STATUS_TAPE_PART = 1;
// Drive mask bits of ui_set_drive_status_enabled.
constexpr int UI_STATUS_DRIVE8 = 0x01, UI_STATUS_DRIVE9 = 0x02;

// The datasette's control states as its keys set them.
enum ui_tape_control : int {
    UI_TAPE_STOP = 0,
    UI_TAPE_PLAY = 1,
    UI_TAPE_FORWARD = 2,
    UI_TAPE_REWIND = 3,
    UI_TAPE_RECORD = 4,
};

struct ui_status_state {
    char text[UI_STATUS_TEXT_MAX + 1];
    int drive_mask;
    // The drive layer's array, one entry per drive: nonzero lights the LED
    // green (1541-II, 1581), 0 red. It is read at each paint, so a changed
    // drive type shows without a new call; none reads as red.
    const int *led_colors;
    int drive_led[UI_STATUS_DRIVES];      // 0 off, else on
    double drive_track[UI_STATUS_DRIVES]; // half-track number / 2
    // Set by the layout: the part each drive occupies (-1: not shown), and
    // the drives in part order (the k-th drive part shows drive_list[k]).
    int drive_part[UI_STATUS_DRIVES];
    int drive_list[UI_STATUS_DRIVES];
    int drive_list_count;
    int part_count;
    int tape_present;
    int tape_motor;   // 0 off, else on
    int tape_control; // ui_tape_control
    int tape_counter;
};

// What an open desktop bar offers; absent slots do nothing.
struct ui_status_hooks {
    // Repaint one part of every bar.
    void (*repaint_part)(int part);
    // The part list changed: lay every bar out again (and repaint it).
    void (*relayout)(void);
};

// nullptr: the setters only store.
void ui_status_set_hooks(const ui_status_hooks *hooks);
const ui_status_state *ui_status_get(void);
// Back to the start-up state (empty text, no drives, no tape, counter 0).
void ui_status_reset(void);

// The layout: assigns the drive parts (tape first, then drive 8, then
// drive 9, as shown) and returns the number of parts.
int status_bar_layout_parts(void);
// Right edges of the parts of a bar `width` pixels wide, laid out from the
// right: the last part ends at the full width, each part to its left ends
// 110 pixels further left; part 0 takes what is left (never below 0).
void ui_status_part_edges(int width, int part_count, int *right_edges);
// The drive a drive part shows, or -1 when the part is no drive's.
int ui_status_drive_of_part(int part);
// "%d: Track: %.1f" for a drive, and the counter as "%03i"; both cut to
// the buffer.
void ui_status_format_drive(int drive, char *buffer, size_t size);
void ui_status_format_counter(char *buffer, size_t size);

// ---- setters ---------------------------------------------------------------------
void status_bar_put_text(const char *text);
void ui_show_status_text(const char *text);
void ui_set_drive_status_enabled(int drive_mask, const int *led_colors);
void ui_show_drive_track(int drive, int first_unit, double track);
void ui_show_drive_led(int drive, int state);
void ui_show_drive_image(int drive, const char *image_name);
void ui_show_tape_present(int present);
void ui_show_tape_motor(int motor);
void ui_show_tape_control(int control);
void ui_show_tape_counter(int counter);
void ui_show_tape_image(const char *image_name);
void ui_show_recording_state(int on);
void ui_show_playback_state(int on);
