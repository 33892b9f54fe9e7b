// canvas_qt.h - the host canvas of a video output: the emulation window's
// picture.
//
// The video layer renders into its draw buffer (palette indices); the
// canvas turns rectangles of it into 32-bit host pixels in a picture the
// size of the window's client area, with the render routine the output's
// settings pick (plain, doubled, Scale2x, PAL), and the widget paints that
// picture. Double size doubles the canvas; the picture is centred in the
// client area, and what lies outside it is black. Full screen scales the
// emulated screen to the screen, keeping its aspect: by a whole factor
// when one fits, else smoothly, with black bars beside it.
// Not here: a measured display refresh rate. Qt widgets cannot wait for the
// vertical blank, so the rate stays 0 (unknown) and the frame pacer keeps
// time with the host timer.
#pragma once

#include <QImage>
#include <QWidget>

#include "frontend/ui.h"

struct video_output;
struct palette;

struct canvas_qt;

// The widget in the emulation window that shows a canvas. Keys go to the
// window; Tab stays with the widget instead of moving the focus.
class canvas_qt_widget : public QWidget {
    Q_OBJECT
public:
    explicit canvas_qt_widget(canvas_qt *canvas, QWidget *parent = nullptr);
    canvas_qt *canvas;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
};

struct canvas_qt {
    video_output *output;
    ui_window *window;
    canvas_qt_widget *widget;
    QImage picture; // the client area, 0xffRRGGBB
    int busy;       // while opening: nothing is drawn
};

// Installs the canvas operations into every output record made from now on.
void canvas_qt_install(void);
// The canvas whose window it is, else none.
canvas_qt *video_output_find_by_window(const ui_window *window);
// The canvas's widget was given a new size: a new, black picture.
void canvas_qt_resize_picture(canvas_qt *canvas, int width, int height);
// Renders one rectangle (host pixels; source in the doubled draw buffer's
// coordinates, target in window client coordinates) and schedules its paint.
void video_output_update_area(canvas_qt *canvas, int source_x, int source_y, int window_x,
                              int window_y, int width, int height);
// Full screen: the part of the picture that holds the emulated screen
// (source) and where on a screen of that size it is shown (target), the
// largest whole multiple of its size that fits, else the largest size of
// the same aspect; 0 when the canvas has no size yet.
int canvas_qt_scaled_view(const canvas_qt *canvas, QSize screen, QRect *source, QRect *target);
// Host pixel values of the palette's colours; 0 or -1.
int video_output_alloc_colors(video_output *output, const palette *colors);
// Destroys every canvas's window (shut-down).
void canvas_qt_close_all(void);
