// canvas_qt.cpp - the host canvas of a video output (see canvas_qt.h).
#include "frontend/qt/canvas_qt.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>

#include <algorithm>
#include <vector>

#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/startup_mode.h"
#include "frontend/qt/fullscreen_qt.h"
#include "frontend/qt/ui_qt_window.h"
#include "video/video_host.h"
#include "video/color.h"
#include "video/palette.h"
#include "video/video_output.h"

namespace {

// An upper bound on canvases open at once; canvas_open refuses the next one before it allocates or
// changes anything.
constexpr int CANVAS_MAX = 8;
// Holds each canvas from the end of a successful canvas_open until canvas_close. The list owns
// nothing by itself: canvas_close both unlinks and deletes the canvas.
std::vector<canvas_qt *> canvas_list;

// Null after canvas_close or a failed canvas_open, so the callbacks test the result before using
// it.
canvas_qt *canvas_of(video_output *output)
{
    return static_cast<canvas_qt *>(output->host);
}

// The factor is 1 or 2. An output without render settings counts as not doubled.
int canvas_doubles_x(const video_output *output)
{
    return output->render != nullptr && output->render->doublesizex ? 2 : 1;
}

int canvas_doubles_y(const video_output *output)
{
    return output->render != nullptr && output->render->doublesizey ? 2 : 1;
}

int canvas_fullscreen_enabled(void)
{
    int value = 0;
    resource_get("FullscreenEnabled", &value);
    return value;
}

// Returns 0 with the canvas listed, or -1 with output->host cleared or never set. Width and height
// come in as undoubled sizes and are multiplied in place, so the caller gets the real size back:
// 384 becomes 768 when doublesizex is set.
int canvas_open(video_output *output, unsigned *width, unsigned *height, const palette *colors)
{
    if (static_cast<int>(canvas_list.size()) >= CANVAS_MAX)
        return -1;
    canvas_qt *canvas = new canvas_qt{};
    canvas->output = output;
    // Creating the window can already bring paint events. While busy is set, paintEvent only fills
    // with black and video_output_update_area returns at once.
    canvas->busy = 1;
    output->host = canvas;
    const char *title = output->viewport != nullptr && output->viewport->title != nullptr
                            ? output->viewport->title
                            : "";
    string_assign(&output->title, title);
    *width *= static_cast<unsigned>(canvas_doubles_x(output));
    *height *= static_cast<unsigned>(canvas_doubles_y(output));
    output->width = *width;
    output->height = *height;
    output->depth = 32;
    output->refresh_rate = 0.0f;
    canvas->window = ui_open_emulation_window(title, static_cast<int>(*width),
                                              static_cast<int>(*height),
                                              canvas_fullscreen_enabled(), canvas);
    // The canvas is not in canvas_list yet, so undoing a failure means clearing the host pointer
    // and deleting the canvas, with no list entry to remove.
    if (canvas->window == nullptr) {
        output->host = nullptr;
        delete canvas;
        return -1;
    }
    // A null palette is accepted and skips the colours; only a negative result undoes the opening,
    // this time including the window.
    if (colors != nullptr && video_output_alloc_colors(output, colors) < 0) {
        ui_window_destroy(canvas->window);
        output->host = nullptr;
        delete canvas;
        return -1;
    }
    canvas_list.push_back(canvas);
    canvas->busy = 0;
    // The window opened without a status bar; full screen takes it over
    // now that the canvas is complete.
    if (canvas_fullscreen_enabled())
        fullscreen_qt_enter(canvas->window);
    return 0;
}

void canvas_close(video_output *output)
{
    canvas_qt *canvas = canvas_of(output);
    if (canvas == nullptr)
        return;
    // Unlinked before the window is destroyed, so video_output_find_by_window cannot return this
    // canvas while its window is being torn down.
    canvas_list.erase(std::remove(canvas_list.begin(), canvas_list.end(), canvas),
                      canvas_list.end());
    if (canvas->window != nullptr)
        ui_window_destroy(canvas->window);
    output->host = nullptr;
    delete canvas;
}

void canvas_resize(video_output *output, unsigned width, unsigned height)
{
    canvas_qt *canvas = canvas_of(output);
    if (canvas == nullptr)
        return;
    // The new size arrives undoubled, as in canvas_open, while the output stores the doubled one.
    output->width = width * static_cast<unsigned>(canvas_doubles_x(output));
    output->height = height * static_cast<unsigned>(canvas_doubles_y(output));
    // Full screen keeps the screen's size (the window takes the new size
    // when it ends); a suspended full screen is a window like any other.
    ui_resize_emulation_window(canvas->window, static_cast<int>(output->width),
                               static_cast<int>(output->height));
}

// A rectangle of the draw buffer (draw-buffer pixels) to the window. The
// picture is centred when the client area is larger than the canvas.
void canvas_refresh(video_output *output, unsigned source_x, unsigned source_y, unsigned target_x,
                    unsigned target_y, unsigned width, unsigned height)
{
    canvas_qt *canvas = canvas_of(output);
    if (canvas == nullptr || canvas->window == nullptr)
        return;
    int slot = ui_window_slot_find(canvas->window);
    if (slot < 0)
        return;
    const ui_window_slot *s = ui_window_slot_get(slot);
    int dx = canvas_doubles_x(output);
    int dy = canvas_doubles_y(output);
    int client_width = canvas->picture.width();
    int client_height = canvas->picture.height();
    // Both positions and the size are scaled to window pixels, then half of the spare client area
    // is added to the target. With doubling, target_x 10, a client 800 wide and a canvas 768 wide,
    // the picture column is 20 + 16 = 36.
    video_output_update_area(canvas, static_cast<int>(source_x) * dx,
                             static_cast<int>(source_y) * dy,
                             static_cast<int>(target_x) * dx + (client_width - s->canvas_width) / 2,
                             static_cast<int>(target_y) * dy
                                 + (client_height - s->canvas_height) / 2,
                             static_cast<int>(width) * dx, static_cast<int>(height) * dy);
}

int canvas_set_palette(video_output *output, const palette *colors)
{
    // Nothing to set is not an error: the result is 0 in either case.
    if (canvas_of(output) == nullptr || colors == nullptr)
        return 0;
    video_output_alloc_colors(output, colors);
    return 0;
}

void canvas_prepare(video_output *output)
{
    // The chips make their output records while registering their settings,
    // before the front end is set up: without a window (console or tune
    // player) they keep no canvas.
    if (startup_console_mode || startup_tunebox_mode)
        return;
    // Only the callbacks are filled in here; the canvas itself is made when open is called.
    output->canvas.open = canvas_open;
    output->canvas.close = canvas_close;
    output->canvas.resize = canvas_resize;
    output->canvas.refresh = canvas_refresh;
    output->canvas.set_palette = canvas_set_palette;
}

} // namespace

canvas_qt_widget::canvas_qt_widget(canvas_qt *owner, QWidget *parent) : QWidget(parent), canvas(owner)
{
    // Every pixel is painted from the picture: no background erase.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Key events go to the widget with the focus, so it must accept focus by click as well as by
    // Tab.
    setFocusPolicy(Qt::StrongFocus);
}

void canvas_qt_widget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    // With background erase turned off, the area must still be painted when there is no usable
    // picture, or old screen contents could stay visible.
    if (canvas == nullptr || canvas->picture.isNull() || canvas->busy) {
        painter.fillRect(area, Qt::black);
        return;
    }
    QRect source, target;
    if (canvas->window != nullptr && fullscreen_qt_is_active(canvas->window)
        && canvas_qt_scaled_view(canvas, size(), &source, &target)) {
        // Black bars beside the scaled picture; whole factors keep the
        // pixels square, others are smoothed.
        painter.fillRect(area, Qt::black);
        // Whole only if both directions divide evenly: 1152 from 384 and 816 from 272 are both 3
        // times, so smoothing stays off.
        const bool whole = target.width() % source.width() == 0
                           && target.height() % source.height() == 0;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !whole);
        painter.drawImage(target, canvas->picture, source);
        return;
    }
    // Unscaled, widget and picture coordinates are the same, so one rectangle serves as both
    // position and source.
    painter.drawImage(area.topLeft(), canvas->picture, area);
}

// Finds the centred canvas part of the picture and where it goes on the screen. Returns 0 with
// both rectangles untouched if a size is missing. The picture must not be null, because its size
// limits the divisors below; paintEvent checks that first.
int canvas_qt_scaled_view(const canvas_qt *canvas, QSize screen, QRect *source, QRect *target)
{
    const int slot_index = canvas->window != nullptr ? ui_window_slot_find(canvas->window) : -1;
    const ui_window_slot *slot = ui_window_slot_get(slot_index);
    if (slot == nullptr || slot->canvas_width <= 0 || slot->canvas_height <= 0
        || screen.width() <= 0 || screen.height() <= 0)
        return 0;
    const int w = std::min(slot->canvas_width, canvas->picture.width());
    const int h = std::min(slot->canvas_height, canvas->picture.height());
    *source = QRect((canvas->picture.width() - slot->canvas_width) / 2,
                    (canvas->picture.height() - slot->canvas_height) / 2, w, h);
    // The largest whole factor that fits both ways. A 384x272 canvas on 1920x1080 gives min(5, 3)
    // = 3, shown as 1152x816 at (384, 132). If the screen is smaller than the canvas the factor is
    // 0, and the picture is shrunk in proportion instead.
    const int factor = std::min(screen.width() / w, screen.height() / h);
    QSize shown;
    if (factor >= 1)
        shown = QSize(w * factor, h * factor);
    else
        shown = QSize(w, h).scaled(screen, Qt::KeepAspectRatio);
    *target = QRect((screen.width() - shown.width()) / 2, (screen.height() - shown.height()) / 2,
                    shown.width(), shown.height());
    return 1;
}

bool canvas_qt_widget::focusNextPrevChild(bool next)
{
    // Refusing the focus change makes Qt deliver Tab and Shift+Tab as ordinary key presses, so the
    // emulated machine can use them.
    return false;
}

void canvas_qt_widget::keyPressEvent(QKeyEvent *event)
{
    if (canvas != nullptr && canvas->window != nullptr)
        ui_window_key_event(canvas->window, event, 1);
}

void canvas_qt_widget::keyReleaseEvent(QKeyEvent *event)
{
    if (canvas != nullptr && canvas->window != nullptr)
        ui_window_key_event(canvas->window, event, 0);
}

void canvas_qt_install(void)
{
    video_host_set_prepare(canvas_prepare);
}

// A window still being opened is not found, since canvas_open lists its canvas last.
canvas_qt *video_output_find_by_window(const ui_window *window)
{
    for (canvas_qt *canvas : canvas_list) {
        if (canvas->window == window)
            return canvas;
    }
    return nullptr;
}

void canvas_qt_resize_picture(canvas_qt *canvas, int width, int height)
{
    // An unchanged size keeps the picture's contents; any other size starts again from black.
    if (canvas->picture.width() == width && canvas->picture.height() == height)
        return;
    // At least 1 by 1, because a QImage with an empty side is null. RGB32 takes four bytes a
    // pixel, matching the depth of 32 given to the renderer.
    canvas->picture = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    canvas->picture.fill(Qt::black);
}

// Renders a rectangle of the draw buffer into the picture, then asks the widget to repaint it.
// Source coordinates are in doubled pixels here and are halved only after clipping; window
// coordinates are picture pixels.
void video_output_update_area(canvas_qt *canvas, int source_x, int source_y, int window_x,
                              int window_y, int width, int height)
{
    video_output *output = canvas->output;
    if (canvas->busy || canvas->picture.isNull() || canvas->window == nullptr
        || canvas->window->isMinimized())
        return;
    if (output->draw_buffer == nullptr || output->draw_buffer->buffer == nullptr)
        return;
    // Only the part inside the picture is drawn.
    if (window_x < 0) {
        // Cutting off the left edge moves the source by the same amount: window_x -10, source_x 0
        // and width 100 become 0, 10 and 90.
        source_x -= window_x;
        width += window_x;
        window_x = 0;
    }
    if (window_y < 0) {
        source_y -= window_y;
        height += window_y;
        window_y = 0;
    }
    width = std::min(width, canvas->picture.width() - window_x);
    height = std::min(height, canvas->picture.height() - window_y);
    // Clipping can leave a zero or negative size when the rectangle lies wholly outside the
    // picture.
    if (width <= 0 || height <= 0)
        return;
    // Kept before the pair alignment below shifts window_x and window_y, so that the repaint
    // covers the pixels really changed.
    const int update_x = window_x, update_y = window_y;
    const int update_width = width, update_height = height;
    uint8_t *target = canvas->picture.bits();
    const int pitch = static_cast<int>(canvas->picture.bytesPerLine());
    // Doubled pixels stay in pairs: a target that starts on the second
    // pixel of a pair starts one pixel earlier, one pixel further into the
    // memory, so the routine's pairs line up with the source's pixels.
    if (canvas_doubles_x(output) == 2) {
        // For window_x 7 and source_x 4 the target moves on by one 4-byte pixel and window_x
        // becomes 6. The address reached is still that of column 7, but both positions are now
        // even.
        if ((window_x & 1) != (source_x & 1)) {
            target += 4;
            window_x -= 1;
        }
        source_x /= 2;
    }
    if (canvas_doubles_y(output) == 2) {
        // The same alignment for rows, where one step in memory is a whole pitch.
        if ((window_y & 1) != (source_y & 1)) {
            target += pitch;
            window_y -= 1;
        }
        source_y /= 2;
    }
    video_output_render(output, target, width, height, source_x, source_y, window_x, window_y,
                        pitch, 32);
    // Scaled, the changed rectangle lands elsewhere: the whole screen is
    // painted anew.
    if (fullscreen_qt_is_active(canvas->window))
        canvas->widget->update();
    else
        canvas->widget->update(update_x, update_y, update_width, update_height);
}

int video_output_alloc_colors(video_output *output, const palette *colors)
{
    // The picture is 0xffRRGGBB: red in bits 16-23, green 8-15, blue 0-7.
    for (unsigned level = 0; level < 256; level++)
        video_render_set_rgb_levels(level, level << 16, level << 8, level);
    video_render_update_gamma_tables();
    // Entries past 256 are ignored. Red 0x12, green 0x34 and blue 0x56 give 0xff123456.
    for (uint32_t i = 0; i < colors->num_entries && i < 256; i++) {
        const palette_color &c = colors->entries[i];
        uint32_t value = 0xff000000u | (static_cast<uint32_t>(c.red) << 16)
                         | (static_cast<uint32_t>(c.green) << 8) | c.blue;
        video_render_set_host_color(output->render, i, value, 32);
    }
    return 0;
}

void canvas_qt_close_all(void)
{
    // Closes the newest canvas first. The loop ends because canvas_close takes the canvas off the
    // list, which needs output->host to still point to it.
    while (!canvas_list.empty()) {
        canvas_qt *canvas = canvas_list.back();
        canvas_close(canvas->output);
    }
}
