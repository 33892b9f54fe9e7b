// The 1351 mouse in the emulation window: with Mouse on and the window
// active the canvas holds the pointer (grabbed, cursor hidden), its
// movements become the paddle values the machine reads at $D419/$D41A, its
// buttons fire and "up" on control port 1; a menu or another window takes
// the pointer back; with Mouse off the canvas leaves the mouse alone.
#include "emulation_window_fixture.h"

#include <QMouseEvent>

#include "machine/mouse_host.h"
#include "frontend/qt/mouse_qt.h"
#include "machine/c64mem.h"
#include "machine/joystick.h"

namespace {

class mouse_window_test : public emulation_window_test {
protected:
    void SetUp() override
    {
        emulation_window_test::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The offscreen platform moves its pointer on request; each test
        // says whether it is put back in the centre.
        mouse_qt_set_recentre(0);
        mouse_x = mouse_y = 0;
        joystick_set_port_value(1, 0);
    }
    void TearDown() override
    {
        resource_set("Mouse", 0);
        mouse_qt_set_recentre(-1);
        emulation_window_test::TearDown();
    }

    QWidget *canvas() const { return canvas_widget(); }
    QPoint centre() const { return canvas()->mapToGlobal(canvas()->rect().center()); }

    // A mouse event as the window system delivers it to the canvas, at a
    // global position.
    void mouse_event(QEvent::Type type, QPoint global, Qt::MouseButton button,
                     Qt::MouseButtons buttons)
    {
        QPointF local = canvas()->mapFromGlobal(QPointF(global));
        QMouseEvent event(type, local, local, QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &event);
    }
    void move_to(QPoint global, Qt::MouseButtons buttons = Qt::NoButton)
    {
        mouse_event(QEvent::MouseMove, global, Qt::NoButton, buttons);
    }

    void hold_pointer()
    {
        activate_window();
        ASSERT_EQ(resource_set("Mouse", 1), 0);
        ASSERT_EQ(mouse_qt_holder(), canvas());
    }

    bool canvas_holds_pointer() const
    {
        return mouse_qt_holder() == canvas() && QWidget::mouseGrabber() == canvas()
               && canvas()->cursor().shape() == Qt::BlankCursor;
    }
    bool canvas_lets_pointer_go() const
    {
        return mouse_qt_holder() == nullptr && QWidget::mouseGrabber() == nullptr
               && canvas()->cursor().shape() != Qt::BlankCursor;
    }
};

TEST_F(mouse_window_test, alt_q_takes_the_pointer_and_movements_become_the_paddle_values)
{
    activate_window();
    QTest::keyClick(window, Qt::Key_Q, Qt::AltModifier);
    ASSERT_EQ(setting("Mouse"), 1);
    EXPECT_TRUE(canvas_holds_pointer());

    // The first event only says where the pointer is; each later one counts
    // from the one before.
    const QPoint start = centre();
    move_to(start);
    move_to(start + QPoint(10, 4));
    move_to(start + QPoint(6, 20));
    EXPECT_EQ(mouse_x, 0u) << "the counters move with the frame";
    run_frames(1);
    EXPECT_EQ(mouse_x, 6u);
    EXPECT_EQ(mouse_y, 20u);
    EXPECT_EQ(mem_cpu_read(0xd419), 0x02);
    EXPECT_EQ(mem_cpu_read(0xd41a), ((~20) >> 1) & 0x7e) << "y counts up towards the top";

    move_to(start + QPoint(-10, 0));
    run_frames(1);
    EXPECT_EQ(mouse_x, static_cast<uint32_t>(-10));
    EXPECT_EQ(mem_cpu_read(0xd419), 0x7a);

    QTest::keyClick(window, Qt::Key_Q, Qt::AltModifier);
    EXPECT_EQ(setting("Mouse"), 0);
    EXPECT_TRUE(canvas_lets_pointer_go());
}

TEST_F(mouse_window_test, put_back_in_the_centre_the_pointer_still_counts_each_movement_once)
{
    mouse_qt_set_recentre(1);
    hold_pointer();
    // Taking the pointer put it in the centre; its return there after each
    // movement is no movement of the mouse.
    for (int i = 0; i < 3; i++) {
        move_to(centre() + QPoint(5, -2));
        QApplication::processEvents();
        EXPECT_EQ(QCursor::pos(), centre());
    }
    run_frames(1);
    EXPECT_EQ(mouse_x, 15u);
    EXPECT_EQ(mouse_y, static_cast<uint32_t>(-6));
}

TEST_F(mouse_window_test, buttons_are_fire_and_up_on_port_1)
{
    hold_pointer();
    const QPoint at = centre();
    struct button_case {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons held;
        uint8_t port;
    };
    const button_case cases[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, JOYSTICK_FIRE},
        {QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton,
         JOYSTICK_FIRE | JOYSTICK_UP},
        {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::RightButton, JOYSTICK_UP},
        {QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, 0},
        {QEvent::MouseButtonPress, Qt::MiddleButton, Qt::MiddleButton, 0},
        {QEvent::MouseButtonRelease, Qt::MiddleButton, Qt::NoButton, 0},
    };
    for (const button_case &c : cases) {
        mouse_event(c.type, at, c.button, c.held);
        // The port's own delay is below a frame.
        run_frames(2);
        EXPECT_EQ(joystick_value[1], c.port) << c.held.toInt();
        EXPECT_EQ(joystick_value[2], 0);
    }
}

TEST_F(mouse_window_test, a_menu_or_another_window_takes_the_pointer_back)
{
    hold_pointer();
    QMenu *menu = window->menuBar()->actions().first()->menu();
    ASSERT_NE(menu, nullptr);
    Q_EMIT menu->aboutToShow();
    EXPECT_TRUE(canvas_lets_pointer_go()) << "menu open";
    Q_EMIT menu->aboutToHide();
    ui_drain_messages();
    EXPECT_TRUE(canvas_holds_pointer()) << "menu closed";

    mouse_event(QEvent::MouseButtonPress, centre(), Qt::LeftButton, Qt::LeftButton);
    run_frames(2);
    ASSERT_EQ(joystick_value[1], JOYSTICK_FIRE);
    QWidget other;
    other.show();
    other.activateWindow();
    for (int i = 0; i < 100 && QApplication::activeWindow() != &other; i++)
        ui_drain_messages();
    ASSERT_EQ(QApplication::activeWindow(), &other);
    EXPECT_TRUE(canvas_lets_pointer_go()) << "another window active";
    run_frames(2);
    EXPECT_EQ(joystick_value[1], 0) << "a button held when the pointer went is let go";

    activate_window();
    EXPECT_TRUE(canvas_holds_pointer()) << "the window active again";
}

TEST_F(mouse_window_test, with_mouse_off_the_canvas_leaves_the_mouse_alone)
{
    activate_window();
    ASSERT_EQ(setting("Mouse"), 0);
    EXPECT_TRUE(canvas_lets_pointer_go());
    run_frames(1);
    uint8_t potx = mem_cpu_read(0xd419), poty = mem_cpu_read(0xd41a);
    const QPoint at = centre();
    move_to(at);
    move_to(at + QPoint(40, 40));
    mouse_event(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    run_frames(2);
    EXPECT_EQ(mouse_x, 0u);
    EXPECT_EQ(mouse_y, 0u);
    EXPECT_EQ(joystick_value[1], 0);
    EXPECT_EQ(mem_cpu_read(0xd419), potx);
    EXPECT_EQ(mem_cpu_read(0xd41a), poty);
    mouse_event(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

} // namespace
