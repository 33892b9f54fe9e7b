// The file dialogs of the emulation window: the contents panel beside the
// file list shows a disk's directory and a tape's entries as the user
// selects them, a double click on a program's line starts that program,
// and the new-image controls make a blank image of every kind that the
// dialog then attaches, formatted with the name and ID typed.
#include "emulation_window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "core/heap_string.h"
#include "core/ui_status.h"
#include "frontend/ui_file_dialog.h"
#include "media/attach.h"
#include "media/imagelist.h"
#include "media/tape.h"
#include "support/basic_program.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/tape_image.h"
#include "support/temp_dir.h"

namespace {

// The bytes are a whole program file, the two-byte load address in front included: a disk stores
// them as they are, while write_tape() has to take the address off.
std::vector<uint8_t> program_bytes(const std::string &text)
{
    const std::string file = basic_print_program_file(text);
    return std::vector<uint8_t>(file.begin(), file.end());
}

// A disk and a tape with three programs each.
std::string write_disk(const temp_dir &dir)
{
    d64_image disk = d64_formatted("THREE PROGRAMS", "TP");
    d64_add_file(disk, "FIRST", 0x82, program_bytes("DISK FIRST"));
    d64_add_file(disk, "SECOND", 0x82, program_bytes("DISK SECOND"));
    d64_add_file(disk, "THIRD", 0x82, program_bytes("DISK THIRD"));
    return dir.write("three.d64", std::string(disk.bytes.begin(), disk.bytes.end()));
}

std::string write_tape(const temp_dir &dir)
{
    t64_test_image tape;
    tape.tape_name = "TAPE OF THREE";
    for (const char *name : {"ALPHA", "BRAVO", "CHARLIE"}) {
        std::vector<uint8_t> bytes = program_bytes(std::string("TAPE ") + name);
        // A tape entry carries its load address, 0x0801, in a field of its own, so the first two
        // bytes of the program file are skipped. Leaving them in would shift the program by two
        // bytes in memory.
        tape.files.push_back({name, 0x0801, std::vector<uint8_t>(bytes.begin() + 2, bytes.end())});
    }
    return dir.write("three.t64", tape_bytes_as_string(tape.bytes()));
}

// The dialog in front, or null when no modal widget is up or when it is something other than a
// file dialog.
QFileDialog *open_dialog(void)
{
    return qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
}

// A dialog without a contents panel and a panel without lines both give an empty list. A test that
// expects emptiness therefore has to see lines from the same dialog first.
QStringList contents_of(QFileDialog *dialog)
{
    QStringList lines;
    auto *list = dialog->findChild<QListWidget *>("imageContents");
    for (int i = 0; list != nullptr && i < list->count(); i++)
        lines << list->item(i)->text();
    return lines;
}

// Drives modal dialogs from inside. A modal dialog keeps control in its own event loop, so the
// test's steps cannot simply follow the trigger; a timer runs them from within that loop.
class file_dialog_test : public emulation_window_test {
protected:
    // Runs the command; once its dialog is up, act runs on it (once).
    // Whether the dialog came.
    bool with_dialog(int command, const std::function<void(QFileDialog *)> &act)
    {
        // The lambda holds done and act by reference. That holds up because the timer is local
        // too: its destruction ends the connection before either of them goes out of scope.
        bool done = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QFileDialog *dialog = open_dialog();
            // The timer keeps firing until the function returns, both before the dialog is up and
            // after act has run; those ticks end here.
            if (dialog == nullptr || done)
                return;
            // Set before act runs, not after: act may process events itself, as the double-click
            // test does while it waits for the window, and the timer would then start act a second
            // time inside the first.
            done = true;
            act(dialog);
            // If act accepted the dialog it is no longer the active one. Otherwise it is cancelled
            // here, so the modal loop ends even when act only looked at something or an ASSERT in
            // it failed. Such an ASSERT leaves act alone: with_dialog still returns true and the
            // test goes on.
            if (open_dialog() == dialog)
                dialog->reject();
        });
        // An interval of zero fires on each pass of whichever event loop is running, the dialog's
        // own included.
        answer.start(0);
        item(command)->trigger();
        // Covers a dialog that comes up only while the machine runs, not within trigger() itself.
        // After 50 frames without one the result is false, so a missing dialog fails the test
        // instead of hanging it.
        for (int frame = 0; frame < 50 && !done; frame++)
            run_frames(1);
        return done;
    }
};

TEST_F(file_dialog_test, the_contents_panel_lists_the_disk_or_tape_selected)
{
    temp_dir files;
    const std::string disk = write_disk(files), tape = write_tape(files);
    // The panel belongs to the dialog, so its lines are copied out while it is open and checked
    // after it has closed.
    QStringList disk_lines, tape_lines, after_folder;
    QString accept_text;
    ASSERT_TRUE(with_dialog(UI_CMD_AUTOSTART, [&](QFileDialog *dialog) {
        accept_text = dialog->labelText(QFileDialog::Accept);
        // The signals are emitted by hand in place of a user's selection, and the panel is read on
        // the very next line: it has to be filled before the emit returns.
        Q_EMIT dialog->currentChanged(QString::fromStdString(disk));
        disk_lines = contents_of(dialog);
        Q_EMIT dialog->currentChanged(QString::fromStdString(tape));
        tape_lines = contents_of(dialog);
        Q_EMIT dialog->directoryEntered(QString::fromStdString(files.path));
        after_folder = contents_of(dialog);
    }));
    EXPECT_EQ(accept_text, "&Attach");
    ASSERT_EQ(disk_lines.size(), 5) << disk_lines.join("\n").toStdString();
    EXPECT_TRUE(disk_lines[0].contains("THREE PROGRAMS", Qt::CaseInsensitive)) << disk_lines[0].toStdString();
    EXPECT_TRUE(disk_lines[1].contains("\"FIRST\"", Qt::CaseInsensitive)) << disk_lines[1].toStdString();
    EXPECT_TRUE(disk_lines[3].contains("\"THIRD\"", Qt::CaseInsensitive)) << disk_lines[3].toStdString();
    EXPECT_TRUE(disk_lines[4].contains("BLOCKS FREE", Qt::CaseInsensitive)) << disk_lines[4].toStdString();
    ASSERT_GE(tape_lines.size(), 4) << tape_lines.join("\n").toStdString();
    EXPECT_TRUE(tape_lines[0].contains("TAPE OF THREE", Qt::CaseInsensitive)) << tape_lines[0].toStdString();
    EXPECT_TRUE(tape_lines[1].contains("ALPHA", Qt::CaseInsensitive)) << tape_lines[1].toStdString();
    EXPECT_TRUE(tape_lines[3].contains("CHARLIE", Qt::CaseInsensitive)) << tape_lines[3].toStdString();
    EXPECT_TRUE(after_folder.isEmpty());
    EXPECT_TRUE(scripted_boxes.empty());
}

// The third program's line is the fourth of the list (the header first).
TEST_F(file_dialog_test, a_double_click_on_the_third_program_starts_it)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir files;
    struct start_case {
        std::string image;
        const char *printed, *not_printed;
    };
    // Both images are written before the first start. The tape comes last, which the check of the
    // last file name after the loop relies on.
    const start_case cases[] = {
        {write_disk(files), "DISK THIRD", "DISK FIRST"},
        {write_tape(files), "TAPE CHARLIE", "TAPE ALPHA"},
    };
    for (const start_case &c : cases) {
        SCOPED_TRACE(c.image);
        ASSERT_TRUE(with_dialog(UI_CMD_AUTOSTART, [&](QFileDialog *dialog) {
            Q_EMIT dialog->currentChanged(QString::fromStdString(c.image));
            auto *list = dialog->findChild<QListWidget *>("imageContents");
            ASSERT_NE(list, nullptr);
            ASSERT_GT(list->count(), 3);
            QListWidgetItem *third = list->item(3);
            // The clicks need real positions, and those exist only once the dialog is shown and
            // laid out. The wait processes events, so the timer of with_dialog ticks during it.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            list->scrollToItem(third);
            QCoreApplication::processEvents(); // the list lays its new lines out
            // The mouse events go to the viewport, not to the list itself, because
            // visualItemRect() gives its rectangle in viewport coordinates.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualItemRect(third).center());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                               list->visualItemRect(third).center());
        }));
        // Each program prints its own text. Seeing the third's without the first's proves that the
        // chosen line was started and not simply the first program of the image.
        EXPECT_TRUE(test_machine_run_until_line(c.printed, 60)) << screen_text_all();
        EXPECT_FALSE(screen_text_contains(c.not_printed)) << screen_text_all();
        // The message may index the first box: it is evaluated only when the expectation fails,
        // and then there is at least one.
        EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
        // The next image starts from a freshly reset machine, without this program's output on the
        // screen.
        machine_request_reset(1);
        ASSERT_TRUE(test_machine_run_until_screen("READY.", 10));
    }
    EXPECT_STREQ(ui_file_last_name(UI_KIND_AUTOSTART), "three.t64");
    EXPECT_EQ(std::string(ui_initial_dir("Autostart")), files.path);
}

// Each type of the list, and a TAP from the tape dialog; the dialog shows
// the new file, so confirming it attaches it.
TEST_F(file_dialog_test, a_blank_image_of_each_kind_is_made_formatted_and_attached)
{
    temp_dir files;
    // The index serves twice, for the table entry and for the row of the type list in the dialog,
    // so both must keep the same order. It also makes the names distinct: type 0 gives blank0,
    // type 1 blank1.
    for (int type = 0; type < ui_new_image_type_count; type++) {
        const std::string extension = ui_new_image_types[type].extension;
        SCOPED_TRACE(extension);
        const std::string name = "blank" + std::to_string(type);
        ASSERT_TRUE(with_dialog(40009, [&](QFileDialog *dialog) {
            dialog->setDirectory(QString::fromStdString(files.path));
            dialog->findChild<QLineEdit *>("fileNameEdit")->setText(QString::fromStdString(name));
            dialog->findChild<QLineEdit *>("newImageName")->setText("fresh disk");
            dialog->findChild<QLineEdit *>("newImageId")->setText("fd");
            dialog->findChild<QComboBox *>("newImageType")->setCurrentIndex(type);
            dialog->findChild<QPushButton *>("createImage")->click();
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base class is allowed and, being virtual, still runs the file dialog's own version.
            static_cast<QDialog *>(dialog)->accept();
        }));
        // Only the bare name was typed, so this path also checks that the dialog added the
        // extension of the chosen type.
        const std::string path = files.file(name + "." + extension);
        const char *attached = attach_unit_image_name(8);
        ASSERT_NE(attached, nullptr);
        EXPECT_EQ(std::string(attached), path);
        // The listing is the caller's to free. It is copied into a string first, so the failure
        // messages below can still print it. The search is for capitals although the name and ID
        // were typed in small letters.
        char *listing = image_listing_text(IMAGE_LISTING_DISK, path.c_str(), 0, IMAGE_LISTING_HOST_TEXT);
        ASSERT_NE(listing, nullptr);
        const std::string text = listing;
        heap_free(listing);
        EXPECT_NE(text.find("FRESH DISK"), std::string::npos) << text;
        EXPECT_NE(text.find("FD"), std::string::npos) << text;
        EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
    }
    // Each new image took the place of the one before in unit 8; the last is detached here so that
    // later cases find the drive empty.
    attach_detach_unit_image(8);

    ASSERT_TRUE(with_dialog(40013, [&](QFileDialog *dialog) {
        dialog->setDirectory(QString::fromStdString(files.path));
        // The tape dialog makes one kind of image only, so it has no type list, and the name typed
        // must come out with .tap.
        EXPECT_EQ(dialog->findChild<QComboBox *>("newImageType"), nullptr);
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("take");
        dialog->findChild<QPushButton *>("createImage")->click();
        static_cast<QDialog *>(dialog)->accept();
    }));
    ASSERT_NE(tape_current_tape(), nullptr);
    ASSERT_NE(tape_current_tape()->name, nullptr);
    EXPECT_EQ(std::string(tape_current_tape()->name), files.file("take.tap"));
    EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
    tape_detach_file(1);
}

// Creating over an existing file asks first; an empty name says so.
TEST_F(file_dialog_test, creating_an_image_asks_before_overwriting_and_needs_a_name)
{
    temp_dir files;
    // The content is no disk image at all, just a text that any overwriting would change.
    const std::string kept = files.write("kept.d64", "precious");
    scripted_answer = UI_ANSWER_NO;
    ASSERT_TRUE(with_dialog(40009, [&](QFileDialog *dialog) {
        dialog->setDirectory(QString::fromStdString(files.path));
        // Two attempts in one dialog, and the order of the boxes follows them: first the empty
        // name, then the name that is taken. The dialog is not accepted, so with_dialog cancels it
        // and nothing is attached.
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("");
        dialog->findChild<QPushButton *>("createImage")->click();
        dialog->findChild<QLineEdit *>("fileNameEdit")->setText("kept");
        dialog->findChild<QPushButton *>("createImage")->click();
    }));
    ASSERT_EQ(scripted_boxes.size(), 2u);
    EXPECT_EQ(scripted_boxes[0].text, "Please enter a filename.");
    EXPECT_EQ(scripted_boxes[1].text, "Overwrite existing image?");
    EXPECT_EQ(scripted_boxes[1].title, "QARN question");
    EXPECT_EQ(files.read("kept.d64"), "precious");
}

// The snapshot save dialog's two boxes decide what the file holds; both
// start unchecked.
TEST_F(file_dialog_test, the_snapshot_save_dialog_offers_roms_and_disks)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    temp_dir files;
    bool unchecked = false;
    ASSERT_TRUE(with_dialog(UI_CMD_SNAPSHOT_SAVE, [&](QFileDialog *dialog) {
        auto *roms = dialog->findChild<QCheckBox *>("saveRoms");
        auto *disks = dialog->findChild<QCheckBox *>("saveDisks");
        ASSERT_NE(roms, nullptr);
        ASSERT_NE(disks, nullptr);
        unchecked = !roms->isChecked() && !disks->isChecked();
        roms->setChecked(true);
        dialog->selectFile(QString::fromStdString(files.file("with_roms")));
        static_cast<QDialog *>(dialog)->accept();
    }));
    EXPECT_TRUE(unchecked);
    const std::string with_roms = files.read("with_roms.qsf");
    ASSERT_FALSE(with_roms.empty());
    // The second save leaves the boxes alone. Had the ROM box kept its tick from the first dialog,
    // both files would hold the ROMs and the size comparison below would fail.
    ASSERT_TRUE(with_dialog(UI_CMD_SNAPSHOT_SAVE, [&](QFileDialog *dialog) {
        dialog->selectFile(QString::fromStdString(files.file("plain")));
        static_cast<QDialog *>(dialog)->accept();
    }));
    const std::string plain = files.read("plain.qsf");
    // The three ROMs come to 20480 bytes. The comparison asks for more than 16384, which leaves
    // 4096 bytes of room for other differences between the two files.
    ASSERT_FALSE(plain.empty());
    // The ROMs (8 KB Kernal, 8 KB BASIC, 4 KB characters) make the file longer.
    EXPECT_GT(with_roms.size(), plain.size() + 16384) << with_roms.size() << " " << plain.size();
    EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
}

// Alt+U: the save dialog names the WAV file, the sound goes into it until
// Alt+U again gives back the device that played before.
TEST_F(file_dialog_test, alt_u_records_the_sound_into_a_wav_file_and_back)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    const char *device = nullptr;
    ASSERT_EQ(resource_get("SoundDeviceName", &device), 0);
    // Copied, because the pointer refers to a setting that the recording is about to change.
    const std::string before = device != nullptr ? device : "";
    // If the device were already the WAV writer, getting it back at the end would prove nothing.
    ASSERT_NE(before, "wav");
    temp_dir files;
    ASSERT_TRUE(with_dialog(UI_CMD_SOUNDSHOT, [&](QFileDialog *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Save sound file");
        EXPECT_EQ(dialog->nameFilters().first(), "Sound files (*.wav)");
        dialog->selectFile(QString::fromStdString(files.file("take")));
        static_cast<QDialog *>(dialog)->accept();
    }));
    ASSERT_EQ(resource_get("SoundDeviceName", &device), 0);
    EXPECT_STREQ(device, "wav");
    EXPECT_EQ(setting("Sound"), 1);
    EXPECT_STREQ(ui_status_get()->text, "Recording wav...");
    run_seconds(1);
    // The second time stops at once, with no dialog.
    item(UI_CMD_SOUNDSHOT)->trigger();
    // The command gets two frames to take effect before the device is read again.
    run_frames(2);
    ASSERT_EQ(resource_get("SoundDeviceName", &device), 0);
    EXPECT_EQ(std::string(device != nullptr ? device : ""), before);
    EXPECT_STREQ(ui_status_get()->text, "");
    const std::string wav = files.read("take.wav");
    // 44 bytes are the usual WAV header; the 8000 on top are a floor for one emulated second of
    // sound, not its exact size.
    ASSERT_GT(wav.size(), 44u + 8000u) << "a second of sound";
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
}

// The filter a dialog ended with, cancelled or not, is the one the next
// dialog that has it offers first; one without it offers its first.
TEST_F(file_dialog_test, the_filter_picked_last_is_offered_again)
{
    // The remembered filter outlives a dialog and a test case, so it is cleared before the first
    // dialog and again at the end. Without that the result would depend on which cases ran
    // earlier.
    ui_file_reset_history();
    const QString zipped = QString::fromStdString(ui_file_filter_qt_text(5));
    QString first_disk, then_disk, snapshot_first;
    // Four dialogs in a row, each reading what the one before left: the tape dialog picks the
    // filter, the disk dialog must offer it and picks another, autostart must offer that one, and
    // the snapshot dialog, which has neither, falls back to its first.
    ASSERT_TRUE(with_dialog(40013, [&](QFileDialog *dialog) {
        ASSERT_TRUE(dialog->nameFilters().contains(zipped));
        dialog->selectNameFilter(zipped);
    })); // cancelled
    ASSERT_TRUE(with_dialog(40009, [&](QFileDialog *dialog) {
        // Read before the next line selects another filter, or the test would see its own choice.
        then_disk = dialog->selectedNameFilter();
        dialog->selectNameFilter(dialog->nameFilters().at(1)); // the disk images
    }));
    EXPECT_EQ(then_disk, zipped);
    ASSERT_TRUE(with_dialog(UI_CMD_AUTOSTART, [&](QFileDialog *dialog) {
        first_disk = dialog->selectedNameFilter();
    }));
    EXPECT_TRUE(first_disk.startsWith("Disk image files")) << first_disk.toStdString();
    // The snapshot dialog has none of them: its first filter, all files.
    ASSERT_TRUE(with_dialog(UI_CMD_SNAPSHOT_LOAD, [&](QFileDialog *dialog) {
        snapshot_first = dialog->selectedNameFilter();
    }));
    EXPECT_EQ(snapshot_first, "All files (*)");
    ui_file_reset_history();
}

} // namespace
