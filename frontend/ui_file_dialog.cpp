// ui_file_dialog.cpp - the file dialogs' rules (see ui_file_dialog.h).
#include "frontend/ui_file_dialog.h"

#include <cctype>
#include <cstring>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/resources.h"
#include "frontend/ui.h"
#include "frontend/ui_command.h"
#include "media/diskimage.h"
#include "media/imagelist.h"
#include "media/vdrive.h"

// Every image kind the disk layer reads is under the disk filter, D67
// included; programs (.prg, .p00) are under the tape filter and the
// autostart filter, which the autostart dialog lists first.
const ui_file_filter_row ui_file_filters[UI_FILE_FILTER_COUNT] = {
    {"All files (*.*)", "*"},
    {"QARN palette files (*.qpl)", "*.qpl"},
    {"QARN snapshot files (*.qsf)", "*.qsf"},
    {"Disk image files (*.d64;*.d67;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.zdi)",
     "*.d64;*.d67;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.zdi"},
    {"Tape image files (*.t64;*.p00;*.tap;*.prg)", "*.t64;*.p00;*.tap;*.prg"},
    {"Zipped files (*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.zdz)",
     "*.zip;*.bz2;*.gz;*.d6z;*.d7z;*.d8z;*.g6z;*.g4z;*.zdz"},
    {"CRT cartridge image files (*.crt)", "*.crt"},
    {"Raw cartridge image files (*.bin)", "*.bin"},
    {"Autostart files (*.d64;*.d67;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.zdi;*.t64;*.tap;*.prg;*.p00)",
     "*.d64;*.d67;*.d71;*.d80;*.d81;*.d82;*.g64;*.g41;*.zdi;*.t64;*.tap;*.prg;*.p00"},
};
// Bit n of a mask stands for row n of ui_file_filters, so this number is the index of the
// autostart row and has to move with it. The mask 0x139, for example, has bits 0, 3, 4, 5 and 8
// set: all files, disk, tape, zipped and autostart.
constexpr int UI_FILTER_BIT_AUTOSTART = 8;

// Filter sets without a mask of their own, such as screenshots and sound, get bit 0 alone, so the
// dialog lists just the all-files row.
int ui_file_mask_for(int filter_set)
{
    switch (filter_set) {
    case UI_FILTER_AUTOSTART: return UI_MASK_AUTOSTART;
    case UI_FILTER_DISK: return UI_MASK_DISK;
    case UI_FILTER_TAPE: return UI_MASK_TAPE;
    case UI_FILTER_SNAPSHOT: return UI_MASK_SNAPSHOT;
    case UI_FILTER_CRT: return UI_MASK_CRT;
    case UI_FILTER_RAW: return UI_MASK_RAW;
    case UI_FILTER_PALETTE: return UI_MASK_PALETTE;
    default: return 0x01;
    }
}

namespace {

// Indexed by ui_file_kind, so the order must follow that enum. The same words match a caller's
// dir_kind and build the setting names: "Disk" becomes "InitialDiskDir".
const char *const ui_kind_dirs[UI_KIND_COUNT] = {"Default", "Tape", "Disk",
                                                 "Autostart", "Cart", "Snapshot"};

// A ring of eight filter bits: the next index is the slot written next, and the count stops at 8
// once the ring is full.
int ui_filter_history[8];
int ui_filter_history_count = 0;
int ui_filter_history_next = 0;
std::string ui_last_names[UI_KIND_COUNT];
// Kept apart from the names because a chosen path ending in '/' leaves an empty name, which still
// counts as set.
bool ui_last_name_set[UI_KIND_COUNT];

} // namespace

// The match is case-sensitive; a null or unknown name falls back to the general kind.
int ui_file_kind_for(const char *dir_kind)
{
    for (int kind = 0; dir_kind != nullptr && kind < UI_KIND_COUNT; kind++) {
        if (strcmp(dir_kind, ui_kind_dirs[kind]) == 0)
            return kind;
    }
    return UI_KIND_GENERAL;
}

int ui_file_kind_listing(int kind)
{
    switch (kind) {
    case UI_KIND_TAPE: return IMAGE_LISTING_TAPE;
    case UI_KIND_DISK: return IMAGE_LISTING_DISK;
    case UI_KIND_AUTOSTART: return IMAGE_LISTING_ANY;
    default: return -1;
    }
}

// The order matters beyond display: ui_file_preselect returns a position in this list, not a bit
// number. 0x139 gives 8, 0, 3, 4, 5, so position 2 there means the disk filter. Bits above the
// last row are ignored.
std::vector<int> ui_file_mask_bits(int mask)
{
    std::vector<int> bits;
    if (mask & (1 << UI_FILTER_BIT_AUTOSTART))
        bits.push_back(UI_FILTER_BIT_AUTOSTART);
    for (int bit = 0; bit < UI_FILE_FILTER_COUNT; bit++) {
        if (bit != UI_FILTER_BIT_AUTOSTART && (mask & (1 << bit)))
            bits.push_back(bit);
    }
    return bits;
}

// Qt reads the patterns between the parentheses, separated by blanks.
std::string ui_file_filter_qt_text(int bit)
{
    if (bit < 0 || bit >= UI_FILE_FILTER_COUNT)
        return "All files (*)";
    // The row's own pattern text, "*.*", asks for a dot in the name; a plain "*" also matches
    // names without one.
    if (bit == 0)
        return "All files (*)";
    std::string text = ui_file_filters[bit].description;
    // Only text from the parenthesis on is changed, so "(*.t64;*.p00)" becomes "(*.t64 *.p00)"
    // while the words before it stay as they are.
    size_t open = text.find('(');
    for (size_t i = open; open != std::string::npos && i < text.size(); i++) {
        if (text[i] == ';')
            text[i] = ' ';
    }
    return text;
}

// With 3 and then 2 recorded, the disk mask 0x29 lists bits 0, 3, 5: the newest entry, 2, is not
// among them, the older 3 is, and the result is position 1.
int ui_file_preselect(int mask)
{
    const std::vector<int> bits = ui_file_mask_bits(mask);
    for (int back = 1; back <= ui_filter_history_count; back++) {
        // Adding 8 keeps the dividend from going negative: with the next slot at 0, one step back
        // is (0 - 1 + 8) % 8 = 7.
        int bit = ui_filter_history[(ui_filter_history_next - back + 8) % 8];
        for (size_t position = 0; position < bits.size(); position++) {
            if (bits[position] == bit)
                return static_cast<int>(position);
        }
    }
    return 0;
}

// Repeats are stored again rather than moved, so closing dialogs eight times with one filter
// pushes out all others.
void ui_file_record_filter(int bit)
{
    ui_filter_history[ui_filter_history_next] = bit;
    ui_filter_history_next = (ui_filter_history_next + 1) % 8;
    if (ui_filter_history_count < 8)
        ui_filter_history_count++;
}

void ui_file_reset_history(void)
{
    // Old slot contents may stay, since a count of 0 keeps the preselection from reading them. The
    // start directories are settings and are not reset here.
    ui_filter_history_count = 0;
    ui_filter_history_next = 0;
    for (int kind = 0; kind < UI_KIND_COUNT; kind++) {
        ui_last_names[kind].clear();
        ui_last_name_set[kind] = false;
    }
}

// The pointer belongs to the stored string and holds only until the kind's next choice or a
// history reset.
const char *ui_file_last_name(int kind)
{
    if (kind < 0 || kind >= UI_KIND_COUNT || !ui_last_name_set[kind])
        return nullptr;
    return ui_last_names[kind].c_str();
}

// A kind without a directory of its own starts where general files do.
const char *ui_file_start_dir(int kind)
{
    if (kind < 0 || kind >= UI_KIND_COUNT)
        kind = UI_KIND_GENERAL;
    const char *dir = ui_initial_dir(ui_kind_dirs[kind]);
    if (dir == nullptr || dir[0] == '\0')
        dir = ui_initial_dir("Default");
    return dir != nullptr ? dir : "";
}

// Choosing "/home/u/a.d64" for the disk kind remembers "a.d64" and stores "/home/u" in
// InitialDiskDir. A path without a slash is all name and stores an empty directory.
void ui_file_remember_choice(int kind, const char *path)
{
    if (kind < 0 || kind >= UI_KIND_COUNT || path == nullptr)
        return;
    const char *slash = strrchr(path, '/');
    ui_last_names[kind] = slash != nullptr ? slash + 1 : path;
    ui_last_name_set[kind] = true;
    std::string dir = slash != nullptr ? std::string(path, static_cast<size_t>(slash - path)) : "";
    // For a file in the root, such as "/a.d64", the part before the slash is empty, so the root
    // has to be put in by hand.
    if (slash == path)
        dir = "/";
    std::string setting = std::string("Initial") + ui_kind_dirs[kind] + "Dir";
    resource_set(setting.c_str(), dir.c_str());
}

// D67 is last: the others keep the order the Type list has always had.
const ui_new_image_type ui_new_image_types[] = {
    {"d64", DISK_IMAGE_TYPE_D64}, {"d71", DISK_IMAGE_TYPE_D71}, {"d80", DISK_IMAGE_TYPE_D80},
    {"d81", DISK_IMAGE_TYPE_D81}, {"d82", DISK_IMAGE_TYPE_D82}, {"g64", DISK_IMAGE_TYPE_G64},
    {"zdi", DISK_IMAGE_TYPE_ZDI}, {"d67", DISK_IMAGE_TYPE_D67},
};
const int ui_new_image_type_count = static_cast<int>(sizeof ui_new_image_types / sizeof ui_new_image_types[0]);

namespace {

bool ui_starts_with_nocase(const std::string &text, const char *prefix)
{
    size_t n = strlen(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; i++) {
        // The casts are needed because tolower is undefined for negative char values other than
        // EOF, which non-ASCII bytes can be.
        if (tolower(static_cast<unsigned char>(text[i])) != tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

} // namespace

std::string ui_file_new_image_name(const std::string &typed, int type, int *known)
{
    *known = 1;
    const size_t slash = typed.rfind('/');
    const size_t dot = typed.rfind('.');
    // A dot before the last slash belongs to a directory: "/my.disks/game" with type 0 still
    // becomes "/my.disks/game.d64".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        if (type < 0)
            return typed + ".tap";
        if (type >= ui_new_image_type_count)
            type = 0;
        return typed + "." + ui_new_image_types[type].extension;
    }
    // An extension already typed is kept, even when it disagrees with the chosen type. "game.D64"
    // is known, "game.prg" is not, and neither is "game." with its empty extension. Tape names
    // skip the test and stay known.
    if (type >= 0) {
        const std::string extension = typed.substr(dot + 1);
        *known = 0;
        for (const ui_new_image_type &t : ui_new_image_types) {
            if (ui_starts_with_nocase(extension, t.extension))
                *known = 1;
        }
    }
    return typed;
}

int ui_file_create_image(const char *path, int type, const char *name, const char *id)
{
    if (type < 0)
        return image_create_empty(path, IMAGE_TYPE_TAP);
    // Unlike the naming step, which falls back to the first type, an index past the table fails
    // here before anything is written.
    if (type >= ui_new_image_type_count)
        return -1;
    // The type is an index into ui_new_image_types, and its code is what the formatter gets. Both
    // strings must be non-null; "GAMES DISK NUMBER ONE" with "A1B" becomes "GAMES DISK NUMBE,A1".
    std::string format = std::string(name).substr(0, 16) + "," + std::string(id).substr(0, 2);
    return vdrive_format_image_file(path, format.c_str(), ui_new_image_types[type].code);
}
