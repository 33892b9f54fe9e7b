// tape.cpp - the tape of device 1, its traps and its snapshot (see tape.h).
#include "media/tape.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/heap_string.h"
#include "core/romtrap.h"
#include "core/snapshot.h"
#include "host/host.h"
#include "core/ui_status.h"
#include "machine/c64mem.h"
#include "machine/c64restore.h"
#include "machine/maincpu.h"
#include "media/datasette.h"
#include "media/tap.h"
#include "media/t64.h"

// Keeps one tape handle for unit 1 and sends each operation on it to the T64 or the TAP code by
// the handle's kind. An attach opens the new image into a local handle, detaches the old tape and
// copies the new one in; the kind then decides whether ROM traps or the datasette serve the
// machine. The two trap handlers find the Kernal's variables through addresses in tape_params and
// answer by changing RAM and CPU registers. Snapshots are handled in the order image, tape fields,
// datasette, because the fields need an attached file. tape_setup must come first: it allocates
// the handle and supplies the trap list.
log_id tape_log = LOG_SILENT;

namespace {

// Allocated by tape_setup and reused for each attach. A null name inside it means that no tape is
// attached, so users test both the pointer and the name.
tape_handle *tape_current = nullptr;
// A copy of the caller's parameters, but the traps pointer in it still refers to the caller's
// array, which must live as long as the traps are in use.
tape_machine_params tape_params = {};
// Makes adding and removing idempotent, so attach, detach and tape_set_traps can call either one
// without knowing the present state.
int tape_traps_installed = 0;
// The TAP file a snapshot brought along: removed when that tape goes.
char *tape_snapshot_temp_name = nullptr;
// One record shared by the attached tape and all standalone handles: asking for the current file
// of one tape replaces the answer given for another.
tape_file_entry tape_entry = {};

constexpr uint8_t TAPE_HEADER_PROGRAM = 3;  // non-relocatable program
constexpr uint8_t TAPE_HEADER_END_OF_TAPE = 5;
constexpr int TAPE_HEADER_BYTES = 21;        // type, start, end, 16 name bytes
constexpr uint8_t TAPE_KERNAL_LOAD = 0x0e;   // X when RDBLK loads
constexpr uint8_t TAPE_ST_EOF = 0x40, TAPE_ST_SHORT_BLOCK = 0x10;
constexpr uint8_t TAPE_STOP_KEY = 3;

constexpr const char *TAPE_IMAGE_MODULE = "TAPIMAGE", *TAPE_MODULE = "TAPE";
constexpr uint8_t TAPE_IMAGE_MAJOR = 1, TAPE_IMAGE_MINOR = 0, TAPE_MAJOR = 1, TAPE_MINOR = 0;
constexpr int TAPE_SNAPSHOT_PIECE = 256;

void tape_traps_add(void)
{
    if (tape_traps_installed || tape_params.traps == nullptr)
        return;
    for (const rom_trap *trap = tape_params.traps; trap->name != nullptr; trap++)
        rom_trap_add(trap);
    tape_traps_installed = 1;
}

// Walks the list in tape_params.traps, so it must run before that pointer is replaced; otherwise
// the old records would stay installed.
void tape_traps_remove(void)
{
    if (!tape_traps_installed)
        return;
    for (const rom_trap *trap = tape_params.traps; trap->name != nullptr; trap++)
        rom_trap_remove(trap);
    tape_traps_installed = 0;
}

// Low byte first, as the 6502 stores pointers: the bytes $01, $08 give $0801. The cast on address
// + 1 makes a pointer at $FFFF take its high byte from $0000.
uint16_t tape_read_word(uint16_t address)
{
    return static_cast<uint16_t>(mem_cpu_read(address)
                                 | mem_cpu_read(static_cast<uint16_t>(address + 1)) << 8);
}

// Both traps leave the Kernal's interrupt vector save as the machine asks.
void tape_write_irq_save(void)
{
    if (tape_params.irq_save_address == 0)
        return;
    // Only the lower 16 bits of irq_value are used, low byte first.
    mem_cpu_write(tape_params.irq_save_address, static_cast<uint8_t>(tape_params.irq_value));
    mem_cpu_write(static_cast<uint16_t>(tape_params.irq_save_address + 1),
                  static_cast<uint8_t>(tape_params.irq_value >> 8));
}

// Looks through the whole queue, not just its first key, and leaves the keys in place for the
// Kernal to fetch.
bool tape_stop_key_queued(void)
{
    // The count is a byte of the machine's memory, so the running program may have put up to 255
    // there; the cast in the loop keeps the address within 16 bits.
    int count = mem_cpu_read(tape_params.key_count_address);
    for (int i = 0; i < count; i++)
        if (mem_cpu_read(static_cast<uint16_t>(tape_params.key_buffer_address + i)) == TAPE_STOP_KEY)
            return true;
    return false;
}

// The next type-1 entry of the T64 tape, or none.
const t64_file_record *tape_next_t64_program(void)
{
    if (tape_current == nullptr || tape_current->name == nullptr
        || tape_current->kind != TAPE_KIND_T64)
        return nullptr;
    t64_handle *t64 = static_cast<t64_handle *>(tape_current->object);
    for (;;) {
        // Each call moves the archive's current entry, so the entry returned here is also the one
        // that tape_trap_receive reads its bytes from later. Wrapping is allowed, which lets a
        // program that lies before the present position be found too.
        if (t64_seek_to_next_file(t64, 1) < 0)
            return nullptr;
        const t64_file_record *record = t64_current_entry(t64);
        if (record != nullptr && record->entry_type == T64_ENTRY_NORMAL)
            return record;
    }
}

// Deletes the temporary file only when the tape just detached is the one the snapshot brought
// along. The names are compared as text because the tape handle holds its own copy of the name.
void tape_forget_snapshot_file(const char *detached_name)
{
    if (tape_snapshot_temp_name == nullptr || detached_name == nullptr
        || strcmp(tape_snapshot_temp_name, detached_name) != 0)
        return;
    // The file goes first, since its name is freed in the next step.
    remove(tape_snapshot_temp_name);
    heap_free(tape_snapshot_temp_name);
    tape_snapshot_temp_name = nullptr;
}

// Writes the length as a dword and then the file's bytes, the layout tape_restore_image_module
// reads back. It works on the FILE the attached tape itself uses, so the read position is noted at
// the start and put back at the end.
int tape_store_image_module(snapshot_file *snapshot, tap_handle *tap)
{
    FILE *file = tap->file;
    long kept = ftell(file);
    if (kept < 0) {
        log_write_error(tape_log, "Cannot open tapfile for reading");
        return -1;
    }
    if (fseek(file, 0, SEEK_END) != 0) {
        log_write_error(tape_log, "Cannot move to end of tapfile");
        return -1;
    }
    long length = ftell(file);
    snapshot_module *m =
        snapshot_module_start(snapshot, TAPE_IMAGE_MODULE, TAPE_IMAGE_MAJOR, TAPE_IMAGE_MINOR);
    // The length has to precede the bytes: the restoring side counts down from it to know when to
    // stop.
    if (m == nullptr || length < 0 || snapshot_put_dword(m, static_cast<uint32_t>(length)) < 0) {
        log_write_error(tape_log, "Cannot write size of tap image");
        if (m != nullptr)
            snapshot_module_finish(m);
        fseek(file, kept, SEEK_SET);
        return -1;
    }
    if (fseek(file, 0, SEEK_SET) != 0) {
        log_write_error(tape_log, "Cannot move to beginning of tapfile");
        snapshot_module_finish(m);
        return -1;
    }
    uint8_t piece[TAPE_SNAPSHOT_PIECE];
    long left = length;
    int result = 0;
    while (left > 0 && result == 0) {
        // The last piece may be shorter: a file of 600 bytes goes out as 256, 256 and 88.
        size_t want = left < TAPE_SNAPSHOT_PIECE ? static_cast<size_t>(left) : sizeof piece;
        if (fread(piece, 1, want, file) != want
            || snapshot_put_bytes(m, piece, static_cast<unsigned>(want)) < 0) {
            log_write_error(tape_log, "Cannot write tap image");
            result = -1;
        }
        left -= static_cast<long>(want);
    }
    // Reached after a failed piece as well, so the tape goes on from its old position even when
    // the snapshot fails.
    fseek(file, kept, SEEK_SET);
    if (snapshot_module_finish(m) < 0)
        result = -1;
    return result;
}

// Writes read_only and kind for either type of tape, and for a TAP its size, version, system and
// eight dwords. The caller must have checked that a tape is attached, as tape_current is used
// without a test.
int tape_store_tape_module(snapshot_file *snapshot)
{
    snapshot_module *m = snapshot_module_start(snapshot, TAPE_MODULE, TAPE_MAJOR, TAPE_MINOR);
    if (m == nullptr)
        return -1;
    int failed = snapshot_put_byte(m, static_cast<uint8_t>(tape_current->read_only)) < 0
                 || snapshot_put_byte(m, static_cast<uint8_t>(tape_current->kind)) < 0;
    if (!failed && tape_current->kind == TAPE_KIND_TAP) {
        const tap_handle *tap = static_cast<const tap_handle *>(tape_current->object);
        // The order is part of the snapshot format: entry i here comes back as v[i] in
        // tape_restore_tap_fields, so both must change together.
        const int fields[] = {tap->position,        tap->data_start, tap->counter_position,
                              tap->length,          tap->counter,    tap->mode,
                              tap->read_only,       tap->changed};
        failed = snapshot_put_dword(m, tap->size) < 0 || snapshot_put_byte(m, tap->version) < 0
                 || snapshot_put_byte(m, tap->system) < 0;
        // Once a write has failed, the short circuit skips the remaining ones.
        for (int field : fields)
            failed = failed || snapshot_put_dword(m, static_cast<uint32_t>(field)) < 0;
    }
    // The module is finished on success and failure alike, and an error in finishing makes the
    // whole store fail.
    if (snapshot_module_finish(m) < 0)
        failed = 1;
    return failed ? -1 : 0;
}

// The module's bytes in a new temporary file, attached as the tape.
int tape_restore_image_module(snapshot_module *m)
{
    uint32_t length = 0;
    if (snapshot_get_dword(m, &length) < 0)
        return -1;
    char *temp = host_temp_file_name();
    if (temp == nullptr) {
        log_write_error(tape_log, "Could not create temporary filename");
        return -1;
    }
    FILE *file = fopen(temp, "wb");
    if (file == nullptr) {
        log_write_error(tape_log, "Could not create temporary file");
        log_write_error(tape_log, "filename=%s", temp);
        remove(temp);
        heap_free(temp);
        return -1;
    }
    // Read piece by piece: the length comes from the file and is only as
    // good as the bytes that follow it.
    uint8_t piece[TAPE_SNAPSHOT_PIECE];
    int result = 0;
    for (uint32_t left = length; left > 0 && result == 0;) {
        unsigned want = left < TAPE_SNAPSHOT_PIECE ? left : TAPE_SNAPSHOT_PIECE;
        if (snapshot_get_bytes(m, piece, want) < 0 || fwrite(piece, 1, want, file) != want)
            result = -1;
        // want is never larger than left, so the unsigned count ends exactly at zero.
        left -= want;
    }
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // The file must also be complete before the attach below opens it by name.
    if (fclose(file) != 0)
        result = -1;
    // A successful attach detaches the previous tape. If that one came from an earlier snapshot,
    // its temporary file is deleted on the way, while tape_snapshot_temp_name still holds the old
    // name.
    if (result == 0)
        result = tape_attach_file(1, temp);
    // A failed attach has left the previous tape in place, so only the new file and its name are
    // cleaned up.
    if (result < 0) {
        remove(temp);
        heap_free(temp);
        return -1;
    }
    heap_free(tape_snapshot_temp_name);
    // The global now owns the name; the file stays until this tape is detached.
    tape_snapshot_temp_name = temp;
    return 0;
}

// Reads all values before it changes the handle, so a module that ends early leaves the tape's
// fields as they were.
int tape_restore_tap_fields(snapshot_module *m, tap_handle *tap)
{
    uint32_t size = 0;
    uint8_t version = 0, system = 0;
    int32_t v[8] = {};
    if (snapshot_get_dword(m, &size) < 0 || snapshot_get_byte(m, &version) < 0
        || snapshot_get_byte(m, &system) < 0)
        return -1;
    for (int32_t &field : v)
        if (snapshot_get_dword_int(m, &field) < 0)
            return -1;
    tap->size = size;
    tap->version = version;
    tap->system = system;
    // The positions index the open file: kept within it.
    int limit = static_cast<int>(tap->size);
    tap->position = v[0] < 0 ? 0 : v[0] > limit ? limit : v[0];
    // The stored value v[1] is read only to keep the order; the data start is always the format's
    // constant.
    tap->data_start = TAP_DATA_START;
    tap->counter_position = v[2] < 0 ? 0 : v[2];
    tap->length = v[3] < 0 ? 0 : v[3];
    // Keeps the counter within three digits: a stored 1234 becomes 234, a negative value 0.
    tap->counter = v[4] < 0 ? 0 : v[4] % 1000;
    tap->mode = v[5];
    // A file that could not be opened for writing stays read-only.
    tap->read_only = tap->read_only || v[6] != 0;
    tap->changed = v[7] != 0;
    return 0;
}

} // namespace

int tape_setup(const tape_machine_params *params)
{
    tape_log = log_register_name("Tape");
    // Zeroed memory gives a null name, which the other functions take as no tape. A later call
    // keeps the existing handle and the tape in it.
    if (tape_current == nullptr)
        tape_current = static_cast<tape_handle *>(heap_alloc_zeroed(1, sizeof(tape_handle)));
    tape_params = *params;
    tap_set_pulse_limits(params->pulse_limits);
    tape_traps_add();
    return 0;
}

void tape_set_traps(const rom_trap *traps)
{
    // With a TAP attached the traps are out and stay out; the new list is then installed when that
    // tape is detached.
    bool installed = tape_traps_installed;
    tape_traps_remove();
    tape_params.traps = traps;
    if (installed)
        tape_traps_add();
}

void tape_release(void)
{
    // Detaching first closes the image, frees its name and deletes a snapshot's temporary file;
    // freeing the handle alone would do none of this.
    if (tape_current != nullptr && tape_current->name != nullptr)
        tape_detach_file(1);
    heap_free(tape_current);
    tape_current = nullptr;
}

tape_handle *tape_current_tape(void)
{
    return tape_current;
}

int tape_attach_file(int unit, const char *name)
{
    if (unit != 1 || name == nullptr || name[0] == '\0' || tape_current == nullptr)
        return -1;
    // The zero after the name asks for write access. Opening into a local handle leaves the
    // current tape untouched if the file turns out to be unusable.
    tape_handle opened = {string_dup(name), 0, 0, nullptr};
    if (tape_image_open(&opened) < 0) {
        heap_free(opened.name);
        log_write_error(tape_log, "Cannot open file `%s'", name);
        return -1;
    }
    // Detaching an old TAP reinstalls the traps; if the new tape is a TAP too, its case below
    // takes them out again.
    if (tape_current->name != nullptr)
        tape_detach_file(1);
    *tape_current = opened;
    ui_show_tape_image(tape_current->name);
    switch (tape_current->kind) {
    case TAPE_KIND_T64:
        log_write_info(tape_log, "T64 image '%s' attached.", name);
        // The Kernal waits for the PLAY key before it looks for a header. With a T64 no datasette
        // key is involved, so the sense line is set here and cleared on detach.
        machine_set_tape_play_sense(1);
        return 0;
    case TAPE_KIND_TAP: {
        tap_handle *tap = static_cast<tap_handle *>(tape_current->object);
        // The datasette borrows the pointer; the tape handle keeps ownership, and detach takes the
        // pointer back before the image is closed.
        datasette_set_tap(tap);
        log_write_info(tape_log, "TAP image '%s' attached.", name);
        log_write_info(tape_log, "TAP image version: %i, system: %i.", tap->version, tap->system);
        tape_traps_remove();
        return 0;
    }
    default:
        log_write_error(tape_log, "Unknown tape type %i.", tape_current->kind);
        return -1;
    }
}

int tape_detach_file(int unit)
{
    if (unit != 1)
        return -1;
    if (tape_current == nullptr || tape_current->name == nullptr)
        return 0;
    // The machine's side is undone first, so that the datasette no longer refers to the TAP when
    // tape_image_close closes it.
    switch (tape_current->kind) {
    case TAPE_KIND_T64:
        log_write_info(tape_log, "Detaching T64 image `%s'.", tape_current->name);
        machine_set_tape_play_sense(0);
        break;
    case TAPE_KIND_TAP:
        log_write_info(tape_log, "Detaching TAP image `%s'.", tape_current->name);
        datasette_set_tap(nullptr);
        // Needed only here: attaching a T64 never removed the traps.
        tape_traps_add();
        break;
    default:
        log_write_error(tape_log, "Unknown tape type %i.", tape_current->kind);
        break;
    }
    // tape_image_close frees the handle's name, but the name is needed afterwards to recognise a
    // snapshot's temporary file, which is deleted only once it is closed.
    char *name = string_dup(tape_current->name);
    int result = tape_image_close(tape_current);
    tape_forget_snapshot_file(name);
    heap_free(name);
    ui_show_tape_image("");
    return result;
}

int tape_is_tap_attached(void)
{
    return tape_current != nullptr && tape_current->name != nullptr
           && tape_current->kind == TAPE_KIND_TAP;
}

// The kind is settled by which opener accepts the file, T64 first, not by the file's extension. On
// failure the name still belongs to the caller, who must free it.
int tape_image_open(tape_handle *handle)
{
    // Kept apart from the handle so that a failed T64 attempt cannot overwrite the caller's
    // read_only request, which tap_open needs next.
    int t64_read_only = 0;
    t64_handle *t64 = t64_open(handle->name, &t64_read_only);
    if (t64 != nullptr) {
        handle->read_only = t64_read_only;
        handle->kind = TAPE_KIND_T64;
        handle->object = t64;
        return 0;
    }
    tap_handle *tap = tap_open(handle->name, &handle->read_only);
    if (tap == nullptr)
        return -1;
    handle->kind = TAPE_KIND_TAP;
    handle->object = tap;
    return 0;
}

// Closes the image and frees the name, but not the handle, which may be the permanent one of unit
// 1. The name is released even when the format's close reports an error; an unknown kind returns
// -1 with nothing changed.
int tape_image_close(tape_handle *handle)
{
    int result;
    switch (handle->kind) {
    case TAPE_KIND_T64:
        result = t64_close(static_cast<t64_handle *>(handle->object));
        break;
    case TAPE_KIND_TAP:
        result = tap_close(static_cast<tap_handle *>(handle->object));
        break;
    default:
        return -1;
    }
    heap_free(handle->name);
    handle->name = nullptr;
    handle->object = nullptr;
    return result;
}

// The object pointer is tested rather than the kind: closing an image sets the object to null but
// leaves the old kind behind.
int tape_get_header(tape_handle *handle, uint8_t *out)
{
    if (handle == nullptr || handle->object == nullptr)
        return -1;
    switch (handle->kind) {
    case TAPE_KIND_T64:
        t64_get_header(static_cast<t64_handle *>(handle->object), out);
        return 0;
    case TAPE_KIND_TAP:
        tap_get_header(static_cast<tap_handle *>(handle->object), out);
        return 0;
    default:
        return -1;
    }
}

int tape_seek_start(tape_handle *handle)
{
    if (handle == nullptr || handle->object == nullptr)
        return -1;
    switch (handle->kind) {
    case TAPE_KIND_T64:
        return t64_seek_start(static_cast<t64_handle *>(handle->object));
    case TAPE_KIND_TAP:
        return tap_seek_start(static_cast<tap_handle *>(handle->object));
    default:
        return -1;
    }
}

int tape_seek_to_file(tape_handle *handle, int n)
{
    if (handle == nullptr || handle->object == nullptr)
        return -1;
    switch (handle->kind) {
    case TAPE_KIND_T64:
        return t64_seek_to_file(static_cast<t64_handle *>(handle->object), n);
    case TAPE_KIND_TAP:
        return tap_seek_to_file(static_cast<tap_handle *>(handle->object), n);
    default:
        return -1;
    }
}

int tape_seek_to_next_file(tape_handle *handle, int allow_wrap)
{
    if (handle == nullptr || handle->object == nullptr)
        return -1;
    switch (handle->kind) {
    // Any result that is not negative becomes 0, so callers need not know what
    // t64_seek_to_next_file returns on success.
    case TAPE_KIND_T64:
        return t64_seek_to_next_file(static_cast<t64_handle *>(handle->object), allow_wrap) < 0
                   ? -1
                   : 0;
    case TAPE_KIND_TAP:
        return tap_seek_to_next_file(static_cast<tap_handle *>(handle->object), allow_wrap);
    default:
        return -1;
    }
}

// Serves only T64 tapes, whose files are stored as plain bytes; a TAP holds pulses and gives -1.
// The result can be smaller than length, which tape_trap_receive treats as a truncated file.
int tape_read(tape_handle *handle, uint8_t *buffer, int length)
{
    if (handle == nullptr || handle->object == nullptr || handle->kind != TAPE_KIND_T64)
        return -1;
    return t64_read(static_cast<t64_handle *>(handle->object), buffer, length);
}

const tape_file_entry *tape_current_file(tape_handle *handle)
{
    if (handle == nullptr || handle->object == nullptr)
        return nullptr;
    // Clearing first supplies the zero byte after the 16 name bytes, which memcpy does not write,
    // and removes what the previous call left.
    tape_entry = {};
    if (handle->kind == TAPE_KIND_T64) {
        const t64_file_record *record =
            t64_current_entry(static_cast<const t64_handle *>(handle->object));
        if (record == nullptr)
            return nullptr;
        memcpy(tape_entry.name, record->name, T64_NAME_LENGTH);
        // All T64 entry types other than 0 are reported as 1, so callers see only file or no file.
        tape_entry.type = record->entry_type != 0 ? 1 : 0;
        tape_entry.start_address = record->start_address;
        tape_entry.end_address = record->end_address;
        return &tape_entry;
    }
    if (handle->kind == TAPE_KIND_TAP) {
        const tap_file_record *record =
            tap_current_entry(static_cast<const tap_handle *>(handle->object));
        if (record == nullptr)
            return nullptr;
        memcpy(tape_entry.name, record->name, TAP_NAME_LENGTH);
        tape_entry.type = 1;
        tape_entry.start_address = record->start_address;
        tape_entry.end_address = record->end_address;
        return &tape_entry;
    }
    return nullptr;
}

// The caller owns the returned handle and gives it back with tape_close_standalone. The machine's
// tape, its traps and the datasette are not involved.
tape_handle *tape_open_standalone(const char *name, int read_only)
{
    if (name == nullptr)
        return nullptr;
    tape_handle *handle = static_cast<tape_handle *>(heap_alloc_zeroed(1, sizeof(tape_handle)));
    handle->name = string_dup(name);
    handle->read_only = read_only;
    if (tape_image_open(handle) < 0) {
        log_write_error(LOG_DEFAULT, "Cannot open file `%s'", name);
        heap_free(handle->name);
        heap_free(handle);
        return nullptr;
    }
    return handle;
}

// The handle is freed only after a successful close; after -1 it still belongs to the caller.
int tape_close_standalone(tape_handle *handle)
{
    if (handle == nullptr || tape_image_close(handle) < 0)
        return -1;
    heap_free(handle);
    return 0;
}

// Stands in for the Kernal's search for a header: takes the next normal T64 entry, builds the
// header in the tape buffer and sets the status the Kernal expects. With no tape attached the
// entry is missing too, so the Kernal is told that the tape has ended.
int tape_trap_find_header(void)
{
    uint16_t buffer = tape_read_word(tape_params.buffer_pointer_address);
    const t64_file_record *record = tape_next_t64_program();
    // The buffer is written as the Kernal's (buffer),Y stores would write
    // it: a pointer near the top of memory wraps to the zero page.
    auto put = [buffer](int i, uint8_t value) {
        // Writes to RAM itself instead of through the CPU's memory map, so ROM or I/O shown at
        // that address does not get in the way.
        mem_main_ram[static_cast<uint16_t>(buffer + i)] = value;
    };
    if (record == nullptr) {
        // Only the type byte is written; the rest of the buffer keeps its old contents.
        put(0, TAPE_HEADER_END_OF_TAPE);
    } else {
        put(0, TAPE_HEADER_PROGRAM);
        // Addresses go low byte first: a start of $0801 is stored as $01, $08.
        put(1, static_cast<uint8_t>(record->start_address));
        put(2, static_cast<uint8_t>(record->start_address >> 8));
        put(3, static_cast<uint8_t>(record->end_address));
        put(4, static_cast<uint8_t>(record->end_address >> 8));
        for (int i = 0; i < T64_NAME_LENGTH; i++)
            put(5 + i, record->name[i]);
        static_assert(5 + T64_NAME_LENGTH == TAPE_HEADER_BYTES);
    }
    mem_cpu_write(tape_params.status_address, 0);
    mem_cpu_write(tape_params.verify_flag_address, 0);
    tape_write_irq_save();
    // Carry set tells the Kernal that STOP was pressed.
    maincpu_registers.p &= static_cast<uint8_t>(~P_CARRY);
    if (tape_stop_key_queued())
        maincpu_registers.p |= P_CARRY;
    maincpu_registers.z = 0;
    return 1;
}

// Stands in for the Kernal's block read: copies the bytes of the entry tape_trap_find_header
// stopped at to the range given by the start and end pointers. The end address is exclusive.
int tape_trap_receive(void)
{
    uint16_t start = tape_read_word(tape_params.start_pointer_address);
    uint16_t end = tape_read_word(tape_params.end_pointer_address);
    uint8_t status;
    if (maincpu_registers.x == TAPE_KERNAL_LOAD) {
        // The difference is taken modulo 65536: $0801 to $0A00 gives 511 bytes, and $FF00 to $0100
        // gives 512, continuing past the top of memory.
        int length = static_cast<uint16_t>(end - start);
        std::vector<uint8_t> data(static_cast<size_t>(length));
        // An empty range reads nothing and counts as complete, since got then equals length.
        int got = length == 0 ? 0 : tape_read(tape_current, data.data(), length);
        // A failed read counts as no bytes, so it ends in the short block status below.
        if (got < 0)
            got = 0;
        // The Kernal's store pointer is 16 bits wide: past $FFFF it wraps.
        for (int i = 0; i < got; i++)
            mem_main_ram[static_cast<uint16_t>(start + i)] = data[static_cast<size_t>(i)];
        if (got == length) {
            status = TAPE_ST_EOF;
        } else {
            status = TAPE_ST_SHORT_BLOCK;
            log_write_warning(tape_log, "Unexpected end of tape: file may be truncated.");
        }
    } else {
        log_write_error(tape_log, "Kernal command %x not supported.", maincpu_registers.x);
        status = TAPE_ST_EOF;
    }
    tape_write_irq_save();
    // The new bits are added to the status, so bits set earlier stay visible to the Kernal.
    mem_cpu_write(tape_params.status_address,
                  static_cast<uint8_t>(mem_cpu_read(tape_params.status_address) | status));
    // Clear carry reports that STOP was not pressed; clearing the interrupt flag lets IRQs run
    // again after the load.
    maincpu_registers.p &= static_cast<uint8_t>(~(P_CARRY | P_INTERRUPT));
    return 1;
}

// Without a tape no module is written, and tape_snapshot_restore takes the missing "TAPE" module
// as the order to detach. The image is stored only for a TAP and only on request.
int tape_snapshot_store(snapshot_file *snapshot, int save_image)
{
    if (tape_current == nullptr || tape_current->name == nullptr)
        return 0;
    if (tape_current->kind == TAPE_KIND_TAP && save_image
        && tape_store_image_module(snapshot, static_cast<tap_handle *>(tape_current->object)) < 0)
        return -1;
    if (tape_store_tape_module(snapshot) < 0)
        return -1;
    return datasette_snapshot_write(snapshot);
}

int tape_snapshot_check_version(uint8_t major, uint8_t minor)
{
    // Only the major number decides: 1.9 is accepted, 2.0 is refused.
    if (major <= TAPE_MAJOR)
        return 0;
    log_write_error(tape_log, "Snapshot module version (%d.%d) newer than %d.%d.", major, minor,
                    TAPE_MAJOR, TAPE_MINOR);
    return -1;
}

int tape_snapshot_restore(snapshot_file *snapshot)
{
    uint8_t major = 0, minor = 0;
    snapshot_module *m = snapshot_module_find(snapshot, TAPE_IMAGE_MODULE, &major, &minor);
    if (m != nullptr) {
        if (major > TAPE_IMAGE_MAJOR || minor > TAPE_IMAGE_MINOR)
            log_write_error(tape_log, "Snapshot module version (%d.%d) newer than %d.%d.", major,
                            minor, TAPE_IMAGE_MAJOR, TAPE_IMAGE_MINOR);
        // Runs before the "TAPE" module is read, because the fields there are applied to the tape
        // this call attaches.
        int result = tape_restore_image_module(m);
        snapshot_module_finish(m);
        if (result < 0)
            return -1;
    }
    m = snapshot_module_find(snapshot, TAPE_MODULE, &major, &minor);
    if (m == nullptr) {
        tape_detach_file(1);
        return 0;
    }
    if (tape_snapshot_check_version(major, minor) < 0) {
        snapshot_module_finish(m);
        return -1;
    }
    uint8_t read_only = 0, kind = 0;
    int result = 0;
    if (snapshot_get_byte(m, &read_only) < 0 || snapshot_get_byte(m, &kind) < 0) {
        // A snapshot without the image relies on a tape of the same kind being attached already;
        // otherwise there is nothing the fields could belong to.
        result = -1;
    } else if (tape_current == nullptr || tape_current->name == nullptr
               || tape_current->kind != kind) {
        log_write_error(tape_log, "No tape image attached or type not correct.");
        result = -1;
    } else {
        // The snapshot can only add write protection; it cannot make a tape writable that was
        // opened read-only.
        tape_current->read_only = tape_current->read_only || read_only != 0;
        if (kind == TAPE_KIND_TAP)
            result = tape_restore_tap_fields(m, static_cast<tap_handle *>(tape_current->object));
    }
    snapshot_module_finish(m);
    if (result < 0)
        return -1;
    return datasette_snapshot_read(snapshot);
}
