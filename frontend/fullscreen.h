// fullscreen.h - full screen for the emulation windows: the toggle, the
// counted suspensions around consoles and the monitor, the brackets around
// dialogs, and the list of display devices and their modes.
//
// On this host full screen is the window system's full-screen state of the
// emulation window on one screen, at that screen's current display mode:
// menu bar and status bar go, the mouse cursor is hidden, the picture is
// centred on the screen. FullscreenDevice picks the screen (an index past
// the list means the primary screen); FullscreenBitdepth, FullscreenWidth,
// FullscreenHeight and FullscreenRefreshRate are kept as settings and feed
// the dialog rule below, but no display mode is switched (a desktop has no
// portable way to do that), so their values are logged as not applied.
// The device list holds one entry per screen, each with its current mode as
// its only mode.
// Not here: the "Fullscreen" page of the video settings sheet (a dialog of
// its own), and a measured refresh rate (the canvas keeps 0).
//
// The switching itself is the desktop front end's (fullscreen_hooks).
// Without it every call here does nothing: the console front end and the
// test runner have no window to take full screen.
#pragma once

#include <string>
#include <vector>

struct ui_window;

// What the desktop front end does for a switch. Absent slots do nothing.
struct fullscreen_hooks {
    void (*enter)(ui_window *window);
    void (*leave)(ui_window *window);
    // The mouse cursor over a full-screen window (1 shown, 0 hidden).
    void (*show_cursor)(ui_window *window, int shown);
};
// None: back to doing nothing.
void fullscreen_set_hooks(const fullscreen_hooks *hooks);

// Command 40200 (Alt+D, Alt+Enter): leaves full screen and clears
// FullscreenEnabled when it is set, else enters and sets it.
void fullscreen_toggle(ui_window *window);
// Around console pop-ups and the monitor's windows; they nest, and only the
// outermost pair leaves and re-enters full screen. They count only while
// FullscreenEnabled is set. A suspension without its resume (the close
// question's Yes) leaves full screen for good.
void fullscreen_suspend(ui_window *window);
void fullscreen_resume(ui_window *window);
// Around message boxes, the close question and the file and settings
// dialogs. A mode at least 640 wide or 480 high has room for a dialog over
// the picture: only the cursor is shown. A smaller mode is suspended for
// the dialog.
void fullscreen_before_dialog(ui_window *window);
void fullscreen_after_dialog(ui_window *window);

int fullscreen_is_enabled(void);
void fullscreen_get_mode(int *width, int *height, int *bits, int *refresh);
// Open suspensions (0 while none).
int fullscreen_suspension_count(void);
// Start-up and tests: no suspension open.
void fullscreen_reset(void);

// ---- devices and modes ---------------------------------------------------------------

struct fullscreen_device {
    int primary;             // 1 for the primary screen
    std::string description; // the screen's name, as the window system gives it
};
struct fullscreen_mode {
    int device; // position in the device list, from 0
    int width, height, bits, refresh;
};

// Empties both lists (fullscreen_prepare builds them afresh).
void fullscreen_clear_lists(void);
void fullscreen_add_device(int primary, const char *description);
void fullscreen_add_mode(int device, int width, int height, int bits, int refresh);
const std::vector<fullscreen_device> &fullscreen_devices(void);
const std::vector<fullscreen_mode> &fullscreen_modes(void);

// Brings a wanted mode in line with the mode list, each step keeping what
// the step before settled: no modes at all -> refresh 0; a device without
// modes -> the first mode's device; a bit depth the device lacks -> that of
// its first mode; a size it lacks at that depth -> the first such mode's;
// a rate not offered -> 0 (the device's default).
void fullscreen_validate_mode(int *device, int *width, int *height, int *bits, int *refresh);
