// dialog_drive_qt.cpp - the drive settings sheet (see dialog_drive_qt.h).
#include "frontend/qt/dialog_drive_qt.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <iterator>

#include "core/resources.h"
#include "drive/drive.h"
#include "drive/drive_settings.h"
#include "frontend/qt/ui_qt_window.h"

// Builds a tabbed sheet for units 8 and 9 from one table: a row gives a control's number, kind,
// label, setting name and radio value. drive_page_create turns the rows into widgets and keeps
// each at its row's index in the page, which has to happen before ui_drive_page_init copies the
// stored settings into them. A click travels back by control number to ui_drive_page_proc, which
// writes the setting at once. What is greyed comes from drive_rules, file-wide state that
// ui_drive_set_rules can replace.
const drive_control drive_controls[DRIVE_CONTROL_COUNT] = {
    {1021, DRIVE_CONTROL_TYPE, "1&541", "Drive%dType", DRIVE_TYPE_1541},
    {1022, DRIVE_CONTROL_TYPE, "1541-&II", "Drive%dType", DRIVE_TYPE_1541II},
    {1024, DRIVE_CONTROL_TYPE, "15&71", "Drive%dType", DRIVE_TYPE_1571},
    {1025, DRIVE_CONTROL_TYPE, "&1581", "Drive%dType", DRIVE_TYPE_1581},
    {1026, DRIVE_CONTROL_TYPE, "20&31", "Drive%dType", DRIVE_TYPE_2031},
    {1027, DRIVE_CONTROL_TYPE, "20&40", "Drive%dType", DRIVE_TYPE_2040},
    {1028, DRIVE_CONTROL_TYPE, "30&40", "Drive%dType", DRIVE_TYPE_3040},
    {1029, DRIVE_CONTROL_TYPE, "40&40", "Drive%dType", DRIVE_TYPE_4040},
    {1030, DRIVE_CONTROL_TYPE, "1&001", "Drive%dType", DRIVE_TYPE_1001},
    {1031, DRIVE_CONTROL_TYPE, "&8050", "Drive%dType", DRIVE_TYPE_8050},
    {1032, DRIVE_CONTROL_TYPE, "8&250", "Drive%dType", DRIVE_TYPE_8250},
    {1033, DRIVE_CONTROL_TYPE, "&None", "Drive%dType", DRIVE_TYPE_NONE},
    {1036, DRIVE_CONTROL_EXTEND, "Never extend", "Drive%dExtendImagePolicy", 0},
    {1037, DRIVE_CONTROL_EXTEND, "Ask on extend", "Drive%dExtendImagePolicy", 1},
    {1038, DRIVE_CONTROL_EXTEND, "Extend on access", "Drive%dExtendImagePolicy", 2},
    // "Skip cycles" is the last button but stores 1, "Trap idle" 2.
    {1041, DRIVE_CONTROL_IDLE, "None", "Drive%dIdleMethod", 0},
    {1042, DRIVE_CONTROL_IDLE, "Trap idle", "Drive%dIdleMethod", 2},
    {1043, DRIVE_CONTROL_IDLE, "Skip cycles", "Drive%dIdleMethod", 1},
    {1060, DRIVE_CONTROL_CABLE, "&Parallel cable", "Drive%dParallelCable", 0},
    {1190, DRIVE_CONTROL_RAM, "$2000-$3FFF &RAM", "Drive%dRAM2000", 0},
    {1191, DRIVE_CONTROL_RAM, "$&4000-$5FFF RAM", "Drive%dRAM4000", 0},
    {1192, DRIVE_CONTROL_RAM, "$&6000-$7FFF RAM", "Drive%dRAM6000", 0},
    {1193, DRIVE_CONTROL_RAM, "$8000-$9FFF RA&M", "Drive%dRAM8000", 0},
    {1194, DRIVE_CONTROL_RAM, "$&A000-$BFFF RAM", "Drive%dRAMA000", 0},
};

namespace {

// Settings are named by the unit number itself, while the type_allowed rule counts from 0, so unit
// 9 is passed to it as 9 - 8 = 1.
constexpr int DRIVE_FIRST_UNIT = 8;
constexpr int DRIVE_SHEET_UNITS = 2;

// Kept constant beside the changeable copy below, so that ui_drive_set_rules can fall back on it
// at any time.
const drive_sheet_rules drive_layer_rules = {
    drive_type_allowed,
    drive_type_has_extend_policy,
    drive_type_has_idle_method,
    drive_type_has_parallel_cable,
};
drive_sheet_rules drive_rules = drive_layer_rules;

// The group boxes, in the order of drive_control_kind; the cable box
// stands alone.
const char *const drive_group_titles[] = {"&Drive type", "40 &track handling", "Id&le method",
                                          nullptr, "Drive &expansion"};

// The kinds left over, cable and RAM, are check boxes; the value column of their rows is not read.
bool drive_control_is_radio(const drive_control &control)
{
    return control.kind == DRIVE_CONTROL_TYPE || control.kind == DRIVE_CONTROL_EXTEND
        || control.kind == DRIVE_CONTROL_IDLE;
}

// The unit's value of the control's setting, or -1 when it has none.
int drive_setting_value(const drive_control &control, int unit)
{
    // A failed read gives -1 and not 0, because 0 is a real value for several settings, such as
    // "Never extend".
    int value = -1;
    return resource_get_fmt(control.setting, &value, unit) == 0 ? value : -1;
}

// The unit's value of the setting that the radio buttons of a kind share.
int drive_kind_value(int kind, int unit)
{
    // The first row of the kind is enough, as rows of one radio kind share a setting: for the
    // extend kind and unit 8 it is row 1036, which reads Drive8ExtendImagePolicy.
    for (const drive_control &control : drive_controls)
        if (control.kind == kind)
            return drive_setting_value(control, unit);
    return -1;
}

// Decided here and not through drive_rules, so rules put in by ui_drive_set_rules do not change
// it.
bool drive_type_has_ram_expansion(int type)
{
    return type == DRIVE_TYPE_1541 || type == DRIVE_TYPE_1541II;
}

// Greys the options the type does not have.
void drive_page_enable_options(drive_page *page, int type)
{
    // The type may be -1 when the setting could not be read; it goes to the rules like any other
    // number.
    for (int i = 0; i < DRIVE_CONTROL_COUNT; i++) {
        bool on = true;
        switch (drive_controls[i].kind) {
        case DRIVE_CONTROL_EXTEND:
            on = drive_rules.has_extend_policy(type) != 0;
            break;
        case DRIVE_CONTROL_IDLE:
            on = drive_rules.has_idle_method(type) != 0;
            break;
        case DRIVE_CONTROL_CABLE:
            on = drive_rules.has_parallel_cable(type) != 0;
            break;
        case DRIVE_CONTROL_RAM:
            on = drive_type_has_ram_expansion(type);
            break;
        default:
            // Goes on with the next row, leaving the type buttons as ui_drive_page_init enabled or
            // greyed them.
            continue;
        }
        page->buttons[i]->setEnabled(on);
    }
}

// Checks the radio buttons of the kind whose value matches; a value none
// of them stores (a type without a button, or a setting that is not
// there) leaves all of them unchecked.
void drive_page_check_radios(drive_page *page, int kind, int value)
{
    // Buttons of one kind share a group, so whichever is found last will do.
    QButtonGroup *group = nullptr;
    for (int i = 0; i < DRIVE_CONTROL_COUNT; i++)
        if (drive_controls[i].kind == kind)
            group = page->buttons[i]->group();
    // An exclusive group does not let its checked button be unchecked, so without lifting this a
    // value that matches no button would leave the old choice standing.
    if (group != nullptr)
        group->setExclusive(false);
    // Rows are matched by stored value, not by position: an idle method of 1 checks "Skip cycles",
    // the third button. setChecked does not emit clicked, so nothing is written back.
    for (int i = 0; i < DRIVE_CONTROL_COUNT; i++)
        if (drive_controls[i].kind == kind)
            page->buttons[i]->setChecked(drive_controls[i].value == value);
    if (group != nullptr)
        group->setExclusive(true);
}

// Inverts a check box's setting; one that is not there stays so.
void drive_page_invert(const drive_page *page, const drive_control &control)
{
    // The new value comes from the store and not from the box: 0 becomes 1, anything above 0
    // becomes 0.
    int value = drive_setting_value(control, page->unit);
    if (value >= 0)
        resource_set_fmt(control.setting, value == 0 ? 1 : 0, page->unit);
}

// The click handlers keep the page pointer, so the page must stay in place for as long as the
// widget can be clicked.
QWidget *drive_page_create(drive_page *page, int unit)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("Drive%1").arg(unit));
    auto *columns = new QHBoxLayout(widget);
    auto *options = new QVBoxLayout;
    // Both arrays are indexed by control kind; the cable kind has no title and keeps null pointers
    // in them.
    QGroupBox *groups[std::size(drive_group_titles)] = {};
    QButtonGroup *radio_groups[std::size(drive_group_titles)] = {};
    for (size_t kind = 0; kind < std::size(drive_group_titles); kind++) {
        if (drive_group_titles[kind] == nullptr)
            continue;
        groups[kind] = new QGroupBox(QString::fromLatin1(drive_group_titles[kind]));
        new QVBoxLayout(groups[kind]);
        radio_groups[kind] = new QButtonGroup(widget);
    }
    // The type box fills the left column; the options are stacked in the right one.
    columns->addWidget(groups[DRIVE_CONTROL_TYPE]);
    columns->addLayout(options);
    options->addWidget(groups[DRIVE_CONTROL_EXTEND]);
    options->addWidget(groups[DRIVE_CONTROL_IDLE]);
    for (int i = 0; i < DRIVE_CONTROL_COUNT; i++) {
        const drive_control &control = drive_controls[i];
        QString label = QString::fromLatin1(control.label);
        QAbstractButton *button = drive_control_is_radio(control)
            ? static_cast<QAbstractButton *>(new QRadioButton(label))
            : static_cast<QAbstractButton *>(new QCheckBox(label));
        button->setObjectName(QStringLiteral("control%1").arg(control.id));
        if (drive_control_is_radio(control))
            radio_groups[control.kind]->addButton(button);
        // Rows are added in table order, which therefore is the order on screen. The cable box has
        // no group and goes straight into the right column.
        if (groups[control.kind] != nullptr)
            groups[control.kind]->layout()->addWidget(button);
        else
            options->addWidget(button);
        // The index ties widget and row together: the other functions look up drive_controls[i]
        // for buttons[i].
        page->buttons[i] = button;
        // Only the user's click is a command; filling the page is none.
        int id = control.id;
        QObject::connect(button, &QAbstractButton::clicked, widget,
                         [page, id] { ui_drive_page_proc(page, id); });
    }
    // Added after the loop so that the cable box, placed during it, sits above the expansions.
    options->addWidget(groups[DRIVE_CONTROL_RAM]);
    options->addStretch();
    page->unit = unit;
    return widget;
}

} // namespace

// The rules are copied, so the caller's structure need not outlive the call. Entries are filled in
// one by one: rules with only type_allowed set keep the drive layer's other three, and the callers
// of drive_rules need no null check.
void ui_drive_set_rules(const drive_sheet_rules *rules)
{
    drive_rules = rules != nullptr ? *rules : drive_layer_rules;
    if (drive_rules.type_allowed == nullptr)
        drive_rules.type_allowed = drive_layer_rules.type_allowed;
    if (drive_rules.has_extend_policy == nullptr)
        drive_rules.has_extend_policy = drive_layer_rules.has_extend_policy;
    if (drive_rules.has_idle_method == nullptr)
        drive_rules.has_idle_method = drive_layer_rules.has_idle_method;
    if (drive_rules.has_parallel_cable == nullptr)
        drive_rules.has_parallel_cable = drive_layer_rules.has_parallel_cable;
}

void ui_drive_page_init(drive_page *page, int unit)
{
    page->unit = unit;
    for (int i = 0; i < DRIVE_CONTROL_COUNT; i++) {
        const drive_control &control = drive_controls[i];
        // "None" is tested first, so the rule is not even asked about it.
        if (control.kind == DRIVE_CONTROL_TYPE)
            page->buttons[i]->setEnabled(control.value == DRIVE_TYPE_NONE
                                         || drive_rules.type_allowed(control.value,
                                                                     unit - DRIVE_FIRST_UNIT) != 0);
    }
    int type = drive_kind_value(DRIVE_CONTROL_TYPE, unit);
    drive_page_check_radios(page, DRIVE_CONTROL_TYPE, type);
    for (int kind : {DRIVE_CONTROL_EXTEND, DRIVE_CONTROL_IDLE})
        drive_page_check_radios(page, kind, drive_kind_value(kind, unit));
    // Uses the type just read from the store, so the options match the button that was checked.
    drive_page_enable_options(page, type);
    // A setting that is missing reads as -1 and shows as unchecked, the same as 0.
    for (int i = 0; i < DRIVE_CONTROL_COUNT; i++)
        if (!drive_control_is_radio(drive_controls[i]))
            page->buttons[i]->setChecked(drive_setting_value(drive_controls[i], unit) > 0);
}

// A number that is not in the table falls through the loop and changes nothing.
void ui_drive_page_proc(drive_page *page, int control_id)
{
    for (const drive_control &control : drive_controls) {
        if (control.id != control_id)
            continue;
        switch (control.kind) {
        case DRIVE_CONTROL_TYPE:
            resource_set_fmt(control.setting, control.value, page->unit);
            // Follows the type that was clicked and does not read the setting again.
            drive_page_enable_options(page, control.value);
            break;
        case DRIVE_CONTROL_EXTEND:
        case DRIVE_CONTROL_IDLE:
            resource_set_fmt(control.setting, control.value, page->unit);
            break;
        default:
            // Cable and expansion boxes come here; they have no value of their own to store.
            drive_page_invert(page, control);
            break;
        }
        return;
    }
}

int ui_drive_sheet(ui_window *window)
{
    QDialog sheet(window != nullptr ? window : ui_main_window());
    sheet.setWindowTitle(QStringLiteral("Drive Settings"));
    auto *layout = new QVBoxLayout(&sheet);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);
    // Declared after the sheet and so destroyed before it, while the tabs still exist; hence the
    // disconnect after exec.
    drive_page pages[DRIVE_SHEET_UNITS] = {};
    for (int i = 0; i < DRIVE_SHEET_UNITS; i++) {
        int unit = DRIVE_FIRST_UNIT + i;
        // The tab widget takes over the page widget. currentChanged is connected only after this
        // loop, so adding the tabs does not trigger a refresh.
        tabs->addTab(drive_page_create(&pages[i], unit), QStringLiteral("Drive %1").arg(unit));
        ui_drive_page_init(&pages[i], unit);
    }
    // A page shown again reads the settings afresh: the other page may have
    // changed what this unit may be (a dual drive on unit 8 switches unit 9
    // off), and a value the drive layer refused shows what is in force.
    QObject::connect(tabs, &QTabWidget::currentChanged, &sheet, [&](int index) {
        // The index is -1 when the tab widget has no current page.
        if (index >= 0 && index < DRIVE_SHEET_UNITS)
            ui_drive_page_init(&pages[index], DRIVE_FIRST_UNIT + index);
    });
    // Everything is stored already: OK and Cancel only close the sheet.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    sheet.exec();
    // The tab widget's signals must not reach the pages once they are gone.
    QObject::disconnect(tabs, nullptr, &sheet, nullptr);
    return 0;
}

// The sheet is modal, so 0 is returned only after it has been closed again.
int dialog_drive_open(ui_window *window, int command)
{
    if (command != DRIVE_SHEET_COMMAND)
        return -1;
    return ui_drive_sheet(window);
}
