// ui_quicksnap.cpp - quick snapshots: ten numbered snapshot files that a
// single key saves and restores, without a file dialog.
//
// The files are quicksnap0.qsf to quicksnap9.qsf in the per-user C64 data
// directory. A save writes the number after the highest one present; when
// number 9 is taken the set is first compacted (the oldest, number 0, is
// dropped when all ten exist), so the highest number is always the newest.
// A load reads the highest number.
// The names are matched with case, as the Linux file system keeps them: a
// file renamed to QUICKSNAP3.QSF by hand is not one of the set.
// The snapshot is written under a temporary name before the set is
// rotated, so a failed write leaves every existing file as it was; the
// rotation itself only renames.

#include "frontend/ui_command.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "core/ui_status.h"
#include "host/host.h"
#include "frontend/ui.h"
#include "machine/c64snapshot.h"

static std::string ui_quicksnap_dir_override;
static std::string ui_quicksnap_dir;
static ui_quicksnap_state ui_quicksnap = {{}, -1, 0};

// The machine's own snapshot calls: the machine alone, no ROM or disk
// images, no event data.
static int ui_quicksnap_machine_save(const char *path)
{
    return machine_save_snapshot(path, 0, 0, 0);
}

static int ui_quicksnap_machine_load(const char *path)
{
    return machine_load_snapshot(path, 0);
}

static ui_quicksnap_io ui_quicksnap_calls = {ui_quicksnap_machine_save, ui_quicksnap_machine_load};

void ui_quicksnap_set_io(const ui_quicksnap_io *io)
{
    if (io != nullptr && io->save != nullptr && io->load != nullptr)
        ui_quicksnap_calls = *io;
    else
        ui_quicksnap_calls = {ui_quicksnap_machine_save, ui_quicksnap_machine_load};
}

const char *ui_quicksnap_directory(void)
{
    if (!ui_quicksnap_dir_override.empty())
        return ui_quicksnap_dir_override.c_str();
    const char *data = getenv("XDG_DATA_HOME");
    const char *home = getenv("HOME");
    std::string base;
    if (data != nullptr && data[0] == '/')
        base = data;
    else
        base = std::string(home != nullptr && *home != '\0' ? home : ".") + "/.local/share";
    ui_quicksnap_dir = base + "/qarn/C64";
    return ui_quicksnap_dir.c_str();
}

void ui_quicksnap_set_directory(const char *dir)
{
    ui_quicksnap_dir_override = dir != nullptr ? dir : "";
}

const ui_quicksnap_state *ui_quicksnap_current(void)
{
    return &ui_quicksnap;
}

static constexpr char UI_QUICKSNAP_PREFIX[] = "quicksnap";
static constexpr char UI_QUICKSNAP_SUFFIX[] = ".qsf";
static constexpr size_t UI_QUICKSNAP_PREFIX_LENGTH = sizeof UI_QUICKSNAP_PREFIX - 1;
static constexpr size_t UI_QUICKSNAP_NAME_LENGTH =
    UI_QUICKSNAP_PREFIX_LENGTH + 1 + sizeof UI_QUICKSNAP_SUFFIX - 1;

// "quicksnap?.qsf", one character at the '?'.
static bool ui_quicksnap_name_matches(const char *name)
{
    return strlen(name) == UI_QUICKSNAP_NAME_LENGTH
           && strncmp(name, UI_QUICKSNAP_PREFIX, UI_QUICKSNAP_PREFIX_LENGTH) == 0
           && strcmp(name + UI_QUICKSNAP_PREFIX_LENGTH + 1, UI_QUICKSNAP_SUFFIX) == 0;
}

// The slot digit is the character before the extension's four.
static char *ui_quicksnap_digit(char *name)
{
    size_t length = strlen(name);
    return length > 4 ? name + length - 5 : nullptr;
}

static void ui_quicksnap_name_with_digit(ui_quicksnap_slot *slot, const char *name, int number)
{
    // name may be the slot's own.
    size_t length = strnlen(name, sizeof slot->name - 1);
    memmove(slot->name, name, length);
    slot->name[length] = '\0';
    char *digit = ui_quicksnap_digit(slot->name);
    if (digit != nullptr)
        *digit = static_cast<char>('0' + number);
}

// A quick snapshot shows no dialog: the status bar tells what happened.
static void ui_quicksnap_tell(const char *what, const char *name)
{
    std::string text = std::string(what) + " " + name;
    ui_show_status_text(text.c_str());
}

static std::string ui_quicksnap_path(const char *name)
{
    return std::string(ui_quicksnap_directory()) + "/" + name;
}

void ui_quick_snapshot_scan(void)
{
    ui_quicksnap = {{}, -1, 0};
    DIR *dir = opendir(ui_quicksnap_directory());
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        if (!ui_quicksnap_name_matches(entry->d_name))
            continue;
        char name[sizeof ui_quicksnap.slots[0].name];
        snprintf(name, sizeof name, "%s", entry->d_name);
        char digit = *ui_quicksnap_digit(name);
        if (digit < '0' || digit > '9')
            continue;
        int number = digit - '0';
        ui_quicksnap_slot &slot = ui_quicksnap.slots[number];
        snprintf(slot.name, sizeof slot.name, "%s", name);
        slot.present = 1;
        ui_quicksnap.count++;
        ui_quicksnap.highest = std::max(ui_quicksnap.highest, number);
    }
    closedir(dir);
}

// Slot from's file becomes number to (its name with that digit).
static void ui_quicksnap_move(int from, int to)
{
    ui_quicksnap_slot &source = ui_quicksnap.slots[from];
    ui_quicksnap_slot &dest = ui_quicksnap.slots[to];
    char old_name[sizeof source.name];
    snprintf(old_name, sizeof old_name, "%s", source.name);
    ui_quicksnap_name_with_digit(&dest, old_name, to);
    rename(ui_quicksnap_path(old_name).c_str(), ui_quicksnap_path(dest.name).c_str());
    source.present = 0;
    dest.present = 1;
}

// Frees a number for the new file as the scan left the set; returns it.
static int ui_quicksnap_make_room(void)
{
    ui_quicksnap_state &q = ui_quicksnap;
    if (q.highest < 0) {
        snprintf(q.slots[0].name, sizeof q.slots[0].name, "quicksnap0.qsf");
        q.highest = 0;
        return 0;
    }
    if (q.highest < 9) {
        ui_quicksnap_name_with_digit(&q.slots[q.highest + 1], q.slots[q.highest].name,
                                     q.highest + 1);
        return ++q.highest;
    }
    if (q.count == 10) {
        // The oldest goes; the others move down one number each.
        remove(ui_quicksnap_path(q.slots[0].name).c_str());
        q.slots[0].present = 0;
        for (int n = 1; n <= 9; n++) {
            ui_quicksnap_slot &dest = q.slots[n - 1];
            rename(ui_quicksnap_path(q.slots[n].name).c_str(), ui_quicksnap_path(dest.name).c_str());
            dest.present = 1;
        }
        return 9;
    }
    // Gaps below number 9: close them up in order, keeping every file.
    int j = 0;
    while (q.slots[j].present)
        j++;
    for (int k = j + 1; k <= 9; k++) {
        if (q.slots[k].present)
            ui_quicksnap_move(k, j++);
    }
    ui_quicksnap_name_with_digit(&q.slots[j], q.slots[0].name, j);
    q.highest = j;
    return j;
}

void ui_quick_snapshot_save(uint16_t address, void *data)
{
    (void)address;
    (void)data;
    const std::string fresh = ui_quicksnap_path("quicksnap.tmp");
    if (host_make_parent_directories(fresh.c_str()) < 0
        || ui_quicksnap_calls.save(fresh.c_str()) < 0) {
        remove(fresh.c_str());
        ui_error_box("Can't write snapshot file.");
        return;
    }
    int number = ui_quicksnap_make_room();
    ui_quicksnap_slot &slot = ui_quicksnap.slots[number];
    if (rename(fresh.c_str(), ui_quicksnap_path(slot.name).c_str()) != 0) {
        remove(fresh.c_str());
        ui_error_box("Can't write snapshot file.");
        return;
    }
    slot.present = 1;
    ui_quicksnap.count = static_cast<int>(std::count_if(
        std::begin(ui_quicksnap.slots), std::end(ui_quicksnap.slots),
        [](const ui_quicksnap_slot &s) { return s.present != 0; }));
    ui_quicksnap_tell("Saved snapshot", slot.name);
}

void ui_quick_snapshot_load(uint16_t address, void *data)
{
    (void)address;
    (void)data;
    if (ui_quicksnap.highest < 0)
        return;
    const std::string path = ui_quicksnap_path(ui_quicksnap.slots[ui_quicksnap.highest].name);
    if (ui_quicksnap_calls.load(path.c_str()) < 0)
        ui_error_box("Cannot read snapshot image");
    else
        ui_quicksnap_tell("Loaded snapshot", ui_quicksnap.slots[ui_quicksnap.highest].name);
}
