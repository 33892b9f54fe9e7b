// dialog_video_qt.h - the "Video settings" sheet (command 40210) and the
// "Configure VIC-II Settings" dialog (command 40130) on Qt 6 Widgets.
//
// The sheet has the pages "Colors" (saturation, contrast, brightness) and
// "Advanced" (gamma, the phase that is not adjustable, the PAL scan-line
// shade and mode, the external palette and its file). It behaves as a
// property sheet without an Apply button: a page is made when it is first
// shown, and OK applies the pages that were made, in page order; a page
// may refuse, and the sheet then stays open on it. Cancel and the close box
// store nothing. Fractions are shown and typed in the settings' thousandths
// as decimals with three places, whatever the locale.
// The Advanced page stores on OK: ColorGamma, ExternalPalette,
// PALScanLineShade, PALMode, then PaletteFile; a palette file that cannot
// be loaded gives the error box "Could not load palette file.", and
// ExternalPalette is stored once more either way (its setter loads the
// palette that PaletteFile names, which may have changed meanwhile).
// The VIC-II dialog's three boxes are stored on OK only.
// Not here: the settings (video/video_settings.h, video/vicii.h), and the
// sheet's "Fullscreen" page, which belongs to the full-screen settings.
#pragma once

#include "frontend/ui.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

constexpr int VIDEO_SHEET_COMMAND = 40210;
constexpr int VICII_DIALOG_COMMAND = 40130;

enum video_page_event : int {
    VIDEO_PAGE_INIT,   // page made: show the settings
    VIDEO_PAGE_BROWSE, // "&Browse..." pressed (Advanced page)
    VIDEO_PAGE_APPLY,  // OK: store; the result says whether the page accepts
};

// The controls of the pages, found again by the names of their settings
// (the phase edit is "Phase", the browse button "Browse").
struct video_colors_page {
    QLineEdit *saturation, *contrast, *brightness;
};
struct video_advanced_page {
    ui_window *window; // owner of the file dialog
    QLineEdit *gamma, *phase, *shade;
    QComboBox *pal_mode;
    QCheckBox *external;
    QComboBox *palette;
};

// What each page does on an event of the sheet: 0, or -1 when an apply
// is refused (the sheet stays open on the page).
int ui_video_colors_page_proc(video_colors_page *page, int event);
int ui_video_advanced_page_proc(video_advanced_page *page, int event);

// Each runs modally over the window (the main window when none); 0.
int ui_video_sheet(ui_window *window);
int ui_vicii_dialog(ui_window *window);
// The dialog slot of commands 40130 and 40210; 0 when shown, -1 for any
// other command.
int dialog_video_open(ui_window *window, int command);
