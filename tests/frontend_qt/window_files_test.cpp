// Files through the emulation window: dropped files autostart the first of
// them only, a file that cannot start says so once; quick snapshots made
// with Alt+S go to the per-user C64 data folder under the next free number
// and Alt+L takes the newest back.
#include "emulation_window_fixture.h"

#include <sys/stat.h>

#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <iterator>

#include "core/ui_status.h"
#include "machine/c64mem.h"
#include "support/basic_program.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {


// Drags the files over the window and drops them, as a file manager does;
// whether the window took the drag.
bool drop_files(ui_window *window, const std::vector<std::string> &files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string &f : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
    data.setUrls(urls);
    const QPoint at(window->width() / 2, window->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    return true;
}

TEST_F(emulation_window_test, dropped_files_autostart_the_first_only)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir files;
    std::string first = files.write("first.prg", basic_print_program_file("DROPPED FIRST"));
    std::string second = files.write("second.prg", basic_print_program_file("DROPPED SECOND"));
    ASSERT_TRUE(drop_files(window, {first, second}));
    EXPECT_TRUE(test_machine_run_until_line("DROPPED FIRST", 15)) << screen_text_all();
    run_seconds(2);
    EXPECT_FALSE(screen_text_contains("DROPPED SECOND")) << screen_text_all();
    EXPECT_TRUE(scripted_boxes.empty());
}

TEST_F(emulation_window_test, a_dropped_file_that_cannot_start_says_so_once)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir files;
    std::string second = files.write("second.prg", basic_print_program_file("DROPPED SECOND"));
    ASSERT_TRUE(drop_files(window, {files.file("missing.prg"), second}));
    ASSERT_EQ(scripted_boxes.size(), 1u);
    EXPECT_EQ(scripted_boxes[0].text, "Cannot autostart specified file.");
    EXPECT_EQ(scripted_boxes[0].title, "QARN Error!");
    // Nothing else changes: the second file is not tried in its place.
    run_seconds(8);
    EXPECT_FALSE(screen_text_contains("DROPPED SECOND")) << screen_text_all();
    EXPECT_TRUE(screen_text_contains("READY.")) << screen_text_all();
    EXPECT_EQ(scripted_boxes.size(), 1u);
}

bool exists(const std::string &name)
{
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

// A stretch of RAM BASIC leaves alone while it waits at its prompt.
constexpr uint16_t MARK_AT = 0xc000;

void mark_ram(uint8_t value)
{
    for (int i = 0; i < 256; i++)
        mem_main_ram[MARK_AT + i] = static_cast<uint8_t>(value + i);
}

bool ram_marked(uint8_t value)
{
    for (int i = 0; i < 256; i++)
        if (mem_main_ram[MARK_AT + i] != static_cast<uint8_t>(value + i))
            return false;
    return true;
}

TEST_F(emulation_window_test, quick_snapshots_take_the_next_number_and_the_newest_comes_back)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    activate_window();
    const std::string folder = test_machine_home_file("data/qarn/C64");
    ASSERT_FALSE(exists(folder + "/quicksnap0.qsf"));

    // The save is a trap taken between two instructions: it needs the
    // processor to run a little.
    mark_ram(0x10);
    QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
    run_frames(5);
    EXPECT_TRUE(exists(folder + "/quicksnap0.qsf"));
    EXPECT_FALSE(exists(folder + "/quicksnap1.qsf"));
    // No dialog: the status bar tells what was written.
    EXPECT_STREQ(ui_status_get()->text, "Saved snapshot quicksnap0.qsf");

    mark_ram(0x20);
    QTest::keyClick(window, Qt::Key_S, Qt::AltModifier);
    run_frames(5);
    EXPECT_TRUE(exists(folder + "/quicksnap0.qsf"));
    EXPECT_TRUE(exists(folder + "/quicksnap1.qsf"));

    mark_ram(0x30);
    QTest::keyClick(window, Qt::Key_L, Qt::AltModifier);
    run_frames(5);
    EXPECT_TRUE(ram_marked(0x20)) << "the machine as at the second save";
    EXPECT_STREQ(ui_status_get()->text, "Loaded snapshot quicksnap1.qsf");
    EXPECT_TRUE(scripted_boxes.empty());
    EXPECT_TRUE(test_machine_run_until_screen("READY.", 1));
}

// A start without a disk has detached nothing the user would care about.
TEST_F(emulation_window_test, a_start_without_a_disk_shows_no_detached_device)
{
    run_frames(2);
    EXPECT_EQ(std::string(ui_status_get()->text).find("Detached"), std::string::npos)
        << ui_status_get()->text;
}

// Save screenshot (Alt+C): the filter chosen in the save dialog gives a name typed without
// an extension both the extension and the picture format; a name with a
// writer's extension keeps it and its format.
TEST_F(emulation_window_test, a_screenshot_takes_the_format_and_extension_of_the_chosen_filter)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    activate_window();
    struct shot_case {
        const char *filter, *typed, *written, *signature;
    };
    const shot_case cases[] = {
        {"PNG files (*.png)", "shot", "shot.png", "\x89PNG"},
        {"BMP files (*.bmp)", "plain", "plain.bmp", "BM"},
        {"PNG files (*.png)", "named.bmp", "named.bmp", "BM"},
    };
    temp_dir files;
    for (const shot_case &c : cases) {
        SCOPED_TRACE(c.typed);
        bool answered = false;
        // The key's command may run at the next frame: the answer waits
        // for the dialog.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr || answered)
                return;
            answered = true;
            dialog->selectNameFilter(c.filter);
            dialog->selectFile(QString::fromStdString(files.file(c.typed)));
            static_cast<QDialog *>(dialog)->accept(); // the dialog's own checks run
        });
        answer.start(0);
        item(UI_CMD_SCREENSHOT)->trigger();
        for (int frame = 0; frame < 50 && !answered; frame++)
            run_frames(1);
        answer.stop();
        ASSERT_TRUE(answered);
        std::ifstream in(files.file(c.written), std::ios::binary);
        ASSERT_TRUE(in) << c.written;
        std::string head(4, '\0');
        in.read(head.data(), 4);
        EXPECT_EQ(head.rfind(c.signature, 0), 0u) << c.written;
        EXPECT_EQ(std::string(ui_status_get()->text), std::string("Saved screenshot ") + c.written);
    }
}

} // namespace
