// dialog_sound_qt.cpp - the sound device dialog and the SID settings sheet
// (see dialog_sound_qt.h).
#include "frontend/qt/dialog_sound_qt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <iterator>
#include <string>
#include <strings.h>

#include "core/resources.h"
#include "core/ui_services.h"
#include "core/ui_status.h"
#include "frontend/qt/ui_qt_window.h"
#include "sound/hardsid.h"
#include "sound/sid.h"

// Builds two modal Qt dialogs whose controls read and write named settings through resource_get
// and resource_set. The sound dialog is table driven: rows of sound_fields become combos, and OK
// walks the same rows to store them. The SID sheet makes one page per row of sid_pages and sends
// it events through its proc; the pages share one sid_sheet record of control pointers that lives
// in the sheet's stack frame. On a tab change the old page stores before the new one is activated,
// because the new page reads the settings, not the old page's controls.
const sound_driver_choice sound_driver_choices[] = {
    {"SDL driver", "SDL", "sdl"},
    {"WAV file driver", "WAV file", "wav"},
    {"Raw file driver", "raw file", "fs"},
    {"SID dump driver", "SID dump", "dump"},
};
// Derived from the array, so a new driver row needs no second edit; here it comes to 4. It has to
// be computed in this file, because the header declares the array without a size.
const int sound_driver_choice_count = static_cast<int>(std::size(sound_driver_choices));

namespace {

// Read once per opening of the sheet and kept between openings, so a change made while a sheet is
// up shows in the next one.
ui_sid_device_counter device_counter = nullptr;

// ---- settings ----------------------------------------------------------------

int setting_int(const char *name, int absent)
{
    // The result is tested as well as the variable preset, so a failed lookup yields absent
    // whatever it did to value. Callers pass -1 where an absent setting should select nothing.
    int value = absent;
    return resource_get(name, &value) == 0 ? value : absent;
}

const char *setting_text(const char *name)
{
    // Null is turned into an empty string, so the caller can hand the result to strcasecmp
    // unchecked. The pointer is the one resource_get delivered: nothing here copies or frees it.
    const char *value = nullptr;
    return resource_get(name, &value) == 0 && value != nullptr ? value : "";
}

// Stores one setting; a refusal is reported with the setting's name.
void setting_put(const char *name, int value)
{
    // The box does not stop the caller: a page that stores several settings goes on with the next
    // one after a refusal.
    if (resource_set(name, value) != 0)
        ui_error_box("Cannot store the setting %s.", name);
}

QWidget *owner_or_main(QWidget *owner)
{
    return owner != nullptr ? owner : ui_main_window();
}

// The setting name doubles as the object name, by which findChild can reach the control. The combo
// has no parent yet; the layout it is added to gives it one, and with it the owner that deletes
// it.
QComboBox *combo_named(const char *setting)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(setting));
    return combo;
}

// A number outside the list leaves the combo without a selection.
void select_position(QComboBox *combo, int value)
{
    // Qt selects entry 0 by itself when the first item goes into an empty combo, so -1 has to be
    // set explicitly to clear it. With 4 entries, 3 is selected while 4 and -1 both leave none.
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
}

// Stores the selected position; nothing while none is selected.
void store_position(QComboBox *combo, const char *setting)
{
    // Fits lists whose positions are the setting's values, such as the sampling method and the
    // HardSID devices. Lists with separate values, such as the stereo address, store currentData
    // instead.
    if (combo->currentIndex() >= 0)
        setting_put(setting, combo->currentIndex());
}

// ---- sound dialog --------------------------------------------------------------

struct sound_choice {
    const char *label;
    // Kept as the combo entry's user data, so it may differ from the position: 22050 Hz is entry 2
    // but stores 22050.
    int value;
};

const sound_choice rate_choices[] = {
    {"8000 Hz", 8000}, {"11025 Hz", 11025}, {"22050 Hz", 22050}, {"44100 Hz", 44100}};
const sound_choice buffer_choices[] = {{"100 msec", 100}, {"150 msec", 150}, {"200 msec", 200},
                                       {"250 msec", 250}, {"300 msec", 300}, {"350 msec", 350}};
// The value is the power of two behind the factor: 3 stands for 8x, 0 for no oversampling.
const sound_choice oversample_choices[] = {{"None", 0}, {"2x", 1}, {"4x", 2}, {"8x", 3}};
const sound_choice method_choices[] = {{"Flexible", 0}, {"Adjusting", 1}, {"Exact", 2}};

// One list of the dialog; a value it does not hold shows the entry at
// unlisted (-1: none, and OK then stores nothing for it).
struct sound_field {
    const char *setting;
    const char *label;
    const sound_choice *choices;
    // Length of choices, written by hand in sound_fields. It must match the table, because a plain
    // pointer carries no size.
    int count;
    int unlisted;
};

// In the order OK stores them.
const sound_field sound_fields[] = {
    {"SoundSampleRate", "Sample &Frequency :", rate_choices, 4, 3},
    {"SoundBufferSize", "Sound Buffer &Size :", buffer_choices, 6, 5},
    {"SoundOversample", "&Oversampling Factor :", oversample_choices, 4, -1},
    {"SoundSpeedAdjustment", "Synchronization &Method :", method_choices, 3, 0},
};
// Sizes the combo array in ui_sound_dialog, so it has to be a compile-time constant.
constexpr int SOUND_FIELD_COUNT = static_cast<int>(std::size(sound_fields));

// Call it once per new combo, since it appends. The lookup goes by value: a rate of 22050 gives
// entry 2, while 48000 is not found and shows entry 3, 44100 Hz, which OK then stores. An unlisted
// oversampling value gives -1 and is kept.
void sound_field_fill(QComboBox *combo, const sound_field &field)
{
    for (int i = 0; i < field.count; i++)
        combo->addItem(QString::fromLatin1(field.choices[i].label), field.choices[i].value);
    int position = combo->findData(setting_int(field.setting, -1));
    combo->setCurrentIndex(position >= 0 ? position : field.unlisted);
}

// Compares without regard to case, so "WAV" and "wav" both give 1. The result is a valid row for
// any name, which ui_sound_dialog depends on when it checks the button with that id.
int sound_driver_position(const char *name)
{
    for (int i = 0; i < sound_driver_choice_count; i++)
        if (strcasecmp(name, sound_driver_choices[i].setting) == 0)
            return i;
    return 0;
}

// ---- SID sheet -------------------------------------------------------------------

const char *const engine_items[] = {"Fast SID", "Orbel", "Catweasel MK3", "HardSID"};
// The position is the value stored in SidOrbelSampling, so the order is part of the setting's
// meaning: 2 is "resample".
const char *const sampling_items[] = {"fast", "interpolating", "resample"};

// Runs once for a new page, as it appends to the address and engine lists; a second run would
// double them.
void general_fill(sid_sheet *sheet)
{
    sheet->filters->setChecked(setting_int("SidFilters", 1) != 0);
    sheet->stereo->setChecked(setting_int("SidStereo", 0) != 0);
    for (int i = 0; i < SID_STEREO_ADDRESS_COUNT; i++) {
        // Position 0 gives 0xD420, printed as "$D420" from its high byte D4 and low byte 20. The
        // number goes along as user data, so storing it needs no parsing of the text.
        int address = ui_sid_stereo_address(i);
        char text[8];
        std::snprintf(text, sizeof text, "$%02X%02X", address >> 8, address & 0xff);
        sheet->address->addItem(QString::fromLatin1(text), address);
    }
    // The search needs the filled list. An address outside the 47, or an absent setting, gives -1
    // and so no selection, and general_store then leaves the setting alone.
    sheet->address->setCurrentIndex(
        sheet->address->findData(setting_int("SidStereoAddressStart", -1)));
    for (const char *item : engine_items)
        sheet->engine->addItem(QString::fromLatin1(item));
    select_position(sheet->engine, setting_int("SidEngine", -1));
    (setting_int("SidModel", 0) == 0 ? sheet->model_6581 : sheet->model_8580)->setChecked(true);
    // Follows the stereo box set above; later changes of the box reach the address list through
    // SID_PAGE_STEREO.
    sheet->address->setEnabled(sheet->stereo->isChecked());
}

// A hardware engine whose device is not there is refused; the list then
// shows the engine still in force, so no page believes the refused one.
void general_choose_engine(sid_sheet *sheet)
{
    // The position serves as the stored engine number and as the index into engine_items for the
    // message, so the list and that array must keep the same order.
    int position = sheet->engine->currentIndex();
    if (position < 0)
        return;
    if (resource_set("SidEngine", position) != 0) {
        ui_error_box("Cannot use the SID engine \"%s\": its device is not found.",
                     engine_items[position]);
        select_position(sheet->engine, setting_int("SidEngine", -1));
    }
}

// Engine and model are not stored here, because their own events stored them when they were
// chosen.
void general_store(sid_sheet *sheet)
{
    setting_put("SidFilters", sheet->filters->isChecked() ? 1 : 0);
    setting_put("SidStereo", sheet->stereo->isChecked() ? 1 : 0);
    if (sheet->address->currentIndex() >= 0)
        setting_put("SidStereoAddressStart", sheet->address->currentData().toInt());
}

void orbel_enable(sid_sheet *sheet)
{
    // Asks the settings, not the General page's combo, so the engine event must have stored the
    // choice before this page is entered. This only greys the controls: leaving the page stores
    // their values whether they are enabled or not.
    bool on = setting_int("SidEngine", -1) == SID_ENGINE_ORBEL;
    sheet->sampling->setEnabled(on);
    sheet->passband->setEnabled(on);
}

void hardsid_enable(sid_sheet *sheet)
{
    // Without devices both lists are empty, so they stay grey even while HardSID is the engine.
    bool on = setting_int("SidEngine", -1) == SID_ENGINE_HARDSID && sheet->hardsid_devices > 0;
    sheet->hardsid_main->setEnabled(on);
    // A right device needs a second chip, so SidStereo counts too. The General page has stored it
    // by the time this page is activated.
    sheet->hardsid_right->setEnabled(on && setting_int("SidStereo", 0) != 0);
}

// ---- SID sheet layout --------------------------------------------------------------

QWidget *general_create(sid_sheet *sheet)
{
    // Builds the controls and records them in sheet; their values come later with SID_PAGE_INIT.
    // The layouts hand the widgets to page or its group boxes, so deleting page deletes them.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *engine_group = new QGroupBox(QStringLiteral("SID Engine"));
    auto *engine_layout = new QVBoxLayout(engine_group);
    sheet->engine = combo_named("SidEngine");
    engine_layout->addWidget(sheet->engine);
    layout->addWidget(engine_group);

    auto *model_group = new QGroupBox(QStringLiteral("SID Model"));
    auto *model_layout = new QVBoxLayout(model_group);
    // Both buttons end up in the same group box, and Qt makes radio buttons with one parent
    // exclusive. Reading model_8580 alone is therefore enough to know the model.
    sheet->model_6581 = new QRadioButton(QStringLiteral("6581 (old)"));
    sheet->model_6581->setObjectName(QStringLiteral("SidModel6581"));
    sheet->model_8580 = new QRadioButton(QStringLiteral("8580 (new)"));
    sheet->model_8580->setObjectName(QStringLiteral("SidModel8580"));
    model_layout->addWidget(sheet->model_6581);
    model_layout->addWidget(sheet->model_8580);
    layout->addWidget(model_group);

    auto *stereo_group = new QGroupBox(QStringLiteral("SID Stereo"));
    auto *stereo_layout = new QHBoxLayout(stereo_group);
    sheet->stereo = new QCheckBox(QStringLiteral("Stereo SID at"));
    sheet->stereo->setObjectName(QStringLiteral("SidStereo"));
    sheet->address = combo_named("SidStereoAddressStart");
    stereo_layout->addWidget(sheet->stereo);
    stereo_layout->addWidget(sheet->address);
    layout->addWidget(stereo_group);

    sheet->filters = new QCheckBox(QStringLiteral("SID Filters"));
    sheet->filters->setObjectName(QStringLiteral("SidFilters"));
    layout->addWidget(sheet->filters);
    return page;
}

QWidget *orbel_create(sid_sheet *sheet)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Orbel options"));
    auto *form = new QFormLayout(group);
    sheet->sampling = combo_named("SidOrbelSampling");
    sheet->passband = new QLineEdit;
    sheet->passband->setObjectName(QStringLiteral("SidOrbelPassband"));
    sheet->passband->setMaxLength(3);
    sheet->passband->setValidator(new QIntValidator(0, 999, sheet->passband));
    form->addRow(QStringLiteral("Sample method"), sheet->sampling);
    form->addRow(QStringLiteral("Passband (0-90%)"), sheet->passband);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

QWidget *hardsid_create(sid_sheet *sheet)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("Device selection"));
    auto *form = new QFormLayout(group);
    sheet->hardsid_main = combo_named("SidHardSIDMain");
    sheet->hardsid_right = combo_named("SidHardSIDRight");
    form->addRow(QStringLiteral("Left/Main device"), sheet->hardsid_main);
    form->addRow(QStringLiteral("Right device"), sheet->hardsid_right);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

// Takes the event as a plain int, and each proc passes over the events it has no case for, so the
// sheet can send any event to any page.
typedef void (*sid_page_proc)(sid_sheet *sheet, int event);
struct sid_page_row {
    const char *title;
    QWidget *(*create)(sid_sheet *sheet);
    sid_page_proc proc;
};
// Row order is tab order, and the sheet uses the tab index directly to index this table.
const sid_page_row sid_pages[] = {
    {"General", general_create, ui_sid_general_page_proc},
    {"Orbel", orbel_create, ui_sid_orbel_page_proc},
    {"HardSID", hardsid_create, ui_sid_hardsid_page_proc},
};
constexpr int SID_PAGE_COUNT = static_cast<int>(std::size(sid_pages));

} // namespace

int ui_sound_dialog(QWidget *owner)
{
    // The dialog lives on the stack, so returning destroys it together with its child widgets and
    // connections.
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("Configure Sound Device Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *drivers = new QGroupBox(QStringLiteral("Sound driver"));
    auto *driver_layout = new QVBoxLayout(drivers);
    auto *driver_group = new QButtonGroup(&dialog);
    for (int i = 0; i < sound_driver_choice_count; i++) {
        auto *button = new QRadioButton(QString::fromLatin1(sound_driver_choices[i].label));
        button->setObjectName(QString::fromLatin1(sound_driver_choices[i].setting));
        // The id is the row index, by which the click handler finds the row again.
        driver_group->addButton(button, i);
        driver_layout->addWidget(button);
    }
    layout->addWidget(drivers);
    // Checking a button from code raises no idClicked, so opening the dialog neither stores nor
    // announces a driver.
    driver_group->button(sound_driver_position(setting_text("SoundDeviceName")))->setChecked(true);
    // A driver acts when clicked, before OK or Cancel.
    QObject::connect(driver_group, &QButtonGroup::idClicked, &dialog, [](int id) {
        const sound_driver_choice &choice = sound_driver_choices[id];
        // On a refusal the handler returns before the status text, which would otherwise name a
        // driver that was not taken.
        if (resource_set("SoundDeviceName", choice.setting) != 0) {
            ui_error_box("Cannot store the setting %s.", "SoundDeviceName");
            return;
        }
        std::string text = std::string("Sound driver: ") + choice.status_name;
        ui_show_status_text(text.c_str());
    });

    auto *form = new QFormLayout;
    layout->addLayout(form);
    QComboBox *combos[SOUND_FIELD_COUNT];
    for (int i = 0; i < SOUND_FIELD_COUNT; i++) {
        combos[i] = combo_named(sound_fields[i].setting);
        sound_field_fill(combos[i], sound_fields[i]);
        auto *label = new QLabel(QString::fromLatin1(sound_fields[i].label));
        // The & in the label text becomes a keyboard shortcut, and the buddy is the control that
        // gets the focus from it.
        label->setBuddy(combos[i]);
        form->addRow(label, combos[i]);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // The combos still exist here, because exec only hides the dialog. A list without a selection
    // is skipped: its currentData would be invalid and toInt would turn that into 0.
    for (int i = 0; i < SOUND_FIELD_COUNT; i++)
        if (combos[i]->currentIndex() >= 0)
            setting_put(sound_fields[i].setting, combos[i]->currentData().toInt());
    return 0;
}

int ui_sid_stereo_address(int position)
{
    // Each page holds eight windows of $20 bytes, so six pages give 48 addresses. Leaving out the
    // first one makes the 47 of SID_STEREO_ADDRESS_COUNT.
    static const int pages[] = {0xd4, 0xd5, 0xd6, 0xd7, 0xde, 0xdf};
    // Page $D4 starts one window in: the first SID sits at $D400.
    int index = position + 1;
    if (position < 0 || index >= static_cast<int>(std::size(pages)) * 8)
        return -1;
    // Position 0 has index 1: page $D4 plus $20 is $D420. Position 7 has index 8 and opens the
    // next page at $D500. Position 46 has index 47, giving $DF00 plus 7 * $20, which is $DFE0;
    // position 47 is refused above.
    return pages[index / 8] * 256 + (index % 8) * 0x20;
}

void ui_sid_general_page_proc(sid_sheet *sheet, int event)
{
    switch (event) {
    case SID_PAGE_INIT:
        general_fill(sheet);
        break;
    case SID_PAGE_ENGINE:
        general_choose_engine(sheet);
        break;
    case SID_PAGE_MODEL:
        // A click on either button comes here, so a change to the 6581 stores 0 and a change to
        // the 8580 stores 1.
        setting_put("SidModel", sheet->model_8580->isChecked() ? 1 : 0);
        break;
    case SID_PAGE_STEREO:
        // The box has already changed when its click arrives, so isChecked is the new state. The
        // address itself waits until the page is left.
        setting_put("SidStereo", sheet->stereo->isChecked() ? 1 : 0);
        sheet->address->setEnabled(sheet->stereo->isChecked());
        break;
    case SID_PAGE_DEACTIVATED:
        general_store(sheet);
        break;
    default:
        break;
    }
}

void ui_sid_orbel_page_proc(sid_sheet *sheet, int event)
{
    switch (event) {
    case SID_PAGE_INIT:
        for (const char *item : sampling_items)
            sheet->sampling->addItem(QString::fromLatin1(item));
        // The list has to be filled first, since select_position checks the value against its
        // count.
        select_position(sheet->sampling, setting_int("SidOrbelSampling", -1));
        sheet->passband->setText(QString::number(setting_int("SidOrbelPassband", 90)));
        orbel_enable(sheet);
        break;
    case SID_PAGE_ACTIVATED:
        // The engine may have been changed on the General page since this page was filled, so the
        // enabling is worked out again at each entry.
        orbel_enable(sheet);
        break;
    case SID_PAGE_DEACTIVATED:
        store_position(sheet->sampling, "SidOrbelSampling");
        // An emptied edit holds no number: the passband stays.
        if (!sheet->passband->text().isEmpty())
            setting_put("SidOrbelPassband", sheet->passband->text().toInt());
        break;
    default:
        break;
    }
}

void ui_sid_hardsid_page_proc(sid_sheet *sheet, int event)
{
    switch (event) {
    case SID_PAGE_INIT:
        // Entry i is device i, so position and setting agree. With 2 devices a stored device 2
        // shows no selection, and leaving the page keeps it.
        for (int i = 0; i < sheet->hardsid_devices; i++) {
            sheet->hardsid_main->addItem(QString::number(i));
            sheet->hardsid_right->addItem(QString::number(i));
        }
        select_position(sheet->hardsid_main, setting_int("SidHardSIDMain", -1));
        select_position(sheet->hardsid_right, setting_int("SidHardSIDRight", -1));
        hardsid_enable(sheet);
        break;
    case SID_PAGE_ACTIVATED:
        hardsid_enable(sheet);
        break;
    case SID_PAGE_DEACTIVATED:
        store_position(sheet->hardsid_main, "SidHardSIDMain");
        store_position(sheet->hardsid_right, "SidHardSIDRight");
        break;
    default:
        break;
    }
}

void ui_sid_set_device_counter(ui_sid_device_counter counter)
{
    device_counter = counter;
}

int ui_sid_sheet(QWidget *owner)
{
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("SID settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);
    // Zeroed, so the control pointers are null until the create functions set them. The handlers
    // below hold its address, so it must outlive dialog.exec.
    sid_sheet sheet{};
    // Counted before the pages are made, because the HardSID page fills its lists from it at
    // SID_PAGE_INIT. A negative count is taken as 0.
    int count = (device_counter != nullptr ? device_counter : hardsid_device_count)();
    sheet.hardsid_devices = count > 0 ? count : 0;
    for (const sid_page_row &row : sid_pages) {
        // The create function sets the very pointers that SID_PAGE_INIT uses, so the two steps
        // cannot be swapped.
        tabs->addTab(row.create(&sheet), QString::fromLatin1(row.title));
        row.proc(&sheet, SID_PAGE_INIT);
    }
    // Only the user's choices are commands; the selections made while
    // filling the page are none.
    QObject::connect(sheet.engine, &QComboBox::activated, &dialog,
                     [&sheet] { ui_sid_general_page_proc(&sheet, SID_PAGE_ENGINE); });
    for (QRadioButton *model : {sheet.model_6581, sheet.model_8580})
        QObject::connect(model, &QRadioButton::clicked, &dialog,
                         [&sheet] { ui_sid_general_page_proc(&sheet, SID_PAGE_MODEL); });
    QObject::connect(sheet.stereo, &QCheckBox::clicked, &dialog,
                     [&sheet] { ui_sid_general_page_proc(&sheet, SID_PAGE_STEREO); });

    // The tab widget made its first tab current while the tabs were added, before currentChanged
    // is connected, so the first activation is sent by hand.
    int current = 0;
    sid_pages[current].proc(&sheet, SID_PAGE_ACTIVATED);
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog, [&](int index) {
        if (index < 0 || index >= SID_PAGE_COUNT || index == current)
            return;
        // The old page stores while current still names it. Going from General to HardSID thus
        // writes SidStereo first, and the activation that follows reads the new value.
        sid_pages[current].proc(&sheet, SID_PAGE_DEACTIVATED);
        current = index;
        sid_pages[current].proc(&sheet, SID_PAGE_ACTIVATED);
    });
    // No Apply button: OK leaves the current page (which stores it) and
    // closes the sheet; Cancel and the close box only close it.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The page in front is the one still to be stored: the others stored their values when
        // their tabs were left, or were not entered at all.
        sid_pages[current].proc(&sheet, SID_PAGE_DEACTIVATED);
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    // The tab widget's signals must not reach the pages once they are gone.
    QObject::disconnect(tabs, nullptr, &dialog, nullptr);
    return 0;
}

int dialog_sound_open(ui_window *window, int command)
{
    switch (command) {
    case SOUND_DIALOG_COMMAND: return ui_sound_dialog(window);
    case SID_SHEET_COMMAND: return ui_sid_sheet(window);
    default: return -1;
    }
}
