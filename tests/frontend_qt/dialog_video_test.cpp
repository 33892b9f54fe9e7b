// The "Video settings" sheet and the VIC-II dialog: what the pages show of
// the settings, what OK stores and in which order, that Cancel and the
// close box store nothing, that a page never shown stores nothing, the
// palette file chosen with Browse or typed, and a palette file its setter
// refuses (the error box, the sheet kept open on the Advanced page).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "frontend/qt/dialog_video_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend/ui.h"
#include "frontend/ui_command.h"
#include "frontend/ui_machine_menu.h"
#include "frontend_qt/offscreen_app.h"
#include "support/scratch_settings.h"

namespace {

// ---- the settings, as stand-ins that log every store -----------------------------------

std::vector<std::string> writes;

// These values index both int_names and int_values, so the three lists must keep the same order.
// SS_COLL, SB_COLL and NEW_LUMINANCES must also stay adjacent and in this order, since the VIC-II
// test reads them as SS_COLL + i.
enum fake_int : int {
    SATURATION, CONTRAST, BRIGHTNESS, GAMMA, SHADE, PAL_MODE, EXTERNAL, SS_COLL, SB_COLL,
    NEW_LUMINANCES, FAKE_INT_COUNT
};
const char *const int_names[FAKE_INT_COUNT] = {
    "ColorSaturation", "ColorContrast",   "ColorBrightness",  "ColorGamma",
    "PALScanLineShade", "PALMode",        "ExternalPalette",  "VICIICheckSsColl",
    "VICIICheckSbColl", "VICIINewLuminances",
};
// Written by the resource setter and read directly by tests that want the stored value without
// going through resource_get.
int int_values[FAKE_INT_COUNT];
// A heap string owned here: the setter replaces it through string_assign and TearDown frees it.
char *palette_file;

// One setter serves the whole-number settings; param, the last field of the table entry, says
// which one. It logs a store even when the value is unchanged, which is what lets the tests see
// the full list and order of what OK stores.
int fake_set_int(int value, int param)
{
    int_values[param] = value;
    writes.push_back(std::string(int_names[param]) + "=" + std::to_string(value));
    return 0;
}

// As the real setter, the name is kept and a file that cannot be loaded
// is refused; here that is any name with "bad" in it.
int fake_set_palette(const char *value, int)
{
    // The name is assigned before it is judged, so a refused name stays in palette_file and in the
    // log: "bad.qpl" logs PaletteFile=bad.qpl and then returns -1.
    string_assign(&palette_file, value != nullptr ? value : "");
    writes.push_back(std::string("PaletteFile=") + palette_file);
    return std::strstr(palette_file, "bad") != nullptr ? -1 : 0;
}

// The second field is the factory value that resource_apply_factory_values restores, and so the
// starting point of most tests. The fractions are held in thousandths: 1000 shows as 1.000 and 667
// as 0.667.
const resource_declaration fake_video_resources[] = {
    resource_int("ColorSaturation", 1000, &int_values[SATURATION], fake_set_int, SATURATION),
    resource_int("ColorContrast", 1000, &int_values[CONTRAST], fake_set_int, CONTRAST),
    resource_int("ColorBrightness", 1000, &int_values[BRIGHTNESS], fake_set_int, BRIGHTNESS),
    resource_int("ColorGamma", 880, &int_values[GAMMA], fake_set_int, GAMMA),
    resource_int("PALScanLineShade", 667, &int_values[SHADE], fake_set_int, SHADE),
    resource_int("PALMode", 2, &int_values[PAL_MODE], fake_set_int, PAL_MODE),
    resource_int("ExternalPalette", 0, &int_values[EXTERNAL], fake_set_int, EXTERNAL),
    resource_string("PaletteFile", "default", &palette_file, fake_set_palette),
    resource_int("VICIICheckSsColl", 1, &int_values[SS_COLL], fake_set_int, SS_COLL),
    resource_int("VICIICheckSbColl", 1, &int_values[SB_COLL], fake_set_int, SB_COLL),
    resource_int("VICIINewLuminances", 1, &int_values[NEW_LUMINANCES], fake_set_int,
                 NEW_LUMINANCES),
    resource_end(),
};

// ---- a scripted message box and file dialog -----------------------------------------------

std::vector<std::string> boxes;
// Answers at once, so an error box raised while a dialog is open cannot stop the test waiting for
// a user.
int record_box(const char *text, const char *, int)
{
    boxes.push_back(text != nullptr ? text : "");
    return UI_ANSWER_OK;
}
const ui_backend box_backend = scripted_box_backend("video dialog test", record_box);

struct file_request {
    std::string title;
    int filter;
};
// One entry per call of the file dialog, so its size tells how often Browse asked.
std::vector<file_request> file_requests;
const char *file_answer; // nullptr: the user cancels

// Stands in for the open_file hook. The answer is returned as a fresh heap copy, because
// file_answer points at a test's string literal, which must not be freed.
char *scripted_open_file(ui_window *, const char *title, int filter, const char *, int *)
{
    file_requests.push_back({title != nullptr ? title : "", filter});
    return file_answer != nullptr ? string_dup(file_answer) : nullptr;
}

// How run finishes the dialog after the script; with none, the script itself must close it or the
// modal loop never returns.
enum class ending { ok, cancel, close_box, none };

// Finds a descendant widget by its Qt object name, which for most fields is the setting's name. A
// missing one is reported with a non-fatal check, since gtest's fatal asserts need a function
// returning void, and nullptr is returned.
template <typename T> T *control(QWidget *parent, const char *name)
{
    T *found = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

class video_dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        // The scratch settings come first, then the table, then the factory values, which fill
        // int_values and palette_file through the setters. The asserts are fatal because the tests
        // rely on all three.
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        ASSERT_EQ(resource_add_table(fake_video_resources), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ui_select_backend(&box_backend);
        saved_hooks = *ui_command_hooks_current();
        // Starts from a copy of the current hooks, so the ones not replaced here keep working and
        // TearDown can put the originals back.
        ui_command_hooks hooks = saved_hooks;
        hooks.open_file = scripted_open_file;
        hooks.dialog = ui_qt_dialog;
        ui_set_command_hooks(&hooks);
        boxes.clear();
        file_requests.clear();
        file_answer = nullptr;
    }
    void TearDown() override
    {
        ui_set_command_hooks(&saved_hooks);
        ui_select_backend(&ui_headless_backend);
        scratch_settings_end();
        heap_free(palette_file);
        // The next test's factory values hand this pointer to string_assign again, so it must not
        // keep the freed address.
        palette_file = nullptr;
    }

    // Opens a dialog as its menu item does (the machine's command handler,
    // then the dialog table); once it is up the script
    // runs on it, then it ends as asked (none: the script ends it). The
    // writes logged are those the dialog made.
    void run(int command, const std::function<void(QDialog *)> &script, ending how)
    {
        // Drops what the factory values and the test's own resource_set calls logged before the
        // dialog opens.
        writes.clear();
        bool shown = false;
        QTimer timer;
        timer.setSingleShot(true);
        // The menu command blocks in the dialog's modal loop, so the script has to run from inside
        // it: a zero timer fires once that loop starts handling events. Capturing by reference
        // works because these locals live until the command returns.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            // With no dialog up, shown stays false and the assert at the end of run reports it.
            if (dialog == nullptr)
                return;
            shown = true;
            script(dialog);
            if (how == ending::none)
                return;
            // The real buttons are clicked, so the dialog's own OK and Cancel handling is what
            // gets tested.
            auto *buttons = dialog->findChild<QDialogButtonBox *>();
            if (how == ending::ok)
                buttons->button(QDialogButtonBox::Ok)->click();
            else if (how == ending::cancel)
                buttons->button(QDialogButtonBox::Cancel)->click();
            else
                dialog->close();
        });
        // Must be started before the command, which does not return until the dialog has closed.
        timer.start(0);
        ASSERT_EQ(machine_menu_command(command, nullptr), 0);
        ASSERT_TRUE(shown) << "no modal dialog came up for " << command;
    }
    static QTabWidget *tabs_of(QDialog *sheet)
    {
        return sheet->findChild<QTabWidget *>();
    }
    static QWidget *page(QDialog *sheet, const char *title)
    {
        // The pages carry their tab title as object name.
        return control<QWidget>(tabs_of(sheet), title);
    }
    // Entering the Advanced page makes it.
    static QWidget *advanced(QDialog *sheet)
    {
        // The page widget exists before this, but its controls do not, so looking one up without
        // switching first finds nothing.
        tabs_of(sheet)->setCurrentIndex(1);
        return page(sheet, "Advanced");
    }

    ui_command_hooks saved_hooks{};
};

// ---- the sheet ----------------------------------------------------------------------------

TEST_F(video_dialogs, sheet_pages_show_the_settings_as_fractions_and_the_lists)
{
    // The values cover both ends of the 0..2 range, three decimals (1235 shows as 1.235) and zero
    // padding (7 shows as 0.007).
    resource_set("ColorSaturation", 1235);
    resource_set("ColorContrast", 0);
    resource_set("ColorBrightness", 2000);
    resource_set("ColorGamma", 7);
    resource_set("PALScanLineShade", 667);
    resource_set("PALMode", 1);
    resource_set("ExternalPalette", 1);
    resource_set("PaletteFile", "/home/user/my.qpl");
    run(VIDEO_SHEET_COMMAND, [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Video settings");
        QTabWidget *tabs = tabs_of(d);
        // A fatal assert leaves just this lambda; run still cancels the dialog afterwards, so a
        // failure here does not hang the test.
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Colors");
        EXPECT_EQ(tabs->tabText(1), "Advanced");
        QWidget *colors = page(d, "Colors");
        EXPECT_EQ(control<QLineEdit>(colors, "ColorSaturation")->text(), "1.235");
        EXPECT_EQ(control<QLineEdit>(colors, "ColorContrast")->text(), "0.000");
        EXPECT_EQ(control<QLineEdit>(colors, "ColorBrightness")->text(), "2.000");
        // Not made until it is shown.
        EXPECT_EQ(page(d, "Advanced")->findChild<QLineEdit *>("ColorGamma"), nullptr);
        QWidget *adv = advanced(d);
        EXPECT_EQ(control<QLineEdit>(adv, "ColorGamma")->text(), "0.007");
        EXPECT_EQ(control<QLineEdit>(adv, "PALScanLineShade")->text(), "0.667");
        EXPECT_EQ(control<QLineEdit>(adv, "Phase")->text(), "N/A");
        auto *mode = control<QComboBox>(adv, "PALMode");
        QStringList modes, names;
        for (int i = 0; i < mode->count(); i++)
            modes << mode->itemText(i);
        EXPECT_EQ(modes, QStringList({"Fast PAL", "Y/C cable (sharp)", "Composite (blurry)"}));
        // The list position is the stored value: PALMode 1 selects the second entry.
        EXPECT_EQ(mode->currentIndex(), 1);
        EXPECT_TRUE(control<QCheckBox>(adv, "ExternalPalette")->isChecked());
        auto *palette = control<QComboBox>(adv, "PaletteFile");
        for (int i = 0; i < palette->count(); i++)
            names << palette->itemText(i);
        EXPECT_EQ(names, QStringList({"default", "c64hq", "c64s", "ccs64", "frodo", "godot",
                                      "pc64", "qarn"}));
        // The path is not among the list entries; the combo box is editable and shows it as its
        // text.
        EXPECT_EQ(palette->currentText(), "/home/user/my.qpl");
        QStringList labels;
        for (QLabel *label : colors->findChildren<QLabel *>())
            labels << label->text();
        // The labels come back in child order, so this checks their sequence as well as their
        // text.
        EXPECT_EQ(labels, QStringList({"Saturation", "(0..2)", "Contrast", "(0..2)",
                                       "Brightness", "(0..2)"}));
    }, ending::cancel);
    EXPECT_TRUE(writes.empty());
}

// Each field of both pages: what is typed or chosen, what OK stores, and
// that Cancel and the close box store nothing of it.
TEST_F(video_dialogs, sheet_ok_stores_every_field_and_cancel_nothing)
{
    struct field_case {
        const char *page, *control;
        const char *typed;   // edit text, combo entry, or "on"/"off" for the box
        const char *setting;
        int stored;
    };
    // Text is scaled by 1000 and rounded: 1.2346 gives 1234.6 and stores 1235, 0.0004 gives 0.4
    // and stores 0. Text that is no number stores 0, and surrounding blanks are ignored. Each
    // stored value differs from the factory value, so a missing store cannot pass unnoticed.
    const field_case fields[] = {
        {"Colors", "ColorSaturation", "1.2346", "ColorSaturation", 1235},
        {"Colors", "ColorContrast", "0.0004", "ColorContrast", 0},
        {"Colors", "ColorBrightness", "1.25", "ColorBrightness", 1250},
        {"Colors", "ColorBrightness", "bright", "ColorBrightness", 0},
        {"Advanced", "ColorGamma", "1.5", "ColorGamma", 1500},
        {"Advanced", "PALScanLineShade", " 0.25 ", "PALScanLineShade", 250},
        {"Advanced", "PALMode", "Fast PAL", "PALMode", 0},
        {"Advanced", "PALMode", "Y/C cable (sharp)", "PALMode", 1},
        {"Advanced", "ExternalPalette", "on", "ExternalPalette", 1},
    };
    for (const field_case &f : fields) {
        for (ending how : {ending::ok, ending::cancel, ending::close_box}) {
            // Undoes what the previous round's OK stored, so before is the factory value each
            // time.
            resource_apply_factory_values();
            int before = -1;
            resource_get(f.setting, &before);
            run(VIDEO_SHEET_COMMAND, [&](QDialog *d) {
                // Advanced fields need their page entered first. The names are compared with
                // strcmp because they are plain C strings, where == would compare addresses.
                QWidget *host = std::strcmp(f.page, "Colors") == 0 ? page(d, "Colors") : advanced(d);
                // Looked up as a plain widget; the casts below then pick the way to fill it in.
                QWidget *w = control<QWidget>(host, f.control);
                if (auto *edit = qobject_cast<QLineEdit *>(w))
                    edit->setText(QString::fromLatin1(f.typed));
                else if (auto *combo = qobject_cast<QComboBox *>(w))
                    combo->setCurrentIndex(combo->findText(QString::fromLatin1(f.typed)));
                else if (auto *box = qobject_cast<QCheckBox *>(w))
                    box->setChecked(std::strcmp(f.typed, "on") == 0);
            }, how);
            int after = -1;
            resource_get(f.setting, &after);
            // For the first field this expects 1235 after OK and the factory 1000 after Cancel or
            // the close box.
            EXPECT_EQ(after, how == ending::ok ? f.stored : before) << f.control << " " << f.typed;
            // The value alone would not reveal a store of the unchanged setting; the log does.
            if (how != ending::ok) {
                EXPECT_TRUE(writes.empty()) << f.control;
            }
        }
    }
}

// OK stores the pages that were made, each in its own order; a page never
// shown stores nothing.
TEST_F(video_dialogs, sheet_ok_stores_the_shown_pages_in_their_order)
{
    // Nothing is touched and Advanced is never entered, so the log holds the three Colors values,
    // stored although unchanged.
    run(VIDEO_SHEET_COMMAND, [](QDialog *) {}, ending::ok);
    EXPECT_EQ(writes, (std::vector<std::string>{"ColorSaturation=1000", "ColorContrast=1000",
                                                "ColorBrightness=1000"}));
    run(VIDEO_SHEET_COMMAND, [](QDialog *d) {
        QWidget *adv = advanced(d);
        control<QComboBox>(adv, "PaletteFile")->setEditText("c64hq");
        control<QCheckBox>(adv, "ExternalPalette")->setChecked(true);
        // The phase edit is never read, whatever it holds.
        control<QLineEdit>(adv, "Phase")->setText("1.5");
    }, ending::ok);
    // ExternalPalette appears twice: in its place among the Advanced fields, and again after
    // PaletteFile.
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "ColorSaturation=1000", "ColorContrast=1000", "ColorBrightness=1000",
                          "ColorGamma=880", "ExternalPalette=1", "PALScanLineShade=667",
                          "PALMode=2", "PaletteFile=c64hq", "ExternalPalette=1"}));
    EXPECT_TRUE(boxes.empty());
}

// Browse fills in the chosen file and checks the box at once; a typed
// name is taken as typed. Neither is stored before OK.
TEST_F(video_dialogs, palette_from_browse_or_typed_is_stored_as_shown)
{
    struct palette_case {
        const char *name;
        const char *answer; // the file dialog's; nullptr cancels it
        const char *typed;  // typed afterwards, when given
        bool checked;
        const char *stored;
    };
    // Choosing a file checks the box, while cancelling or typing leaves it alone. In the last case
    // the box stays checked from the Browse step although the typed name replaces the chosen one.
    const palette_case cases[] = {
        {"a chosen file", "/data/palettes/vivid.qpl", nullptr, true, "/data/palettes/vivid.qpl"},
        {"a cancelled choice", nullptr, nullptr, false, "default"},
        {"a typed name", nullptr, "mine", false, "mine"},
        {"a list name typed over a chosen file", "/x/y.qpl", "pc64", true, "pc64"},
    };
    for (const palette_case &c : cases) {
        resource_apply_factory_values();
        file_answer = c.answer;
        file_requests.clear();
        bool checked_at_once = false;
        run(VIDEO_SHEET_COMMAND, [&](QDialog *d) {
            QWidget *adv = advanced(d);
            // The scripted file dialog answers within the click, so its effect can be read on the
            // next line.
            control<QPushButton>(adv, "Browse")->click();
            checked_at_once = control<QCheckBox>(adv, "ExternalPalette")->isChecked();
            if (c.typed != nullptr)
                control<QComboBox>(adv, "PaletteFile")->setEditText(QString::fromLatin1(c.typed));
            EXPECT_TRUE(writes.empty()) << c.name;
        }, ending::ok);
        // Fatal, because the next checks index the first request.
        ASSERT_EQ(file_requests.size(), 1u) << c.name;
        EXPECT_EQ(file_requests[0].title, "Load QARN palette file");
        EXPECT_EQ(file_requests[0].filter, UI_FILTER_PALETTE);
        EXPECT_EQ(checked_at_once, c.checked) << c.name;
        EXPECT_STREQ(palette_file, c.stored) << c.name;
        EXPECT_EQ(int_values[EXTERNAL], c.checked ? 1 : 0) << c.name;
    }
}

TEST_F(video_dialogs, refused_palette_shows_the_error_and_keeps_the_sheet_on_advanced)
{
    bool open_after_ok = false;
    int page_after_ok = -1;
    std::vector<std::string> refused_writes;
    run(VIDEO_SHEET_COMMAND, [&](QDialog *d) {
        QWidget *adv = advanced(d);
        control<QCheckBox>(adv, "ExternalPalette")->setChecked(true);
        control<QComboBox>(adv, "PaletteFile")->setEditText("bad.qpl");
        // Leaves Advanced before OK, so finding page 1 current afterwards shows that the sheet
        // switched back by itself.
        tabs_of(d)->setCurrentIndex(0);
        auto *buttons = d->findChild<QDialogButtonBox *>();
        buttons->button(QDialogButtonBox::Ok)->click();
        // Taken down while the sheet is still up, since run returns after it has closed.
        open_after_ok = d->isVisible() && d->result() != QDialog::Accepted;
        page_after_ok = tabs_of(d)->currentIndex();
        // Copied because the log is cleared before the second OK.
        refused_writes = writes;
        // A good name then closes it.
        control<QComboBox>(adv, "PaletteFile")->setEditText("godot");
        writes.clear();
        buttons->button(QDialogButtonBox::Ok)->click();
    }, ending::none);
    EXPECT_TRUE(open_after_ok);
    EXPECT_EQ(page_after_ok, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not load palette file."});
    // Guards the size() - 2 index below, which would wrap around on a shorter log.
    ASSERT_GE(refused_writes.size(), 2u);
    EXPECT_EQ(refused_writes[refused_writes.size() - 2], "PaletteFile=bad.qpl");
    // The refusal does not cut the sequence short: the box is still stored after the refused name.
    EXPECT_EQ(refused_writes.back(), "ExternalPalette=1");
    EXPECT_STREQ(palette_file, "godot");
    EXPECT_EQ(writes.back(), "ExternalPalette=1");
    EXPECT_EQ(boxes.size(), 1u);
}

// A PALMode outside the list shows no entry and OK keeps it.
TEST_F(video_dialogs, unlisted_pal_mode_is_kept)
{
    // The list has entries 0 to 2, so 7 matches none and the combo box has index -1; OK must not
    // store that -1 over the 7.
    resource_set("PALMode", 7);
    run(VIDEO_SHEET_COMMAND, [](QDialog *d) {
        EXPECT_EQ(control<QComboBox>(advanced(d), "PALMode")->currentIndex(), -1);
    }, ending::ok);
    EXPECT_EQ(int_values[PAL_MODE], 7);
    // rfind with position 0 can match at the start alone, so a result of 0 means the entry begins
    // with PALMode=.
    for (const std::string &write : writes)
        EXPECT_NE(write.rfind("PALMode=", 0), 0u) << write;
}

// ---- VIC-II -------------------------------------------------------------------------------

TEST_F(video_dialogs, vicii_dialog_shows_and_stores_its_boxes_on_ok_only)
{
    // In the order of the enum from SS_COLL on, which is also the order in which OK stores them.
    const char *const names[3] = {"VICIICheckSsColl", "VICIICheckSbColl", "VICIINewLuminances"};
    struct vicii_case {
        int start[3];
        int clicked; // which box the user toggles
        ending how;
        int stored[3];
    };
    // The second case starts at 1, 0, 1 and toggles box 1, so OK stores 1, 1, 1. The cancel and
    // close box cases toggle a box too, yet expect the start values.
    const vicii_case cases[] = {
        {{1, 1, 1}, 0, ending::ok, {0, 1, 1}},
        {{1, 0, 1}, 1, ending::ok, {1, 1, 1}},
        {{0, 0, 1}, 2, ending::ok, {0, 0, 0}},
        {{1, 1, 1}, 0, ending::cancel, {1, 1, 1}},
        {{0, 1, 0}, 2, ending::close_box, {0, 1, 0}},
    };
    for (const vicii_case &c : cases) {
        // These calls are logged as well, but run clears the log before the dialog opens.
        for (int i = 0; i < 3; i++)
            resource_set(names[i], c.start[i]);
        run(VICII_DIALOG_COMMAND, [&](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Configure VIC-II Settings");
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(control<QCheckBox>(d, names[i])->isChecked(), c.start[i] != 0) << i;
            EXPECT_EQ(control<QCheckBox>(d, names[2])->text(), "New Colors");
            control<QCheckBox>(d, names[c.clicked])->click();
        }, c.how);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(int_values[SS_COLL + i], c.stored[i]) << names[i];
        // All three boxes are stored on OK, including the two that were not clicked.
        if (c.how == ending::ok) {
            EXPECT_EQ(writes, (std::vector<std::string>{
                                  std::string(names[0]) + "=" + std::to_string(c.stored[0]),
                                  std::string(names[1]) + "=" + std::to_string(c.stored[1]),
                                  std::string(names[2]) + "=" + std::to_string(c.stored[2])}));
        } else {
            EXPECT_TRUE(writes.empty());
        }
    }
}

} // namespace
