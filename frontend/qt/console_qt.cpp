// console_qt.cpp - console windows and the option help viewer on Qt (see
// console_qt.h).
#include "frontend/qt/console_qt.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "core/file_util.h"
#include "frontend/qt/ui_qt_window.h"
#include "frontend/ui.h"

// Shows a console_window_state as a Qt widget and connects it both ways with the console model.
// Key, mouse, resize and close events are turned into cells or key codes and passed to the
// console_handle and console_mark functions, while the model works on the window through the
// function table console_qt_host. The state and the view point at each other through s->window and
// state, and the destroy function cuts the view's side first, so the handlers test state before
// they use it. The log file dialog and the option help viewer are served through the same table.
console_view::console_view(console_window_state *s, QWidget *parent) : QWidget(parent), state(s)
{
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Qt no longer erases the background with this attribute set, so paintEvent has to fill the
    // whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setWindowTitle(QString::fromLocal8Bit(s->name));
    QFontMetrics metrics(font());
    // cell_at divides by the cell size, and the grid size is a multiple of it, so neither measure
    // may be 0.
    s->cell_width = std::max(metrics.horizontalAdvance(QLatin1Char(' ')), 1);
    s->cell_height = std::max(metrics.height(), 1);
    caret.setInterval(CONSOLE_CARET_MS);
    connect(&caret, &QTimer::timeout, this, [this] {
        // The view lives on until its deferred deletion runs, and by then its console may be
        // detached.
        if (state != nullptr)
            console_caret_tick(state);
    });
}

void console_view::submit()
{
    if (state != nullptr)
        console_submit(state);
}

// Sizes the view from the record's columns and rows: 80 by 25 cells of 8 by 16 pixels give a
// client area of 640 by 400.
void console_view::fit_to_grid()
{
    if (state == nullptr)
        return;
    QSize client(state->record.columns * state->cell_width, state->record.rows * state->cell_height);
    if (state->multi_document && parentWidget() != nullptr) {
        // The sub-window's frame around the view keeps its own size.
        QWidget *frame = parentWidget();
        // Frame size minus view size is the border. A 410 by 330 frame around a 400 by 300 view
        // has 10 by 30 of it, so a 640 by 400 client needs a frame of 650 by 430.
        frame->resize(frame->size() - size() + client);
    }
    resize(client);
}

void console_view::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor paper = palette().color(QPalette::Base);
    QColor ink = palette().color(QPalette::Text);
    painter.fillRect(rect(), paper);
    if (state == nullptr)
        return;
    console_window_state *s = state;
    int cw = s->cell_width, ch = s->cell_height;
    int ascent = QFontMetrics(font()).ascent();
    // The loops stay inside both the visible grid and the x_max by y_max limits, whichever is
    // smaller.
    int columns = std::min(s->record.columns, s->x_max);
    int rows = std::min(s->record.rows, s->y_max);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < columns; x++) {
            bool marked = console_cell_marked(s, x, y) != 0;
            if (marked)
                painter.fillRect(x * cw, y * ch, cw, ch, ink);
            char c = s->cell(x, y);
            // A blank needs no glyph. If it is marked, its inverted background has been filled
            // already.
            if (c == ' ')
                continue;
            painter.setPen(marked ? paper : ink);
            // drawText takes the baseline and not the top of the text, hence the added ascent.
            painter.drawText(x * cw, y * ch + ascent, QString(QLatin1Char(c)));
        }
    }
    if (s->caret_shown) {
        int bar = s->insert ? ch / 2 : ch / 4;
        // This raster operation inverts the pixels below and ignores the brush colour, so the
        // character under the caret stays readable. With cells 16 high, an overwrite caret in row
        // 2 has a bar of 4 and covers pixel rows 44 to 47.
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(s->x_cursor * cw, (s->y_cursor + 1) * ch - bar, cw, std::max(bar, 1), Qt::black);
    }
}

void console_view::keyPressEvent(QKeyEvent *event)
{
    if (state == nullptr)
        return;
    Qt::KeyboardModifiers mods = event->modifiers();
    if (mods & Qt::ControlModifier) {
        if (event->key() == Qt::Key_C)
            console_handle_key(state, CONSOLE_KEY_COPY, 0);
        else if (event->key() == Qt::Key_L)
            console_handle_key(state, CONSOLE_KEY_LOG, 0);
        // Other Ctrl combinations end here too, so none of them is typed into the line.
        return;
    }
    static const struct {
        int qt_key, key;
    } keys[] = {
        {Qt::Key_Home, CONSOLE_KEY_HOME},     {Qt::Key_End, CONSOLE_KEY_END},
        {Qt::Key_Left, CONSOLE_KEY_LEFT},     {Qt::Key_Right, CONSOLE_KEY_RIGHT},
        {Qt::Key_Up, CONSOLE_KEY_UP},         {Qt::Key_Down, CONSOLE_KEY_DOWN},
        {Qt::Key_Insert, CONSOLE_KEY_INSERT}, {Qt::Key_Delete, CONSOLE_KEY_DELETE},
        {Qt::Key_Backspace, CONSOLE_KEY_BACKSPACE}, {Qt::Key_Return, CONSOLE_KEY_ENTER},
        {Qt::Key_Enter, CONSOLE_KEY_ENTER},   {Qt::Key_Escape, CONSOLE_KEY_ESCAPE},
    };
    // The table goes before the text, because a key such as Delete may also carry a character code
    // (127) that the filter below would let through.
    for (const auto &k : keys) {
        if (event->key() == k.qt_key) {
            console_handle_key(state, k.key, 0);
            return;
        }
    }
    QString text = event->text();
    // One event can carry several characters, and each goes to the model as a key of its own.
    // Codes outside 32 to 127 are dropped.
    for (QChar c : text)
        if (c.unicode() >= 32 && c.unicode() <= 127)
            console_handle_key(state, CONSOLE_KEY_CHAR, c.unicode());
}

// The pointer clamped to the client area, in cells.
void console_view::cell_at(QPoint position, int *x, int *y) const
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
    // In a view 640 wide with cells of 8, a pointer at -5 gives column 0 and one at 700 gives
    // column 79.
    int px = std::clamp(position.x(), 0, std::max(width() - 1, 0));
    int py = std::clamp(position.y(), 0, std::max(height() - 1, 0));
    *x = px / state->cell_width;
    *y = py / state->cell_height;
}

void console_view::mousePressEvent(QMouseEvent *event)
{
    // A second button pressed during a mark is ignored, so the mark keeps its start and its kind.
    if (state == nullptr || state->marking)
        return;
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    int x, y;
    cell_at(event->position().toPoint(), &x, &y);
    console_mark_begin(state, x, y, event->button() == Qt::RightButton);
    // With the mouse grabbed, moves and the release reach this view even outside its area;
    // mouseReleaseEvent gives it back.
    grabMouse();
}

void console_view::mouseMoveEvent(QMouseEvent *event)
{
    if (state == nullptr || !state->marking)
        return;
    int x, y;
    cell_at(event->position().toPoint(), &x, &y);
    console_mark_move(state, x, y);
}

void console_view::mouseReleaseEvent(QMouseEvent *event)
{
    if (state == nullptr || !state->marking)
        return;
    int x, y;
    cell_at(event->position().toPoint(), &x, &y);
    console_mark_end(state, x, y);
    releaseMouse();
}

// The limit depends on the cursor column, so it is worked out again after each resize and on each
// console_qt_update. Raising it above the present size makes Qt enlarge the view, which comes back
// through resizeEvent.
void console_view::apply_minimum_size()
{
    if (state == nullptr)
        return;
    int columns, rows;
    console_min_track_cells(state, &columns, &rows);
    setMinimumSize(columns * state->cell_width, rows * state->cell_height);
}

void console_view::resizeEvent(QResizeEvent *)
{
    // A minimized window keeps its grid, since its size then says nothing about the columns and
    // rows wanted.
    if (state == nullptr || isMinimized())
        return;
    console_handle_resize(state, width(), height());
    apply_minimum_size();
}

void console_view::closeEvent(QCloseEvent *event)
{
    // The window stays: the line tells the console's owner to close it.
    event->ignore();
    if (state != nullptr)
        console_handle_close(state);
}

bool console_view::focusNextPrevChild(bool)
{
    return false;
}

// ---- the host record ----------------------------------------------------------------

console_view *console_qt_view(const console_window_state *s)
{
    return s != nullptr ? static_cast<console_view *>(s->window) : nullptr;
}

namespace {

// A frame makes the console a child in that QMdiArea, placed by x, y, width and height. Without
// one it is a popup, which takes its place from saved_x and saved_y instead.
int console_qt_create_window(console_window_state *s, void *frame, int style, int x, int y,
                             int width, int height)
{
    auto *view = new console_view(s);
    // Set before the window is sized or shown, so that a host call made during those steps already
    // finds the view.
    s->window = view;
    if (frame != nullptr) {
        QMdiSubWindow *sub = static_cast<QMdiArea *>(frame)->addSubWindow(view);
        sub->setWindowTitle(QString::fromLocal8Bit(s->name));
        sub->setGeometry(x, y, std::max(width, 1), std::max(height, 1));
        // Activating the child gives the view the keyboard.
        sub->setFocusProxy(view);
        // This comes after addSubWindow, which gives the view the parent whose border fit_to_grid
        // has to keep.
        view->fit_to_grid();
        sub->show();
    } else {
        // Read before the new window is activated, or the view could note itself as its
        // predecessor.
        view->previous_active = QApplication::activeWindow();
        view->fit_to_grid();
        // Unless both coordinates are known, the placing is left to the window system.
        if (s->saved_x != UI_DEFAULT_POSITION && s->saved_y != UI_DEFAULT_POSITION)
            view->move(s->saved_x, s->saved_y);
        view->show();
        view->activateWindow();
        view->raise();
        s->saved_x = view->x();
        s->saved_y = view->y();
    }
    view->setFocus();
    return 0;
}

// Takes the window off the screen at once but leaves the deletion to the event loop. Handlers that
// still run in between find state null and return.
void console_qt_destroy_window(console_window_state *s)
{
    console_view *view = console_qt_view(s);
    if (view == nullptr)
        return;
    view->caret.stop();
    view->state = nullptr;
    QWidget *top = view;
    if (s->multi_document && view->parentWidget() != nullptr)
        top = view->parentWidget();
    else {
        // Only a popup keeps its position for the next opening; a child's is relative to its
        // frame.
        s->saved_x = view->x();
        s->saved_y = view->y();
    }
    QPointer<QWidget> previous = view->previous_active;
    top->hide();
    // Closing may be asked from inside the view's own event handlers.
    top->deleteLater();
    // The QPointer turns null if that window has been destroyed meanwhile.
    if (previous != nullptr)
        previous->activateWindow();
}

void console_qt_update(console_window_state *s)
{
    if (console_view *view = console_qt_view(s)) {
        view->apply_minimum_size();
        // Only schedules the paint, so several updates in a row can end in a single paintEvent.
        view->update();
    }
}

void console_qt_caret_timer(console_window_state *s, int on)
{
    console_view *view = console_qt_view(s);
    if (view == nullptr)
        return;
    if (on)
        view->caret.start();
    else
        view->caret.stop();
}

void console_qt_set_clipboard(console_window_state *, const char *text)
{
    // Latin-1 matches paintEvent, which draws each cell as a Latin-1 character.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text));
}

void console_qt_notify_frame(console_window_state *s, int message)
{
    console_view *view = console_qt_view(s);
    if (view == nullptr)
        return;
    if (message == CONSOLE_MSG_CHILD_CLOSE)
        Q_EMIT view->child_close_requested();
    else if (message == CONSOLE_MSG_CHILD_RESIZED)
        Q_EMIT view->child_resized();
}

// Remembered between dialogs, unchecked at first.
bool console_qt_append_log = false;

FILE *console_qt_open_log_file(ui_window *owner)
{
    QFileDialog dialog(owner, QStringLiteral("Logging console output image"), QString(),
                       QStringLiteral("QARN console logging files (*.dbg)"));
    // The check box needs the toolkit's own dialog: the desktop's has no
    // place for it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto *append = new QCheckBox(QStringLiteral("Append log to existing file"), &dialog);
    append->setChecked(console_qt_append_log);
    // The check box gets a new row below the dialog's own, across all its columns.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
        grid->addWidget(append, grid->rowCount(), 0, 1, grid->columnCount());
    // Cancelling returns here, before the remembered append choice is changed.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return nullptr;
    console_qt_append_log = append->isChecked();
    // path_add_extension takes the address of the pointer, so it needs a heap copy that it may
    // replace; the same pointer is freed below.
    char *name = string_dup(dialog.selectedFiles().first().toLocal8Bit().constData());
    path_add_extension(&name, "dbg");
    // Append mode keeps what the file holds, write mode empties it. The caller gets the open file
    // and has to close it, or gets null after the error message.
    FILE *file = fopen(name, console_qt_append_log ? "a" : "w");
    if (file == nullptr)
        ui_error_box("Cannot write log filei `%s'.", name);
    heap_free(name);
    return file;
}

// Runs modally and returns once the viewer is closed. The widgets are children of the dialog on
// the stack and are destroyed with it.
void console_qt_show_text(ui_window *owner, const char *title, const char *caption, const char *text)
{
    QDialog viewer(owner);
    viewer.setWindowTitle(QString::fromUtf8(title));
    auto *layout = new QVBoxLayout(&viewer);
    layout->addWidget(new QLabel(QString::fromUtf8(caption), &viewer));
    auto *body = new QPlainTextEdit(&viewer);
    body->setReadOnly(true);
    body->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    body->setLineWrapMode(QPlainTextEdit::NoWrap);
    body->setPlainText(QString::fromUtf8(text));
    layout->addWidget(body);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
    // The Close button has the reject role, so it arrives as rejected and not as accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
    layout->addWidget(buttons);
    viewer.resize(640, 480);
    viewer.exec();
}

ui_window *console_qt_active_window(void)
{
    return ui_active_window();
}

} // namespace

// The entries are matched by position, so their order must be that of the members of console_host.
const console_host console_qt_host = {
    console_qt_create_window,
    console_qt_destroy_window,
    console_qt_update,
    console_qt_caret_timer,
    console_qt_set_clipboard,
    console_qt_open_log_file,
    console_qt_notify_frame,
    console_qt_show_text,
    console_qt_active_window,
};

int console_qt_dialog(ui_window *window, int command)
{
    if (command != 40197)
        return -1;
    ui_show_option_help(window);
    return 0;
}

void console_qt_install(void)
{
    // The model is handed the address, which stays valid because the record has static storage.
    console_set_host(&console_qt_host);
}
