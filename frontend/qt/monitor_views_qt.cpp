// monitor_views_qt.cpp - the monitor's disassembly and register windows.
#include "frontend/qt/monitor_views_qt.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cstdio>
#include <cstring>

#include "core/resources.h"

// Draws the disassembly and register windows of the monitor and turns keys, mouse and scroll bar
// into changes of what they show. The disassembly window keeps its position in a view object of
// the core; its handlers change that object, bring the scroll bar in line and ask for a repaint,
// which fetches the lines anew. The register window keeps the values from before the machine ran
// and paints differences in red. Both report gaining or losing activation by a signal, and offer a
// choice of memory space depending on whether a drive runs at hardware level.
int monitor_views_true_drives(void)
{
    int on = 0;
    if (resource_get("DriveTrueEmulation", &on) < 0 || !on)
        return 0;
    return mon_interfaces[MON_MEMSPACE_DRIVE8] != nullptr || mon_interfaces[MON_MEMSPACE_DRIVE9] != nullptr;
}

int monitor_views_space_of(int command)
{
    switch (command) {
    case MON_CMD_COMPUTER: return MON_MEMSPACE_COMPUTER;
    case MON_CMD_DRIVE8: return MON_MEMSPACE_DRIVE8;
    case MON_CMD_DRIVE9: return MON_MEMSPACE_DRIVE9;
    // 0 stands for no memory space; both select_memspace methods then leave the view as it is.
    default: return 0;
    }
}

// ---- both views ---------------------------------------------------------------

monitor_view_window::monitor_view_window(QWidget *owner, const char *title, int window_kind)
    : QWidget(owner, Qt::Tool), kind(window_kind)
{
    // A closed view is gone: the frame's list forgets it.
    setAttribute(Qt::WA_DeleteOnClose, true);
    setWindowTitle(title);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFontMetrics metrics(font());
    cell_width = std::max(1, metrics.horizontalAdvance('M'));
    // The height divides in rows_shown and mousePressEvent, so it must not be 0 even for an odd
    // font.
    cell_height = std::max(1, metrics.height());
    setAutoFillBackground(true);
    QPalette colors = palette();
    colors.setColor(QPalette::Window, Qt::white);
    setPalette(colors);
}

// The part after the colon is replaced, not added to: "Disassembly" becomes "Disassembly:Drive 8"
// and then "Disassembly:Computer". A space outside the table leaves nothing after the colon.
// Without a drive at hardware level the title stays as it is.
void monitor_view_window::show_memspace(int space)
{
    if (!monitor_views_true_drives())
        return;
    QString title = windowTitle();
    int colon = title.indexOf(':');
    title = colon >= 0 ? title.left(colon + 1) : title + ":";
    static const char *const names[] = {"", "Computer", "Drive 8", "Drive 9"};
    title += space >= MON_MEMSPACE_COMPUTER && space <= MON_MEMSPACE_DRIVE9 ? names[space] : "";
    setWindowTitle(title);
}

void monitor_view_window::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange)
        Q_EMIT activation_changed(this, isActiveWindow());
    QWidget::changeEvent(event);
}

// ---- the disassembly window ---------------------------------------------------------

monitor_dasm_window::monitor_dasm_window(QWidget *owner)
    : monitor_view_window(owner, "Disassembly", MON_WINDOW_DISASSEMBLY), view(mon_dasm_view_new()),
      scroll(new QScrollBar(Qt::Vertical, this))
{
    setFocusPolicy(Qt::StrongFocus);
    // The slider's value is the start address itself, so the range is the whole 16-bit address
    // space.
    scroll->setRange(0, 0xffff);
    // The bar takes no focus, so the arrow and page keys reach keyPressEvent.
    scroll->setFocusPolicy(Qt::NoFocus);
    connect(scroll, &QScrollBar::actionTriggered, this, [this](int action) {
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: scroll_by(MON_DASM_LINE_UP); break;
        case QAbstractSlider::SliderSingleStepAdd: scroll_by(MON_DASM_LINE_DOWN); break;
        case QAbstractSlider::SliderPageStepSub: scroll_by(MON_DASM_PAGE_UP); break;
        case QAbstractSlider::SliderPageStepAdd: scroll_by(MON_DASM_PAGE_DOWN); break;
        default: break;
        }
    });
    connect(scroll, &QScrollBar::sliderMoved, this, [this](int position) {
        mon_dasm_view_set_start(view, static_cast<uint16_t>(position));
        update();
    });
    setGeometry(0, 0, 300, 300);
    sync_scroll();
}

// The view object belongs to this window and is freed here; the scroll bar is a child that Qt
// deletes.
monitor_dasm_window::~monitor_dasm_window()
{
    mon_dasm_view_free(view);
}

// One row more than fits whole, for the part of a line at the bottom: 300 pixels with 16-pixel
// rows give 18 + 1 = 19.
int monitor_dasm_window::rows_shown(void) const
{
    return height() / cell_height + 1;
}

void monitor_dasm_window::sync_scroll(void)
{
    // Signals are held back so that setting the slider from the view cannot come back as a scroll
    // by the user.
    QSignalBlocker quiet(scroll);
    scroll->setValue(view->start);
}

// Qt takes over the bar's own new position after the actionTriggered handler returns, which would
// undo a sync made here. The queued sync runs after that; the direct one serves keys and wheel at
// once.
void monitor_dasm_window::scroll_by(int scroll_kind)
{
    // The lines of the last paint set the page.
    mon_dasm_view_scroll(view, scroll_kind);
    // The slider's own move is undone: the view decides the start.
    QMetaObject::invokeMethod(this, [this] { sync_scroll(); }, Qt::QueuedConnection);
    sync_scroll();
    update();
}

void monitor_dasm_window::select_memspace(int command)
{
    int space = monitor_views_space_of(command);
    if (space == 0)
        return;
    mon_dasm_view_set_memspace(view, space);
    show_memspace(space);
    sync_scroll();
    update();
}

// The start may move to follow the program counter, so the slider is set again before the repaint.
void monitor_dasm_window::machine_changed(void)
{
    mon_dasm_view_follow_pc(view);
    sync_scroll();
    update();
}

void monitor_dasm_window::run_command(int command)
{
    switch (command) {
    case MON_CMD_COMPUTER: case MON_CMD_DRIVE8: case MON_CMD_DRIVE9:
        select_memspace(command);
        mon_dasm_view_jump_pc(view);
        break;
    case MON_CMD_GOTO_PC: mon_dasm_view_jump_pc(view); break;
    case MON_CMD_BREAK_SET: mon_dasm_view_break_set(view); break;
    case MON_CMD_BREAK_UNSET: mon_dasm_view_break_unset(view); break;
    case MON_CMD_BREAK_ENABLE: mon_dasm_view_break_enable(view); break;
    case MON_CMD_BREAK_DISABLE: mon_dasm_view_break_disable(view); break;
    default: break;
    }
    sync_scroll();
    update();
}

// The caller owns the menu and deletes it. default_command stays 0 unless the default item is
// among those the flags allow for this row.
QMenu *monitor_dasm_window::line_menu(int row, int *default_command)
{
    int flags = 0, default_item = 0;
    int true_drives = monitor_views_true_drives();
    mon_dasm_view_menu_state(view, row, true_drives, &flags, &default_item);
    auto *menu = new QMenu(this);
    menu->addAction("go&to PC")->setData(MON_CMD_GOTO_PC);
    menu->addAction("&goto address")->setData(MON_CMD_GOTO_ADDRESS);
    menu->addSeparator();
    static const struct {
        int flag;
        const char *text;
        int command;
    } items[] = {
        {MON_DASM_MENU_SET, "&set breakpoint", MON_CMD_BREAK_SET},
        {MON_DASM_MENU_UNSET, "&unset breakpoint", MON_CMD_BREAK_UNSET},
        {MON_DASM_MENU_ENABLE, "&enable breakpoint", MON_CMD_BREAK_ENABLE},
        {MON_DASM_MENU_DISABLE, "&disable breakpoint", MON_CMD_BREAK_DISABLE},
    };
    *default_command = 0;
    for (const auto &item : items) {
        if ((flags & item.flag) == 0)
            continue;
        QAction *action = menu->addAction(item.text);
        action->setData(item.command);
        if (item.flag == default_item) {
            menu->setDefaultAction(action);
            *default_command = item.command;
        }
    }
    if (true_drives) {
        menu->addSeparator();
        static const struct {
            int flag;
            const char *text;
            int command;
        } spaces[] = {
            {MON_DASM_MENU_COMPUTER, "&Computer", MON_CMD_COMPUTER},
            {MON_DASM_MENU_DRIVE8, "Drive &8", MON_CMD_DRIVE8},
            {MON_DASM_MENU_DRIVE9, "Drive &9", MON_CMD_DRIVE9},
        };
        // Memory spaces that cannot be chosen are grayed, whereas breakpoint items that do not
        // apply are left out.
        for (const auto &item : spaces) {
            QAction *action = menu->addAction(item.text);
            action->setData(item.command);
            action->setEnabled((flags & item.flag) != 0);
        }
    }
    return menu;
}

// A left click builds the same menu without showing it, just to learn the default command for the
// row. A right click shows it, and dismissing it gives 0, so nothing runs.
void monitor_dasm_window::click_row(int row, bool right, QPoint global_position)
{
    int default_command = 0;
    QMenu *menu = line_menu(row, &default_command);
    int command = default_command;
    if (right) {
        QAction *chosen = menu->exec(global_position);
        command = chosen != nullptr ? chosen->data().toInt() : 0;
    }
    // The command number has been copied out by now, so the menu and its actions can go before the
    // command runs.
    delete menu;
    if (command != 0)
        run_command(command);
}

void monitor_dasm_window::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    int n = rows_shown();
    int text_width = width() - scroll->width();
    // The last of the n rows may be cut off at the bottom, so n - 1 is passed as the number that
    // fit whole. The list is this method's to free.
    mon_dasm_line *lines = mon_dasm_view_lines(view, n, n - 1);
    int row = 0;
    for (mon_dasm_line *line = lines; line != nullptr; line = line->next, row++) {
        QColor text = Qt::black, back = Qt::white;
        bool pc = (line->flags & MON_DASM_LINE_PC) != 0;
        bool checkpoint = (line->flags & MON_DASM_LINE_CHECKPOINT) != 0;
        bool enabled = (line->flags & MON_DASM_LINE_ENABLED) != 0;
        // The program counter's line wins over a checkpoint: teal with an enabled checkpoint,
        // otherwise blue, even if a disabled one is there. Other checkpoint lines are red when
        // enabled and yellow when disabled.
        if (pc) {
            text = Qt::white;
            back = checkpoint && enabled ? QColor(0, 128, 128) : QColor(0, 0, 255);
        } else if (checkpoint) {
            back = enabled ? QColor(255, 0, 0) : QColor(255, 255, 0);
        }
        QRect cells(0, row * cell_height, text_width, cell_height);
        painter.fillRect(cells, back);
        painter.setPen(text);
        painter.drawText(cells, Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromLatin1(line->text, line->length));
    }
    mon_dasm_lines_free(lines);
}

void monitor_dasm_window::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_PageUp: scroll_by(MON_DASM_PAGE_UP); break;
    case Qt::Key_PageDown: scroll_by(MON_DASM_PAGE_DOWN); break;
    case Qt::Key_Up: scroll_by(MON_DASM_LINE_UP); break;
    case Qt::Key_Down: scroll_by(MON_DASM_LINE_DOWN); break;
    default: QWidget::keyPressEvent(event); break;
    }
}

void monitor_dasm_window::mousePressEvent(QMouseEvent *event)
{
    int row = static_cast<int>(event->position().y()) / cell_height;
    if (event->button() == Qt::LeftButton)
        click_row(row, false, event->globalPosition().toPoint());
    else if (event->button() == Qt::RightButton)
        click_row(row, true, event->globalPosition().toPoint());
}

void monitor_dasm_window::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch of 120 scrolls three lines, and -120 three lines down. Movements below
    // 40 round to 0 and do nothing.
    int steps = event->angleDelta().y() / 40;
    for (int i = 0; i < std::abs(steps); i++)
        scroll_by(steps > 0 ? MON_DASM_LINE_UP : MON_DASM_LINE_DOWN);
}

void monitor_dasm_window::resizeEvent(QResizeEvent *event)
{
    int bar = scroll->sizeHint().width();
    scroll->setGeometry(width() - bar, 0, bar, height());
    QWidget::resizeEvent(event);
}

// ---- the register window -------------------------------------------------------------

monitor_reg_window::monitor_reg_window(QWidget *owner)
    : monitor_view_window(owner, "Register", MON_WINDOW_REGISTERS)
{
    setGeometry(30, 100, 100, 100);
}

// The stored values belong to the space shown before, and comparing them by position with another
// one's registers would mean nothing, so they are dropped.
void monitor_reg_window::select_memspace(int command)
{
    int chosen = monitor_views_space_of(command);
    if (chosen == 0)
        return;
    space = chosen;
    has_saved = false;
    show_memspace(space);
    update();
}

// Values are stored in list order without names, so the comparison in paintEvent holds as long as
// the registers come in the same order.
void monitor_reg_window::machine_runs(void)
{
    saved.clear();
    mon_reg_view_entry *list = mon_registers_for_view(space);
    for (mon_reg_view_entry *e = list; e != nullptr; e = e->next)
        saved.push_back(e->value);
    mon_reg_view_free(list);
    has_saved = true;
}

void monitor_reg_window::paintEvent(QPaintEvent *)
{
    mon_reg_view_entry *list = mon_registers_for_view(space);
    if (!has_saved) {
        // Every value shows as changed until the machine has run once.
        saved.clear();
        // The complement differs in each bit, so flags drawn bit by bit turn red as well as whole
        // numbers.
        for (mon_reg_view_entry *e = list; e != nullptr; e = e->next)
            saved.push_back(~e->value);
        has_saved = true;
    }
    QPainter painter(this);
    painter.setFont(font());
    QFontMetrics metrics(font());
    int ascent = metrics.ascent();
    int x = 0;
    size_t index = 0;
    auto draw = [&](int column, int row, const QString &text, QColor color) {
        painter.setPen(color);
        painter.drawText(column * cell_width, row * cell_height + ascent, text);
    };
    for (mon_reg_view_entry *e = list; e != nullptr; e = e->next, index++) {
        // A register beyond the stored ones counts as changed.
        unsigned old = index < saved.size() ? saved[index] : ~e->value;
        int width;
        if (e->show_as_bits) {
            width = e->width;
            for (int bit = 0; bit < e->width; bit++) {
                // The highest bit comes first: for a width of 8, bit 0 of the loop tests 0x80 and
                // bit 7 tests 0x01.
                unsigned mask = 1u << (e->width - 1 - bit);
                bool differs = ((e->value ^ old) & mask) != 0;
                draw(x + bit, 1, (e->value & mask) ? "1" : "0", differs ? Qt::red : Qt::black);
            }
        } else {
            width = e->width > 8 ? 4 : 2;
            // The mask keeps the number to four digits, so with the blank and the end mark at most
            // six characters are used.
            char text[8];
            snprintf(text, sizeof text, e->width > 8 ? "%04X " : "%02X ", e->value & 0xffffu);
            draw(x, 1, text, e->value != old ? Qt::red : Qt::black);
        }
        int name_length = static_cast<int>(strlen(e->name));
        // The name is centred over its value: two letters over four digits start one column in. A
        // name one letter too long gives -1 / 2 = 0 and starts at the value's own column.
        draw(x + (width - name_length) / 2, 0, e->name, Qt::black);
        x += width + 1;
    }
    mon_reg_view_free(list);
    // The blank after the last register is taken off: widths of 4 and 2 leave x at 8, so 7 columns
    // are needed. The lower limit covers an empty list.
    QSize needed(std::max(1, x - 1) * cell_width, 2 * cell_height);
    // The window fits itself to its registers, and the repaint at the new size finds nothing to
    // resize, so this settles. Dropping the stored values makes that repaint mark everything as
    // changed.
    if (needed != size()) {
        has_saved = false;
        resize(needed);
    }
}
