// The "Printer settings" sheet: each page shows the printer's current
// settings, stores them when it is left (tab change or OK) even if the sheet
// is cancelled later, Cancel and the close box store nothing, the file
// names are shown and never stored, and the driver, output and file
// controls are enabled only while the printer is emulated.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "frontend/qt/dialog_printer_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend_qt/offscreen_app.h"
#include "support/scratch_settings.h"

namespace {

// The printer settings in a store of their own: the real printers would
// attach to the serial bus and refuse driver names they do not know, and
// the sheet must cope with whatever the file held. Every write is logged.
std::vector<std::string> writes;

// Indexed by the param that the table below hands to fake_set_int, so entry n must name the
// setting kept in int_values[n]; otherwise a write would be logged under the wrong name.
const char *const int_names[] = {
    "Printer4",           "Printer5",           "PrinterUserport",
    "Printer4TextDevice", "Printer5TextDevice", "PrinterUserportTextDevice",
};
// Counted from 0 again, separately from the numbers: param 3 is PrinterTextDevice1 here but
// Printer4TextDevice in int_names.
const char *const string_names[] = {
    "Printer4Driver",     "Printer5Driver",     "PrinterUserportDriver",
    "PrinterTextDevice1", "PrinterTextDevice2", "PrinterTextDevice3",
};
int int_values[6];
char *string_values[6];

// Logs the value without comparing it with the old one, so storing an unchanged setting shows up
// too, as "Printer4=0" does when a page is left on "None".
int fake_set_int(int value, int param)
{
    int_values[param] = value;
    writes.push_back(std::string(int_names[param]) + "=" + std::to_string(value));
    return 0;
}

// Null is stored and logged as an empty string. No value is refused, which lets a test plant a
// driver name such as "foo".
int fake_set_string(const char *value, int param)
{
    string_assign(&string_values[param], value != nullptr ? value : "");
    writes.push_back(std::string(string_names[param]) + "=" + (value != nullptr ? value : ""));
    return 0;
}

// The param at the end of a row must equal the index of the variable in it, since the setters find
// the variable by param alone.
const resource_declaration fake_printer_resources[] = {
    resource_int("Printer4", 0, &int_values[0], fake_set_int, 0),
    resource_int("Printer5", 0, &int_values[1], fake_set_int, 1),
    resource_int("PrinterUserport", 0, &int_values[2], fake_set_int, 2),
    resource_int("Printer4TextDevice", 0, &int_values[3], fake_set_int, 3),
    resource_int("Printer5TextDevice", 0, &int_values[4], fake_set_int, 4),
    resource_int("PrinterUserportTextDevice", 0, &int_values[5], fake_set_int, 5),
    resource_string("Printer4Driver", "ascii", &string_values[0], fake_set_string, 0),
    resource_string("Printer5Driver", "ascii", &string_values[1], fake_set_string, 1),
    resource_string("PrinterUserportDriver", "ascii", &string_values[2], fake_set_string, 2),
    resource_string("PrinterTextDevice1", "qarnprnt.out", &string_values[3], fake_set_string, 3),
    resource_string("PrinterTextDevice2", "/dev/lp0", &string_values[4], fake_set_string, 4),
    resource_string("PrinterTextDevice3", "/dev/lp1", &string_values[5], fake_set_string, 5),
    resource_end(),
};

// One page's contents as plain values. A combo with nothing selected gives an empty text, which is
// how the tests recognise a value outside the lists.
struct shown_page {
    std::string emulation, driver, output, files[3];
    bool driver_on, output_on, files_on;
};

// Finds the controls by object name. The three pages use the same names, so page must be a tab's
// widget and not the whole sheet, and the controls must exist because the results are used
// directly.
shown_page read_page(QWidget *page)
{
    auto combo = [page](const char *name) { return page->findChild<QComboBox *>(name); };
    shown_page shown;
    shown.emulation = combo("emulation")->currentText().toStdString();
    shown.driver = combo("driver")->currentText().toStdString();
    shown.output = combo("output")->currentText().toStdString();
    shown.driver_on = combo("driver")->isEnabled();
    shown.output_on = combo("output")->isEnabled();
    // And-ed with the three edits below: true means that all of them are enabled, false that at
    // least one is not.
    shown.files_on = true;
    for (int i = 0; i < 3; i++) {
        auto *edit = page->findChild<QLineEdit *>(QStringLiteral("file%1").arg(i + 1));
        shown.files[i] = edit->text().toStdString();
        shown.files_on = shown.files_on && edit->isEnabled();
    }
    return shown;
}

class printer_sheet_test : public ::testing::Test {
protected:
    // Widgets need a QApplication, and a process can have only one, so it is set up for the whole
    // suite and not per test.
    static void SetUpTestSuite()
    {
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        // The order matters: the table needs a store to go into, and factory values can only be
        // applied to settings already declared. A failure here skips the test body.
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        ASSERT_EQ(resource_add_table(fake_printer_resources), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
    }
    void TearDown() override
    {
        // The store goes first because its entries point at string_values. The pointers are then
        // cleared, since the array outlives the test and the next one would otherwise start with
        // freed strings.
        scratch_settings_end();
        for (char *&value : string_values) {
            heap_free(value);
            value = nullptr;
        }
    }

    // Opens the sheet through the dialog table; drive gets the sheet and
    // its tabs once it is up and must end it. The writes logged are those
    // the sheet made.
    void run_sheet(const std::function<void(QDialog *, QTabWidget *)> &drive)
    {
        writes.clear();
        bool driven = false;
        // ui_qt_dialog returns only when the sheet is closed, so the driving code is queued
        // beforehand. The zero timer fires once the sheet's event loop runs, when the sheet is the
        // active modal widget.
        QTimer::singleShot(0, [&] {
            auto *sheet = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (sheet == nullptr)
                return;
            driven = true;
            drive(sheet, sheet->findChild<QTabWidget *>());
        });
        ASSERT_EQ(ui_qt_dialog(nullptr, 40221), 0);
        // Catches a command that returns 0 without showing a sheet; the checks inside drive would
        // then never have run.
        ASSERT_TRUE(driven) << "the sheet never came up modally";
    }

    static QComboBox *combo(QTabWidget *tabs, int page, const char *name)
    {
        return tabs->widget(page)->findChild<QComboBox *>(name);
    }
    static void click(QDialog *sheet, QDialogButtonBox::StandardButton which)
    {
        sheet->findChild<QDialogButtonBox *>()->button(which)->click();
    }
};

TEST_F(printer_sheet_test, has_three_pages_with_the_printers_names_and_lists)
{
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        EXPECT_EQ(sheet->windowTitle(), "Printer settings");
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0), "Printer #4");
        EXPECT_EQ(tabs->tabText(1), "Printer #5");
        EXPECT_EQ(tabs->tabText(2), "Userport Printer");
        QStringList labels;
        for (QLabel *label : tabs->widget(2)->findChildren<QLabel *>())
            labels << label->text();
        EXPECT_EQ(labels, QStringList({"Printer emulation", "Printer driver", "Output to file #",
                                       "Output file #1 name", "Output file #2 name",
                                       "Output file #3 name"}));
        auto items = [&](const char *name) {
            QStringList list;
            QComboBox *c = combo(tabs, 2, name);
            for (int i = 0; i < c->count(); i++)
                list << c->itemText(i);
            return list;
        };
        EXPECT_EQ(items("emulation"), QStringList({"None", "File system"}));
        EXPECT_EQ(items("driver"), QStringList({"ASCII", "MPS803"}));
        EXPECT_EQ(items("output"), QStringList({"0", "1", "2"}));
        sheet->reject();
    });
    EXPECT_TRUE(writes.empty());
}

TEST_F(printer_sheet_test, pages_show_the_current_settings_and_enable_by_emulation)
{
    // Page 4 is on with its own driver and output, page 5 is off with an unknown driver, and the
    // userport page keeps the factory driver and output. The file names are shared by the three
    // pages.
    resource_set("Printer4", 1);
    resource_set("Printer4Driver", "mps803");
    resource_set("Printer4TextDevice", 2);
    resource_set("Printer5", 0);
    resource_set("Printer5Driver", "foo"); // a name the list does not know
    resource_set("Printer5TextDevice", 1);
    resource_set("PrinterUserport", 1);
    resource_set("PrinterTextDevice2", "");
    resource_set("PrinterTextDevice3", "/tmp/out.txt");
    struct expected_page {
        const char *emulation, *driver, *output;
        bool on;
    };
    // Static, so the lambda below can read it without a capture. Disabled controls still show
    // their settings: page 5 expects output "1" and, for the stored "foo", "ASCII".
    static const expected_page expected[] = {
        {"File system", "MPS803", "2", true},
        {"None", "ASCII", "1", false},
        {"File system", "ASCII", "0", true},
    };
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        for (int i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            shown_page shown = read_page(tabs->widget(i));
            EXPECT_EQ(shown.emulation, expected[i].emulation);
            EXPECT_EQ(shown.driver, expected[i].driver);
            EXPECT_EQ(shown.output, expected[i].output);
            EXPECT_EQ(shown.driver_on, expected[i].on);
            EXPECT_EQ(shown.output_on, expected[i].on);
            EXPECT_EQ(shown.files_on, expected[i].on);
            EXPECT_EQ(shown.files[0], "qarnprnt.out");
            EXPECT_EQ(shown.files[1], "");
            EXPECT_EQ(shown.files[2], "/tmp/out.txt");
        }
        sheet->reject();
    });
    EXPECT_TRUE(writes.empty());
}

TEST_F(printer_sheet_test, choosing_the_emulation_enables_the_other_controls)
{
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        QComboBox *emulation = combo(tabs, 0, "emulation");
        // A key press makes the combo emit activated, as a user's choice does; setCurrentIndex
        // would emit only currentIndexChanged.
        QTest::keyClick(emulation, Qt::Key_Down); // the user picks "File system"
        shown_page shown = read_page(tabs->widget(0));
        EXPECT_EQ(shown.emulation, "File system");
        EXPECT_TRUE(shown.driver_on && shown.output_on && shown.files_on);
        QTest::keyClick(emulation, Qt::Key_Up); // and "None" again
        shown = read_page(tabs->widget(0));
        EXPECT_FALSE(shown.driver_on || shown.output_on || shown.files_on);
        sheet->reject();
    });
    EXPECT_TRUE(writes.empty()); // choices alone store nothing
}

TEST_F(printer_sheet_test, ok_stores_the_current_page_and_never_the_file_names)
{
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        QTest::keyClick(combo(tabs, 0, "emulation"), Qt::Key_Down);
        combo(tabs, 0, "driver")->setCurrentIndex(1);
        combo(tabs, 0, "output")->setCurrentIndex(2);
        auto *file = tabs->widget(0)->findChild<QLineEdit *>("file1");
        EXPECT_TRUE(file->isReadOnly());
        // Read-only stops typing but not setText, so the edit now differs from the setting. A
        // sheet that stored its edits would show it in the log and in the value read back below.
        file->setText("elsewhere.txt");
        click(sheet, QDialogButtonBox::Ok);
    });
    // The pages never entered store nothing.
    EXPECT_EQ(writes, (std::vector<std::string>{"Printer4=1", "Printer4Driver=mps803",
                                                "Printer4TextDevice=2"}));
    const char *name = nullptr;
    resource_get("PrinterTextDevice1", &name);
    EXPECT_STREQ(name, "qarnprnt.out");
}

TEST_F(printer_sheet_test, a_page_left_on_none_stores_what_it_shows_and_an_unknown_driver_as_ascii)
{
    // Page 5 stays on "None" with its driver and output disabled, yet leaving it stores them.
    // "foo" is shown as ASCII and is therefore overwritten with "ascii".
    resource_set("Printer5Driver", "foo");
    resource_set("Printer5TextDevice", 1);
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        tabs->setCurrentIndex(1);
        click(sheet, QDialogButtonBox::Ok);
    });
    // Page 4 is left by the tab change, page 5 by OK.
    EXPECT_EQ(writes, (std::vector<std::string>{"Printer4=0", "Printer4Driver=ascii",
                                                "Printer4TextDevice=0", "Printer5=0",
                                                "Printer5Driver=ascii", "Printer5TextDevice=1"}));
}

TEST_F(printer_sheet_test, a_tab_change_stores_the_page_even_when_the_sheet_is_cancelled)
{
    struct ending {
        const char *name;
        std::function<void(QDialog *)> end;
    };
    // QDialog turns a close event into a rejection, so both endings must give the same log.
    const ending endings[] = {
        {"Cancel", [](QDialog *sheet) { click(sheet, QDialogButtonBox::Cancel); }},
        {"close box", [](QDialog *sheet) { sheet->close(); }},
    };
    for (const ending &e : endings) {
        SCOPED_TRACE(e.name);
        // The first round leaves Printer4 at 1, the last entry, where Key_Down has nowhere to go.
        // Starting from 0 makes the key press a real change.
        resource_set("Printer4", 0);
        resource_set("PrinterUserport", 0);
        run_sheet([&](QDialog *sheet, QTabWidget *tabs) {
            QTest::keyClick(combo(tabs, 0, "emulation"), Qt::Key_Down);
            // Page 0 is stored here, before the sheet ends. The choices made on page 2 afterwards
            // are dropped, as neither a tab change nor OK leaves that page.
            tabs->setCurrentIndex(2);
            QTest::keyClick(combo(tabs, 2, "emulation"), Qt::Key_Down);
            combo(tabs, 2, "output")->setCurrentIndex(1);
            e.end(sheet);
        });
        EXPECT_EQ(writes, (std::vector<std::string>{"Printer4=1", "Printer4Driver=ascii",
                                                    "Printer4TextDevice=0"}));
        int value = -1;
        resource_get("PrinterUserport", &value);
        EXPECT_EQ(value, 0);
    }
}

TEST_F(printer_sheet_test, a_number_outside_the_lists_is_shown_unselected_and_kept)
{
    // The emulation list covers 0 and 1 and the output list 0 to 2, so 3 and 7 select nothing. OK
    // skips a combo without a selection, which keeps both numbers; only the driver is written.
    resource_set("Printer4", 3);
    resource_set("Printer4TextDevice", 7);
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        shown_page shown = read_page(tabs->widget(0));
        EXPECT_EQ(shown.emulation, "");
        EXPECT_EQ(shown.output, "");
        EXPECT_FALSE(shown.driver_on);
        click(sheet, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(writes, (std::vector<std::string>{"Printer4Driver=ascii"}));
}

TEST_F(printer_sheet_test, other_commands_are_not_the_printer_sheet)
{
    // Asks the opener directly: a command that is not its own gives -1 and no sheet, so nothing
    // has to be queued to end one.
    EXPECT_EQ(dialog_printer_open(nullptr, 40220), -1);
}

} // namespace
