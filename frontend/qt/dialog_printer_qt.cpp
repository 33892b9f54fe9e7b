// dialog_printer_qt.cpp - the printer settings sheet (see
// dialog_printer_qt.h).
#include "frontend/qt/dialog_printer_qt.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <iterator>

#include "core/resources.h"
#include "frontend/qt/ui_qt_window.h"

const printer_page_names printer_page_table[PRINTER_PAGE_COUNT] = {
    {"Printer #4", "Printer4", "Printer4Driver", "Printer4TextDevice"},
    {"Printer #5", "Printer5", "Printer5Driver", "Printer5TextDevice"},
    {"Userport Printer", "PrinterUserport", "PrinterUserportDriver", "PrinterUserportTextDevice"},
};

namespace {

const char *const emulation_items[] = {"None", "File system"};
constexpr int EMULATION_FILE_SYSTEM = 1;

struct driver_item {
    const char *label, *setting;
};
const driver_item driver_items[] = {{"ASCII", "ascii"}, {"MPS803", "mps803"}};

const char *const output_items[] = {"0", "1", "2"};
const char *const text_device_settings[3] = {"PrinterTextDevice1", "PrinterTextDevice2",
                                             "PrinterTextDevice3"};
const char *const text_device_labels[3] = {"Output file #1 name", "Output file #2 name",
                                           "Output file #3 name"};

int setting_int(const char *name)
{
    int value = -1;
    return resource_get(name, &value) == 0 ? value : -1;
}

const char *setting_text(const char *name)
{
    const char *value = nullptr;
    return resource_get(name, &value) == 0 && value != nullptr ? value : "";
}

// A number outside the list leaves the combo without a selection.
void select_position(QComboBox *combo, int value)
{
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
}

void page_fill(printer_page *page)
{
    const printer_page_names *names = page->names;
    for (const char *item : emulation_items)
        page->emulation->addItem(QString::fromLatin1(item));
    for (const driver_item &item : driver_items)
        page->driver->addItem(QString::fromLatin1(item.label));
    for (const char *item : output_items)
        page->output->addItem(QString::fromLatin1(item));
    select_position(page->emulation, setting_int(names->emulation));
    select_position(page->output, setting_int(names->output));
    // A driver the list does not know shows the first entry.
    const char *driver = setting_text(names->driver);
    int position = 0;
    for (int i = 0; i < static_cast<int>(std::size(driver_items)); i++)
        if (std::strcmp(driver, driver_items[i].setting) == 0)
            position = i;
    page->driver->setCurrentIndex(position);
    for (int i = 0; i < 3; i++)
        page->file[i]->setText(QString::fromLocal8Bit(setting_text(text_device_settings[i])));
}

void page_enable(printer_page *page)
{
    bool on = page->emulation->currentIndex() == EMULATION_FILE_SYSTEM;
    page->driver->setEnabled(on);
    page->output->setEnabled(on);
    for (QLineEdit *edit : page->file)
        edit->setEnabled(on);
}

// Stores what the page shows, the disabled controls too. A combo without a
// selection (its setting held a number outside the list) stores nothing, so
// an unknown value is kept rather than replaced by -1.
void page_store(printer_page *page)
{
    const printer_page_names *names = page->names;
    if (page->emulation->currentIndex() >= 0)
        resource_set(names->emulation, page->emulation->currentIndex());
    int driver = page->driver->currentIndex();
    if (driver >= 0)
        resource_set(names->driver, driver_items[driver].setting);
    if (page->output->currentIndex() >= 0)
        resource_set(names->output, page->output->currentIndex());
}

QWidget *page_create(printer_page *page, const printer_page_names *names)
{
    auto *widget = new QWidget;
    widget->setObjectName(QString::fromLatin1(names->emulation));
    auto *form = new QFormLayout(widget);
    page->names = names;
    page->emulation = new QComboBox;
    page->emulation->setObjectName(QStringLiteral("emulation"));
    page->driver = new QComboBox;
    page->driver->setObjectName(QStringLiteral("driver"));
    page->output = new QComboBox;
    page->output->setObjectName(QStringLiteral("output"));
    form->addRow(QStringLiteral("Printer emulation"), page->emulation);
    form->addRow(QStringLiteral("Printer driver"), page->driver);
    form->addRow(QStringLiteral("Output to file #"), page->output);
    for (int i = 0; i < 3; i++) {
        // Shown only: an edit here would be dropped, so none can be made.
        page->file[i] = new QLineEdit;
        page->file[i]->setObjectName(QStringLiteral("file%1").arg(i + 1));
        page->file[i]->setReadOnly(true);
        form->addRow(QString::fromLatin1(text_device_labels[i]), page->file[i]);
    }
    return widget;
}

} // namespace

void ui_printer_page_proc(printer_page *page, int event)
{
    switch (event) {
    case PRINTER_PAGE_INIT:
        page_fill(page);
        page_enable(page);
        break;
    case PRINTER_PAGE_ACTIVATED:
    case PRINTER_PAGE_EMULATION:
        page_enable(page);
        break;
    case PRINTER_PAGE_DEACTIVATED:
        page_store(page);
        break;
    default:
        break;
    }
}

int ui_printer_sheet(QWidget *owner)
{
    QDialog sheet(owner != nullptr ? owner : ui_main_window());
    sheet.setWindowTitle(QStringLiteral("Printer settings"));
    auto *layout = new QVBoxLayout(&sheet);
    auto *tabs = new QTabWidget;
    layout->addWidget(tabs);
    printer_page pages[PRINTER_PAGE_COUNT];
    for (int i = 0; i < PRINTER_PAGE_COUNT; i++) {
        printer_page *page = &pages[i];
        tabs->addTab(page_create(page, &printer_page_table[i]),
                     QString::fromLatin1(printer_page_table[i].title));
        ui_printer_page_proc(page, PRINTER_PAGE_INIT);
        // Only the user's choice counts as a command of the combo; the
        // selection made while filling it is none.
        QObject::connect(page->emulation, &QComboBox::activated, &sheet,
                         [page] { ui_printer_page_proc(page, PRINTER_PAGE_EMULATION); });
    }
    int current = 0;
    ui_printer_page_proc(&pages[current], PRINTER_PAGE_ACTIVATED);
    QObject::connect(tabs, &QTabWidget::currentChanged, &sheet, [&](int index) {
        if (index < 0 || index == current)
            return;
        ui_printer_page_proc(&pages[current], PRINTER_PAGE_DEACTIVATED);
        current = index;
        ui_printer_page_proc(&pages[current], PRINTER_PAGE_ACTIVATED);
    });
    // No Apply button: OK leaves the current page (which stores it) and
    // closes the sheet; Cancel and the close box only close it.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, [&] {
        ui_printer_page_proc(&pages[current], PRINTER_PAGE_DEACTIVATED);
        sheet.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    sheet.exec();
    // The tab widget's signals must not reach the pages once they are gone.
    QObject::disconnect(tabs, nullptr, &sheet, nullptr);
    return 0;
}

int dialog_printer_open(ui_window *window, int command)
{
    if (command != PRINTER_SHEET_COMMAND)
        return -1;
    return ui_printer_sheet(window);
}
