// host_dir.h - listing a host directory, one name at a time.
//
// The host-directory drive builds its "$" listing and finds files by
// pattern from these three calls. Every name the system reports comes back,
// "." and ".." and subdirectories included, in the system's own order (no
// sorting: a drive lists its directory in the order it holds it).
// Built on POSIX opendir/readdir. Names are bytes as the file system keeps
// them; no character set conversion happens here.
#pragma once

#include <cstddef>

struct host_dir_listing;

// One record shared by every listing: overwritten by each host_dir_next.
struct host_dir_entry {
    const char *name; // valid until the next host_dir_next or host_dir_close
    size_t length;
};

// A new listing, or none when the directory cannot be searched (it does not
// exist, is no directory, may not be read, or returns no name at all).
host_dir_listing *host_dir_open(const char *directory);
// The next name, or none at the end.
const host_dir_entry *host_dir_next(host_dir_listing *listing);
// Ends the search and frees the listing; none is ignored.
void host_dir_close(host_dir_listing *listing);
