// palette.cpp - colour palettes and palette files.

#include "video/palette.h"

#include <cstdio>
#include <cstring>

#include "core/file_util.h"
#include "core/heap_string.h"
#include "core/log.h"
#include "core/sysfile.h"

namespace {

// Messages logged before palette_open_log has run go to the default log, because the handle starts
// as LOG_DEFAULT.
log_id palette_log = LOG_DEFAULT;
bool palette_log_open = false;

// Lines are read up to this length, as every text file of the system.
constexpr size_t PALETTE_LINE_SIZE = 1024;

bool palette_is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The terminating zero is not a blank, so the loop cannot run past the end of the string.
const char *palette_skip_blanks(const char *p)
{
    while (palette_is_blank(*p))
        p++;
    return p;
}

// The four numbers of one entry line; 0, or -1 after the line's error.
int palette_parse_line(const char *line, const char *file_name, int line_number, long values[4])
{
    // Three 8-bit colour values, then a 4-bit dither. palette_parse_file narrows the results to
    // uint8_t and relies on these limits to lose nothing.
    static const long limits[4] = {0xff, 0xff, 0xff, 0xf};
    const char *p = line;
    for (int i = 0; i < 4; i++) {
        const char *end = nullptr;
        // Each number starts where the previous one ended, and base 16 needs no prefix: "FF 80 00
        // E" gives 255, 128, 0 and 14.
        if (string_to_long(palette_skip_blanks(p), &end, 16, &values[i]) < 0) {
            log_write_error(palette_log, "%s, %d: number expected.", file_name, line_number);
            return -1;
        }
        // A red of "100" is 256 and fails here, as does a dither of "10", which is 16.
        if (values[i] < 0 || values[i] > limits[i]) {
            log_write_error(palette_log, "%s, %d: invalid value %lx.", file_name, line_number,
                            values[i]);
            return -1;
        }
        p = end;
    }
    // Only blanks may follow the dither, so a fifth number or a comment on the same line rejects
    // the whole file.
    if (*palette_skip_blanks(p) != '\0') {
        log_write_error(palette_log, "%s, %d: garbage at end of line.", file_name, line_number);
        return -1;
    }
    return 0;
}

int palette_parse_file(FILE *file, const char *file_name, palette *p)
{
    char line[PALETTE_LINE_SIZE];
    // Counts entries, while line_number also counts comments and empty lines, so that an error
    // points at the real line in the file.
    uint32_t filled = 0;
    int line_number = 0;
    // Tells a file that gave no line at all from one holding only comments, which ends as too few
    // entries with 0 found.
    bool any_line = false;

    while (file_read_line(line, sizeof line, file) >= 0) {
        any_line = true;
        line_number++;
        // file_read_line has already dropped leading and trailing blanks.
        if (line[0] == '#' || line[0] == '\0')
            continue;

        long values[4];
        if (palette_parse_line(line, file_name, line_number, values) < 0)
            return -1;
        // Tested before the store, so filled is a valid index below. With 16 entries a 17th colour
        // line fails, but comments after the 16th are still accepted.
        if (filled == p->num_entries) {
            log_write_error(palette_log, "%s: too many entries, %d expected.", file_name,
                            static_cast<int>(p->num_entries));
            return -1;
        }
        palette_color &entry = p->entries[filled++];
        entry.red = static_cast<uint8_t>(values[0]);
        entry.green = static_cast<uint8_t>(values[1]);
        entry.blue = static_cast<uint8_t>(values[2]);
        entry.dither = static_cast<uint8_t>(values[3]);
    }

    if (!any_line) {
        log_write_error(palette_log, "Could not read from palette file.");
        return -1;
    }
    if (filled < p->num_entries) {
        log_write_error(palette_log, "%s: too few entries, %d found, %d expected.", file_name,
                        static_cast<int>(filled), static_cast<int>(p->num_entries));
        return -1;
    }
    return 0;
}

// Copies the colours, never the names.
int palette_copy_colors(palette *dest, const palette *src)
{
    // palette_load_file sizes its copy from the destination, so its call passes this check; the
    // loop below depends on it to stay inside both arrays.
    if (dest->num_entries != src->num_entries) {
        log_write_error(palette_log, "Number of entries of src and dest palette do not match.");
        return -1;
    }
    for (uint32_t i = 0; i < src->num_entries; i++) {
        // Copied field by field: assigning the whole struct would overwrite the destination's name
        // pointer, losing its string and leaving both palettes owning the same one.
        dest->entries[i].red = src->entries[i].red;
        dest->entries[i].green = src->entries[i].green;
        dest->entries[i].blue = src->entries[i].blue;
        dest->entries[i].dither = src->entries[i].dither;
    }
    return 0;
}

} // namespace

palette *palette_new(uint32_t num_entries, const char *const *entry_names)
{
    palette *p = static_cast<palette *>(heap_alloc(sizeof(palette)));
    p->num_entries = num_entries;
    // Zeroing leaves every name null when no names are given, and an empty palette still gets an
    // array of one element.
    p->entries = static_cast<palette_color *>(heap_alloc_zeroed(num_entries ? num_entries : 1,
                                                                sizeof(palette_color)));
    if (entry_names != nullptr) {
        for (uint32_t i = 0; i < num_entries; i++)
            p->entries[i].name = entry_names[i] != nullptr ? string_dup(entry_names[i]) : nullptr;
    }
    return p;
}

void palette_delete(palette *p)
{
    if (p == nullptr)
        return;
    // The names go first, since the pointers to them live in the array freed next.
    for (uint32_t i = 0; i < p->num_entries; i++)
        heap_free(p->entries[i].name);
    heap_free(p->entries);
    heap_free(p);
}

int palette_open_log(void)
{
    // A second registration would give the same name a second handle.
    if (!palette_log_open) {
        palette_log = log_register_name("Palette");
        palette_log_open = true;
    }
    return 0;
}

int palette_load_file(const char *file_name, palette *palette_return)
{
    if (file_name == nullptr || palette_return == nullptr)
        return -1;

    char *full_name = nullptr;
    FILE *file = system_file_open(file_name, &full_name, "r");
    if (file == nullptr) {
        char *with_extension = path_with_extension(file_name, "qpl");
        file = system_file_open(with_extension, &full_name, "r");
        heap_free(with_extension);
        if (file == nullptr)
            return -1;
    }
    log_write_info(palette_log, "Loading palette `%s'.", full_name);
    heap_free(full_name);

    // Parsed into a copy first, so that a bad file leaves the palette as it was.
    palette *loaded = palette_new(palette_return->num_entries, nullptr);
    // Parse errors quote the name the caller gave; the full path found appears only in the log
    // line above.
    int result = palette_parse_file(file, file_name, loaded);
    fclose(file);
    if (result == 0 && palette_copy_colors(palette_return, loaded) < 0) {
        log_write_error(palette_log, "Failed to copy palette.");
        result = -1;
    }
    palette_delete(loaded);
    return result;
}

int palette_write_file(const char *file_name, const palette *p)
{
    if (file_name == nullptr || p == nullptr)
        return -1;
    FILE *file = fopen(file_name, "w");
    if (file == nullptr)
        return -1;

    bool written = fputs("#\n# QARN Palette file\n#\n", file) >= 0
                   && fputs("# Syntax:\n# Red Green Blue Dither\n#\n\n", file) >= 0;
    // The first failed write ends the loop, and the partial file is removed below.
    for (uint32_t i = 0; written && i < p->num_entries; i++) {
        const palette_color &entry = p->entries[i];
        // The system's formatter, so that an entry without a name (a computed
        // colour) is written as its "<NULL>" in the comment line.
        char *text = string_format("# %s\n%02X %02X %02X %01X\n\n", entry.name, entry.red,
                                   entry.green, entry.blue, entry.dither & 0x0f);
        written = fputs(text, file) >= 0;
        heap_free(text);
    }
    // A full disk shows only when the buffered lines are flushed at close.
    if (fclose(file) != 0)
        written = false;
    if (!written) {
        // Opening with "w" already emptied any earlier file of this name, so a failure leaves
        // neither the old palette nor the new one.
        host_remove(file_name);
        return -1;
    }
    return 0;
}
