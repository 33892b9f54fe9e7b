// monitor_frame_qt.cpp - the monitor's frame, its console child and the
// frame record the monitor's core talks through.
#include "frontend/qt/monitor_frame_qt.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QToolBar>

#include <cstring>

#include "core/resources.h"
#include "frontend/fullscreen.h"
#include "frontend/qt/console_qt.h"
#include "frontend/qt/monitor_layout_qt.h"
#include "frontend/ui.h"
#include "monitor/mon.h"

namespace {

// Builds the monitor's main window and gives the monitor's core a table of callbacks to open it,
// write to it, read lines from it and close it. Menu, toolbar and close button either hand text
// lines to the core through mon_submit_line or change the child windows directly. The callbacks
// find the frame through one file-wide pointer, which is set before the saved layout is restored
// and cleared before the frame is deleted, so those that use the frame test it first. Opening
// suspends full screen and closing resumes it, so the two have to stay paired. The layout is saved
// at the start of closing, while the child windows still exist.
monitor_frame *monitor_frame_open_now = nullptr;
// The window that had the focus before the monitor opened. It may be destroyed meanwhile; the
// QPointer then reads null and monitor_frame_close leaves the focus alone.
QPointer<QWidget> monitor_frame_previous_active;
// A window command handed the monitor a line since the last wait.
int monitor_frame_line_submitted = 0;

// Each id is both a key of the actions map and the argument of command(), so two equal ids would
// share one action. 0 must stay unused, because the toolbar list takes it for a separator.
enum : int {
    MON_CMD_OPEN = 42000, MON_CMD_SAVE = 42001, MON_CMD_PRINT = 42002, MON_CMD_EXIT = 40001,
    MON_CMD_STOP_DEBUG = 42003, MON_CMD_STOP_EXECUTION = 42004, MON_CMD_CURRENT = 42005,
    MON_CMD_STEP_INTO = 42006, MON_CMD_STEP_OVER = 42007, MON_CMD_STEP_RETURN = 42008,
    MON_CMD_GOTO_CURSOR = 42009, MON_CMD_EVALUATE = 42010, MON_CMD_EVAL_WINDOW = 42011,
    MON_CMD_REGISTERS = 42012, MON_CMD_MEMORY = 42013, MON_CMD_DISASSEMBLY = 42014,
    MON_CMD_CONSOLE = 42015, MON_CMD_UNKNOWN = 42019, MON_CMD_CASCADE = 42020,
    MON_CMD_TILE_HORIZONTALLY = 42021, MON_CMD_TILE_VERTICALLY = 42022, MON_CMD_ARRANGE = 42023,
};

struct monitor_menu_item {
    const char *text; // null: a separator
    int id;
};

const monitor_menu_item monitor_file_menu[] = {
    {"&Open", MON_CMD_OPEN}, {"&Save", MON_CMD_SAVE}, {"&Print", MON_CMD_PRINT},
    {"E&xit\tAlt+F4", MON_CMD_EXIT},
};
const monitor_menu_item monitor_debug_menu[] = {
    {"&Stop Debug", MON_CMD_STOP_DEBUG}, {"Stop E&xecution", MON_CMD_STOP_EXECUTION},
    {"Step &into", MON_CMD_STEP_INTO}, {"Step &over", MON_CMD_STEP_OVER},
    {"Step until &return", MON_CMD_STEP_RETURN}, {"Go to &cursor", MON_CMD_GOTO_CURSOR},
    {"&Evaluate", MON_CMD_EVALUATE},
};
const monitor_menu_item monitor_view_menu[] = {
    {"&Current instruction", MON_CMD_CURRENT}, {"Evaluation &window", MON_CMD_EVAL_WINDOW},
    {"&Register window", MON_CMD_REGISTERS}, {"&Memory window", MON_CMD_MEMORY},
    {"&Disassembly window", MON_CMD_DISASSEMBLY}, {"&Console window", MON_CMD_CONSOLE},
    {"&Computer", MON_CMD_COMPUTER}, {"Drive &8", MON_CMD_DRIVE8}, {"Drive &9", MON_CMD_DRIVE9},
};
const monitor_menu_item monitor_window_menu[] = {
    {"&Cascade", MON_CMD_CASCADE}, {"Tile &vertically", MON_CMD_TILE_VERTICALLY},
    {"Tile &horizontally", MON_CMD_TILE_HORIZONTALLY}, {"&Arrange icons", MON_CMD_ARRANGE},
};
// The toolbar's buttons, 0 a separator; they share the menu's actions.
const int monitor_toolbar_ids[] = {
    MON_CMD_OPEN, MON_CMD_SAVE, MON_CMD_PRINT, 0, MON_CMD_STOP_DEBUG, MON_CMD_STOP_EXECUTION,
    MON_CMD_CURRENT, 0, MON_CMD_STEP_INTO, MON_CMD_STEP_OVER, MON_CMD_STEP_RETURN,
    MON_CMD_GOTO_CURSOR, 0, MON_CMD_EVALUATE, MON_CMD_EVAL_WINDOW, MON_CMD_REGISTERS,
    MON_CMD_MEMORY, MON_CMD_DISASSEMBLY, 0, MON_CMD_CONSOLE, 0, MON_CMD_COMPUTER, MON_CMD_DRIVE8,
    MON_CMD_DRIVE9, 0, MON_CMD_UNKNOWN,
};
// Without a function: always grayed.
const int monitor_grayed_ids[] = {
    MON_CMD_OPEN, MON_CMD_SAVE, MON_CMD_PRINT, MON_CMD_STOP_EXECUTION, MON_CMD_CURRENT,
    MON_CMD_GOTO_CURSOR, MON_CMD_EVALUATE, MON_CMD_EVAL_WINDOW, MON_CMD_MEMORY, MON_CMD_UNKNOWN,
};

// Handed to mon_submit_line as the wake callback. The call is queued, so the console's submit runs
// from the event loop and not inside the menu handler that gave the line. Without a console
// nothing is woken here; monitor_frame_read_line then watches monitor_frame_line_submitted
// instead.
void monitor_frame_console_wake(void)
{
    monitor_frame *frame = monitor_frame_open_now;
    if (frame == nullptr || frame->console == nullptr)
        return;
    if (console_view *view = console_qt_view(frame->console->state))
        QMetaObject::invokeMethod(view, "submit", Qt::QueuedConnection);
}

// Tiles the children in one row (side by side) or one column.
void monitor_frame_tile(QMdiArea *mdi, bool side_by_side)
{
    QList<QMdiSubWindow *> children = mdi->subWindowList();
    if (children.isEmpty())
        return;
    QSize area = mdi->viewport()->size();
    int n = static_cast<int>(children.size());
    for (int i = 0; i < n; i++) {
        QMdiSubWindow *child = children[i];
        // A maximised or minimised child goes back to normal first, so that the tile's rectangle
        // applies to its normal state.
        child->showNormal();
        // Multiplying before dividing spreads the rounding over the row: three children in 200
        // pixels start at 0, 66 and 133, each 66 wide, so gaps stay within a pixel or so instead
        // of adding up at the end.
        if (side_by_side)
            child->setGeometry(i * area.width() / n, 0, area.width() / n, area.height());
        else
            child->setGeometry(0, i * area.height() / n, area.width(), area.height() / n);
    }
}

} // namespace

// The order matters: the menus fill the actions map, the toolbar then takes its buttons from it,
// and update_menu grays and checks what is there. The MDI area is a child of the frame, so Qt
// deletes it.
monitor_frame::monitor_frame() : mdi(new QMdiArea(this))
{
    setObjectName("QARN:Monitor");
    setWindowTitle("QARN monitor");
    setGeometry(0, 0, 472, 354);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(colors);
    auto add_menu = [this](const char *title, const monitor_menu_item *items, size_t count) {
        QMenu *menu = menuBar()->addMenu(title);
        for (size_t i = 0; i < count; i++) {
            QString text = QString::fromLatin1(items[i].text);
            // A tab parts the label from the key sequence: "E&xit\tAlt+F4" gives the label "E&xit"
            // and the shortcut Alt+F4. A text without a tab gives an empty shortcut.
            QString shortcut = text.section('\t', 1);
            QAction *action = menu->addAction(text.section('\t', 0, 0));
            if (!shortcut.isEmpty())
                action->setShortcut(QKeySequence(shortcut));
            int id = items[i].id;
            // The id is captured by value, since the loop's variable is long gone when the action
            // fires.
            connect(action, &QAction::triggered, this, [this, id] { command(id); });
            actions[id] = action;
        }
    };
    add_menu("&File", monitor_file_menu, std::size(monitor_file_menu));
    add_menu("&Debug", monitor_debug_menu, std::size(monitor_debug_menu));
    add_menu("&View", monitor_view_menu, std::size(monitor_view_menu));
    add_menu("&Window", monitor_window_menu, std::size(monitor_window_menu));
    // The toolbar-only button has no function.
    actions[MON_CMD_UNKNOWN] = new QAction("?", this);
    QToolBar *toolbar = addToolBar("Monitor");
    toolbar->setObjectName("monitor toolbar");
    // An id listed here needs an entry in the map by now: operator[] would insert a null action
    // for an unknown one.
    for (int id : monitor_toolbar_ids) {
        if (id == 0)
            toolbar->addSeparator();
        else
            toolbar->addAction(actions[id]);
    }
    actions[MON_CMD_CONSOLE]->setCheckable(true);
    // No view is active yet, so there is no memory space to choose. set_memspace_ui enables these
    // once a view is activated.
    for (int id : {MON_CMD_COMPUTER, MON_CMD_DRIVE8, MON_CMD_DRIVE9}) {
        actions[id]->setCheckable(true);
        actions[id]->setChecked(false);
        actions[id]->setEnabled(false);
    }
    setCentralWidget(mdi);
    update_menu();
}

// Left to Qt, the views would be deleted in the base class's destructor, after active_view and
// actions are gone, while the handlers set in view_open use both.
monitor_frame::~monitor_frame()
{
    // The views go while the frame's own records are still there for what
    // their going tells it.
    std::vector<QPointer<monitor_view_window>> going = views;
    // Entries of views that were closed earlier read null, and deleting null does nothing.
    for (auto &view : going)
        delete view.data();
}

void monitor_frame::update_menu(void)
{
    for (int id : monitor_grayed_ids)
        actions[id]->setEnabled(false);
    actions[MON_CMD_CONSOLE]->setChecked(console != nullptr);
}

// With no drive at hardware level the three actions are grayed and Computer is checked whatever
// memspace says: a call with MON_MEMSPACE_DRIVE8 then still shows Computer.
void monitor_frame::set_memspace_ui(monitor_view_window *view, int memspace)
{
    int on = monitor_views_true_drives();
    for (int id : {MON_CMD_COMPUTER, MON_CMD_DRIVE8, MON_CMD_DRIVE9})
        actions[id]->setEnabled(on != 0);
    actions[MON_CMD_COMPUTER]->setChecked(memspace == MON_MEMSPACE_COMPUTER || !on);
    actions[MON_CMD_DRIVE8]->setChecked(on && memspace == MON_MEMSPACE_DRIVE8);
    actions[MON_CMD_DRIVE9]->setChecked(on && memspace == MON_MEMSPACE_DRIVE9);
    if (view != nullptr)
        view->show_memspace(memspace);
}

// Success shows in the console member, which callers test afterwards. A record without a Qt view
// is dropped again, so a console that is not null had a view when it was opened;
// monitor_frame_restore relies on this.
void monitor_frame::console_open(void)
{
    void *window = nullptr;
    ui_window *owner = nullptr;
    void *frame = mdi;
    console = console_open_child("Monitor", &window, &owner, &frame, 0, 0, 0, mdi->width(),
                                 mdi->height());
    console_view *view = console_qt_view(console->state);
    if (view == nullptr) {
        console = nullptr;
        return;
    }
    connect(view, &console_view::child_close_requested, this, [this] {
        // The console child was closed: the monitor goes on without it.
        QMetaObject::invokeMethod(this, [this] {
            console_forget();
            update_menu();
        }, Qt::QueuedConnection);
    });
    // Maximised is the starting state; monitor_frame_restore may put a saved placement over it
    // afterwards.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(view->parentWidget()))
        sub->showMaximized();
}

// The member is cleared before the window closes, so code that runs during the closing finds no
// console to write to or wake. A second call does nothing.
void monitor_frame::console_forget(void)
{
    if (console == nullptr)
        return;
    console_record *closing = console;
    console = nullptr;
    console_close_window(closing);
}

// Each call makes a new window, so several of one kind can be open at once. Any kind other than
// MON_WINDOW_REGISTERS gives a disassembly window. The frame is the parent, and views holds
// guarded pointers that turn null when a window is closed.
monitor_view_window *monitor_frame::view_open(int kind)
{
    monitor_view_window *view;
    if (kind == MON_WINDOW_REGISTERS)
        view = new monitor_reg_window(this);
    else
        view = new monitor_dasm_window(this);
    // The test against active_view covers two views changing places: if the new one reports itself
    // active before the old one reports the loss, the late report must not clear the new choice.
    connect(view, &monitor_view_window::activation_changed, this,
            [this](monitor_view_window *changed, bool active) {
                if (active) {
                    active_view = changed;
                    set_memspace_ui(changed, changed->memspace());
                } else if (active_view == changed) {
                    active_view = nullptr;
                    for (int id : {MON_CMD_COMPUTER, MON_CMD_DRIVE8, MON_CMD_DRIVE9}) {
                        actions[id]->setChecked(false);
                        actions[id]->setEnabled(false);
                    }
                }
            });
    // Qt clears guarded pointers before it emits destroyed, so active_view already reads null here
    // if it was the view that went. If another view is active, its buttons stay as they are.
    connect(view, &QObject::destroyed, this, [this] {
        // The active view may be gone: no memory space to choose then.
        if (active_view == nullptr)
            for (int id : {MON_CMD_COMPUTER, MON_CMD_DRIVE8, MON_CMD_DRIVE9}) {
                actions[id]->setChecked(false);
                actions[id]->setEnabled(false);
            }
    });
    views.push_back(view);
    view->machine_changed();
    view->show();
    return view;
}

// Leaving and stepping only hand a line to the core and change no window here. Ids without a case
// fall through to default and do nothing.
void monitor_frame::command(int id)
{
    switch (id) {
    case MON_CMD_EXIT: case MON_CMD_STOP_DEBUG: monitor_frame_qt_submit("x"); break;
    case MON_CMD_STEP_INTO: monitor_frame_qt_submit("z"); break;
    case MON_CMD_STEP_OVER: monitor_frame_qt_submit("n"); break;
    case MON_CMD_STEP_RETURN: monitor_frame_qt_submit("ret"); break;
    case MON_CMD_REGISTERS: view_open(MON_WINDOW_REGISTERS); break;
    case MON_CMD_DISASSEMBLY: view_open(MON_WINDOW_DISASSEMBLY); break;
    case MON_CMD_CONSOLE:
        if (console != nullptr)
            console_forget();
        else
            console_open();
        update_menu();
        break;
    case MON_CMD_COMPUTER: case MON_CMD_DRIVE8: case MON_CMD_DRIVE9:
        if (active_view != nullptr) {
            // A disassembly window also jumps to the program counter of the chosen space, which
            // select_memspace alone does not do.
            if (auto *dasm = qobject_cast<monitor_dasm_window *>(active_view.data()))
                dasm->run_command(id);
            else
                active_view->select_memspace(id);
            // The space is read back from the view, so the check marks show what the view holds
            // and not what was asked for.
            set_memspace_ui(active_view, active_view->memspace());
        }
        break;
    case MON_CMD_CASCADE: mdi->cascadeSubWindows(); break;
    case MON_CMD_TILE_HORIZONTALLY: monitor_frame_tile(mdi, false); break;
    case MON_CMD_TILE_VERTICALLY: monitor_frame_tile(mdi, true); break;
    default: break;
    }
}

// The event is refused because the frame and its children are still needed: monitor_frame_close
// takes their placements before it hides and deletes the frame.
void monitor_frame::closeEvent(QCloseEvent *event)
{
    // The monitor closes its windows as it is left.
    event->ignore();
    monitor_frame_qt_submit("x");
}

// ---- the frame record ---------------------------------------------------------------

monitor_frame *monitor_frame_qt_current(void)
{
    return monitor_frame_open_now;
}

// Two kinds of waiting have to end: the flag stops the loop in monitor_frame_read_line that runs
// without a console, and the callback wakes a console's line input.
void monitor_frame_qt_submit(const char *line)
{
    monitor_frame_line_submitted = 1;
    mon_submit_line(1, line, monitor_frame_console_wake);
}

namespace {

// The layout of the last close; -1 (nothing opened) without a usable one.
int monitor_frame_restore(monitor_frame *frame)
{
    const char *text = nullptr;
    std::vector<uint8_t> bytes;
    // All checks come before the first window is touched, so on -1 the frame is unchanged and
    // monitor_frame_open shows it with a plain console.
    if (resource_get("MonitorDimensions", &text) < 0 || mon_placement_decode(text, &bytes) < 0 ||
        bytes.size() < MON_PLACEMENT_SIZE)
        return -1;
    // Applying a placement also shows the window, so this path needs no show() of its own.
    mon_placement_apply(frame, bytes.data());
    // A child takes 1 + 44 = 45 bytes. With two children the size is 134: 90 bytes are left at 44,
    // 45 at 89 and none at 134, where the loop ends. The offset never passes the size, so the
    // unsigned difference cannot wrap; a shorter tail is ignored.
    for (size_t at = MON_PLACEMENT_SIZE; bytes.size() - at >= 1 + MON_PLACEMENT_SIZE;
         at += 1 + MON_PLACEMENT_SIZE) {
        int kind = bytes[at];
        const uint8_t *placement = &bytes[at + 1];
        if (kind == 0)
            break;
        // There is one console at most: a second console record moves the one already open.
        // Records of an unknown kind are skipped.
        if (kind == MON_WINDOW_CONSOLE) {
            if (frame->console == nullptr)
                frame->console_open();
            if (frame->console != nullptr)
                if (QWidget *sub = console_qt_view(frame->console->state)->parentWidget())
                    mon_placement_apply(sub, placement);
        } else if (kind == MON_WINDOW_DISASSEMBLY || kind == MON_WINDOW_REGISTERS) {
            mon_placement_apply(frame->view_open(kind), placement);
        }
    }
    return 0;
}

// The frame's placement, then each child's kind and placement, in the
// reverse order of the MDI children followed by the views.
void monitor_frame_save_placement(monitor_frame *frame)
{
    std::vector<uint8_t> bytes;
    mon_placement_take(frame, &bytes);
    std::vector<std::pair<int, QWidget *>> children;
    // A console closed before is on its way out, hidden.
    for (QMdiSubWindow *sub : frame->mdi->subWindowList())
        if (!sub->isHidden())
            children.emplace_back(MON_WINDOW_CONSOLE, sub);
    for (auto &view : frame->views)
        if (view != nullptr && !view->isHidden())
            children.emplace_back(view->kind, view.data());
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        // The kind must fit a byte and not be 0, which ends the list when it is read back.
        bytes.push_back(static_cast<uint8_t>(child->first));
        mon_placement_take(child->second, &bytes);
    }
    resource_set("MonitorDimensions", mon_placement_encode(bytes).c_str());
}

void monitor_frame_open(mon_cpu_interface **, int)
{
    // A second open must not suspend full screen again, since closing resumes it once.
    if (monitor_frame_open_now != nullptr)
        return;
    // Asked before the new frame exists, because activating the frame would change the answer.
    monitor_frame_previous_active = QApplication::activeWindow();
    ui_window *owner = ui_window_slot_count() >= 1 ? ui_window_slot_get(0)->window : nullptr;
    fullscreen_suspend(owner);
    auto *frame = new monitor_frame();
    monitor_frame_open_now = frame;
    if (monitor_frame_restore(frame) < 0) {
        frame->show();
        frame->console_open();
    }
    frame->update_menu();
    frame->activateWindow();
    frame->raise();
}

void monitor_frame_reopen(void)
{
}

// Without a console the text is dropped and 0 returned, which is not a failure; -1 means that the
// console could not print.
int monitor_frame_write(const char *text)
{
    monitor_frame *frame = monitor_frame_open_now;
    if (frame == nullptr || frame->console == nullptr)
        return 0;
    // The text goes through "%s" so that percent signs in it are not taken for formats.
    if (console_printf(frame->console, "%s", text) < 0)
        return -1;
    return static_cast<int>(strlen(text));
}

// With a console its line input does the waiting. Without one, messages are handled until a
// command hands in a line, quitting is asked for or the frame is gone. Null is then returned, as
// the line itself went to the core through mon_submit_line.
char *monitor_frame_read_line(const char *prompt)
{
    monitor_frame *frame = monitor_frame_open_now;
    if (frame != nullptr && frame->console != nullptr) {
        monitor_frame_line_submitted = 0;
        return console_read_line(frame->console, prompt);
    }
    // No console: only the windows' commands hand in lines.
    monitor_frame_line_submitted = 0;
    while (!monitor_frame_line_submitted && !ui_quit_requested()) {
        ui_wait_one_message();
        // A handled message may have closed the frame or opened a console, so the file-wide
        // pointer is read again and the local copy is not used. A console opened during the wait
        // takes over with the same prompt.
        if (monitor_frame_open_now == nullptr)
            break;
        if (monitor_frame_open_now->console != nullptr)
            return console_read_line(monitor_frame_open_now->console, prompt);
    }
    return nullptr;
}

void monitor_frame_refresh_views(void)
{
    monitor_frame *frame = monitor_frame_open_now;
    if (frame == nullptr)
        return;
    for (auto &view : frame->views)
        if (view != nullptr) {
            view->machine_changed();
            view->update();
        }
    frame->update();
}

// Called before the machine goes on, so that views can keep what they need for comparison: the
// register window stores its values here and later paints the changed ones red.
void monitor_frame_suspend_views(void)
{
    monitor_frame *frame = monitor_frame_open_now;
    if (frame == nullptr)
        return;
    for (auto &view : frame->views)
        if (view != nullptr)
            view->machine_runs();
}

// The placements are taken first, while the console and the views are still visible, because
// hidden ones are left out of the layout. The pointer is cleared before the frame goes, so a
// waiting monitor_frame_read_line stops. Hiding takes effect at once, while the deletion waits for
// the event loop.
void monitor_frame_close(void)
{
    monitor_frame *frame = monitor_frame_open_now;
    if (frame == nullptr)
        return;
    monitor_frame_suspend_views();
    monitor_frame_save_placement(frame);
    frame->console_forget();
    monitor_frame_open_now = nullptr;
    frame->hide();
    // Closing may be asked from inside the frame's own event handlers.
    frame->deleteLater();
    ui_window *owner = ui_window_slot_count() >= 1 ? ui_window_slot_get(0)->window : nullptr;
    fullscreen_resume(owner);
    if (monitor_frame_previous_active != nullptr)
        monitor_frame_previous_active->activateWindow();
}

// The frame closes as the monitor is left (a single step keeps it).
int monitor_frame_stay_open(void)
{
    return 0;
}

// The slots are filled by position, so the order must match mon_frame_ops. The table has static
// storage, so the pointer handed to the core stays valid for the whole run.
const mon_frame_ops monitor_frame_ops = {
    monitor_frame_open,         monitor_frame_reopen,        monitor_frame_write,
    monitor_frame_read_line,    monitor_frame_refresh_views, monitor_frame_suspend_views,
    monitor_frame_close,        monitor_frame_stay_open,
};

} // namespace

const mon_frame_ops *monitor_frame_qt_ops(void)
{
    return &monitor_frame_ops;
}

void monitor_frame_qt_install(void)
{
    mon_set_frame_ops(&monitor_frame_ops);
}
