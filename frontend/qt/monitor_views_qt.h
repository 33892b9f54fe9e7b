// monitor_views_qt.h - the monitor's disassembly and register windows on
// Qt 6 Widgets: tool windows owned by the monitor's frame that paint what
// monitor/mon_dasm_view.h produces.
//
// The disassembly window shows as many lines as fit from its start
// address, the line at the program counter white on blue (on teal with an
// enabled breakpoint there), lines with a breakpoint black on red (enabled)
// or yellow (disabled); it scrolls by keys, wheel and scroll bar, and a
// click on a line sets or clears its breakpoint (left: the default item;
// right: the whole menu). The register window shows each register's name
// over its value, red while it differs from the value the machine had when
// it last ran.
#pragma once

#include <QMenu>
#include <QScrollBar>
#include <QWidget>

#include <vector>

#include "monitor/mon_dasm_view.h"

// Command ids of the views' menus and of the memory-space buttons.
enum : int {
    MON_CMD_COMPUTER = 42016,
    MON_CMD_DRIVE8 = 42017,
    MON_CMD_DRIVE9 = 42018,
    MON_CMD_GOTO_PC = 42024,
    MON_CMD_GOTO_ADDRESS = 42025,
    MON_CMD_BREAK_SET = 42026,
    MON_CMD_BREAK_UNSET = 42027,
    MON_CMD_BREAK_ENABLE = 42028,
    MON_CMD_BREAK_DISABLE = 42029,
};

// Layout kinds of the monitor's windows.
enum { MON_WINDOW_CONSOLE = 1, MON_WINDOW_DISASSEMBLY = 2, MON_WINDOW_REGISTERS = 3 };

// Whether a drive's processor runs, so that its space can be shown.
int monitor_views_true_drives(void);
// The memory space of a command 42016-42018, or 0.
int monitor_views_space_of(int command);

class monitor_view_window : public QWidget {
    Q_OBJECT
public:
    monitor_view_window(QWidget *owner, const char *title, int kind);
    const int kind;
    int cell_width = 8, cell_height = 16;
    // The title up to its ':', the memory space's name after it.
    void show_memspace(int memspace);
    // Message 1281 (command 42016-42018), 1283 and 1284.
    virtual void select_memspace(int command) = 0;
    virtual void machine_runs(void) {}
    virtual void machine_changed(void) {}
    virtual int memspace(void) const = 0;

Q_SIGNALS:
    // The view became active (on) or inactive (off).
    void activation_changed(monitor_view_window *view, bool active);

protected:
    void changeEvent(QEvent *event) override;
};

class monitor_dasm_window : public monitor_view_window {
    Q_OBJECT
public:
    explicit monitor_dasm_window(QWidget *owner);
    ~monitor_dasm_window() override;
    mon_dasm_view *view;
    QScrollBar *scroll;
    // Commands of the frame's memory-space buttons and of the line menu.
    void run_command(int command);
    // The line menu of a row (its items carry their command ids in data()),
    // and the item a left click takes.
    QMenu *line_menu(int row, int *default_command);
    void click_row(int row, bool right, QPoint global_position);
    int rows_shown(void) const;
    void select_memspace(int command) override;
    void machine_changed(void) override;
    int memspace(void) const override { return mon_dasm_view_memspace(view); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scroll_by(int kind);
    void sync_scroll(void);
};

class monitor_reg_window : public monitor_view_window {
    Q_OBJECT
public:
    explicit monitor_reg_window(QWidget *owner);
    int space = MON_MEMSPACE_COMPUTER;
    // The values when the machine last ran; empty until then (every value
    // shows as changed).
    std::vector<unsigned> saved;
    bool has_saved = false;
    void select_memspace(int command) override;
    void machine_runs(void) override;
    int memspace(void) const override { return space; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
