// fliplist.cpp - the circular image lists of units 8 and 9 and their file.
#include "media/fliplist.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "media/attach.h"

const char fliplist_magic[] = "# Qarn fliplist file";

namespace {

constexpr int FLIPLIST_UNITS = FLIPLIST_LAST_UNIT - FLIPLIST_FIRST_UNIT + 1;
constexpr char FLIPLIST_UNIT_KEYWORD[] = "UNIT ";

fliplist_entry *fliplist_heads[FLIPLIST_UNITS];
const fliplist_entry *fliplist_iterators[FLIPLIST_UNITS];

// What "add" puts into a list: the image of the last successful attach.
char *fliplist_last_image;
int fliplist_last_unit = FLIPLIST_FIRST_UNIT;

bool fliplist_unit_valid(int unit)
{
    return unit >= FLIPLIST_FIRST_UNIT && unit <= FLIPLIST_LAST_UNIT;
}

fliplist_entry *&fliplist_head_of(int unit)
{
    return fliplist_heads[unit - FLIPLIST_FIRST_UNIT];
}

// In front of the current entry (between it and its previous one), then
// current: a list read line by line therefore ends up with the last line
// current and the earlier lines following it.
void fliplist_insert(int unit, const char *image)
{
    auto *entry = static_cast<fliplist_entry *>(heap_alloc_zeroed(1, sizeof(fliplist_entry)));
    entry->image = string_dup(image);
    entry->unit = unit;
    fliplist_entry *&head = fliplist_head_of(unit);
    if (head == nullptr) {
        entry->next = entry;
        entry->previous = entry;
    } else {
        entry->next = head;
        entry->previous = head->previous;
        head->previous->next = entry;
        head->previous = entry;
    }
    head = entry;
}

void fliplist_unlink(int unit, fliplist_entry *entry)
{
    fliplist_entry *&head = fliplist_head_of(unit);
    if (entry->next == entry) {
        head = nullptr;
    } else {
        entry->previous->next = entry->next;
        entry->next->previous = entry->previous;
        if (head == entry)
            head = entry->next;
    }
    fliplist_iterators[unit - FLIPLIST_FIRST_UNIT] = nullptr;
    heap_free(entry->image);
    heap_free(entry);
}

// ---- the file ----------------------------------------------------------------------

// One line without its line end; false at the end of the file. A line
// longer than the limit is read to its end and reported as too long, so
// that its tail never passes for a line of its own.
bool fliplist_read_line(FILE *file, std::string &line, bool &too_long)
{
    line.clear();
    too_long = false;
    int c = getc(file);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = getc(file)) {
        if (line.size() < static_cast<size_t>(FLIPLIST_LINE_MAX))
            line += static_cast<char>(c);
        else
            too_long = true;
    }
    while (!line.empty() && isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return true;
}

// A name that would not come back the same from the file: a line break
// would split it, trailing white space would be trimmed, and a line past
// the limit is skipped by the reader.
bool fliplist_name_storable(const char *image)
{
    size_t length = strlen(image);
    return length > 0 && length <= static_cast<size_t>(FLIPLIST_LINE_MAX)
           && strpbrk(image, "\n") == nullptr
           && !isspace(static_cast<unsigned char>(image[length - 1]));
}

// The unit of a "UNIT n" line, or 0 when it names no unit with a list.
int fliplist_parse_unit(const char *text)
{
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || !fliplist_unit_valid(static_cast<int>(value)))
        return 0;
    return static_cast<int>(value);
}

void fliplist_write_unit(FILE *file, int unit)
{
    fprintf(file, "UNIT %d\n", unit);
    const fliplist_entry *head = fliplist_head_of(unit);
    const fliplist_entry *entry = head;
    do {
        if (fliplist_name_storable(entry->image))
            fprintf(file, "%s\n", entry->image);
        else
            log_write_info(LOG_DEFAULT, "`%s' cannot be stored in a fliplist file, left out.",
                           entry->image);
        entry = entry->next;
    } while (entry != head);
}

// The units a file operation covers: -1 both, 8 or 9 itself; false for a
// unit without a list.
bool fliplist_units_of(int unit, int *first, int *last)
{
    if (unit == -1) {
        *first = FLIPLIST_FIRST_UNIT;
        *last = FLIPLIST_LAST_UNIT;
        return true;
    }
    if (!fliplist_unit_valid(unit))
        return false;
    *first = *last = unit;
    return true;
}

} // namespace

// ---- the lists ---------------------------------------------------------------------

void fliplist_set_current(int unit, const char *file_name)
{
    string_assign(&fliplist_last_image, file_name);
    fliplist_last_unit = unit;
}

void fliplist_append_current(void)
{
    if (fliplist_last_image == nullptr || *fliplist_last_image == '\0')
        return;
    int unit = fliplist_last_unit;
    if (!fliplist_unit_valid(unit)) {
        log_write_info(LOG_DEFAULT,
                       "Fliplists exist for units 8 and 9 only; `%s' (unit %d) is not added.",
                       fliplist_last_image, unit);
        return;
    }
    log_write_info(LOG_DEFAULT, "Adding `%s' to fliplist[%d]", fliplist_last_image, unit);
    fliplist_insert(unit, fliplist_last_image);
    fliplist_log(unit);
}

void fliplist_drop_image(int unit, const char *file_name)
{
    if (!fliplist_unit_valid(unit) || fliplist_head_of(unit) == nullptr)
        return;
    fliplist_entry *head = fliplist_head_of(unit);
    if (file_name == nullptr || strcmp(head->image, file_name) == 0) {
        log_write_info(LOG_DEFAULT, "Removing `%s' from fliplist[%d]", head->image, unit);
        fliplist_unlink(unit, head);
    } else {
        fliplist_entry *entry = head->next;
        while (entry != head && strcmp(entry->image, file_name) != 0)
            entry = entry->next;
        if (entry == head) {
            log_write_info(LOG_DEFAULT, "Cannot remove `%s'; not found in fliplist[%d]", file_name,
                           unit);
            return;
        }
        fliplist_unlink(unit, entry);
    }
    fliplist_log(unit);
}

void fliplist_step_and_attach(int unit, int forward)
{
    if (!fliplist_unit_valid(unit) || fliplist_head_of(unit) == nullptr)
        return;
    fliplist_entry *&head = fliplist_head_of(unit);
    head = forward ? head->next : head->previous;
    attach_image_to_unit(unit, head->image);
}

const char *fliplist_current_name(int unit)
{
    if (!fliplist_unit_valid(unit) || fliplist_head_of(unit) == nullptr)
        return nullptr;
    return fliplist_head_of(unit)->image;
}

const char *fliplist_next_name(int unit)
{
    if (!fliplist_unit_valid(unit) || fliplist_head_of(unit) == nullptr)
        return nullptr;
    return fliplist_head_of(unit)->next->image;
}

const char *fliplist_prev_name(int unit)
{
    if (!fliplist_unit_valid(unit) || fliplist_head_of(unit) == nullptr)
        return nullptr;
    return fliplist_head_of(unit)->previous->image;
}

const fliplist_entry *fliplist_iter_start(int unit)
{
    if (!fliplist_unit_valid(unit))
        return nullptr;
    const fliplist_entry *head = fliplist_head_of(unit);
    fliplist_iterators[unit - FLIPLIST_FIRST_UNIT] = head;
    return head;
}

const fliplist_entry *fliplist_iter_next(int unit)
{
    if (!fliplist_unit_valid(unit))
        return nullptr;
    const fliplist_entry *&at = fliplist_iterators[unit - FLIPLIST_FIRST_UNIT];
    if (at == nullptr)
        return nullptr;
    at = at->next;
    if (at == fliplist_head_of(unit))
        at = nullptr;
    return at;
}

void fliplist_clear(int unit)
{
    if (!fliplist_unit_valid(unit))
        return;
    while (fliplist_head_of(unit) != nullptr)
        fliplist_unlink(unit, fliplist_head_of(unit));
}

void fliplist_release(void)
{
    for (int unit = FLIPLIST_FIRST_UNIT; unit <= FLIPLIST_LAST_UNIT; unit++)
        fliplist_clear(unit);
    heap_free(fliplist_last_image);
    fliplist_last_image = nullptr;
    fliplist_last_unit = FLIPLIST_FIRST_UNIT;
}

void fliplist_log(int unit)
{
    log_write_info(LOG_DEFAULT, "Fliplist[%d] contains:", unit);
    const fliplist_entry *head = fliplist_unit_valid(unit) ? fliplist_head_of(unit) : nullptr;
    if (head == nullptr) {
        log_write_info(LOG_DEFAULT, "\tnothing");
        return;
    }
    const fliplist_entry *entry = head;
    do {
        log_write_info(LOG_DEFAULT, "\tUnit %d %s (n: %s, p:%s)", entry->unit, entry->image,
                       entry->next->image, entry->previous->image);
        entry = entry->next;
    } while (entry != head);
}

// ---- the file ----------------------------------------------------------------------

int fliplist_write_file(int unit, const char *file_name)
{
    int first = 0, last = 0;
    if (file_name == nullptr || !fliplist_units_of(unit, &first, &last))
        return -1;
    bool any = false;
    for (int u = first; u <= last; u++)
        any = any || fliplist_head_of(u) != nullptr;
    if (!any)
        return 0;

    char *temp_name = nullptr;
    FILE *file = file_create_temporary_beside(file_name, &temp_name);
    if (file == nullptr) {
        log_write_error(LOG_DEFAULT, "Cannot write fliplist file `%s'.", file_name);
        return -1;
    }
    fprintf(file, "%s\n\n", fliplist_magic);
    for (int u = first; u <= last; u++)
        if (fliplist_head_of(u) != nullptr)
            fliplist_write_unit(file, u);
    // Buffered lines meet the disk only in the flush and the close: a full
    // disk shows there and must keep the old file.
    bool good = fflush(file) == 0 && !ferror(file);
    good = fclose(file) == 0 && good;
    if (good && host_rename(temp_name, file_name) == 0) {
        heap_free(temp_name);
        return 0;
    }
    host_remove(temp_name);
    heap_free(temp_name);
    log_write_error(LOG_DEFAULT, "Cannot write fliplist file `%s'.", file_name);
    return -1;
}

int fliplist_read_file(int unit, const char *file_name, int attach)
{
    int first = 0, last = 0;
    if (file_name == nullptr || !fliplist_units_of(unit, &first, &last))
        return -1;
    FILE *file = file_open_text(file_name, "r");
    if (file == nullptr)
        return -1;
    std::string line;
    bool too_long = false;
    if (!fliplist_read_line(file, line, too_long)
        || line.compare(0, strlen(fliplist_magic), fliplist_magic) != 0) {
        log_write_info(LOG_DEFAULT, "File %s is not a fliplist file", file_name);
        fclose(file);
        return -1;
    }
    // Only now, with the file known to be a fliplist, do the old lists go.
    for (int u = first; u <= last; u++)
        fliplist_clear(u);

    // The unit the image lines belong to: -1 before any "UNIT" line, 0 under
    // a unit without a list (its lines are skipped). Reading for one unit,
    // the lines before any "UNIT" line are that unit's.
    int current = unit;
    int last_read = unit;
    while (fliplist_read_line(file, line, too_long)) {
        if (too_long) {
            log_write_info(LOG_DEFAULT, "File %s: a line longer than %d characters is skipped.",
                           file_name, FLIPLIST_LINE_MAX);
            continue;
        }
        // A zero byte would end the name there: no such line names an image.
        if (line.find('\0') != std::string::npos) {
            log_write_info(LOG_DEFAULT, "File %s: a line holding a zero byte is skipped.",
                           file_name);
            continue;
        }
        if (line.empty())
            continue;
        if (line.compare(0, strlen(FLIPLIST_UNIT_KEYWORD), FLIPLIST_UNIT_KEYWORD) == 0) {
            const char *number = line.c_str() + strlen(FLIPLIST_UNIT_KEYWORD);
            int named = fliplist_parse_unit(number);
            if (named == 0)
                log_write_info(LOG_DEFAULT,
                               "File %s: no fliplist for unit `%s'; its images are skipped.",
                               file_name, number);
            current = (unit == -1 || named == unit) ? named : 0;
            if (current != 0)
                last_read = current;
            continue;
        }
        if (current == -1) {
            log_write_info(LOG_DEFAULT, "Fliplist has inconsistent view for unit, assuming 8.\n");
            current = last_read = FLIPLIST_FIRST_UNIT;
        }
        if (current != 0)
            fliplist_insert(current, line.c_str());
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    if (failed)
        log_write_error(LOG_DEFAULT, "Cannot read fliplist file `%s' to its end.", file_name);

    // The unit may follow the file only while no image has been attached:
    // moving it under a known image would file that image under a unit it
    // was never attached to.
    if (fliplist_last_image == nullptr && last_read != -1)
        fliplist_last_unit = last_read;
    for (int u = first; u <= last; u++)
        fliplist_log(u);
    if (attach) {
        for (int u = first; u <= last; u++) {
            fliplist_entry *&head = fliplist_head_of(u);
            if (head == nullptr)
                continue;
            head = head->next;
            attach_image_to_unit(u, head->image);
        }
    }
    return failed ? -1 : 0;
}
