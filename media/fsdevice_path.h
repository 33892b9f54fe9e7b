// fsdevice_path.h - host paths of the host-directory drive, kept inside the
// unit's directory.
//
// A name from the machine is a relative path of '/'-separated parts. It is
// refused when it is absolute or has a ".." part; what remains is looked up
// part by part below the unit's current directory (a part that is not there
// as typed is taken in the case the directory holds it), and the result is
// checked once more after the host resolved every link: the directory it
// lies in, and the file itself when it is a link, must be the unit's root
// or below it. The root is the unit's FSDevice<unit>Dir as the host
// resolves it.
#pragma once

#include <string>

// The root as the host resolves it; false when it does not exist.
bool fsdevice_path_root(const std::string &root, std::string *resolved);
// True when path (resolved) is the root or lies below it.
bool fsdevice_path_inside(const std::string &root_resolved, const std::string &path);
// The host path of name below the directory base (itself inside the root);
// false when the name leaves the root. The last part need not exist.
bool fsdevice_path_below(const std::string &root_resolved, const std::string &base,
                         const std::string &name, std::string *out);
// For an entry of a listing of a directory inside the root: true unless it
// is a link that leads out of the root (or nowhere).
bool fsdevice_path_entry_inside(const std::string &root_resolved, const std::string &path);
// CD: the directory that arg names from the unit's current directory
// (current, below the root; ".." parts climb, but never above the root).
// 0 with *next set (relative to the root, "" for the root itself), or the
// host's errno value (ENOENT for a path that would leave the root).
int fsdevice_path_change(const std::string &root_resolved, const std::string &current,
                         const std::string &arg, std::string *next);
