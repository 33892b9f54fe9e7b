// dialog_video_qt.cpp - the video settings sheet and the VIC-II dialog (see
// dialog_video_qt.h).
#include "frontend/qt/dialog_video_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/heap_string.h"
#include "core/resources.h"
#include "frontend/qt/ui_qt_window.h"
#include "frontend/ui_command.h"
#include "frontend/ui_thousandths.h"

namespace {

// Longest text an edit of the sheet takes.
constexpr int VIDEO_EDIT_TEXT_MAX = 99;

// The position is the value stored in PALMode, so the order is part of the setting's meaning: the
// factory value 2 is "Composite (blurry)".
const char *const pal_modes[] = {"Fast PAL", "Y/C cable (sharp)", "Composite (blurry)"};
// Suggestions for an editable combo. Its text is stored, not its position, so the order is free
// and other names can be typed.
const char *const palette_names[] = {"default", "c64hq", "c64s", "ccs64",
                                     "frodo",   "godot", "pc64", "qarn"};

// An absent setting reads as the factory value given.
int setting_int(const char *name, int factory)
{
    int value = factory;
    return resource_get(name, &value) == 0 ? value : factory;
}

QString setting_text(const char *name)
{
    // A missing or null text becomes a null QString, which leaves the edit empty. The local 8-bit
    // encoding here pairs with toLocal8Bit in advanced_apply; changing one side alone would garble
    // names with letters outside ASCII.
    const char *value = nullptr;
    if (resource_get(name, &value) != 0 || value == nullptr)
        return QString();
    return QString::fromLocal8Bit(value);
}

QWidget *owner_widget(ui_window *window)
{
    // The result becomes the dialog's parent, so a caller without a window still gets a dialog
    // placed over the main one.
    return window != nullptr ? static_cast<QWidget *>(window) : ui_main_window();
}

QLabel *label_for(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

// A fraction edit with its label and range, on one form row.
QLineEdit *fraction_row(QFormLayout *form, const char *setting, const char *label,
                        const char *range)
{
    // The setting name is used here as the object name and nothing is read, so the row also suits
    // "Phase", which is not stored. The caller fills the edit at VIDEO_PAGE_INIT.
    auto *edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(setting));
    edit->setMaxLength(VIDEO_EDIT_TEXT_MAX);
    auto *row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(new QLabel(QString::fromLatin1(range)));
    form->addRow(label_for(QString::fromLatin1(label), edit), row);
    return edit;
}

void show_fraction(QLineEdit *edit, const char *setting, int factory)
{
    // The setting is an integer in thousandths: 1000 stands for 1, and the factory gamma of 880
    // for 0.88.
    edit->setText(QString::fromStdString(ui_format_thousandths(setting_int(setting, factory))));
}

void store_fraction(const char *setting, const QLineEdit *edit)
{
    // The way back from show_fraction: edit text to an integer in thousandths. The temporary byte
    // array lives until the whole statement ends, so the pointer stays valid during the parse.
    resource_set(setting, ui_parse_thousandths(edit->text().toLatin1().constData()));
}

} // namespace

// ---- "Colors" ------------------------------------------------------------------------

int ui_video_colors_page_proc(video_colors_page *page, int event)
{
    // sheet_apply tests the result, where anything but 0 holds the sheet open. This page answers 0
    // to every event, so it does not hold it.
    switch (event) {
    case VIDEO_PAGE_INIT:
        show_fraction(page->saturation, "ColorSaturation", 1000);
        show_fraction(page->contrast, "ColorContrast", 1000);
        show_fraction(page->brightness, "ColorBrightness", 1000);
        return 0;
    case VIDEO_PAGE_APPLY:
        store_fraction("ColorSaturation", page->saturation);
        store_fraction("ColorContrast", page->contrast);
        store_fraction("ColorBrightness", page->brightness);
        return 0;
    default:
        return 0;
    }
}

// ---- "Advanced" ----------------------------------------------------------------------

namespace {

void advanced_fill(video_advanced_page *page)
{
    // The factory values are thousandths again: 0.88 for gamma and 0.667 for the shade.
    show_fraction(page->gamma, "ColorGamma", 880);
    show_fraction(page->shade, "PALScanLineShade", 667);
    // The phase of the colour model is fixed; the edit only says so.
    page->phase->setText(QStringLiteral("N/A"));
    for (const char *mode : pal_modes)
        page->pal_mode->addItem(QString::fromLatin1(mode));
    // With three modes, 0 to 2 select an entry and 3 gives -1. That has to be set explicitly,
    // because Qt selected entry 0 when the first mode was added; advanced_apply takes -1 to mean
    // that the setting is kept.
    int mode = setting_int("PALMode", 2);
    page->pal_mode->setCurrentIndex(mode >= 0 && mode < page->pal_mode->count() ? mode : -1);
    page->external->setChecked(setting_int("ExternalPalette", 0) != 0);
    for (const char *name : palette_names)
        page->palette->addItem(QString::fromLatin1(name));
    // Must follow the loop: adding the first name to the empty combo selects it and would put
    // "default" in place of the stored name. The name may be a path that is not in the list.
    page->palette->setEditText(setting_text("PaletteFile"));
}

void advanced_browse(video_advanced_page *page)
{
    // Without a file dialog hook the button does nothing.
    const ui_command_hooks *hooks = ui_command_hooks_current();
    if (hooks->open_file == nullptr)
        return;
    // A null result means no name to take, and both controls stay as they are. Otherwise the
    // string is this function's to release, which heap_free does at the end.
    char *name = hooks->open_file(page->window, "Load QARN palette file", UI_FILTER_PALETTE,
                                  "Default", nullptr);
    if (name == nullptr)
        return;
    // QString makes its own copy of the name, so freeing the original below does not touch the
    // edit. Browsing changes the controls and stores nothing; the settings follow at
    // VIDEO_PAGE_APPLY.
    page->palette->setEditText(QString::fromLocal8Bit(name));
    page->external->setChecked(true);
    heap_free(name);
}

// The working copies are what the controls show: the box is the flag and
// the combo's text the name (the whole of a chosen path, which a shortened
// copy would turn into another file's name).
int advanced_apply(video_advanced_page *page)
{
    // Read once up front, because the same flag is stored twice: before the palette name and after
    // it.
    int external = page->external->isChecked() ? 1 : 0;
    store_fraction("ColorGamma", page->gamma);
    // Its load may fail on the old file name; the store after the name's
    // is the one that counts.
    resource_set("ExternalPalette", external);
    store_fraction("PALScanLineShade", page->shade);
    // A mode outside the list shows none and is kept as it was.
    if (page->pal_mode->currentIndex() >= 0)
        resource_set("PALMode", page->pal_mode->currentIndex());
    // This is the one store whose refusal the page reports, and its result is kept until the flag
    // has been stored again.
    int refused = resource_set("PaletteFile", page->palette->currentText().toLocal8Bit().constData());
    if (refused != 0)
        ui_error_box("Could not load palette file.");
    // Done after a refused name as well, so the flag matches the box in either case.
    resource_set("ExternalPalette", external);
    // -1 makes sheet_apply keep the sheet open with this page in front. The settings stored before
    // the refusal are not taken back.
    return refused != 0 ? -1 : 0;
}

} // namespace

int ui_video_advanced_page_proc(video_advanced_page *page, int event)
{
    // INIT and APPLY come from the sheet's own steps, BROWSE from the button connected in
    // advanced_make. APPLY alone can give a result other than 0.
    switch (event) {
    case VIDEO_PAGE_INIT:
        advanced_fill(page);
        return 0;
    case VIDEO_PAGE_BROWSE:
        advanced_browse(page);
        return 0;
    case VIDEO_PAGE_APPLY:
        return advanced_apply(page);
    default:
        return 0;
    }
}

// ---- the sheet -----------------------------------------------------------------------

namespace {

// Lives in the frame of ui_video_sheet, while the signal handlers keep pointers into it for as
// long as the dialog runs.
struct video_sheet {
    ui_window *window;
    video_colors_page colors;
    video_advanced_page advanced;
    // Indexed like video_sheet_rows. While an entry is false, that page's control pointers are
    // still null and must not be used.
    bool made[2];
};

void colors_make(video_sheet *sheet, QWidget *host)
{
    auto *form = new QFormLayout(host);
    video_colors_page *page = &sheet->colors;
    page->saturation = fraction_row(form, "ColorSaturation", "Saturation", "(0..2)");
    page->contrast = fraction_row(form, "ColorContrast", "Contrast", "(0..2)");
    page->brightness = fraction_row(form, "ColorBrightness", "Brightness", "(0..2)");
    // Comes last, because it writes through the three pointers set just above.
    ui_video_colors_page_proc(page, VIDEO_PAGE_INIT);
}

int colors_apply(video_sheet *sheet)
{
    return ui_video_colors_page_proc(&sheet->colors, VIDEO_PAGE_APPLY);
}

void advanced_make(video_sheet *sheet, QWidget *host)
{
    auto *form = new QFormLayout(host);
    video_advanced_page *page = &sheet->advanced;
    // Kept for advanced_browse, which hands it to the file dialog and sees the page but not the
    // sheet.
    page->window = sheet->window;
    page->gamma = fraction_row(form, "ColorGamma", "Gamma", "(0..2)");
    page->phase = fraction_row(form, "Phase", "Phase", "(0..2)");
    // The edit is there for show: it is greyed, and advanced_apply does not store it.
    page->phase->setEnabled(false);
    page->shade = fraction_row(form, "PALScanLineShade", "PAL Shade", "(0..1)");
    page->pal_mode = new QComboBox;
    page->pal_mode->setObjectName(QStringLiteral("PALMode"));
    form->addRow(label_for(QStringLiteral("PAL Mode"), page->pal_mode), page->pal_mode);
    page->external = new QCheckBox(QStringLiteral("External Palette:"));
    page->external->setObjectName(QStringLiteral("ExternalPalette"));
    page->palette = new QComboBox;
    page->palette->setObjectName(QStringLiteral("PaletteFile"));
    page->palette->setEditable(true);
    // Typing a name must never pick or add a list entry in its place.
    page->palette->setInsertPolicy(QComboBox::NoInsert);
    page->palette->setCompleter(nullptr);
    auto *browse = new QPushButton(QStringLiteral("&Browse..."));
    browse->setObjectName(QStringLiteral("Browse"));
    auto *row = new QHBoxLayout;
    row->addWidget(page->palette, 1);
    row->addWidget(browse);
    // The check box stands where a label would, so the flag and the file name it governs share one
    // row.
    form->addRow(page->external, row);
    // The controls must exist before this fills them. Connecting the button afterwards is fine, as
    // filling does not click it. The handler captures page by value, since this function has
    // returned long before a click, while the record it points to is still there.
    ui_video_advanced_page_proc(page, VIDEO_PAGE_INIT);
    QObject::connect(browse, &QPushButton::clicked, host,
                     [page] { ui_video_advanced_page_proc(page, VIDEO_PAGE_BROWSE); });
}

int advanced_apply_page(video_sheet *sheet)
{
    return ui_video_advanced_page_proc(&sheet->advanced, VIDEO_PAGE_APPLY);
}

struct video_sheet_row {
    const char *title;
    void (*make)(video_sheet *sheet, QWidget *host);
    int (*apply)(video_sheet *sheet);
};
// The position is the tab index and the index into made. The number 2 is repeated in made,
// sheet_show_page and sheet_apply, so a further page means changing it there too.
const video_sheet_row video_sheet_rows[2] = {
    {"Colors", colors_make, colors_apply},
    {"Advanced", advanced_make, advanced_apply_page},
};

// A page is made the first time it is shown.
void sheet_show_page(video_sheet *sheet, QTabWidget *tabs, int index)
{
    if (index < 0 || index >= 2 || sheet->made[index])
        return;
    sheet->made[index] = true;
    // The tab already holds an empty host widget; make installs the form on it. The flag set above
    // keeps a later visit from building a second form and losing what was typed.
    video_sheet_rows[index].make(sheet, tabs->widget(index));
}

// Pages never shown have nothing to apply; the first to refuse stays up.
void sheet_apply(video_sheet *sheet, QTabWidget *tabs, QDialog *dialog)
{
    // Pages apply in tab order. If Advanced refuses, Colors is already stored, and the next OK
    // applies both again.
    for (int i = 0; i < 2; i++) {
        // The flag has to be tested first: applying a page that was not made would go through null
        // control pointers.
        if (sheet->made[i] && video_sheet_rows[i].apply(sheet) != 0) {
            // Brings the refusing page to the front. The return skips accept, so the user can
            // correct the entry and press OK again.
            tabs->setCurrentIndex(i);
            return;
        }
    }
    dialog->accept();
}

} // namespace

int ui_video_sheet(ui_window *window)
{
    QDialog dialog(owner_widget(window));
    dialog.setWindowTitle(QStringLiteral("Video settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);
    // Zeroed, so both made flags start false and the control pointers null.
    video_sheet sheet{};
    sheet.window = window;
    for (const video_sheet_row &row : video_sheet_rows) {
        // An empty host stands in for each page, so the tabs can show both titles before the
        // contents are built.
        auto *host = new QWidget;
        host->setObjectName(QString::fromLatin1(row.title));
        tabs->addTab(host, QString::fromLatin1(row.title));
    }
    // The first tab became current as it was added, before the signal below is connected, so its
    // page has to be made by hand.
    sheet_show_page(&sheet, tabs, 0);
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog,
                     [&](int index) { sheet_show_page(&sheet, tabs, index); });
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // OK goes through sheet_apply rather than straight to accept, which is what lets a refused
    // palette file keep the sheet open. Cancel stores nothing itself, but what an earlier refused
    // OK stored stays.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog,
                     [&] { sheet_apply(&sheet, tabs, &dialog); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    dialog.exec();
    // The pages' records go with this frame; no signal may reach them later.
    QObject::disconnect(tabs, nullptr, &dialog, nullptr);
    return 0;
}

// ---- VIC-II --------------------------------------------------------------------------

int ui_vicii_dialog(ui_window *window)
{
    static const struct {
        // The setting name serves both as the key of the setting and as the check box's object
        // name.
        const char *setting, *label;
    } boxes[3] = {
        {"VICIICheckSsColl", "Sprite-&sprite collisions"},
        {"VICIICheckSbColl", "Sprite-background &collisions"},
        {"VICIINewLuminances", "New Colors"},
    };
    QDialog dialog(owner_widget(window));
    dialog.setWindowTitle(QStringLiteral("Configure VIC-II Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    QCheckBox *checks[3];
    for (int i = 0; i < 3; i++) {
        checks[i] = new QCheckBox(QString::fromLatin1(boxes[i].label));
        checks[i]->setObjectName(QString::fromLatin1(boxes[i].setting));
        // An absent setting shows as checked, and any stored value other than 0 does too.
        checks[i]->setChecked(setting_int(boxes[i].setting, 1) != 0);
        layout->addWidget(checks[i]);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // Reached after OK alone. The boxes still exist, since the dialog is destroyed at return, and
    // each is stored as 1 or 0 whether it was changed or not.
    for (int i = 0; i < 3; i++)
        resource_set(boxes[i].setting, checks[i]->isChecked() ? 1 : 0);
    return 0;
}

int dialog_video_open(ui_window *window, int command)
{
    // Both dialogs return 0 after Cancel as well as after OK, so the caller learns that a dialog
    // was shown, not how it was closed.
    switch (command) {
    case VIDEO_SHEET_COMMAND: return ui_video_sheet(window);
    case VICII_DIALOG_COMMAND: return ui_vicii_dialog(window);
    default: return -1;
    }
}
