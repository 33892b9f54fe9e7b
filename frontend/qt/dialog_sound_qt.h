// dialog_sound_qt.h - the sound device dialog "Configure Sound Device
// Settings" (command 40144) and the "SID settings" sheet (40202) on Qt 6
// Widgets.
//
// The sound dialog picks the output driver, sample rate, buffer size,
// oversampling and synchronization method. A driver button acts at once
// (the status bar says which driver is chosen), so Cancel keeps a driver
// already chosen; the four lists are stored by OK only. The drivers offered
// are the host's own output ("sdl") and those that write files ("wav",
// "fs", "dump"); a driver name the list does not know shows the first.
//
// The SID sheet has the pages "General" (engine, model, stereo chip and its
// address, filters), "Orbel" (the cycle-exact engine's sampling and
// passband) and "HardSID" (which card plays each chip). It behaves as a
// property sheet without an Apply button: the engine, model and stereo
// switches act at once, so the other pages see the chosen engine when they
// are entered; the rest of a page is stored each time it is left, by a tab
// change or by OK, and never by Cancel or the close box. A list whose
// setting held a number outside it shows no selection and stores nothing,
// so the setting is kept rather than replaced by a position that does not
// exist.
// Not here: the settings themselves (sound/sound.h, sound/sid.h; the
// machine owns SidStereoAddressStart).
#pragma once

#include "frontend/ui.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

constexpr int SOUND_DIALOG_COMMAND = 40144;
constexpr int SID_SHEET_COMMAND = 40202;

// ---- sound dialog ------------------------------------------------------------

// A driver button: its label, the name in the status text and the
// SoundDeviceName it stores.
struct sound_driver_choice {
    const char *label, *status_name, *setting;
};
extern const sound_driver_choice sound_driver_choices[];
extern const int sound_driver_choice_count;

// Runs the dialog modally over owner (the main window when none); 0.
int ui_sound_dialog(QWidget *owner);

// ---- SID sheet ---------------------------------------------------------------

// The stereo chip's addresses in list order: $D420-$D4E0, then $D500-$D7E0,
// $DE00-$DEE0 and $DF00-$DFE0 in steps of $20.
constexpr int SID_STEREO_ADDRESS_COUNT = 47;
// The address at a list position, or -1 past the list.
int ui_sid_stereo_address(int position);

// The controls of the three pages, found again by their setting names as
// object names (the model buttons: "SidModel6581" and "SidModel8580").
struct sid_sheet {
    QComboBox *engine;
    QRadioButton *model_6581, *model_8580;
    QCheckBox *stereo;
    QComboBox *address;
    QCheckBox *filters;
    QComboBox *sampling;
    QLineEdit *passband;
    QComboBox *hardsid_main, *hardsid_right;
    int hardsid_devices; // counted when the sheet opens
};

enum sid_page_event : int {
    SID_PAGE_INIT,        // page made: fill and select from the settings
    SID_PAGE_ACTIVATED,   // tab entered
    SID_PAGE_DEACTIVATED, // tab left, or OK
    SID_PAGE_ENGINE,      // the user chose an engine (General page)
    SID_PAGE_MODEL,       // the user chose a model (General page)
    SID_PAGE_STEREO,      // the user switched the stereo chip (General page)
};

// What each page does on each event of the sheet.
void ui_sid_general_page_proc(sid_sheet *sheet, int event);
void ui_sid_orbel_page_proc(sid_sheet *sheet, int event);
void ui_sid_hardsid_page_proc(sid_sheet *sheet, int event);

// The count of HardSID cards the sheet lists; nullptr restores the
// library's own count (hardsid_device_count, which loads it when needed).
typedef int (*ui_sid_device_counter)(void);
void ui_sid_set_device_counter(ui_sid_device_counter counter);

// Runs the sheet modally over owner (the main window when none); 0.
int ui_sid_sheet(QWidget *owner);

// The dialog slot of commands 40144 and 40202; 0 when shown, -1 for any
// other command.
int dialog_sound_open(ui_window *window, int command);
