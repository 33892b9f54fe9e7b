// fullscreen_qt.h - the desktop front end's full-screen switch (the hooks
// of frontend/fullscreen.h).
//
// Entering takes the status bars down, hides the menu bar and the mouse
// cursor, and shows the emulation window full screen on the screen that
// FullscreenDevice names; the canvas becomes the screen's size, with the
// picture centred in it. Leaving gives back the window's place, its menu
// bar and its status bar (also to a window opened without one) and fits
// the window to its canvas again. The display mode is never changed.
#pragma once

struct ui_window;

// The device and mode lists from the screens, and the hooks installed
// (ui_late_init); the suspension count starts at 0.
void fullscreen_prepare(void);
void fullscreen_qt_enter(ui_window *window);
void fullscreen_qt_leave(ui_window *window);
// 1 while the window is shown full screen (not while suspended).
int fullscreen_qt_is_active(const ui_window *window);
