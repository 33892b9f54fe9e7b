// ui_qt_window.h - the emulation window: menu bar, canvas, accelerators,
// keys, dropped files, moves and the close path.
//
// The window's size follows its canvas (no sizing border). Menu items and
// accelerators deliver command numbers to the dispatcher; the check marks
// are computed afresh each time a menu opens.
#pragma once

#include <QMainWindow>
#include <map>

#include "frontend/ui.h"

class QAction;
struct canvas_qt;

struct ui_window : public QMainWindow {
    Q_OBJECT
public:
    ui_window();
    canvas_qt *canvas = nullptr;
    std::map<int, QAction *> actions; // menu items by command number
    int closed = 0;                   // destroyed by the close path

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

// Opens an emulation window around a canvas widget of width x height;
// none when both window slots are taken.
ui_window *ui_open_emulation_window(const char *title, int width, int height, int no_status_bar,
                                    canvas_qt *canvas);
void ui_resize_emulation_window(ui_window *window, int width, int height);
// The first emulation window, else the hidden main window.
QWidget *ui_main_window(void);
// The window-active flag and the active emulation window.
int ui_window_is_active(void);
ui_window *ui_active_window(void);
// Key events of the canvas: host key numbers to the machine's keyboard.
void ui_window_key_event(ui_window *window, QKeyEvent *event, int pressed);
// Autostarts the first of the dropped files; 0 or -1 (after the box).
int ui_window_autostart_dropped(const QList<QUrl> &urls);
void ui_window_destroy(ui_window *window);
// The hidden main window, made at set-up and gone at shut-down.
void ui_window_create_hidden_main(void);
void ui_window_destroy_hidden_main(void);
