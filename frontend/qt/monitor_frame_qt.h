// monitor_frame_qt.h - the monitor's own frame on Qt 6 Widgets: the
// "QARN monitor" main window with its menu and toolbar, the console child
// "Monitor" in its MDI area, and the disassembly and register windows. The
// monitor's core reaches it through the frame record that
// monitor_frame_qt_install sets.
//
// The menu and toolbar turn into monitor command lines (Exit and Stop
// Debug "x", Step into "z", Step over "n", Step until return "ret"), open
// the views and the console, and choose the active view's memory space
// (offered while a drive runs at hardware level). Closing the frame leaves
// the monitor as "x" does. The windows close when the monitor is left,
// except after a single step, which keeps them open for the next stop.
#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>

#include <map>
#include <vector>

#include "frontend/console_model.h"
#include "frontend/qt/monitor_views_qt.h"
#include "monitor/mon.h"

class monitor_frame : public QMainWindow {
    Q_OBJECT
public:
    monitor_frame();
    ~monitor_frame() override;
    QMdiArea *mdi;
    console_record *console = nullptr;
    std::vector<QPointer<monitor_view_window>> views;
    QPointer<monitor_view_window> active_view;
    std::map<int, QAction *> actions;
    // A menu or toolbar command (the ids of the frame's menu).
    void command(int id);
    void console_open(void);
    void console_forget(void);
    void update_menu(void);
    monitor_view_window *view_open(int kind);
    // Which memory-space buttons are on and checked for a view.
    void set_memspace_ui(monitor_view_window *view, int memspace);

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Sets the frame record of the monitor (at the front end's set-up).
void monitor_frame_qt_install(void);
// The frame record itself (tests wrap single slots).
const mon_frame_ops *monitor_frame_qt_ops(void);
// The open frame, or none.
monitor_frame *monitor_frame_qt_current(void);
// A line for the monitor as a window command gives it (echoed on the
// console), waking the console's line input.
void monitor_frame_qt_submit(const char *line);
