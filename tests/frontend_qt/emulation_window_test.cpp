// The emulation window on the desktop: it shows the running C64 at its
// size and at double size, pixel for pixel in the palette's colours; its
// title carries the speed and the pause state; closing it asks when asked
// to, saves the settings when asked to, and ends the program only after a
// Yes.
#include "emulation_window_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QPixmap>

#include <fstream>
#include <iterator>

#include "support/power_on_screen.h"

namespace {

// The canvas as the widget paints it, compared with the power-on screen.
int canvas_mismatches(QWidget *canvas, const std::string &chargen, int scale, std::string *first)
{
    QImage shown = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.width() != POWER_ON_WIDTH * scale || shown.height() != POWER_ON_HEIGHT * scale) {
        *first = "canvas of " + std::to_string(shown.width()) + "x" + std::to_string(shown.height());
        return -1;
    }
    factory_palette colors;
    return power_on_compare(
        chargen, scale,
        [&](int x, int y) {
            QRgb rgb = shown.pixel(x, y);
            return colors.index_of(static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)),
                                   static_cast<uint8_t>(qBlue(rgb)));
        },
        first);
}

TEST_F(emulation_window_test, shows_the_power_on_screen_at_single_and_double_size)
{
    std::string chargen = power_on_read_chargen(roms);
    ASSERT_EQ(chargen.size(), 4096u);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(canvas_widget()->size(), QSize(POWER_ON_WIDTH, POWER_ON_HEIGHT));
    const QSize single_window = window->size();
    EXPECT_GT(single_window.height(), POWER_ON_HEIGHT) << "the menu bar sits above the canvas";

    run_seconds(3);
    ui_drain_messages();
    std::string first;
    EXPECT_EQ(canvas_mismatches(canvas_widget(), chargen, 1, &first), 0) << first;

    ASSERT_EQ(resource_set("VICIIDoubleSize", 1), 0);
    run_frames(2);
    ui_drain_messages();
    EXPECT_EQ(canvas_widget()->size(), QSize(2 * POWER_ON_WIDTH, 2 * POWER_ON_HEIGHT));
    EXPECT_EQ(ui_window_slot_get(0)->canvas_width, 2 * POWER_ON_WIDTH);
    EXPECT_EQ(ui_window_slot_get(0)->canvas_height, 2 * POWER_ON_HEIGHT);
    EXPECT_EQ(window->width(), single_window.width() + POWER_ON_WIDTH) << "the window grew with it";
    EXPECT_EQ(window->height(), single_window.height() + POWER_ON_HEIGHT);
    EXPECT_EQ(canvas_mismatches(canvas_widget(), chargen, 2, &first), 0) << first;

    // And back: the window shrinks to the single-size canvas again.
    ASSERT_EQ(resource_set("VICIIDoubleSize", 0), 0);
    run_frames(2);
    ui_drain_messages();
    EXPECT_EQ(window->size(), single_window);
    EXPECT_EQ(canvas_mismatches(canvas_widget(), chargen, 1, &first), 0) << first;
}

TEST_F(emulation_window_test, title_shows_the_rounded_speed_warp_and_pause_state)
{
    const std::string title = ui_window_slot_get(0)->title;
    ASSERT_FALSE(title.empty());
    struct speed_case {
        float speed, fps;
        int warp;
        std::string shown;
    };
    const speed_case cases[] = {
        {99.6f, 50.4f, 0, title + " at 100% speed, 50 fps"},
        {99.4f, 49.5f, 0, title + " at 99% speed, 50 fps"},
        {812.0f, 406.2f, 1, title + " at 812% speed, 406 fps (warp)"},
    };
    for (const speed_case &c : cases) {
        ui_show_speed(c.speed, c.fps, c.warp);
        EXPECT_EQ(window->windowTitle().toStdString(), c.shown);
    }

    // The processor does not run between the two: the pause loop, a trap
    // taken at the next instruction, would wait for the resume.
    ASSERT_EQ(ui_is_paused(), 0);
    ui_dispatch_command(UI_CMD_PAUSE, window);
    EXPECT_EQ(ui_is_paused(), 1);
    ui_dispatch_command(UI_CMD_PAUSE, window);
    EXPECT_EQ(ui_is_paused(), 0);
    EXPECT_EQ(window->windowTitle().toStdString(), title + " (resumed)");
}

// ---- closing the window ------------------------------------------------------

struct close_case {
    const char *name;
    int confirm_on_exit, save_on_exit;
    int answer;          // to the question, when it is asked
    bool settings_fail;  // the settings folder cannot be made
    bool closes;         // the window goes and the program is to end
    bool writes;         // qarn.ini is written
    const char *error;   // the error box after the question, if any
};

const close_case close_cases[] = {
    {"no_question_saves_settings", 0, 1, UI_ANSWER_NO, false, true, true, nullptr},
    {"answer_no_keeps_window_and_writes_nothing", 1, 1, UI_ANSWER_NO, false, false, false, nullptr},
    {"answer_yes_closes_without_saving", 1, 0, UI_ANSWER_YES, false, true, false, nullptr},
    {"settings_not_saved_still_closes", 0, 1, UI_ANSWER_NO, true, true, false,
     "Cannot save settings."},
};

bool exists(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// The window and the machine last for the whole process: each case leaves
// the window shown, no quit pending (the next pump would end the program
// with exit(0), reporting success), no settings file, and the two close
// settings as it found them.
class window_close_test : public emulation_window_test,
                          public ::testing::WithParamInterface<close_case> {
protected:
    int confirm_before = 0, save_before = 0;

    void SetUp() override
    {
        emulation_window_test::SetUp();
        confirm_before = setting("ConfirmOnExit");
        save_before = setting("SaveResourcesOnExit");
    }
    void TearDown() override
    {
        ui_cancel_quit();
        if (window == nullptr)
            return;
        const std::string folder = test_machine_home_file("config/qarn");
        struct stat st;
        if (stat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            unlink(folder.c_str());
        const std::string settings = test_machine_home_file("config/qarn/qarn.ini");
        unlink(settings.c_str());
        unlink((settings.substr(0, settings.size() - 1) + "~").c_str());
        resource_set("ConfirmOnExit", confirm_before);
        resource_set("SaveResourcesOnExit", save_before);
        window->closed = 0;
        window->show();
        ui_drain_messages();
    }
};

std::string read_file(const std::string &name)
{
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_P(window_close_test, close_asks_saves_and_ends_as_the_settings_say)
{
    const close_case &c = GetParam();
    const std::string settings = test_machine_home_file("config/qarn/qarn.ini");
    ASSERT_FALSE(exists(settings));
    ASSERT_EQ(resource_set("ConfirmOnExit", c.confirm_on_exit), 0);
    ASSERT_EQ(resource_set("SaveResourcesOnExit", c.save_on_exit), 0);
    if (c.settings_fail) {
        // A file where the settings folder belongs: no folder, no file.
        const std::string folder = test_machine_home_file("config/qarn");
        rmdir(folder.c_str());
        mkdir(test_machine_home_file("config").c_str(), 0700);
        std::ofstream(folder) << "in the way\n";
    }
    scripted_answer = c.answer;

    window->close();

    size_t box = 0;
    if (c.confirm_on_exit) {
        ASSERT_GE(scripted_boxes.size(), 1u);
        EXPECT_EQ(scripted_boxes[0].text,
                  "Do you really want to exit?\n\nAll the data present in the emulated RAM will be "
                  "lost.");
        EXPECT_EQ(scripted_boxes[0].title, "QARN");
        EXPECT_TRUE(scripted_boxes[0].style & UI_BOX_YES_NO);
        EXPECT_TRUE(scripted_boxes[0].style & UI_BOX_DEFAULT_SECOND) << "No is the default";
        box = 1;
    }
    if (c.error != nullptr) {
        ASSERT_EQ(scripted_boxes.size(), box + 1);
        EXPECT_EQ(scripted_boxes[box].text, c.error);
        EXPECT_EQ(scripted_boxes[box].title, "QARN Error!");
    } else {
        EXPECT_EQ(scripted_boxes.size(), box);
    }
    EXPECT_EQ(window->isVisible(), !c.closes);
    // The quit request is taken by the next pump (exit(0)): no pump here.
    EXPECT_EQ(ui_quit_requested() != 0, c.closes);
    EXPECT_EQ(exists(settings), c.writes);
    if (c.writes) {
        EXPECT_NE(read_file(settings).find("SaveResourcesOnExit=1"), std::string::npos)
            << read_file(settings);
    }
}

INSTANTIATE_TEST_SUITE_P(settings, window_close_test, ::testing::ValuesIn(close_cases),
                         [](const ::testing::TestParamInfo<close_case> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
