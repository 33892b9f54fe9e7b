// console_qt.h - the window of a console (frontend/console_model.h) and
// the option help viewer, on Qt 6 Widgets.
//
// A console_view paints the visible cells in the desktop's fixed font, the
// window text colour on the window colour, marked cells inverted, and the
// caret as an inverted bar at the bottom of the cursor cell (half the cell
// in insert mode, a quarter in overwrite mode) blinking every 500 ms. The
// left button marks a stream of text, the right button a rectangle; Ctrl+C
// puts the mark on the clipboard, Ctrl+L opens or closes the log file.
// A popup console is a top-level window; a child console sits in a
// QMdiArea (the monitor's frame) inside a QMdiSubWindow. Closing either
// only submits a line: the owner of the console closes the window.
// Not here: a window class, its icon and shared device context (Qt has
// none of them), and the child's extra window-style bits (an MDI child
// always has the sub-window's own frame).
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "frontend/console_model.h"

class console_view : public QWidget {
    Q_OBJECT
public:
    explicit console_view(console_window_state *state, QWidget *parent = nullptr);
    console_window_state *state;
    QTimer caret;
    QPointer<QWidget> previous_active; // popups: the window active before
    // Message 1024: the current input line is complete.
    Q_SLOT void submit();
    // Makes the client area exactly columns x rows cells.
    void fit_to_grid();
    // The window may not shrink below 30 cells (or the cursor column + 1)
    // by 10.
    void apply_minimum_size();

Q_SIGNALS:
    // Messages 1025 and 1026 to the monitor's frame.
    void child_close_requested();
    void child_resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Tab is a character of the line, not a move to the next widget.
    bool focusNextPrevChild(bool next) override;

private:
    void cell_at(QPoint position, int *x, int *y) const;
};

// Serves the consoles and the option help viewer from Qt.
void console_qt_install(void);
// The host record console_qt_install sets (tests wrap single slots).
extern const console_host console_qt_host;
// The dialog slot of the menu commands for what this file shows: command
// 40197, the option help; 0 when shown, -1 for any other command.
int console_qt_dialog(ui_window *window, int command);
// The view of a console, or none while it has no window.
console_view *console_qt_view(const console_window_state *state);
