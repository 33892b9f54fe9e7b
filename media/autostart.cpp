// autostart.cpp - attaching, resetting and typing LOAD and RUN (see
// autostart.h).
#include "media/autostart.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/charset.h"
#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/resources.h"
#include "core/snapshot.h"
#include "machine/c64.h"
#include "core/ui_services.h"
#include "core/zfile.h"
#include "drive/driveimage.h"
#include "machine/c64mem.h"
#include "machine/c64snapshot.h"
#include "machine/kbdbuf.h"
#include "machine/maincpu.h"
#include "media/attach.h"
#include "media/datasette.h"
#include "media/diskimage.h"
#include "media/fsdevice.h"
#include "media/imagelist.h"
#include "media/serial.h"
#include "media/tape.h"
#include "media/vdrive.h"

int autostart_state = AUTOSTART_IDLE;

namespace {

struct autostart_config {
    uint32_t minimum_cycles; // 0: not available
    int handle_true_drive;
    int blink_address;
    int line_pointer_address;
    int column_address;
    int line_length_address;
};

autostart_config autostart_machine = {};
log_id autostart_log = LOG_SILENT;
char *autostart_program_name = nullptr; // PETSCII, or none
const char *autostart_tape_device_text = "";
int autostart_load_only = 0;
// The reset was asked for by autostart; autostart still waits for it.
int autostart_own_reset = 0;
int autostart_wait_for_reset = 0;
int autostart_saved_true_drive = 0;

// The outcome of trying one kind of file.
enum autostart_attempt : int {
    AUTOSTART_STARTED = 0,
    AUTOSTART_NOT_THIS_KIND = -1,
    AUTOSTART_CANNOT_START = -2, // recognised, but cannot be started here
};

constexpr uint8_t CBM_NAME_PADDING = 0xa0;
constexpr int CBM_NAME_LENGTH = 16;
constexpr int P00_TYPE_PRG = 2;

void autostart_forget_name(void)
{
    heap_free(autostart_program_name);
    autostart_program_name = nullptr;
}

// The setting exists only once the drive units do; without them true drive
// emulation is never on.
int autostart_get_true_drive(void)
{
    int value = 0;
    if (autostart_machine.handle_true_drive)
        resource_get("DriveTrueEmulation", &value);
    return value;
}

void autostart_set_true_drive(int value)
{
    if (autostart_machine.handle_true_drive)
        resource_set("DriveTrueEmulation", value);
}

void autostart_type(const std::string &text)
{
    keybuf_queue_text(text.c_str());
}

// "LOAD\"name\"" and the rest, or the "*" pattern without a name.
std::string autostart_load_command(const char *prefix, const char *suffix)
{
    std::string text = prefix;
    text += autostart_program_name != nullptr ? autostart_program_name : "*";
    text += suffix;
    return text;
}

// --- names that can be typed ---------------------------------------------
//
// The name goes into BASIC's line between quotes: a quote in it would end
// the string and a carriage return the line, and BASIC would run the rest
// of the name as typed commands; the other control codes move the cursor or
// edit the line. A name holding them is typed as a pattern that makes the
// drive open the same file, or not at all.

// The columns of one typed line: the screen editor joins two rows of 40.
constexpr size_t AUTOSTART_LINE_COLUMNS = 80;
// Room for the name in LOAD"name",8,1 and in LOAD"name".
constexpr size_t AUTOSTART_DISK_NAME_ROOM = AUTOSTART_LINE_COLUMNS - 11;
constexpr size_t AUTOSTART_TAPE_NAME_ROOM = AUTOSTART_LINE_COLUMNS - 6;

bool autostart_is_typeable_byte(uint8_t c)
{
    return c != '"' && c >= 0x20 && !(c >= 0x80 && c < 0xa0);
}

bool autostart_is_typeable(const char *name, size_t room)
{
    size_t length = strlen(name);
    if (length > room)
        return false;
    for (size_t i = 0; i < length; i++)
        if (!autostart_is_typeable_byte(static_cast<uint8_t>(name[i])))
            return false;
    return true;
}

// The name with "?" for each byte that cannot be typed or that the drive
// reads as a separator (',' ':') or, first, as a listing or a buffer ('$'
// '#'); a name too long for the line ends in "*".
std::string autostart_disk_pattern(const char *name)
{
    size_t length = strlen(name);
    bool cut = length > AUTOSTART_DISK_NAME_ROOM;
    size_t kept = cut ? AUTOSTART_DISK_NAME_ROOM - 1 : length;
    std::string pattern;
    for (size_t i = 0; i < kept; i++) {
        auto c = static_cast<uint8_t>(name[i]);
        bool plain = autostart_is_typeable_byte(c) && c != ',' && c != ':'
                     && !(i == 0 && (c == '$' || c == '#'));
        pattern += plain ? static_cast<char>(c) : '?';
    }
    if (cut)
        pattern += '*';
    return pattern;
}

// The first of the name itself (when it can be typed), the pattern in its
// place, and "*" (the first file) that makes opens(candidate) true; none
// when none does.
template <typename F> char *autostart_pick_disk_name(const char *name, F opens)
{
    if (autostart_is_typeable(name, AUTOSTART_DISK_NAME_ROOM))
        return string_dup(name);
    std::string pattern = autostart_disk_pattern(name);
    for (const std::string &candidate : {pattern, std::string("*")})
        if (opens(candidate))
            return string_dup(candidate.c_str());
    return nullptr;
}

char *autostart_cut_cbm_name(const char *name);

// The position of the first file named name in the disk's directory, else
// that of the file the drive opens for name.
int autostart_disk_position(const char *file, const char *name)
{
    image_listing *listing = image_listing_from_disk(file, 0);
    int position = 1;
    for (image_listing_entry *e = listing != nullptr ? listing->file_list : nullptr; e != nullptr;
         e = e->next, position++) {
        char *entry_name = autostart_cut_cbm_name(reinterpret_cast<const char *>(e->name));
        bool same = strcmp(entry_name, name) == 0;
        heap_free(entry_name);
        if (same) {
            image_listing_free(listing);
            return position;
        }
    }
    image_listing_free(listing);
    return image_listing_find_disk_file(file, name, static_cast<int>(strlen(name)));
}

// For the file at position target of a disk image's directory.
char *autostart_typeable_disk_name(const char *file, const char *name, int target)
{
    return autostart_pick_disk_name(name, [&](const std::string &candidate) {
        return target > 0
               && image_listing_find_disk_file(file, candidate.c_str(),
                                               static_cast<int>(candidate.size()))
                      == target;
    });
}

bool autostart_same_file(const char *a, const char *b)
{
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev
           && sa.st_ino == sb.st_ino;
}

// For a program file that unit 8 serves from its directory.
char *autostart_typeable_program_name(const char *file, const char *name)
{
    return autostart_pick_disk_name(name, [&](const std::string &candidate) {
        char *opened =
            fsdevice_find_load_file(8, candidate.c_str(), static_cast<int>(candidate.size()));
        bool same = opened != nullptr && autostart_same_file(opened, file);
        heap_free(opened);
        return same;
    });
}

// The Kernal's tape search takes the first file whose name starts with the
// typed one: the name is typed up to its first byte that cannot be, when
// that still finds the file at position target first (none when no
// position was asked for: the first file that the whole name finds).
char *autostart_typeable_tape_name(const char *file, const char *name, int target)
{
    if (autostart_is_typeable(name, AUTOSTART_TAPE_NAME_ROOM))
        return string_dup(name);
    size_t length = strlen(name), prefix = 0;
    while (prefix < length && prefix < AUTOSTART_TAPE_NAME_ROOM
           && autostart_is_typeable_byte(static_cast<uint8_t>(name[prefix])))
        prefix++;
    image_listing *listing = image_listing_from_tape(file);
    auto first_starting_with = [listing](const char *start, size_t count) {
        int position = 1;
        for (image_listing_entry *e = listing != nullptr ? listing->file_list : nullptr;
             e != nullptr; e = e->next, position++)
            if (count <= IMAGE_LISTING_NAME_LENGTH && memcmp(e->name, start, count) == 0)
                return position;
        return 0;
    };
    if (target <= 0)
        target = first_starting_with(name, length);
    bool found = target > 0 && first_starting_with(name, prefix) == target;
    image_listing_free(listing);
    if (!found)
        return nullptr;
    char *typed = string_dup(name);
    typed[prefix] = '\0';
    return typed;
}

void autostart_refuse_name(const char *name)
{
    char *shown = petscii_copy_for_log(name);
    log_write_error(autostart_log, "Cannot type a name that loads '%s'.", shown);
    heap_free(shown);
}

// A failed attempt leaves nothing behind for the next kind of file.
void autostart_give_up(void)
{
    autostart_state = AUTOSTART_OFF;
    autostart_forget_name();
}

void autostart_turn_off(void)
{
    autostart_state = AUTOSTART_OFF;
    autostart_forget_name();
    log_write_error(autostart_log, "Turned off.");
}

// A program's name is PETSCII and goes into the log as readable text; a
// snapshot shows its host file name as it is.
void autostart_reset_machine(int state, int load_only, const char *shown_name, bool petscii)
{
    char *shown = shown_name == nullptr ? string_dup("*")
                  : petscii            ? petscii_copy_for_log(shown_name)
                                       : string_dup(shown_name);
    log_write_info(autostart_log, "Resetting the machine to autostart '%s'", shown);
    heap_free(shown);
    mem_fill_powerup_pattern();
    autostart_own_reset = 1;
    machine_request_reset(0);
    autostart_state = state;
    autostart_load_only = load_only;
    autostart_wait_for_reset = 1;
}

// A name from a directory entry ends at its first padding byte.
char *autostart_cut_cbm_name(const char *name)
{
    const char *pad = strchr(name, static_cast<char>(CBM_NAME_PADDING));
    size_t length = pad != nullptr ? static_cast<size_t>(pad - name) : strlen(name);
    char *cut = static_cast<char *>(heap_alloc(length + 1));
    memcpy(cut, name, length);
    cut[length] = '\0';
    return cut;
}

// The name of the index-th file (1 the first) in the disk's listing, cut at
// its padding, or none.
char *autostart_disk_file_name(const char *file, int index)
{
    char *name = image_listing_file_name(IMAGE_LISTING_DISK, file, 0, index);
    if (name == nullptr)
        return nullptr;
    char *cut = autostart_cut_cbm_name(name);
    heap_free(name);
    return cut;
}

// Trying a file as a disk or a tape is no fault when it is neither, so
// these look at the file quietly first; an attach is tried only for a file
// of the kind, and its messages stay.
bool autostart_is_tape_image(const char *file)
{
    tape_handle handle = {string_dup(file), 1, 0, nullptr};
    if (tape_image_open(&handle) < 0) {
        heap_free(handle.name);
        return false;
    }
    tape_image_close(&handle);
    return true;
}

int autostart_try_disk(const char *file, const char *program_name, int program_index,
                       int load_only)
{
    if (!disk_image_probe_file(file))
        return AUTOSTART_NOT_THIS_KIND;
    char *name = nullptr;
    int target = program_index;
    if (program_name != nullptr)
        name = autostart_cut_cbm_name(program_name);
    else if (program_index > 0)
        name = autostart_disk_file_name(file, program_index);
    if (name != nullptr && !autostart_is_typeable(name, AUTOSTART_DISK_NAME_ROOM)) {
        if (program_name != nullptr)
            target = autostart_disk_position(file, name);
        char *typed = autostart_typeable_disk_name(file, name, target);
        if (typed == nullptr) {
            autostart_refuse_name(name);
            heap_free(name);
            return AUTOSTART_CANNOT_START;
        }
        heap_free(name);
        name = typed;
    }
    if (attach_image_to_unit(8, file) < 0) {
        heap_free(name);
        return AUTOSTART_NOT_THIS_KIND;
    }
    log_write_info(autostart_log, "Attached file `%s' as a disk image.", file);
    autostart_forget_name();
    autostart_program_name = name;
    autostart_reset_machine(AUTOSTART_DISK_WAIT_READY, load_only, autostart_program_name, true);
    log_write_info(autostart_log, "`%s' recognized as disk image.", file);
    return AUTOSTART_STARTED;
}

// The name of the index-th file (1 the first) of the tape's listing, or
// none.
char *autostart_tape_file_name(const char *file, int index)
{
    char *name = image_listing_file_name(IMAGE_LISTING_TAPE, file, 0, index);
    if (name == nullptr)
        return nullptr;
    char *found = autostart_cut_cbm_name(name);
    heap_free(name);
    // Tape headers pad their names with blanks; LOAD matches the typed
    // name as a prefix, so the padding is left out.
    for (size_t n = strlen(found); n > 0 && found[n - 1] == ' '; n--)
        found[n - 1] = '\0';
    return found;
}

int autostart_try_tape(const char *file, const char *program_name, int program_index,
                       int load_only)
{
    if (!autostart_is_tape_image(file))
        return AUTOSTART_NOT_THIS_KIND;
    char *name = nullptr;
    if (program_name != nullptr)
        name = string_dup(program_name);
    else if (program_index > 0)
        name = autostart_tape_file_name(file, program_index);
    if (tape_attach_file(1, file) < 0) {
        heap_free(name);
        return AUTOSTART_NOT_THIS_KIND;
    }
    log_write_info(autostart_log, "Attached file `%s' as a tape image.", file);
    autostart_forget_name();
    autostart_program_name = name;
    if (tape_is_tap_attached()) {
        // A TAP tape is wound to the chosen file, which the Kernal then
        // loads as the first it finds; without a choice it plays from the
        // start.
        if (program_index > 0) {
            tape_seek_to_file(tape_current_tape(), program_index);
            autostart_forget_name();
        } else {
            tape_seek_start(tape_current_tape());
        }
    }
    if (autostart_program_name != nullptr) {
        char *typed = autostart_typeable_tape_name(file, autostart_program_name, program_index);
        if (typed == nullptr) {
            autostart_refuse_name(autostart_program_name);
            return AUTOSTART_CANNOT_START;
        }
        autostart_forget_name();
        autostart_program_name = typed;
    }
    autostart_reset_machine(AUTOSTART_TAPE_WAIT_READY, load_only, autostart_program_name, true);
    log_write_info(autostart_log, "`%s' recognized as tape image.", file);
    return AUTOSTART_STARTED;
}

int autostart_try_snapshot(const char *file)
{
    uint8_t major = 0, minor = 0;
    snapshot_file *snapshot = snapshot_file_open(file, &major, &minor, "C64");
    if (snapshot == nullptr)
        return AUTOSTART_NOT_THIS_KIND;
    log_write_info(autostart_log, "Loading snapshot file `%s'.", file);
    snapshot_file_close(snapshot);
    autostart_forget_name();
    // Kept until the restore trap runs: the reset sequence shows it too.
    autostart_program_name = string_dup(file);
    autostart_reset_machine(AUTOSTART_SNAPSHOT_WAIT_READY, 0, autostart_program_name, false);
    log_write_info(autostart_log, "`%s' recognized as snapshot image.", file);
    return AUTOSTART_STARTED;
}

// A directory opens as a file on this host; it is no program.
FILE *autostart_open_regular_file(const char *file)
{
    FILE *f = fopen(file, "rb");
    if (f == nullptr)
        return nullptr;
    struct stat info;
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// The CBM name of a P00 program, or the host name in PETSCII.
char *autostart_program_file_name(FILE *f, const char *base_name, int p00_type)
{
    if (p00_type == P00_TYPE_PRG) {
        char header_name[CBM_NAME_LENGTH + 1] = {};
        if (p00_read_header(f, reinterpret_cast<uint8_t *>(header_name), nullptr) == 0) {
            header_name[CBM_NAME_LENGTH] = '\0';
            return string_dup(header_name);
        }
    }
    char *name = string_dup(base_name);
    petscii_convert_string(name, PETSCII_FROM_ASCII);
    return name;
}

int autostart_try_program(const char *file, int load_only)
{
    FILE *f = autostart_open_regular_file(file);
    if (f == nullptr) {
        log_write_error(autostart_log, "Cannot open `%s'.", file);
        return AUTOSTART_NOT_THIS_KIND;
    }
    char *directory = nullptr, *base_name = nullptr;
    path_split(file, &directory, &base_name);
    int p00_type = base_name != nullptr ? p00_type_from_extension(base_name) : -1;
    if (base_name == nullptr || (p00_type >= 0 && p00_type != P00_TYPE_PRG)) {
        fclose(f);
        heap_free(directory);
        heap_free(base_name);
        return AUTOSTART_NOT_THIS_KIND;
    }
    char *name = autostart_program_file_name(f, base_name, p00_type);
    fclose(f);
    // A name in the root directory splits into an empty directory part.
    const char *dir = directory != nullptr ? directory : file[0] == PATH_SEPARATOR ? "/" : ".";
    fsdevice_set_dir(dir, 8);
    heap_free(directory);
    heap_free(base_name);
    resource_set("FSDevice8ConvertP00", 1);
    char *typed = autostart_typeable_program_name(file, name);
    if (typed == nullptr) {
        autostart_refuse_name(name);
        heap_free(name);
        return AUTOSTART_CANNOT_START;
    }
    heap_free(name);
    name = typed;

    autostart_set_true_drive(0);
    resource_set("VirtualDevices", 1);
    // Without an image unit 8 answers from the host directory.
    attach_detach_unit_image(8);
    autostart_forget_name();
    autostart_program_name = name;
    autostart_reset_machine(AUTOSTART_DISK_WAIT_READY, load_only, autostart_program_name, true);
    log_write_info(autostart_log, "Preparing to load PRG file `%s'.", file);
    log_write_info(autostart_log, "`%s' recognized as program/p00 file.", file);
    return AUTOSTART_STARTED;
}

void autostart_restore_snapshot(uint16_t pc, void *data)
{
    char *file = autostart_program_name;
    autostart_program_name = nullptr;
    if (file == nullptr || machine_load_snapshot(file, 0) < 0)
        ui_error_box("Cannot load snapshot file.");
    heap_free(file);
}

void autostart_poll_tape_ready(void)
{
    int result = autostart_compare_screen("READY.", 0);
    if (result == AUTOSTART_SCREEN_FOUND) {
        log_write_info(autostart_log, "Loading file.");
        std::string device = std::string(autostart_tape_device_text) + "\r";
        if (autostart_program_name != nullptr && autostart_program_name[0] != '\0')
            autostart_type(autostart_load_command("LOAD\"", ("\"" + device).c_str()));
        else if (autostart_tape_device_text[0] != '\0')
            autostart_type("LOAD\"\"" + device);
        else
            autostart_type("LOAD\r");
        // A T64 loads at once through the tape traps; a TAP tape waits for
        // the Kernal to ask for the play key.
        autostart_state =
            tape_is_tap_attached() ? AUTOSTART_TAPE_WAIT_PLAY : AUTOSTART_WAIT_READY_TO_RUN;
        autostart_forget_name();
    } else if (result == AUTOSTART_SCREEN_OTHER_TEXT) {
        autostart_turn_off();
    }
}

void autostart_poll_tape_play(void)
{
    int result = autostart_compare_screen("PRESS PLAY ON TAPE", 1);
    if (result == AUTOSTART_SCREEN_FOUND) {
        datasette_command(DATASETTE_CONTROL_PLAY);
        autostart_state = AUTOSTART_WAIT_READY_TO_RUN;
    } else if (result == AUTOSTART_SCREEN_OTHER_TEXT) {
        autostart_turn_off();
    }
}

void autostart_poll_ready_to_run(void)
{
    int result = autostart_compare_screen("READY.", 0);
    if (result == AUTOSTART_SCREEN_FOUND) {
        log_write_info(autostart_log, "Starting program.");
        autostart_type("RUN\r");
        autostart_state = AUTOSTART_DONE;
    } else if (result == AUTOSTART_SCREEN_OTHER_TEXT) {
        autostart_turn_off();
    }
}

void autostart_poll_disk_ready(void)
{
    int result = autostart_compare_screen("READY.", 0);
    if (result == AUTOSTART_SCREEN_OTHER_TEXT) {
        autostart_saved_true_drive = autostart_get_true_drive();
        autostart_turn_off();
        return;
    }
    if (result != AUTOSTART_SCREEN_FOUND)
        return;
    char *shown =
        petscii_copy_for_log(autostart_program_name != nullptr ? autostart_program_name : "*");
    log_write_info(autostart_log, "Loading program '%s'", shown);
    heap_free(shown);
    autostart_saved_true_drive = autostart_get_true_drive();
    int virtual_devices = 1;
    if (autostart_machine.handle_true_drive) {
        resource_get("VirtualDevices", &virtual_devices);
        // The traps serve the load only while the drive's own processor is
        // not running; without traps only the true drive can load.
        if (virtual_devices) {
            if (autostart_saved_true_drive)
                log_write_info(autostart_log, "Turning true drive emulation off.");
            autostart_set_true_drive(0);
        } else {
            if (!autostart_saved_true_drive)
                log_write_info(autostart_log, "Turning true drive emulation on.");
            autostart_set_true_drive(1);
        }
    }
    autostart_type(autostart_load_command("LOAD\"", "\",8,1\r"));
    if (virtual_devices) {
        autostart_state = AUTOSTART_DISK_LOADING;
        serial_set_attention_hook(autostart_after_attention);
    } else {
        if (!autostart_load_only)
            autostart_type("RUN\r");
        autostart_state = AUTOSTART_DONE;
    }
    autostart_forget_name();
}

void autostart_poll_snapshot_ready(void)
{
    int result = autostart_compare_screen("READY.", 0);
    if (result == AUTOSTART_SCREEN_FOUND) {
        log_write_info(autostart_log, "Restoring snapshot.");
        interrupt_request_maincpu_trap(autostart_restore_snapshot, nullptr);
        autostart_state = AUTOSTART_DONE;
    } else if (result == AUTOSTART_SCREEN_OTHER_TEXT) {
        autostart_turn_off();
    }
}

} // namespace

int autostart_setup(uint32_t minimum_cycles, int handle_true_drive, int blink_address,
                    int line_pointer_address, int column_address, int line_length_address)
{
    autostart_machine = {minimum_cycles, handle_true_drive, blink_address, line_pointer_address,
                         column_address, line_length_address};
    autostart_log = log_register_name("AUTOSTART");
    return autostart_log == LOG_SILENT ? -1 : 0;
}

void autostart_set_tape_device_text(const char *text)
{
    autostart_tape_device_text = text;
}

void autostart_release(void)
{
    autostart_forget_name();
}

int autostart_detect_and_start(const char *file, const char *program_name, int program_index,
                               int load_only)
{
    if (file == nullptr)
        return -1;
    if (autostart_machine.minimum_cycles == 0) {
        log_write_error(autostart_log, "Autostart is not available on this setup.");
        return -1;
    }
    log_write_info(autostart_log, "Autodetecting image type of `%s'.", file);
    // Each probe and the attach open the file again: a packed one is
    // unpacked only once for them all.
    zfile_begin_unpack_cache();
    int result = autostart_try_disk(file, program_name, program_index, load_only);
    if (result == AUTOSTART_NOT_THIS_KIND) {
        autostart_give_up();
        result = autostart_try_tape(file, program_name, program_index, load_only);
    }
    if (result == AUTOSTART_NOT_THIS_KIND) {
        autostart_give_up();
        result = autostart_try_snapshot(file);
    }
    if (result == AUTOSTART_NOT_THIS_KIND) {
        autostart_give_up();
        result = autostart_try_program(file, load_only);
    }
    zfile_end_unpack_cache();
    if (result == AUTOSTART_STARTED)
        return 0;
    autostart_give_up();
    if (result == AUTOSTART_CANNOT_START)
        return -1;
    log_write_error(autostart_log, "`%s' is not a valid file.", file);
    return -1;
}

void autostart_poll(void)
{
    if (autostart_machine.minimum_cycles == 0)
        return;
    // Each state is looked at only once the requested reset has happened
    // (the clock starts again from 6) and the Kernal has had time to show
    // its prompt.
    if (maincpu_clock < autostart_machine.minimum_cycles) {
        autostart_wait_for_reset = 0;
        return;
    }
    if (autostart_wait_for_reset)
        return;
    int before = autostart_state;
    switch (autostart_state) {
    case AUTOSTART_TAPE_WAIT_READY:
        autostart_poll_tape_ready();
        break;
    case AUTOSTART_TAPE_WAIT_PLAY:
        autostart_poll_tape_play();
        break;
    case AUTOSTART_WAIT_READY_TO_RUN:
        autostart_poll_ready_to_run();
        break;
    case AUTOSTART_DISK_WAIT_READY:
        autostart_poll_disk_ready();
        break;
    case AUTOSTART_SNAPSHOT_WAIT_READY:
        autostart_poll_snapshot_ready();
        break;
    default:
        return;
    }
    if (autostart_state == AUTOSTART_OFF && before != AUTOSTART_OFF
        && autostart_machine.handle_true_drive) {
        log_write_info(autostart_log, "Now turning true drive emulation %s.",
                       autostart_saved_true_drive ? "on" : "off");
        autostart_set_true_drive(autostart_saved_true_drive);
    }
}

int autostart_compare_screen(const char *text, int cursor_line)
{
    if (!keybuf_machine_buffer_empty())
        return AUTOSTART_SCREEN_NOT_YET;
    auto peek = [](int address) { return mem_cpu_read(static_cast<uint16_t>(address)); };
    const autostart_config &m = autostart_machine;
    unsigned line = peek(m.line_pointer_address) | peek(m.line_pointer_address + 1) << 8;
    if (!cursor_line) {
        if (peek(m.column_address) != 0)
            return AUTOSTART_SCREEN_NOT_YET;
        if (m.blink_address > 0 && peek(m.blink_address) != 0)
            return AUTOSTART_SCREEN_NOT_YET;
        // The prompt is on the line above the cursor; a logical line may
        // span two screen rows.
        unsigned length = m.line_length_address < 0
                              ? static_cast<unsigned>(-m.line_length_address)
                              : peek(m.line_length_address) + 1u;
        line -= length;
    }
    for (size_t i = 0; text[i] != '\0'; i++) {
        uint8_t code = peek(static_cast<int>((line + i) & 0xffff));
        if (code != static_cast<uint8_t>(text[i]) % 64)
            return code == ' ' ? AUTOSTART_SCREEN_NOT_YET : AUTOSTART_SCREEN_OTHER_TEXT;
    }
    return AUTOSTART_SCREEN_FOUND;
}

void autostart_after_attention(void)
{
    // Typed now, run later: the Kernal's LOAD does not read the key buffer,
    // BASIC does once the load is over.
    if (!autostart_load_only)
        autostart_type("RUN\r");
    serial_set_attention_hook(nullptr);
    serial_set_load_end_hook(autostart_finish);
}

void autostart_finish(void)
{
    if (autostart_machine.handle_true_drive) {
        uint8_t id[2] = {0, 0};
        int track = 0, sector = 0;
        const uint8_t *block = nullptr;
        if (autostart_saved_true_drive) {
            log_write_info(autostart_log, "Turning true drive emulation on.");
            attach_unit_get_disk_id(8, id);
            vdrive_get_last_read(&track, &sector, &block);
        }
        autostart_set_true_drive(autostart_saved_true_drive);
        // The drive is made to look as if it had loaded the program
        // itself: the disk's ID and the last block read are in its memory.
        if (autostart_saved_true_drive) {
            drive_poke_disk_id(0, id, track, sector);
            if (block != nullptr)
                drive_poke_last_sector(0, track, block);
        }
    }
    if (autostart_state != AUTOSTART_IDLE)
        log_write_info(autostart_log, "%s", autostart_load_only ? "Program loaded." : "Starting program.");
    autostart_state = AUTOSTART_DONE;
    serial_set_load_end_hook(nullptr);
}

void autostart_on_reset(void)
{
    if (!autostart_own_reset && autostart_state != AUTOSTART_IDLE
        && autostart_state != AUTOSTART_OFF) {
        int was = autostart_state;
        autostart_state = AUTOSTART_IDLE;
        if (was != AUTOSTART_DONE)
            autostart_finish();
        autostart_state = AUTOSTART_IDLE;
        // A load that never began must not type RUN at the next one.
        serial_set_attention_hook(nullptr);
        autostart_forget_name();
        log_write_error(autostart_log, "Turned off.");
    }
    autostart_own_reset = 0;
}
