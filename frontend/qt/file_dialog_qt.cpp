// file_dialog_qt.cpp - the file dialogs (see file_dialog_qt.h).
#include "frontend/qt/file_dialog_qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <vector>

#include "core/heap_string.h"
#include "core/speed.h"
#include "core/ui_services.h"
#include "frontend/ui_file_dialog.h"
#include "media/imagelist.h"

namespace {

// What the contents panel of one open dialog works with.
struct file_dialog_preview {
    QFileDialog *dialog;
    int kind;
    // Below 0 the kind has no listing: the open dialog then gets no panel, and
    // `file_dialog_list_contents` leaves the list empty.
    int listing; // image_listing_kind, or -1
    // Null when the caller wants no program; a double click in the list then does nothing.
    int *program_index;
    // Empty while the list shows no file, which also blocks picking a program.
    QString current; // the file the list shows
    QListWidget *contents;
    // This box and the next two stay null for tapes, so the code that reads them tests for null
    // first.
    QLineEdit *name = nullptr;
    QLineEdit *id = nullptr;
    QComboBox *type = nullptr;
    // In the order of the dialog's name filters, so a filter's position there is an index here.
    std::vector<int> bits; // the dialog's filters
};

// Finds the box by the object name Qt gives it in its own dialog, which is why the native one is
// switched off. The callers test the result for null.
QLineEdit *file_dialog_name_box(QFileDialog *dialog)
{
    return dialog->findChild<QLineEdit *>("fileNameEdit");
}

// A listing's lines, one entry each, at most 255 characters.
void file_dialog_list_contents(file_dialog_preview &p, const QString &path)
{
    p.contents->clear();
    p.current.clear();
    QFileInfo info(path);
    if (p.listing < 0 || path.isEmpty() || !info.isFile())
        return;
    p.current = path;
    // The text belongs to this function and is freed after the loop.
    char *text = image_listing_text(p.listing, path.toLocal8Bit().constData(), 0,
                                    IMAGE_LISTING_HOST_TEXT);
    if (text == nullptr)
        return;
    std::string line;
    for (const char *c = text; *c != '\0'; c++) {
        // Dropped so that lines ending in CR LF and in LF alone give the same rows.
        if (*c == '\r')
            continue;
        if (*c == '\n') {
            p.contents->addItem(QString::fromLatin1(line.substr(0, 255).c_str()));
            line.clear();
        } else {
            line += *c;
        }
    }
    heap_free(text);
}

// Without this a double click could still start a program from an image of the folder just left.
void file_dialog_folder_changed(file_dialog_preview &p)
{
    p.contents->clear();
    p.current.clear();
    if (QLineEdit *box = file_dialog_name_box(p.dialog))
        box->clear();
}

// Stores the row as the program index, puts the image's path into the dialog and confirms it, so
// that `file_dialog_qt_open` returns that path.
void file_dialog_pick_program(file_dialog_preview &p, QListWidgetItem *item)
{
    if (p.program_index == nullptr || p.current.isEmpty() || item == nullptr)
        return;
    *p.program_index = p.contents->row(item);
    // Selecting may show the file's folder, which empties the name box.
    const QString path = p.current;
    p.dialog->selectFile(path);
    // Set after `selectFile`, since the folder change that call may cause clears the box.
    if (QLineEdit *box = file_dialog_name_box(p.dialog))
        box->setText(path);
    // QFileDialog makes `accept` protected; through the public QDialog one the virtual call still
    // reaches it.
    static_cast<QDialog *>(p.dialog)->accept(); // the dialog's own checks run
}

// A blank image in the folder shown, under the name typed (with the
// type's extension when it has none), then selected in the list.
void file_dialog_create_image(file_dialog_preview &p)
{
    // Every early return below leaves the dialog open, so the user can correct the name and press
    // the button again.
    QLineEdit *box = file_dialog_name_box(p.dialog);
    const QString typed = box != nullptr ? box->text().trimmed() : QString();
    if (typed.isEmpty()) {
        ui_error_box("Please enter a filename.");
        return;
    }
    // A tape has no type box and passes -1, which also skips the filter change further down.
    const int type = p.type != nullptr ? p.type->currentIndex() : -1;
    int known = 1;
    const std::string name = ui_file_new_image_name(typed.toLocal8Bit().constData(), type, &known);
    const QString local = QString::fromLocal8Bit(name.c_str());
    // An absolute name is kept as typed; "games/a.d64" typed in /home/u becomes
    // /home/u/games/a.d64.
    const QString path = QFileInfo(local).isAbsolute()
                             ? local
                             : p.dialog->directory().absolutePath() + "/" + local;
    const std::string file = path.toLocal8Bit().constData();
    if (QFileInfo::exists(path)
        && ui_show_message_box("Overwrite existing image?", "QARN question",
                               UI_BOX_YES_NO | UI_BOX_ICON_QUESTION) != UI_ANSWER_YES)
        return;
    // Copied into strings within the statement, because the converted bytes end with it.
    const std::string disk_name = p.name != nullptr ? p.name->text().toLatin1().constData() : "";
    const std::string disk_id = p.id != nullptr ? p.id->text().toLatin1().constData() : "";
    if (ui_file_create_image(file.c_str(), type, disk_name.c_str(), disk_id.c_str()) < 0) {
        ui_error_box("Cannot create image");
        return;
    }
    if (type >= 0 && !p.bits.empty()) {
        // A name the disk filters do not show needs the last filter (all
        // files); a known one the first, unless all files are shown now.
        const QStringList filters = p.dialog->nameFilters();
        // With three filters, a known name moves 0 or 1 to the first filter and leaves 2, all
        // files, alone.
        const int in_use = static_cast<int>(filters.indexOf(p.dialog->selectedNameFilter()));
        if (!known)
            p.dialog->selectNameFilter(filters.last());
        else if (in_use != static_cast<int>(filters.size()) - 1)
            p.dialog->selectNameFilter(filters.first());
    }
    // Selected only once the filter lets the new file show in the list.
    p.dialog->selectFile(path);
    // Read explicitly: overwriting the image already selected changes its contents but not the
    // selection.
    file_dialog_list_contents(p, path);
}

// Builds the contents list and the creation controls and connects them. The handlers keep a
// reference to `p`, so it must stay in place for as long as the dialog runs.
QWidget *file_dialog_make_panel(file_dialog_preview &p)
{
    auto *panel = new QWidget(p.dialog);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel("Image Contents ", panel));
    p.contents = new QListWidget(panel);
    p.contents->setObjectName("imageContents");
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(12);
    p.contents->setFont(font);
    p.contents->setMinimumWidth(260);
    column->addWidget(p.contents, 1);
    const bool tape = p.kind == UI_KIND_TAPE;
    auto *group = new QGroupBox(tape ? "New TAP Image" : "New Image", panel);
    auto *form = new QFormLayout(group);
    if (!tape) {
        p.name = new QLineEdit("qarn", group);
        p.name->setObjectName("newImageName");
        p.name->setMaxLength(16);
        p.id = new QLineEdit("1a", group);
        p.id->setObjectName("newImageId");
        p.id->setMaxLength(2);
        p.type = new QComboBox(group);
        p.type->setObjectName("newImageType");
        // Added in table order, so the index chosen in the box is the type number passed on when
        // the image is created.
        for (int i = 0; i < ui_new_image_type_count; i++)
            p.type->addItem(ui_new_image_types[i].extension);
        p.type->setCurrentIndex(0);
        form->addRow("Name", p.name);
        form->addRow("ID", p.id);
        form->addRow("Type", p.type);
    }
    auto *create = new QPushButton("Create Image", group);
    create->setObjectName("createImage");
    form->addRow(create);
    column->addWidget(group);
    QObject::connect(create, &QPushButton::clicked, [&p] { file_dialog_create_image(p); });
    QObject::connect(p.contents, &QListWidget::itemDoubleClicked,
                     [&p](QListWidgetItem *item) { file_dialog_pick_program(p, item); });
    QObject::connect(p.dialog, &QFileDialog::currentChanged,
                     [&p](const QString &path) { file_dialog_list_contents(p, path); });
    QObject::connect(p.dialog, &QFileDialog::directoryEntered,
                     [&p](const QString &) { file_dialog_folder_changed(p); });
    return panel;
}

// The panel goes to the right of Qt's own controls.
void file_dialog_add_panel(QFileDialog *dialog, QWidget *panel)
{
    // A new column after the last, over all rows: in a grid of three columns and four rows the
    // panel takes column 3, rows 0 to 3.
    if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout()))
        grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);
    else if (dialog->layout() != nullptr)
        dialog->layout()->addWidget(panel);
}

QString file_dialog_start_dir(int kind)
{
    const char *dir = ui_file_start_dir(kind);
    return dir[0] != '\0' ? QString::fromLocal8Bit(dir) : QDir::currentPath();
}

// The option comes first because the later steps and the panel work on Qt's own widgets. The
// folder is set before the last name, so a name without a path is looked up there.
void file_dialog_prepare(QFileDialog &dialog, const char *title, int kind)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QString::fromUtf8(title));
    dialog.setDirectory(file_dialog_start_dir(kind));
    if (const char *last = ui_file_last_name(kind))
        dialog.selectFile(QString::fromLocal8Bit(last));
}

// The first file selected as a new string the caller must free, or null when there is none.
char *file_dialog_result(QFileDialog &dialog)
{
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return nullptr;
    return string_dup(files.first().toLocal8Bit().constData());
}

} // namespace

char *file_dialog_qt_open(QWidget *owner, const char *title, int mask, int kind,
                          int *program_index)
{
    QFileDialog dialog(owner);
    file_dialog_prepare(dialog, title, kind);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Lives beside the dialog until this function returns, as the panel's handlers use it during
    // `exec`.
    file_dialog_preview preview{&dialog, kind, ui_file_kind_listing(kind), program_index, {}, nullptr, nullptr, nullptr, nullptr, {}};
    preview.bits = ui_file_mask_bits(mask);
    QStringList filters;
    for (int bit : preview.bits)
        filters << QString::fromStdString(ui_file_filter_qt_text(bit));
    dialog.setNameFilters(filters);
    const int preselected = ui_file_preselect(mask);
    // A position past the end leaves the filter Qt chose itself.
    if (preselected < filters.size())
        dialog.selectNameFilter(filters[preselected]);
    if (preview.listing >= 0) {
        QWidget *panel = file_dialog_make_panel(preview);
        // Taken before the panel joins the layout, otherwise its width would count twice. A hint
        // of 600 and a panel of 280 give 600 + 280 + 40 = 920.
        const QSize before = dialog.sizeHint();
        file_dialog_add_panel(&dialog, panel);
        // Qt's own part keeps its width; the panel widens the dialog.
        dialog.resize(before.width() + panel->sizeHint().width() + 40,
                      std::max(before.height(), panel->sizeHint().height()));
        dialog.setLabelText(QFileDialog::Accept, "&Attach");
    }
    speed_restart_measurement();
    const int accepted = dialog.exec();
    // The filter ended with counts also when the dialog was cancelled.
    const int position = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    // A filter not found gives -1 and records nothing.
    if (position >= 0 && position < static_cast<int>(preview.bits.size()))
        ui_file_record_filter(preview.bits[static_cast<size_t>(position)]);
    if (accepted != QDialog::Accepted)
        return nullptr;
    char *path = file_dialog_result(dialog);
    // Only a confirmed choice is remembered for the kind, unlike the filter above.
    if (path != nullptr)
        ui_file_remember_choice(kind, path);
    return path;
}

namespace {

// The first extension a filter names ("PNG files (*.png)" gives "png");
// empty for one that takes any name.
QString file_dialog_filter_extension(const QString &filter)
{
    // "All files (*.*)" does match here, but the character after the dot is "*", so the scan below
    // stops at once and the result is empty.
    int at = static_cast<int>(filter.indexOf("(*."));
    if (at < 0)
        return QString();
    // Skips the three characters "(*."; the scan then ends at the first space or bracket, so
    // "(*.tif *.tiff)" gives "tif".
    QString rest = filter.mid(at + 3);
    int end = 0;
    while (end < rest.size() && (rest[end].isLetterOrNumber() || rest[end] == '_'))
        end++;
    return rest.left(end);
}

// Shared by both save dialogs; returns a new string the caller frees, or null when cancelled.
char *file_dialog_run_save(QFileDialog &dialog)
{
    speed_restart_measurement();
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return nullptr;
    QString name = files.first();
    QString extension = file_dialog_filter_extension(dialog.selectedNameFilter());
    // Only the last part of the path is tested: "/a.b/shot" becomes "/a.b/shot.png" with a PNG
    // filter, while "shot.v2" stays as it is.
    if (!extension.isEmpty() && !QFileInfo(name).fileName().contains('.'))
        name += "." + extension;
    return string_dup(name.toLocal8Bit().constData());
}

void file_dialog_prepare_save(QFileDialog &dialog, const char *title, const QStringList &filters,
                              int kind)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowTitle(QString::fromUtf8(title));
    dialog.setDirectory(file_dialog_start_dir(kind));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
}

} // namespace

char *file_dialog_qt_save(QWidget *owner, const char *title, const QStringList &filters, int kind)
{
    QFileDialog dialog(owner);
    file_dialog_prepare_save(dialog, title, filters, kind);
    return file_dialog_run_save(dialog);
}

char *file_dialog_qt_save_snapshot(QWidget *owner, int *save_roms, int *save_disks)
{
    QFileDialog dialog(owner);
    file_dialog_prepare_save(dialog, "Save snapshot image", {"QARN snapshot files (*.qsf)"},
                             UI_KIND_SNAPSHOT);
    auto *disks = new QCheckBox("Save currently attached &disks images", &dialog);
    disks->setObjectName("saveDisks");
    auto *roms = new QCheckBox("Save currently loaded &ROM images", &dialog);
    roms->setObjectName("saveRoms");
    if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout())) {
        // Read once before adding, since the first box makes the grid grow; the second goes one
        // row below it.
        const int row = grid->rowCount();
        grid->addWidget(disks, row, 0, 1, grid->columnCount());
        grid->addWidget(roms, row + 1, 0, 1, grid->columnCount());
    }
    // The boxes belong to the dialog and are read while it still exists. Both flags are written
    // after a cancel too, so the caller must go by the returned path.
    char *path = file_dialog_run_save(dialog);
    *save_roms = roms->isChecked() ? 1 : 0;
    *save_disks = disks->isChecked() ? 1 : 0;
    return path;
}
