// fullscreen_qt.cpp - the full-screen switch of the emulation windows (see
// fullscreen_qt.h).
#include "frontend/qt/fullscreen_qt.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/log.h"
#include "core/resources.h"
#include "frontend/fullscreen.h"
#include "frontend/qt/canvas_qt.h"
#include "frontend/qt/status_bar_qt.h"
#include "frontend/qt/ui_qt_window.h"
#include "video/video_output.h"

namespace {

// What full screen takes from a window and gives back when it ends.
struct fullscreen_saved {
    ui_window *window;
    QPoint position; // the client area's top-left corner
    int active;      // shown full screen now
};
std::vector<fullscreen_saved> fullscreen_windows;
log_id fullscreen_log = LOG_SILENT;
bool fullscreen_log_made = false;

log_id fullscreen_log_id(void)
{
    if (!fullscreen_log_made) {
        fullscreen_log = log_register_name("Fullscreen");
        fullscreen_log_made = true;
    }
    return fullscreen_log;
}

fullscreen_saved *fullscreen_find(const ui_window *window)
{
    for (fullscreen_saved &saved : fullscreen_windows) {
        if (saved.window == window)
            return &saved;
    }
    return nullptr;
}

fullscreen_saved *fullscreen_record_of(ui_window *window)
{
    if (fullscreen_saved *saved = fullscreen_find(window))
        return saved;
    fullscreen_windows.push_back({window, QPoint(), 0});
    // A window may go while full screen (shut-down): its record goes too,
    // before another window can be made at the same address.
    QObject::connect(window, &QObject::destroyed, [window] {
        for (auto it = fullscreen_windows.begin(); it != fullscreen_windows.end(); ++it) {
            if (it->window == window) {
                fullscreen_windows.erase(it);
                break;
            }
        }
    });
    return &fullscreen_windows.back();
}

// A call without a window (the close question, a console without an
// owner) means the window that is full screen, else the first one.
ui_window *fullscreen_window_or_default(ui_window *window)
{
    if (window != nullptr)
        return window;
    for (const fullscreen_saved &saved : fullscreen_windows) {
        if (saved.active)
            return saved.window;
    }
    const ui_window_slot *slot = ui_window_slot_get(0);
    return slot != nullptr ? slot->window : nullptr;
}

int fullscreen_setting(const char *name)
{
    int value = 0;
    return resource_get(name, &value) == 0 ? value : 0;
}

// FullscreenDevice counts the screens from 0; past the list it is the
// primary screen, as a device the enumeration never gave.
QScreen *fullscreen_screen(void)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    int device = fullscreen_setting("FullscreenDevice");
    if (device >= 0 && device < screens.size())
        return screens[device];
    log_write_warning(fullscreen_log_id(), "FullscreenDevice %d: no such screen, the primary screen is used.",
                      device);
    return QGuiApplication::primaryScreen();
}

int fullscreen_screen_rate(const QScreen *screen)
{
    return static_cast<int>(std::lround(screen->refreshRate()));
}

// The display keeps its mode: a wanted mode that differs is only noted.
void fullscreen_note_mode(const QScreen *screen)
{
    int width, height, bits, refresh;
    fullscreen_get_mode(&width, &height, &bits, &refresh);
    const QSize size = screen->geometry().size();
    const int rate = fullscreen_screen_rate(screen);
    if (width == size.width() && height == size.height() && bits == 32
        && (refresh == 0 || refresh == rate))
        return;
    log_write_info(fullscreen_log_id(),
                   "Mode %dx%d, %d bits, %d Hz not applied: full screen on %s keeps the display's "
                   "mode %dx%d, 32 bits, %d Hz.",
                   width, height, bits, refresh, screen->name().toLocal8Bit().constData(),
                   size.width(), size.height(), rate);
}

// The whole picture again into a canvas that was rebuilt.
void fullscreen_redraw(canvas_qt *canvas)
{
    canvas->busy = 0;
    if (canvas->output != nullptr && canvas->output->initialised)
        video_output_refresh_all(canvas->output);
    if (canvas->widget != nullptr)
        canvas->widget->update();
}

void fullscreen_qt_show_cursor(ui_window *window, int shown)
{
    window = fullscreen_window_or_default(window);
    if (window == nullptr || !fullscreen_qt_is_active(window))
        return;
    if (shown)
        window->unsetCursor();
    else
        window->setCursor(Qt::BlankCursor);
}

void fullscreen_qt_enter_hook(ui_window *window)
{
    fullscreen_qt_enter(fullscreen_window_or_default(window));
}

void fullscreen_qt_leave_hook(ui_window *window)
{
    fullscreen_qt_leave(fullscreen_window_or_default(window));
}

const fullscreen_hooks fullscreen_qt_hooks = {
    fullscreen_qt_enter_hook,
    fullscreen_qt_leave_hook,
    fullscreen_qt_show_cursor,
};

} // namespace

void fullscreen_prepare(void)
{
    fullscreen_clear_lists();
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (int i = 0; i < screens.size(); i++) {
        const QScreen *screen = screens[i];
        fullscreen_add_device(screen == primary ? 1 : 0, screen->name().toLocal8Bit().constData());
        const QSize size = screen->geometry().size();
        fullscreen_add_mode(i, size.width(), size.height(), 32, fullscreen_screen_rate(screen));
    }
    fullscreen_reset();
    fullscreen_set_hooks(&fullscreen_qt_hooks);
}

int fullscreen_qt_is_active(const ui_window *window)
{
    const fullscreen_saved *saved = fullscreen_find(window);
    return saved != nullptr && saved->active;
}

void fullscreen_qt_enter(ui_window *window)
{
    if (window == nullptr || window->closed || window->canvas == nullptr
        || window->canvas->widget == nullptr)
        return;
    fullscreen_saved *saved = fullscreen_record_of(window);
    if (saved->active)
        return;
    canvas_qt *canvas = window->canvas;
    canvas->busy = 1;
    QScreen *screen = fullscreen_screen();
    fullscreen_note_mode(screen);
    saved->position = window->geometry().topLeft();
    saved->active = 1;
    status_bar_destroy_all();
    window->menuBar()->hide();
    // A window of a fixed size is one the window manager will not make
    // full screen: the size constraints go while it is, and the canvas
    // takes the screen. The picture holds the whole emulated screen
    // centred, the widget scales it to the screen.
    const QRect area = screen->geometry();
    const ui_window_slot *slot = ui_window_slot_get(ui_window_slot_find(window));
    const int width = slot != nullptr ? std::max(area.width(), slot->canvas_width) : area.width();
    const int height = slot != nullptr ? std::max(area.height(), slot->canvas_height) : area.height();
    window->setScreen(screen);
    window->move(area.topLeft());
    window->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    canvas->widget->setMinimumSize(0, 0);
    canvas->widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    canvas->widget->resize(area.size());
    window->resize(area.size());
    canvas_qt_resize_picture(canvas, width, height);
    window->setCursor(Qt::BlankCursor);
    window->showFullScreen();
    canvas->widget->setFocus();
    fullscreen_redraw(canvas);
}

namespace {

// The window gets its fixed size back once the window manager has made it
// windowed again: a window manager that sees a fixed size first keeps the
// window full screen. The size that comes back (or, failing that, a
// second) tells it has.
class fullscreen_refix : public QObject {
public:
    explicit fullscreen_refix(ui_window *w) : QObject(w), window(w)
    {
        window->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { apply(); });
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (object == window && event->type() == QEvent::Resize && window->screen() != nullptr
            && window->size() != window->screen()->geometry().size())
            QTimer::singleShot(0, this, [this] { apply(); });
        return false;
    }

private:
    ui_window *window;
    bool done = false;

    void apply()
    {
        if (done)
            return;
        done = true;
        window->removeEventFilter(this);
        if (!fullscreen_qt_is_active(window) && window->layout() != nullptr) {
            window->layout()->setSizeConstraint(QLayout::SetFixedSize);
            window->adjustSize();
        }
        deleteLater();
    }
};

} // namespace

void fullscreen_qt_leave(ui_window *window)
{
    fullscreen_saved *saved = fullscreen_find(window);
    if (window == nullptr || saved == nullptr || !saved->active)
        return;
    canvas_qt *canvas = window->canvas;
    if (canvas != nullptr)
        canvas->busy = 1;
    saved->active = 0;
    window->showNormal();
    window->unsetCursor();
    window->menuBar()->show();
    status_bar_open(window);
    const int slot = ui_window_slot_find(window);
    if (const ui_window_slot *s = ui_window_slot_get(slot))
        ui_resize_emulation_window(window, s->canvas_width, s->canvas_height);
    // By the client area: the frame's size is not known again until the
    // window system has decorated the window anew.
    window->setGeometry(QRect(saved->position, window->size()));
    new fullscreen_refix(window);
    if (canvas != nullptr) {
        if (canvas->widget != nullptr)
            canvas->widget->setFocus();
        fullscreen_redraw(canvas);
    }
}
