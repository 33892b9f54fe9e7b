// host_dir.cpp - host directory listings (see host_dir.h).
#include "host/host_dir.h"

#include <dirent.h>

#include <string>

struct host_dir_listing {
    DIR *handle;
    std::string current; // the name host_dir_next returns next, or returned last
    bool first_returned;
};

namespace {

host_dir_entry host_dir_shared_entry;

// The next name the system gives; false at the end. readdir's record lives
// only until its next call, so the name is copied into the listing.
bool host_dir_read(host_dir_listing *listing)
{
    const dirent *entry = readdir(listing->handle);
    if (entry == nullptr)
        return false;
    listing->current = entry->d_name;
    return true;
}

} // namespace

host_dir_listing *host_dir_open(const char *directory)
{
    if (directory == nullptr)
        return nullptr;
    DIR *handle = opendir(directory);
    if (handle == nullptr)
        return nullptr;
    host_dir_listing *listing = new host_dir_listing{handle, std::string(), false};
    // The first name is fetched now: a directory that gives none is no
    // listing at all.
    if (!host_dir_read(listing)) {
        host_dir_close(listing);
        return nullptr;
    }
    return listing;
}

const host_dir_entry *host_dir_next(host_dir_listing *listing)
{
    if (listing == nullptr)
        return nullptr;
    if (listing->first_returned && !host_dir_read(listing))
        return nullptr;
    listing->first_returned = true;
    host_dir_shared_entry.name = listing->current.c_str();
    host_dir_shared_entry.length = listing->current.size();
    return &host_dir_shared_entry;
}

void host_dir_close(host_dir_listing *listing)
{
    if (listing == nullptr)
        return;
    closedir(listing->handle);
    delete listing;
}
