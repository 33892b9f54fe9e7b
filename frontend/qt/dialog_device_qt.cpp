// dialog_device_qt.cpp - the device manager (see dialog_device_qt.h).
#include "frontend/qt/dialog_device_qt.h"

#include "drive/drive.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <string>

#include "core/heap_string.h"
#include "core/resources.h"
#include "core/ui_services.h"
#include "frontend/qt/file_dialog_qt.h"
#include "frontend/qt/ui_qt_window.h"
#include "frontend/ui_file_dialog.h"
#include "media/attach.h"
#include "media/autostart.h"

namespace {

// Lets the user choose for each drive unit between a disk image, a host directory and nothing. For
// each unit a page of widgets is built, filled from the resources and the attached image, and only
// then connected to its handlers. Changes stay in the widgets until OK or a chosen autostart image
// stores all the pages; Cancel drops them. The autostart itself waits until the dialog has closed.
// Full drive emulation narrows the choice to images on the first two units.
constexpr int DEVICE_FIRST_UNIT = 8;
// Sizes the page array in ui_device_manager, so the tabs run from unit 8 to unit 11 at most.
constexpr int DEVICE_UNITS = 4;

// A setting that cannot be read counts as 0, so the check box made from it starts unchecked.
int device_setting(const char *format, int unit)
{
    int value = 0;
    return resource_get_fmt(format, &value, unit) == 0 ? value : 0;
}

// Returns a copy, so the text does not depend on the resource's own string staying in place. A
// failed read and a null string both give an empty text.
std::string device_text(const char *format, int unit)
{
    const char *value = nullptr;
    return resource_get_fmt(format, &value, unit) == 0 && value != nullptr ? value : "";
}

// Full drive emulation serves images only, on units 8 and 9. It counts
// while a unit runs at hardware level: with the setting on but no DOS ROM,
// the virtual drive serves every unit as without it.
int device_true_drive(void)
{
    int value = 0;
    if (resource_get("DriveTrueEmulation", &value) != 0 || value == 0)
        return 0;
    return drive_units[0].enable || drive_units[1].enable;
}

// Derives the enabled state of both groups from the radio buttons alone; with None chosen both are
// off. A change of choice toggles two buttons and so calls this twice, and the last call sees the
// final state.
void device_page_enable(device_page *page)
{
    const bool image = page->image->isChecked();
    const bool directory = page->directory->isChecked();
    // The casts give the list one element type, which the loop needs to go over different widget
    // classes.
    for (QWidget *w : {static_cast<QWidget *>(page->image_name), static_cast<QWidget *>(page->image_browse),
                       static_cast<QWidget *>(page->autostart), static_cast<QWidget *>(page->read_only)})
        w->setEnabled(image);
    for (QWidget *w : {static_cast<QWidget *>(page->directory_name), static_cast<QWidget *>(page->directory_browse),
                       static_cast<QWidget *>(page->convert_p00), static_cast<QWidget *>(page->save_p00),
                       static_cast<QWidget *>(page->hide_cbm)})
        w->setEnabled(directory);
}

QString device_page_image_text(const device_page *page)
{
    // A name made of blanks only becomes empty, which ui_device_page_store takes as no image
    // given.
    return page->image_name->currentText().trimmed();
}

// A disk image chosen with the file dialog of disks; none when cancelled.
QString device_choose_image(device_page *page, const char *title)
{
    // The path belongs to this function and is freed once it has been copied into a QString.
    char *path = file_dialog_qt_open(page->image->window(), title, UI_MASK_DISK, UI_KIND_DISK,
                                     nullptr);
    if (path == nullptr)
        return QString();
    QString chosen = QString::fromLocal8Bit(path);
    heap_free(path);
    // Only the text changes here. Attaching is left to ui_device_page_store, so Cancel can still
    // drop the choice.
    page->image_name->setEditText(chosen);
    return chosen;
}

// One trailing separator goes; the root stays the root.
void device_choose_directory(device_page *page)
{
    QString dir = QFileDialog::getExistingDirectory(page->directory_name->window(),
                                                    "Select file system directory",
                                                    page->directory_name->currentText(),
                                                    QFileDialog::DontUseNativeDialog);
    // An empty result means the dialog was cancelled, and the old directory stays.
    if (dir.isEmpty())
        return;
    if (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    page->directory_name->setEditText(dir);
}

QComboBox *device_combo(const char *name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(true);
    // The list starts without entries, so the width has to come from a minimum length instead of
    // the contents.
    combo->setMinimumContentsLength(32);
    return combo;
}

// Names a widget and returns it with its own type, so that it can be created, named and stored in
// one statement.
template <typename T> T *device_named(T *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

// Only builds the widgets and stores their pointers in the page; ui_device_page_init has to follow
// to give them values. The returned widget has no parent until the tab widget takes it over.
QWidget *device_page_create(device_page *page, int unit)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("unit%1").arg(unit));
    auto *column = new QVBoxLayout(widget);
    auto *radios = new QHBoxLayout;
    // The three radio buttons share one parent, which makes Qt keep them exclusive among
    // themselves and independent of the other tabs.
    page->image = device_named(new QRadioButton("Disk &image", widget), "image");
    page->directory = device_named(new QRadioButton("&Directory", widget), "directory");
    page->none = device_named(new QRadioButton("&None", widget), "none");
    radios->addWidget(page->image);
    radios->addWidget(page->directory);
    radios->addWidget(page->none);
    column->addLayout(radios);

    auto *image_group = new QGroupBox("Disk image", widget);
    auto *image_grid = new QGridLayout(image_group);
    page->image_name = device_combo("imageName", image_group);
    page->image_browse = device_named(new QPushButton("&Browse...", image_group), "imageBrowse");
    page->autostart = device_named(new QPushButton("&Autostart", image_group), "autostart");
    page->read_only = device_named(new QCheckBox("Attach read only", image_group), "readOnly");
    image_grid->addWidget(page->image_name, 0, 0, 1, 2);
    image_grid->addWidget(page->image_browse, 0, 2);
    image_grid->addWidget(page->read_only, 1, 0);
    image_grid->addWidget(page->autostart, 1, 2);
    column->addWidget(image_group);

    auto *dir_group = new QGroupBox("Directory", widget);
    auto *dir_grid = new QGridLayout(dir_group);
    page->directory_name = device_combo("directoryName", dir_group);
    page->directory_browse = device_named(new QPushButton("&Browse...", dir_group), "directoryBrowse");
    auto *options = new QGroupBox("&Options", dir_group);
    auto *option_column = new QVBoxLayout(options);
    page->convert_p00 = device_named(new QCheckBox("&Read P00 files", options), "convertP00");
    page->save_p00 = device_named(new QCheckBox("&Write P00 files", options), "saveP00");
    page->hide_cbm = device_named(new QCheckBox("&Hide non-P00 files", options), "hideCbm");
    option_column->addWidget(page->convert_p00);
    option_column->addWidget(page->save_p00);
    option_column->addWidget(page->hide_cbm);
    dir_grid->addWidget(page->directory_name, 0, 0);
    dir_grid->addWidget(page->directory_browse, 0, 1);
    dir_grid->addWidget(options, 1, 0, 1, 2);
    column->addWidget(dir_group);
    // Takes up the spare height, so the groups stay together at the top.
    column->addStretch(1);
    return widget;
}

} // namespace

// Needs the widgets from device_page_create and sets the unit that ui_device_page_store works on
// later.
void ui_device_page_init(device_page *page, int unit)
{
    page->unit = unit;
    const char *image = attach_unit_image_name(unit);
    page->image_name->setEditText(image != nullptr ? QString::fromLocal8Bit(image) : QString());
    const std::string dir = device_text("FSDevice%dDir", unit);
    page->directory_name->setEditText(QString::fromLocal8Bit(dir.c_str()));
    page->convert_p00->setChecked(device_setting("FSDevice%dConvertP00", unit) != 0);
    page->save_p00->setChecked(device_setting("FSDevice%dSaveP00", unit) != 0);
    page->hide_cbm->setChecked(device_setting("FSDevice%dHideCBMFiles", unit) != 0);
    page->read_only->setChecked(device_setting("AttachDevice%dReadonly", unit) != 0);
    // An attached image goes before a directory. A unit with no image but a directory set starts
    // on Directory; under full drive emulation the same unit starts on Disk image, with its
    // directory text kept.
    if (device_true_drive() || image != nullptr)
        page->image->setChecked(true);
    else if (!dir.empty())
        page->directory->setChecked(true);
    else
        page->none->setChecked(true);
    // The image button is already checked here, so the two buttons being disabled cannot hold the
    // choice.
    if (device_true_drive()) {
        page->directory->setEnabled(false);
        page->none->setEnabled(false);
    }
    // Called directly because ui_device_manager connects the toggled signals only after this
    // function has run.
    device_page_enable(page);
}

// Writes the settings first and deals with the image afterwards. If the attach fails, the result
// is -1 and the settings already written stay.
int ui_device_page_store(device_page *page)
{
    const int unit = page->unit;
    // The four options are stored whichever button is checked, so they are kept while the unit
    // uses something else.
    resource_set_fmt("FSDevice%dConvertP00", page->convert_p00->isChecked() ? 1 : 0, unit);
    resource_set_fmt("FSDevice%dSaveP00", page->save_p00->isChecked() ? 1 : 0, unit);
    resource_set_fmt("FSDevice%dHideCBMFiles", page->hide_cbm->isChecked() ? 1 : 0, unit);
    resource_set_fmt("AttachDevice%dReadonly", page->read_only->isChecked() ? 1 : 0, unit);
    // Only None clears the directory. With Disk image chosen the text is still stored and is there
    // again when the user goes back to Directory.
    if (page->none->isChecked())
        resource_set_fmt("FSDevice%dDir", "", unit);
    else
        resource_set_fmt("FSDevice%dDir", page->directory_name->currentText().toLocal8Bit().constData(),
                         unit);
    // Directory and None both need the unit free of an image, so one still attached is detached.
    if (!page->image->isChecked()) {
        if (attach_unit_image_name(unit) != nullptr)
            attach_detach_unit_image(unit);
        return 0;
    }
    // The same image again is left as it is: a detach and attach would
    // write the disk back for nothing.
    const QString wanted = device_page_image_text(page);
    const char *attached = attach_unit_image_name(unit);
    // An empty name changes nothing, as for a unit without a disk under full drive emulation,
    // where Disk image is the only choice. Names are compared as text, so another spelling of the
    // same path is attached again.
    if (wanted.isEmpty() || (attached != nullptr && wanted == QString::fromLocal8Bit(attached)))
        return 0;
    if (attach_image_to_unit(unit, wanted.toLocal8Bit().constData()) < 0) {
        ui_error_box("Cannot attach specified file");
        return -1;
    }
    return 0;
}

int ui_device_manager(QWidget *owner)
{
    QDialog sheet(owner != nullptr ? owner : ui_main_window());
    sheet.setWindowTitle(QStringLiteral("Device manager"));
    auto *layout = new QVBoxLayout(&sheet);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);
    const int units = device_true_drive() ? 2 : DEVICE_UNITS;
    // The handlers below keep pointers into this array, so it has to last until exec has returned.
    device_page pages[DEVICE_UNITS] = {};
    // Goes through all pages even if one fails; that page has shown its own message by then.
    auto store_all = [&] {
        for (int i = 0; i < units; i++)
            ui_device_page_store(&pages[i]);
    };
    // Stays empty unless an image is picked with an Autostart button, and so tells after exec
    // whether there is something to start.
    QString autostart_image;
    for (int i = 0; i < units; i++) {
        device_page *page = &pages[i];
        const int unit = DEVICE_FIRST_UNIT + i;
        tabs->addTab(device_page_create(page, unit), QStringLiteral("Drive %1").arg(unit));
        ui_device_page_init(page, unit);
        for (QRadioButton *radio : {page->image, page->directory, page->none})
            QObject::connect(radio, &QRadioButton::toggled, &sheet, [page] { device_page_enable(page); });
        QObject::connect(page->image_browse, &QPushButton::clicked, &sheet,
                         [page] { device_choose_image(page, "Attach disk image"); });
        QObject::connect(page->directory_browse, &QPushButton::clicked, &sheet,
                         [page] { device_choose_directory(page); });
        // The page pointer is captured by value because the variable ends with each turn of the
        // loop. The other names are captured by reference and outlast the dialog.
        QObject::connect(page->autostart, &QPushButton::clicked, &sheet, [&, page] {
            autostart_image = device_choose_image(page, "Autostart disk image");
            // A cancelled file dialog leaves the device manager open and stores nothing.
            if (autostart_image.isEmpty())
                return;
            // The pages are stored before the dialog closes, so the new settings are in place when
            // the autostart begins.
            store_all();
            sheet.accept();
        });
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, [&] {
        store_all();
        sheet.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    sheet.exec();
    QObject::disconnect(tabs, nullptr, &sheet, nullptr);
    // Runs after the modal loop has ended, so the program does not start behind an open dialog.
    if (!autostart_image.isEmpty()
        && autostart_detect_and_start(autostart_image.toLocal8Bit().constData(), "*", 0, 0) < 0)
        ui_error_box("Cannot autostart specified file.");
    return 0;
}

int dialog_device_open(ui_window *window, int command)
{
    // Any other command gets -1 and opens nothing.
    if (command != DEVICE_SHEET_COMMAND)
        return -1;
    return ui_device_manager(window);
}
