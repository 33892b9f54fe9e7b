// ui_file_dialog.h - the rules of the file dialogs, apart from any toolkit:
// the file kinds with their start directories and remembered names, the
// filters and the masks that choose them, the history that preselects a
// filter, and the blank images the dialogs of disks and tapes create.
#pragma once

#include <string>
#include <vector>

// What a dialog opens; each kind has its own start directory (the
// Initial...Dir settings) and its own last file name.
enum ui_file_kind : int {
    UI_KIND_GENERAL = 0,   // palettes and the rest: InitialDefaultDir
    UI_KIND_TAPE = 1,      // tape listing beside the files
    UI_KIND_DISK = 2,      // disk listing and the new-image controls
    UI_KIND_AUTOSTART = 3, // disk or tape listing
    UI_KIND_CART = 4,
    UI_KIND_SNAPSHOT = 5,
    UI_KIND_COUNT = 6,
};

// One bit per filter of a mask.
struct ui_file_filter_row {
    const char *description; // as the dialog lists it
    const char *patterns;    // ';'-separated
};
constexpr int UI_FILE_FILTER_COUNT = 9;
extern const ui_file_filter_row ui_file_filters[UI_FILE_FILTER_COUNT];
constexpr int UI_MASK_AUTOSTART = 0x139;
constexpr int UI_MASK_TAPE = 0x31;
constexpr int UI_MASK_DISK = 0x29;
constexpr int UI_MASK_CRT = 0x41;
constexpr int UI_MASK_RAW = 0x81;
constexpr int UI_MASK_SNAPSHOT = 0x05;
constexpr int UI_MASK_PALETTE = 0x03;

// The mask and the kind of a dialog the commands ask for by their filter
// set (ui_command.h) and their start-directory name ("Disk", "Tape"...).
int ui_file_mask_for(int filter_set);
int ui_file_kind_for(const char *dir_kind);
// The listing a kind shows (image_listing_kind), or -1 for none.
int ui_file_kind_listing(int kind);
// The filter bits of a mask in the order the dialog lists them: the
// autostart filter first, then by bit.
std::vector<int> ui_file_mask_bits(int mask);
// The filter text of a bit as Qt reads it: "Description (*.a *.b)".
std::string ui_file_filter_qt_text(int bit);

// The filter history: the last eight filters the dialogs closed with.
// Preselection walks it from the newest: the first filter of the mask
// found wins (its position in the mask's list), else position 0.
int ui_file_preselect(int mask);
void ui_file_record_filter(int bit);
void ui_file_reset_history(void);

// The last file chosen for a kind (none at first), and the choice of a
// new one: its name is remembered, its directory stored as the kind's
// start directory.
const char *ui_file_last_name(int kind);
const char *ui_file_start_dir(int kind);
void ui_file_remember_choice(int kind, const char *path);

// The types a new disk image can have, in the order the Type list shows
// them; "d64" first.
struct ui_new_image_type {
    const char *extension;
    int code; // vdrive_format_image_file's type
};
extern const ui_new_image_type ui_new_image_types[];
extern const int ui_new_image_type_count;

// The name a new image gets from what was typed: one without '.' gets
// ".tap" (type -1) or the type's extension. *known is 0 when the name has
// an extension that starts with none of the disk types' (so a filter for
// all files is needed to show it).
std::string ui_file_new_image_name(const std::string &typed, int type, int *known);
// Creates the image: a blank TAP for type -1, else a disk of the type
// formatted with "name,id" (name at most 16, id at most 2 characters).
// 0 or -1.
int ui_file_create_image(const char *path, int type, const char *name, const char *id);
