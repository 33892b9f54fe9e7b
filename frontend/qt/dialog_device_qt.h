// dialog_device_qt.h - the "Device manager" sheet (command 40093) on Qt 6
// Widgets.
//
// One page per disk unit ("Drive 8" to "Drive 11"; only 8 and 9 while the
// drives are emulated in full) choosing what the unit is: a disk image, a
// host directory served by the host-directory drive, or nothing. The page
// shows the unit as it is; OK makes every unit what its page says (attach
// or detach the image, store the directory and the options), Cancel and
// the close box leave everything as it was. Autostart starts the chosen
// image at once and closes the sheet as OK does.
// Object names of the controls, for tests: "image", "directory", "none"
// (radios), "imageName", "imageBrowse", "autostart", "readOnly",
// "directoryName", "directoryBrowse", "convertP00", "saveP00", "hideCbm";
// each page is named "unit<N>".
#pragma once

#include "frontend/ui.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QWidget;

constexpr int DEVICE_SHEET_COMMAND = 40093;

struct device_page {
    int unit;
    QRadioButton *image, *directory, *none;
    QComboBox *image_name;
    QPushButton *image_browse, *autostart;
    QCheckBox *read_only;
    QComboBox *directory_name;
    QPushButton *directory_browse;
    QCheckBox *convert_p00, *save_p00, *hide_cbm;
};

// Fills a page from the unit as it is now.
void ui_device_page_init(device_page *page, int unit);
// Makes the unit what the page says (OK); 0, or -1 when the image did not
// attach (the box has said so).
int ui_device_page_store(device_page *page);
// Runs the sheet modally over owner (the main window when none); 0.
int ui_device_manager(QWidget *owner);
// The dialog slot of command 40093; 0 when shown, -1 for any other command.
int dialog_device_open(ui_window *window, int command);
