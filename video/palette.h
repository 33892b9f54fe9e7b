// palette.h - colour palettes and palette files.
//
// A palette is the list of colours the draw buffer's bytes index: the
// VIC-II's 16 colours (computed by the colour model or loaded from a file
// when an external palette is chosen) and the printer's two. Palette files
// (extension "qpl") are text, found along the system-file path; one line per
// entry holds red, green, blue (hexadecimal 00-FF) and dither (0-F),
// separated by blanks, with '#' comment lines and blank lines between.
// Loading replaces only the colour values; entry names stay as they are.
// Not modelled: palettes of more or fewer entries than the one loaded into
// (a file must match the palette's size exactly).
#pragma once

#include <cstdint>

struct palette_color {
    char *name; // owned, or none
    uint8_t red, green, blue;
    uint8_t dither; // 0-15
};

struct palette {
    uint32_t num_entries;
    palette_color *entries; // owned, num_entries of them
};

// A palette of num_entries zeroed colours; with names given (an array of
// num_entries strings), each entry gets its own copy of its name.
palette *palette_new(uint32_t num_entries, const char *const *entry_names);
void palette_delete(palette *p);
// Registers the log "Palette"; 0.
int palette_open_log(void);
// Loads the colours of the file (tried as named, then with ".qpl") into the
// palette; 0, or -1 with the palette unchanged.
int palette_load_file(const char *file_name, palette *palette_return);
// Writes the palette in the file format above; 0 or -1 (nothing is left
// behind when the file could not be written completely).
int palette_write_file(const char *file_name, const palette *p);
