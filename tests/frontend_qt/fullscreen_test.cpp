// Full screen: when it is left and entered again (the toggle, nested
// suspensions, the dialog rule of small and large modes, the close
// question), the wanted mode brought in line with the screens' modes, and
// the emulation window itself: full screen on the screen without menu bar,
// status bar or cursor, the picture centred, and the window's place, menu
// bar and status bar given back afterwards, also to a window that was
// opened full screen.
#include "emulation_window_fixture.h"

#include <QCursor>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTimer>

#include <iterator>

#include "frontend/fullscreen.h"
#include "frontend/qt/fullscreen_qt.h"
#include "frontend/qt/status_bar_qt.h"
#include "support/scratch_settings.h"

namespace {

// ---- when full screen is left and entered ---------------------------------------------

std::string switch_calls;

// A front end that can only enter.
const fullscreen_hooks enter_only_hooks = {
    [](ui_window *) { switch_calls += "enter; "; },
    nullptr,
    nullptr,
};

const fullscreen_hooks counting_hooks = {
    [](ui_window *) { switch_calls += "enter; "; },
    [](ui_window *) { switch_calls += "leave; "; },
    [](ui_window *, int shown) { switch_calls += shown ? "cursor on; " : "cursor off; "; },
};

class fullscreen_rules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        ASSERT_EQ(ui_register_settings(), 0);
        fullscreen_set_hooks(&counting_hooks);
        fullscreen_reset();
        fullscreen_clear_lists();
        switch_calls.clear();
    }
    void TearDown() override
    {
        scratch_settings_end();
        // An emulation window already open in this process (the window
        // suites run in the same program) gets the front end's switching and
        // its screens back, as at its start.
        if (ui_window_slot_count() >= 1 && ui_window_slot_get(0)->window != nullptr) {
            fullscreen_prepare();
        } else {
            fullscreen_set_hooks(nullptr);
            fullscreen_reset();
            fullscreen_clear_lists();
        }
    }
    static int setting(const char *name)
    {
        int value = -1;
        resource_get(name, &value);
        return value;
    }
};

// Steps: S suspend, R resume, B before a dialog, A after it, T toggle.
struct bracket_case {
    const char *name;
    int enabled, width, height;
    const char *steps;
    const char *calls;
    int enabled_after, open_suspensions;
};

const bracket_case bracket_cases[] = {
    {"nested suspensions leave once and come back after the last resume", 1, 640, 480, "SSR",
     "leave; ", 1, 1},
    {"the second resume enters again", 1, 640, 480, "SSRR", "leave; enter; ", 1, 0},
    {"windowed, suspensions do not count", 0, 640, 480, "SSRR", "", 0, 0},
    {"a resume without a suspension gives nothing back", 1, 640, 480, "R", "", 1, 0},
    {"a 640x480 mode keeps the picture and only shows the cursor", 1, 640, 480, "BA",
     "cursor on; cursor off; ", 1, 0},
    {"either side large enough keeps the picture", 1, 320, 480, "BA", "cursor on; cursor off; ", 1,
     0},
    {"a 320x200 mode leaves for the dialog and comes back", 1, 320, 200, "BA", "leave; enter; ",
     1, 0},
    {"a dialog inside a suspension leaves the cursor alone", 1, 640, 480, "SBAR",
     "leave; enter; ", 1, 0},
    {"a small-mode dialog inside a suspension nests", 1, 320, 200, "SBAR", "leave; enter; ", 1, 0},
    {"the toggle leaves and switches off", 1, 640, 480, "T", "leave; ", 0, 0},
    {"the toggle enters and switches on", 0, 640, 480, "T", "enter; ", 1, 0},
    // A toggle while a console holds full screen suspended: the window is
    // windowed already, and the console's resume must not bring it back.
    {"a toggle while suspended switches off without leaving twice", 1, 640, 480, "STR", "leave; ",
     0, 0},
    {"switched on again while suspended, the old resume gives nothing back", 1, 640, 480, "STTR",
     "leave; enter; ", 1, 0},
    {"the close question's Yes: before, then a suspension that stays", 1, 640, 480, "BS",
     "cursor on; leave; ", 1, 1},
};

TEST_F(fullscreen_rules, suspensions_dialogs_and_the_toggle_leave_and_enter_as_counted)
{
    for (const bracket_case &c : bracket_cases) {
        SCOPED_TRACE(c.name);
        resource_set("FullscreenEnabled", c.enabled);
        resource_set("FullscreenWidth", c.width);
        resource_set("FullscreenHeight", c.height);
        fullscreen_reset();
        switch_calls.clear();
        for (const char *step = c.steps; *step != '\0'; step++) {
            switch (*step) {
            case 'S': fullscreen_suspend(nullptr); break;
            case 'R': fullscreen_resume(nullptr); break;
            case 'B': fullscreen_before_dialog(nullptr); break;
            case 'A': fullscreen_after_dialog(nullptr); break;
            case 'T': fullscreen_toggle(nullptr); break;
            }
        }
        EXPECT_EQ(switch_calls, c.calls);
        EXPECT_EQ(setting("FullscreenEnabled"), c.enabled_after);
        EXPECT_EQ(fullscreen_suspension_count(), c.open_suspensions);
    }
}

TEST_F(fullscreen_rules, without_a_desktop_front_end_nothing_switches_or_counts)
{
    fullscreen_set_hooks(nullptr);
    resource_set("FullscreenEnabled", 1);
    resource_set("FullscreenWidth", 320);
    resource_set("FullscreenHeight", 200);
    fullscreen_suspend(nullptr);
    fullscreen_before_dialog(nullptr);
    fullscreen_toggle(nullptr);
    EXPECT_EQ(fullscreen_suspension_count(), 0);
    EXPECT_EQ(setting("FullscreenEnabled"), 1) << "-fullscreen in console mode stays a setting";
    // A front end that offers only some switches: the rest are no-ops.
    fullscreen_set_hooks(&enter_only_hooks);
    fullscreen_toggle(nullptr);
    EXPECT_EQ(switch_calls, "");
    EXPECT_EQ(setting("FullscreenEnabled"), 0);
    fullscreen_toggle(nullptr);
    EXPECT_EQ(switch_calls, "enter; ");
}

struct validate_case {
    const char *name;
    int device, width, height, bits, refresh;
    int want_device, want_width, want_height, want_bits, want_refresh;
};

// Two screens: 0 offers 1920x1080 at 60 and 50 Hz in 32 bits and 800x600
// in 16 bits; 1 offers 1280x1024 at 75 Hz in 32 bits.
const validate_case validate_cases[] = {
    {"an offered mode stays", 0, 1920, 1080, 32, 50, 0, 1920, 1080, 32, 50},
    {"the default rate stays", 0, 1920, 1080, 32, 0, 0, 1920, 1080, 32, 0},
    {"a rate not offered becomes the default", 0, 1920, 1080, 32, 85, 0, 1920, 1080, 32, 0},
    {"a size not offered at that depth becomes the depth's first", 0, 800, 600, 32, 60, 0, 1920,
     1080, 32, 60},
    {"a depth the device lacks becomes its first mode's, then its size", 1, 800, 600, 16, 60, 1,
     1280, 1024, 32, 0},
    {"a device past the list becomes the first mode's", 7, 1280, 1024, 32, 75, 0, 1920, 1080, 32,
     0},
    {"the factory 640x480 in 8 bits", 0, 640, 480, 8, 0, 0, 1920, 1080, 32, 0},
};

TEST_F(fullscreen_rules, a_wanted_mode_is_brought_in_line_with_the_offered_modes)
{
    int device = 3, width = 640, height = 480, bits = 8, refresh = 60;
    fullscreen_validate_mode(&device, &width, &height, &bits, &refresh);
    EXPECT_EQ(refresh, 0) << "no modes: only the rate goes back to the default";
    EXPECT_EQ(device, 3);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(bits, 8);

    fullscreen_add_device(1, "primary");
    fullscreen_add_device(0, "second");
    fullscreen_add_mode(0, 1920, 1080, 32, 60);
    fullscreen_add_mode(0, 1920, 1080, 32, 50);
    fullscreen_add_mode(0, 800, 600, 16, 60);
    fullscreen_add_mode(1, 1280, 1024, 32, 75);
    for (const validate_case &c : validate_cases) {
        SCOPED_TRACE(c.name);
        int d = c.device, w = c.width, h = c.height, b = c.bits, r = c.refresh;
        fullscreen_validate_mode(&d, &w, &h, &b, &r);
        EXPECT_EQ(d, c.want_device);
        EXPECT_EQ(w, c.want_width);
        EXPECT_EQ(h, c.want_height);
        EXPECT_EQ(b, c.want_bits);
        EXPECT_EQ(r, c.want_refresh);
    }
}

// ---- the emulation window ----------------------------------------------------------------

struct fullscreen_window : emulation_window_test {
    // The window and its settings last for the whole process: each case
    // gets them windowed and as the case before found them.
    static constexpr const char *kept_settings[] = {"FullscreenEnabled", "FullscreenWidth",
                                                    "FullscreenHeight", "FullscreenDevice",
                                                    "ConfirmOnExit"};
    int kept_values[std::size(kept_settings)] = {};
    QSize kept_canvas;

    void SetUp() override
    {
        emulation_window_test::SetUp();
        for (size_t i = 0; i < std::size(kept_settings); i++)
            kept_values[i] = setting(kept_settings[i]);
        kept_canvas = QSize(ui_window_slot_get(0)->canvas_width, ui_window_slot_get(0)->canvas_height);
    }
    void TearDown() override
    {
        if (window == nullptr)
            return;
        if (fullscreen_qt_is_active(window))
            fullscreen_qt_leave(window);
        fullscreen_reset();
        for (size_t i = 0; i < std::size(kept_settings); i++)
            resource_set(kept_settings[i], kept_values[i]);
        // A case that gave the canvas a size of its own: the picture's size back.
        if (QSize(ui_window_slot_get(0)->canvas_width, ui_window_slot_get(0)->canvas_height) !=
            kept_canvas)
            ui_resize_emulation_window(window, kept_canvas.width(), kept_canvas.height());
        ui_drain_messages();
    }
    bool full() const { return (window->windowState() & Qt::WindowFullScreen) != 0; }
    // Inside a modal loop the window system's view: the widget's own state
    // word is not brought up to date there.
    bool shown_full() const
    {
        return (window->windowHandle()->windowState() & Qt::WindowFullScreen) != 0;
    }
    bool cursor_hidden() const { return window->cursor().shape() == Qt::BlankCursor; }
    QSize screen_size() const { return window->screen()->geometry().size(); }

    // A real message box of the front end, answered from inside its own
    // modal loop; what full screen looked like while it was open.
    void show_real_box(bool *full_meanwhile, bool *cursor_hidden_meanwhile)
    {
        QTimer::singleShot(0, [&] {
            *full_meanwhile = shown_full();
            *cursor_hidden_meanwhile = cursor_hidden();
            if (QWidget *box = QApplication::activeModalWidget())
                box->close();
        });
        ui_qt_backend.show_message_box("Something to say.", "QARN Information",
                                       UI_BOX_OK | UI_BOX_ICON_INFORMATION);
    }
};

TEST_F(fullscreen_window, the_toggle_fills_the_screen_and_gives_the_window_back)
{
    ASSERT_NE(status_bar_of(window), nullptr);
    ASSERT_FALSE(full());
    ASSERT_EQ(resource_set("Window0Xpos", 0), 0);
    window->move(40, 30);
    ui_drain_messages();
    const QRect before = window->geometry();
    const QSize canvas_before = canvas_widget()->size();
    const int xpos = setting("Window0Xpos"), ypos = setting("Window0Ypos");
    run_seconds(3); // the power-on screen is up

    activate_window();
    QTest::keyClick(window, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(full());
    EXPECT_EQ(setting("FullscreenEnabled"), 1);
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_EQ(status_bar_count(), 0);
    EXPECT_EQ(status_bar_of(window), nullptr);
    EXPECT_TRUE(cursor_hidden());
    EXPECT_EQ(canvas_widget()->size(), screen_size());
    EXPECT_EQ(window->canvas->picture.size(), screen_size());
    EXPECT_EQ(ui_window_slot_get(0)->canvas_width, canvas_before.width())
        << "the emulated picture keeps its size inside the screen";
    EXPECT_EQ(setting("Window0Xpos"), xpos) << "full screen's place is not saved as the window's";
    EXPECT_EQ(setting("Window0Ypos"), ypos);

    // The whole picture is there at once, centred: black around it, the
    // C64's colours inside.
    const QImage &shown = window->canvas->picture;
    const QSize screen = screen_size();
    const int left = (screen.width() - canvas_before.width()) / 2;
    const int top = (screen.height() - canvas_before.height()) / 2;
    ASSERT_GT(left, 0);
    ASSERT_GT(top, 0);
    EXPECT_EQ(shown.pixel(left - 1, top + 10) & 0xffffff, 0u);
    EXPECT_EQ(shown.pixel(left + 10, top - 1) & 0xffffff, 0u);
    EXPECT_NE(shown.pixel(left, top) & 0xffffff, 0u) << "the border's top-left corner";
    EXPECT_NE(shown.pixel(left + canvas_before.width() - 1, top + canvas_before.height() - 1)
                  & 0xffffff,
              0u);
    EXPECT_EQ(shown.pixel(left + canvas_before.width(), top + 10) & 0xffffff, 0u);

    QTest::keyClick(window, Qt::Key_Return, Qt::AltModifier);
    ui_drain_messages();
    EXPECT_FALSE(full());
    EXPECT_EQ(setting("FullscreenEnabled"), 0);
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_NE(status_bar_of(window), nullptr);
    EXPECT_EQ(status_bar_count(), 1);
    EXPECT_FALSE(cursor_hidden());
    EXPECT_EQ(canvas_widget()->size(), canvas_before);
    EXPECT_EQ(window->geometry(), before);
}

TEST_F(fullscreen_window, nested_suspensions_leave_once_and_the_last_resume_comes_back)
{
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    ASSERT_TRUE(full());
    fullscreen_suspend(window);
    EXPECT_FALSE(full());
    EXPECT_NE(status_bar_of(window), nullptr);
    fullscreen_suspend(window);
    fullscreen_resume(window);
    EXPECT_FALSE(full()) << "one suspension is still open";
    EXPECT_EQ(status_bar_count(), 1) << "leaving twice must not add a second bar";
    fullscreen_resume(window);
    EXPECT_TRUE(full());
    EXPECT_EQ(status_bar_count(), 0);

    // Switched off while a console holds it suspended: that console's
    // resume leaves the window as it is.
    fullscreen_suspend(window);
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    EXPECT_EQ(setting("FullscreenEnabled"), 0);
    EXPECT_EQ(status_bar_count(), 1);
    fullscreen_resume(window);
    EXPECT_FALSE(full());
    EXPECT_TRUE(window->menuBar()->isVisible());
}

TEST_F(fullscreen_window, a_message_box_in_a_small_mode_leaves_and_comes_back)
{
    ASSERT_EQ(resource_set("FullscreenWidth", 320), 0);
    ASSERT_EQ(resource_set("FullscreenHeight", 200), 0);
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    ASSERT_TRUE(full());
    bool full_meanwhile = true, hidden_meanwhile = true;
    show_real_box(&full_meanwhile, &hidden_meanwhile);
    EXPECT_FALSE(full_meanwhile);
    EXPECT_FALSE(hidden_meanwhile);
    EXPECT_TRUE(full());
    EXPECT_TRUE(cursor_hidden());
    EXPECT_EQ(fullscreen_suspension_count(), 0);
}

TEST_F(fullscreen_window, a_message_box_in_a_large_mode_shows_over_the_picture_with_a_cursor)
{
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    ASSERT_TRUE(full());
    bool full_meanwhile = false, hidden_meanwhile = true;
    show_real_box(&full_meanwhile, &hidden_meanwhile);
    EXPECT_TRUE(full_meanwhile);
    EXPECT_FALSE(hidden_meanwhile);
    EXPECT_TRUE(full());
    EXPECT_TRUE(cursor_hidden());
}

TEST_F(fullscreen_window, the_close_question_keeps_full_screen_on_no_and_ends_it_on_yes)
{
    ASSERT_EQ(resource_set("ConfirmOnExit", 1), 0);
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    ASSERT_TRUE(full());
    scripted_answer = UI_ANSWER_NO;
    EXPECT_EQ(ui_confirm_close(), 0);
    EXPECT_TRUE(full());
    EXPECT_TRUE(cursor_hidden());
    scripted_answer = UI_ANSWER_YES;
    EXPECT_EQ(ui_confirm_close(), 1);
    EXPECT_FALSE(full()) << "the window goes windowed before it is destroyed";
    EXPECT_EQ(fullscreen_suspension_count(), 1) << "no resume follows";
}

// Full screen shows the emulated screen as large as a whole factor allows
// (square pixels), on a screen smaller than the picture as large as its
// aspect allows; black bars fill the rest.
TEST_F(fullscreen_window, full_screen_scales_the_picture_keeping_its_aspect)
{
    run_seconds(3); // the power-on screen is up
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    ASSERT_TRUE(full());
    const int w = ui_window_slot_get(0)->canvas_width, h = ui_window_slot_get(0)->canvas_height;
    ASSERT_EQ(QSize(w, h), QSize(384, 272));
    struct scale_case {
        QSize screen;
        QRect target;
    };
    const scale_case cases[] = {
        {{1280, 1024}, {64, 104, 1152, 816}},
        {{1920, 1080}, {384, 132, 1152, 816}},
        {{800, 600}, {16, 28, 768, 544}},
        {{384, 272}, {0, 0, 384, 272}},
        {{320, 240}, {0, 7, 320, 226}},
    };
    for (const scale_case &c : cases) {
        QRect source, target;
        ASSERT_EQ(canvas_qt_scaled_view(window->canvas, c.screen, &source, &target), 1);
        EXPECT_EQ(source.size(), QSize(w, h));
        EXPECT_EQ(target, c.target) << c.screen.width() << "x" << c.screen.height();
    }
    // What the widget paints: the C64's picture where the view says, black
    // around it.
    run_frames(2);
    ui_drain_messages();
    const QImage shown = canvas_widget()->grab().toImage();
    QRect source, target;
    ASSERT_EQ(canvas_qt_scaled_view(window->canvas, shown.size(), &source, &target), 1);
    QRect painted;
    for (int y = 0; y < shown.height(); y++)
        for (int x = 0; x < shown.width(); x++)
            if ((shown.pixel(x, y) & 0xffffff) != 0)
                painted |= QRect(x, y, 1, 1);
    EXPECT_EQ(painted, target);
    EXPECT_GT(target.width(), w) << "the picture is scaled up";
}

TEST_F(fullscreen_window, a_new_picture_size_waits_for_the_end_of_full_screen)
{
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    ASSERT_TRUE(full());
    ui_resize_emulation_window(window, 200, 150);
    EXPECT_EQ(canvas_widget()->size(), screen_size());
    EXPECT_EQ(ui_window_slot_get(0)->canvas_width, 200);
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    EXPECT_EQ(canvas_widget()->size(), QSize(200, 150));
    EXPECT_EQ(window->canvas->picture.size(), QSize(200, 150));
}

TEST_F(fullscreen_window, the_screens_are_the_devices_each_with_its_current_mode)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    ASSERT_EQ(fullscreen_devices().size(), static_cast<size_t>(screens.size()));
    ASSERT_EQ(fullscreen_modes().size(), static_cast<size_t>(screens.size()));
    for (int i = 0; i < screens.size(); i++) {
        EXPECT_EQ(fullscreen_devices()[i].description, screens[i]->name().toStdString());
        EXPECT_EQ(fullscreen_devices()[i].primary, screens[i] == QGuiApplication::primaryScreen());
        const fullscreen_mode &m = fullscreen_modes()[i];
        EXPECT_EQ(m.device, i);
        EXPECT_EQ(QSize(m.width, m.height), screens[i]->geometry().size());
        EXPECT_EQ(m.bits, 32);
    }
    // A device past the list is the primary screen.
    ASSERT_EQ(resource_set("FullscreenDevice", 9), 0);
    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    EXPECT_TRUE(full());
    EXPECT_EQ(window->screen(), QGuiApplication::primaryScreen());
}

// qarn -fullscreen: the window opens without a status bar and takes the
// screen at the end of the canvas's opening.
// The window opens once per process: when an earlier case of this program
// already opened it, the case runs alone in a child process of this same
// program, which opens it afresh.
struct fullscreen_at_open : fullscreen_window {
    bool ran_in_child = false;

    fullscreen_at_open() { start_options = {"-fullscreen"}; }

    void SetUp() override
    {
        if (ui_window_slot_count() >= 1 && ui_window_slot_get(0)->window != nullptr) {
            ran_in_child = true;
            run_in_child();
            return;
        }
        fullscreen_window::SetUp();
    }
    void TearDown() override
    {
        if (!ran_in_child)
            fullscreen_window::TearDown();
    }

    static void run_in_child()
    {
        const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter = QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name());
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {filter});
        ASSERT_TRUE(child.waitForStarted(30000)) << child.errorString().toStdString();
        const bool finished = child.waitForFinished(120000);
        const std::string output = child.readAll().toStdString();
        if (!finished)
            child.kill();
        ASSERT_TRUE(finished) << "the child did not end in time:\n" << output;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(child.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
};

TEST_F(fullscreen_at_open, the_window_opens_full_screen_and_gets_its_status_bar_when_it_ends)
{
    if (ran_in_child)
        return; // the child checked all of what follows
    EXPECT_TRUE(full());
    EXPECT_EQ(status_bar_count(), 0);
    EXPECT_FALSE(window->menuBar()->isVisible());
    EXPECT_EQ(canvas_widget()->size(), screen_size());
    run_seconds(3);
    ui_drain_messages();
    const QImage &shown = window->canvas->picture;
    EXPECT_NE(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xffffff, 0u)
        << "the picture is drawn at the screen's centre";

    ui_dispatch_command(UI_CMD_FULLSCREEN, window);
    EXPECT_FALSE(full());
    EXPECT_EQ(setting("FullscreenEnabled"), 0);
    EXPECT_NE(status_bar_of(window), nullptr);
    EXPECT_TRUE(window->menuBar()->isVisible());
    EXPECT_EQ(canvas_widget()->size(),
              QSize(ui_window_slot_get(0)->canvas_width, ui_window_slot_get(0)->canvas_height));
    EXPECT_EQ(window->height(),
              window->menuBar()->height() + canvas_widget()->height() + status_bar_height());
}

} // namespace
