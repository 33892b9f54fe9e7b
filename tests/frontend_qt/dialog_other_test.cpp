// The RAM, datasette, custom speed, ethernet and REU dialogs: what each
// shows of the current settings, what OK stores, that Cancel and the close
// box store nothing (except the RAM dialog, whose choices act at once and
// which only Cancel undoes), refused values, the ethernet dialog on a host
// without packet capture, and dialogs whose settings are not in the build.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/raminit.h"
#include "core/resources.h"
#include "core/speed.h"
#include "frontend/qt/dialog_other_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend/ui.h"
#include "machine/reu.h"
#include "media/datasette.h"
#include "support/temp_dir.h"
#include "frontend_qt/offscreen_app.h"
#include "support/scratch_settings.h"

namespace {

// ---- a scripted message box ---------------------------------------------------------

struct shown_box {
    std::string text, title;
    int style;
};
// Shared by the whole suite. SetUp empties it, so a test sees just its own boxes, but a test that
// checks several rounds has to empty it between them.
std::vector<shown_box> boxes;

int record_box(const char *text, const char *title, int style)
{
    // The strings are copied, so they stay readable after the dialog has freed its own. A null
    // pointer is recorded as "", because a std::string cannot be built from null.
    boxes.push_back({text != nullptr ? text : "", title != nullptr ? title : "", style});
    // Answering at once opens no window, so the dialog code runs on and no box becomes the active
    // modal widget that a script would find.
    return UI_ANSWER_OK;
}
const ui_backend box_backend = scripted_box_backend("dialog test", record_box);

// ---- the cartridges' settings, as small stand-ins ----------------------------------------

int eth_active, eth_as_rr, eth_disabled, reu_on, reu_size;
// Both strings are heap copies owned by these globals. set_string frees the old one on each store,
// so a literal must never be assigned here directly.
char *eth_interface, *reu_file;

int set_int(int *var, int value)
{
    *var = value;
    // No value is refused. That lets a test store a REU size of 300, which the dialog does not
    // list.
    return 0;
}
int set_string(char **var, const char *value)
{
    // The old string goes before the new copy is made, so value must not point at the string *var
    // holds. A null value is stored as "".
    heap_free(*var);
    *var = string_dup(value != nullptr ? value : "");
    return 0;
}

// The setters capture nothing and reach their variables as globals, which lets them serve as plain
// callbacks. Tests add this table through add_cartridges; those that skip it run with these names
// unregistered, or register the REU's own settings under the same names. The two must not be mixed
// in one test.
const resource_declaration cartridge_settings[] = {
    resource_int("ETHERNET_ACTIVE", 0, &eth_active, [](int v, int) { return set_int(&eth_active, v); }),
    resource_int("ETHERNET_AS_RR", 0, &eth_as_rr, [](int v, int) { return set_int(&eth_as_rr, v); }),
    resource_int("ETHERNET_DISABLED", 0, &eth_disabled,
                 [](int v, int) { return set_int(&eth_disabled, v); }),
    resource_string("ETHERNET_INTERFACE", "", &eth_interface,
                    [](const char *v, int) { return set_string(&eth_interface, v); }),
    resource_int("REU", 0, &reu_on, [](int v, int) { return set_int(&reu_on, v); }),
    resource_int("REUsize", 512, &reu_size, [](int v, int) { return set_int(&reu_size, v); }),
    resource_string("REUfilename", "", &reu_file,
                    [](const char *v, int) { return set_string(&reu_file, v); }),
    resource_end(),
};

// Three host adapters.
const char *const adapter_names[3][2] = {
    {"eth0", "Wired network"}, {"wlan0", "Wireless network"}, {"lo", "Loopback"}};
// Position of the walk through adapter_names. It is global because the callbacks below capture
// nothing.
int adapter_next_index;
// The first callback rewinds the walk and returns 1, the second hands out one adapter per call,
// and the third has nothing to release. Rewinding at the start lets each dialog list all three
// adapters again.
const ethernet_adapter_list three_adapters = {
    [] { adapter_next_index = 0; return 1; },
    [](char **name, char **description) {
        // Calls at positions 0, 1 and 2 fill both pointers with fresh heap copies, which the
        // receiver has to free. At position 3 the call returns 0 and leaves both pointers
        // unwritten.
        if (adapter_next_index >= 3)
            return 0;
        *name = string_dup(adapter_names[adapter_next_index][0]);
        *description = string_dup(adapter_names[adapter_next_index][1]);
        adapter_next_index++;
        return 1;
    },
    [] {},
};

int setting(const char *name)
{
    // The result of the read is not checked. Starting from -1 keeps a read that writes nothing
    // from passing for an expected 0.
    int value = -1;
    resource_get(name, &value);
    return value;
}
std::string setting_text(const char *name)
{
    const char *value = nullptr;
    // A name that cannot be read gives "<absent>", which keeps it apart from a setting that holds
    // an empty text.
    return resource_get(name, &value) == 0 && value != nullptr ? value : "<absent>";
}

// Cancel and the close box are separate endings because the RAM dialog treats them differently:
// Cancel undoes the choices, the close box keeps them.
enum class ending { ok, cancel, close_box };

// Runs a dialog and, once it is shown, the script on it; then ends it.
// Returns whether a modal dialog was shown at all (expected unless the
// caller says otherwise, so that a script never silently goes unrun).
bool run_dialog(int (*open)(QWidget *), const std::function<void(QDialog *)> &script,
                ending how = ending::ok, bool expect_shown = true)
{
    bool shown = false;
    // A timer of this call only: when no dialog opens, it must not fire
    // into a later test.
    QTimer timer;
    timer.setSingleShot(true);
    // This runs inside the event loop that open() turns, while run_dialog is still waiting for
    // open() to return. The captured locals are therefore alive, and the timer is destroyed
    // together with them.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // With no modal dialog the script is skipped and shown stays false, which the check
        // against expect_shown then judges.
        if (dialog == nullptr)
            return;
        shown = true;
        script(dialog);
        // The ending is done here rather than in each script. An ASSERT that fails in a script
        // leaves just the script, so the dialog still closes; without that, open() would never
        // return.
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        if (how == ending::ok)
            buttons->button(QDialogButtonBox::Ok)->click();
        else if (how == ending::cancel)
            buttons->button(QDialogButtonBox::Cancel)->click();
        else
            dialog->close();
    });
    // A delay of 0 does not run the script now but on the next turn of an event loop, which is the
    // dialog's own once open() has started it.
    timer.start(0);
    // The result is 0 for each ending, so it cannot tell OK from Cancel. Tests have to look at the
    // settings instead.
    EXPECT_EQ(open(nullptr), 0);
    EXPECT_EQ(shown, expect_shown);
    return shown;
}

template <typename T> T *control(QDialog *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QString::fromLatin1(name));
    // EXPECT is used because googletest's ASSERT returns without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The user picks an entry: the combo's command, as from the mouse.
void choose(QComboBox *combo, const QString &text)
{
    // findText compares the whole text including case, so "512" would not find "512 kB". It
    // returns -1 for no match.
    int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // Qt sends activated for a user's pick only, not for setCurrentIndex. Without sending it here,
    // a dialog that listens to activated would not notice the choice.
    Q_EMIT combo->activated(index);
}

class other_dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt needs its application object before any widget is created, so this runs once ahead of
        // the first test.
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        // The scratch settings come first because the registrations below add their names to them.
        // An ASSERT that fails here keeps the test body from running.
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        ASSERT_EQ(raminit_register_resources(), 0);
        ASSERT_EQ(datasette_register_resources(), 0);
        ASSERT_EQ(speed_register_resources(), 0);
        ui_select_backend(&box_backend);
        boxes.clear();
        ui_ethernet_set_adapter_list(&three_adapters);
    }
    void TearDown() override
    {
        // The adapter list, the file chooser and the backend are set through calls of their own
        // and not as settings, so each is put back by hand. Otherwise a chooser from one REU test
        // would carry over to the next test.
        ui_ethernet_set_adapter_list(nullptr);
        ui_reu_set_file_chooser(nullptr);
        ui_select_backend(&ui_headless_backend);
        scratch_settings_end();
    }
    static void add_cartridges()
    {
        ASSERT_EQ(resource_add_table(cartridge_settings), 0);
        // eth_disabled is a global that outlives a test, and the test without packet capture sets
        // it to 1. Storing 0 here makes the result independent of test order; a test that wants 1
        // must set it after this call.
        ASSERT_EQ(resource_set("ETHERNET_DISABLED", 0), 0);
    }
};

// ---- RAM -------------------------------------------------------------------------------

TEST_F(other_dialogs, ram_dialog_preselects_the_pattern_and_marks_unlisted_values_as_none)
{
    resource_set("RAMInitStartValue", 255);
    resource_set("RAMInitValueInvert", 16);
    resource_set("RAMInitPatternInvert", 100); // not one of the twelve lengths
    // Taken before the dialog opens, from the values just stored, as the text the preview has to
    // start with.
    std::string preview_start = raminit_format_preview();
    run_dialog(ui_ram_dialog, [&](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "RAM Settings");
        EXPECT_EQ(control<QComboBox>(d, "RAMInitStartValue")->currentText(), "255");
        EXPECT_EQ(control<QComboBox>(d, "RAMInitValueInvert")->currentText(), "16");
        // -1 is Qt's index for no selection. The stored 100 is accepted by the setting but selects
        // neither a neighbouring length nor the first entry.
        EXPECT_EQ(control<QComboBox>(d, "RAMInitPatternInvert")->currentIndex(), -1);
        EXPECT_EQ(control<QComboBox>(d, "RAMInitValueInvert")->count(), 12);
        EXPECT_EQ(control<QPlainTextEdit>(d, "preview")->toPlainText().toStdString(),
                  preview_start);
    });
}

// A choice is stored and previewed at once; how the dialog ends decides
// whether it stays.
TEST_F(other_dialogs, ram_choice_acts_at_once_and_only_cancel_undoes_it)
{
    struct ram_case {
        const char *name;
        ending how;
        int start_after, invert_after;
    };
    // Each case starts from 0 and 64 and picks 255 and 8. After Cancel the settings must read 0
    // and 64 again; after OK or the close box they must read 255 and 8.
    const ram_case cases[] = {
        {"OK keeps the choices", ending::ok, 255, 8},
        {"Cancel restores the remembered values", ending::cancel, 0, 64},
        {"the close box keeps the choices", ending::close_box, 255, 8},
    };
    for (const ram_case &c : cases) {
        // Reset for each case, since the OK case before leaves 255 and 8 behind.
        resource_set("RAMInitStartValue", 0);
        resource_set("RAMInitValueInvert", 64);
        std::string preview_before = raminit_format_preview();
        std::string shown, stored_meanwhile;
        int start_meanwhile = -1;
        run_dialog(
            ui_ram_dialog,
            [&](QDialog *d) {
                choose(control<QComboBox>(d, "RAMInitStartValue"), "255");
                choose(control<QComboBox>(d, "RAMInitValueInvert"), "8");
                // Read while the dialog is still open, which shows that the store does not wait
                // for an ending.
                start_meanwhile = setting("RAMInitStartValue");
                stored_meanwhile = raminit_format_preview();
                shown = control<QPlainTextEdit>(d, "preview")->toPlainText().toStdString();
            },
            c.how);
        EXPECT_EQ(start_meanwhile, 255) << c.name;
        EXPECT_EQ(shown, stored_meanwhile) << c.name;
        // Matching the stored values would also hold if the choices had changed nothing, so the
        // preview must differ from the earlier text as well.
        EXPECT_NE(shown, preview_before) << c.name;
        EXPECT_EQ(setting("RAMInitStartValue"), c.start_after) << c.name;
        EXPECT_EQ(setting("RAMInitValueInvert"), c.invert_after) << c.name;
    }
}

// ---- datasette ---------------------------------------------------------------------------

TEST_F(other_dialogs, datasette_dialog_shows_the_settings_and_ok_stores_them)
{
    struct datasette_case {
        const char *name;
        int zero_gap;
        const char *zero_gap_shown;
        int zero_gap_stored;
    };
    // 12345 is not in the list, so the combo falls back to 20000. OK then stores what is shown,
    // which changes the setting although nobody touched the control.
    const datasette_case cases[] = {
        {"a listed delay is preselected", 5000, "5000", 5000},
        {"an unlisted delay shows 20000 and OK stores it", 12345, "20000", 20000},
    };
    for (const datasette_case &c : cases) {
        resource_set("DatasetteResetWithCPU", 0);
        resource_set("DatasetteSpeedTuning", 3);
        resource_set("DatasetteZeroGapDelay", c.zero_gap);
        run_dialog(ui_datasette_dialog, [&](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Datasette Settings");
            EXPECT_FALSE(control<QCheckBox>(d, "DatasetteResetWithCPU")->isChecked());
            // Here the position in the list equals the stored number, 3 for 3, while the delay is
            // compared by its text.
            EXPECT_EQ(control<QComboBox>(d, "DatasetteSpeedTuning")->currentIndex(), 3);
            EXPECT_EQ(control<QComboBox>(d, "DatasetteZeroGapDelay")->currentText(),
                      c.zero_gap_shown)
                << c.name;
        });
        EXPECT_EQ(setting("DatasetteResetWithCPU"), 0) << c.name;
        EXPECT_EQ(setting("DatasetteSpeedTuning"), 3) << c.name;
        EXPECT_EQ(setting("DatasetteZeroGapDelay"), c.zero_gap_stored) << c.name;
    }
    // Changed controls count on OK only.
    for (ending how : {ending::ok, ending::cancel, ending::close_box}) {
        // All three values are set again because the OK round, which runs first, leaves 1, 7 and
        // 100000 behind.
        resource_set("DatasetteResetWithCPU", 0);
        resource_set("DatasetteSpeedTuning", 3);
        resource_set("DatasetteZeroGapDelay", 5000);
        run_dialog(
            ui_datasette_dialog,
            [&](QDialog *d) {
                control<QCheckBox>(d, "DatasetteResetWithCPU")->setChecked(true);
                choose(control<QComboBox>(d, "DatasetteSpeedTuning"), "7");
                choose(control<QComboBox>(d, "DatasetteZeroGapDelay"), "100000");
            },
            how);
        bool ok = how == ending::ok;
        EXPECT_EQ(setting("DatasetteResetWithCPU"), ok ? 1 : 0);
        EXPECT_EQ(setting("DatasetteSpeedTuning"), ok ? 7 : 3);
        EXPECT_EQ(setting("DatasetteZeroGapDelay"), ok ? 100000 : 5000);
    }
}

// ---- custom speed ----------------------------------------------------------------------

TEST_F(other_dialogs, custom_speed_takes_only_1_to_999999_from_the_leading_digits)
{
    struct speed_case {
        const char *text;
        int speed_after; // from 100
    };
    // A refused entry shows as the old 100 staying in place. 0 and 1000000 lie just outside the
    // range, 1 and 999999 are its ends, "42 percent" gives 42, and "fast" and the empty text have
    // no leading digits to read.
    const speed_case cases[] = {
        {"250", 250},       {"0", 100},        {"1000000", 100}, {"1", 1},
        {"999999", 999999}, {"42 percent", 42}, {"fast", 100},    {"", 100},
        {"-5", 100},
    };
    for (const speed_case &c : cases) {
        resource_set("Speed", 100);
        run_dialog(ui_custom_speed_dialog, [&](QDialog *d) {
            auto *edit = control<QLineEdit>(d, "Speed");
            // Also confirms that the round before left nothing behind in the edit.
            EXPECT_EQ(edit->text(), "100");
            edit->setText(QString::fromLatin1(c.text));
        });
        EXPECT_EQ(setting("Speed"), c.speed_after) << c.text;
    }
    for (ending how : {ending::cancel, ending::close_box}) {
        resource_set("Speed", 100);
        run_dialog(
            ui_custom_speed_dialog,
            [](QDialog *d) { control<QLineEdit>(d, "Speed")->setText("250"); }, how);
        EXPECT_EQ(setting("Speed"), 100);
    }
}

// ---- ethernet ------------------------------------------------------------------------------

TEST_F(other_dialogs, ethernet_dialog_preselects_the_mode_and_the_adapter)
{
    add_cartridges();
    // Two settings make up one mode: active 1 with RR 1 is "RR Net", active 1 with RR 0 is "TFE",
    // and active 0 is "Disabled".
    resource_set("ETHERNET_ACTIVE", 1);
    resource_set("ETHERNET_AS_RR", 1);
    resource_set("ETHERNET_INTERFACE", "wlan0");
    run_dialog(
        ui_ethernet_dialog,
        [](QDialog *d) {
            EXPECT_EQ(d->windowTitle(), "Ethernet Settings");
            auto *iface = control<QComboBox>(d, "ETHERNET_INTERFACE");
            EXPECT_EQ(control<QComboBox>(d, "ETHERNET_ACTIVE")->currentText(), "RR Net");
            EXPECT_EQ(iface->count(), 3);
            EXPECT_EQ(iface->currentText(), "wlan0");
            EXPECT_TRUE(iface->isEnabled());
            EXPECT_EQ(control<QLabel>(d, "adapterDescription")->text(), "Wireless network");
            // Another adapter shows its own description at once.
            choose(iface, "lo");
            EXPECT_EQ(control<QLabel>(d, "adapterName")->text(), "lo");
            EXPECT_EQ(control<QLabel>(d, "adapterDescription")->text(), "Loopback");
            // Switched off, the interface is locked and nothing is described.
            choose(control<QComboBox>(d, "ETHERNET_ACTIVE"), "Disabled");
            EXPECT_FALSE(iface->isEnabled());
            EXPECT_EQ(control<QLabel>(d, "adapterDescription")->text(), "");
        },
        ending::cancel);
    // The script had picked "lo" and "Disabled"; as the dialog was cancelled, the values from
    // before it must still be there.
    EXPECT_EQ(setting("ETHERNET_AS_RR"), 1);
    EXPECT_EQ(setting_text("ETHERNET_INTERFACE"), "wlan0");
}

TEST_F(other_dialogs, ethernet_ok_stores_mode_and_interface_and_cancel_nothing)
{
    add_cartridges();
    struct ethernet_case {
        const char *mode;
        ending how;
        int active, as_rr;
        const char *interface;
    };
    // Each case starts from 0, 0 and "lo". The first row expects "eth0" even though the mode is
    // "Disabled": OK stores the interface whether or not the card is switched on.
    const ethernet_case cases[] = {
        {"Disabled", ending::ok, 0, 0, "eth0"},
        {"TFE", ending::ok, 1, 0, "eth0"},
        {"RR Net", ending::ok, 1, 1, "eth0"},
        {"RR Net", ending::cancel, 0, 0, "lo"},
        {"RR Net", ending::close_box, 0, 0, "lo"},
    };
    for (const ethernet_case &c : cases) {
        resource_set("ETHERNET_ACTIVE", 0);
        resource_set("ETHERNET_AS_RR", 0);
        resource_set("ETHERNET_INTERFACE", "lo");
        run_dialog(
            ui_ethernet_dialog,
            [&](QDialog *d) {
                choose(control<QComboBox>(d, "ETHERNET_ACTIVE"), c.mode);
                // The mode is picked first, so in the "Disabled" case this combo is already
                // locked. Setting it from code still works, since Qt blocks just user input on a
                // disabled widget.
                choose(control<QComboBox>(d, "ETHERNET_INTERFACE"), "eth0");
            },
            c.how);
        EXPECT_EQ(setting("ETHERNET_ACTIVE"), c.active) << c.mode;
        EXPECT_EQ(setting("ETHERNET_AS_RR"), c.as_rr) << c.mode;
        EXPECT_EQ(setting_text("ETHERNET_INTERFACE"), c.interface) << c.mode;
    }
}

// Without packet capture, or without the cartridge in the build at all,
// the dialog explains and closes before it is shown.
TEST_F(other_dialogs, ethernet_without_packet_capture_explains_and_closes)
{
    // First the cartridge is not in the build, then it is but cannot capture.
    for (bool cartridge_built : {false, true}) {
        // Both rounds run under a single SetUp, so the box of the first round has to be dropped
        // for the count of one to hold in the second.
        boxes.clear();
        if (cartridge_built) {
            // This has to be the second round, because the table stays registered for the rest of
            // the test.
            add_cartridges();
            resource_set("ETHERNET_DISABLED", 1);
        }
        // The script is empty and expect_shown is false: a dialog that did appear would be
        // cancelled and reported. The call must still return 0.
        run_dialog(ui_ethernet_dialog, [](QDialog *) {}, ending::cancel, false);
        // ASSERT, because the checks below read boxes[0].
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "TFE/RR-Net support");
        EXPECT_EQ(boxes[0].style, UI_BOX_OK | UI_BOX_ICON_INFORMATION);
        // rfind with position 0 can match at the very start only, so this is a test for a prefix.
        // The text between this opening and the ending checked below is left open.
        EXPECT_EQ(boxes[0].text.rfind("TFE/RR-Net support is not available on your system,\n", 0), 0u);
        EXPECT_NE(boxes[0].text.find("\n\nfor possible reasons and to activate networking with QARN."),
                  std::string::npos);
    }
}

// ---- REU -------------------------------------------------------------------------------------

TEST_F(other_dialogs, reu_dialog_preselects_the_size_or_the_first_entry)
{
    add_cartridges();
    struct size_case {
        int size;
        const char *shown;
    };
    // 300 is not a listed size, so the combo shows its first entry, 128 kB.
    for (const size_case &c : {size_case{1024, "1024 kB"}, size_case{16384, "16384 kB"},
                               size_case{300, "128 kB"}}) {
        resource_set("REU", 1);
        resource_set("REUsize", c.size);
        resource_set("REUfilename", "/tmp/reu.img");
        run_dialog(
            ui_reu_dialog,
            [&](QDialog *d) {
                EXPECT_EQ(d->windowTitle(), "REU Settings");
                EXPECT_TRUE(control<QCheckBox>(d, "REU")->isChecked());
                EXPECT_EQ(control<QComboBox>(d, "REUsize")->currentText(), c.shown);
                EXPECT_EQ(control<QLineEdit>(d, "REUfilename")->text(), "/tmp/reu.img");
            },
            ending::cancel);
        // The fallback is display only: after Cancel the stored 300 is still there and has not
        // become 128.
        EXPECT_EQ(setting("REUsize"), c.size);
    }
}

TEST_F(other_dialogs, reu_ok_stores_size_and_the_whole_chosen_path)
{
    add_cartridges();
    // 309 characters in all, 5 + 300 + 4, so a path cut to a short fixed length would show. It is
    // static so that the chooser below can use it without a capture, as can the script.
    static const std::string long_path = "/tmp/" + std::string(300, 'r') + ".reu";
    // The chooser takes the place of the user's pick and returns a heap copy, which passes to the
    // caller.
    ui_reu_set_file_chooser([](QWidget *) { return string_dup(long_path.c_str()); });
    for (ending how : {ending::ok, ending::cancel, ending::close_box}) {
        resource_set("REU", 0);
        resource_set("REUsize", 512);
        resource_set("REUfilename", "");
        run_dialog(
            ui_reu_dialog,
            [](QDialog *d) {
                control<QCheckBox>(d, "REU")->setChecked(true);
                choose(control<QComboBox>(d, "REUsize"), "2048 kB");
                // The button is found by its label, in which text() keeps the & that marks the
                // shortcut key. The search also returns the OK and Cancel buttons, so the label
                // has to be compared.
                for (QPushButton *button : d->findChildren<QPushButton *>())
                    if (button->text() == "&Browse...")
                        button->click();
                // click() runs the button's handler before it returns, so the edit already holds
                // the path here.
                EXPECT_EQ(control<QLineEdit>(d, "REUfilename")->text().toStdString(), long_path);
            },
            how);
        bool ok = how == ending::ok;
        EXPECT_EQ(setting("REU"), ok ? 1 : 0);
        EXPECT_EQ(setting("REUsize"), ok ? 2048 : 512);
        EXPECT_EQ(setting_text("REUfilename"), ok ? long_path : "");
    }
}

// With the unit's own settings OK installs it: enabled at the chosen size,
// its image created under the chosen name; switched off again through the
// dialog, it writes the image back and gives up its memory.
TEST_F(other_dialogs, reu_ok_installs_and_removes_the_unit_through_its_settings)
{
    // Used in place of add_cartridges: the same setting names now drive the real unit, so OK has
    // effects beyond the stored values.
    ASSERT_EQ(reu_register_resources(), 0);
    temp_dir dir;
    static std::string image;
    // Assigned apart from the declaration because a static is initialized just once, while a
    // repeated run of the test gets a new temp_dir.
    image = dir.file("dialog.reu");
    ui_reu_set_file_chooser([](QWidget *) { return string_dup(image.c_str()); });
    run_dialog(ui_reu_dialog, [](QDialog *d) {
        EXPECT_FALSE(control<QCheckBox>(d, "REU")->isChecked());
        EXPECT_EQ(control<QComboBox>(d, "REUsize")->currentText(), "512 kB");
        control<QCheckBox>(d, "REU")->setChecked(true);
        choose(control<QComboBox>(d, "REUsize"), "256 kB");
        for (QPushButton *button : d->findChildren<QPushButton *>())
            if (button->text() == "&Browse...")
                button->click();
    });
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_EQ(reu_enabled, 1);
    EXPECT_EQ(reu_size_kb, 256);
    ASSERT_NE(reu_ram, nullptr);
    EXPECT_STREQ(reu_filename, image.c_str());
    // 256 kB is 262144 bytes. The image already has its full size after OK, before anything has
    // been written to the unit's memory.
    EXPECT_EQ(dir.read("dialog.reu").size(), 256u * 1024);

    // A mark that exists in memory alone. Finding it in the file later proves that switching off
    // wrote the memory back.
    reu_ram[9] = 0x99;
    run_dialog(ui_reu_dialog, [](QDialog *d) {
        EXPECT_TRUE(control<QCheckBox>(d, "REU")->isChecked());
        EXPECT_EQ(control<QComboBox>(d, "REUsize")->currentText(), "256 kB");
        EXPECT_EQ(control<QLineEdit>(d, "REUfilename")->text().toStdString(), image);
        control<QCheckBox>(d, "REU")->setChecked(false);
    });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(reu_enabled, 0);
    EXPECT_EQ(reu_ram, nullptr);
    // Read after reu_ram has become null, so the value can come from the file only. The char
    // literal matters where char is signed: the byte is then -103, not 153.
    EXPECT_EQ(dir.read("dialog.reu")[9], '\x99');
    // dir ends with the test body, before TearDown runs, so the file name is cleared while its
    // directory still exists. The size goes back to the 512 that the dialog showed at first.
    ASSERT_EQ(resource_set("REUfilename", ""), 0);
    ASSERT_EQ(resource_set("REUsize", 512), 0);
}

// Without the REU in the build the dialog shows the factory values and
// says that OK could not store them.
TEST_F(other_dialogs, reu_without_its_settings_shows_factory_values_and_reports_the_store)
{
    // No cartridge settings are registered here, so the dialog has nothing to read and OK finds no
    // setting to store into.
    run_dialog(ui_reu_dialog, [](QDialog *d) {
        EXPECT_FALSE(control<QCheckBox>(d, "REU")->isChecked());
        EXPECT_EQ(control<QComboBox>(d, "REUsize")->currentText(), "512 kB");
        EXPECT_EQ(control<QLineEdit>(d, "REUfilename")->text(), "");
    });
    // One box for the whole store, not one for each missing setting. ASSERT guards the boxes[0]
    // reads below.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("REUsize"), std::string::npos);
    // The style also carries other flags, so it is masked and only the icon bits are compared.
    EXPECT_EQ(boxes[0].style & UI_BOX_ICON_ERROR, UI_BOX_ICON_ERROR);
}

// ---- the commands ----------------------------------------------------------------------------

TEST_F(other_dialogs, each_command_opens_its_dialog)
{
    // Without these settings the ethernet command would give the message box instead of a dialog.
    add_cartridges();
    struct command_case {
        int command;
        const char *title;
    };
    const command_case cases[] = {{40212, "RAM Settings"},     {40188, "Datasette Settings"},
                                  {40126, "Custom speed"},     {40213, "Ethernet Settings"},
                                  {40180, "REU Settings"}};
    for (const command_case &c : cases) {
        QString title;
        // run_dialog does not fit here, because ui_qt_dialog takes a command number besides the
        // parent. If no dialog opens, title stays empty and the comparison below reports it.
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                title = dialog->windowTitle();
                dialog->close();
            }
        });
        EXPECT_EQ(ui_qt_dialog(nullptr, c.command), 0);
        EXPECT_EQ(title, c.title) << c.command;
    }
}

} // namespace
