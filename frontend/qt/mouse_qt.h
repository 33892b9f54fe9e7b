// mouse_qt.h - the desktop side of the host mouse: the emulation window's
// canvas holds the pointer while the 1351 is on.
//
// Qt Widgets offers no relative pointer motion, so the canvas grabs the
// pointer, hides the cursor and turns the positions of its mouse events
// into movements relative to the one before. On X11 the pointer is put
// back in the canvas's centre after each movement, so that it never
// reaches the screen's edge; Wayland and the offscreen platform cannot move
// the pointer, and there the movements count as they come (on Wayland the
// pointer is then not confined to the window).
// Not here: the size/move loop of a window frame, which X11 and Wayland
// window managers run outside the program (nothing to release).
#pragma once

class QWidget;

// The window-active flag may have changed (activation, a menu opened or
// closed): the mouse takes or releases the pointer. The first call gives
// the host mouse its device.
void mouse_qt_update(void);
// Whether the pointer is put back in the centre after each movement: 1, 0,
// or -1 for what the platform allows (the factory choice).
void mouse_qt_set_recentre(int recentre);
// The canvas holding the pointer, else none.
QWidget *mouse_qt_holder(void);
