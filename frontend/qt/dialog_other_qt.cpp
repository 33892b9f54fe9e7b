// dialog_other_qt.cpp - the RAM, datasette, custom speed, ethernet and REU
// dialogs (see dialog_other_qt.h).
#include "frontend/qt/dialog_other_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/raminit.h"
#include "core/resources.h"
#include "frontend/qt/ui_qt_window.h"
#include "machine/tfe/tfe.h"

namespace {

// The ethernet cartridge's own listing of the host's interfaces.
const ethernet_adapter_list cartridge_adapters = {tfe_adapter_list_open, tfe_adapter_list_next,
                                                  tfe_adapter_list_close};
const ethernet_adapter_list *adapter_list = &cartridge_adapters;
ui_reu_file_chooser reu_file_chooser = nullptr;

// ---- settings ----------------------------------------------------------------------

// An absent setting (its owner is not in this build) reads as the factory
// value the caller gives.
int setting_int(const char *name, int factory)
{
    int value = factory;
    return resource_get(name, &value) == 0 ? value : factory;
}

QString setting_text(const char *name)
{
    const char *value = nullptr;
    if (resource_get(name, &value) != 0 || value == nullptr)
        return QString();
    return QString::fromLocal8Bit(value);
}

// The stores of one OK; the names of those that failed are reported once.
struct setting_stores {
    std::string failed;

    void put(const char *name, int value)
    {
        if (resource_set(name, value) != 0)
            note(name);
    }
    void put(const char *name, const QString &value)
    {
        if (resource_set(name, value.toLocal8Bit().constData()) != 0)
            note(name);
    }
    void note(const char *name)
    {
        failed += failed.empty() ? "" : ", ";
        failed += name;
    }
    void report() const
    {
        if (!failed.empty())
            ui_error_box("Cannot store the settings %s.", failed.c_str());
    }
};

// ---- building blocks ---------------------------------------------------------------

QWidget *owner_or_main(QWidget *owner)
{
    return owner != nullptr ? owner : ui_main_window();
}

QComboBox *combo_named(const char *setting)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(setting));
    return combo;
}

QLabel *label_for(const char *text, QWidget *buddy)
{
    auto *label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(buddy);
    return label;
}

QDialogButtonBox *ok_cancel(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

int combo_number(const QComboBox *combo)
{
    return combo->currentText().toInt();
}

// Selects the entry showing value; none when no entry does.
void select_number(QComboBox *combo, int value)
{
    combo->setCurrentIndex(combo->findText(QString::number(value)));
}

// ---- RAM -----------------------------------------------------------------------------

const char *const ram_settings[3] = {"RAMInitStartValue", "RAMInitValueInvert",
                                     "RAMInitPatternInvert"};
const char *const ram_labels[3] = {"Value of first byte", "Length of constant values",
                                   "Length of constant pattern"};
const int ram_factory[3] = {0, 64, 0};
const char *const ram_lengths[] = {"0",  "1",   "2",   "4",   "8",   "16",
                                   "32", "64", "128", "256", "512", "1024"};

void ram_show_preview(QPlainTextEdit *preview)
{
    const char *text = raminit_format_preview();
    preview->setPlainText(QString::fromLatin1(text != nullptr ? text : ""));
}

} // namespace

void ui_ethernet_set_adapter_list(const ethernet_adapter_list *list)
{
    adapter_list = list != nullptr ? list : &cartridge_adapters;
}

void ui_reu_set_file_chooser(ui_reu_file_chooser chooser)
{
    reu_file_chooser = chooser;
}

int ui_ram_dialog(QWidget *owner)
{
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("RAM Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *group = new QGroupBox(QStringLiteral("Initialization at powerup"));
    auto *form = new QFormLayout(group);
    layout->addWidget(group);
    auto *preview = new QPlainTextEdit;
    preview->setObjectName(QStringLiteral("preview"));
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The preview lines up its columns only in a fixed-pitch font.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    preview->setFont(font);

    int remembered[3];
    QComboBox *combos[3];
    for (int i = 0; i < 3; i++) {
        remembered[i] = setting_int(ram_settings[i], ram_factory[i]);
        combos[i] = combo_named(ram_settings[i]);
        if (i == 0) {
            combos[i]->addItems({QStringLiteral("0"), QStringLiteral("255")});
        } else {
            for (const char *item : ram_lengths)
                combos[i]->addItem(QString::fromLatin1(item));
        }
        select_number(combos[i], remembered[i]);
        form->addRow(label_for(ram_labels[i], combos[i]), combos[i]);
        // Each choice is stored at once, so the preview shows the pattern
        // the machine will power up with.
        QObject::connect(combos[i], &QComboBox::activated, &dialog, [=] {
            if (combos[i]->currentIndex() < 0)
                return;
            setting_stores stores;
            stores.put(ram_settings[i], combo_number(combos[i]));
            stores.report();
            ram_show_preview(preview);
        });
    }
    layout->addWidget(preview);
    ram_show_preview(preview);

    // Cancel undoes the choices; the close box keeps them.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, [&] {
        setting_stores stores;
        for (int i = 0; i < 3; i++)
            stores.put(ram_settings[i], remembered[i]);
        stores.report();
        dialog.reject();
    });
    dialog.exec();
    return 0;
}

// ---- datasette ---------------------------------------------------------------------

int ui_datasette_dialog(QWidget *owner)
{
    static const char *const zero_gaps[] = {"1000",  "2000",  "5000",  "10000",
                                            "20000", "50000", "100000"};
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("Datasette Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *reset = new QCheckBox(QStringLiteral("&Reset Datasette with CPU"));
    reset->setObjectName(QStringLiteral("DatasetteResetWithCPU"));
    layout->addWidget(reset);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    QComboBox *tuning = combo_named("DatasetteSpeedTuning");
    for (int i = 0; i <= 7; i++)
        tuning->addItem(QString::number(i));
    form->addRow(label_for("cycle(s) additional &delay each trigger", tuning), tuning);
    QComboBox *zero_gap = combo_named("DatasetteZeroGapDelay");
    for (const char *item : zero_gaps)
        zero_gap->addItem(QString::fromLatin1(item));
    form->addRow(label_for("cycles delay at &zero-values", zero_gap), zero_gap);

    reset->setChecked(setting_int("DatasetteResetWithCPU", 1) != 0);
    int position = setting_int("DatasetteSpeedTuning", 1);
    tuning->setCurrentIndex(position >= 0 && position <= 7 ? position : -1);
    select_number(zero_gap, setting_int("DatasetteZeroGapDelay", 20000));
    if (zero_gap->currentIndex() < 0)
        zero_gap->setCurrentText(QStringLiteral("20000"));

    ok_cancel(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    setting_stores stores;
    stores.put("DatasetteResetWithCPU", reset->isChecked() ? 1 : 0);
    // A tuning outside 0-7 shows no entry; OK then leaves it as it was
    // rather than storing "no selection" as -1.
    if (tuning->currentIndex() >= 0)
        stores.put("DatasetteSpeedTuning", tuning->currentIndex());
    stores.put("DatasetteZeroGapDelay", combo_number(zero_gap));
    stores.report();
    return 0;
}

// ---- custom speed --------------------------------------------------------------------

namespace {

constexpr int CUSTOM_SPEED_TEXT_MAX = 19;
constexpr long CUSTOM_SPEED_MIN = 1, CUSTOM_SPEED_MAX = 999999;

} // namespace

int ui_custom_speed_dialog(QWidget *owner)
{
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("Custom speed"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("Speed"));
    edit->setMaxLength(CUSTOM_SPEED_TEXT_MAX);
    layout->addWidget(label_for("Enter custom speed [%]", edit));
    layout->addWidget(edit);
    edit->setText(QString::asprintf("%i", setting_int("Speed", 100)));
    ok_cancel(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // The leading digits count; text without them reads as 0, which is
    // refused like any value outside 1-999999.
    std::string text = edit->text().left(CUSTOM_SPEED_TEXT_MAX).toStdString();
    long percent = std::strtol(text.c_str(), nullptr, 10);
    if (percent >= CUSTOM_SPEED_MIN && percent <= CUSTOM_SPEED_MAX) {
        setting_stores stores;
        stores.put("Speed", static_cast<int>(percent));
        stores.report();
    }
    return 0;
}

// ---- ethernet ------------------------------------------------------------------------

namespace {

constexpr int ETHERNET_INTERFACE_TEXT_MAX = 254;
constexpr int ETHERNET_CHOICE_DISABLED = 0, ETHERNET_CHOICE_TFE = 1, ETHERNET_CHOICE_RR = 2;

// The knowledge base's web address; no such page is published yet, so the
// text leaves the address empty until one is.
constexpr const char *ETHERNET_SUPPORT_ADDRESS = "";

struct ethernet_adapter {
    QString name, description;
};

std::vector<ethernet_adapter> ethernet_list_adapters()
{
    std::vector<ethernet_adapter> adapters;
    if (adapter_list == nullptr || adapter_list->open == nullptr || adapter_list->open() == 0)
        return adapters;
    char *name = nullptr, *description = nullptr;
    while (adapter_list->next != nullptr && adapter_list->next(&name, &description) != 0) {
        adapters.push_back({QString::fromLocal8Bit(name != nullptr ? name : ""),
                            QString::fromLocal8Bit(description != nullptr ? description : "")});
        heap_free(name);
        heap_free(description);
        name = description = nullptr;
    }
    if (adapter_list->close != nullptr)
        adapter_list->close();
    return adapters;
}

// Without the cartridge in the build there is no packet capture for it.
bool ethernet_disabled()
{
    return setting_int("ETHERNET_DISABLED", 1) != 0;
}

struct ethernet_controls {
    QLabel *ethernet_label, *interface_label, *name, *description;
    QComboBox *ethernet, *interface;
    QPushButton *ok;
    std::vector<ethernet_adapter> adapters;
};

void ethernet_update(ethernet_controls *c)
{
    if (ethernet_disabled()) {
        c->ethernet_label->setEnabled(false);
        c->ethernet->setEnabled(false);
        c->ok->setEnabled(false);
        c->name->clear();
        c->description->clear();
        return;
    }
    bool on = c->ethernet->currentIndex() != ETHERNET_CHOICE_DISABLED;
    c->interface_label->setEnabled(on);
    c->interface->setEnabled(on);
    int position = c->interface->currentIndex();
    if (!on) {
        c->name->clear();
        c->description->clear();
    } else if (position >= 0 && position < static_cast<int>(c->adapters.size())) {
        c->name->setText(c->adapters[position].name);
        c->description->setText(c->adapters[position].description);
    }
}

} // namespace

int ui_ethernet_dialog(QWidget *owner)
{
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("Ethernet Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    ethernet_controls c{};
    c.ethernet = combo_named("ETHERNET_ACTIVE");
    c.ethernet->addItems({QStringLiteral("Disabled"), QStringLiteral("TFE"), QStringLiteral("RR Net")});
    c.ethernet_label = label_for("&Ethernet", c.ethernet);
    form->addRow(c.ethernet_label, c.ethernet);
    c.interface = combo_named("ETHERNET_INTERFACE");
    c.interface_label = label_for("&Interface", c.interface);
    form->addRow(c.interface_label, c.interface);
    c.name = new QLabel;
    c.name->setObjectName(QStringLiteral("adapterName"));
    c.description = new QLabel;
    c.description->setObjectName(QStringLiteral("adapterDescription"));
    layout->addWidget(c.name);
    layout->addWidget(c.description);
    c.ok = ok_cancel(&dialog, layout)->button(QDialogButtonBox::Ok);

    int choice = ETHERNET_CHOICE_DISABLED;
    if (setting_int("ETHERNET_AS_RR", 0) != 0)
        choice = ETHERNET_CHOICE_RR;
    else if (setting_int("ETHERNET_ACTIVE", 0) != 0)
        choice = ETHERNET_CHOICE_TFE;
    c.ethernet->setCurrentIndex(choice);
    c.adapters = ethernet_list_adapters();
    QString wanted = setting_text("ETHERNET_INTERFACE");
    int selected = -1;
    for (size_t i = 0; i < c.adapters.size(); i++) {
        c.interface->addItem(c.adapters[i].name);
        c.name->setText(c.adapters[i].name);
        c.description->setText(c.adapters[i].description);
        if (c.adapters[i].name == wanted)
            selected = static_cast<int>(i);
    }
    c.interface->setCurrentIndex(selected);
    ethernet_update(&c);
    // Listing the adapters may have found that the host cannot capture.
    if (ethernet_disabled()) {
        std::string text =
            "TFE/RR-Net support is not available on your system,\nthere is some important part "
            "missing. Please have a\nlook at the QARN knowledge base support page\n\n      ";
        text += ETHERNET_SUPPORT_ADDRESS;
        text += "\n\nfor possible reasons and to activate networking with QARN.";
        ui_show_message_box(text.c_str(), "TFE/RR-Net support",
                            UI_BOX_OK | UI_BOX_ICON_INFORMATION);
        return 0;
    }
    QObject::connect(c.ethernet, &QComboBox::activated, &dialog, [&] { ethernet_update(&c); });
    QObject::connect(c.interface, &QComboBox::activated, &dialog, [&] { ethernet_update(&c); });
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    int chosen = c.ethernet->currentIndex();
    setting_stores stores;
    // The interface goes first: switching the cartridge on opens the
    // interface, and a failing open turns ethernet off for the whole run.
    stores.put("ETHERNET_INTERFACE", c.interface->currentText().left(ETHERNET_INTERFACE_TEXT_MAX));
    stores.put("ETHERNET_ACTIVE", chosen > ETHERNET_CHOICE_DISABLED ? 1 : 0);
    stores.put("ETHERNET_AS_RR", chosen == ETHERNET_CHOICE_RR ? 1 : 0);
    stores.report();
    return 0;
}

// ---- REU -------------------------------------------------------------------------------

namespace {

constexpr int reu_sizes_kb[] = {128, 256, 512, 1024, 2048, 4096, 8192, 16384};

char *reu_choose_file(QWidget *owner)
{
    // The image is mostly read back, so choosing an existing one asks
    // nothing about overwriting it.
    QString name = QFileDialog::getSaveFileName(
        owner, QStringLiteral("Select File for REU"), QString(), QStringLiteral("All files (*.*)"),
        nullptr, QFileDialog::DontConfirmOverwrite);
    return name.isEmpty() ? nullptr : string_dup(name.toLocal8Bit().constData());
}

} // namespace

int ui_reu_dialog(QWidget *owner)
{
    QDialog dialog(owner_or_main(owner));
    dialog.setWindowTitle(QStringLiteral("REU Settings"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *enable = new QCheckBox(QStringLiteral("&Enable REU"));
    enable->setObjectName(QStringLiteral("REU"));
    layout->addWidget(enable);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    QComboBox *size = combo_named("REUsize");
    for (int kb : reu_sizes_kb)
        size->addItem(QString::number(kb) + QStringLiteral(" kB"), kb);
    form->addRow(label_for("REU size", size), size);
    auto *file = new QLineEdit;
    file->setObjectName(QStringLiteral("REUfilename"));
    auto *browse = new QPushButton(QStringLiteral("&Browse..."));
    auto *file_row = new QHBoxLayout;
    file_row->addWidget(file);
    file_row->addWidget(browse);
    form->addRow(label_for("REU file", file), file_row);

    enable->setChecked(setting_int("REU", 0) != 0);
    int position = size->findData(setting_int("REUsize", 512));
    size->setCurrentIndex(position >= 0 ? position : 0);
    file->setText(setting_text("REUfilename"));
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        char *name = (reu_file_chooser != nullptr ? reu_file_chooser : reu_choose_file)(&dialog);
        if (name == nullptr)
            return;
        file->setText(QString::fromLocal8Bit(name));
        heap_free(name);
    });

    ok_cancel(&dialog, layout);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    setting_stores stores;
    stores.put("REU", enable->isChecked() ? 1 : 0);
    stores.put("REUsize", size->currentData().toInt());
    // The whole path: a shortened one would name another file.
    stores.put("REUfilename", file->text());
    stores.report();
    return 0;
}

// ---- the command table's slot ----------------------------------------------------------

int dialog_other_open(ui_window *window, int command)
{
    switch (command) {
    case 40212: return ui_ram_dialog(window);
    case 40188: return ui_datasette_dialog(window);
    case 40126: return ui_custom_speed_dialog(window);
    case 40213: return ui_ethernet_dialog(window);
    case 40180: return ui_reu_dialog(window);
    default: return -1;
    }
}
