// The sound device dialog and the SID settings sheet, opened by their menu
// commands: what each shows of the current settings (values outside the
// lists included), what OK stores and in which order, that Cancel and the
// close box store nothing but the switches that act at once (the driver;
// the SID engine, model and stereo chip), the stereo address list, the
// enabled states of the Orbel and HardSID pages, and a refused engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/resources.h"
#include "core/ui_services.h"
#include "core/ui_status.h"
#include "frontend/qt/dialog_sound_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend/ui.h"
#include "frontend_qt/offscreen_app.h"
#include "sound/sid.h"
#include "sound/sound.h"
#include "support/scratch_settings.h"

namespace {

// ---- the settings in a store of their own, every write logged -----------------

std::vector<std::string> writes;

// The enumerators index int_names and int_values and are the param given to fake_set_int.
// INT_SETTINGS stays last because it sizes both arrays; a new setting needs its name at the same
// position and a FAKE_INT row in fake_settings.
enum int_setting {
    RATE, BUFFER, OVERSAMPLE, METHOD, ENGINE, MODEL, STEREO, ADDRESS, FILTERS, SAMPLING,
    PASSBAND, MAIN, RIGHT, INT_SETTINGS
};
const char *const int_names[INT_SETTINGS] = {
    "SoundSampleRate", "SoundBufferSize", "SoundOversample", "SoundSpeedAdjustment",
    "SidEngine", "SidModel", "SidStereo", "SidStereoAddressStart", "SidFilters",
    "SidOrbelSampling", "SidOrbelPassband", "SidHardSIDMain", "SidHardSIDRight",
};
int int_values[INT_SETTINGS];
char *device_name;

// The refusal comes before the value is stored or logged, so a refused engine leaves no entry in
// writes and the old engine in the setting. Other values go in unchecked.
int fake_set_int(int value, int param)
{
    // The Catweasel card is not in this host: its engine is refused.
    if (param == ENGINE && value == 2)
        return -1;
    int_values[param] = value;
    writes.push_back(std::string(int_names[param]) + "=" + std::to_string(value));
    return 0;
}

// This is the only string setting, so param is unused and the variable is named directly. Null is
// stored and logged as an empty string. device_name is a heap string that TearDown frees.
int fake_set_device(const char *value, int param)
{
    string_assign(&device_name, value != nullptr ? value : "");
    writes.push_back(std::string("SoundDeviceName=") + (value != nullptr ? value : ""));
    return 0;
}

// Takes name, variable and param from the same index, so a row cannot store into one setting and
// log another.
#define FAKE_INT(n, factory) resource_int(int_names[n], factory, &int_values[n], fake_set_int, n)
const resource_declaration fake_settings[] = {
    FAKE_INT(RATE, 22050), FAKE_INT(BUFFER, 350), FAKE_INT(OVERSAMPLE, 0),
    FAKE_INT(METHOD, 0), FAKE_INT(ENGINE, 1), FAKE_INT(MODEL, 0), FAKE_INT(STEREO, 0),
    FAKE_INT(ADDRESS, 0xde00), FAKE_INT(FILTERS, 1), FAKE_INT(SAMPLING, 0),
    FAKE_INT(PASSBAND, 90), FAKE_INT(MAIN, 0), FAKE_INT(RIGHT, 1),
    resource_string("SoundDeviceName", "", &device_name, fake_set_device),
    resource_end(),
};

int setting(int_setting n)
{
    int value = -1;
    resource_get(int_names[n], &value);
    return value;
}

// ---- boxes and HardSID cards -----------------------------------------------------

std::vector<std::string> boxes;
// Records the text of a box and answers OK at once; a real modal box would wait for a user in the
// middle of a scripted dialog.
const ui_backend box_backend = scripted_box_backend("sound dialog test", [](const char *text, const char *, int) {
        boxes.push_back(text);
        return static_cast<int>(UI_ANSWER_OK);
    });

// What the device counter installed in SetUp returns. The lists of the HardSID page depend on it,
// so tests set it before they open the sheet.
int cards;

// ---- driving a dialog ------------------------------------------------------------

enum class ending { ok, cancel, close_box };

// Cancel and the close box reach the dialog differently, as a button click and as a close event,
// so tests can ask for either.
void end_dialog(QDialog *dialog, ending how)
{
    auto *buttons = dialog->findChild<QDialogButtonBox *>();
    if (how == ending::ok)
        buttons->button(QDialogButtonBox::Ok)->click();
    else if (how == ending::cancel)
        buttons->button(QDialogButtonBox::Cancel)->click();
    else
        dialog->close();
}

// Searches by type and object name. It uses EXPECT because ASSERT needs a function returning void;
// a missing control is reported by name and null is returned.
template <typename T> T *control(QDialog *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList items(QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); i++)
        list << combo->itemText(i);
    return list;
}

// The user picks an entry: the combo's command, as from the mouse.
void choose(QComboBox *combo, const char *text)
{
    int index = combo->findText(QString::fromLatin1(text));
    // findText gives -1 for a text that is not in the list, and setCurrentIndex(-1) would clear
    // the combo instead of choosing anything.
    ASSERT_GE(index, 0) << text;
    combo->setCurrentIndex(index);
    // setCurrentIndex emits currentIndexChanged but not activated, which Qt keeps for the user's
    // own choices; a handler connected to activated would not run without this.
    Q_EMIT combo->activated(index);
}

class sound_dialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        ASSERT_EQ(resource_add_table(fake_settings), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        // Needed before a dialog opens, since a refused engine raises a box. The recorded boxes
        // and the status text are global and would otherwise carry over from the preceding test.
        ui_select_backend(&box_backend);
        boxes.clear();
        ui_status_reset();
        cards = 0;
        // The lambda reads the global when it is called, so a test can change cards after this
        // point and the sheet sees the new number.
        ui_sid_set_device_counter([] { return cards; });
    }
    void TearDown() override
    {
        // The counter and the backend are global, so they are reset for whatever runs next in the
        // process. The device name is freed only after the store is gone, because the store's
        // entry points at it.
        ui_sid_set_device_counter(nullptr);
        ui_select_backend(&ui_headless_backend);
        scratch_settings_end();
        heap_free(device_name);
        device_name = nullptr;
    }

    // Opens the dialog of a menu command; script gets it once it is up and
    // must end it. The writes logged are those the dialog made.
    static void run_command(int command, const std::function<void(QDialog *)> &script)
    {
        writes.clear();
        bool shown = false;
        // As a local object the timer takes a pending timeout with it when the function returns.
        // If no dialog comes up, the script cannot run later with references to variables that are
        // gone.
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return;
            shown = true;
            script(dialog);
        });
        timer.start(0);
        ASSERT_EQ(ui_qt_dialog(nullptr, command), 0);
        ASSERT_TRUE(shown) << "no dialog came up modally for " << command;
    }
    static QTabWidget *tabs(QDialog *sheet)
    {
        return sheet->findChild<QTabWidget *>();
    }
};

// ---- sound dialog ---------------------------------------------------------------

TEST_F(sound_dialogs, sound_dialog_offers_the_linux_drivers_and_the_four_lists)
{
    run_command(40144, [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "Configure Sound Device Settings");
        QStringList drivers;
        // The object names matter beyond this comparison: they are the driver names that a click
        // stores in SoundDeviceName, as "wav" and "fs" show further down.
        for (QRadioButton *b : d->findChildren<QRadioButton *>())
            drivers << b->objectName() + "=" + b->text();
        EXPECT_EQ(drivers, QStringList({"sdl=SDL driver", "wav=WAV file driver",
                                        "fs=Raw file driver", "dump=SID dump driver"}));
        EXPECT_EQ(items(control<QComboBox>(d, "SoundSampleRate")),
                  QStringList({"8000 Hz", "11025 Hz", "22050 Hz", "44100 Hz"}));
        EXPECT_EQ(items(control<QComboBox>(d, "SoundBufferSize")),
                  QStringList({"100 msec", "150 msec", "200 msec", "250 msec", "300 msec",
                               "350 msec"}));
        EXPECT_EQ(items(control<QComboBox>(d, "SoundOversample")),
                  QStringList({"None", "2x", "4x", "8x"}));
        EXPECT_EQ(items(control<QComboBox>(d, "SoundSpeedAdjustment")),
                  QStringList({"Flexible", "Adjusting", "Exact"}));
        QStringList labels;
        for (QLabel *label : d->findChildren<QLabel *>())
            labels << label->text();
        EXPECT_EQ(labels, QStringList({"Sample &Frequency :", "Sound Buffer &Size :",
                                       "&Oversampling Factor :", "Synchronization &Method :"}));
        end_dialog(d, ending::cancel);
    });
    EXPECT_TRUE(writes.empty());
}

// What the dialog preselects, and what OK then stores of it, value by
// value: rates and buffers not listed land on the last entry, a method not
// listed on "Flexible", an oversampling factor not listed on none (and OK
// keeps that setting); the driver by name in any case, else "sdl".
TEST_F(sound_dialogs, sound_dialog_preselects_by_value_and_ok_stores_the_four_lists_in_order)
{
    struct sound_case {
        int rate, buffer, oversample, method;
        const char *device;
        const char *shown_rate, *shown_buffer, *shown_oversample, *shown_method, *driver;
        std::vector<std::string> stored;
    };
    // In the first row 48000 becomes 44100, 400 becomes 350 and 7 becomes 0, while 5 selects
    // nothing and so is not written. Rates and buffers are stored as the listed number, factors
    // and methods as list positions: "4x" is stored as 2. No row expects a driver write, even
    // where "foo" is shown as "sdl".
    const sound_case cases[] = {
        {48000, 400, 5, 7, "foo", "44100 Hz", "350 msec", "", "Flexible", "sdl",
         {"SoundSampleRate=44100", "SoundBufferSize=350", "SoundSpeedAdjustment=0"}},
        {11025, 150, 2, 2, "WAV", "11025 Hz", "150 msec", "4x", "Exact", "wav",
         {"SoundSampleRate=11025", "SoundBufferSize=150", "SoundOversample=2",
          "SoundSpeedAdjustment=2"}},
        {8000, 300, 0, 1, "", "8000 Hz", "300 msec", "None", "Adjusting", "sdl",
         {"SoundSampleRate=8000", "SoundBufferSize=300", "SoundOversample=0",
          "SoundSpeedAdjustment=1"}},
        {22050, 99, 3, -1, "dump", "22050 Hz", "350 msec", "8x", "Flexible", "dump",
         {"SoundSampleRate=22050", "SoundBufferSize=350", "SoundOversample=3",
          "SoundSpeedAdjustment=0"}},
    };
    for (const sound_case &c : cases) {
        SCOPED_TRACE(c.rate);
        // The five settings are set anew for each row because OK in the preceding row changed some
        // of them. These writes are logged too, but run_command clears the log before it opens the
        // dialog.
        resource_set("SoundSampleRate", c.rate);
        resource_set("SoundBufferSize", c.buffer);
        resource_set("SoundOversample", c.oversample);
        resource_set("SoundSpeedAdjustment", c.method);
        resource_set("SoundDeviceName", c.device);
        run_command(40144, [&](QDialog *d) {
            EXPECT_EQ(control<QComboBox>(d, "SoundSampleRate")->currentText(), c.shown_rate);
            EXPECT_EQ(control<QComboBox>(d, "SoundBufferSize")->currentText(), c.shown_buffer);
            EXPECT_EQ(control<QComboBox>(d, "SoundOversample")->currentText(),
                      c.shown_oversample);
            EXPECT_EQ(control<QComboBox>(d, "SoundSpeedAdjustment")->currentText(),
                      c.shown_method);
            EXPECT_TRUE(control<QRadioButton>(d, c.driver)->isChecked());
            end_dialog(d, ending::ok);
        });
        EXPECT_EQ(writes, c.stored);
        // The first row alone has a factor outside the list. Its log has no oversampling entry,
        // and this confirms that the 5 is still in the store.
        if (c.oversample == 5) {
            EXPECT_EQ(setting(OVERSAMPLE), 5);
        }
    }
}

TEST_F(sound_dialogs, sound_dialog_ok_stores_the_chosen_entries)
{
    // The dialog opens on the factory values 22050, 350, 0 and 0, so the four numbers expected
    // below are all changes.
    run_command(40144, [](QDialog *d) {
        choose(control<QComboBox>(d, "SoundSampleRate"), "44100 Hz");
        choose(control<QComboBox>(d, "SoundBufferSize"), "100 msec");
        choose(control<QComboBox>(d, "SoundOversample"), "8x");
        choose(control<QComboBox>(d, "SoundSpeedAdjustment"), "Exact");
        end_dialog(d, ending::ok);
    });
    EXPECT_EQ(writes, (std::vector<std::string>{"SoundSampleRate=44100", "SoundBufferSize=100",
                                                "SoundOversample=3",
                                                "SoundSpeedAdjustment=2"}));
}

// A driver acts when clicked and says so in the status bar; Cancel and the
// close box then keep it, and drop the lists' choices.
TEST_F(sound_dialogs, a_driver_click_acts_at_once_and_stays_after_cancel)
{
    for (ending how : {ending::cancel, ending::close_box}) {
        SCOPED_TRACE(static_cast<int>(how));
        // Cancel keeps the driver, so the first round leaves "fs" behind; starting from "sdl"
        // gives both endings the same initial choice.
        resource_set("SoundDeviceName", "sdl");
        run_command(40144, [&](QDialog *d) {
            control<QRadioButton>(d, "wav")->click();
            // Read while the dialog is still open, which ties the text to the click and not to the
            // closing.
            EXPECT_STREQ(ui_status_get()->text, "Sound driver: WAV file");
            control<QRadioButton>(d, "fs")->click();
            EXPECT_STREQ(ui_status_get()->text, "Sound driver: raw file");
            choose(control<QComboBox>(d, "SoundSampleRate"), "8000 Hz");
            end_dialog(d, how);
        });
        EXPECT_EQ(writes, (std::vector<std::string>{"SoundDeviceName=wav", "SoundDeviceName=fs"}));
        EXPECT_STREQ(device_name, "fs");
        EXPECT_EQ(setting(RATE), 22050);
    }
}

// ---- SID sheet: General page ------------------------------------------------------

TEST_F(sound_dialogs, sid_sheet_has_three_pages_and_the_stereo_address_list)
{
    run_command(40202, [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), "SID settings");
        QTabWidget *t = tabs(d);
        ASSERT_EQ(t->count(), 3);
        EXPECT_EQ(t->tabText(0), "General");
        EXPECT_EQ(t->tabText(1), "Orbel");
        EXPECT_EQ(t->tabText(2), "HardSID");
        EXPECT_EQ(items(control<QComboBox>(d, "SidEngine")),
                  QStringList({"Fast SID", "Orbel", "Catweasel MK3", "HardSID"}));
        EXPECT_EQ(items(control<QComboBox>(d, "SidOrbelSampling")),
                  QStringList({"fast", "interpolating", "resample"}));
        QStringList addresses = items(control<QComboBox>(d, "SidStereoAddressStart"));
        QStringList expected;
        // Steps of 0x20 give 8 addresses per page of 0x100 bytes. Page D4 starts at 0x20, because
        // $D400 is the first SID's, and has 7. Together that is 7 + 5 * 8 = 47.
        for (int page : {0xd4, 0xd5, 0xd6, 0xd7, 0xde, 0xdf})
            for (int offset = page == 0xd4 ? 0x20 : 0; offset < 0x100; offset += 0x20)
                expected << QString::asprintf("$%02X%02X", page, offset);
        EXPECT_EQ(addresses, expected);
        EXPECT_EQ(addresses.size(), 47);
        EXPECT_EQ(addresses.first(), "$D420");
        EXPECT_EQ(addresses.last(), "$DFE0");
        end_dialog(d, ending::cancel);
    });
    EXPECT_TRUE(writes.empty());
    // Both ends of the index range are tried: -1 and the count itself, one past the last entry,
    // give -1 instead of an address.
    EXPECT_EQ(ui_sid_stereo_address(-1), -1);
    EXPECT_EQ(ui_sid_stereo_address(SID_STEREO_ADDRESS_COUNT), -1);
}

TEST_F(sound_dialogs, general_page_shows_the_settings)
{
    struct general_case {
        int engine, model, stereo, address, filters;
        const char *engine_text, *address_text;
        bool model_8580, address_on;
    };
    // Model 5 is shown as 8580 just as 1 is. Engine 9 and address $D400 are not in the lists and
    // leave their combos empty. The address list follows stereo alone: in the third row it is
    // enabled with nothing selected.
    const general_case cases[] = {
        {0, 0, 0, 0xde00, 1, "Fast SID", "$DE00", false, false},
        {3, 1, 1, 0xd420, 0, "HardSID", "$D420", true, true},
        {1, 5, 1, 0xd400, 1, "Orbel", "", true, true}, // $D400 is the first SID's
        {9, 0, 0, 0xdfe0, 0, "", "$DFE0", false, false},
    };
    for (const general_case &c : cases) {
        SCOPED_TRACE(c.address);
        int_values[ENGINE] = c.engine; // as a settings file may leave them
        resource_set("SidModel", c.model);
        resource_set("SidStereo", c.stereo);
        resource_set("SidStereoAddressStart", c.address);
        resource_set("SidFilters", c.filters);
        run_command(40202, [&](QDialog *d) {
            EXPECT_EQ(control<QComboBox>(d, "SidEngine")->currentText(), c.engine_text);
            EXPECT_EQ(control<QRadioButton>(d, "SidModel8580")->isChecked(), c.model_8580);
            EXPECT_EQ(control<QRadioButton>(d, "SidModel6581")->isChecked(), !c.model_8580);
            EXPECT_EQ(control<QCheckBox>(d, "SidStereo")->isChecked(), c.stereo != 0);
            EXPECT_EQ(control<QCheckBox>(d, "SidFilters")->isChecked(), c.filters != 0);
            auto *address = control<QComboBox>(d, "SidStereoAddressStart");
            EXPECT_EQ(address->currentText(), c.address_text);
            EXPECT_EQ(address->isEnabled(), c.address_on);
            end_dialog(d, ending::close_box);
        });
        // Filling in the controls must not count as a choice: preselecting the engine, the model
        // and the stereo box while the sheet is built may not trigger the writes that a user's
        // click does.
        EXPECT_TRUE(writes.empty());
    }
}

// The engine, the model and the stereo chip are set when chosen, so Cancel
// keeps them; the filters and the address wait for the page to be left.
TEST_F(sound_dialogs, general_switches_act_at_once_and_cancel_drops_the_rest)
{
    run_command(40202, [](QDialog *d) {
        // "HardSID" is the fourth entry, hence "SidEngine=3" in the log. The stereo box is clicked
        // three times in all, which logs 1, 0 and 1 and leaves it switched on.
        choose(control<QComboBox>(d, "SidEngine"), "HardSID");
        control<QRadioButton>(d, "SidModel8580")->click();
        auto *address = control<QComboBox>(d, "SidStereoAddressStart");
        EXPECT_FALSE(address->isEnabled());
        control<QCheckBox>(d, "SidStereo")->click();
        EXPECT_TRUE(address->isEnabled());
        // Neither this choice nor the filters click below appears in the log, and both settings
        // are still at their factory values after Cancel.
        choose(address, "$D500");
        control<QCheckBox>(d, "SidFilters")->click();
        control<QCheckBox>(d, "SidStereo")->click();
        EXPECT_FALSE(address->isEnabled());
        control<QCheckBox>(d, "SidStereo")->click();
        end_dialog(d, ending::cancel);
    });
    EXPECT_EQ(writes, (std::vector<std::string>{"SidEngine=3", "SidModel=1", "SidStereo=1",
                                                "SidStereo=0", "SidStereo=1"}));
    EXPECT_EQ(setting(FILTERS), 1);
    EXPECT_EQ(setting(ADDRESS), 0xde00);
}

TEST_F(sound_dialogs, leaving_the_general_page_stores_filters_stereo_and_address)
{
    struct leave_case {
        const char *name;
        int address;           // the setting when the sheet opens
        const char *choice;    // the address chosen, or none
        std::vector<std::string> stored;
    };
    // $D7E0 is 55264 in decimal, the form the log uses. SidStereo=0 is stored although the box was
    // not touched. $D400 has no entry in the list, so nothing is selected and the address is left
    // out of the writes.
    const leave_case cases[] = {
        {"a listed address", 0xde00, "$D7E0",
         {"SidFilters=0", "SidStereo=0", "SidStereoAddressStart=55264"}},
        {"an address not listed", 0xd400, nullptr, {"SidFilters=0", "SidStereo=0"}},
    };
    for (const leave_case &c : cases) {
        SCOPED_TRACE(c.name);
        resource_set("SidStereoAddressStart", c.address);
        for (bool by_tab : {false, true}) {
            // The click below toggles the box, so it must start checked in both rounds; after a
            // round that stored 0 it would otherwise store 1 and miss the expected log.
            resource_set("SidFilters", 1);
            run_command(40202, [&](QDialog *d) {
                control<QCheckBox>(d, "SidFilters")->click();
                if (c.choice != nullptr)
                    choose(control<QComboBox>(d, "SidStereoAddressStart"), c.choice);
                if (by_tab) {
                    // The tab change stores the General page, and the Cancel that follows does not
                    // take it back, so the log must equal the one from OK.
                    tabs(d)->setCurrentIndex(2);
                    end_dialog(d, ending::cancel);
                } else {
                    end_dialog(d, ending::ok);
                }
            });
            // The HardSID page was entered but never left: it stores nothing.
            EXPECT_EQ(writes, c.stored) << (by_tab ? "tab change" : "OK");
        }
    }
}

TEST_F(sound_dialogs, a_refused_engine_is_reported_and_the_engine_in_force_shown)
{
    // The factory engine is 1, so "Fast SID" coming back after the refusal is the setting in
    // force, neither the default nor the refused choice.
    resource_set("SidEngine", 0);
    run_command(40202, [](QDialog *d) {
        auto *engine = control<QComboBox>(d, "SidEngine");
        choose(engine, "Catweasel MK3");
        EXPECT_EQ(engine->currentText(), "Fast SID");
        tabs(d)->setCurrentIndex(1); // the Orbel page follows the engine in force
        EXPECT_FALSE(control<QComboBox>(d, "SidOrbelSampling")->isEnabled());
        end_dialog(d, ending::cancel);
    });
    // An ASSERT, because boxes[0] below must not be read if no box came up. The count of one also
    // shows that putting the combo back raised no second box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Catweasel MK3"), std::string::npos) << boxes[0];
    EXPECT_EQ(setting(ENGINE), 0);
}

// ---- SID sheet: Orbel and HardSID pages ---------------------------------------------

TEST_F(sound_dialogs, orbel_page_is_enabled_only_for_the_orbel_engine)
{
    struct orbel_case {
        int engine_at_open;
        const char *chosen; // engine chosen before entering the page, or none
        bool on;
    };
    // The last three rows choose an engine in the open sheet. That choice acts at once, so the
    // page must follow it and not the engine at opening: 0 with "Orbel" chosen is enabled, 1 with
    // "Fast SID" is not.
    const orbel_case cases[] = {
        {1, nullptr, true}, {0, nullptr, false}, {0, "Orbel", true},
        {1, "Fast SID", false}, {1, "HardSID", false},
    };
    for (const orbel_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.engine_at_open << " " << (c.chosen ? c.chosen : "-"));
        resource_set("SidEngine", c.engine_at_open);
        run_command(40202, [&](QDialog *d) {
            if (c.chosen != nullptr)
                choose(control<QComboBox>(d, "SidEngine"), c.chosen);
            tabs(d)->setCurrentIndex(1);
            EXPECT_EQ(control<QComboBox>(d, "SidOrbelSampling")->isEnabled(), c.on);
            EXPECT_EQ(control<QLineEdit>(d, "SidOrbelPassband")->isEnabled(), c.on);
            end_dialog(d, ending::cancel);
        });
    }
}

TEST_F(sound_dialogs, leaving_the_orbel_page_stores_sampling_and_passband)
{
    struct passband_case {
        int sampling;        // the setting at open
        const char *chosen;  // sampling chosen, or none
        const char *typed;   // the edit's new text, or none
        const char *shown;   // what the edit showed at open
        std::vector<std::string> stored;
    };
    // The sampling is stored as its list position, "resample" as 2. The second row changes
    // nothing, yet leaving the page stores both values. "120" uses up the three characters the
    // edit allows.
    const passband_case cases[] = {
        {0, "resample", "45", "90", {"SidOrbelSampling=2", "SidOrbelPassband=45"}},
        {1, nullptr, nullptr, "90", {"SidOrbelSampling=1", "SidOrbelPassband=90"}},
        // Out of the list: no selection, and the setting stays.
        {7, nullptr, "120", "90", {"SidOrbelPassband=120"}},
        // An emptied edit holds no number: the passband stays.
        {2, nullptr, "", "90", {"SidOrbelSampling=2"}},
    };
    for (const passband_case &c : cases) {
        SCOPED_TRACE(c.sampling);
        int_values[SAMPLING] = c.sampling;
        resource_set("SidOrbelPassband", 90);
        run_command(40202, [&](QDialog *d) {
            tabs(d)->setCurrentIndex(1);
            auto *passband = control<QLineEdit>(d, "SidOrbelPassband");
            EXPECT_EQ(passband->text(), c.shown);
            EXPECT_EQ(passband->maxLength(), 3);
            if (c.chosen != nullptr)
                choose(control<QComboBox>(d, "SidOrbelSampling"), c.chosen);
            if (c.typed != nullptr)
                passband->setText(c.typed);
            end_dialog(d, ending::ok);
        });
        // The General page was left by the tab change first.
        std::vector<std::string> expected = {"SidFilters=1", "SidStereo=0",
                                             "SidStereoAddressStart=56832"};
        // The page's own writes come last because OK leaves it after the tab change left the
        // General page. The 56832 above is the factory address 0xde00.
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(writes, expected);
    }
}

TEST_F(sound_dialogs, hardsid_page_lists_the_cards_and_enables_by_engine_and_stereo)
{
    struct hardsid_case {
        int cards, engine, stereo;
        QStringList listed;
        bool main_on, right_on;
    };
    // The main list needs engine 3 and at least one card; the right list needs stereo as well, the
    // only difference between the second and third rows. With engine 1 the cards are still listed,
    // but both lists are disabled.
    const hardsid_case cases[] = {
        {0, 3, 1, {}, false, false},
        {2, 3, 0, {"0", "1"}, true, false},
        {2, 3, 1, {"0", "1"}, true, true},
        {3, 1, 1, {"0", "1", "2"}, false, false},
    };
    for (const hardsid_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cards << c.engine << c.stereo);
        cards = c.cards;
        resource_set("SidEngine", c.engine);
        resource_set("SidStereo", c.stereo);
        run_command(40202, [&](QDialog *d) {
            tabs(d)->setCurrentIndex(2);
            auto *main = control<QComboBox>(d, "SidHardSIDMain");
            auto *right = control<QComboBox>(d, "SidHardSIDRight");
            EXPECT_EQ(items(main), c.listed);
            EXPECT_EQ(items(right), c.listed);
            EXPECT_EQ(main->isEnabled(), c.main_on);
            EXPECT_EQ(right->isEnabled(), c.right_on);
            end_dialog(d, ending::cancel);
        });
    }
}

// Stereo switched on the General page counts on the HardSID page at once.
TEST_F(sound_dialogs, leaving_the_hardsid_page_stores_the_cards_chosen)
{
    struct store_case {
        int cards, main, right;
        const char *chosen_right;
        std::vector<std::string> stored;
    };
    // In the third row main is 4 while only cards 0 and 1 exist: nothing is selected, so main is
    // not written and keeps its 4. The right card, 1, is listed and stored unchanged.
    const store_case cases[] = {
        {2, 0, 1, "0", {"SidHardSIDMain=0", "SidHardSIDRight=0"}},
        {0, 0, 1, nullptr, {}}, // no cards: nothing to store
        {2, 4, 1, nullptr, {"SidHardSIDRight=1"}}, // a card no longer there stays
    };
    for (const store_case &c : cases) {
        SCOPED_TRACE(c.cards);
        cards = c.cards;
        resource_set("SidEngine", 3);
        // The script switches stereo on with a click, which toggles, so a round must not start
        // with the 1 the preceding one stored.
        resource_set("SidStereo", 0);
        resource_set("SidHardSIDMain", c.main);
        resource_set("SidHardSIDRight", c.right);
        run_command(40202, [&](QDialog *d) {
            control<QCheckBox>(d, "SidStereo")->click();
            tabs(d)->setCurrentIndex(2);
            auto *right = control<QComboBox>(d, "SidHardSIDRight");
            // Stereo was 0 when the sheet opened, so the right list can be enabled here only
            // through the click just made, and only if there is a card.
            EXPECT_EQ(right->isEnabled(), c.cards > 0);
            if (c.chosen_right != nullptr)
                choose(right, c.chosen_right);
            end_dialog(d, ending::ok);
        });
        // "SidStereo=1" is expected twice: first from the click, which acts at once, then from
        // leaving the General page, which stores the box again between the filters and the
        // address.
        std::vector<std::string> expected = {"SidStereo=1", "SidFilters=1", "SidStereo=1",
                                             "SidStereoAddressStart=56832"};
        expected.insert(expected.end(), c.stored.begin(), c.stored.end());
        EXPECT_EQ(writes, expected);
    }
}

// The stand-ins above carry the names the dialogs use; the sound core and
// the SID glue must know the same names, or the real dialogs store nothing.
TEST_F(sound_dialogs, the_dialogs_reach_the_real_sound_and_sid_settings)
{
    // The fixture's store already holds settings under these names, so a new one takes its place
    // before the real ones are registered. The factory values follow once the tables are in.
    resource_store_free();
    ASSERT_EQ(resource_store_create("C64"), 0);
    ASSERT_EQ(sound_register_resources(), 0);
    ASSERT_EQ(sid_register_resources(), 0);
    // The machine's own setting, which asks the machine about the address.
    static int address;
    // The setter is a lambda without captures and can reach address only because that is static.
    // It accepts whatever address it is given.
    static const resource_declaration machine_address[] = {
        resource_int("SidStereoAddressStart", 0xde00, &address,
                     [](int value, int) { address = value; return 0; }),
        resource_end(),
    };
    ASSERT_EQ(resource_add_table(machine_address), 0);
    ASSERT_EQ(resource_apply_factory_values(), 0);
    run_command(40144, [](QDialog *d) {
        control<QRadioButton>(d, "wav")->click();
        choose(control<QComboBox>(d, "SoundSampleRate"), "11025 Hz");
        choose(control<QComboBox>(d, "SoundBufferSize"), "150 msec");
        choose(control<QComboBox>(d, "SoundOversample"), "2x");
        choose(control<QComboBox>(d, "SoundSpeedAdjustment"), "Adjusting");
        end_dialog(d, ending::ok);
    });
    // These checks read the sound core's own variables and not the store, so they show that the
    // dialog's writes arrived there. The factor is a list position again: "2x" gives 1.
    EXPECT_STREQ(sound_device_name, "wav");
    EXPECT_EQ(sound_sample_rate, 11025);
    EXPECT_EQ(sound_buffer_size, 150);
    EXPECT_EQ(sound_oversample, 1);
    EXPECT_EQ(sound_speed_adjustment, SOUND_ADJUST_ADJUSTING);
    run_command(40202, [](QDialog *d) {
        choose(control<QComboBox>(d, "SidEngine"), "Fast SID");
        control<QRadioButton>(d, "SidModel8580")->click();
        control<QCheckBox>(d, "SidStereo")->click();
        choose(control<QComboBox>(d, "SidStereoAddressStart"), "$D420");
        control<QCheckBox>(d, "SidFilters")->click();
        tabs(d)->setCurrentIndex(1);
        // "Fast SID" is in force by now, so the controls of this page are disabled; their values
        // are stored all the same when OK leaves the page, as the checks below show.
        choose(control<QComboBox>(d, "SidOrbelSampling"), "interpolating");
        control<QLineEdit>(d, "SidOrbelPassband")->setText("80");
        end_dialog(d, ending::ok);
    });
    EXPECT_EQ(sid_engine, SID_ENGINE_FASTSID);
    EXPECT_EQ(sid_model, 1);
    EXPECT_EQ(sid_stereo, 1);
    EXPECT_EQ(address, 0xd420);
    EXPECT_EQ(sid_filters, 0);
    EXPECT_EQ(sid_orbel_sampling, 1);
    EXPECT_EQ(sid_orbel_passband, 80);
    // A refused engine would have raised a box, so an empty list means that the choice was
    // accepted.
    EXPECT_TRUE(boxes.empty());
    resource_store_free();
    sound_free_resources();
}

TEST_F(sound_dialogs, other_commands_are_not_these_dialogs)
{
    // The opener is called directly with a command that is not its own and must return without a
    // dialog, as no script is queued here to end one.
    EXPECT_EQ(dialog_sound_open(nullptr, 40143), -1);
}

} // namespace
