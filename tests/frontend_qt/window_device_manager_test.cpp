// The "Device manager" sheet over the running machine: each page shows
// what its unit is, OK makes units 8 to 11 what their pages say (a disk
// image attached, a host directory with its options, or nothing) and
// Cancel leaves every unit as it was; Autostart starts the image chosen.
#include "emulation_window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>

#include "drive/drive.h"
#include "machine/kbdbuf.h"
#include "media/attach.h"
#include "support/basic_program.h"
#include "support/d64_image.h"
#include "support/screen_text.h"
#include "support/temp_dir.h"

namespace {

// Drives the running window's device sheet through its menu entry and checks what the units hold
// afterwards. Each test hands with_sheet a function that clicks and fills the sheet's controls,
// which are found by object name under their unit's page. Once the sheet has closed, the tests
// read the result back from the emulator's settings and attached image names rather than from the
// widgets. Those settings lie outside the fixture object, so SetUp and the long case table put
// units 8 to 11 back to nothing before they change one.
std::string write_disk(const temp_dir &dir, const std::string &name, const std::string &text)
{
    d64_image disk = d64_formatted("DEVICE TEST", "DT");
    const std::string program = basic_print_program_file(text);
    d64_add_file(disk, "PROGRAM", 0x82, std::vector<uint8_t>(program.begin(), program.end()));
    // Built from an iterator range, so zero bytes inside the image do not cut the string short.
    return dir.write(name, std::string(disk.bytes.begin(), disk.bytes.end()));
}

std::string text_setting(const char *format, int unit)
{
    const char *value = nullptr;
    return resource_get_fmt(format, &value, unit) == 0 && value != nullptr ? value : "<none>";
}

int int_setting(const char *format, int unit)
{
    // The result of the lookup is not checked: a value left at -1 matches no expectation here, as
    // they are all 0 or 1.
    int value = -1;
    resource_get_fmt(format, &value, unit);
    return value;
}

// An empty string stands for no image, so tests can compare with "" instead of handling a null
// pointer.
std::string attached(int unit)
{
    const char *name = attach_unit_image_name(unit);
    return name != nullptr ? name : "";
}

QWidget *page_of(QDialog *sheet, int unit)
{
    // Pages are told apart by object name, "unit9" for unit 9. The result is null when the sheet
    // has no such page.
    return sheet->findChild<QWidget *>(QStringLiteral("unit%1").arg(unit));
}

// The same control names occur on every page, so the search starts at the unit's page and not at
// the sheet. A missing page, a missing name or a control of another type gives null.
template <typename T> T *control(QDialog *sheet, int unit, const char *name)
{
    QWidget *page = page_of(sheet, unit);
    return page != nullptr ? page->findChild<T *>(name) : nullptr;
}

void press(QDialog *sheet, QDialogButtonBox::StandardButton which)
{
    // click() emits the button's signals as a user's click would, before it returns. The button
    // must be one the box holds, since button() gives null for others.
    sheet->findChild<QDialogButtonBox *>()->button(which)->click();
}

class device_manager_test : public emulation_window_test {
protected:
    // Holds both disk images and also serves as the host directory in the tests, which is why a
    // listing of it shows DEVICE.D64.
    temp_dir files;
    std::string disk, other_disk;

    void SetUp() override
    {
        emulation_window_test::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so it has to
        // be looked for here before going on.
        if (HasFatalFailure() || IsSkipped())
            return;
        disk = write_disk(files, "device.d64", "FROM THE DEVICE MANAGER");
        other_disk = write_disk(files, "other.d64", "OTHER DISK");
        for (int unit = 8; unit <= 11; unit++) {
            attach_detach_unit_image(unit);
            resource_set_fmt("FSDevice%dDir", "", unit);
            resource_set_fmt("FSDevice%dSaveP00", 0, unit);
            resource_set_fmt("AttachDevice%dReadonly", 0, unit);
        }
    }
    void TearDown() override
    {
        // Images are detached while the base fixture is still up, and before the files member is
        // destroyed, which happens after TearDown.
        for (int unit = 8; unit <= 11; unit++)
            attach_detach_unit_image(unit);
        emulation_window_test::TearDown();
    }

    // Opens the sheet from the menu; act runs on it once it is up and
    // closes it. Whether the sheet came.
    bool with_sheet(const std::function<void(QDialog *)> &act)
    {
        // Shared by the timer and the frame loop below: it ends the waiting and keeps act from
        // running twice.
        bool done = false;
        QTimer answer;
        // A modal sheet runs its own event loop, so code after trigger() may not run until it
        // closes. The timer fires inside that loop and can work the sheet from there.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *sheet = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // Timeouts before the sheet is up, or with another modal window in front, are passed
            // over until a later one finds the right title.
            if (sheet == nullptr || done || sheet->windowTitle() != "Device manager")
                return;
            // Set before act, because act may open a dialog of its own, as the autostart test
            // does, and this timer goes on firing in that dialog's loop.
            done = true;
            act(sheet);
            // Covers an act that presses no button or returns early from a failed ASSERT: without
            // this the modal loop would have no end.
            if (QApplication::activeModalWidget() == sheet)
                sheet->reject();
        });
        answer.start(0);
        item(DEVICE_SHEET_COMMAND_NUMBER)->trigger();
        // The command may be carried out at a later frame rather than inside trigger(), so up to
        // 50 frames are run, stopping once act has been called.
        for (int frame = 0; frame < 50 && !done; frame++)
            run_frames(1);
        return done;
    }
    static constexpr int DEVICE_SHEET_COMMAND_NUMBER = 40093;
};

TEST_F(device_manager_test, each_page_shows_its_unit_as_it_is)
{
    // Unit 9 gets both an image and a directory, unit 10 a directory alone, and units 8 and 11
    // keep the nothing that SetUp left.
    ASSERT_EQ(attach_image_to_unit(9, disk.c_str()), 0);
    resource_set_fmt("FSDevice%dDir", files.path.c_str(), 10);
    resource_set_fmt("FSDevice%dDir", files.path.c_str(), 9);
    resource_set_fmt("AttachDevice%dReadonly", 1, 9);
    struct shown {
        int unit;
        const char *radio;
        std::string image, dir;
        bool image_group_on, dir_group_on, read_only;
    };
    const shown cases[] = {
        {8, "none", "", "", false, false, false},
        // An attached image wins over a directory.
        {9, "image", disk, files.path, true, false, true},
        {10, "directory", "", files.path, false, true, false},
        {11, "none", "", "", false, false, false},
    };
    QStringList tabs;
    // An ASSERT in the function leaves only that function; with_sheet then cancels the sheet and
    // the checks after it still run.
    ASSERT_TRUE(with_sheet([&](QDialog *sheet) {
        auto *tab_widget = sheet->findChild<QTabWidget *>();
        for (int i = 0; i < tab_widget->count(); i++)
            tabs << tab_widget->tabText(i);
        for (const shown &c : cases) {
            SCOPED_TRACE(c.unit);
            ASSERT_NE(page_of(sheet, c.unit), nullptr);
            EXPECT_TRUE(control<QRadioButton>(sheet, c.unit, c.radio)->isChecked());
            EXPECT_EQ(control<QComboBox>(sheet, c.unit, "imageName")->currentText().toStdString(), c.image);
            EXPECT_EQ(control<QComboBox>(sheet, c.unit, "directoryName")->currentText().toStdString(), c.dir);
            // Text and enabled state are checked apart because a locked field still shows its
            // value: on unit 9 directoryName holds the folder but is disabled.
            EXPECT_EQ(control<QComboBox>(sheet, c.unit, "imageName")->isEnabled(), c.image_group_on);
            EXPECT_EQ(control<QPushButton>(sheet, c.unit, "autostart")->isEnabled(), c.image_group_on);
            EXPECT_EQ(control<QComboBox>(sheet, c.unit, "directoryName")->isEnabled(), c.dir_group_on);
            EXPECT_EQ(control<QCheckBox>(sheet, c.unit, "saveP00")->isEnabled(), c.dir_group_on);
            EXPECT_EQ(control<QCheckBox>(sheet, c.unit, "readOnly")->isChecked(), c.read_only);
        }
        // A radio choice enables its group at once.
        control<QRadioButton>(sheet, 8, "directory")->click();
        EXPECT_TRUE(control<QComboBox>(sheet, 8, "directoryName")->isEnabled());
        EXPECT_FALSE(control<QComboBox>(sheet, 8, "imageName")->isEnabled());
    }));
    EXPECT_EQ(tabs, QStringList({"Drive 8", "Drive 9", "Drive 10", "Drive 11"}));
    // Closed by Cancel: unit 8 is still nothing.
    EXPECT_EQ(text_setting("FSDevice%dDir", 8), "");
}

// What each page is made to say, then OK or Cancel, and what the units
// are afterwards.
TEST_F(device_manager_test, ok_makes_each_unit_what_its_page_says_and_cancel_nothing)
{
    struct page_case {
        const char *what;
        int unit;
        bool image_before;      // the unit holds other_disk at the start
        const char *radio;
        bool type_image;        // the image field gets disk
        bool type_dir;          // the directory field gets the folder
        bool read_only, save_p00;
        bool ok;
        // afterwards
        bool want_disk, want_other;
        bool want_dir;          // FSDevice<N>Dir is the folder (else "")
        // Integers rather than flags, so that the -1 of an unreadable setting differs from both 0
        // and 1.
        int want_read_only, want_save_p00;
    };
    // The row "none for an image on 10" also types a folder: with "none" chosen, OK must drop the
    // image and ignore the typed text, leaving the directory empty.
    const page_case cases[] = {
        {"image on 8", 8, false, "image", true, false, false, false, true, true, false, false, 0, 0},
        {"image on 9, cancelled", 9, false, "image", true, false, false, false, false, false, false, false, 0, 0},
        {"read-only image on 11", 11, false, "image", true, false, true, false, true, true, false, false, 1, 0},
        {"directory on 10", 10, false, "directory", false, true, false, true, true, false, false, true, 0, 1},
        {"directory on 11, cancelled", 11, false, "directory", false, true, false, true, false, false, false, false, 0, 0},
        {"another image on 8", 8, true, "image", true, false, false, false, true, true, false, false, 0, 0},
        {"directory for an image on 9", 9, true, "directory", false, true, false, false, true, false, false, true, 0, 0},
        {"none for an image on 10", 10, true, "none", false, true, false, false, true, false, false, false, 0, 0},
        {"none on 10, cancelled", 10, true, "none", false, false, false, false, false, false, true, false, 0, 0},
    };
    for (const page_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rows reuse units, so each starts from nothing. The read-only row leaves unit 11 at 1,
        // for example, and the later cancelled row on 11 expects 0.
        for (int unit = 8; unit <= 11; unit++) {
            attach_detach_unit_image(unit);
            resource_set_fmt("FSDevice%dDir", "", unit);
            resource_set_fmt("FSDevice%dSaveP00", 0, unit);
            resource_set_fmt("AttachDevice%dReadonly", 0, unit);
        }
        if (c.image_before)
            ASSERT_EQ(attach_image_to_unit(c.unit, other_disk.c_str()), 0);
        ASSERT_TRUE(with_sheet([&](QDialog *sheet) {
            control<QRadioButton>(sheet, c.unit, c.radio)->click();
            if (c.type_image)
                control<QComboBox>(sheet, c.unit, "imageName")->setEditText(QString::fromStdString(disk));
            if (c.type_dir)
                control<QComboBox>(sheet, c.unit, "directoryName")
                    ->setEditText(QString::fromStdString(files.path));
            control<QCheckBox>(sheet, c.unit, "readOnly")->setChecked(c.read_only);
            control<QCheckBox>(sheet, c.unit, "saveP00")->setChecked(c.save_p00);
            press(sheet, c.ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        }));
        // A cancelled row over an earlier image wants other_disk back; with neither flag set the
        // unit must hold no image.
        const std::string want_image = c.want_disk ? disk : c.want_other ? other_disk : "";
        EXPECT_EQ(attached(c.unit), want_image);
        EXPECT_EQ(text_setting("FSDevice%dDir", c.unit), c.want_dir ? files.path : "");
        EXPECT_EQ(int_setting("AttachDevice%dReadonly", c.unit), c.want_read_only);
        EXPECT_EQ(int_setting("FSDevice%dSaveP00", c.unit), c.want_save_p00);
        // The other units are untouched.
        for (int unit = 8; unit <= 11; unit++) {
            if (unit != c.unit)
                EXPECT_EQ(attached(unit), "") << unit;
        }
        // The message is evaluated only when the check fails, so the first box is read only if
        // there is one.
        EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
    }
}

// All four units at once: two images and two directories.
TEST_F(device_manager_test, images_and_directories_on_units_8_to_11)
{
    // A second folder, so that the directories of units 9 and 11 cannot be mistaken for each
    // other.
    temp_dir other_folder;
    ASSERT_TRUE(with_sheet([&](QDialog *sheet) {
        const struct {
            int unit;
            const char *radio;
            std::string text;
        } pages[] = {
            {8, "image", disk}, {9, "directory", files.path},
            {10, "image", other_disk}, {11, "directory", other_folder.path},
        };
        for (const auto &p : pages) {
            control<QRadioButton>(sheet, p.unit, p.radio)->click();
            const char *field = std::string(p.radio) == "image" ? "imageName" : "directoryName";
            control<QComboBox>(sheet, p.unit, field)->setEditText(QString::fromStdString(p.text));
        }
        press(sheet, QDialogButtonBox::Ok);
    }));
    EXPECT_EQ(attached(8), disk);
    EXPECT_EQ(attached(9), "");
    EXPECT_EQ(text_setting("FSDevice%dDir", 9), files.path);
    EXPECT_EQ(attached(10), other_disk);
    EXPECT_EQ(attached(11), "");
    EXPECT_EQ(text_setting("FSDevice%dDir", 11), other_folder.path);

    // The directory drive serves the folder: LOAD"$",9 lists its files.
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 10));
    // Each \r is the RETURN key. LOAD"$" brings the directory in as a BASIC program, so LIST is
    // needed to show it on the screen.
    const std::string load = "LOAD\"$\",9\rLIST\r";
    ASSERT_EQ(keybuf_queue_text(load.c_str()), 0);
    EXPECT_TRUE(test_machine_run_until_screen("DEVICE.D64", 20)) << screen_text_all();
}

// With the drives emulated in full only units 8 and 9 have a page, and
// each is a disk image: the other choices are locked.
TEST_F(device_manager_test, full_drive_emulation_gives_two_image_pages)
{
    // Until the drives register it, the setting is the test's own.
    static int true_drive = 0;
    // Static, like the variable it points to, so both outlive this test once the table is
    // registered. The setter stores the value and returns 0 through the comma operator.
    static const resource_declaration true_drive_setting[] = {
        resource_int("DriveTrueEmulation", 0, &true_drive,
                     [](int value, int) { return true_drive = value, 0; }),
        resource_end(),
    };
    if (!resource_exists("DriveTrueEmulation"))
        ASSERT_EQ(resource_add_table(true_drive_setting), 0);
    // The earlier value is kept so the setting can be put back after the sheet closes.
    int before = 0;
    ASSERT_EQ(resource_get("DriveTrueEmulation", &before), 0);
    ASSERT_EQ(resource_set("DriveTrueEmulation", 1), 0);
    // As with a DOS ROM: unit 8 runs at hardware level.
    const int enabled = drive_units[0].enable;
    drive_units[0].enable = 1;
    // Unit 9 has a directory and no image, which would normally select "directory"; here the page
    // must choose "image" all the same.
    resource_set_fmt("FSDevice%dDir", files.path.c_str(), 9);
    QStringList tabs;
    ASSERT_TRUE(with_sheet([&](QDialog *sheet) {
        auto *tab_widget = sheet->findChild<QTabWidget *>();
        for (int i = 0; i < tab_widget->count(); i++)
            tabs << tab_widget->tabText(i);
        for (int unit : {8, 9}) {
            SCOPED_TRACE(unit);
            EXPECT_TRUE(control<QRadioButton>(sheet, unit, "image")->isChecked());
            EXPECT_FALSE(control<QRadioButton>(sheet, unit, "directory")->isEnabled());
            EXPECT_FALSE(control<QRadioButton>(sheet, unit, "none")->isEnabled());
            EXPECT_TRUE(control<QComboBox>(sheet, unit, "imageName")->isEnabled());
        }
        // No radio click is needed first, as "image" is already the page's choice.
        control<QComboBox>(sheet, 9, "imageName")->setEditText(QString::fromStdString(disk));
        press(sheet, QDialogButtonBox::Ok);
    }));
    // Restored before the checks below, since TearDown resets neither the drive's enable flag nor
    // this setting.
    drive_units[0].enable = enabled;
    resource_set("DriveTrueEmulation", before);
    EXPECT_EQ(tabs, QStringList({"Drive 8", "Drive 9"}));
    EXPECT_EQ(attached(9), disk);
    // The directory stays for when the drives are virtual again.
    EXPECT_EQ(text_setting("FSDevice%dDir", 9), files.path);
}

// A file that does not attach says so, and the sheet has stored the rest.
TEST_F(device_manager_test, an_image_that_does_not_attach_says_so)
{
    ASSERT_TRUE(with_sheet([&](QDialog *sheet) {
        control<QRadioButton>(sheet, 8, "image")->click();
        // The path lies in the test's folder, but SetUp writes only device.d64 and other.d64
        // there.
        control<QComboBox>(sheet, 8, "imageName")->setEditText(QString::fromStdString(files.file("missing.d64")));
        press(sheet, QDialogButtonBox::Ok);
    }));
    // Exactly one box is required, and the ASSERT stops the test before an empty list would be
    // indexed.
    ASSERT_EQ(scripted_boxes.size(), 1u);
    EXPECT_EQ(scripted_boxes[0].text, "Cannot attach specified file");
    EXPECT_EQ(attached(8), "");
}

// Autostart: the disk dialog picks the image, the sheet closes as with OK
// and the image's first program runs.
TEST_F(device_manager_test, autostart_starts_the_chosen_image)
{
    ASSERT_TRUE(test_machine_run_until_screen("READY.", 5));
    bool file_dialog_seen = false;
    ASSERT_TRUE(with_sheet([&](QDialog *sheet) {
        control<QRadioButton>(sheet, 8, "image")->click();
        // The click below may not return until the file dialog closes, so this second timer must
        // be running first. It is local to the function and stops when that ends.
        QTimer choose;
        QObject::connect(&choose, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // While the sheet itself is still the active window the cast gives null, and the timer
            // tries again.
            if (dialog == nullptr || file_dialog_seen)
                return;
            file_dialog_seen = true;
            EXPECT_EQ(dialog->windowTitle(), "Autostart disk image");
            dialog->selectFile(QString::fromStdString(disk));
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog *>(dialog)->accept();
        });
        choose.start(0);
        control<QPushButton>(sheet, 8, "autostart")->click();
    }));
    EXPECT_TRUE(file_dialog_seen);
    // This text is printed by the program on the disk, so seeing it proves the image was loaded
    // and run, not merely attached.
    EXPECT_TRUE(test_machine_run_until_line("FROM THE DEVICE MANAGER", 60)) << screen_text_all();
    EXPECT_EQ(attached(8), disk);
    EXPECT_TRUE(scripted_boxes.empty()) << scripted_boxes[0].text;
}

} // namespace
