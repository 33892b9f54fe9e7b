// ui_qt.cpp - the desktop front end's set-up, message pumps, message boxes
// and the services its commands need (see ui_qt.h).
#include "frontend/qt/ui_qt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "core/speed.h"
#include "core/ui_services.h"
#include "frontend/fullscreen.h"
#include "frontend/qt/canvas_qt.h"
#include "frontend/qt/console_qt.h"
#include "frontend/qt/monitor_frame_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend/qt/file_dialog_qt.h"
#include "frontend/qt/fullscreen_qt.h"
#include "frontend/qt/ui_qt_window.h"
#include "frontend/ui_command.h"
#include "frontend/ui_file_dialog.h"

namespace {

QApplication *ui_qt_app = nullptr;
bool ui_qt_app_owned = false;
// The toolkit keeps references to its argument count and list for its
// whole life: they live here, not on start-up's stack.
int ui_qt_argc = 0;
std::vector<char *> ui_qt_argv;

// Every modal dialog and box holds the emulation while it is open, whoever
// opened it (a command, a dialog's own question, the toolkit's file
// dialog): its closing starts the speed measurement over, so the time spent
// in it never reads as a slow machine.
class ui_qt_modal_watch : public QObject {
protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && object->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(object);
            if (widget->isWindow() && widget->isModal())
                speed_restart_measurement();
        }
        return false;
    }
};

void ui_qt_watch_modal_windows(void)
{
    static ui_qt_modal_watch watch;
    ui_qt_app->installEventFilter(&watch);
}

// Without a display the toolkit would end the process; the user gets the
// start-up error and the hint to run without a window instead.
bool ui_qt_display_available(void)
{
    const char *platform = getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && platform[0] != '\0')
        return true;
    const char *x11 = getenv("DISPLAY");
    const char *wayland = getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

int ui_qt_setup(int *argc, char **argv)
{
    if (QApplication::instance() != nullptr) {
        ui_qt_app = qobject_cast<QApplication *>(QApplication::instance());
    } else {
        if (!ui_qt_display_available()) {
            log_write_error(LOG_DEFAULT,
                            "No display: neither DISPLAY nor WAYLAND_DISPLAY is set (use -console to "
                            "run without a window).");
            return -1;
        }
        ui_qt_argc = *argc;
        ui_qt_argv.assign(argv, argv + *argc);
        ui_qt_argv.push_back(nullptr);
        ui_qt_app = new QApplication(ui_qt_argc, ui_qt_argv.data());
        ui_qt_app_owned = true;
        // The toolkit takes its own options (-platform, -display, -style...)
        // out of the list; the emulator parses what remains.
        for (int i = 0; i < ui_qt_argc; i++)
            argv[i] = ui_qt_argv[static_cast<size_t>(i)];
        argv[ui_qt_argc] = nullptr;
        *argc = ui_qt_argc;
    }
    // The toolkit set the user's locale; numbers are read and written with
    // a decimal point all the same.
    setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName("qarn");
    ui_qt_watch_modal_windows();
    ui_window_create_hidden_main();
    canvas_qt_install();
    console_qt_install();
    monitor_frame_qt_install();
    ui_set_command_hooks(&ui_qt_command_hooks);
    return 0;
}

int ui_qt_late_init(void)
{
    // The screens as full-screen devices, each with its current mode.
    fullscreen_prepare();
    return 0;
}

// deleteLater is not honoured outside a running event loop unless the
// deferred deletes are sent explicitly.
// The error boxes of the start wait until the first emulation window is on
// the screen: a box owned by a window not yet shown lands in a corner.
static void ui_qt_release_start_boxes(void)
{
    static bool released = false;
    if (released || ui_window_slot_count() < 1)
        return;
    const ui_window *window = ui_window_slot_get(0)->window;
    if (window == nullptr || window->windowHandle() == nullptr ||
        !window->windowHandle()->isExposed())
        return;
    released = true;
    ui_release_error_boxes();
}

void ui_qt_drain_messages(void)
{
    if (ui_qt_app == nullptr)
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui_qt_release_start_boxes();
}

void ui_qt_wait_one_message(int timeout_ms)
{
    if (ui_qt_app == nullptr)
        return;
    QTimer wake;
    wake.setSingleShot(true);
    if (timeout_ms > 0)
        wake.start(timeout_ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui_qt_release_start_boxes();
}

void ui_qt_set_window_title(ui_window *window, const char *title)
{
    if (window != nullptr)
        window->setWindowTitle(QString::fromUtf8(title));
}

int ui_qt_window_count(void)
{
    return ui_qt_app != nullptr ? ui_window_slot_count() : 0;
}

// A box's owner: the dialog open now (a box asked for inside a file
// dialog stays over it), else the only emulation window, else the active
// one.
QWidget *ui_qt_box_owner(void)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (ui_window_slot_count() == 1)
        return ui_window_slot_get(0)->window;
    ui_window *active = ui_active_window();
    if (active != nullptr && ui_window_slot_find(active) >= 0 && ui_window_is_active())
        return active;
    return nullptr;
}

int ui_qt_show_message_box(const char *text, const char *title, int style)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if (style & UI_BOX_ICON_ERROR)
        icon = QMessageBox::Critical;
    else if (style & UI_BOX_ICON_QUESTION)
        icon = QMessageBox::Question;
    else if (style & UI_BOX_ICON_INFORMATION)
        icon = QMessageBox::Information;
    bool yes_no = (style & UI_BOX_YES_NO) != 0;
    QMessageBox box(icon, QString::fromUtf8(title), QString::fromUtf8(text),
                    yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    ui_qt_box_owner());
    if (yes_no)
        box.setDefaultButton((style & UI_BOX_DEFAULT_SECOND) ? QMessageBox::No : QMessageBox::Yes);
    // The window that is full screen, whichever owns the box.
    fullscreen_before_dialog(nullptr);
    int answer = box.exec();
    fullscreen_after_dialog(nullptr);
    if (!yes_no)
        return UI_ANSWER_OK;
    return answer == QMessageBox::Yes ? UI_ANSWER_YES : UI_ANSWER_NO;
}

void ui_qt_shutdown(void)
{
    console_destroy_all();
    canvas_qt_close_all();
    ui_window_destroy_hidden_main();
    // The toolkit goes before the run time's exit handlers end: its own
    // static destructors must not meet a live application.
    if (ui_qt_app_owned)
        delete ui_qt_app;
    ui_qt_app = nullptr;
    ui_qt_app_owned = false;
}

// ---- what the commands need ------------------------------------------------------

// The filters of the save dialogs (the open dialogs take theirs from the
// filter masks).
QString ui_qt_filters(int filter)
{
    static const char *const all = "All files (*)";
    QStringList list;
    switch (filter) {
    case UI_FILTER_SNAPSHOT: list << "QARN snapshot files (*.qsf)" << all; break;
    case UI_FILTER_SCREENSHOT: list << "PNG files (*.png)" << "BMP files (*.bmp)"; break;
    case UI_FILTER_SOUND: list << "Sound files (*.wav)" << all; break;
    default: list << all; break;
    }
    return list.join(";;");
}

char *ui_qt_open_file(ui_window *window, const char *title, int filter, const char *dir_kind,
                      int *program_index)
{
    return file_dialog_qt_open(window, title, ui_file_mask_for(filter), ui_file_kind_for(dir_kind),
                               program_index);
}

// A name typed without an extension gets the chosen filter's: the filter
// the user picked decides the kind of file (a screenshot's format follows
// the extension).
char *ui_qt_save_file(ui_window *window, const char *title, int filter, const char *dir_kind)
{
    return file_dialog_qt_save(window, title, ui_qt_filters(filter).split(";;"),
                               ui_file_kind_for(dir_kind));
}

char *ui_qt_save_snapshot(ui_window *window, int *save_roms, int *save_disks)
{
    return file_dialog_qt_save_snapshot(window, save_roms, save_disks);
}

void ui_qt_request_close(ui_window *window)
{
    if (window != nullptr)
        window->close();
}

void ui_qt_about_box(ui_window *window)
{
    QMessageBox::about(window, "About QARN",
                       "QARN version " QARN_VERSION
                       "\n\nThe cycle-exact Commodore 64 emulator.\n\n"
                       "QARN comes with ABSOLUTELY NO WARRANTY. ROM images are the user's to "
                       "supply; without them QARN uses the free replacement ROMs of the open-roms "
                       "package.");
}

void ui_qt_open_document(const char *path, const char *working_dir)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path)));
}

} // namespace

const ui_command_hooks ui_qt_command_hooks = {
    ui_qt_request_close,
    ui_qt_about_box,
    ui_qt_open_file,
    ui_qt_save_file,
    fullscreen_before_dialog,
    fullscreen_after_dialog,
    fullscreen_toggle,
    ui_qt_dialog,
    ui_qt_open_document,
    ui_qt_save_snapshot,
};

const ui_backend ui_qt_backend = {
    "qt",
    ui_qt_show_message_box,
    ui_qt_setup,
    ui_qt_late_init,
    ui_qt_drain_messages,
    ui_qt_wait_one_message,
    ui_qt_set_window_title,
    ui_qt_window_count,
    ui_qt_shutdown,
};

void ui_qt_install(void)
{
    ui_set_desktop_backend(&ui_qt_backend);
    // Before start-up: the output records are made with the settings.
    canvas_qt_install();
}
