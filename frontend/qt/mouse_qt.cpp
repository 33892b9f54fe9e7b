// mouse_qt.cpp - the desktop side of the host mouse (see mouse_qt.h).

#include "frontend/qt/mouse_qt.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

#include "machine/mouse_host.h"
#include "frontend/qt/canvas_qt.h"
#include "frontend/qt/ui_qt_window.h"

namespace {

class mouse_qt_filter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

mouse_qt_filter mouse_filter;
QPointer<QWidget> mouse_holder;
int mouse_saved_tracking = 0;
int mouse_recentre_choice = -1;
// The global position of the last event, once there is one.
QPoint mouse_last;
bool mouse_have_last = false;

bool mouse_recentres(void)
{
    // Only X11 lets a program move the pointer.
    if (mouse_recentre_choice >= 0)
        return mouse_recentre_choice != 0;
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QWidget *mouse_active_canvas(void)
{
    ui_window *window = ui_active_window();
    if (window == nullptr || window->closed || window->canvas == nullptr)
        return nullptr;
    return window->canvas->widget;
}

void mouse_recentre(void)
{
    if (mouse_holder == nullptr || !mouse_recentres())
        return;
    mouse_last = mouse_holder->mapToGlobal(mouse_holder->rect().center());
    mouse_have_last = true;
    QCursor::setPos(mouse_last);
}

bool mouse_qt_filter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != mouse_holder)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        QPoint position = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        if (mouse_have_last)
            mouse_host_move(position.x() - mouse_last.x(), position.y() - mouse_last.y());
        mouse_last = position;
        mouse_have_last = true;
        // The pointer's own return to the centre arrives as a movement of
        // nothing.
        if (mouse_recentres()
            && position != mouse_holder->mapToGlobal(mouse_holder->rect().center()))
            mouse_recentre();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        Qt::MouseButtons buttons = static_cast<QMouseEvent *>(event)->buttons();
        mouse_host_set_buttons((buttons & Qt::LeftButton) ? 1 : 0,
                               (buttons & Qt::RightButton) ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

int mouse_qt_window_active(void)
{
    QWidget *canvas = mouse_active_canvas();
    // An open menu holds the pointer itself; and the pointer is never taken
    // from another program's window, whatever the flag says.
    return ui_window_is_active() && canvas != nullptr && canvas->isVisible()
                   && canvas->isActiveWindow() && QApplication::activePopupWidget() == nullptr
               ? 1
               : 0;
}

int mouse_qt_grab(void)
{
    QWidget *canvas = mouse_active_canvas();
    if (canvas == nullptr)
        return -1;
    mouse_holder = canvas;
    // Movements without a button reach the filter only with tracking on.
    mouse_saved_tracking = canvas->hasMouseTracking() ? 1 : 0;
    canvas->setMouseTracking(true);
    canvas->setCursor(Qt::BlankCursor);
    canvas->installEventFilter(&mouse_filter);
    canvas->grabMouse();
    mouse_have_last = false;
    mouse_recentre();
    return 0;
}

void mouse_qt_release(void)
{
    QWidget *canvas = mouse_holder;
    mouse_holder = nullptr;
    mouse_have_last = false;
    if (canvas == nullptr)
        return;
    canvas->releaseMouse();
    canvas->removeEventFilter(&mouse_filter);
    canvas->unsetCursor();
    canvas->setMouseTracking(mouse_saved_tracking != 0);
}

long mouse_qt_window_number(void)
{
    ui_window *window = ui_active_window();
    return window != nullptr ? static_cast<long>(window->winId()) : 0;
}

const mouse_host_device mouse_qt_device = {
    mouse_qt_window_active,
    mouse_qt_grab,
    mouse_qt_release,
    mouse_qt_window_number,
};

bool mouse_qt_device_given = false;

} // namespace

void mouse_qt_update(void)
{
    if (!mouse_qt_device_given) {
        mouse_qt_device_given = true;
        mouse_host_set_device(&mouse_qt_device);
    } else {
        mouse_host_update_acquire();
    }
    // A menu closing is still the open popup while it says so; once it is
    // gone the pointer can be taken again.
    QMetaObject::invokeMethod(qApp, [] { mouse_host_update_acquire(); }, Qt::QueuedConnection);
}

void mouse_qt_set_recentre(int recentre)
{
    mouse_recentre_choice = recentre;
}

QWidget *mouse_qt_holder(void)
{
    return mouse_holder;
}
