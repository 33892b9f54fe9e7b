// fsdevice_unit.h - the host-directory drive's per-unit state, shared by its
// bus operations (fsdevice.cpp) and its DOS commands (fsdevice_command.cpp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "media/fsdevice.h"

struct host_dir_listing;

constexpr int FSDEVICE_UNITS = FSDEVICE_LAST_UNIT - FSDEVICE_FIRST_UNIT + 1;
constexpr int DOS_DIRECTORY_NOT_EMPTY = 80, DOS_PERMISSION_DENIED = 81;

enum fsdevice_channel_mode : int {
    FSDEVICE_MODE_WRITE = 0,
    FSDEVICE_MODE_READ = 1,
    FSDEVICE_MODE_LISTING = 3,
};

struct fsdevice_channel_state {
    FILE *file = nullptr;
    host_dir_listing *listing = nullptr;
    int mode = FSDEVICE_MODE_WRITE;
    std::string path;    // the listed directory (host path)
    std::string pattern; // "$" pattern of this listing, empty for all
    std::string line;    // the listing line being delivered
    size_t line_pos = 0;
    int eof = 0;         // the closing line was made
    int type = 0;        // CBM file type of the open file
};

// Each unit has its own channels and error channel: a CLOSE or an unread
// error on one unit never reaches another.
struct fsdevice_unit_state {
    fsdevice_channel_state channels[FSDEVICE_CHANNELS];
    std::string command;  // collected on channel 15, at most FSDEVICE_COMMAND_MAX
    int error = 0;
    std::string message;  // the error channel's text (or M-R bytes)
    size_t message_pos = 0;
    std::string current;  // the CD directory below the unit's root, "" at the top
};

// Where a unit works: its root (FSDevice<unit>Dir resolved by the host),
// its current directory (root or below) and the directory's name as the
// listing header shows it.
struct fsdevice_unit_paths {
    std::string root, work, shown;
};

fsdevice_unit_state *fsdevice_unit_of(int unit);
int fsdevice_unit_hides_cbm_files(int unit);
// False when the unit's directory does not exist (nothing can be reached).
bool fsdevice_unit_get_paths(int unit, fsdevice_unit_paths *paths);
// The first P00 file in the unit's current directory whose CBM name
// matches the pattern (PETSCII), open at its data; none when there is none.
FILE *fsdevice_find_p00(int unit, const std::string &pattern, std::string *path);
