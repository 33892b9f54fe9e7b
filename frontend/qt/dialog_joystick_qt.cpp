// dialog_joystick_qt.cpp - the joystick, key-set and key capture dialogs
// (see dialog_joystick_qt.h).
#include "frontend/qt/dialog_joystick_qt.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/resources.h"
#include "frontend/joystick_host.h"
#include "frontend/keyboard_host.h"
#include "frontend/qt/ui_qt_window.h"

namespace {

// Runs three nested modal dialogs: one for the joystick ports, one for the nine keys of a key set,
// and a small one that waits for a single key. The port dialog stores a changed device at once, so
// that its axes and buttons can be listed, and puts the old devices back on Cancel; the autofire
// values stay in the widgets until OK. The key-set dialog gathers keys in a local array and stores
// them on its own OK. Handlers work on data in the stack frame of the function that runs the
// dialog, so that data is declared before the dialog.
constexpr int JOYSTICK_DIALOG_PORTS = 2;
// The host key number of the Escape key: in the capture it clears the key.
constexpr int32_t KEYSET_CAPTURE_CLEAR_KEY = 1;
// X11 and Wayland report evdev codes shifted by 8.
constexpr quint32 KEYSET_EVDEV_OFFSET = 8;

// Direction numbers 0-8 in the order of the key settings.
const char *const keyset_direction_names[JOYSTICK_HOST_KEYSET_KEYS] = {
    "NorthWest", "North", "NorthEast", "East", "SouthEast", "South", "SouthWest", "West", "Fire",
};
// Same order as the names above, since one direction number indexes the names, these labels and
// the grid cells.
const char *const keyset_direction_buttons[JOYSTICK_HOST_KEYSET_KEYS] = {
    "No&rth West", "&North", "Nor&th East", "&East", "So&uth East",
    "&South", "S&outh West", "&West", "&Fire button",
};
// Where each direction sits in the dialog: the compass around fire.
struct keyset_cell {
    int row, column;
};
// Direction 3, East, lands in row 1, column 2, and direction 8, fire, in the centre at 1, 1.
const keyset_cell keyset_cells[JOYSTICK_HOST_KEYSET_KEYS] = {
    {0, 0}, {0, 1}, {0, 2}, {1, 2}, {2, 2}, {2, 1}, {2, 0}, {1, 0}, {1, 1},
};

// Takes every key, Tab and Escape included, before focus moves or the
// dialog's own Escape handling runs; a key held with Alt stays a shortcut.
struct keyset_capture : QDialog {
    explicit keyset_capture(QWidget *owner) : QDialog(owner) {}
    // 0 is also the result for a cleared key, so taken and not key tells whether anything was
    // pressed.
    int32_t key = 0;
    bool taken = false;

    void take(int32_t number)
    {
        // The first key wins; one that arrives while the dialog is closing cannot replace it.
        if (taken)
            return;
        key = number == KEYSET_CAPTURE_CLEAR_KEY ? 0 : number;
        taken = true;
        accept();
    }

protected:
    bool event(QEvent *event) override
    {
        // Both event types handled below are delivered as QKeyEvent, which makes the cast valid.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QDialog::event(event);
        auto *key_event = static_cast<QKeyEvent *>(event);
        if (key_event->modifiers() & Qt::AltModifier)
            return QDialog::event(event);
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept(); // the key comes as a key press, not as a shortcut
            return true;
        }
        // The scan code is unsigned, so one below 8 would wrap round in the subtraction; it gives
        // 0 instead. A scan code of 38 is looked up as evdev code 30, and Escape, scan code 9, as
        // 1.
        quint32 scan = key_event->nativeScanCode();
        take(scan >= KEYSET_EVDEV_OFFSET ? keyboard_host_number_from_evdev(scan - KEYSET_EVDEV_OFFSET)
                                         : 0);
        return true;
    }
};

QWidget *dialog_owner(QWidget *owner)
{
    return owner != nullptr ? owner : ui_main_window();
}

// The value starts at 0, which is the first entry in each of the combos filled from it.
int setting_of(const char *format, int port)
{
    int value = 0;
    resource_get_fmt(format, &value, port);
    return value;
}

// The controls of one port, found again by these object names: device1,
// speed1, axis1, button1 (and 2).
struct joystick_port_controls {
    // Counts from 1 as the setting names do, so ports[0] holds port 1.
    int port;
    QComboBox *device;
    QLineEdit *speed;
    QComboBox *axis;
    QComboBox *button;
};

// The speed edit's number on leaving it, written back within 1-32.
struct speed_clamp : QObject {
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            auto *edit = static_cast<QLineEdit *>(watched);
            // Text that is not a number converts to 0 and so ends up as the minimum: "50" becomes
            // 32, "abc" becomes 1.
            int speed = edit->text().trimmed().toInt();
            if (speed > JOYSTICK_HOST_AUTOFIRE_MAX_SPEED)
                edit->setText(QString::number(JOYSTICK_HOST_AUTOFIRE_MAX_SPEED));
            else if (speed < JOYSTICK_HOST_AUTOFIRE_MIN_SPEED)
                edit->setText(QString::number(JOYSTICK_HOST_AUTOFIRE_MIN_SPEED));
        }
        // Lets the edit handle the event too; the filter only corrects the text.
        return false;
    }
};

bool port_has_host_joystick(const joystick_port_controls &p)
{
    // The fixed entries added in port_fill take indexes 0 to 3, so the constant has to stay in
    // step with that list. No selection, -1, counts as no joystick.
    return p.device->currentIndex() >= JOYSTICK_HOST_FIRST_JOYSTICK;
}

// Autofire is set for host joysticks only; the speed counts only while no
// axis gives the rate.
void port_enable(joystick_port_controls &p)
{
    bool host = port_has_host_joystick(p);
    p.axis->setEnabled(host);
    p.button->setEnabled(host);
    // Axis entry 0 is "numeric (see above)", the choice that makes the typed speed count.
    p.speed->setEnabled(host && p.axis->currentIndex() == 0);
}

// The axis and button lists of the port's device, selecting the port's
// settings.
void port_fill_autofire(joystick_port_controls &p)
{
    int device = p.device->currentIndex();
    // Clearing and refilling would emit index changes for half-built lists. As port_enable is not
    // triggered meanwhile, the callers run it afterwards.
    QSignalBlocker block_axis(p.axis), block_button(p.button);
    p.axis->clear();
    p.axis->addItem(QStringLiteral("numeric (see above)"));
    for (int i = 1; i <= joystick_host_count_axes(device); i++)
        p.axis->addItem(QStringLiteral("Axis %1").arg(i));
    // Entry 0 stands for none, so index and stored value are the same number. With 4 axes and a
    // stored 6 the combo has no selection, and store_selection then leaves the 6 alone.
    p.axis->setCurrentIndex(setting_of("JoyAutofire%dAxis", p.port));
    p.button->clear();
    p.button->addItem(QStringLiteral("No button - Autofire disabled"));
    for (int i = 1; i <= joystick_host_count_buttons(device); i++)
        p.button->addItem(QStringLiteral("Button %1").arg(i));
    p.button->setCurrentIndex(setting_of("JoyAutofire%dButton", p.port));
}

void port_fill(joystick_port_controls &p, int host_joysticks)
{
    // The first entry added to a combo becomes its selection; blocked signals keep that from
    // passing for a choice by the user.
    QSignalBlocker block(p.device);
    for (const char *entry : {"None", "Numpad + RCtrl", "Keyset A", "Keyset B"})
        p.device->addItem(QString::fromLatin1(entry));
    for (int i = 0; i < host_joysticks; i++) {
        // A device without a name is shown by its number counted from 1.
        QString name = QString::fromUtf8(joystick_host_device_name(i));
        p.device->addItem(name.isEmpty() ? QStringLiteral("Joystick %1").arg(i + 1) : name);
    }
    // The index is the setting's value: 0 to 3 for the fixed entries, 4 + i for host joystick i.
    p.device->setCurrentIndex(setting_of("JoyDevice%d", p.port));
    p.speed->setText(QString::number(setting_of("JoyAutofire%dSpeed", p.port)));
    // The order matters: the lists depend on the device selected above, and port_enable on the
    // axis selected here.
    port_fill_autofire(p);
    port_enable(p);
}

// Only builds the widgets and records them in p; port_fill has to follow to give them content. The
// layout makes the group their parent.
QGroupBox *port_create(joystick_port_controls &p, int port, speed_clamp *clamp)
{
    auto *group = new QGroupBox(QStringLiteral("Joystick in port #&%1").arg(port));
    auto *form = new QFormLayout(group);
    p.port = port;
    p.device = new QComboBox;
    p.speed = new QLineEdit;
    p.axis = new QComboBox;
    p.button = new QComboBox;
    p.device->setObjectName(QStringLiteral("device%1").arg(port));
    p.speed->setObjectName(QStringLiteral("speed%1").arg(port));
    p.axis->setObjectName(QStringLiteral("axis%1").arg(port));
    p.button->setObjectName(QStringLiteral("button%1").arg(port));
    // One filter object serves both ports, since it works on whichever edit the event came from.
    p.speed->installEventFilter(clamp);
    form->addRow(p.device);
    form->addRow(QStringLiteral("Autofire speed"), p.speed);
    form->addRow(QStringLiteral("Autofire axis"), p.axis);
    form->addRow(QStringLiteral("Autofire button"), p.button);
    return group;
}

// The device acts at once: the host layer opens a joystick as soon as its
// setting names it.
void port_device_changed(joystick_port_controls &p)
{
    resource_set_fmt("JoyDevice%d", p.device->currentIndex(), p.port);
    // Runs after the setting is stored, so the joystick is open when its axes and buttons are
    // counted. For other devices the lists keep their entries and are only greyed.
    if (port_has_host_joystick(p))
        port_fill_autofire(p);
    port_enable(p);
}

// A combo without a selection (a setting beyond the device's list) keeps
// its setting: storing "no selection" would throw it away.
void store_selection(const char *format, QComboBox *combo, int port)
{
    if (combo->currentIndex() >= 0)
        resource_set_fmt(format, combo->currentIndex(), port);
}

void joystick_dialog_store(joystick_port_controls *ports)
{
    // A device changed in the dialog is in the store already and is written again here with the
    // same value.
    for (int i = 0; i < JOYSTICK_DIALOG_PORTS; i++)
        store_selection("JoyDevice%d", ports[i].device, ports[i].port);
    for (int i = 0; i < JOYSTICK_DIALOG_PORTS; i++) {
        joystick_port_controls &p = ports[i];
        // The setter clamps, so a number never checked on leaving the
        // edit is safe too.
        resource_set_fmt("JoyAutofire%dSpeed", p.speed->text().trimmed().toInt(), p.port);
        store_selection("JoyAutofire%dAxis", p.axis, p.port);
        store_selection("JoyAutofire%dButton", p.button, p.port);
    }
}

// The buttons only end the dialog; storing is left to the caller, which looks at the result of
// exec. The caller also has to put the box into a layout.
QDialogButtonBox *ok_cancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// The direction must be 0 to 8, as it indexes the names unchecked. On 0 the caller's key is
// untouched; 1 with a key of 0 means the key was cleared.
int ui_keyset_capture(QWidget *owner, int direction, int32_t *key)
{
    keyset_capture capture(dialog_owner(owner));
    capture.setWindowTitle(QStringLiteral("Press key for %1")
                               .arg(QString::fromLatin1(keyset_direction_names[direction])));
    capture.setMinimumSize(240, 40);
    if (capture.exec() != QDialog::Accepted || !capture.taken)
        return 0;
    *key = capture.key;
    return 1;
}

int ui_keyset_capture_key(QWidget *capture, int32_t number)
{
    // The cast gives null for a null pointer or any other widget, which ends in -1.
    auto *dialog = dynamic_cast<keyset_capture *>(capture);
    if (dialog == nullptr)
        return -1;
    dialog->take(number);
    return 0;
}

// The set counts from 0 but the settings from 1: set 1 with direction 8 is stored as KeySet2Fire.
int ui_keyset_dialog(QWidget *owner, int set)
{
    // Before the dialog: its buttons' handlers use them until it is gone.
    int32_t keys[JOYSTICK_HOST_KEYSET_KEYS];
    QLabel *labels[JOYSTICK_HOST_KEYSET_KEYS];
    QDialog dialog(dialog_owner(owner));
    dialog.setWindowTitle(set == 0 ? QStringLiteral("Configure Keyset A")
                                   : QStringLiteral("Configure Keyset B"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    for (int d = 0; d < JOYSTICK_HOST_KEYSET_KEYS; d++) {
        int value = 0;
        resource_get_fmt("KeySet%d%s", &value, set + 1, keyset_direction_names[d]);
        keys[d] = value;
        auto *button = new QPushButton(QString::fromLatin1(keyset_direction_buttons[d]));
        button->setObjectName(QStringLiteral("direction%1").arg(d));
        // Keeps Enter for the dialog's default button.
        button->setAutoDefault(false);
        labels[d] = new QLabel(QString::fromLatin1(keyboard_host_key_name(keys[d])));
        labels[d]->setObjectName(QStringLiteral("key%1").arg(d));
        auto *cell = new QVBoxLayout;
        cell->addWidget(button);
        cell->addWidget(labels[d]);
        grid->addLayout(cell, keyset_cells[d].row, keyset_cells[d].column);
        // The direction is captured by value because the loop variable is gone when the button is
        // clicked; the arrays are captured by reference.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &keys, &labels, d] {
            int32_t key = 0;
            // A capture that was closed without a key returns 0, and both key and label stay as
            // they were.
            if (ui_keyset_capture(&dialog, d, &key)) {
                keys[d] = key;
                labels[d]->setText(QString::fromLatin1(keyboard_host_key_name(key)));
            }
        });
    }
    layout->addWidget(ok_cancel(&dialog));
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // Writes all nine keys, changed or not; on Cancel this is not reached and the array is simply
    // dropped.
    for (int d = 0; d < JOYSTICK_HOST_KEYSET_KEYS; d++)
        resource_set_fmt("KeySet%d%s", keys[d], set + 1, keyset_direction_names[d]);
    return 1;
}

int ui_joystick_dialog(QWidget *owner)
{
    // Element 0 is a filler, so the port number can be used as the index when restoring. Read
    // before any handler can change a device.
    int remembered[JOYSTICK_DIALOG_PORTS + 1] = {0, setting_of("JoyDevice%d", 1),
                                                  setting_of("JoyDevice%d", 2)};
    // Before the dialog: its combos' handlers use them until it is gone.
    joystick_port_controls ports[JOYSTICK_DIALOG_PORTS];
    QDialog dialog(dialog_owner(owner));
    dialog.setWindowTitle(QStringLiteral("Joystick settings"));
    // The count is taken once and used for both ports, so their device lists agree.
    int host_joysticks = joystick_host_list_devices();
    auto *clamp = new speed_clamp;
    clamp->setParent(&dialog);
    auto *layout = new QVBoxLayout(&dialog);
    auto *groups = new QHBoxLayout;
    layout->addLayout(groups);
    for (int i = 0; i < JOYSTICK_DIALOG_PORTS; i++) {
        // Names an element of ports, which outlives the loop, so the handlers may keep the
        // reference.
        joystick_port_controls &p = ports[i];
        groups->addWidget(port_create(p, i + 1, clamp));
        port_fill(p, host_joysticks);
        // Connected after port_fill, so filling the lists stores nothing.
        QObject::connect(p.device, &QComboBox::currentIndexChanged, &dialog,
                         [&p] { port_device_changed(p); });
        // An axis change only enables or greys the speed; the axis itself is stored on OK.
        QObject::connect(p.axis, &QComboBox::currentIndexChanged, &dialog,
                         [&p] { port_enable(p); });
    }
    auto *keysets = new QHBoxLayout;
    layout->addLayout(keysets);
    auto *keyset_a = new QPushButton(QStringLiteral("Config Keyset &A"));
    auto *keyset_b = new QPushButton(QStringLiteral("Config Keyset &B"));
    auto *calibrate = new QPushButton(QStringLiteral("&Calibrate Joystick(s)"));
    for (QPushButton *button : {keyset_a, keyset_b, calibrate}) {
        button->setAutoDefault(false);
        keysets->addWidget(button);
    }
    keyset_a->setObjectName(QStringLiteral("keysetA"));
    keyset_b->setObjectName(QStringLiteral("keysetB"));
    // SDL offers no calibration panel.
    calibrate->setEnabled(false);
    // A key set is stored by its own dialog's OK, and Cancel in this dialog does not take it back.
    QObject::connect(keyset_a, &QPushButton::clicked, &dialog, [&dialog] { ui_keyset_dialog(&dialog, 0); });
    QObject::connect(keyset_b, &QPushButton::clicked, &dialog, [&dialog] { ui_keyset_dialog(&dialog, 1); });
    layout->addWidget(ok_cancel(&dialog));
    if (dialog.exec() == QDialog::Accepted) {
        joystick_dialog_store(ports);
        return 1;
    }
    // Undoes what port_device_changed stored: if port 1 went from 0 to 4, JoyDevice1 is set to 0
    // again. The autofire settings were not written yet and need no restoring.
    for (int port = 1; port <= JOYSTICK_DIALOG_PORTS; port++)
        resource_set_fmt("JoyDevice%d", remembered[port], port);
    return 0;
}

int dialog_joystick_open(ui_window *window, int command)
{
    if (command != JOYSTICK_DIALOG_COMMAND)
        return -1;
    // The result is dropped, so OK and Cancel both count as shown.
    ui_joystick_dialog(window);
    return 0;
}
