// Console windows on Qt's offscreen platform: typed keys and Enter end the
// modal line input, a mouse drag marks text (drawn inverted) and Ctrl+C
// puts it on the clipboard, closing a popup submits "x" while the window
// stays, closing a child tells the monitor's frame, the log-file dialog
// adds its extension, remembers its check box and reports a file it cannot
// write, and the option help shows in its viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest/QTest>

#include <cstdlib>
#include <sys/stat.h>
#include <functional>
#include <string>

#include "core/cmdline.h"
#include "frontend/console_model.h"
#include "frontend/qt/console_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend/ui_info_texts.h"
#include "frontend/ui.h"
#include "support/temp_dir.h"
#include "frontend_qt/offscreen_app.h"

namespace {

// What the user does once the console waits for its line (the output of
// the prompt drains the queue before that, so a queued event would come
// too early).
std::function<void()> user_at_keyboard;

// The console calls this over and over while it waits for a line. The first call after a test has
// set user_at_keyboard plays the user; each call then handles the events that resulted.
void qt_wait_one_message(int timeout_ms)
{
    if (user_at_keyboard) {
        // Moved out and cleared before it runs. The user's actions may lead to another wait, which
        // would otherwise play them a second time, and a moved-from function is not certain to be
        // empty.
        std::function<void()> user = std::move(user_at_keyboard);
        user_at_keyboard = nullptr;
        user();
    }
    // WaitForMoreEvents blocks until something arrives. The timer makes sure something does, so
    // the wait ends after about timeout_ms even when nothing is typed.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeout_ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // processEvents leaves deferred deletions alone, so objects given to deleteLater would pile up
    // without this.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Handles what is already queued and returns at once, without the waiting flag used above.
void qt_drain_messages(void)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Starts as a copy of the headless front end, so everything but the name and the two pump
// functions behaves as it does there.
ui_backend qt_pump = [] {
    ui_backend b = ui_headless_backend;
    b.name = "qt pump";
    b.wait_one_message = qt_wait_one_message;
    b.drain_messages = qt_drain_messages;
    return b;
}();

class console_window_test : public ::testing::Test {
protected:
    // Both pointers are borrowed: console_destroy_all in TearDown disposes of the console, and
    // neither may be used after that.
    console_record *console = nullptr;
    console_view *view = nullptr;

    static void SetUpTestSuite()
    {
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        // The Qt host has to be in place before the popup opens, because the open call is what
        // creates the view through it.
        console_qt_install();
        ui_select_backend(&qt_pump);
        console = console_open_popup("Monitor");
        view = console_qt_view(console->state);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        // The consoles go while the Qt host is still installed, and their deferred deletions are
        // carried out before the next test opens a new one.
        console_destroy_all();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        console_set_host(nullptr);
        ui_select_backend(&ui_headless_backend);
    }
    // Stores the user's actions, then blocks in console_read_line, whose waits play them through
    // qt_wait_one_message. The actions must end the input, by Enter or by closing, or this does
    // not return. The line is heap text and is freed here.
    std::string read_line_while(std::function<void()> user, const char *prompt = "> ")
    {
        user_at_keyboard = std::move(user);
        char *line = console_read_line(console, prompt);
        std::string result = line;
        heap_free(line);
        return result;
    }
    // Aims at the middle of a cell so that rounding cannot land in a neighbour. With cells of 8 by
    // 16 pixels, cell (3, 1) gives the point (28, 24).
    QPoint cell_centre(int x, int y) const
    {
        const console_window_state *s = console->state;
        return {x * s->cell_width + s->cell_width / 2, y * s->cell_height + s->cell_height / 2};
    }
};

TEST_F(console_window_test, a_popup_is_sized_to_eighty_by_twenty_five_cells)
{
    const console_window_state *s = console->state;
    EXPECT_TRUE(view->isWindow());
    EXPECT_EQ(view->windowTitle(), "Monitor");
    EXPECT_EQ(view->width(), 80 * s->cell_width);
    EXPECT_EQ(view->height(), 25 * s->cell_height);
    EXPECT_EQ(console->columns, 80);
    EXPECT_EQ(console->rows, 25);
}

TEST_F(console_window_test, typed_keys_and_enter_return_the_line_with_the_caret_blinking_meanwhile)
{
    bool caret_running = false;
    // Home goes back to the first column and the Insert key makes the "x" push the text along,
    // which gives "xm 0800". Overwriting would have given "x 0800".
    std::string line = read_line_while([&] {
        // Looked at from inside the read, the only time the caret should blink; after Enter it
        // must have stopped.
        caret_running = view->caret.isActive();
        QTest::keyClicks(view, "m 0800");
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_Insert);
        QTest::keyClicks(view, "x");
        QTest::keyClick(view, Qt::Key_Return);
    });
    EXPECT_EQ(line, "xm 0800");
    EXPECT_TRUE(caret_running);
    EXPECT_FALSE(view->caret.isActive());
}

TEST_F(console_window_test, a_drag_marks_the_text_inverted_and_ctrl_c_copies_it)
{
    console_printf(console, "hello\nworld\n");
    // The drag runs from column 1 of the first row to column 3 of the second. The mark follows the
    // text like lines in an editor, not a rectangle, and includes the cell under the release.
    QTest::mousePress(view, Qt::LeftButton, {}, cell_centre(1, 0));
    QTest::mouseMove(view, cell_centre(3, 1));
    QTest::mouseRelease(view, Qt::LeftButton, {}, cell_centre(3, 1));
    EXPECT_FALSE(console->state->marking);

    const console_window_state *s = console->state;
    QImage shot = view->grab().toImage();
    // The mask drops the alpha byte, so that only red, green and blue are compared.
    QRgb ink = view->palette().color(QPalette::Text).rgb() & 0xffffff;
    QRgb paper = view->palette().color(QPalette::Base).rgb() & 0xffffff;
    ASSERT_NE(ink, paper);
    // Each sample is the top left pixel of a cell, where the background shows. A marked cell is
    // drawn with the colours swapped, so its background has the ink colour.
    EXPECT_EQ(shot.pixel(2 * s->cell_width, 0) & 0xffffff, ink);              // marked
    EXPECT_EQ(shot.pixel(0, 0) & 0xffffff, paper);                            // before the anchor
    EXPECT_EQ(shot.pixel(5 * s->cell_width, s->cell_height) & 0xffffff, paper); // after the end

    // Emptied first, so the text found below can only come from this Ctrl+C.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // The first row gives columns 1 to 79: "ello" and 75 blanks, 79 characters in all. The second
    // gives columns 0 to 3, "worl".
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "ello" + std::string(75, ' ') + "\nworl");
}

// Closing the popup during a read throws away what was typed, "d 1000" here, and hands "x" to the
// reader. The close itself is refused, so the same view stays open.
TEST_F(console_window_test, closing_a_popup_while_a_line_is_read_submits_x_and_keeps_the_window)
{
    std::string line = read_line_while([&] {
        QTest::keyClicks(view, "d 1000");
        view->close();
    });
    EXPECT_EQ(line, "x");
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(console_qt_view(console->state), view);
}

// Unlike a popup, a child submits an empty line and emits child_close_requested. The frame window
// decides what happens next, so the subwindow stays visible until the console is closed.
TEST_F(console_window_test, closing_a_child_console_tells_the_frame_and_submits_an_empty_line)
{
    QMdiArea frame;
    frame.resize(900, 600);
    frame.show();
    // The console takes the addresses of these pointers: it reads the frame from one and puts the
    // new view in the other.
    void *frame_client = &frame, *child_window = nullptr;
    ui_window *owner = nullptr;
    console_record *child = console_open_child("Child", &child_window, &owner, &frame_client, 0, 0, 0, 300, 200);
    auto *child_view = console_qt_view(child->state);
    ASSERT_NE(child_view, nullptr);
    EXPECT_EQ(child_window, child_view);
    auto *sub = qobject_cast<QMdiSubWindow *>(child_view->parentWidget());
    ASSERT_NE(sub, nullptr);
    // Set up before the close, because a spy only counts signals emitted after it was made.
    QSignalSpy close_requests(child_view, &console_view::child_close_requested);

    // Closes the frame around the view, as the user would with the subwindow's own button, rather
    // than the view itself.
    user_at_keyboard = [&] { sub->close(); };
    char *line = console_read_line(child, "> ");
    EXPECT_STREQ(line, "");
    heap_free(line);
    EXPECT_EQ(close_requests.count(), 1);
    EXPECT_TRUE(sub->isVisible());
    // Closed here, while the frame that holds the subwindow still exists.
    console_close_window(child);
}

// The user of the log dialog: types a name, sets the check box, and says
// what the dialog showed.
struct log_dialog_user {
    QString title, filter;
    bool box_found = false, box_was_checked = false;
};

// Call this before opening the dialog. The timer fires inside the dialog's own event loop, when
// the opening call is already blocking. The name and the flag are copied, but seen must live until
// the dialog has closed.
void answer_log_dialog(log_dialog_user *seen, const std::string &name, bool append)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        seen->title = dialog->windowTitle();
        seen->filter = dialog->nameFilters().join(";");
        if (auto *box = dialog->findChild<QCheckBox *>()) {
            // The old state is noted before the new one is set, so the test can see what the
            // dialog remembered.
            seen->box_found = box->text() == "Append log to existing file";
            seen->box_was_checked = box->isChecked();
            box->setChecked(append);
        }
        dialog->selectFile(QString::fromStdString(name));
        // accept is protected in QFileDialog but public in QDialog. The cast makes it callable,
        // and being virtual it still runs the file dialog's version.
        static_cast<QDialog *>(dialog)->accept(); // the file dialog's own checks run
    });
}

std::string message_box_text;
int record_message_box(const char *text, const char *, int)
{
    message_box_text = text;
    return UI_ANSWER_OK;
}

TEST_F(console_window_test, the_log_dialog_adds_dbg_appends_when_asked_and_reports_a_file_it_cannot_write)
{
    temp_dir dir;
    dir.write("session.dbg", "earlier\n");
    log_dialog_user first, second;
    // The name is given without an extension, yet the existing session.dbg is the file that must
    // be opened.
    answer_log_dialog(&first, dir.file("session"), true);
    FILE *log = console_open_log_file(nullptr);
    ASSERT_NE(log, nullptr);
    fputs("later\n", log);
    fclose(log);
    EXPECT_EQ(first.title, "Logging console output image");
    EXPECT_EQ(first.filter, "QARN console logging files (*.dbg)");
    EXPECT_TRUE(first.box_found);
    EXPECT_FALSE(first.box_was_checked);
    // The earlier line is still there, so the file was opened for appending; starting afresh would
    // leave only "later".
    EXPECT_EQ(dir.read("session.dbg"), "earlier\nlater\n");

    // A directory where the file should be: the box names the file.
    ASSERT_EQ(mkdir(dir.file("busy.dbg").c_str(), 0700), 0);
    // A copy of the pump front end that can also show boxes; the dialog still needs the pump
    // functions to run.
    ui_backend boxes = qt_pump;
    boxes.show_message_box = record_message_box;
    boxes.window_count = [] { return 1; }; // a box needs a window to stand on
    ui_select_backend(&boxes);
    answer_log_dialog(&second, dir.file("busy"), false);
    EXPECT_EQ(console_open_log_file(nullptr), nullptr);
    EXPECT_TRUE(second.box_was_checked); // remembered from the first dialog
    EXPECT_EQ(message_box_text, "Cannot write log filei `" + dir.file("busy.dbg") + "'.");
}

TEST_F(console_window_test, command_40197_shows_the_option_list_in_its_viewer)
{
    QString title, caption, body;
    // Queued first, because the call below blocks until the viewer closes. The lambda reads the
    // viewer and then rejects it, which lets that call return. The locals it refers to are still
    // alive at that point.
    QTimer::singleShot(0, [&] {
        QWidget *viewer = QApplication::activeModalWidget();
        if (viewer == nullptr)
            return;
        title = viewer->windowTitle();
        if (auto *label = viewer->findChild<QLabel *>())
            caption = label->text();
        if (auto *text = viewer->findChild<QPlainTextEdit *>())
            body = text->toPlainText();
        static_cast<QDialog *>(viewer)->reject();
    });
    EXPECT_EQ(console_qt_dialog(nullptr, 40197), 0);
    EXPECT_EQ(title, "Command line options");
    EXPECT_EQ(caption, "Which command line options are available?");
    char *text = cmdline_help_text();
    // The viewer must show the complete option list, so the whole text is compared and not just
    // its start.
    EXPECT_EQ(body.toStdString(), text);
    heap_free(text);
    // The console's dialogs do not include this command and say so with -1. The next test opens it
    // through ui_qt_dialog.
    EXPECT_EQ(console_qt_dialog(nullptr, 40196), -1);
}

// Help > Contributors, License and No warranty: each opens the viewer with
// its own title, caption and whole text, through the front end's dialog
// table as the menu reaches it.
TEST_F(console_window_test, the_three_help_texts_open_in_the_viewer)
{
    static const struct {
        int command;
        const char *title;
        const char *opening; // the text starts so
    } cases[] = {
        {40194, "Contributors", "QARN, the cycle-exact Commodore 64 emulator, is written"},
        {40195, "License", "QARN is free to use, to copy and to pass on"},
        {40196, "No warranty", "QARN comes with ABSOLUTELY NO WARRANTY"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        QString title, caption, body;
        QTimer::singleShot(0, [&] {
            QWidget *viewer = QApplication::activeModalWidget();
            if (viewer == nullptr)
                return;
            title = viewer->windowTitle();
            if (auto *label = viewer->findChild<QLabel *>())
                caption = label->text();
            if (auto *text = viewer->findChild<QPlainTextEdit *>())
                body = text->toPlainText();
            static_cast<QDialog *>(viewer)->reject();
        });
        // Goes through the front end's general entry, which must pass these commands on to the
        // help viewer and report 0 for handled.
        EXPECT_EQ(ui_qt_dialog(nullptr, c.command), 0);
        // Caption and body are compared with the text table itself, while title and opening are
        // spelled out in the cases. An entry with its texts swapped would therefore still fail.
        const ui_info_text *info = ui_find_info_text(c.command);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(title.toStdString(), c.title);
        EXPECT_EQ(caption.toStdString(), info->caption);
        EXPECT_FALSE(caption.isEmpty());
        EXPECT_EQ(body.toStdString(), info->text);
        // rfind with position 0 can only match at the very start, so this checks that the body
        // begins with the opening.
        EXPECT_EQ(body.toStdString().rfind(c.opening, 0), 0u) << body.toStdString();
    }
    // Nothing else is a help text.
    EXPECT_EQ(ui_show_info_text(nullptr, 40197), -1);
    EXPECT_EQ(ui_find_info_text(40193), nullptr);
}

} // namespace
