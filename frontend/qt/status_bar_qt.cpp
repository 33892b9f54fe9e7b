// status_bar_qt.cpp - the emulation window's status bar (see status_bar_qt.h).
#include "frontend/qt/status_bar_qt.h"

#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include <algorithm>
#include <vector>

#include "frontend/qt/ui_qt_window.h"

namespace {

// One bar per emulation window; full screen and its end add two more
// openings at most before the old bars are gone.
constexpr int STATUS_BAR_MAX = 4;

// The open bars in the order they were opened. The list doesn't own them: a bar is a child of its
// window and takes itself out in its destructor, so the walks below never meet a deleted one.
std::vector<status_bar_qt *> status_bars;
// Taken from the first bar opened and kept while any bar is left; 0 means the next opening
// measures again.
int status_bar_pixels = 0;
status_bar_brushes status_bar_colors;
bool status_bar_colors_made = false;

// The part geometry below is given as left, top, right, bottom with the
// right and bottom edges outside, as the bar's owner-drawn parts always were.
QRect status_rect(const QRect &part, int left, int top, int right, int bottom)
{
    // QRect wants a width and a height, so the outside edges become differences: 2, 2, 34, 18
    // gives a rectangle 32 by 16 starting at (2, 2) in the part.
    return QRect(part.left() + left, part.top() + top, right - left, bottom - top);
}

void status_bar_repaint_part(int part)
{
    // A bar without this part returns an empty rectangle, and updating that repaints nothing.
    for (status_bar_qt *bar : status_bars)
        bar->update(bar->part_rect(part));
}

void status_bar_relayout_all(void)
{
    // The edges come first, since a part that appears or goes moves its neighbours; then the whole
    // bar is repainted, not one part.
    for (status_bar_qt *bar : status_bars) {
        bar->layout_parts();
        bar->update();
    }
}

const ui_status_hooks status_bar_hooks = {
    status_bar_repaint_part,
    status_bar_relayout_all,
};

void status_bar_draw_text(QPainter &painter, const QRect &rect, const char *text)
{
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QString::fromUtf8(text));
}

// The control symbol inside the lamp's rectangle: stop a square, play a
// triangle pointing right, record the triangle and a red dot beside the
// lamp, forward and rewind two outlined heads 4 pixels apart.
void status_bar_draw_tape_symbol(QPainter &painter, const QRect &box, const QRect &dot, int control)
{
    const status_bar_brushes &c = status_bar_brush_set();
    // QRect::right() and bottom() lie one pixel inside, so the outer edges are computed from the
    // size: a box 8 wide at 39 gives r = 47, where right() would say 46.
    const int l = box.left(), t = box.top(), r = box.left() + box.width(),
              b = box.top() + box.height(), mid = t + box.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.black);
    switch (control) {
    case UI_TAPE_STOP:
        painter.fillRect(box, c.black);
        break;
    case UI_TAPE_RECORD:
        painter.setBrush(c.red);
        painter.drawEllipse(dot);
        // Back to black before falling into the play case, or the triangle would be red like the
        // dot.
        painter.setBrush(c.black);
        [[fallthrough]];
    case UI_TAPE_PLAY:
        painter.drawPolygon(QPolygon({QPoint(l, t), QPoint(r, mid), QPoint(l, b)}));
        break;
    case UI_TAPE_FORWARD:
    case UI_TAPE_REWIND: {
        // The heads are open lines, so they need the pen that was switched off above and no fill.
        painter.setPen(c.black);
        painter.setBrush(Qt::NoBrush);
        const int half = box.width() / 2;
        for (int head = 0; head < 2; head++) {
            // With the 8 pixel box, half is 4: the heads span l to l + 4 and l + 4 to l + 8,
            // filling the box exactly.
            int x = l + head * 4;
            if (control == UI_TAPE_FORWARD)
                painter.drawPolyline(QPolygon({QPoint(x, t), QPoint(x + half, mid), QPoint(x, b)}));
            else
                painter.drawPolyline(
                    QPolygon({QPoint(x + half, t), QPoint(x, mid), QPoint(x + half, b)}));
        }
        break;
    }
    default:
        break;
    }
}

void status_bar_draw_tape(QPainter &painter, const QRect &rect)
{
    const ui_status_state *s = ui_status_get();
    const status_bar_brushes &c = status_bar_brush_set();
    status_bar_draw_text(painter, status_rect(rect, 2, 2, 34, 18), "Tape:");
    QRect lamp = status_rect(rect, 36, 1, 50, 15);
    painter.fillRect(lamp, s->tape_motor ? c.yellow : c.grey);
    QRect symbol = lamp.adjusted(3, 3, -3, -3);
    // The lamp is 14 pixels square at 36, so the dot starts at 36 + 14 + 2 = 52 and 3 pixels below
    // the lamp's top, ending well before the counter at 75.
    QRect dot(lamp.left() + lamp.width() + 2, lamp.top() + (lamp.height() - 7) / 2, 7, 7);
    // The symbol changes pen and brush; without the restore the counter would be drawn with no pen
    // after a stop or play symbol and stay invisible.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    status_bar_draw_tape_symbol(painter, symbol, dot, s->tape_control);
    painter.restore();
    char counter[16];
    ui_status_format_counter(counter, sizeof counter);
    status_bar_draw_text(painter, status_rect(rect, 75, 2, 110, 18), counter);
}

void status_bar_draw_drive(QPainter &painter, const QRect &rect, int drive)
{
    const ui_status_state *s = ui_status_get();
    const status_bar_brushes &c = status_bar_brush_set();
    char text[48];
    ui_status_format_drive(drive, text, sizeof text);
    status_bar_draw_text(painter, status_rect(rect, 2, 2, 84, 18), text);
    QColor led = c.black;
    // An LED value of 0 stays black. Otherwise a nonzero colour entry gives green; a zero entry,
    // or no colour table at all, gives red.
    if (s->drive_led[drive] != 0)
        led = s->led_colors != nullptr && s->led_colors[drive] != 0 ? c.green : c.red;
    painter.fillRect(status_rect(rect, 86, 2, 102, 14), led);
}

} // namespace

// ---- the widget --------------------------------------------------------------------

status_bar_qt::status_bar_qt(QWidget *parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    // Room for a line of text at y 2-18 and the lamp and LED inside.
    setFixedHeight(std::max(22, fontMetrics().height() + 6));
}

status_bar_qt::~status_bar_qt()
{
    // This also runs when a window deletes its bar as a child, so the list stays right whoever
    // does the deleting.
    status_bars.erase(std::remove(status_bars.begin(), status_bars.end(), this), status_bars.end());
    if (status_bars.empty())
        status_bar_pixels = 0;
}

void status_bar_qt::layout_parts()
{
    // The count must be known before the edges are computed, and part_rect() relies on both.
    part_count = status_bar_layout_parts();
    ui_status_part_edges(width(), part_count, right_edges);
}

QRect status_bar_qt::part_rect(int part) const
{
    // This check also keeps the array reads below within the edges that were filled in.
    if (part < 0 || part >= part_count)
        return QRect();
    // Each part begins where the one before ends: with edges 180, 290 and 400, part 1 starts at
    // 180 and is 110 wide.
    int left = part == 0 ? 0 : right_edges[part - 1];
    return QRect(left, 0, right_edges[part] - left, height());
}

void status_bar_qt::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.setPen(palette().color(QPalette::Mid));
    // A line between neighbouring parts, where the text part ends and each
    // owner-drawn part begins.
    for (int part = 1; part < part_count; part++)
        painter.drawLine(right_edges[part - 1], 0, right_edges[part - 1], height() - 1);
    for (int part = 0; part < part_count; part++) {
        QRect r = part_rect(part);
        if (r.isEmpty())
            continue;
        // The clip keeps long text out of the neighbouring part; the restore lifts it and drops
        // the part's pen before the next one.
        painter.save();
        painter.setClipRect(r);
        status_bar_draw_part(painter, r, part, palette());
        painter.restore();
    }
}

void status_bar_qt::resizeEvent(QResizeEvent *event)
{
    QStatusBar::resizeEvent(event);
    // The edges depend on the width, so they are computed again at each new size.
    layout_parts();
}

// ---- the bars ----------------------------------------------------------------------

void status_bar_draw_part(QPainter &painter, const QRect &rect, int part, const QPalette &colors)
{
    // The caller's pen still has the colour of the dividing lines.
    painter.setPen(colors.color(QPalette::WindowText));
    if (part == UI_STATUS_TEXT_PART) {
        QRect text = rect.adjusted(2, 2, 0, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QString::fromUtf8(ui_status_get()->text));
        return;
    }
    // Without a tape this index isn't claimed here and goes on to the drive lookup.
    if (part == UI_STATUS_TAPE_PART && ui_status_get()->tape_present) {
        status_bar_draw_tape(painter, rect);
        return;
    }
    // A negative result means no drive belongs to this part, which then stays plain background.
    int drive = ui_status_drive_of_part(part);
    if (drive >= 0)
        status_bar_draw_drive(painter, rect, drive);
}

void status_bar_make_brushes(void)
{
    status_bar_colors.green = QColor(0, 255, 0);
    status_bar_colors.red = QColor(255, 0, 0);
    status_bar_colors.black = QColor(0, 0, 0);
    status_bar_colors.yellow = QColor(255, 255, 0);
    status_bar_colors.grey = QColor(128, 128, 128);
    status_bar_colors_made = true;
}

const status_bar_brushes &status_bar_brush_set(void)
{
    // Whoever asks first gets the colours made, so painting doesn't depend on an earlier call.
    if (!status_bar_colors_made)
        status_bar_make_brushes();
    return status_bar_colors;
}

int status_bar_open(ui_window *window)
{
    // A null window, one that already has a bar, or a full list changes nothing, and the current
    // count is returned.
    if (window == nullptr || status_bar_of(window) != nullptr
        || static_cast<int>(status_bars.size()) >= STATUS_BAR_MAX)
        return static_cast<int>(status_bars.size());
    status_bar_brush_set();
    ui_status_set_hooks(&status_bar_hooks);
    status_bar_qt *bar = new status_bar_qt(window);
    // The window takes ownership of the bar here.
    window->setStatusBar(bar);
    status_bars.push_back(bar);
    if (status_bar_pixels == 0)
        status_bar_pixels = bar->height();
    // A new bar has one part with its edge at 0, so it needs its layout before the first paint.
    bar->layout_parts();
    bar->show();
    return static_cast<int>(status_bars.size());
}

void status_bar_destroy_all(void)
{
    // Each bar takes itself out of the list as it goes; its window's
    // layout lets go of it when the child is removed.
    while (!status_bars.empty())
        delete status_bars.back();
    status_bar_pixels = 0;
}

int status_bar_height(void)
{
    return status_bar_pixels;
}

int status_bar_count(void)
{
    return static_cast<int>(status_bars.size());
}

status_bar_qt *status_bar_of(const ui_window *window)
{
    // The parent identifies the bar, which works because status_bar_open() creates each bar as a
    // child of its window.
    for (status_bar_qt *bar : status_bars) {
        if (bar->parentWidget() == window)
            return bar;
    }
    return nullptr;
}
