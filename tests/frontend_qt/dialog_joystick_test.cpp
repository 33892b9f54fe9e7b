// The joystick settings dialog, its key-set dialog and the key capture on
// Qt's offscreen platform: what they show of the settings, the device
// choice that acts at once and comes back on Cancel, what OK stores, the
// speed clamp on leaving the edit, and keys taken by the capture (through
// the number seam and through real key events). SDL's virtual joystick
// stands in for a game pad with 2 axes and 4 buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "core/resources.h"
#include "frontend/joystick_host.h"
#include "frontend/keyboard_host.h"
#include "frontend/qt/dialog_joystick_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend_qt/offscreen_app.h"
#include "support/scratch_settings.h"

namespace {

// Runs step on the modal dialog once the event loop of the next exec()
// turns; the step closes it (or opens the next one after arming its step).
void on_modal(std::function<void(QDialog *)> step)
{
    QTimer::singleShot(0, [step] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            ADD_FAILURE() << "no modal dialog";
            return;
        }
        step(dialog);
    });
}

template <typename W> W *control(QDialog *dialog, const char *name)
{
    W *w = dialog->findChild<W *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

void press_ok(QDialog *dialog)
{
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

void press_cancel(QDialog *dialog)
{
    dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
}

QStringList entries(QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); i++)
        list << combo->itemText(i);
    return list;
}

int setting(const char *name)
{
    int value = -1;
    EXPECT_EQ(resource_get(name, &value), 0) << name;
    return value;
}

class joystick_dialog_test : public ::testing::Test {
protected:
    int index = -1;
    SDL_Joystick *pad = nullptr;
    int pad_device = 0;

    static void SetUpTestSuite()
    {
        // Only the virtual device: no HID access, no hot-plug monitor.
        setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
        setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        ASSERT_EQ(joystick_host_register_settings(), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(index);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        pad_device = JOYSTICK_HOST_FIRST_JOYSTICK + index;
    }
    void TearDown() override
    {
        joystick_host_shutdown();
        if (pad != nullptr)
            SDL_JoystickClose(pad);
        if (index >= 0)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        scratch_settings_end();
    }
};

TEST_F(joystick_dialog_test, the_dialog_shows_the_settings_and_enables_autofire_for_host_joysticks_only)
{
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_KEYSET_A), 0);
    ASSERT_EQ(resource_set("JoyAutofire1Speed", 7), 0);
    ASSERT_EQ(resource_set("JoyDevice2", pad_device), 0);
    ASSERT_EQ(resource_set("JoyAutofire2Speed", 20), 0);
    ASSERT_EQ(resource_set("JoyAutofire2Axis", 2), 0);
    ASSERT_EQ(resource_set("JoyAutofire2Button", 3), 0);
    bool shown = false;
    on_modal([&](QDialog *d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Joystick settings");
        QComboBox *device1 = control<QComboBox>(d, "device1");
        QStringList devices = entries(device1);
        ASSERT_EQ(devices.size(), JOYSTICK_HOST_FIRST_JOYSTICK + SDL_NumJoysticks());
        EXPECT_EQ(devices.mid(0, 4),
                  QStringList({"None", "Numpad + RCtrl", "Keyset A", "Keyset B"}));
        EXPECT_EQ(device1->currentIndex(), JOYSTICK_HOST_KEYSET_A);
        EXPECT_EQ(control<QLineEdit>(d, "speed1")->text(), "7");
        // Key set A on port 1: no autofire controls.
        EXPECT_FALSE(control<QComboBox>(d, "axis1")->isEnabled());
        EXPECT_FALSE(control<QComboBox>(d, "button1")->isEnabled());
        EXPECT_FALSE(control<QLineEdit>(d, "speed1")->isEnabled());
        EXPECT_EQ(entries(control<QComboBox>(d, "axis1")), QStringList({"numeric (see above)"}));

        QComboBox *axis2 = control<QComboBox>(d, "axis2");
        QComboBox *button2 = control<QComboBox>(d, "button2");
        EXPECT_EQ(control<QComboBox>(d, "device2")->currentIndex(), pad_device);
        EXPECT_EQ(control<QLineEdit>(d, "speed2")->text(), "20");
        EXPECT_EQ(entries(axis2), QStringList({"numeric (see above)", "Axis 1", "Axis 2"}));
        EXPECT_EQ(entries(button2), QStringList({"No button - Autofire disabled", "Button 1",
                                                 "Button 2", "Button 3", "Button 4"}));
        EXPECT_EQ(axis2->currentIndex(), 2);
        EXPECT_EQ(button2->currentIndex(), 3);
        EXPECT_TRUE(axis2->isEnabled());
        EXPECT_TRUE(button2->isEnabled());
        // The axis gives the rate: the speed number does not count.
        EXPECT_FALSE(control<QLineEdit>(d, "speed2")->isEnabled());
        axis2->setCurrentIndex(0);
        EXPECT_TRUE(control<QLineEdit>(d, "speed2")->isEnabled());

        for (QPushButton *b : d->findChildren<QPushButton *>()) {
            if (b->text() == "&Calibrate Joystick(s)") {
                EXPECT_FALSE(b->isEnabled()) << "SDL has no calibration panel";
            }
        }
        press_cancel(d);
    });
    EXPECT_EQ(ui_joystick_dialog(nullptr), 0);
    EXPECT_TRUE(shown);
    // Cancel stores no autofire change.
    EXPECT_EQ(setting("JoyAutofire2Axis"), 2);
}

TEST_F(joystick_dialog_test, the_joystick_settings_command_opens_the_dialog)
{
    QString title;
    on_modal([&](QDialog *d) {
        title = d->windowTitle();
        press_cancel(d);
    });
    EXPECT_EQ(ui_qt_dialog(nullptr, JOYSTICK_DIALOG_COMMAND), 0);
    EXPECT_EQ(title, "Joystick settings");
}

TEST_F(joystick_dialog_test, a_device_choice_acts_at_once_and_cancel_or_the_close_box_restores_it)
{
    ASSERT_EQ(resource_set("JoyDevice1", JOYSTICK_HOST_KEYPAD), 0);
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_NONE), 0);
    for (bool close_box : {false, true}) {
        SCOPED_TRACE(close_box ? "close box" : "Cancel");
        int while_open1 = -1, while_open2 = -1;
        on_modal([&](QDialog *d) {
            control<QComboBox>(d, "device1")->setCurrentIndex(pad_device);
            control<QComboBox>(d, "device2")->setCurrentIndex(JOYSTICK_HOST_KEYSET_B);
            while_open1 = setting("JoyDevice1");
            while_open2 = setting("JoyDevice2");
            // The joystick's own lists come with it.
            EXPECT_EQ(control<QComboBox>(d, "axis1")->count(), 3);
            EXPECT_TRUE(control<QComboBox>(d, "button1")->isEnabled());
            EXPECT_TRUE(control<QLineEdit>(d, "speed1")->isEnabled());
            if (close_box)
                d->close();
            else
                press_cancel(d);
        });
        EXPECT_EQ(ui_joystick_dialog(nullptr), 0);
        EXPECT_EQ(while_open1, pad_device);
        EXPECT_EQ(while_open2, JOYSTICK_HOST_KEYSET_B);
        EXPECT_EQ(setting("JoyDevice1"), JOYSTICK_HOST_KEYPAD);
        EXPECT_EQ(setting("JoyDevice2"), JOYSTICK_HOST_NONE);
    }
}

TEST_F(joystick_dialog_test, leaving_a_speed_edit_brings_its_number_into_1_to_32)
{
    struct speed_case { const char *typed, *shown; };
    const speed_case cases[] = {
        {"0", "1"}, {"99", "32"}, {"-5", "1"}, {"fast", "1"}, {"17", "17"}, {"32", "32"},
    };
    ASSERT_EQ(resource_set("JoyDevice1", pad_device), 0);
    on_modal([&](QDialog *d) {
        QLineEdit *speed = control<QLineEdit>(d, "speed1");
        for (const speed_case &c : cases) {
            speed->setText(QString::fromLatin1(c.typed));
            QFocusEvent focus_out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(speed, &focus_out);
            EXPECT_EQ(speed->text(), c.shown) << c.typed;
        }
        press_cancel(d);
    });
    ui_joystick_dialog(nullptr);
    EXPECT_EQ(setting("JoyAutofire1Speed"), 16); // Cancel: the factory value stays
}

TEST_F(joystick_dialog_test, ok_stores_both_devices_and_each_ports_autofire)
{
    ASSERT_EQ(resource_set("JoyDevice2", JOYSTICK_HOST_KEYSET_A), 0);
    ASSERT_EQ(resource_set("JoyAutofire2Button", 6), 0); // kept from another pad
    on_modal([&](QDialog *d) {
        control<QComboBox>(d, "device1")->setCurrentIndex(pad_device);
        control<QComboBox>(d, "axis1")->setCurrentIndex(1);
        control<QComboBox>(d, "button1")->setCurrentIndex(4);
        // Never left, so never clamped here: the setting's own bound holds.
        control<QLineEdit>(d, "speed1")->setText("99");
        control<QLineEdit>(d, "speed2")->setText("5");
        press_ok(d);
    });
    EXPECT_EQ(ui_joystick_dialog(nullptr), 1);
    EXPECT_EQ(setting("JoyDevice1"), pad_device);
    EXPECT_EQ(setting("JoyAutofire1Speed"), 32);
    EXPECT_EQ(setting("JoyAutofire1Axis"), 1);
    EXPECT_EQ(setting("JoyAutofire1Button"), 4);
    EXPECT_EQ(setting("JoyDevice2"), JOYSTICK_HOST_KEYSET_A);
    EXPECT_EQ(setting("JoyAutofire2Speed"), 5);
    // Key set A lists no buttons: the combo had nothing to select, and the
    // remembered button survives OK.
    EXPECT_EQ(setting("JoyAutofire2Button"), 6);
}

// Opens key set dialog `set` from the joystick dialog, runs keyset_step on
// it, then cancels the joystick dialog.
void through_joystick_dialog(const char *button, std::function<void(QDialog *)> keyset_step)
{
    on_modal([=](QDialog *d) {
        on_modal(keyset_step);
        control<QPushButton>(d, button)->click();
        press_cancel(d);
    });
    ui_joystick_dialog(nullptr);
}

// Captures a key for a direction of the open key-set dialog through the
// number seam; the label's text afterwards.
QString capture(QDialog *keyset, int direction, int32_t number, QString *title)
{
    on_modal([=](QDialog *c) {
        *title = c->windowTitle();
        EXPECT_EQ(ui_keyset_capture_key(c, number), 0);
    });
    control<QPushButton>(keyset, ("direction" + std::to_string(direction)).c_str())->click();
    return control<QLabel>(keyset, ("key" + std::to_string(direction)).c_str())->text();
}

TEST_F(joystick_dialog_test, captured_keys_are_stored_on_the_keyset_ok_whatever_the_joystick_dialog_does)
{
    ASSERT_EQ(resource_set("KeySet1North", 72), 0);
    ASSERT_EQ(resource_set("KeySet1Fire", 200), 0); // no name: its number
    ASSERT_EQ(resource_set("KeySet1West", 30), 0);
    struct capture_case { int direction; int32_t number; const char *title, *name; int stored; };
    const capture_case cases[] = {
        {JOYSTICK_HOST_NORTH_WEST, 100, "Press key for NorthWest", "Right Ctrl", 100},
        {JOYSTICK_HOST_NORTH, 90, "Press key for North", "Up", 90},
        {JOYSTICK_HOST_FIRE, 1, "Press key for Fire", "None", 0}, // Escape clears
        {JOYSTICK_HOST_SOUTH_EAST, 57, "Press key for SouthEast", "Space", 57},
    };
    through_joystick_dialog("keysetA", [&](QDialog *k) {
        EXPECT_EQ(k->windowTitle(), "Configure Keyset A");
        EXPECT_EQ(control<QLabel>(k, "key1")->text(), "Numpad 8");
        EXPECT_EQ(control<QLabel>(k, "key8")->text(), "200");
        EXPECT_EQ(control<QLabel>(k, "key0")->text(), "None");
        for (const capture_case &c : cases) {
            QString title;
            EXPECT_EQ(capture(k, c.direction, c.number, &title), c.name) << c.title;
            EXPECT_EQ(title, c.title);
        }
        // Closing the capture without a key keeps the direction's key.
        on_modal([](QDialog *c) { c->close(); });
        control<QPushButton>(k, "direction7")->click();
        EXPECT_EQ(control<QLabel>(k, "key7")->text(), "A");
        // Nothing is stored before OK.
        EXPECT_EQ(setting("KeySet1North"), 72);
        press_ok(k);
    });
    for (const capture_case &c : cases)
        EXPECT_EQ(setting(("KeySet1" + std::string(c.title + 14)).c_str()), c.stored) << c.title;
    EXPECT_EQ(setting("KeySet1West"), 30);
    EXPECT_EQ(setting("KeySet2North"), 0); // the other set is untouched
}

TEST_F(joystick_dialog_test, a_cancelled_keyset_dialog_stores_nothing)
{
    through_joystick_dialog("keysetB", [&](QDialog *k) {
        EXPECT_EQ(k->windowTitle(), "Configure Keyset B");
        QString title;
        EXPECT_EQ(capture(k, JOYSTICK_HOST_EAST, 32, &title), "D");
        press_cancel(k);
    });
    EXPECT_EQ(setting("KeySet2East"), 0);
}

// The real path: key events carry X11's scan code (evdev code + 8).
TEST_F(joystick_dialog_test, the_capture_takes_tab_and_extended_keys_and_leaves_alt_keys_alone)
{
    struct key_case { Qt::Key key; Qt::KeyboardModifiers modifiers; quint32 evdev; int32_t stored; };
    const key_case cases[] = {
        {Qt::Key_Control, Qt::NoModifier, 97, KEYBOARD_HOST_RIGHT_CTRL},
        {Qt::Key_Up, Qt::NoModifier, 103, KEYBOARD_HOST_UP},
        {Qt::Key_Tab, Qt::NoModifier, 15, 15}, // no focus move: the key is taken
        {Qt::Key_Escape, Qt::NoModifier, 1, 0},
    };
    for (const key_case &c : cases) {
        bool alt_ignored = false;
        on_modal([&](QDialog *d) {
            QKeyEvent alt_x(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier, 45 + 8, 0, 0);
            QApplication::sendEvent(d, &alt_x);
            alt_ignored = d->isVisible();
            QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.evdev + 8, 0, 0);
            QApplication::sendEvent(d, &press);
            if (d->isVisible()) {
                ADD_FAILURE() << "key not taken: " << c.evdev;
                d->close();
            }
        });
        int32_t key = -1;
        EXPECT_EQ(ui_keyset_capture(nullptr, JOYSTICK_HOST_FIRE, &key), 1) << c.evdev;
        EXPECT_EQ(key, c.stored) << c.evdev;
        EXPECT_TRUE(alt_ignored) << c.evdev;
    }
}

} // namespace
