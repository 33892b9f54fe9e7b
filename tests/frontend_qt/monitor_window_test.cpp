// The monitor's windows over the running machine (Qt's offscreen
// platform): Alt+M opens the "QARN monitor" frame with its console; the
// disassembly window follows the program counter while the toolbar steps,
// paints the PC line blue and a breakpoint red, and a click on a line sets
// and clears its breakpoint; the register window shows what a step changed
// in red; a JAM answered with "Start monitor?" enters the monitor, and
// leaving it at another address goes on without a second question.
#include "emulation_window_fixture.h"

#include <QImage>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <string>

#include "frontend/qt/console_qt.h"
#include "frontend/qt/monitor_frame_qt.h"
#include "monitor/mon.h"
#include "monitor/mon_breakpoint.h"

namespace {

// What the user does at each prompt of the monitor, in order; a prompt
// with nothing left to do leaves the monitor (and fails the case).
std::deque<std::function<void(monitor_frame *)>> user_at_prompt;
int prompts_seen = 0, prompts_served = 0;
bool ran_out = false;
mon_frame_ops counting_ops;

char *counting_read_line(const char *prompt)
{
    prompts_seen++;
    return monitor_frame_qt_ops()->read_line(prompt);
}

class monitor_window_test : public emulation_window_test {
protected:
    QTimer user;

    void SetUp() override
    {
        emulation_window_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        counting_ops = *monitor_frame_qt_ops();
        counting_ops.read_line = counting_read_line;
        mon_set_frame_ops(&counting_ops);
        user_at_prompt.clear();
        prompts_seen = prompts_served = 0;
        ran_out = false;
        user.setInterval(1);
        QObject::connect(&user, &QTimer::timeout, [] {
            monitor_frame *frame = monitor_frame_qt_current();
            // Only once the console waits for the line of a new prompt.
            if (prompts_seen == prompts_served || frame == nullptr || frame->console == nullptr ||
                !frame->console->state->reading)
                return;
            prompts_served = prompts_seen;
            if (user_at_prompt.empty()) {
                ran_out = true;
                monitor_frame_qt_submit("x");
                return;
            }
            auto next = std::move(user_at_prompt.front());
            user_at_prompt.pop_front();
            next(frame);
        });
        user.start();
        // Every case opens the default layout unless it says otherwise.
        resource_set("MonitorDimensions", "");
        run_seconds(2.5); // at the BASIC prompt
        scripted_boxes.clear();
    }

    void TearDown() override
    {
        user.stop();
        mon_checkpoints_clear();
        mon_set_frame_ops(monitor_frame_qt_ops());
        emulation_window_test::TearDown();
    }

    // Runs until the monitor was left after every planned prompt.
    void run_through_prompts()
    {
        for (int i = 0; i < 200 && (!user_at_prompt.empty() || mon_active); i++)
            run_frames(1);
        ui_drain_messages();
        EXPECT_TRUE(user_at_prompt.empty()) << "the monitor asked for fewer lines than planned";
        EXPECT_FALSE(ran_out) << "the monitor asked for more lines than planned";
    }
};

monitor_dasm_window *dasm_of(monitor_frame *frame)
{
    for (auto &view : frame->views)
        if (auto *dasm = qobject_cast<monitor_dasm_window *>(view.data()))
            return dasm;
    return nullptr;
}

// The row of the first line whose flags have all of the given bits, or -1.
int row_with(monitor_dasm_window *dasm, int flags)
{
    int n = dasm->rows_shown();
    mon_dasm_line *lines = mon_dasm_view_lines(dasm->view, n, n - 1);
    int row = 0, found = -1;
    for (mon_dasm_line *line = lines; line != nullptr; line = line->next, row++)
        if (found < 0 && (line->flags & flags) == flags)
            found = row;
    mon_dasm_lines_free(lines);
    return found;
}

// The background of a row, right of its text.
QColor row_colour(monitor_dasm_window *dasm, int row)
{
    QImage shown = dasm->grab().toImage();
    int x = dasm->width() - dasm->scroll->width() - 2;
    return shown.pixelColor(x, row * dasm->cell_height + dasm->cell_height / 2);
}

unsigned computer_pc()
{
    return mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_PC);
}

TEST_F(monitor_window_test, alt_m_opens_the_frame_with_its_console_and_its_close_box_leaves)
{
    activate_window();
    user_at_prompt.push_back([](monitor_frame *frame) {
        EXPECT_TRUE(mon_active);
        EXPECT_TRUE(frame->windowTitle().startsWith("QARN monitor"));
        EXPECT_TRUE(frame->isVisible());
        EXPECT_TRUE(frame->actions[42015]->isChecked()) << "the console is open";
        for (int id : {42000, 42001, 42002, 42004, 42005, 42009, 42010, 42011, 42013, 42019})
            EXPECT_FALSE(frame->actions[id]->isEnabled()) << id;
        frame->command(42014);
        frame->command(42012);
        EXPECT_EQ(frame->views.size(), 2u);
        monitor_dasm_window *dasm = dasm_of(frame);
        ASSERT_NE(dasm, nullptr);
        EXPECT_TRUE(dasm->isVisible());
        EXPECT_EQ(dasm->view->pc, computer_pc());
        // The window's close box leaves as "x" does.
        frame->close();
    });
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    run_through_prompts();
    EXPECT_EQ(prompts_seen, 1);
    EXPECT_EQ(monitor_frame_qt_current(), nullptr);
    EXPECT_FALSE(mon_active);
    for (const auto &box : scripted_boxes)
        ADD_FAILURE() << box.title << ": " << box.text;
}

TEST_F(monitor_window_test, the_disassembly_follows_the_pc_and_a_click_sets_and_clears_a_breakpoint)
{
    static unsigned pc_before, pc_after;
    static monitor_frame *first_frame;
    user_at_prompt.push_back([](monitor_frame *frame) {
        first_frame = frame;
        frame->command(42014);
        frame->command(42012);
        monitor_dasm_window *dasm = dasm_of(frame);
        ASSERT_NE(dasm, nullptr);
        pc_before = computer_pc();
        int row = row_with(dasm, MON_DASM_LINE_PC);
        ASSERT_GE(row, 0);
        EXPECT_EQ(row_colour(dasm, row), QColor(0, 0, 255));
        frame->command(42006); // Step into: "z"
    });
    user_at_prompt.push_back([](monitor_frame *frame) {
        EXPECT_EQ(frame, first_frame) << "a single step keeps the windows";
        monitor_dasm_window *dasm = dasm_of(frame);
        ASSERT_NE(dasm, nullptr);
        pc_after = computer_pc();
        EXPECT_NE(pc_after, pc_before);
        EXPECT_EQ(dasm->view->pc, pc_after);
        int pc_row = row_with(dasm, MON_DASM_LINE_PC);
        ASSERT_GE(pc_row, 0);
        EXPECT_EQ(row_colour(dasm, pc_row), QColor(0, 0, 255));

        // A left click takes the line's default item: set, then unset.
        int row = pc_row + 1;
        QPoint at(4, row * dasm->cell_height + dasm->cell_height / 2);
        QTest::mouseClick(dasm, Qt::LeftButton, {}, at);
        mon_space_addr line = dasm->view->selected;
        EXPECT_EQ(mon_checkpoint_state_at(line), 2);
        EXPECT_EQ(row_colour(dasm, row), QColor(255, 0, 0));
        int default_command = 0;
        delete dasm->line_menu(row, &default_command);
        EXPECT_EQ(default_command, 42027);
        dasm->run_command(42029);
        EXPECT_EQ(mon_checkpoint_state_at(line), 1);
        EXPECT_EQ(row_colour(dasm, row), QColor(255, 255, 0));
        dasm->run_command(42028);
        QTest::mouseClick(dasm, Qt::LeftButton, {}, at);
        EXPECT_EQ(mon_checkpoint_state_at(line), 0);
        EXPECT_EQ(row_colour(dasm, row), QColor(255, 255, 255));

        // A breakpoint on the PC line: teal.
        QTest::mouseClick(dasm, Qt::LeftButton, {},
                          QPoint(4, pc_row * dasm->cell_height + dasm->cell_height / 2));
        EXPECT_EQ(row_colour(dasm, pc_row), QColor(0, 128, 128));
        dasm->run_command(42027);
        frame->command(40001); // leaves
    });
    activate_window();
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    run_through_prompts();
    EXPECT_EQ(prompts_seen, 2);
    EXPECT_EQ(monitor_frame_qt_current(), nullptr);
}

TEST_F(monitor_window_test, a_step_shows_the_changed_registers_in_red)
{
    static QImage before;
    static monitor_reg_window *registers;
    user_at_prompt.push_back([](monitor_frame *frame) {
        // A program that changes the accumulator only.
        mon_execute_line("> c000 a9 5a ea 4c 02 c0");
        mon_execute_line("r PC=c000");
        registers = qobject_cast<monitor_reg_window *>(frame->view_open(3));
        ASSERT_NE(registers, nullptr);
        registers->machine_runs(); // as if the machine had run up to here
        registers->repaint();
        frame->command(42006);
    });
    user_at_prompt.push_back([](monitor_frame *frame) {
        EXPECT_EQ(computer_pc(), 0xc002u);
        EXPECT_EQ(mon_register_get(MON_MEMSPACE_COMPUTER, MON_REG_A), 0x5au);
        // Red under the values of AC and PC, none under XR's, YR's and
        // SP's.
        QImage shown = registers->grab().toImage();
        std::map<std::string, int> red;
        int column = 0;
        mon_reg_view_entry *list = mon_registers_for_view(MON_MEMSPACE_COMPUTER);
        for (mon_reg_view_entry *e = list; e != nullptr; e = e->next) {
            int width = e->show_as_bits ? e->width : e->width > 8 ? 4 : 2;
            int &count = red[e->name];
            for (int y = registers->cell_height; y < shown.height(); y++)
                for (int x = column * registers->cell_width;
                     x < (column + width) * registers->cell_width && x < shown.width(); x++) {
                    QColor c = shown.pixelColor(x, y);
                    if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                        count++;
                }
            column += width + 1;
        }
        mon_reg_view_free(list);
        EXPECT_GT(red["AC"], 0);
        EXPECT_GT(red["PC"], 0);
        EXPECT_EQ(red["XR"], 0);
        EXPECT_EQ(red["YR"], 0);
        EXPECT_EQ(red["SP"], 0);
        // Back where the machine was.
        machine_request_reset(1);
        frame->command(42003);
    });
    activate_window();
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    run_through_prompts();
    run_seconds(2.5);
}

// The memory-space buttons: grayed with the drives emulated without their
// processors, the view's title without a space; with a drive's processor
// running they choose the active view's space and its title names it.
TEST_F(monitor_window_test, the_memory_space_buttons_follow_the_drive_emulation)
{
    static int true_drive_before;
    true_drive_before = setting("DriveTrueEmulation");
    user_at_prompt.push_back([](monitor_frame *frame) {
        monitor_dasm_window *dasm =
            static_cast<monitor_dasm_window *>(frame->view_open(MON_WINDOW_DISASSEMBLY));
        ASSERT_EQ(resource_set("DriveTrueEmulation", 0), 0);
        frame->set_memspace_ui(dasm, MON_MEMSPACE_COMPUTER);
        for (int id : {42016, 42017, 42018})
            EXPECT_FALSE(frame->actions[id]->isEnabled()) << id;
        EXPECT_TRUE(frame->actions[42016]->isChecked());
        EXPECT_EQ(dasm->windowTitle(), "Disassembly");
        int default_command = 0;
        QMenu *menu = dasm->line_menu(0, &default_command);
        for (QAction *action : menu->actions())
            EXPECT_NE(action->text(), "Drive &8");
        delete menu;

        ASSERT_EQ(resource_set("DriveTrueEmulation", 1), 0);
        if (mon_interfaces[MON_MEMSPACE_DRIVE8] == nullptr) {
            frame->command(42003);
            GTEST_SKIP() << "no drive processor in this build";
        }
        frame->active_view = dasm;
        frame->set_memspace_ui(dasm, MON_MEMSPACE_COMPUTER);
        for (int id : {42016, 42017, 42018})
            EXPECT_TRUE(frame->actions[id]->isEnabled()) << id;
        EXPECT_EQ(dasm->windowTitle(), "Disassembly:Computer");
        frame->command(42017);
        EXPECT_EQ(dasm->memspace(), MON_MEMSPACE_DRIVE8);
        EXPECT_TRUE(frame->actions[42017]->isChecked());
        EXPECT_FALSE(frame->actions[42016]->isChecked());
        EXPECT_EQ(dasm->windowTitle(), "Disassembly:Drive 8");
        EXPECT_EQ(dasm->view->pc, mon_register_get(MON_MEMSPACE_DRIVE8, MON_REG_PC));
        menu = dasm->line_menu(0, &default_command);
        bool computer_offered = false;
        for (QAction *action : menu->actions())
            if (action->text() == "&Computer")
                computer_offered = action->isEnabled();
        delete menu;
        EXPECT_TRUE(computer_offered);
        frame->command(42003);
    });
    activate_window();
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    run_through_prompts();
    resource_set("DriveTrueEmulation", true_drive_before);
}

// The layout of the last close comes back at the next opening; a damaged
// one opens the console alone, maximised.
TEST_F(monitor_window_test, closing_saves_the_layout_and_the_next_opening_restores_it)
{
    static QRect dasm_geometry;
    user_at_prompt.push_back([](monitor_frame *frame) {
        frame->command(42014);
        frame->command(42012);
        monitor_dasm_window *dasm = dasm_of(frame);
        ASSERT_NE(dasm, nullptr);
        dasm->setGeometry(40, 50, 260, 220);
        dasm_geometry = dasm->geometry();
        // A view closed before is not part of the layout.
        frame->command(42014);
        ASSERT_EQ(frame->views.size(), 3u);
        frame->views.back()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame->views.back(), nullptr);
        frame->command(42003);
    });
    user_at_prompt.push_back([](monitor_frame *frame) {
        ASSERT_EQ(frame->views.size(), 2u);
        int kinds = 0;
        for (auto &view : frame->views)
            kinds |= 1 << view->kind;
        EXPECT_EQ(kinds, (1 << 2) | (1 << 3));
        ASSERT_NE(dasm_of(frame), nullptr);
        EXPECT_EQ(dasm_of(frame)->geometry(), dasm_geometry);
        EXPECT_NE(frame->console, nullptr);
        frame->command(42003);
    });
    user_at_prompt.push_back([](monitor_frame *frame) {
        EXPECT_TRUE(frame->views.empty());
        ASSERT_NE(frame->console, nullptr);
        QWidget *sub = console_qt_view(frame->console->state)->parentWidget();
        ASSERT_NE(sub, nullptr);
        EXPECT_TRUE(sub->isMaximized());
        frame->command(42003);
    });
    for (int opening = 0; opening < 3; opening++) {
        if (opening == 2) {
            const char *saved = nullptr;
            ASSERT_EQ(resource_get("MonitorDimensions", &saved), 0);
            std::string damaged = saved;
            ASSERT_GT(damaged.size(), 8u);
            damaged[5] = static_cast<char>(damaged[5] ^ 1);
            resource_set("MonitorDimensions", damaged.c_str());
        }
        activate_window();
        QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
        for (int i = 0; i < 100 && prompts_served <= opening; i++)
            run_frames(1);
        for (int i = 0; i < 100 && mon_active; i++)
            run_frames(1);
        ui_drain_messages();
    }
    EXPECT_TRUE(user_at_prompt.empty());
    EXPECT_FALSE(ran_out);
}

TEST_F(monitor_window_test, a_jam_answered_with_the_monitor_enters_it_and_goes_on_where_it_was_left)
{
    user_at_prompt.push_back([](monitor_frame *) {
        // A JAM, then a loop after it.
        mon_execute_line("> c000 02 ea 4c 01 c0");
        monitor_frame_qt_submit("g c000");
    });
    user_at_prompt.push_back([](monitor_frame *frame) {
        ASSERT_EQ(scripted_boxes.size(), 1u);
        EXPECT_EQ(scripted_boxes[0].title, "QARN CPU JAM");
        EXPECT_NE(scripted_boxes[0].text.find("Main CPU: JAM at $C000"), std::string::npos);
        EXPECT_NE(scripted_boxes[0].text.find("Start monitor?"), std::string::npos);
        EXPECT_EQ(computer_pc(), 0xc000u);
        EXPECT_TRUE(frame->isVisible());
        monitor_frame_qt_submit("g c001");
    });
    scripted_answer = UI_ANSWER_YES;
    activate_window();
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    run_through_prompts();
    run_frames(5);
    EXPECT_EQ(scripted_boxes.size(), 1u) << "no second question";
    EXPECT_EQ(monitor_frame_qt_current(), nullptr);
    // The machine runs the loop after the JAM.
    user_at_prompt.push_back([](monitor_frame *) {
        unsigned pc = computer_pc();
        EXPECT_TRUE(pc >= 0xc001 && pc <= 0xc004) << std::hex << pc;
        monitor_frame_qt_submit("x");
    });
    activate_window();
    QTest::keyClick(window, Qt::Key_M, Qt::AltModifier);
    run_through_prompts();
    EXPECT_EQ(scripted_boxes.size(), 1u);
    scripted_answer = UI_ANSWER_NO;
    machine_request_reset(1);
    run_seconds(2.5);
}

} // namespace
