// fliplist.h - the disk images a user flips through for a multi-disk program.
//
// Units 8 and 9 each have a circular, doubly linked list of image file
// names; its head is the current image. The front end adds the image last
// attached, removes the current one and steps forward or backward, which
// attaches the new current image to the unit. New entries go in front of
// the current one and become current. The lists are saved to and read from
// a text file:
//     # Qarn fliplist file
//     <empty line>
//     UNIT 8
//     <one image name per line, from the current image along next>
//     UNIT 9
//     ...
// A reader accepts any file whose first line begins with the magic text;
// lines hold up to 1023 characters, trailing white space is dropped and
// empty lines are skipped. Messages go to the default log.
// Not kept: lists for units 10 and 11 (a drive flip is a unit 8/9 habit);
// their images are remembered as last attached but never listed, and file
// lines under another unit are skipped with a log line.
#pragma once

constexpr int FLIPLIST_FIRST_UNIT = 8, FLIPLIST_LAST_UNIT = 9;
// Longest line a fliplist file may hold, line end not counted.
constexpr int FLIPLIST_LINE_MAX = 1023;
extern const char fliplist_magic[]; // "# Qarn fliplist file"

struct fliplist_entry {
    fliplist_entry *next;
    fliplist_entry *previous;
    char *image; // owned copy of the file name
    int unit;
};

// Every successful attach to a unit tells the name here: the image "add"
// puts into its unit's list.
void fliplist_set_current(int unit, const char *file_name);
void fliplist_append_current(void);
// Without a name (or with the current image's name) the current entry goes
// and the one after it becomes current; another name is looked for.
void fliplist_drop_image(int unit, const char *file_name);
// The next (forward 1) or previous (0) entry becomes current and its image
// is attached to the unit; nothing for an empty list. A failing attach
// keeps the new current entry (the attach layer logs why).
void fliplist_step_and_attach(int unit, int forward);

// File names of the current entry, the one after it and the one before it;
// none for an empty list or a unit without a list.
const char *fliplist_current_name(int unit);
const char *fliplist_next_name(int unit);
const char *fliplist_prev_name(int unit);
// The current entry; fliplist_iter_next then gives the ones after it and
// none once the walk is back at the current entry.
const fliplist_entry *fliplist_iter_start(int unit);
const fliplist_entry *fliplist_iter_next(int unit);

void fliplist_clear(int unit);
// Program exit: both lists and the last attached image.
void fliplist_release(void);

// Unit -1 writes the lists of units 8 and 9, unit 8 or 9 its own. Nothing is
// created when every list to write is empty. The file is written beside its
// final name and renamed over it once complete, so a failed write keeps the
// old file. 0, or -1 when the file cannot be written.
int fliplist_write_file(int unit, const char *file_name);
// Unit -1 reads the lists of both units ("UNIT n" lines choose the unit);
// unit 8 or 9 reads only lines for that unit (those before any "UNIT" line
// and under its own). The lists are cleared only once the magic line has
// been seen. With attach set, the entry after the current one of each list
// read becomes current and is attached. 0, or -1.
int fliplist_read_file(int unit, const char *file_name, int attach);
void fliplist_log(int unit);
