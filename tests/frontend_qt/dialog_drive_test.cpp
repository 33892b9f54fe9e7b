// The "Drive Settings" sheet: every control stores its unit's setting the
// moment it is clicked and OK or Cancel store nothing more; types the drive
// layer refuses for the unit are greyed ("None" never is); the option
// controls grey out by the chosen type's capabilities; a page shows the
// current settings each time it is shown.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/resources.h"
#include "drive/drive_settings.h"
#include "frontend/qt/dialog_drive_qt.h"
#include "frontend/qt/dialogs_qt.h"
#include "frontend_qt/offscreen_app.h"
#include "support/scratch_settings.h"

namespace {

// The drive settings in a store of their own, each write logged; a setting
// already registered (by the drive layer) is left to its owner.
const char *const setting_names[] = {
    "Drive8Type",     "Drive8ExtendImagePolicy", "Drive8IdleMethod", "Drive8ParallelCable",
    "Drive8RAM2000",  "Drive8RAM4000",           "Drive8RAM6000",    "Drive8RAM8000",
    "Drive8RAMA000",  "Drive9Type",              "Drive9ExtendImagePolicy",
    "Drive9IdleMethod", "Drive9ParallelCable",   "Drive9RAM2000",    "Drive9RAM4000",
    "Drive9RAM6000",  "Drive9RAM8000",           "Drive9RAMA000",
};
constexpr int SETTING_COUNT = static_cast<int>(std::size(setting_names));
// Index of "Drive9Type" in setting_names: the nine settings of unit 8 fill 0 to 8, so unit 9
// starts at 9. fake_set relies on this and on "Drive8Type" being entry 0, so reordering the names
// means changing both.
constexpr int DRIVE9_TYPE = 9;
// Storage behind the settings this test registers, with the same index as setting_names. The entry
// of a setting that already has an owner is not hooked up and does not follow that setting.
int values[SETTING_COUNT];
std::set<std::string> refused; // settings whose setter says no
// Accepted writes in order, as "Drive9RAM2000=1". A refused write leaves no entry, and run_sheet
// empties the log before it opens the sheet.
std::vector<std::string> writes;

bool is_dual(int type)
{
    return type == 2040 || type == 3040 || type == 4040 || type == 8050 || type == 8250;
}

// One setter serves all the settings; param is the index that SetUp registered with the setting. A
// refusal returns -1 before the value or the log is touched, so the old value stays in force.
int fake_set(int value, int param)
{
    if (refused.count(setting_names[param]) != 0)
        return -1;
    values[param] = value;
    // Logged before the nested set below, so the log keeps cause before effect: setting drive 8 to
    // 2040 beside a 1541 drive 9 gives "Drive8Type=2040", then "Drive9Type=0".
    writes.push_back(std::string(setting_names[param]) + "=" + std::to_string(value));
    // A dual drive on unit 8 switches unit 9 off, as the drive layer does.
    if (param == 0 && is_dual(value) && values[DRIVE9_TYPE] != 0)
        resource_set("Drive9Type", 0);
    return 0;
}

// Reads through the store and not from values[], so it also works for a setting that another owner
// registered. A result of -1 means the lookup did not fill in a value.
int setting(const char *name)
{
    int value = -1;
    resource_get(name, &value);
    return value;
}

// The machine's rules on types with both buses and every DOS ROM present,
// less the types of `missing_roms`.
std::set<int> missing_roms;
// Here unit counts from 0, so 0 is drive 8 and 1 is drive 9, while the helpers further down take 8
// or 9. The answer depends on the settings at the time of the call: 2040 on unit 0 is allowed
// while Drive9Type is 0 and refused once it is 1541.
int rules_allowed(int type, int unit)
{
    if (is_dual(type) && (unit != 0 || setting("Drive9Type") != 0))
        return 0;
    // Behind a dual drive 8 this refuses every type for unit 1, type 0 included, so the sheet
    // itself has to keep "None" enabled.
    if (unit == 1 && is_dual(setting("Drive8Type")))
        return 0;
    return missing_roms.count(type) == 0;
}
// 1551 is listed although the sheet has no button for it; the capability test uses it to show that
// greying follows the type and not the checked button.
int rules_extend(int type)
{
    return type == 1541 || type == 1542 || type == 1551 || type == 1571 || type == 2031;
}
int rules_1541_only(int type)
{
    return type == 1541 || type == 1542;
}
// The same function fills the last two slots, so under these rules the idle method and the
// parallel cable are always offered or greyed together.
const drive_sheet_rules machine_rules = {rules_allowed, rules_extend, rules_1541_only,
                                         rules_1541_only};
// Everything allowed and offered, to reach every control.
const drive_sheet_rules permissive_rules = {
    [](int, int) { return 1; }, [](int) { return 1; }, [](int) { return 1; },
    [](int) { return 1; }};

// Paired by index with type_values: 1027 at index 5 stands for type 2040, and 1033 at index 11 for
// 0, "None". Both arrays must keep the same length and order.
const int type_ids[] = {1021, 1022, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033};
const int type_values[] = {1541, 1542, 1571, 1581, 2031, 2040, 3040, 4040, 1001, 8050, 8250, 0};
const int extend_ids[] = {1036, 1037, 1038};
// In the order of the ids, which is not the order of the stored values: 1042 stores 2 and 1043
// stores 1.
const int idle_ids[] = {1041, 1042, 1043};
const int ram_ids[] = {1190, 1191, 1192, 1193, 1194};

// Buttons are found by object name, such as "control1021", within one page, because both pages use
// the same ids. The unit must be 8 or 9, as unit - 8 is the tab index. The result is null when the
// page has no such button; most callers use it without a check and rely on the first test having
// found them all.
QAbstractButton *control(QTabWidget *tabs, int unit, int id)
{
    return tabs->widget(unit - 8)->findChild<QAbstractButton *>(QStringLiteral("control%1").arg(id));
}

// The ids of the type buttons enabled on the page.
std::set<int> enabled_types(QTabWidget *tabs, int unit)
{
    std::set<int> on;
    for (int id : type_ids)
        if (control(tabs, unit, id)->isEnabled())
            on.insert(id);
    return on;
}

// Whether every control of the ids is enabled, none is (or "mixed").
std::string enabled_state(QTabWidget *tabs, int unit, const int *ids, size_t count)
{
    // Counting, rather than stopping at the first button, is what tells a partly greyed group
    // apart: three of the five RAM boxes enabled gives "mixed", which matches no expected state
    // and so fails the comparison.
    size_t on = 0;
    for (size_t i = 0; i < count; i++)
        on += control(tabs, unit, ids[i])->isEnabled() ? 1 : 0;
    return on == count ? "on" : on == 0 ? "off" : "mixed";
}

// The state of the four option groups, each "on", "off" or "mixed", so that one comparison covers
// them all and a failure shows which group differs.
struct option_state {
    std::string extend, idle, cable, ram;
    bool operator==(const option_state &) const = default;
};
// Lets googletest print a mismatch readably, for example {on,off,off,off} for a 1571, instead of
// as raw bytes.
std::ostream &operator<<(std::ostream &out, const option_state &s)
{
    return out << "{" << s.extend << "," << s.idle << "," << s.cable << "," << s.ram << "}";
}
option_state options_shown(QTabWidget *tabs, int unit)
{
    // The cable is a single check box; the one-element array lets it go through the same helper as
    // the groups.
    const int cable[] = {1060};
    return {enabled_state(tabs, unit, extend_ids, 3), enabled_state(tabs, unit, idle_ids, 3),
            enabled_state(tabs, unit, cable, 1), enabled_state(tabs, unit, ram_ids, 5)};
}

// Gives each test a fresh settings store and the machine rules. A test sets the drive types it
// needs, opens the sheet with run_sheet and acts on it from the callback.
class drive_sheet_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Qt needs an application object before the first widget is created, so this runs ahead of
        // all the tests in the suite.
        offscreen_app_ensure();
    }
    void SetUp() override
    {
        // The refusals and missing ROMs are globals, so what one test put there would otherwise
        // still apply in the next, starting with the factory values below.
        refused.clear();
        missing_roms.clear();
        ASSERT_EQ(scratch_settings_begin("C64"), 0);
        std::vector<resource_declaration> table;
        for (int i = 0; i < SETTING_COUNT; i++) {
            if (resource_exists(setting_names[i]))
                continue;
            // Only drive 8 is fitted at the start, as a 1541; drive 9 and all the options begin at
            // 0.
            int factory = i == 0 ? 1541 : 0;
            // The index goes along as the setter's parameter, which is how fake_set knows the name
            // and the storage of the setting it is called for.
            table.push_back(resource_int(setting_names[i], factory, &values[i], fake_set, i));
        }
        table.push_back(resource_end());
        ASSERT_EQ(resource_add_table(table.data()), 0);
        ASSERT_EQ(resource_apply_factory_values(), 0);
        // Set for each test anew, because a test may replace the rules and TearDown removes them.
        ui_drive_set_rules(&machine_rules);
    }
    void TearDown() override
    {
        // With null the sheet goes back to asking the drive layer, so the rules of this file do
        // not reach other tests in the same program.
        ui_drive_set_rules(nullptr);
        scratch_settings_end();
    }

    // Opens the sheet through the dialog table; drive gets the sheet and
    // its tabs once it is up and must end it. The writes logged are those
    // the sheet made.
    void run_sheet(const std::function<void(QDialog *, QTabWidget *)> &drive)
    {
        // Cleared here and not in SetUp, so that the settings a test prepares before opening the
        // sheet do not count as writes of the sheet.
        writes.clear();
        bool driven = false;
        // Opening the sheet blocks until it closes, so the callback is queued first and runs from
        // the sheet's own event loop. If no modal dialog is active by then, driven stays false and
        // the last assertion reports it.
        QTimer::singleShot(0, [&] {
            auto *sheet = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (sheet == nullptr)
                return;
            driven = true;
            drive(sheet, sheet->findChild<QTabWidget *>());
        });
        ASSERT_EQ(ui_qt_dialog(nullptr, DRIVE_SHEET_COMMAND), 0);
        ASSERT_TRUE(driven) << "the sheet never came up modally";
    }
    static void click(QDialog *sheet, QDialogButtonBox::StandardButton which)
    {
        sheet->findChild<QDialogButtonBox *>()->button(which)->click();
    }
};

TEST_F(drive_sheet_test, has_two_pages_with_the_drive_controls)
{
    struct shown_control {
        int id;
        const char *label;
        bool radio;
    };
    // The labels include the "&" that marks the shortcut letter, because text() returns it too.
    // The last field tells radio buttons, which exclude each other, from check boxes.
    static const shown_control expected[] = {
        {1021, "1&541", true},          {1022, "1541-&II", true},
        {1024, "15&71", true},          {1025, "&1581", true},
        {1026, "20&31", true},          {1027, "20&40", true},
        {1028, "30&40", true},          {1029, "40&40", true},
        {1030, "1&001", true},          {1031, "&8050", true},
        {1032, "8&250", true},          {1033, "&None", true},
        {1036, "Never extend", true},   {1037, "Ask on extend", true},
        {1038, "Extend on access", true}, {1041, "None", true},
        {1042, "Trap idle", true},      {1043, "Skip cycles", true},
        {1060, "&Parallel cable", false}, {1190, "$2000-$3FFF &RAM", false},
        {1191, "$&4000-$5FFF RAM", false}, {1192, "$&6000-$7FFF RAM", false},
        {1193, "$8000-$9FFF RA&M", false}, {1194, "$&A000-$BFFF RAM", false},
    };
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        EXPECT_EQ(sheet->windowTitle(), "Drive Settings");
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(0), "Drive 8");
        EXPECT_EQ(tabs->tabText(1), "Drive 9");
        // No Apply: the sheet has OK and Cancel only.
        EXPECT_EQ(sheet->findChild<QDialogButtonBox *>()->standardButtons(),
                  QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        for (int unit : {8, 9}) {
            QStringList groups;
            for (QGroupBox *group : tabs->widget(unit - 8)->findChildren<QGroupBox *>())
                groups << group->title();
            EXPECT_EQ(groups, QStringList({"&Drive type", "40 &track handling", "Id&le method",
                                           "Drive &expansion"}));
            for (const shown_control &c : expected) {
                SCOPED_TRACE(c.id);
                QAbstractButton *button = control(tabs, unit, c.id);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), c.label);
                EXPECT_EQ(button->inherits("QRadioButton"), c.radio);
            }
        }
        sheet->reject();
    });
    // Opening the sheet fills in its controls, and that must not be taken for clicks: a sheet
    // opened and cancelled writes nothing.
    EXPECT_TRUE(writes.empty());
}

TEST_F(drive_sheet_test, each_control_stores_its_setting_at_once_and_ok_or_cancel_store_nothing)
{
    // The machine rules would grey the dual types on unit 9, and a click on a disabled button does
    // nothing.
    ui_drive_set_rules(&permissive_rules);
    struct click_case {
        int id;
        const char *setting; // after "Drive<unit>"
        // The two values differ in each case, so a click that stored nothing cannot pass. The
        // cable is listed twice to cover switching on and off.
        int before, after;
    };
    static const click_case cases[] = {
        {1021, "Type", 0, 1541},   {1022, "Type", 0, 1542},
        {1024, "Type", 0, 1571},   {1025, "Type", 0, 1581},
        {1026, "Type", 0, 2031},   {1027, "Type", 0, 2040},
        {1028, "Type", 0, 3040},   {1029, "Type", 0, 4040},
        {1030, "Type", 0, 1001},   {1031, "Type", 0, 8050},
        {1032, "Type", 0, 8250},   {1033, "Type", 1541, 0},
        {1036, "ExtendImagePolicy", 2, 0}, {1037, "ExtendImagePolicy", 0, 1},
        {1038, "ExtendImagePolicy", 0, 2}, {1041, "IdleMethod", 2, 0},
        {1042, "IdleMethod", 0, 2}, // "Trap idle" stores 2 ...
        {1043, "IdleMethod", 0, 1}, // ... and the last button, "Skip cycles", 1
        {1060, "ParallelCable", 0, 1}, {1060, "ParallelCable", 1, 0},
        {1190, "RAM2000", 0, 1},   {1191, "RAM4000", 0, 1},
        {1192, "RAM6000", 1, 0},   {1193, "RAM8000", 0, 1},
        {1194, "RAMA000", 0, 1},
    };
    const struct {
        const char *name;
        QDialogButtonBox::StandardButton button;
    } endings[] = {{"OK", QDialogButtonBox::Ok}, {"Cancel", QDialogButtonBox::Cancel}};
    for (int unit : {8, 9}) {
        for (const click_case &c : cases) {
            for (const auto &ending : endings) {
                SCOPED_TRACE(std::to_string(unit) + " " + std::to_string(c.id) + " " + ending.name);
                // No drive 9 for a dual drive 8 to switch off; a 1541 has
                // the expansion boxes.
                resource_set("Drive8Type", 0);
                resource_set("Drive9Type", 0);
                // The order matters: both drives go off, this unit becomes a 1541, and only then
                // is the tested setting given its starting value. For a "Type" case that last step
                // replaces the 1541 again, for example with 0 before 1021 is clicked.
                resource_set_fmt("Drive%dType", 1541, unit);
                std::string name = "Drive" + std::to_string(unit) + c.setting;
                resource_set(name.c_str(), c.before);
                run_sheet([&](QDialog *sheet, QTabWidget *tabs) {
                    tabs->setCurrentIndex(unit - 8);
                    control(tabs, unit, c.id)->click();
                    // Checked while the sheet is still up, which proves that the click itself
                    // stored the value. For unit 9 and button 1043 the log is exactly
                    // "Drive9IdleMethod=1".
                    EXPECT_EQ(writes, std::vector<std::string>{name + "=" + std::to_string(c.after)});
                    click(sheet, ending.button);
                });
                // The same single entry after closing shows that OK did not store a second time
                // and that Cancel did not write the old value back.
                EXPECT_EQ(writes, std::vector<std::string>{name + "=" + std::to_string(c.after)});
                EXPECT_EQ(setting(name.c_str()), c.after);
            }
        }
    }
}

TEST_F(drive_sheet_test, types_the_rules_refuse_are_greyed_but_none_never_is)
{
    const std::set<int> all(std::begin(type_ids), std::end(type_ids));
    // The types left once the dual ones go: 1027, 1028, 1029, 1031 and 1032 are missing from this
    // set.
    const std::set<int> single = {1021, 1022, 1024, 1025, 1026, 1030, 1033};
    struct allowed_case {
        const char *name;
        int drive8, drive9, unit;
        std::set<int> missing;
        std::set<int> enabled;
    };
    // In the ROM case 1581 and 1001 are missing, which takes 1025 and 1030 out of the single
    // types. The last case refuses type 0 as well, yet 1033 must stay enabled.
    const allowed_case cases[] = {
        {"drive 8 beside no drive 9", 1541, 0, 8, {}, all},
        {"drive 8 beside a drive 9: no dual types", 1541, 1541, 8, {}, single},
        {"drive 9 never has dual types", 1541, 0, 9, {}, single},
        {"drive 9 behind a dual drive 8: only None", 4040, 0, 9, {}, {1033}},
        {"a type without its ROM", 1541, 1541, 9, {1581, 1001}, {1021, 1022, 1024, 1026, 1033}},
        {"every type refused", 1541, 0, 8, {1541, 1542, 1571, 1581, 2031, 1001, 2040, 3040, 4040,
                                            8050, 8250, 0}, {1033}},
    };
    for (const allowed_case &c : cases) {
        SCOPED_TRACE(c.name);
        resource_set("Drive8Type", c.drive8);
        resource_set("Drive9Type", c.drive9);
        // Set before the sheet opens, since the page asks the rules when it is shown.
        missing_roms = c.missing;
        run_sheet([&](QDialog *sheet, QTabWidget *tabs) {
            tabs->setCurrentIndex(c.unit - 8);
            EXPECT_EQ(enabled_types(tabs, c.unit), c.enabled);
            sheet->reject();
        });
    }
}

TEST_F(drive_sheet_test, options_grey_out_by_the_types_capabilities)
{
    struct type_case {
        int id, type;
        option_state shown;
    };
    static const type_case cases[] = {
        {1021, 1541, {"on", "on", "on", "on"}},     {1022, 1542, {"on", "on", "on", "on"}},
        {1024, 1571, {"on", "off", "off", "off"}},  {1025, 1581, {"off", "off", "off", "off"}},
        {1026, 2031, {"on", "off", "off", "off"}},  {1030, 1001, {"off", "off", "off", "off"}},
        {1033, 0, {"off", "off", "off", "off"}},
    };
    for (const type_case &c : cases) {
        SCOPED_TRACE(c.type);
        // On opening, by the current type ...
        resource_set("Drive8Type", c.type);
        run_sheet([&](QDialog *sheet, QTabWidget *tabs) {
            EXPECT_EQ(options_shown(tabs, 8), c.shown);
            sheet->reject();
        });
        // ... and after each click on a type, by the type clicked.
        for (int start : {1541, 0}) {
            // Starting from 1541 all the groups are on, and from 0 all are off, so the click has
            // to grey some and free others. For 1571 the first start must lose idle, cable and
            // RAM, and the second must gain the extend group.
            resource_set("Drive8Type", start);
            run_sheet([&](QDialog *sheet, QTabWidget *tabs) {
                control(tabs, 8, c.id)->click();
                EXPECT_EQ(options_shown(tabs, 8), c.shown);
                sheet->reject();
            });
        }
    }
    // A type without a button of its own is greyed by its capabilities too.
    resource_set("Drive8Type", 1551);
    run_sheet([&](QDialog *sheet, QTabWidget *tabs) {
        // 1551 gets only the extend group, from rules_extend. No type button may be checked, as
        // none of them stands for this type.
        EXPECT_EQ(options_shown(tabs, 8), (option_state{"on", "off", "off", "off"}));
        for (int id : type_ids)
            EXPECT_FALSE(control(tabs, 8, id)->isChecked()) << id;
        sheet->reject();
    });
}

TEST_F(drive_sheet_test, pages_show_the_current_settings)
{
    // The two units get different values throughout, so a page that read the other unit's settings
    // would show the wrong buttons.
    resource_set("Drive8Type", 1571);
    resource_set("Drive8ExtendImagePolicy", 2);
    resource_set("Drive8IdleMethod", 1);
    resource_set("Drive8ParallelCable", 1);
    resource_set("Drive8RAM6000", 1);
    resource_set("Drive9Type", 1542);
    resource_set("Drive9ExtendImagePolicy", 1);
    resource_set("Drive9IdleMethod", 2);
    resource_set("Drive9RAM2000", 1);
    resource_set("Drive9RAMA000", 1);
    struct page_case {
        int unit;
        std::set<int> checked;
    };
    static const page_case cases[] = {
        {8, {1024, 1038, 1043, 1060, 1192}},
        {9, {1022, 1037, 1042, 1190, 1194}},
    };
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        for (const page_case &c : cases) {
            SCOPED_TRACE(c.unit);
            std::set<int> checked;
            // The number follows the seven letters of "control" in the object name, so
            // "control1043" gives 1043. Collecting all the checked buttons also catches one that
            // is checked but should not be.
            for (QAbstractButton *button : tabs->widget(c.unit - 8)->findChildren<QAbstractButton *>())
                if (button->isChecked())
                    checked.insert(button->objectName().mid(7).toInt());
            EXPECT_EQ(checked, c.checked);
        }
        sheet->reject();
    });
    EXPECT_TRUE(writes.empty());
}

TEST_F(drive_sheet_test, a_page_shown_again_reads_the_settings_afresh)
{
    // The setter now answers -1 for drive 9's idle method, which therefore stays at 0 whatever is
    // clicked.
    refused = {"Drive9IdleMethod"};
    run_sheet([](QDialog *sheet, QTabWidget *tabs) {
        tabs->setCurrentIndex(1);
        control(tabs, 9, 1021)->click();
        // A refused value stays shown as clicked while the page is up ...
        control(tabs, 9, 1042)->click();
        EXPECT_TRUE(control(tabs, 9, 1042)->isChecked());
        // ... drive 8, shown again, sees drive 9 and offers no dual type ...
        tabs->setCurrentIndex(0);
        EXPECT_EQ(enabled_types(tabs, 8), (std::set<int>{1021, 1022, 1024, 1025, 1026, 1030, 1033}));
        // ... and drive 9 shown again shows the idle method in force.
        tabs->setCurrentIndex(1);
        EXPECT_FALSE(control(tabs, 9, 1042)->isChecked());
        EXPECT_TRUE(control(tabs, 9, 1041)->isChecked());
        // A dual drive 8 switches drive 9 off, which its page then shows,
        // with only None left to choose.
        control(tabs, 9, 1033)->click();
        // Drive 9 was set to None first because page 8 greys the dual types beside a fitted drive
        // 9. Showing page 8 again makes it ask the rules anew, which frees 1027 for the click
        // below.
        tabs->setCurrentIndex(0);
        control(tabs, 8, 1027)->click();
        tabs->setCurrentIndex(1);
        EXPECT_TRUE(control(tabs, 9, 1033)->isChecked());
        EXPECT_EQ(enabled_types(tabs, 9), std::set<int>{1033});
        click(sheet, QDialogButtonBox::Cancel);
    });
    // The refused idle click left no entry. "Drive8Type=2040" has no "Drive9Type=0" after it
    // because drive 9 was already off by then.
    EXPECT_EQ(writes, (std::vector<std::string>{"Drive9Type=1541", "Drive9Type=0", "Drive8Type=2040"}));
}

TEST_F(drive_sheet_test, the_drive_layer_answers_when_no_rules_are_set)
{
    ui_drive_set_rules(nullptr);
    for (int type : {1541, 1571, 1581, 2031, 0}) {
        SCOPED_TRACE(type);
        resource_set("Drive8Type", type);
        resource_set("Drive9Type", 0);
        run_sheet([type](QDialog *sheet, QTabWidget *tabs) {
            for (int unit : {8, 9}) {
                for (size_t i = 0; i < std::size(type_ids); i++) {
                    // The expected answer comes from the drive layer itself, so this holds
                    // whichever types it allows at the moment. "None" is not asked about, since
                    // the sheet offers it regardless.
                    bool allowed = type_values[i] == 0 || drive_type_allowed(type_values[i], unit - 8);
                    EXPECT_EQ(control(tabs, unit, type_ids[i])->isEnabled(), allowed)
                        << unit << " " << type_values[i];
                }
            }
            auto state = [](int on) { return on ? "on" : "off"; };
            // Extend, idle and cable are compared with the drive layer's own answers; the RAM
            // boxes are expected for 1541 alone among the types tried here.
            EXPECT_EQ(options_shown(tabs, 8),
                      (option_state{state(drive_type_has_extend_policy(type)),
                                    state(drive_type_has_idle_method(type)),
                                    state(drive_type_has_parallel_cable(type)),
                                    state(type == 1541)}));
            sheet->reject();
        });
    }
}

TEST_F(drive_sheet_test, other_commands_are_not_the_drive_sheet)
{
    // A command that is not the sheet's must give -1 and return without a dialog; a modal one
    // would block here, as nothing is queued to close it.
    EXPECT_EQ(dialog_drive_open(nullptr, 40031), -1);
}

} // namespace
