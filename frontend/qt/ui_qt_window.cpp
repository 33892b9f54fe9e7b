// ui_qt_window.cpp - the emulation window (see ui_qt_window.h).
#include "frontend/qt/ui_qt_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QUrl>

#include <vector>

#include "core/log.h"
#include "core/speed.h"
#include "frontend/keyboard_host.h"
#include "frontend/qt/canvas_qt.h"
#include "frontend/qt/fullscreen_qt.h"
#include "frontend/qt/mouse_qt.h"
#include "frontend/qt/status_bar_qt.h"
#include "frontend/ui_command.h"
#include "machine/keyboard.h"
#include "media/autostart.h"

namespace {

QWidget *ui_hidden_main = nullptr;
ui_window *ui_active = nullptr;
int ui_active_flag = 0;

void ui_window_set_check(ui_window *window, int command, int checked)
{
    auto found = window->actions.find(command);
    if (found == window->actions.end())
        return;
    found->second->setCheckable(true);
    found->second->setChecked(checked != 0);
}

// Opening a menu: fresh check marks; the time in the menu is no slowness.
void ui_window_menu_opened(ui_window *window)
{
    ui_refresh_menu_checks(window, ui_window_set_check);
    speed_restart_measurement();
    ui_active_flag = 0;
    // A menu needs the pointer.
    mouse_qt_update();
}

void ui_window_menu_closed(ui_window *window)
{
    ui_active_flag = window->isActiveWindow() || !window->isMinimized() ? 1 : 0;
    mouse_qt_update();
}

QMenu *ui_window_new_menu(ui_window *window, QMenu *parent, const char *text)
{
    QMenu *menu = parent != nullptr ? parent->addMenu(QString::fromUtf8(text))
                                    : window->menuBar()->addMenu(QString::fromUtf8(text));
    QObject::connect(menu, &QMenu::aboutToShow, window, [window] { ui_window_menu_opened(window); });
    QObject::connect(menu, &QMenu::aboutToHide, window, [window] { ui_window_menu_closed(window); });
    return menu;
}

// The menu bar from the menu table: the texts as they stand, '&' for the
// access key and the shortcut's name after the tab. The items carry no
// shortcuts of their own; the accelerators below deliver the commands.
void ui_window_build_menus(ui_window *window)
{
    std::vector<QMenu *> open;
    for (int i = 0; i < ui_main_menu_size; i++) {
        const ui_menu_item &item = ui_main_menu[i];
        switch (item.kind) {
        case UI_MENU_TOP:
            open.clear();
            open.push_back(ui_window_new_menu(window, nullptr, item.text));
            break;
        case UI_MENU_SUBMENU:
            if (!open.empty())
                open.push_back(ui_window_new_menu(window, open.back(), item.text));
            break;
        case UI_MENU_END:
            if (!open.empty())
                open.pop_back();
            break;
        case UI_MENU_SEPARATOR:
            if (!open.empty())
                open.back()->addSeparator();
            break;
        case UI_MENU_ITEM: {
            if (open.empty())
                break;
            QAction *action = open.back()->addAction(QString::fromUtf8(item.text));
            const int command = item.command;
            action->setData(command);
            QObject::connect(action, &QAction::triggered, window,
                             [window, command] { ui_dispatch_command(command, window); });
            window->actions[command] = action;
            break;
        }
        }
    }
}

QKeySequence ui_accelerator_sequence(const ui_accelerator &a, int enter_key)
{
    int modifiers = static_cast<int>(Qt::ALT) | (a.ctrl ? static_cast<int>(Qt::CTRL) : 0);
    switch (a.key_kind) {
    case UI_KEY_ENTER:
        return QKeySequence(modifiers | enter_key);
    case UI_KEY_PAUSE:
        return QKeySequence(modifiers | Qt::Key_Pause);
    default: {
        int key = a.key >= 'A' && a.key <= 'Z' ? static_cast<int>(Qt::Key_A) + (a.key - 'A')
                                               : static_cast<int>(Qt::Key_0) + (a.key - '0');
        return QKeySequence(modifiers | key);
    }
    }
}

void ui_window_add_shortcut(ui_window *window, const QKeySequence &keys, int command)
{
    QShortcut *shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [window, command] {
        ui_dispatch_command(command + UI_ACCELERATOR_FLAG, window);
    });
}

// The accelerators deliver command + 65536; Enter is both the main and the
// keypad key.
void ui_window_build_accelerators(ui_window *window)
{
    for (int i = 0; i < ui_accelerator_count; i++) {
        const ui_accelerator &a = ui_accelerators[i];
        ui_window_add_shortcut(window, ui_accelerator_sequence(a, Qt::Key_Return), a.command);
        if (a.key_kind == UI_KEY_ENTER)
            ui_window_add_shortcut(window, ui_accelerator_sequence(a, Qt::Key_Enter), a.command);
    }
}

} // namespace

ui_window::ui_window()
{
    setAcceptDrops(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void ui_window::closeEvent(QCloseEvent *event)
{
    // The window goes only through the close path: it asks first, saves
    // the settings when asked to, and then ends the program.
    event->ignore();
    if (closed || !ui_confirm_close())
        return;
    closed = 1;
    hide();
    ui_post_quit();
}

void ui_window::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Full screen's place on the screen is not the window's own: the
    // position to keep is the one full screen gives back.
    int slot = ui_window_slot_find(this);
    if (slot >= 0 && !closed && !fullscreen_qt_is_active(this) && !isFullScreen())
        ui_window_slot_store_position(slot, x(), y());
}

void ui_window::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        ui_active_flag = isActiveWindow() ? 1 : 0;
        if (ui_active_flag)
            ui_active = this;
        mouse_qt_update();
    }
}

void ui_window::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ui_window::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    ui_window_autostart_dropped(event->mimeData()->urls());
}

int ui_window_autostart_dropped(const QList<QUrl> &urls)
{
    if (urls.isEmpty())
        return -1;
    // Only the first file; the whole name, however long a Linux path is.
    QByteArray name = urls.first().toLocalFile().toLocal8Bit();
    if (name.isEmpty() || autostart_detect_and_start(name.constData(), nullptr, 0, 0) < 0) {
        ui_error_box("Cannot autostart specified file.");
        return -1;
    }
    return 0;
}

void ui_window_key_event(ui_window *window, QKeyEvent *event, int pressed)
{
    // The machine's matrix holds a key until its release: repeats add
    // nothing.
    if (event->isAutoRepeat())
        return;
    // Keys with Alt are the menus' and the accelerators', except F10,
    // which the emulated keyboard gets; every release is forwarded.
    if (pressed && (event->modifiers() & Qt::AltModifier) && event->key() != Qt::Key_F10)
        return;
    unsigned native = event->nativeScanCode();
    if (native < 8)
        return;
    int32_t number = keyboard_host_number_from_evdev(native - 8);
    if (number == 0)
        return;
    if (pressed)
        keyboard_host_on_key_down(number);
    else
        keyboard_host_on_key_up(number);
}

ui_window *ui_open_emulation_window(const char *title, int width, int height, int no_status_bar,
                                    canvas_qt *canvas)
{
    if (ui_window_slot_count() >= UI_MAX_WINDOWS)
        return nullptr;
    ui_window *window = new ui_window();
    int slot = ui_window_slot_add(window, title, width, height);
    if (slot < 0) {
        delete window;
        return nullptr;
    }
    window->canvas = canvas;
    window->setWindowTitle(QString::fromUtf8(title));
    ui_window_build_menus(window);
    ui_window_build_accelerators(window);
    canvas->widget = new canvas_qt_widget(canvas, window);
    window->setCentralWidget(canvas->widget);
    // The window fits its canvas, and the user cannot resize it.
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    if (!no_status_bar)
        status_bar_open(window);
    int x = UI_DEFAULT_POSITION, y = UI_DEFAULT_POSITION;
    ui_window_slot_position(slot, &x, &y);
    if (x != UI_DEFAULT_POSITION && y != UI_DEFAULT_POSITION)
        window->move(x, y);
    ui_resize_emulation_window(window, width, height);
    window->show();
    canvas->widget->setFocus();
    return window;
}

void ui_resize_emulation_window(ui_window *window, int width, int height)
{
    if (window == nullptr)
        return;
    int slot = ui_window_slot_find(window);
    if (slot < 0)
        return;
    ui_window_slot_set_size(slot, width, height);
    // Full screen keeps the screen's size: the new picture is centred in
    // it, on black, and the window gets the new size when full screen ends.
    if (fullscreen_qt_is_active(window)) {
        if (window->canvas != nullptr && window->canvas->widget != nullptr) {
            window->canvas->picture.fill(Qt::black);
            window->canvas->widget->update();
        }
        return;
    }
    if (window->canvas != nullptr && window->canvas->widget != nullptr) {
        window->canvas->widget->setFixedSize(width, height);
        canvas_qt_resize_picture(window->canvas, width, height);
        window->canvas->widget->update();
    }
    // The wanted client area is the canvas plus the status bar's height:
    // the window's layout stacks the bar under the fixed-size canvas.
    window->adjustSize();
}

QWidget *ui_main_window(void)
{
    if (ui_window_slot_count() > 0) {
        const ui_window_slot *slot = ui_window_slot_get(0);
        if (slot != nullptr && slot->window != nullptr)
            return slot->window;
    }
    return ui_hidden_main;
}

int ui_window_is_active(void)
{
    return ui_active_flag;
}

ui_window *ui_active_window(void)
{
    return ui_active;
}

void ui_window_destroy(ui_window *window)
{
    if (window == nullptr)
        return;
    if (ui_active == window)
        ui_active = nullptr;
    ui_window_slot_remove(window);
    if (window->canvas != nullptr) {
        window->canvas->window = nullptr;
        window->canvas->widget = nullptr;
    }
    window->closed = 1;
    delete window;
}

void ui_window_create_hidden_main(void)
{
    if (ui_hidden_main != nullptr)
        return;
    ui_hidden_main = new QWidget();
    ui_hidden_main->setWindowTitle("No title");
}

void ui_window_destroy_hidden_main(void)
{
    delete ui_hidden_main;
    ui_hidden_main = nullptr;
}
