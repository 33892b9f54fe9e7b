// status_bar_qt.h - the status bar along the bottom of each emulation
// window.
//
// A strip of parts laid out from the right: the message (part 0, all the
// width the others leave), the datasette while a tape is present (label,
// motor lamp with the control symbol, counter) and one part per shown
// drive (unit, head track, LED), each of those 110 pixels wide. The bar
// paints every part itself from the shared state of frontend/ui_status.h;
// a setter there repaints just the part it changed.
// Not here: a size grip (the window's size follows its canvas) and the
// window-system control number of the bar (Qt finds its widgets by
// pointer).
#pragma once

#include <QColor>
#include <QStatusBar>

#include "core/ui_status.h"

struct ui_window;
class QPainter;

class status_bar_qt : public QStatusBar {
    Q_OBJECT
public:
    explicit status_bar_qt(QWidget *parent);
    ~status_bar_qt() override;
    int part_count = 1;
    int right_edges[UI_STATUS_MAX_PARTS] = {};
    // The parts again from the shared state and the current width.
    void layout_parts();
    // A part's rectangle in the bar (empty for a part it does not have).
    QRect part_rect(int part) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// The colours of lamp, symbols and LEDs; made once at start-up.
struct status_bar_brushes {
    QColor green, red, black, yellow, grey;
};
void status_bar_make_brushes(void);
const status_bar_brushes &status_bar_brush_set(void);

// Opens the window's bar (at most one per window, four in all) and
// returns the number of bars.
int status_bar_open(ui_window *window);
// Every bar goes (full screen); their height is 0 until the next opens.
void status_bar_destroy_all(void);
// The height of the bars in pixels, 0 while none is open.
int status_bar_height(void);
int status_bar_count(void);
// The bar of a window, if it has one.
status_bar_qt *status_bar_of(const ui_window *window);
// Paints one part into its rectangle (coordinates relative to it).
void status_bar_draw_part(QPainter &painter, const QRect &rect, int part, const QPalette &colors);
