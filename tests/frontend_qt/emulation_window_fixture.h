// emulation_window_fixture.h - the whole emulator in the test process with
// its desktop window (Qt's offscreen platform): the machine started with
// the ROMs of the test data, its emulation window, emulated time, and a
// message box that answers as scripted and remembers what it was asked.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <QtTest/QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/resources.h"
#include "frontend/qt/canvas_qt.h"
#include "frontend/qt/ui_qt.h"
#include "frontend/qt/ui_qt_window.h"
#include "frontend/ui.h"
#include "frontend/ui_command.h"
#include "machine/c64.h"
#include "support/test_machine.h"
#include "support/testdata.h"

struct scripted_box {
    std::string text, title;
    int style;
    bool over_window; // the emulation window was on the screen
};

// The boxes shown since the fixture began, and the answer the next Yes/No
// question gets.
inline std::vector<scripted_box> scripted_boxes;
inline int scripted_answer = UI_ANSWER_NO;

inline int scripted_show_message_box(const char *text, const char *title, int style)
{
    const ui_window *window = ui_window_slot_count() >= 1 ? ui_window_slot_get(0)->window : nullptr;
    bool over_window = window != nullptr && window->windowHandle() != nullptr &&
                       window->windowHandle()->isExposed();
    scripted_boxes.push_back(
        {text != nullptr ? text : "", title != nullptr ? title : "", style, over_window});
    return (style & UI_BOX_YES_NO) ? scripted_answer : UI_ANSWER_OK;
}

class emulation_window_test : public ::testing::Test {
protected:
    std::string roms;
    ui_window *window = nullptr;
    // qarn options after the ROM folder, for fixtures that start otherwise.
    std::vector<std::string> start_options;
    // The boxes shown while the machine started (or took start_options and
    // a power cycle, when an earlier case had started it).
    std::vector<scripted_box> start_boxes;

    void SetUp() override
    {
        roms = qarn_testdata_dir() + "/roms/C64";
        if (!qarn_testdata_present(roms)) {
            if (qarn_testdata_required())
                FAIL() << "test data missing: " << roms;
            GTEST_SKIP() << "test data missing: " << roms;
        }
        // Qt's offscreen platform, whatever display the test was started
        // on: the window is drawn into memory and never needs a screen.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ui_qt_install();
        // A box on the offscreen platform would wait for a click that never
        // comes: every box is scripted, from the start on.
        static ui_backend scripted;
        scripted = ui_qt_backend;
        scripted.show_message_box = scripted_show_message_box;
        ui_set_desktop_backend(&scripted);
        test_machine_use_window();
        scripted_boxes.clear();
        scripted_answer = UI_ANSWER_NO;
        ASSERT_EQ(test_machine_start_with_roms(roms, start_options), 0);
        // As the first frame's pump of a run: the window gets on the screen
        // and the boxes of the start show over it.
        ui_drain_messages();
        start_boxes = scripted_boxes;
        ASSERT_GE(ui_window_slot_count(), 1);
        window = ui_window_slot_get(0)->window;
        ASSERT_NE(window, nullptr);
        ui_select_backend(&scripted);
        scripted_boxes.clear();
    }

    QWidget *canvas_widget() const { return window->centralWidget(); }

    void run_seconds(double seconds)
    {
        test_machine_run_cycles(static_cast<uint32_t>(seconds * machine_timing.cycles_per_second));
    }

    void run_frames(int frames)
    {
        test_machine_run_cycles(static_cast<uint32_t>(frames) * machine_timing.cycles_per_frame);
    }

    // Shortcuts work in the active window only, as on a desktop.
    void activate_window()
    {
        window->activateWindow();
        for (int i = 0; i < 100 && QApplication::activeWindow() != window; i++)
            ui_drain_messages();
        ASSERT_EQ(QApplication::activeWindow(), window);
    }

    int setting(const char *name) const
    {
        int value = -12345;
        resource_get(name, &value);
        return value;
    }

    QAction *item(int command) const
    {
        auto found = window->actions.find(command);
        return found != window->actions.end() ? found->second : nullptr;
    }

    // A menu opening, as the user pulls down the one holding the item.
    void open_menu_of(int command)
    {
        QAction *action = item(command);
        ASSERT_NE(action, nullptr) << command;
        for (QObject *owner : action->associatedObjects()) {
            if (QMenu *menu = qobject_cast<QMenu *>(owner)) {
                Q_EMIT menu->aboutToShow();
                Q_EMIT menu->aboutToHide();
                return;
            }
        }
        FAIL() << "item " << command << " is in no menu";
    }

    bool checked(int command) const
    {
        QAction *action = item(command);
        return action != nullptr && action->isCheckable() && action->isChecked();
    }
};

// The machine and its window last for every case of the process. Its exit
// routine (registered before the toolkit existed) would take the windows
// down only after the toolkit's own globals are gone: the front end goes
// once all cases ran, while the toolkit is whole. A quit request stays
// pending: no pump here.
struct emulation_window_environment : ::testing::Environment {
    void TearDown() override
    {
        if (ui_window_slot_count() >= 1 && ui_window_slot_get(0)->window != nullptr)
            ui_exit_hook();
    }
};
inline ::testing::Environment *const emulation_window_environment_added =
    ::testing::AddGlobalTestEnvironment(new emulation_window_environment);
